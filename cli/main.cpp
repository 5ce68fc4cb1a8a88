// kavra: Kavra's console front end. Forward results as JSON; more commands follow the desktop's.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Documents.h"
#include "cli/Invert.h"
#include "cli/Sample.h"
#include "core/Nrutils.h"
#include "document/Likelihood.h"
#if KAVRA_WITH_MPI
#include "cli/MpiRun.h"
#endif

using namespace kavra;
using namespace kavra::cli;

namespace {

// Loads, calculates, prints, then writes the optional CSV files. It catches nothing itself:
// whatever a step throws reaches the handlers in RunCommand, which turn it into a message and an
// exit code.
int RunForward(const std::string& sampleFile, const std::string& prefsFile, const std::string& csvDir) {
    PrepareCsvOption(csvDir);
    LoadedSample sample = LoadSample(sampleFile, LoadPrefsOption(prefsFile));
    // `sample` owns the document through its unique_ptr, so this reference holds only while
    // `sample` is in scope.
    KavraDocument& doc = *sample.document;
    // ForwardJson takes the document non-const and calculates its models on the path, so it has to
    // run before WriteCsvOption reads the results from the same document.
    std::cout << ForwardJson(doc, doc.Path()).dump(2) << std::endl;
    WriteCsvOption(doc, csvDir);
    return kExitOk;
}

// Under mpirun only rank 0 speaks; another rank's problem goes to rank 0 when the command ends.
bool Speaks() {
#if KAVRA_WITH_MPI
    // A null session or an inactive one (a plain start without mpirun) falls through to true, so a
    // single process prints its own messages.
    if (mpi::Session* s = mpi::Current(); s && s->Active() && !s->Leader()) return false;
#endif
    return true;
}

// Goes to stderr, since stdout carries the JSON results and must stay parseable.
void Report(const std::string& text) {
    if (Speaks()) {
        std::cerr << text << '\n';
        return;
    }
#if KAVRA_WITH_MPI
    // Reached only when Speaks() was false, which needs a non-null session, so Current() can be
    // dereferenced without another check.
    mpi::Current()->NoteFailure(text);
#endif
}

// Declared ahead because main calls it before its definition. Both unnamed namespace blocks in
// this file are the same namespace, so the definition below matches this declaration.
int RunCommand(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
#if KAVRA_WITH_MPI
    mpi::Session session(argc, argv);
    // On a mismatch all ranks leave here with the usage code before any command starts; only the
    // leader prints, so the message appears once.
    if (session.Active() && !session.SameArguments()) {
        if (session.Leader()) std::cerr << "kavra: every process of an MPI run needs the same arguments\n";
        return kExitUsage;
    }
    const int code = RunCommand(argc, argv);
    // The command's code passes through End, and what End returns becomes the process's exit
    // status, so RunCommand has to return here rather than exit on its own.
    return session.End(code);
#else
    return RunCommand(argc, argv);
#endif
}

namespace {

int RunCommand(int argc, char** argv) {
    CLI::App app{"kavra: thermal-history modelling from the console (AFT, (U-Th)/He, EASY %Ro)", "kavra"};
    // Exactly one subcommand must be given: `kavra` alone is a parse error and ends with
    // kExitUsage. The dispatch below relies on this.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("kavra ") + KAVRA_VERSION);

    // The options bind to these locals by reference and parse() fills them, so they must stay
    // alive until the chosen command has run.
    std::string sampleFile;
    CLI::App* forward =
        app.add_subcommand("forward", "Calculate every model of a sample on its path; print the results as JSON");
    forward->add_option("SAMPLE", sampleFile, "Sample description (.json) or document (.kvr)")->required();
    std::string forwardPrefs;
    forward->add_option("--prefs", forwardPrefs, "Preferences file whose values new models take");
    std::string forwardCsv;
    forward->add_option("--csv", forwardCsv, "Also write the results as CSV files into this folder");

    InvertOptions invertOptions;
    // The zeros are only storage for the parser. They are copied into invertOptions only if the
    // option was typed, so they never stand for a default.
    std::int64_t paths = 0, seed = 0, maxTried = 0;
    CLI::App* invert =
        app.add_subcommand("invert", "Monte Carlo inverse run on the sample's constraints; print the results as JSON");
    invert->add_option("SAMPLE", invertOptions.sampleFile, "Sample description (.json) or document (.kvr)")->required();
    invert->add_option("-o", invertOptions.outFile, "Write the document with its results (.kvr)");
    // The Option pointer is kept so that count() can later tell a typed value from an absent one;
    // the number alone cannot show that.
    CLI::Option* pathsOpt = invert->add_option("--paths", paths, "Target count for the ending condition");
    invert->add_option("--ending", invertOptions.ending, "Ending condition: tried, good or acceptable")
        ->check(CLI::IsMember({"tried", "good", "acceptable"}));
    CLI::Option* seedOpt = invert->add_option("--seed", seed, "Seed the generator with -S: a reproducible run");
    invert->add_option("--threads", invertOptions.threads, "Workers (the results do not depend on it)");
    std::string method;
    CLI::Option* methodOpt =
        invert
            ->add_option("--method", method,
                         "Search method: mc (Monte Carlo) or mcmc (Bayesian); default: the sample's")
            ->check(CLI::IsMember({"mc", "mcmc"}));
    std::int64_t chains = 0, burnIn = 0, steps = 0, thin = 0;
    CLI::Option* chainsOpt = invert->add_option("--chains", chains, "mcmc: independent chains (default 4)");
    CLI::Option* burnInOpt = invert->add_option("--burnin", burnIn, "mcmc: burn-in steps per chain (default 20000)");
    CLI::Option* stepsOpt = invert->add_option("--steps", steps, "mcmc: collected steps per chain (default 50000)");
    CLI::Option* thinOpt = invert->add_option("--thin", thin, "mcmc: record every K-th state (default 10)");
    invert->add_option("--prefs", invertOptions.prefsFile, "Preferences file whose values new models take");
    invert->add_option("--csv", invertOptions.csvDir, "Also write the results as CSV files into this folder");
    invert->add_flag("--quiet,-q", invertOptions.quiet, "No progress display on a terminal (stderr)");
    // For checking that giving up hopeless paths early changes nothing: not in the help.
    invert->add_flag("--no-shortcuts{false}", invertOptions.shortcuts)->group("");
    // For checking a terminated run: Terminate as if pressed the moment the N-th path is drawn.
    invert->add_option("--terminate-after", invertOptions.terminateAfter)->group("");
    // Here the difference matters most: `--max-tried 0` asks for no limit, while leaving the
    // option out keeps the default limit.
    CLI::Option* maxTriedOpt = invert->add_option(
        "--max-tried", maxTried,
        "End a run (as terminated) after this many paths; 0: no limit. Default: 1000 x the target for "
        "the good and acceptable endings");

    std::string convertIn, convertOut, convertPrefs;
    CLI::App* convert = app.add_subcommand(
        "convert", "Convert a document (.kvr) or sample description (.json) into either form, results included");
    convert->add_option("IN", convertIn, "Input: .kvr or .json")->required();
    convert->add_option("OUT", convertOut, "Output: .kvr or .json")->required();
    convert->add_option("--prefs", convertPrefs, "Preferences file whose values new models take (JSON input)");

    BatchOptions batchOptions;
    CLI::App* batch = app.add_subcommand("batch", "Run a batch file (type 1 or 2) unattended; messages on stderr");
    batch->add_option("FILE", batchOptions.batchFile, "Batch file")->required();
    batch->add_option("--threads", batchOptions.threads, "Workers of each run (the results do not depend on it)");
    // The seed is written straight into batchOptions, so a separate `seeded` flag set after
    // parsing records whether it was given; `--seed 0` therefore counts as a seed.
    CLI::Option* batchSeedOpt =
        batch->add_option("--seed", batchOptions.seed, "Seed the generator with -S: a reproducible batch");
    batch->add_flag("--quiet,-q", batchOptions.quiet, "No progress display on a terminal (stderr)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version, with code 0. app.exit prints the text and
        // returns the code; silent ranks take the code alone, so all ranks end alike.
        const int rc = Speaks() ? app.exit(e) : e.get_exit_code();
        // CLI11's own error codes are folded into one: a missing SAMPLE gives 106 there and
        // kExitUsage here, while help and version stay 0.
        return rc == 0 ? 0 : kExitUsage;
    }

#if KAVRA_WITH_MPI
    // invert and batch are spread over the ranks; the other commands are rank 0's alone.
    if (mpi::Session* s = mpi::Current(); s && s->Active()) {
        // Has to follow parsing, since the chosen subcommand decides it. For forward and convert
        // the other ranks return kExitOk here, so output is printed and files are written once.
        if (invert->parsed() || batch->parsed())
            s->SetDistributed();
        else if (!s->Leader())
            return kExitOk;
    }
#endif

    try {
        if (forward->parsed()) return RunForward(sampleFile, forwardPrefs, forwardCsv);
        // The preferences are loaded inside the try block, so a failure there is reported like one
        // of the command itself.
        if (convert->parsed()) return RunConvert(convertIn, convertOut, LoadPrefsOption(convertPrefs));
        if (batch->parsed()) {
            batchOptions.seeded = batchSeedOpt->count() > 0;
            return RunBatch(batchOptions);
        }
        if (invert->parsed()) {
            // Only typed options overwrite the settings: with `--paths 500` paths becomes 500,
            // without it the field keeps what InvertOptions started with.
            if (pathsOpt->count() > 0) invertOptions.paths = paths;
            if (seedOpt->count() > 0) invertOptions.seed = seed;
            if (maxTriedOpt->count() > 0) invertOptions.maxTried = maxTried;
            if (methodOpt->count() > 0) invertOptions.method = method;
            if (chainsOpt->count() > 0) invertOptions.chains = chains;
            if (burnInOpt->count() > 0) invertOptions.burnIn = burnIn;
            if (stepsOpt->count() > 0) invertOptions.steps = steps;
            if (thinOpt->count() > 0) invertOptions.thin = thin;
            return RunInvert(invertOptions);
        }
    } catch (const CliError& e) {
        // Data problems carry the program's own message texts, printed as they stand.
        if (e.ExitCode() == kExitDataProblem)
            Report(e.what());
        else
            Report(std::string("kavra: ") + e.what());
        return e.ExitCode();
    } catch (const NumericalFatalError& e) {
        // Handlers are tried in order, so the specific types stand above std::exception; below it,
        // a type derived from it would get the general text and code.
        Report(std::string("Run-time error: ") + e.what());
        return 1;
    } catch (const std::exception& e) {
        Report(std::string("kavra: ") + e.what());
        return kExitUsage;
    }
    // Reached only if no subcommand was marked as parsed, which require_subcommand(1) rules out; a
    // new subcommand without a branch above would end here.
    return kExitUsage;
}

}  // namespace
