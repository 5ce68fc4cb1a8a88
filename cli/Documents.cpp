/*
 * Carries out the console's convert and batch commands and the file options around them.
 * RunConvert loads a document or sample description and saves it in the format that the output
 * name asks for. RunBatch checks its options, opens the batch and runs its jobs, either in this
 * process or spread over MPI ranks. Bad options and failed reads or writes end through Fail, while
 * problems met during a batch are shown and remembered for the exit code.
 */
#include "cli/Documents.h"

#include <ctime>
#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Progress.h"
#include "cli/Sample.h"
#include "document/BatchRunner.h"
#include "document/DocumentFile.h"
#include "document/ResultsCsv.h"
#if KAVRA_WITH_MPI
#include "cli/MpiRun.h"
#endif

namespace kavra::cli {

namespace {

// The extension counts in any case, so "Sample.JSON" is accepted. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
bool IsJsonFile(const std::string& file) {
    std::string ext = std::filesystem::path(file).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".json";
}

}  // namespace

// Needs no document, so it can be called before any calculation and a bad folder is found early.
// The error code from creating the folder is not looked at by itself: what counts is that a folder
// is there afterwards, whether new or old.
void PrepareCsvOption(const std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) Fail("--csv " + dir + ": cannot create the folder");
}

void WriteCsvOption(const KavraDocument& doc, const std::string& dir) {
    if (dir.empty()) return;
    const CsvWriteResult written = WriteResultsCsv(doc, dir);
    if (!written.ok) Fail("--csv: " + written.message);
}

// Without the option the default preferences are returned. The file test comes first so that a
// wrong path is reported as such.
zorvPrefs LoadPrefsOption(const std::string& file) {
    zorvPrefs prefs;
    if (file.empty()) return prefs;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) Fail("--prefs " + file + ": no such preferences file");
    const PrefsFileOutcome outcome = LoadPrefsFile(file, prefs);
    if (!outcome.ok) Fail("--prefs " + file + ": " + outcome.message);
    return prefs;
}

void WriteTextFile(const std::string& file, const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (const std::string why = WriteFileAtomically(file, {bytes, text.size()}); !why.empty()) Fail(why);
}

int RunConvert(const std::string& in, const std::string& out, const zorvPrefs& prefs) {
    // Both names are checked before anything is read, so a wrong output extension fails at once.
    // Input and output may have the same format.
    const bool inKvr = IsDocumentFile(in), outKvr = IsDocumentFile(out);
    if (!inKvr && !IsJsonFile(in)) Fail(in + ": convert reads .kvr documents and .json sample descriptions");
    if (!outKvr && !IsJsonFile(out)) Fail(out + ": convert writes .kvr documents and .json sample descriptions");
    // As stored: a document is neither readied nor recalculated on its way through.
    LoadedSample sample = inKvr ? LoadDocumentKvr(in) : LoadSampleJson(in, prefs);
    KavraDocument& doc = *sample.document;
    if (outKvr) {
        const DocumentSaveResult r = SaveDocumentFile(doc, out);
        if (!r.ok) Fail(r.message);
    } else {
        WriteTextFile(out, DocumentJson(doc).dump(2) + "\n");
    }
    return kExitOk;
}

int RunBatch(const BatchOptions& options) {
    if (options.threads < 1 || options.threads > McRunEngine::kMaxWorkers)
        Fail("--threads: expected 1 to " + std::to_string(McRunEngine::kMaxWorkers) + " workers, not " +
             std::to_string(options.threads));
    // The lower bound is one above the smallest int32, so that the negation below fits: 2147483648
    // would not.
    if (options.seeded && (options.seed < -2147483647 || options.seed > 2147483647))
        Fail("--seed: expected a 32-bit integer, not " + std::to_string(options.seed));
#if KAVRA_WITH_MPI
    // Under mpirun, rank 0 reads the batch, shows its messages and saves; the other ranks run jobs.
    mpi::Session* const ranks = mpi::Current() && mpi::Current()->Active() ? mpi::Current() : nullptr;
    const bool leader = !ranks || ranks->Leader();
    // Every rank draws the same run seeds, whatever its clock says.
    const std::int64_t clockSeed =
        ranks ? ranks->FromLeader(std::time(nullptr) & 0x7fffffff) : std::time(nullptr) & 0x7fffffff;
#else
    const std::int64_t clockSeed = std::time(nullptr) & 0x7fffffff;
    const bool leader = true;
#endif
    bool problem = false;
    ConsoleProgress progress(stderr, options.quiet || !leader);
    const BatchMessageFn show = [&](const std::string& title, const std::string& text) {
        // Ends the progress line first, so the message starts on a line of its own.
        progress.End();
        // Everything but the closing status is a problem; the exit status says so.
        if (!(title == kBatchStatusTitle && text == "Batch Run Completed")) problem = true;
        std::cerr << title << ": " << text << '\n';
    };
    // Ranks other than the leader get an empty callback, so each message appears once.
    BatchRunner runner(leader ? show : BatchMessageFn{});
    if (leader && !runner.Open(options.batchFile)) {
        if (!runner.ErrorText().empty()) Fail(runner.ErrorText());
        return kExitDataProblem;
    }
    const std::int64_t seedValue = options.seeded ? options.seed : clockSeed;
    // The sign is turned: seed 12345 goes to the run as -12345. All jobs then share this one
    // variable.
    std::int32_t seed = -static_cast<std::int32_t>(seedValue);
    McRunOptions run;
    run.workers = static_cast<int>(options.threads);
    if (progress.Enabled()) {
        run.onProgress = [&progress](const McProgress& p) { progress.Update(p); };
        runner.onJobStart = [&progress](int job, const std::filesystem::path& input) {
            progress.End();
            progress.Begin("job " + std::to_string(job) + " (" + input.filename().string() + "): ");
        };
    }
#if KAVRA_WITH_MPI
    if (ranks) {
        // The plan carries the batch file's name, the run options and the seed, and the runner
        // opened above is closed before the ranks start on it.
        runner.Close();
        const mpi::BatchPlan plan{options.batchFile, run, seed};
        if (!leader) {
            mpi::ServeBatch(plan);
            return kExitOk;
        }
        const int saved = mpi::RunBatch(plan, show, &progress);
        progress.End();
        std::cout << "{\"saved\": " << saved << "}" << std::endl;
        return problem ? kExitDataProblem : kExitOk;
    }
#endif
    // Messages and progress go to stderr, so stdout holds just the JSON line with the count of
    // saved jobs. The count does not decide the exit code: a batch that saved some jobs but showed
    // a problem still returns kExitDataProblem.
    const int saved = runner.RunAll(run, seed);
    progress.End();
    std::cout << "{\"saved\": " << saved << "}" << std::endl;
    return problem ? kExitDataProblem : kExitOk;
}

}  // namespace kavra::cli
