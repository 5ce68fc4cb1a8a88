// `kavra invert --method mcmc`: the Bayesian search of a sample, its posterior as JSON and CSV.

#include <cmath>
#include <iostream>
#include <limits>

#include "cli/CliSupport.h"
#include "cli/Documents.h"
#include "cli/Invert.h"
#include "cli/Progress.h"
#include "cli/Sample.h"
#include "document/DocumentFile.h"
#include "document/McRunEngine.h"
#include "document/McmcRun.h"
#include "document/ResultsCsv.h"
#if KAVRA_WITH_MPI
#include "cli/MpiRun.h"
#endif

namespace kavra::cli {

namespace {

// Elements go in one by one, so the array keeps the vector's order and length, and an empty vector
// gives [] rather than null.
ojson Values(const std::vector<double>& v) {
    ojson a = ojson::array();
    for (const double x : v) a.push_back(x);  // NaN is written as null
    return a;
}

// The tables the desktop's Export Results writes for the run.
void WriteMcmcCsv(const std::string& dir, const McmcPosterior& p, const std::vector<McmcChainResult>& chains) {
    std::vector<McmcChainTrace> traces;
    for (const McmcChainResult& c : chains) {
        McmcChainTrace t;
        t.chain = c.chain;
        t.logLikelihood = c.logLikelihood;
        t.nodeCount = c.nodeCount;
        traces.push_back(std::move(t));
    }
    const CsvWriteResult written = WriteCsvTables(McmcCsvTables(p, traces), dir);
    if (!written.ok) Fail("--csv: " + written.message);
}

// Accepted over proposed for each kind of move, keyed by its name: 30 accepted of 120 proposed
// gives 0.25. A move that was not proposed gives NaN, which sets it apart from one that was
// proposed and rejected each time (0).
ojson AcceptanceJson(const std::array<std::int64_t, kMcmcMoveKinds>& proposed,
                     const std::array<std::int64_t, kMcmcMoveKinds>& accepted) {
    // Both counts are cast before the division; as integers, 30 / 120 would be 0.
    ojson a = ojson::object();
    for (std::size_t m = 0; m < kMcmcMoveKinds; ++m)
        a[kMcmcMoveNames[m]] = proposed[m] > 0 ? static_cast<double>(accepted[m]) / static_cast<double>(proposed[m])
                                               : std::numeric_limits<double>::quiet_NaN();
    return a;
}

// The models calculated on `path`, as the document shows them.
ojson ModelsOn(KavraDocument& doc, const TTPath& path, double modelError) {
    // A path of fewer than two points gives an empty array and leaves the document's models as
    // they were.
    ojson models = ojson::array();
    if (path.size() < 2) return models;
    // This changes the document: its models stay on `path` until the next evaluation, so the order
    // of calls to ModelsOn matters to whoever uses the document afterwards.
    doc.EvaluatePath(path);
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) models.push_back(ModelResults(doc.Model(i), modelError));
    return models;
}

}  // namespace

// Turns the posterior and the chains into the command's JSON. It is not a pure conversion:
// ModelsOn evaluates `doc` on the most probable path, then on the maximum-likelihood path, then on
// the most probable one again for "models". That last call has to stay last, because RunInvertMcmc
// goes on to save the document.
ojson McmcInvertJson(KavraDocument& doc, const McmcOutcome& result, const McmcSettings& used, std::int64_t seedValue) {
    const McmcPosterior& p = result.posterior;
    ojson out;
    out["status"] = result.status;
    out["method"] = "mcmc";
    out["seed"] = seedValue;
    // These are the settings the engine reported, not the ones asked for on the command line.
    out["settings"] = {{"chains", used.chains},         {"burnIn", used.burnIn},
                       {"steps", used.steps},           {"thin", used.thin},
                       {"minNodes", used.minNodes},     {"maxNodes", used.maxNodes},
                       {"tempLow", used.tempLow},       {"tempHigh", used.tempHigh},
                       {"modelError", used.modelError}, {"initialTemperature", used.initialTemperature},
                       {"timeBins", used.timeBins},     {"tempBins", used.tempBins},
                       {"keepPaths", used.keepPaths}};
    ojson post;
    post["recorded"] = p.recorded;
    post["times"] = Values(p.times);
    post["temperatures"] = Values(p.temperatures);
    post["density"] = ojson::array();
    // One inner array for each row, so "density" is two-dimensional.
    for (const auto& row : p.density) post["density"].push_back(row);
    post["quantiles"] = {{"2.5", Values(p.q025)}, {"50", Values(p.q50)}, {"97.5", Values(p.q975)}};
    post["expected"] = Values(p.expected);
    post["mapPath"] = PathJson(p.mapPath);
    post["mapLogLikelihood"] = p.mapLogLikelihood;
    post["mapModels"] = ModelsOn(doc, p.mapPath, used.modelError);
    post["maxLikelihoodPath"] = PathJson(p.maxLikelihoodPath);
    post["maxLikelihoodLogLikelihood"] = p.maxLikelihoodLogLikelihood;
    post["maxLikelihoodModels"] = ModelsOn(doc, p.maxLikelihoodPath, used.modelError);
    post["nodeCounts"] = p.nodeCounts;
    post["acceptance"] = ojson::object();
    // The posterior already holds these as rates, while the chains below hold raw counts and need
    // AcceptanceJson.
    for (std::size_t m = 0; m < kMcmcMoveKinds; ++m) post["acceptance"][kMcmcMoveNames[m]] = p.acceptance[m];
    post["rhat"] = ojson::object();
    for (const McmcQuantity& q : p.rhat) post["rhat"][q.name] = q.value;
    post["ess"] = ojson::object();
    for (const McmcQuantity& q : p.ess) post["ess"][q.name] = q.value;
    post["predictive"] = ojson::array();
    for (const McmcPredictive& d : p.predictive) {
        ojson o = {{"model", d.datum.model}, {"quantity", d.datum.quantity}};
        // A negative population means the datum has none; the key is then left out instead of
        // being written as -1.
        if (d.datum.population >= 0) o["population"] = d.datum.population;
        o["measured"] = d.datum.measured;
        o["2.5"] = d.q025;
        o["50"] = d.q50;
        o["97.5"] = d.q975;
        post["predictive"].push_back(std::move(o));
    }
    post["chains"] = ojson::array();
    for (const McmcChainResult& c : result.chains) {
        ojson o;
        o["chain"] = c.chain;
        o["acceptance"] = AcceptanceJson(c.proposed, c.accepted);
        o["logLikelihood"] = Values(c.logLikelihood);
        o["k"] = c.nodeCount;
        post["chains"].push_back(std::move(o));
    }
    post["paths"] = ojson::array();
    for (const TTPath& path : p.keptPaths) post["paths"].push_back(PathJson(path));
    post["warnings"] = p.warnings;
    out["posterior"] = std::move(post);
    // The models as they show the most probable path.
    out["models"] = ModelsOn(doc, p.mapPath, used.modelError);
    return out;
}

// Starts from the settings stored in the document and replaces just those given as options: with 4
// chains in the document and --chains 8, the run gets 8 chains and keeps the document's other
// values. The document itself is not changed here.
McmcSettings PlanInvertMcmc(const KavraDocument& doc, const InvertOptions& options) {
    if (options.paths || !options.ending.empty() || options.maxTried)
        Fail("--paths, --ending and --max-tried belong to the Monte Carlo search, not to --method mcmc");
    McmcSettings settings = doc.Mcmc();
    // The range is checked on the 64-bit value before it is narrowed; otherwise 4294967297 would
    // quietly become 1.
    auto positive32 = [](const char* what, std::int64_t v) {
        if (v < 1 || v > std::numeric_limits<std::int32_t>::max())
            Fail(std::string(what) + ": expected a positive 32-bit count, not " + std::to_string(v));
        return static_cast<std::int32_t>(v);
    };
    if (options.chains) settings.chains = positive32("--chains", *options.chains);
    if (options.thin) settings.thin = positive32("--thin", *options.thin);
    // Unlike the other counts, burn-in may be 0.
    if (options.burnIn) {
        if (*options.burnIn < 0)
            Fail("--burnin: expected 0 or a positive count, not " + std::to_string(*options.burnIn));
        settings.burnIn = *options.burnIn;
    }
    if (options.steps) {
        if (*options.steps < 1) Fail("--steps: expected a positive count, not " + std::to_string(*options.steps));
        settings.steps = *options.steps;
    }
    // Checked after merging, since an option can be fine by itself and still clash with a setting
    // taken from the document.
    if (const std::string problem = McmcRunEngine::CheckRunnable(doc, settings); !problem.empty())
        Fail(options.sampleFile + ": " + problem);
    return settings;
}

// Plans the run, lets the engine sample, prints the JSON, then stores the result in the document
// and writes the files asked for. With several MPI ranks they all sample, but the leader alone
// goes on to the output.
int RunInvertMcmc(const InvertOptions& options, LoadedSample& sample, std::int64_t seedValue) {
    KavraDocument& doc = *sample.document;
    const McmcSettings settings = PlanInvertMcmc(doc, options);
    // As the desktop after a run: the document chose this search, with the settings it ran with.
    doc.SetUsesMcmc(true);
    doc.Mcmc() = settings;
    // The seed is handed on negated, so 12 becomes -12. DrawRunSeed takes the run's own seed from
    // it; the engine and the saved result get that one, while the JSON shows `seedValue`.
    std::int32_t seed = -static_cast<std::int32_t>(seedValue);
    McmcRunOptions run;
    run.seed = DrawRunSeed(seed);
    run.workers = static_cast<int>(options.threads);
    run.shortcuts = options.shortcuts;
#if KAVRA_WITH_MPI
    // Null in a plain process and in an MPI run of one process; both take the ordinary e.Run()
    // below.
    mpi::Session* const ranks = mpi::Current() && mpi::Current()->Active() ? mpi::Current() : nullptr;
    const bool leader = !ranks || ranks->Leader();
#else
    const bool leader = true;
#endif
    ConsoleProgress progress(stderr, options.quiet || !leader);
    // The callback is part of the options the engine is built from, so it must exist before the
    // engine does. It reaches the engine through this pointer and skips the stop request while
    // that is null.
    McmcRunEngine* engine = nullptr;
    run.onProgress = [&](const McmcProgress& p) {
        if (InterruptGuard::Interrupted() && engine) engine->RequestStop();
        progress.Update(p);
    };
    if (leader)
        for (const std::string& w : doc.RunWarnings()) std::cerr << "kavra: warning: " << w << '\n';

    InterruptGuard interrupt;
    McmcOutcome result;
    McmcSettings used;
    {
        McmcRunEngine e(doc, settings, run);
        engine = &e;
        // Read while the engine is alive; `used` and `result` are declared outside the block
        // because they are needed after it.
        used = e.Settings();
#if KAVRA_WITH_MPI
        if (ranks) {
            result = mpi::RunChains(e);
            // The other ranks leave here, before anything is printed or saved.
            if (!leader) {
                interrupt.Restore();
                return kExitOk;
            }
        } else {
            result = e.Run();
        }
#else
        result = e.Run();
#endif
        // Cleared before `e` is destroyed, so the callback cannot reach a dead engine.
        engine = nullptr;
    }
    progress.End();
    interrupt.Restore();
    // A run with an error prints no JSON and saves nothing. An impossible path counts as a usage
    // error, and other errors as a data problem.
    if (!result.error.empty()) {
        std::cerr << result.error << '\n';
        return result.error == kImpossiblePathMessage ? kExitUsage : kExitDataProblem;
    }
    const McmcPosterior& p = result.posterior;
    const ojson out = McmcInvertJson(doc, result, used, seedValue);
    // Printed before any file is written, so a failed save still leaves the result on stdout.
    std::cout << out.dump(2) << std::endl;
    // The document keeps the run's result; its models show the most probable path, as they do
    // the best fit after a Monte Carlo run.
    doc.BeginRun();
    doc.EndMcmcRun(MakeMcmcRunResult(result, run.seed, used));
    for (const std::string& w : p.warnings) std::cerr << "kavra: warning: " << w << '\n';

    if (!options.outFile.empty()) {
        const DocumentSaveResult saved = SaveDocumentFile(doc, options.outFile);
        if (!saved.ok) Fail(saved.message);
        if (!saved.warning.empty()) std::cerr << "kavra: warning: " << saved.warning << '\n';
    }
    if (!options.csvDir.empty()) {
        WriteCsvOption(doc, options.csvDir);
        WriteMcmcCsv(options.csvDir, p, result.chains);
    }
    // An interrupted run has still delivered its results, so it too returns kExitOk.
    if (InterruptGuard::Interrupted()) std::cerr << "kavra: interrupted; the chains ended early\n";
    return kExitOk;
}

}  // namespace kavra::cli
