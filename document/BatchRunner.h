#pragma once
// Batch files: a series of documents inverse-modelled and saved unattended. Type 1 names one
// document per line, each run on the constraints it holds; type 2 gives each job an input and an
// output document, a description, stratigraphic ages and its own run specification.
//
// The runner reads one job at a time so that a window can run it and report its end; RunAll does
// the whole batch without windows. Messages go to a callback (title, text), which the desktop shows
// as message boxes and the console prints.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "document/DocumentFile.h"
#include "document/KavraDocument.h"
#include "document/McRunEngine.h"

namespace kavra {

inline constexpr const char* kBatchErrorTitle = "Batch Error";
inline constexpr const char* kBatchStatusTitle = "Status";

using BatchMessageFn = std::function<void(const std::string& title, const std::string& text)>;

struct BatchJob {
    std::unique_ptr<KavraDocument> document;
    std::filesystem::path inputFile;
    std::filesystem::path saveFile;  // where a completed run is saved: the input (type 1) or the output
};

class BatchRunner {
public:
    explicit BatchRunner(BatchMessageFn onMessage);

    // Opens the batch file and reads its type. False when the batch cannot start: a file that cannot
    // be opened (errorText, for the error stream) or an invalid type (message shown).
    bool Open(const std::filesystem::path& batchFile);
    bool IsOpen() const { return file_.is_open(); }
    std::int32_t Type() const { return type_; }
    const std::string& ErrorText() const { return errorText_; }

    // Reads the next job and its document, ready to run: results cleared, the block's settings and
    // constraints in its modeler. Nothing when the batch has ended (completed or stopped by an error,
    // its message shown); the file is then closed.
    std::optional<BatchJob> NextJob();
    // The job's run ended with `status` (1 completed, 2 terminated). Completed: the document is
    // saved and true returned, the batch goes on. Otherwise, or when the save fails, the message is
    // shown, the file closed and false returned.
    bool FinishJob(BatchJob& job, std::int32_t status);
    void Close();

    // The whole batch without windows: each job runs with `options` (its seed drawn from `seed`,
    // the program-wide generator state). A run whose ending condition is good or acceptable paths
    // ends as terminated after pathLimitFactor × its target when the target is not reached; 0 lets
    // it run on. Returns the number of jobs saved.
    int RunAll(McRunOptions options, std::int32_t& seed, std::int64_t pathLimitFactor = 1000);
    // Told by RunAll when a job's run starts (jobs counted from 1).
    std::function<void(int job, const std::filesystem::path& input)> onJobStart;

    // One job of RunAll: the job read by NextJob, run with `runSeed`, its messages shown and the
    // document saved. False when the batch stops here.
    bool RunJob(BatchJob& job, int jobNumber, McRunOptions options, std::uint64_t runSeed,
                std::int64_t pathLimitFactor = 1000);
    // Saves a completed job's document; SaveDocumentFile when unset. A job run apart from the
    // batch (in another process) keeps the bytes for the process that saves in job order.
    std::function<DocumentSaveResult(KavraDocument& document, const std::filesystem::path& file)> saveDocument;
    // The input document named by the job NextJob read last, resolved; empty when it named none.
    const std::filesystem::path& LastInputFile() const { return lastInput_; }

private:
    void Show(const char* title, const std::string& text) const;
    // One line of the batch file, without the line end.
    bool ReadLine(std::string& line);
    std::filesystem::path Resolve(const std::string& name) const;
    // Opens the job's input document; false (message shown, file closed) when it cannot.
    bool OpenInput(const std::string& name, BatchJob& job);

    BatchMessageFn onMessage_;
    std::ifstream file_;
    std::filesystem::path folder_;
    std::int32_t type_ = 0;
    std::string errorText_;
    std::filesystem::path lastInput_;
};

// A line without its surrounding blanks, tabs and line-end characters.
std::string TrimBatchLine(const std::string& line);

}  // namespace kavra
