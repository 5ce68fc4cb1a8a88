/*
 * Runs a list of documents named in a text file one after another. Open reads the batch type,
 * NextJob loads a document and for type 2 lays the block's settings over it, and FinishJob saves
 * the result and decides whether the batch goes on. RunAll loops over NextJob and RunJob; a caller
 * that runs the inversion itself can use NextJob and FinishJob directly. They share one open
 * stream whose position is the place in the batch, so jobs are read strictly in order. A stop, by
 * error or at the end, closes that stream, and NextJob returns nothing on a closed one.
 */
#include "document/BatchRunner.h"

#include <cstring>
#include <limits>

#include "document/DocumentFile.h"

namespace kavra {

std::string TrimBatchLine(const std::string& line) {
    const char* blanks = " \t\r\n";
    const std::size_t first = line.find_first_not_of(blanks);
    // A line of blanks alone has no character to keep, and npos must not reach substr, which
    // throws on it.
    if (first == std::string::npos) return {};
    const std::size_t last = line.find_last_not_of(blanks);
    return line.substr(first, last - first + 1);
}

BatchRunner::BatchRunner(BatchMessageFn onMessage) : onMessage_(std::move(onMessage)) {}

void BatchRunner::Show(const char* title, const std::string& text) const {
    if (onMessage_) onMessage_(title, text);
}

void BatchRunner::Close() {
    if (file_.is_open()) file_.close();
}

bool BatchRunner::Open(const std::filesystem::path& batchFile) {
    Close();
    errorText_.clear();
    type_ = 0;
    file_.clear();
    // Binary mode lets line ends through as stored, which is why ReadLine strips the CR itself.
    file_.open(batchFile, std::ios::binary);
    if (!file_) {
        errorText_ = batchFile.string() + ": " + std::strerror(errno);
        return false;
    }
    // Names in the file are taken against its own folder, wherever the program was started.
    folder_ = batchFile.parent_path();
    std::string word;
    std::int32_t type = 0;
    // The first word is read but not checked; the number after it decides. A missing or unreadable
    // number becomes 0 and is turned down below.
    if (!(file_ >> word >> type)) type = 0;
    file_.clear();
    // Drops the rest of the type line so that NextJob starts at a line start. ignore does nothing
    // while an error flag is set, hence the clear before it.
    file_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (type != 1 && type != 2) {
        Show(kBatchErrorTitle, "Invalid batch type");
        Close();
        return false;
    }
    type_ = type;
    return true;
}

bool BatchRunner::ReadLine(std::string& line) {
    // NextJob ignores the result for some lines and relies on this: at the end of the file getline
    // can leave the old text in place, and a missing output line must look empty, not like the
    // input name.
    line.clear();
    if (!file_.is_open() || !std::getline(file_, line)) return false;
    // A CR before the line feed is not part of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::filesystem::path BatchRunner::Resolve(const std::string& name) const {
    std::filesystem::path p(name);
    if (p.is_relative()) p = folder_ / p;
    return p;
}

bool BatchRunner::OpenInput(const std::string& name, BatchJob& job) {
    const std::filesystem::path file = Resolve(name);
    std::error_code ec;
    // With the error code a missing or unreachable file gives false here instead of an exception.
    if (!std::filesystem::is_regular_file(file, ec)) {
        Show(kBatchErrorTitle, "Non-existent input file: " + name);
        Close();
        return false;
    }
    job.document = std::make_unique<KavraDocument>();
    job.inputFile = file;
    // The input is also the save target until a type 2 block names its own output.
    job.saveFile = file;
    const DocumentLoadResult r = LoadDocumentFile(file, *job.document);
    if (!r.complete) {
        // Saving it would replace the stored document with the part that could be read.
        Show(kBatchErrorTitle, (r.message.empty() ? file.string() : r.message) +
                                   " The batch stops here so that the document is not saved incomplete.");
        Close();
        return false;
    }
    if (!r.pathMessage.empty()) {
        Show(kBatchErrorTitle, r.pathMessage + " The batch stops here.");
        Close();
        return false;
    }
    return true;
}

std::optional<BatchJob> BatchRunner::NextJob() {
    if (!file_.is_open()) return std::nullopt;
    std::string line;
    const bool read = ReadLine(line);
    const std::string input = TrimBatchLine(line);
    lastInput_.clear();
    if (read && input.size() > 1) lastInput_ = Resolve(input);
    // A name needs at least two characters. A blank or one-character line therefore ends the batch
    // as completed, even if more lines follow.
    if (!read || input.size() <= 1) {
        Show(kBatchStatusTitle, "Batch Run Completed");
        Close();
        return std::nullopt;
    }
    BatchJob job;
    if (!OpenInput(input, job)) return std::nullopt;
    KavraDocument& doc = *job.document;
    if (type_ == 2) {
        ReadLine(line);
        const std::string output = TrimBatchLine(line);
        if (output.size() <= 1) {
            Show(kBatchErrorTitle, "No output file specified in Type 2 batch file");
            Close();
            return std::nullopt;
        }
        ReadLine(line);
        doc.Sample().description = TrimBatchLine(line);
        std::int32_t n = 0;
        std::string upper, lower;
        // The count says how many ages follow: "1 65" sets both ages to 65, "2 30 65" gives upper
        // 30 and lower 65, and 0 keeps the ages of the input document.
        file_ >> n;
        if (n >= 1) file_ >> upper;
        if (n == 2) file_ >> lower;
        if (n >= 1) {
            doc.Sample().stratAgeUpper = upper;
            doc.Sample().stratAgeLower = n == 2 ? lower : upper;
        }
        job.saveFile = Resolve(output);
        doc.SetFileName(job.saveFile.string());
        std::string message;
        if (doc.Modeler().ReadBatchSpecification(file_, message) != 0) {
            Show(zorvInverseModeler::kBatchErrorTitle, message);
            Close();
            return std::nullopt;
        }
        file_.clear();
        // Drops what is left of the line the stream stands on, so that the next job's input name
        // is not read from the tail of this block.
        file_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        doc.SetModified(true);
    }
    // The inverse-modelling window's "Clear" before the run.
    doc.ClearRunResults();
    return job;
}

bool BatchRunner::FinishJob(BatchJob& job, std::int32_t status) {
    if (status != kStatusCompleted) {
        Show(kBatchStatusTitle, "Batch run terminated");
        Close();
        return false;
    }
    const DocumentSaveResult saved =
        saveDocument ? saveDocument(*job.document, job.saveFile) : SaveDocumentFile(*job.document, job.saveFile);
    if (!saved.ok) {
        Show(kBatchErrorTitle, saved.message);
        Close();
        return false;
    }
    return true;
}

bool BatchRunner::RunJob(BatchJob& job, int jobNumber, McRunOptions options, std::uint64_t runSeed,
                         std::int64_t pathLimitFactor) {
    KavraDocument& doc = *job.document;
    if (const std::string problem = McRunEngine::CheckRunnable(doc); !problem.empty()) {
        Show(kBatchErrorTitle, job.inputFile.string() + ": " + problem);
        Close();
        return false;
    }
    // options is a copy, so the seed and path limit set for this job do not carry over to the
    // next.
    McRunOptions& run = options;
    run.seed = runSeed;
    const zorvInverseModeler& m = doc.Modeler();
    // An explicit limit in the options wins. Otherwise a target of 100 paths with a factor of 1000
    // stops the run after 100000 tried paths; a run that ends on paths tried needs no such limit.
    if (run.maxPathsTried == 0 && pathLimitFactor > 0 && m.endingCondition != kEndPathsTried)
        run.maxPathsTried = pathLimitFactor * static_cast<std::int64_t>(m.numPaths);
    if (onJobStart) onJobStart(jobNumber, job.inputFile);
    const McRunOutcome outcome = RunInversion(doc, run);
    if (outcome.impossible) Show("Kavra", kImpossiblePathMessage);
    if (!outcome.error.empty()) Show(kBatchErrorTitle, outcome.error);
    return FinishJob(job, outcome.status);
}

int BatchRunner::RunAll(McRunOptions options, std::int32_t& seed, std::int64_t pathLimitFactor) {
    int saved = 0;
    int jobNumber = 0;
    while (std::optional<BatchJob> job = NextJob()) {
        ++jobNumber;
        // Job k's run seed is the k-th draw, whichever process runs it.
        if (!RunJob(*job, jobNumber, options, DrawRunSeed(seed), pathLimitFactor)) break;
        // Counts only jobs that were run and saved: when the third job stops the batch, jobNumber
        // is 3 and the result 2.
        ++saved;
    }
    return saved;
}

}  // namespace kavra
