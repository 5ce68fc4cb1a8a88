#pragma once
// Runs spread over the processes of an MPI job (`mpirun -np N kavra invert|batch ...`), built with
// KAVRA_WITH_MPI only. Rank 0 does what one process does and alone prints, shows progress and
// writes files; the other ranks score paths or run batch jobs for it and print nothing. What rank 0
// prints and writes is what one process prints and writes, for every N.

#include <cstdint>
#include <string>

#include "document/BatchRunner.h"
#include "document/McRunEngine.h"

namespace kavra::cli {
class ConsoleProgress;
}

namespace kavra::cli::mpi {

class Session {
public:
    // Joins the MPI job when mpirun started this process among two or more; otherwise the process
    // runs alone and nothing here does anything.
    Session(int& argc, char**& argv);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Active() const { return size_ > 1; }
    int Rank() const { return rank_; }
    int Size() const { return size_; }
    bool Leader() const { return rank_ == 0; }
    // Every rank was started with the same arguments (checked on joining).
    bool SameArguments() const { return sameArguments_; }

    // Rank 0's value on every rank (the clock's seed). Every rank must call it at the same point.
    std::int64_t FromLeader(std::int64_t value) const;

    // The command runs on every rank, which must then all call End.
    void SetDistributed() { distributed_ = true; }
    // A rank other than 0 could not do its part; rank 0 is told why.
    void NoteFailure(const std::string& message) { failure_ = message; }
    // Ends a distributed command on every rank: rank 0 hands its exit code to the others and waits
    // for them to leave; the others return that code.
    int End(int exitCode);

    // Used by the serving loops when rank 0 ended the command.
    void Ended(int exitCode) {
        ended_ = true;
        endCode_ = exitCode;
    }

private:
    int rank_ = 0;
    int size_ = 1;
    bool sameArguments_ = true;
    bool distributed_ = false;
    bool ended_ = false;
    int endCode_ = 0;
    std::string failure_;
};

// The process's session while there is one.
Session* Current();

// Rank 0: runs `engine` (constructed after BeginRun, as for one process) with the other ranks
// scoring blocks of paths; the engine records them in path order. Throws CliError (exit 2) when
// another rank failed.
McRunOutcome RunPaths(McRunEngine& engine);
// Ranks other than 0: scores the blocks rank 0 sends until it ends the command.
void ServePaths(McRunEngine& engine);

struct BatchPlan {
    std::string batchFile;
    McRunOptions run;       // workers, progress
    std::int32_t seed = 0;  // the program-wide generator before the first job's draw
};

// Rank 0: the batch with its jobs run on every rank at once, each job as a whole. Messages reach
// `onMessage` and documents are saved in job order, as one process shows and saves them; the batch
// stops where one process stops. Returns the number of documents saved. Throws CliError (exit 2)
// when a rank failed. `progress` shows the jobs rank 0 runs itself.
int RunBatch(const BatchPlan& plan, const BatchMessageFn& onMessage, ConsoleProgress* progress);
// Ranks other than 0: runs the jobs rank 0 hands out until it ends the command.
void ServeBatch(const BatchPlan& plan);

}  // namespace kavra::cli::mpi
