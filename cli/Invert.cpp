#include "cli/Invert.h"

#include <ctime>
#include <iostream>
#include <limits>

#include "cli/CliSupport.h"
#include "cli/Documents.h"
#include "cli/Progress.h"
#include "cli/Sample.h"
#include "document/DocumentFile.h"
#include "document/McRunEngine.h"
#if KAVRA_WITH_MPI
#include "cli/MpiRun.h"
#endif

namespace kavra::cli {

namespace {

std::int32_t EndingCode(const std::string& ending) {
    if (ending == "tried") return kEndPathsTried;
    if (ending == "good") return kEndGoodPaths;
    if (ending == "acceptable") return kEndAcceptablePaths;
    Fail("--ending: expected tried, good or acceptable, not \"" + ending + "\"");
}

}  // namespace

void CheckInvertOptions(const InvertOptions& options) {
    if (options.threads < 1 || options.threads > McRunEngine::kMaxWorkers)
        Fail("--threads: expected 1 to " + std::to_string(McRunEngine::kMaxWorkers) + " workers, not " +
             std::to_string(options.threads));
    if (options.paths && (*options.paths <= 0 || *options.paths > std::numeric_limits<std::int32_t>::max()))
        Fail("--paths: the number of paths must be positive and fit 32 bits, not " + std::to_string(*options.paths));
    if (options.seed && (*options.seed < -std::numeric_limits<std::int32_t>::max() ||
                         *options.seed > std::numeric_limits<std::int32_t>::max()))
        Fail("--seed: expected a 32-bit integer, not " + std::to_string(*options.seed));
    if (options.terminateAfter < 0)
        Fail("--terminate-after: expected 0 (never) or a positive count, not " +
             std::to_string(options.terminateAfter));
    if (options.maxTried && *options.maxTried < 0)
        Fail("--max-tried: expected 0 (no limit) or a positive count, not " + std::to_string(*options.maxTried));
}

InvertPlan PlanInvert(KavraDocument& doc, const InvertOptions& options, std::int64_t clockSeed) {
    if (options.chains || options.burnIn || options.steps || options.thin)
        Fail("--chains, --burnin, --steps and --thin belong to --method mcmc");
    zorvInverseModeler& modeler = doc.Modeler();
    if (options.paths) modeler.numPaths = static_cast<std::int32_t>(*options.paths);
    if (!options.ending.empty()) modeler.endingCondition = EndingCode(options.ending);
    if (const std::string problem = McRunEngine::CheckRunnable(doc); !problem.empty())
        Fail(options.sampleFile + ": " + problem);

    InvertPlan plan;
    // The program-wide generator is seeded once, as at the desktop's start, and gives the run seed.
    plan.seedValue = options.seed ? *options.seed : clockSeed;
    std::int32_t seed = -static_cast<std::int32_t>(plan.seedValue);
    McRunOptions& run = plan.run;
    run.seed = DrawRunSeed(seed);
    run.workers = static_cast<int>(options.threads);
    run.shortcuts = options.shortcuts;
    run.terminateAfter = options.terminateAfter;
    // A run whose ending condition no path can meet would go on for ever without a window to stop
    // it: by default it ends after a thousand times the target.
    if (options.maxTried)
        run.maxPathsTried = *options.maxTried;
    else if (modeler.endingCondition != kEndPathsTried)
        run.maxPathsTried = 1000 * static_cast<std::int64_t>(modeler.numPaths);
    return plan;
}

ojson InvertJson(const KavraDocument& doc, std::int64_t seedValue) {
    const zorvInverseModeler& modeler = doc.Modeler();
    ojson out;
    out["status"] = modeler.Status();
    out["seed"] = seedValue;
    out["endingCondition"] = modeler.endingCondition;
    out["numPaths"] = modeler.numPaths;
    out["pathsTried"] = modeler.PathsTried();
    out["good"] = modeler.GoodPaths().size();
    out["acceptable"] = modeler.AcceptablePaths().size();
    out["bestScore"] = modeler.BestScore();
    out["bestPath"] = PathJson(modeler.BestPath());
    out["envelopes"] = {{"acceptable", EnvelopeJson(doc.Envelopes().acceptable)},
                        {"good", EnvelopeJson(doc.Envelopes().good)}};
    // The models as they show the best fit.
    out["models"] = ojson::array();
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) out["models"].push_back(ModelResults(doc.Model(i)));
    return out;
}

std::string PathLimitMessage(std::int64_t maxPathsTried) {
    return "kavra: the ending condition was not reached in " + std::to_string(maxPathsTried) +
           " paths; the run ended as terminated (--max-tried sets the limit)";
}

int RunInvert(const InvertOptions& options) {
    if (!options.outFile.empty() && !IsDocumentFile(options.outFile))
        Fail("-o " + options.outFile + ": the document is written as a .kvr file");
    CheckInvertOptions(options);
    PrepareCsvOption(options.csvDir);
    std::int64_t clockSeed = std::time(nullptr) & 0x7fffffff;
#if KAVRA_WITH_MPI
    // Every rank draws the same paths, whatever its clock says.
    if (mpi::Current()) clockSeed = mpi::Current()->FromLeader(clockSeed);
#endif

    LoadedSample sample = LoadSample(options.sampleFile, LoadPrefsOption(options.prefsFile));
    KavraDocument& doc = *sample.document;
    if (options.method == "mcmc" || (options.method.empty() && doc.UsesMcmc()))
        return RunInvertMcmc(options, sample, options.seed ? *options.seed : clockSeed);
    InvertPlan plan = PlanInvert(doc, options, clockSeed);
    McRunOptions& run = plan.run;
    McRunEngine* engine = nullptr;
    run.onPath = [&engine](const McPathResult&) {
        if (InterruptGuard::Interrupted() && engine) engine->RequestTerminate();
    };
#if KAVRA_WITH_MPI
    // Under mpirun, rank 0 records, prints and writes; the other ranks score paths for it.
    mpi::Session* const ranks = mpi::Current() && mpi::Current()->Active() ? mpi::Current() : nullptr;
    const bool leader = !ranks || ranks->Leader();
#else
    const bool leader = true;
#endif
    ConsoleProgress progress(stderr, options.quiet || !leader);
    if (progress.Enabled()) run.onProgress = [&progress](const McProgress& p) { progress.Update(p); };

    if (leader)
        for (const std::string& w : doc.RunWarnings()) std::cerr << "kavra: warning: " << w << '\n';

    InterruptGuard interrupt;
    doc.BeginRun();
    McRunOutcome outcome;
    {
        McRunEngine e(doc, run);
        engine = &e;
#if KAVRA_WITH_MPI
        if (!ranks) {
            outcome = e.Run();
        } else if (leader) {
            outcome = mpi::RunPaths(e);
        } else {
            if (!e.SetupError().empty()) Fail(e.SetupError());
            mpi::ServePaths(e);
            interrupt.Restore();
            return kExitOk;
        }
#else
        outcome = e.Run();
#endif
        engine = nullptr;
    }
    progress.End();
    doc.EndRun(outcome.status);
    interrupt.Restore();

    std::cout << InvertJson(doc, plan.seedValue).dump(2) << std::endl;

    // The document with its results, as the desktop saves it after a run.
    if (!options.outFile.empty()) {
        const DocumentSaveResult saved = SaveDocumentFile(doc, options.outFile);
        if (!saved.ok) Fail(saved.message);
        if (!saved.warning.empty()) std::cerr << "kavra: warning: " << saved.warning << '\n';
    }
    WriteCsvOption(doc, options.csvDir);

    if (outcome.impossible) {
        std::cerr << kImpossiblePathMessage << '\n';
        return kExitUsage;
    }
    if (!outcome.error.empty()) {
        std::cerr << outcome.error << '\n';
        return kExitDataProblem;
    }
    if (outcome.pathLimit) {
        std::cerr << PathLimitMessage(run.maxPathsTried) << '\n';
        return kExitDataProblem;
    }
    if (InterruptGuard::Interrupted()) std::cerr << "kavra: interrupted; the run ended as terminated\n";
    return kExitOk;
}

}  // namespace kavra::cli
