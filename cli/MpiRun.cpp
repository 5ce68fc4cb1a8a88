/*
 * Spreads the paths of one inverse run, or the jobs of a batch, over the processes of an MPI run.
 * Rank 0 hands out work and merges results in RunPaths or RunBatch, while the other ranks loop in
 * ServePaths or ServeBatch until the end message comes. Writer and Reader pack and unpack the
 * messages, and an Outbox keeps their bytes alive while they are sent. One thread in each process
 * does the messaging; the others just compute and pass results to it under a mutex or by a join.
 * Session::End closes the exchange and gives the ranks one exit code.
 */
#include "cli/MpiRun.h"

#include <mpi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/CliSupport.h"
#include "cli/Progress.h"
#include "document/DocumentFile.h"

namespace kavra::cli::mpi {

namespace {

// Set once MPI has been started and null in a plain process. RunPaths, ServePaths, RunBatch and
// ServeBatch dereference it unchecked, so they need a live session.
Session* current = nullptr;

// Receivers probe for any tag, and MPI keeps messages from one sender in order. That is why a stop
// posted after some blocks also arrives after them.
enum Tag : int {
    kTagBlock = 1,  // 0 → r: path indices to score
    kTagResults,    // r → 0: scored paths
    kTagStop,       // 0 → r: the run needs no more paths
    kTagJob,        // 0 → r: a batch job to run
    kTagJobReport,  // r → 0: what the job showed and the document to save
    kTagFailed,     // r → 0: the rank cannot go on (why)
    kTagEnd,        // 0 → r: the command ended with this exit code
    kTagBye,        // r → 0: the rank is leaving
};

// Waiting ranks poll with short sleeps: a blocking MPI wait spins a core, and the machine's cores
// are the workers'.
constexpr auto kPollPause = std::chrono::microseconds(300);

using Bytes = std::vector<char>;

// Packs values as raw bytes with no padding and no type marks: an int64 followed by an int32 takes
// 12 bytes. The reading side must therefore Get the same types in the same order.
class Writer {
public:
    // For plain values only: for a type that owns memory this would send its pointers, not its
    // contents.
    template <typename T>
    void Put(const T& v) {
        const char* p = reinterpret_cast<const char*>(&v);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
    }
    // An 8-byte length and then the characters without a terminator, so "abc" takes 11 bytes and
    // an empty string 8.
    void PutText(const std::string& s) {
        Put<std::uint64_t>(s.size());
        bytes_.insert(bytes_.end(), s.begin(), s.end());
    }
    void PutBlob(const std::vector<std::uint8_t>& b) {
        Put<std::uint64_t>(b.size());
        bytes_.insert(bytes_.end(), b.begin(), b.end());
    }
    // Empties the writer; call it last.
    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Reads what Writer packed, front to back. It keeps a reference to the bytes, so they must outlive
// it.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
    template <typename T>
    T Get() {
        Need(sizeof(T));
        T v;
        // Copied rather than cast, because after a text of odd length the value may sit at an
        // unaligned address.
        std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    std::string GetText() {
        const auto n = Get<std::uint64_t>();
        // The length comes from the message itself, so it is checked before it is used to read or
        // allocate.
        Need(n);
        std::string s(bytes_.data() + pos_, n);
        pos_ += n;
        return s;
    }
    std::vector<std::uint8_t> GetBlob() {
        const auto n = Get<std::uint64_t>();
        Need(n);
        std::vector<std::uint8_t> b(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                    bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return b;
    }

private:
    void Need(std::uint64_t n) const {
        // pos_ does not pass the end, so the subtraction cannot wrap; pos_ + n could, for a huge
        // n.
        if (n > bytes_.size() - pos_) throw std::runtime_error("a message between the processes was cut short");
    }
    const Bytes& bytes_;
    std::size_t pos_ = 0;
};

// Sends without blocking; the buffers live until their sends complete.
class Outbox {
public:
    // MPI uses the addresses of the bytes and of the request until the send is done. Each item
    // therefore has its own heap block, which stays put when items_ grows.
    void Post(int dest, int tag, Bytes bytes) {
        auto item = std::make_unique<Item>();
        item->bytes = std::move(bytes);
        MPI_Isend(item->bytes.data(), static_cast<int>(item->bytes.size()), MPI_BYTE, dest, tag, MPI_COMM_WORLD,
                  &item->request);
        items_.push_back(std::move(item));
    }
    // MPI_Test both drives the send and releases its request once done, so an item is dropped
    // exactly when MPI no longer needs its buffer. Nothing leaves the outbox without this call.
    void Progress() {
        std::erase_if(items_, [](const std::unique_ptr<Item>& item) {
            int done = 0;
            MPI_Test(&item->request, &done, MPI_STATUS_IGNORE);
            return done != 0;
        });
    }
    bool Empty() const { return items_.empty(); }

private:
    struct Item {
        Bytes bytes;
        MPI_Request request = MPI_REQUEST_NULL;
    };
    std::vector<std::unique_ptr<Item>> items_;
};

// The source is kept because rank 0 receives from any rank and must know whose work came back.
struct Message {
    int source = 0;
    int tag = 0;
    Bytes bytes;
};

// Returns at once, with nothing if no message waits. The probe comes first because the length is
// not known beforehand. A message without bytes, such as a stop, still counts as a message.
std::optional<Message> TryReceive(int source) {
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(source, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    if (!flag) return std::nullopt;
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    Message m;
    m.source = status.MPI_SOURCE;
    m.tag = status.MPI_TAG;
    m.bytes.resize(static_cast<std::size_t>(count));
    // Receives with the probed source and tag, not wildcards, so it takes the very message that
    // was measured.
    MPI_Recv(m.bytes.data(), count, MPI_BYTE, m.source, m.tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return m;
}

// Waits for a message while the outbox's sends go on.
Message Receive(int source, Outbox& outbox) {
    // There is no time limit: this returns only when a message arrives.
    for (;;) {
        outbox.Progress();
        if (std::optional<Message> m = TryReceive(source)) return std::move(*m);
        std::this_thread::sleep_for(kPollPause);
    }
}

// Must run before an outbox goes out of scope, or MPI would still be reading buffers that have
// been freed.
void Flush(Outbox& outbox) {
    for (outbox.Progress(); !outbox.Empty(); outbox.Progress()) std::this_thread::sleep_for(kPollPause);
}

Bytes TextBytes(const std::string& text) {
    Writer w;
    w.PutText(text);
    return w.Take();
}

// Turns a kTagFailed message into the text shown to the user. An unreadable reason gets a stock
// phrase, so that reporting one failure does not raise another.
std::string FailureText(const Message& m) {
    std::string why;
    try {
        Reader r(m.bytes);
        why = r.GetText();
    } catch (const std::exception&) {
        why = "no reason given";
    }
    // The program's own prefix is 7 characters long; without this it would turn up in the middle
    // of the sentence.
    if (why.rfind("kavra: ", 0) == 0) why.erase(0, 7);
    return "process " + std::to_string(m.source) + " of the MPI run failed: " + why;
}

// Starts at 1, leaving out the program's name, which may differ between machines.
std::uint64_t ArgumentsHash(int argc, char** argv) {
    std::uint64_t h = 1469598103934665603ULL;
    for (int i = 1; i < argc; ++i) {
        // The closing zero is hashed too, so that the arguments "ab" "c" and "a" "bc" give
        // different input.
        for (const char* p = argv[i];; ++p) {
            h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ULL;
            if (*p == '\0') break;
        }
    }
    return h;
}

// Looks for variables that MPI launchers set; one of them is enough. Without them the command runs
// as a plain process and MPI is not started.
bool StartedByMpirun() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK"})
        if (std::getenv(name)) return true;
    return false;
}

}  // namespace

Session* Current() {
    return current;
}

// Without a launcher this does nothing. With one process it starts MPI and stops there; with more
// it also silences the other ranks and compares arguments. MPI_Init_thread may take its own
// arguments out of argc and argv, so the hash comes after it.
Session::Session(int& argc, char**& argv) {
    if (!StartedByMpirun()) return;
    int provided = 0;
    // Funneled means that other threads may run but only the main thread calls MPI, which is why
    // RunPaths and RunBatch put the computing on threads of their own.
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    // Set before the return for a single process, so the destructor finalizes MPI in that case
    // too.
    current = this;
    if (size_ < 2) return;
    // The others' output would repeat rank 0's.
    if (rank_ != 0 && !std::freopen("/dev/null", "w", stdout)) std::fclose(stdout);
    // A collective call, which all ranks must reach. If one rank differs, each rank sees at least
    // one hash unlike its own, so they all come to the same verdict.
    const std::uint64_t mine = ArgumentsHash(argc, argv);
    std::vector<std::uint64_t> all(static_cast<std::size_t>(size_));
    MPI_Allgather(&mine, 1, MPI_UINT64_T, all.data(), 1, MPI_UINT64_T, MPI_COMM_WORLD);
    sameArguments_ = std::all_of(all.begin(), all.end(), [&](std::uint64_t h) { return h == mine; });
}

// Only the session that started MPI finalizes it, and `current` is cleared first so that nobody
// finds it afterwards.
Session::~Session() {
    if (current != this) return;
    current = nullptr;
    MPI_Finalize();
}

// Also collective: the ranks must call it at the same point. If rank 0 passes 42 and the others 0,
// all get 42 back.
std::int64_t Session::FromLeader(std::int64_t value) const {
    if (Active()) MPI_Bcast(&value, 1, MPI_INT64_T, 0, MPI_COMM_WORLD);
    return value;
}

// Rank 0 sends its exit code to each rank and then receives until each has said goodbye, so no
// message is left pending when MPI is finalized. The others return rank 0's code instead of their
// own.
int Session::End(int exitCode) {
    if (!Active() || !distributed_) return exitCode;
    Outbox outbox;
    if (Leader()) {
        for (int r = 1; r < size_; ++r) {
            Writer w;
            w.Put<std::int32_t>(exitCode);
            outbox.Post(r, kTagEnd, w.Take());
        }
        // Whatever the others still send is of no use now; they leave after their last send.
        for (int left = size_ - 1; left > 0;)
            if (Receive(MPI_ANY_SOURCE, outbox).tag == kTagBye) --left;
        Flush(outbox);
        return exitCode;
    }
    // Skipped when a serving loop has already taken in the end. Otherwise the rank gives its
    // reason, if it has one, and waits for the end, dropping work still addressed to it.
    if (!ended_) {
        if (!failure_.empty()) outbox.Post(0, kTagFailed, TextBytes(failure_));
        for (;;) {
            const Message m = Receive(0, outbox);
            if (m.tag != kTagEnd) continue;
            Reader r(m.bytes);
            Ended(r.Get<std::int32_t>());
            break;
        }
    }
    // This must be the rank's last message, since rank 0 stops receiving once it has counted them
    // all.
    outbox.Post(0, kTagBye, {});
    Flush(outbox);
    return endCode_;
}

// ---- one inverse run over the ranks -------------------------------------------------------------

namespace {

// GetScored must mirror this field by field. A path of 5 points without an error takes 37 + 5 * 16
// + 8 = 125 bytes.
void PutScored(Writer& w, std::int64_t k, const McScoredPath& p) {
    w.Put<std::int64_t>(k);
    w.Put<std::int32_t>(p.kind);
    w.Put<double>(p.score);
    w.Put<std::uint8_t>(p.bound ? 1 : 0);
    w.Put<double>(p.cheap);
    w.Put<std::uint64_t>(p.path.size());
    for (const TTPathPoint& q : p.path) {
        w.Put<double>(q.time);
        w.Put<double>(q.temperature);
    }
    w.PutText(p.error);
}

std::pair<std::int64_t, McScoredPath> GetScored(Reader& r) {
    const auto k = r.Get<std::int64_t>();
    McScoredPath p;
    const auto kind = r.Get<std::int32_t>();
    // Checked before the cast, so that an unknown number does not become a Kind.
    if (kind < McScoredPath::Scored || kind > McScoredPath::Failed)
        throw std::runtime_error("a message between the processes holds an unknown result");
    p.kind = static_cast<McScoredPath::Kind>(kind);
    p.score = r.Get<double>();
    p.bound = r.Get<std::uint8_t>() != 0;
    p.cheap = r.Get<double>();
    const auto n = r.Get<std::uint64_t>();
    // Limits a path to 1048576 points before the resize, so a damaged count cannot ask for a huge
    // allocation.
    if (n > (1u << 20)) throw std::runtime_error("a message between the processes holds an absurd path");
    p.path.resize(n);
    for (TTPathPoint& q : p.path) {
        q.time = r.Get<double>();
        q.temperature = r.Get<double>();
    }
    p.error = r.GetText();
    return {k, std::move(p)};
}

}  // namespace

// The engine runs on a thread of its own with its own workers, while this thread claims further
// blocks for the other ranks and submits what they send back. `outcome` and `runError` are read
// after the join, so they need no lock.
McRunOutcome RunPaths(McRunEngine& engine) {
    Session& session = *Current();
    McRunOutcome outcome;
    std::exception_ptr runError;
    std::atomic<bool> done{false};
    std::thread runner([&] {
        try {
            outcome = engine.Run();
        } catch (...) {
            runError = std::current_exception();
        }
        // Set after a throw as well, or the loop below would not end.
        done.store(true);
    });

    // Every rank runs as many workers as rank 0. A path that its cheap models give up takes well
    // under a millisecond, so each worker gets a few dozen at a time to stay busy while results
    // travel; the best score handed out with a block lags by as much, which costs skips, not results.
    const std::int64_t share = 32 * std::max(1, engine.Workers());
    // Paths handed to each rank whose results are not back yet; the entry of rank 0 stays unused.
    std::vector<std::int64_t> owed(static_cast<std::size_t>(session.Size()), 0);
    Outbox outbox;
    std::string failure;
    try {
        while (!done.load()) {
            bool busy = false;
            while (std::optional<Message> m = TryReceive(MPI_ANY_SOURCE)) {
                busy = true;
                if (m->tag == kTagResults) {
                    Reader r(m->bytes);
                    for (auto n = r.Get<std::uint64_t>(); n > 0; --n) {
                        auto [k, path] = GetScored(r);
                        engine.SubmitScoredPath(k, std::move(path));
                        --owed[static_cast<std::size_t>(m->source)];
                    }
                } else if (m->tag == kTagFailed) {
                    // The first failure is the one reported. It also stops the handing out of
                    // blocks, and the terminate request makes Run return, which ends the loop.
                    if (failure.empty()) failure = FailureText(*m);
                    engine.RequestTerminate();
                }
            }
            for (int rank = 1; failure.empty() && rank < session.Size(); ++rank) {
                std::int64_t& o = owed[static_cast<std::size_t>(rank)];
                // Refills a rank once it is down to half its share, so blocks stay large. With 8
                // workers the share is 256: a rank owing 128 gets up to 128 more, one owing 129
                // waits.
                if (o > share / 2) continue;
                const McPathBlock block = engine.ClaimBlock(share - o);
                // Nothing to claim just now; the rank is asked about again on the next pass.
                if (block.count <= 0) continue;
                Writer w;
                w.Put<std::int64_t>(block.first);
                w.Put<std::int64_t>(block.count);
                w.Put<double>(block.best);
                outbox.Post(rank, kTagBlock, w.Take());
                o += block.count;
                busy = true;
            }
            outbox.Progress();
            if (!busy) std::this_thread::sleep_for(kPollPause);
        }
    } catch (...) {
        // The thread must be joined before the exception leaves, since destroying a joinable
        // std::thread ends the program.
        engine.RequestTerminate();
        runner.join();
        throw;
    }
    runner.join();
    // Sent after a failure too, so the ranks drop paths that nobody needs. Results still on their
    // way are discarded in Session::End.
    for (int rank = 1; rank < session.Size(); ++rank) outbox.Post(rank, kTagStop, {});
    Flush(outbox);
    // A failed rank is reported ahead of an error of the run, which may just be the effect of
    // terminating it.
    if (!failure.empty()) throw CliError(kExitUsage, failure);
    if (runError) std::rethrow_exception(runError);
    return outcome;
}

void ServePaths(McRunEngine& engine) {
    Session& session = *Current();
    std::mutex mutex;
    std::condition_variable wake;   // workers: indices to score or the end
    std::condition_variable ready;  // the main thread: results to send
    // Path indices with the best score recorded before their block.
    std::deque<std::pair<std::int64_t, double>> todo;
    std::vector<std::pair<std::int64_t, McScoredPath>> results;
    std::string failure;
    // `stop` makes the workers quit; `discard` keeps them alive but drops what they finish after
    // the run is over.
    bool stop = false, discard = false;

    std::vector<std::thread> workers;
    auto work = [&](std::size_t w) {
        for (;;) {
            std::int64_t k = 0;
            double best = 0.0;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || !todo.empty(); });
                // Tested before the queue, so workers leave even if indices remain.
                if (stop) return;
                std::tie(k, best) = todo.front();
                todo.pop_front();
            }
            try {
                // Scored without holding the lock, so the workers run side by side; the lock is
                // taken just to store the result.
                McScoredPath p = engine.ScorePath(k, w, best);
                std::lock_guard lock(mutex);
                if (!discard) results.emplace_back(k, std::move(p));
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex);
                // The first failure is kept and the worker carries on; the main thread reports it
                // and clears the queue.
                if (failure.empty()) failure = e.what();
            }
            ready.notify_one();
        }
    };
    for (int w = 0; w < engine.Workers(); ++w) workers.emplace_back(work, static_cast<std::size_t>(w));

    Outbox outbox;
    bool failed = false;
    for (;;) {
        // Declared outside the inner loop on purpose: after the break on kTagEnd it still holds
        // the message, while an empty receive leaves it empty. The test after the loop tells the
        // two apart by this.
        std::optional<Message> m;
        while ((m = TryReceive(0))) {
            if (m->tag == kTagBlock) {
                Reader r(m->bytes);
                const auto first = r.Get<std::int64_t>();
                const auto count = r.Get<std::int64_t>();
                const auto best = r.Get<double>();
                std::lock_guard lock(mutex);
                // Blocks that were already on their way when the run stopped or failed are
                // ignored.
                if (!discard && !failed)
                    for (std::int64_t k = first; k < first + count; ++k) todo.emplace_back(k, best);
                wake.notify_all();
            } else if (m->tag == kTagStop) {
                std::lock_guard lock(mutex);
                discard = true;
                todo.clear();
                results.clear();
            } else if (m->tag == kTagEnd) {
                Reader r(m->bytes);
                session.Ended(r.Get<std::int32_t>());
                break;
            }
        }
        if (m) break;
        std::vector<std::pair<std::int64_t, McScoredPath>> send;
        std::string why;
        {
            std::unique_lock lock(mutex);
            // This wait is also the pause between polls: it wakes at once for results or a new
            // failure, otherwise after kPollPause to look for messages.
            ready.wait_for(lock, kPollPause, [&] { return !results.empty() || (!failed && !failure.empty()); });
            // Takes the whole batch in one swap, so packing and sending do not hold up the
            // workers.
            send.swap(results);
            if (!failed && !failure.empty()) {
                why = failure;
                // Makes sure the failure is sent once. The loop goes on, because rank 0 still
                // expects this rank to take in the end message.
                failed = true;
                todo.clear();
            }
        }
        if (!send.empty()) {
            Writer w;
            w.Put<std::uint64_t>(send.size());
            for (const auto& [k, p] : send) PutScored(w, k, p);
            outbox.Post(0, kTagResults, w.Take());
        }
        if (!why.empty()) outbox.Post(0, kTagFailed, TextBytes(why));
        outbox.Progress();
    }
    {
        // Changed under the mutex so that a worker between its test and its sleep cannot miss the
        // wake-up.
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
    Flush(outbox);
}

// ---- a batch over the ranks ---------------------------------------------------------------------

namespace {

// All that rank 0 needs to act as if it had run the job itself: the messages in order and the
// document to write. `saveFile` and `document` count only when `save` is set.
struct JobReport {
    std::int64_t job = 0;
    bool beyondEnd = false;  // the batch stopped before this job when it was read
    bool stops = false;      // the batch ends with this job
    std::string input;       // the input document the job named, resolved
    std::vector<std::pair<std::string, std::string>> messages;
    bool save = false;
    std::string saveFile;
    std::vector<std::uint8_t> document;
};

// DecodeJob must read the same fields in the same order.
Bytes Encode(const JobReport& j) {
    Writer w;
    w.Put<std::int64_t>(j.job);
    w.Put<std::uint8_t>(j.beyondEnd);
    w.Put<std::uint8_t>(j.stops);
    w.PutText(j.input);
    w.Put<std::uint64_t>(j.messages.size());
    for (const auto& [title, text] : j.messages) {
        w.PutText(title);
        w.PutText(text);
    }
    w.Put<std::uint8_t>(j.save);
    w.PutText(j.saveFile);
    w.PutBlob(j.document);
    return w.Take();
}

JobReport DecodeJob(const Bytes& bytes) {
    Reader r(bytes);
    JobReport j;
    j.job = r.Get<std::int64_t>();
    j.beyondEnd = r.Get<std::uint8_t>() != 0;
    j.stops = r.Get<std::uint8_t>() != 0;
    j.input = r.GetText();
    for (auto n = r.Get<std::uint64_t>(); n > 0; --n) {
        // Read in a statement of its own: the order in which function arguments are evaluated is
        // not fixed, so two reads in one call could swap title and text.
        std::string title = r.GetText();
        j.messages.emplace_back(std::move(title), r.GetText());
    }
    j.save = r.Get<std::uint8_t>() != 0;
    j.saveFile = r.GetText();
    j.document = r.GetBlob();
    return j;
}

// Job `job` (from 1) of the batch as one process runs it, with nothing saved: its messages and the
// document bytes come back. The jobs before it are read (not run) to reach its lines and its seed.
JobReport RunOneJob(const BatchPlan& plan, std::int64_t job, ConsoleProgress* progress) {
    JobReport report;
    report.job = job;
    BatchRunner runner([&](const std::string& title, const std::string& text) {
        if (progress) progress->End();
        report.messages.emplace_back(title, text);
    });
    if (!runner.Open(plan.batchFile))
        throw std::runtime_error(runner.ErrorText().empty() ? plan.batchFile + ": the batch file cannot be read"
                                                            : runner.ErrorText());
    std::int32_t seed = plan.seed;
    // Each earlier job uses up one seed draw. Job 3 discards two and takes the third, the same
    // seed it would get if one process ran the whole batch.
    for (std::int64_t j = 1; j < job; ++j) {
        if (!runner.NextJob()) {
            report.beyondEnd = true;
            return report;
        }
        DrawRunSeed(seed);
    }
    // Messages from reading earlier jobs belong to those jobs' own reports and would otherwise
    // appear twice.
    report.messages.clear();
    std::optional<BatchJob> next = runner.NextJob();
    report.input = runner.LastInputFile().string();
    if (!next) {
        report.stops = true;
        return report;
    }
    // Instead of writing a file, the document is encoded into the report; rank 0 writes it when
    // the job's turn comes. If encoding fails, `save` stays false and the runner gets the error.
    runner.saveDocument = [&](KavraDocument& doc, const std::filesystem::path& file) {
        DocumentSaveResult r = EncodeDocumentFile(doc, file, report.document);
        if (r.ok) {
            report.save = true;
            report.saveFile = file.string();
        }
        return r;
    };
    if (progress && progress->Enabled())
        runner.onJobStart = [progress](int number, const std::filesystem::path& input) {
            progress->End();
            progress->Begin("job " + std::to_string(number) + " (" + input.filename().string() + "): ");
        };
    // RunJob returns false when the batch is to end with this job.
    report.stops = !runner.RunJob(*next, static_cast<int>(job), plan.run, DrawRunSeed(seed));
    if (progress) progress->End();
    return report;
}

// Gives two spellings of one file the same text, even if the file does not exist yet. If the file
// system cannot resolve it, the path is tidied as text, so "runs/../a" becomes "a".
std::string SameFile(const std::string& file) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(file, ec);
    return ec ? std::filesystem::path(file).lexically_normal().string() : p.string();
}

}  // namespace

// Jobs finish in any order, but their messages and saves are replayed strictly from job 1 up, so
// the batch looks as if one process had run it. Returns the number of documents saved.
int RunBatch(const BatchPlan& plan, const BatchMessageFn& onMessage, ConsoleProgress* progress) {
    Session& session = *Current();
    Outbox outbox;
    std::map<std::int64_t, JobReport> reports;
    std::map<std::int64_t, std::size_t> savesAtDispatch;  // documents saved when the job was read
    std::vector<std::string> savedFiles;                  // in job order
    std::deque<std::int64_t> again;                       // jobs to run anew, first
    // The job each rank is running, or 0 when idle; this works because jobs count from 1.
    std::vector<std::int64_t> running(static_cast<std::size_t>(session.Size()), 0);
    std::int64_t nextJob = 1, nextReplay = 1;
    int saved = 0;
    bool ended = false;
    std::string failure;

    // Rank 0 runs jobs too, on a thread of its own: this thread talks to the others.
    std::thread local;
    std::atomic<bool> localDone{false};
    JobReport localReport;
    std::exception_ptr localError;
    // The joinable test lets this be called again, or before any job was started.
    auto finishLocal = [&] {
        if (local.joinable()) local.join();
    };

    // Gives a rank its next job, with jobs to be run anew going first. If it returns without one,
    // the rank stays idle and is tried again on the next pass.
    auto dispatch = [&](int rank) {
        std::int64_t job = 0;
        if (!again.empty()) {
            job = again.front();
            again.pop_front();
        } else {
            // No job after one that ended the batch when it was run: it may yet be run anew.
            for (const auto& [k, r] : reports)
                if (r.stops || r.beyondEnd) return;
            job = nextJob++;
        }
        // A job run anew overwrites its old count, so it is compared only with saves made after
        // its new start.
        savesAtDispatch[job] = savedFiles.size();
        running[static_cast<std::size_t>(rank)] = job;
        if (rank == 0) {
            // The finished thread must be joined first, since assigning over a joinable
            // std::thread ends the program.
            finishLocal();
            localDone.store(false);
            local = std::thread([&, job] {
                try {
                    localReport = RunOneJob(plan, job, progress);
                } catch (...) {
                    localError = std::current_exception();
                }
                localDone.store(true);
            });
        } else {
            Writer w;
            w.Put<std::int64_t>(job);
            outbox.Post(rank, kTagJob, w.Take());
        }
    };

    // Handles reports as long as the next one in order is there; a gap leaves the later ones
    // waiting.
    auto replay = [&] {
        for (auto it = reports.find(nextReplay); !ended && it != reports.end(); it = reports.find(nextReplay)) {
            JobReport& r = it->second;
            // Read before an earlier job saved a document it reads: one process reads it after.
            bool stale = r.beyondEnd;
            // Looks only at saves made since the job was handed out. If 2 files were saved then
            // and 4 are now, entries 2 and 3 are compared with its input.
            for (std::size_t i = savesAtDispatch[r.job]; !stale && i < savedFiles.size(); ++i)
                stale = !r.input.empty() && savedFiles[i] == SameFile(r.input);
            if (stale) {
                again.push_back(r.job);
                reports.erase(it);
                // nextReplay stays put, so later jobs wait for the new run. All earlier jobs are
                // replayed by then, so no further save can make its input stale again.
                return;
            }
            for (const auto& [title, text] : r.messages) onMessage(title, text);
            if (r.save) {
                const DocumentSaveResult w = WriteEncodedDocumentFile(r.saveFile, r.document);
                if (!w.ok) {
                    onMessage(kBatchErrorTitle, w.message);
                    ended = true;
                } else {
                    ++saved;
                    savedFiles.push_back(SameFile(r.saveFile));
                }
            }
            // Comes after the job's messages and save, which still count for a job that ends the
            // batch.
            if (r.stops) ended = true;
            reports.erase(it);
            ++nextReplay;
        }
    };

    try {
        for (int rank = 0; rank < session.Size(); ++rank) dispatch(rank);
        while (!ended && failure.empty()) {
            bool busy = false;
            while (std::optional<Message> m = TryReceive(MPI_ANY_SOURCE)) {
                busy = true;
                if (m->tag == kTagJobReport) {
                    JobReport r = DecodeJob(m->bytes);
                    running[static_cast<std::size_t>(m->source)] = 0;
                    reports[r.job] = std::move(r);
                } else if (m->tag == kTagFailed && failure.empty()) {
                    failure = FailureText(*m);
                }
            }
            // Reads and clears the flag in one step, so each local report is taken once.
            if (localDone.exchange(false)) {
                busy = true;
                finishLocal();
                running[0] = 0;
                if (localError) {
                    try {
                        std::rethrow_exception(localError);
                    } catch (const std::exception& e) {
                        failure = std::string("process 0 of the MPI run failed: ") + e.what();
                    }
                } else
                    reports[localReport.job] = std::move(localReport);
            }
            // Replayed before new work is handed out, so that a job to run anew goes first and the
            // next jobs start from the latest saves.
            replay();
            for (int rank = 0; !ended && failure.empty() && rank < session.Size(); ++rank)
                if (running[static_cast<std::size_t>(rank)] == 0) dispatch(rank);
            outbox.Progress();
            if (!busy) std::this_thread::sleep_for(kPollPause);
        }
    } catch (...) {
        finishLocal();
        throw;
    }
    // A job rank 0 started is run to its end; its report is of no use.
    finishLocal();
    Flush(outbox);
    if (!failure.empty()) throw CliError(kExitUsage, failure);
    return saved;
}

// Runs one job at a time for rank 0 and answers each with a report or a failure. Each rank opens
// the batch file itself, so all of them must be able to read it.
void ServeBatch(const BatchPlan& plan) {
    Session& session = *Current();
    Outbox outbox;
    bool failed = false;
    for (;;) {
        const Message m = Receive(0, outbox);
        if (m.tag == kTagEnd) {
            Reader r(m.bytes);
            session.Ended(r.Get<std::int32_t>());
            break;
        }
        // After a failure further jobs are ignored, but the rank keeps receiving until the end
        // message.
        if (m.tag != kTagJob || failed) continue;
        Reader r(m.bytes);
        const auto job = r.Get<std::int64_t>();
        try {
            // No progress is passed, since the display belongs to rank 0. The report goes out
            // while the loop waits for the next message.
            outbox.Post(0, kTagJobReport, Encode(RunOneJob(plan, job, nullptr)));
        } catch (const std::exception& e) {
            failed = true;
            outbox.Post(0, kTagFailed, TextBytes(e.what()));
        }
    }
    Flush(outbox);
}

}  // namespace kavra::cli::mpi
