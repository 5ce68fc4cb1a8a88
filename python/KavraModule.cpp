// The `kavra` Python module: samples read, calculated, inverted and written by the console's own
// code, so that a script gets exactly what `kavra forward` and `kavra invert` print.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/CliSupport.h"
#include "cli/Documents.h"
#include "cli/Invert.h"
#include "cli/Sample.h"
#include "core/Nrutils.h"
#include "document/McRunEngine.h"
#include "document/McmcRun.h"
#include "document/ModelKinds.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "python/PyJson.h"
#include "tools/bench/Indextemperatures.h"

namespace py = pybind11;
using namespace kavra;
using namespace kavra::cli;
using namespace kavra::python;

namespace {

// A ValueError or OSError with a message of the console's, raised once the GIL is held again (a
// message may quote invalid UTF-8 from a file: shown with replacement characters).
struct PyRaise : std::exception {
    // A borrowed pointer to one of Python's built-in exception types. No reference count is
    // touched when the exception is made or copied, so it can be thrown in code that has released
    // the GIL; the Python error itself is set later, by the translator registered in the module's
    // init function.
    PyObject* type;
    std::string message;
    PyRaise(PyObject* t, std::string m) : type(t), message(std::move(m)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// The kind for bad input. Guarded turns console errors into it, and the argument checks here throw
// it directly.
struct ValueError : PyRaise {
    explicit ValueError(std::string m) : PyRaise(PyExc_ValueError, std::move(m)) {}
};

// ---- Errors: the console's message texts, as the Python exception a script expects.

// Runs `f`, turning the console's errors into Python ones. `file` is the file being read, so that
// one that is missing or unreadable gives OSError.
template <class F>
auto Guarded(F&& f, const std::filesystem::path& file = {}) -> decltype(f()) {
    // The order of the handlers matters. Errors that already have a Python form pass through
    // first, since they also derive from std::exception and the last handler would otherwise
    // reword them as ValueError. This also makes nested calls of Guarded harmless: an inner
    // PyRaise leaves the outer one unchanged. bad_alloc passes too, and pybind11 raises it as
    // MemoryError.
    try {
        return f();
    } catch (const py::error_already_set&) {
        throw;
    } catch (const py::builtin_exception&) {
        throw;
    } catch (const PyRaise&) {
        throw;
    } catch (const CliError& e) {
        std::error_code ec;
        // The file is looked at only after the failure: a missing path or a folder gives OSError,
        // while an existing file with bad contents gives ValueError. The error_code overload keeps
        // the check itself from throwing. With no `file` given, a CliError is a ValueError
        // whatever its cause.
        if (!file.empty() && !std::filesystem::is_regular_file(file, ec)) throw PyRaise(PyExc_OSError, e.what());
        throw ValueError(e.what());
    } catch (const NumericalFatalError& e) {
        throw ValueError(std::string("Run-time error: ") + e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw ValueError(e.what());
    }
}

[[noreturn]] void RaiseOSError(const std::string& message) {
    throw PyRaise(PyExc_OSError, message);
}

std::filesystem::path PathArg(const py::object& p) {
    // str, bytes or os.PathLike, as open() takes them.
    const py::object fs = py::module_::import("os").attr("fspath")(p);
    // Bytes are taken over unchanged, so a file name that is not valid UTF-8 can still be given; a
    // str arrives as UTF-8.
    if (py::isinstance<py::bytes>(fs)) return std::filesystem::path(fs.cast<std::string>());
    return std::filesystem::path(fs.cast<std::string>());
}

// ---- Paths between numpy and the engine.

TTPath PathFromArray(const py::handle& value, const std::string& where) {
    py::array_t<double, py::array::c_style | py::array::forcecast> a;
    try {
        // Converts whatever numpy can read as doubles, such as a list of pairs or an integer
        // array, to one contiguous block. A failed conversion leaves `a` empty, and the check
        // below reports it together with a wrong shape.
        a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
    } catch (const py::error_already_set&) {
        a = {};
    }
    if (!a || a.ndim() != 2 || a.shape(1) != 2) {
        PyErr_Clear();
        throw ValueError(where + ": expected an N x 2 array of [time, temperature] pairs");
    }
    TTPath path;
    const auto r = a.unchecked<2>();
    path.reserve(static_cast<std::size_t>(r.shape(0)));
    for (py::ssize_t i = 0; i < r.shape(0); ++i) {
        const double t = r(i, 0), T = r(i, 1);
        // The message names the row by its index within `where`: a NaN in row 3 gives "path[3]:
        // ..." from forward and "paths[2][3]: ..." for the third path of forward_many.
        if (!std::isfinite(t) || !std::isfinite(T))
            throw ValueError(where + "[" + std::to_string(i) + "]: expected finite numbers");
        path.push_back({t, T});
    }
    // Rules on the path as a whole are left to the console's ValidatePath. An array of no rows
    // passes the loop above untouched, so it is judged there too.
    Guarded([&] { ValidatePath(path, where); });
    return path;
}

// The array is a copy: writing into an element of sample.path in Python does not change the
// sample. The script has to assign a whole array back to the property.
py::array_t<double> PathArray(const TTPath& path) {
    py::array_t<double> a({static_cast<py::ssize_t>(path.size()), py::ssize_t{2}});
    auto w = a.mutable_unchecked<2>();
    for (std::size_t i = 0; i < path.size(); ++i) {
        w(static_cast<py::ssize_t>(i), 0) = path[i].time;
        w(static_cast<py::ssize_t>(i), 1) = path[i].temperature;
    }
    return a;
}

// ---- The sample.

struct Sample {
    std::unique_ptr<KavraDocument> doc;
    // What loading found out about the sample's origin; its sampleFile is empty for a sample
    // without a file, which SampleRepr checks.
    SampleContext context;
    // Set while a run or a calculation uses the document without the GIL.
    std::atomic<bool> busy{false};

    explicit Sample(LoadedSample loaded) : doc(std::move(loaded.document)), context(std::move(loaded.context)) {}

    // The way to the document for code that has not marked the sample itself. The throw reaches
    // Python as RuntimeError. Code that holds a BusyGuard must use `doc` directly or a reference
    // taken earlier, because this check would refuse its own caller.
    KavraDocument& Doc() {
        if (busy.load()) throw std::runtime_error("the sample is in use by a calculation in another thread");
        return *doc;
    }
};

// Marks the sample busy for a calculation without the GIL.
class BusyGuard {
public:
    // Test and mark are one atomic step, so of two threads that arrive together one gets the
    // sample and the other throws. After a throw here the destructor does not run, and so the mark
    // of the thread that holds the sample stays in place.
    explicit BusyGuard(Sample& s) : s_(s) {
        bool expected = false;
        if (!s_.busy.compare_exchange_strong(expected, true))
            throw std::runtime_error("the sample is in use by a calculation in another thread");
    }
    ~BusyGuard() { s_.busy.store(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    Sample& s_;
};

zorvPrefs PrefsArg(const py::object& prefs) {
    // Without a preferences file the default-constructed preferences apply.
    if (prefs.is_none()) return {};
    const std::filesystem::path file = PathArg(prefs);
    // Guarded gets the preferences file here, so a missing one is reported as OSError on its own
    // account, apart from the sample file that Load names in its own call.
    return Guarded([&] { return LoadPrefsOption(file.string()); }, file);
}

std::unique_ptr<Sample> Load(const py::object& file, const py::object& prefs) {
    const std::filesystem::path path = PathArg(file);
    zorvPrefs p = PrefsArg(prefs);
    return Guarded([&] { return std::make_unique<Sample>(LoadSample(path, p)); }, path);
}

std::unique_ptr<Sample> FromDict(const py::dict& d, const py::object& baseDir, const py::object& prefs) {
    const json root = JsonFromPython(d);
    const std::filesystem::path base = baseDir.is_none() ? std::filesystem::current_path() : PathArg(baseDir);
    zorvPrefs p = PrefsArg(prefs);
    // No file is passed to Guarded, so a console error is a ValueError here, even one about a file
    // that the dict refers to.
    return Guarded([&] { return std::make_unique<Sample>(LoadSampleObject(root, base, "sample", p)); });
}

py::object Forward(Sample& s, const py::object& pathArg) {
    TTPath path;
    const bool given = !pathArg.is_none();
    // The array is read before the GIL is released, as it belongs to Python.
    if (given) path = PathFromArray(pathArg, "path");
    ojson out;
    {
        // The guard comes before the release so that the two are undone in reverse: the GIL is
        // held again before the sample is given free. The inner block ends both before the result
        // is turned into Python objects, which needs the GIL.
        BusyGuard busy(s);
        py::gil_scoped_release release;
        // Uses s.doc and not Doc(), which would throw because this call has just marked the sample
        // busy.
        out = Guarded([&] { return ForwardJson(*s.doc, given ? path : s.doc->Path()); });
    }
    return PythonFromJson(out, true);
}

// ---- forward_many: paths scored on worker threads, each with its own copies of the models.

py::object ForwardMany(Sample& s, const py::object& pathsArg, int threads) {
    std::vector<TTPath> paths;
    {
        // A sequence or an array is indexed as it is, so a K x N x 2 array gives K paths of N
        // points. Another iterable, such as a generator, is first drawn into a list; the borrowed
        // reference keeps that list alive to the end of this block.
        py::sequence seq = py::reinterpret_borrow<py::sequence>(py::isinstance<py::sequence>(pathsArg) ||
                                                                        py::isinstance<py::array>(pathsArg)
                                                                    ? pathsArg
                                                                    : py::object(py::list(pathsArg)));
        const std::size_t n = py::len(seq);
        paths.reserve(n);
        for (std::size_t i = 0; i < n; ++i) paths.push_back(PathFromArray(seq[i], "paths[" + std::to_string(i) + "]"));
    }
    if (threads < 0 || threads > McRunEngine::kMaxWorkers)
        throw ValueError("threads: expected 0 (one per core) to " + std::to_string(McRunEngine::kMaxWorkers) +
                         ", not " + std::to_string(threads));
    // hardware_concurrency may return 0 when the count is unknown, hence the 1. There are then no
    // more workers than paths: 8 threads for 3 paths become 3 workers. An empty list still gets
    // one worker, which finds nothing to do.
    std::size_t workers = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : std::size_t(threads);
    workers = std::max<std::size_t>(1, std::min(workers, paths.size()));

    // Doc() refuses a sample that is in use. The copies are made here while the GIL is still held,
    // and the workers score on these copies, so the sample is not marked busy for this call.
    KavraDocument& doc = s.Doc();
    std::vector<std::unique_ptr<PathScorer>> scorers;
    for (std::size_t w = 0; w < workers; ++w) {
        std::string error;
        ModelList copies = doc.CopyModels(error);
        if (!error.empty()) throw ValueError(error);
        scorers.push_back(std::make_unique<PathScorer>(std::move(copies)));
    }

    // Each path's results as `kavra forward` words them; gathered into arrays afterwards.
    std::vector<ojson> results(paths.size());
    // One slot per worker, so that a failing worker can write its message without a lock.
    std::vector<std::string> errors(workers);
    {
        py::gil_scoped_release release;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        auto work = [&](std::size_t w) {
            PathScorer& scorer = *scorers[w];
            try {
                // Workers claim indices from a shared counter, so a slow path does not hold up the
                // others and each result slot has a single writer. With 5 paths and 2 workers, 0
                // to 4 are handed out in turn, and the claims of 5 and 6 end the two loops. After
                // a failure the others finish their current path and stop at the next claim.
                for (std::size_t i = next++; i < paths.size() && !failed.load(); i = next++) {
                    ojson out;
                    out["score"] = scorer.Score(paths[i]);
                    out["models"] = ojson::array();
                    for (const auto& m : scorer.Models()) out["models"].push_back(ModelResults(*m));
                    results[i] = std::move(out);
                }
            } catch (const NumericalFatalError& e) {
                // An exception that left a std::thread would end the whole process, so it is kept
                // as text and raised after the join.
                errors[w] = std::string("Run-time error: ") + e.what();
                failed.store(true);
            } catch (const std::exception& e) {
                errors[w] = e.what();
                failed.store(true);
            }
        };
        std::vector<std::thread> pool;
        for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work, w);
        // This thread is worker 0, so one thread fewer is started than there are workers.
        work(0);
        for (auto& t : pool) t.join();
    }
    // The GIL is held again here. If several workers failed, the message of the lowest-numbered
    // one is raised, which need not be the earliest failure. One failing path makes the whole call
    // fail, without partial results.
    for (const std::string& e : errors)
        if (!e.empty()) throw ValueError(e);
    return StackResults(results);
}

// ---- invert: the Monte Carlo run on a thread of its own, while this thread keeps Python going.

py::dict ProgressDict(const McProgress& p) {
    py::dict d;
    d["pathsTried"] = p.pathsTried;
    d["acceptable"] = p.acceptable;
    d["good"] = p.good;
    d["progress"] = p.progress;
    d["remainingTime"] = p.remainingTime;
    return d;
}

void Warn(const std::string& text) {
    std::string t = text;
    // Python adds its own prefix to a warning, so the console's 7 characters go: "kavra: x"
    // becomes "x".
    if (t.rfind("kavra: ", 0) == 0) t = t.substr(7);
    // The call returns nonzero when the script's warning filters turn warnings into errors. The
    // exception is then already set and has to be thrown, so each call of Warn can end the calling
    // method.
    if (PyErr_WarnEx(PyExc_RuntimeWarning, t.c_str(), 1) != 0) throw py::error_already_set();
}

// A run on a thread of its own while this thread keeps Python going: between short waits it
// answers Ctrl-C and hands the latest progress to Python's callback a few times a second. Ctrl-C,
// or an error in the callback, asks the run to stop (`stop`) and is raised once the run has ended.
template <class Progress>
class RunBesidePython {
public:
    // Called by the run's workers.
    void Report(const Progress& p) {
        // Runs on the engine's threads without the GIL, so it must not touch Python. A new report
        // overwrites the last one: a callback that falls behind skips reports instead of working
        // through a queue.
        std::lock_guard lock(mutex_);
        latest_ = p;
        fresh_ = true;
    }
    Progress Latest() {
        std::lock_guard lock(mutex_);
        return latest_;
    }

    // Runs `run` to its end; true when a Python error waits to be raised (py::error_already_set).
    template <class Run, class Stop, class ToDict>
    bool Go(Run&& run, Stop&& stop, const py::object& progress, ToDict&& toDict, std::exception_ptr& failure) {
        bool done = false;
        // The runner catches every exception, since none may leave a thread. `failure` is written
        // before `done` is set and read by the caller only after the join, so it needs no lock of
        // its own.
        std::thread runner([&] {
            try {
                run();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            done = true;
            cv_.notify_all();
        });
        bool pending = false;
        // Set one second back so that the first report is passed on without waiting out the 250
        // ms.
        auto lastCall = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        for (;;) {
            {
                // The GIL is free during the wait, so other Python threads run. The lock is
                // declared after the release and therefore given up first: the run's workers are
                // not held at the mutex while this thread queues for the GIL. Leaving by `break`
                // undoes both in the same way.
                py::gil_scoped_release release;
                std::unique_lock lock(mutex_);
                cv_.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
                if (done) break;
            }
            // Once an error is pending, the signal check is skipped, because Python's API should
            // not be called with an exception set. The loop then just repeats the stop request
            // after each wait until the run has ended. PyErr_CheckSignals runs the signal handler
            // and returns nonzero when it raised, as KeyboardInterrupt does.
            if (pending || PyErr_CheckSignals() != 0) {
                stop();
                pending = true;
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            // With waits of up to 50 ms, a callback comes at most four times a second. `continue`
            // goes back to waiting, so Ctrl-C is still looked at between callbacks.
            if (progress.is_none() || now - lastCall < std::chrono::milliseconds(250)) continue;
            Progress copy;
            bool have = false;
            {
                // The report is copied under the lock and the callback is called without it, so a
                // slow callback does not block the workers. Clearing fresh_ keeps the same report
                // from being passed on twice.
                std::lock_guard lock(mutex_);
                have = fresh_;
                copy = latest_;
                fresh_ = false;
            }
            if (!have) continue;
            lastCall = now;
            try {
                progress(toDict(copy));
            } catch (py::error_already_set& e) {
                // Puts the exception back as this thread's current Python error, the state in
                // which Ctrl-C leaves it too. The caller can then raise either with a plain
                // py::error_already_set, but must call no Python before that.
                e.restore();
                stop();
                pending = true;
            }
        }
        // The join comes even after a stop, as the runner uses locals of this call and of its
        // caller.
        runner.join();
        return pending;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool fresh_ = false;
    Progress latest_;
};

py::dict McmcProgressDict(const McmcProgress& p) {
    py::dict d;
    d["stepsDone"] = p.stepsDone;
    d["stepsTotal"] = p.stepsTotal;
    d["acceptance"] = p.acceptance;
    d["rhat"] = p.rhat;
    d["progress"] = p.progress;
    d["remainingTime"] = p.remainingTime;
    return d;
}

// The Bayesian search, run and interrupted as the Monte Carlo one is; the sample keeps the result.
py::object InvertMcmc(Sample& s, InvertOptions options, const json& inverse, const py::object& progress) {
    KavraDocument& doc = s.Doc();
    // Without a seed the clock gives one, cut to 31 bits so that it is not negative and fits the
    // int32 made from it below.
    const std::int64_t seedValue = options.seed ? *options.seed : (std::time(nullptr) & 0x7fffffff);
    McmcSettings settings = Guarded([&] {
        // Options are checked before the keyword settings are read into the document, so a bad
        // option leaves the document as it was. The settings must be in the document before the
        // planning, which works from it.
        CheckInvertOptions(options);
        if (!inverse.empty()) ReadInverseSettings(inverse, doc);
        McmcSettings planned = PlanInvertMcmc(doc, options);
        // As `kavra invert -o` saves it: the document chose this search, with these settings.
        doc.SetUsesMcmc(true);
        doc.Mcmc() = planned;
        return planned;
    });
    // If warnings count as errors this raises before the sample is marked busy or a run has
    // started.
    for (const std::string& w : doc.RunWarnings()) Warn(w);

    RunBesidePython<McmcProgress> beside;
    // The generator is started from the negated seed, so seed 7 goes in as -7. DrawRunSeed then
    // gives the seed the engine gets, while the result reports the seed the caller knows,
    // seedValue.
    std::int32_t seed = -static_cast<std::int32_t>(seedValue);
    McmcRunOptions run;
    run.seed = DrawRunSeed(seed);
    run.workers = static_cast<int>(options.threads);
    run.shortcuts = options.shortcuts;
    run.onProgress = [&](const McmcProgress& p) { beside.Report(p); };

    // Taken after the document was prepared and held to the end of the method. A progress callback
    // that reads the sample's path or models therefore gets a RuntimeError, the last callback
    // included.
    BusyGuard busy(s);
    std::unique_ptr<McmcRunEngine> engine =
        Guarded([&] { return std::make_unique<McmcRunEngine>(doc, settings, run); });
    // Copied while the engine exists, since it is destroyed right after the run and the result
    // still needs the settings it used.
    const McmcSettings used = engine->Settings();
    McmcOutcome outcome;
    std::exception_ptr failure;
    const bool pending = beside.Go([&] { outcome = engine->Run(); }, [&] { engine->RequestStop(); }, progress,
                                   McmcProgressDict, failure);
    engine.reset();
    // Ctrl-C or an error in the callback goes before the run's own failure. Thrown here, it skips
    // the storing below, so an interrupted Bayesian search does not hand its result to the sample.
    if (pending) throw py::error_already_set();
    // Thrown again inside Guarded, on this thread and with the GIL held, so that an error from the
    // runner is translated like one thrown here.
    if (failure) Guarded([&] { std::rethrow_exception(failure); });
    if (!outcome.error.empty()) throw ValueError(outcome.error);
    ojson out;
    {
        py::gil_scoped_release release;
        try {
            // The result is worded before the document takes it over. BeginRun and EndMcmcRun
            // bracket the storing alone, since the search itself has ended by now.
            out = McmcInvertJson(doc, outcome, used, seedValue);
            // The sample keeps the run's result, as a document window does.
            doc.BeginRun();
            doc.EndMcmcRun(MakeMcmcRunResult(outcome, run.seed, used));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) Guarded([&] { std::rethrow_exception(failure); });
    if (!progress.is_none()) {
        McmcProgress last = beside.Latest();
        // The last call shows a full bar when the outcome's status is 1; with another status the
        // fraction stays where the last report left it.
        last.progress = outcome.status == 1 ? 1.0f : last.progress;
        last.remainingTime = "0:00:00";
        progress(McmcProgressDict(last));
    }
    // Comes after the result is stored: a warning raised as an error costs the script the return
    // value, not the sample's result.
    for (const std::string& w : outcome.posterior.warnings) Warn(w);
    return PythonFromJson(out, true);
}

py::object Invert(Sample& s, const py::object& seed, const py::object& paths, const py::object& ending, int threads,
                  const std::string& method, const py::object& progress, const py::object& maxTried, bool shortcuts,
                  const py::kwargs& settings) {
    if (method != "mc" && method != "mcmc")
        throw ValueError("method: expected \"mc\" (Monte Carlo) or \"mcmc\" (Bayesian), not \"" + method + "\"");
    // Taken before the sample is marked busy and used to the end, because Doc() would throw later
    // in this method.
    KavraDocument& doc = s.Doc();
    InvertOptions options;
    options.sampleFile = s.context.sampleFile.string();
    // None leaves an option at its InvertOptions default, which tells the planning that the script
    // did not set it.
    if (!seed.is_none()) options.seed = seed.cast<std::int64_t>();
    if (!paths.is_none()) options.paths = paths.cast<std::int64_t>();
    if (!ending.is_none()) options.ending = ending.cast<std::string>();
    if (!maxTried.is_none()) options.maxTried = maxTried.cast<std::int64_t>();
    options.threads = threads;
    options.shortcuts = shortcuts;
    if (!options.ending.empty() && options.ending != "tried" && options.ending != "good" &&
        options.ending != "acceptable")
        throw ValueError("ending: expected tried, good or acceptable, not \"" + options.ending + "\"");
    const json inverse = JsonFromPython(settings);
    if (method == "mcmc") {
        // Options that the Bayesian search has no use for are refused, so that a script does not
        // believe they had an effect.
        if (!paths.is_none() || !ending.is_none() || !maxTried.is_none())
            throw ValueError("paths, ending and max_tried belong to the Monte Carlo search, not to method=\"mcmc\"");
        return InvertMcmc(s, options, inverse, progress);
    }
    // As in InvertMcmc, the options are checked before the document is changed, and the settings
    // are in the document before the run is planned from it.
    InvertPlan plan = Guarded([&] {
        CheckInvertOptions(options);
        if (!inverse.empty()) ReadInverseSettings(inverse, doc);
        return PlanInvert(doc, options, std::time(nullptr) & 0x7fffffff);
    });
    for (const std::string& w : doc.RunWarnings()) Warn(w);

    RunBesidePython<McProgress> beside;
    // Set before the engine is made, since the engine is built from plan.run.
    plan.run.onProgress = [&](const McProgress& p) { beside.Report(p); };

    BusyGuard busy(s);
    // BeginRun must come before the engine is constructed, and from here each way out has to pass
    // through EndRun, or the document would stay in its running state.
    doc.BeginRun();
    McRunOutcome outcome;
    std::exception_ptr failure;
    std::unique_ptr<McRunEngine> engine;
    try {
        engine = std::make_unique<McRunEngine>(doc, plan.run);
    } catch (...) {
        // No engine means no run to end, so the document is released here as terminated.
        doc.EndRun(kStatusTerminated);
        throw;
    }
    const bool pending = beside.Go([&] { outcome = engine->Run(); }, [&] { engine->RequestTerminate(); }, progress,
                                   ProgressDict, failure);
    // The engine is destroyed before EndRun gives the document back, so nothing of the run still
    // refers to it.
    engine.reset();
    // The run ends as Terminate ends it: the results so far are kept and shown.
    {
        py::gil_scoped_release release;
        try {
            // Called for interrupted and failed runs too, and before any of the throws below: that
            // is why the sample keeps the paths found before a Ctrl-C.
            doc.EndRun(outcome.status);
        } catch (...) {
            // A failure of the run itself is the earlier cause and is not replaced by one from
            // ending it.
            if (!failure) failure = std::current_exception();
        }
    }
    // The order decides which error the script sees: first Python's own, then an exception from
    // the run, then the impossible constraints, then an error text in the outcome.
    if (pending) throw py::error_already_set();
    if (failure) Guarded([&] { std::rethrow_exception(failure); });
    if (outcome.impossible) throw ValueError(kImpossiblePathMessage);
    if (!outcome.error.empty()) throw ValueError(outcome.error);
    if (!progress.is_none()) {
        const zorvInverseModeler& m = doc.Modeler();
        McProgress last;
        // The final counts come from the document's modeler and not from the last report, which
        // may be older than the end of the run. The fraction is 1 only for a completed run;
        // otherwise the last reported one stands.
        last.pathsTried = m.PathsTried();
        last.acceptable = static_cast<std::int32_t>(m.AcceptablePaths().size());
        last.good = static_cast<std::int32_t>(m.GoodPaths().size());
        last.progress = outcome.status == kStatusCompleted ? 1.0f : beside.Latest().progress;
        last.remainingTime = "0:00:00";
        progress(ProgressDict(last));
    }
    if (outcome.pathLimit) Warn(PathLimitMessage(plan.run.maxPathsTried));
    return PythonFromJson(InvertJson(doc, plan.seedValue), true);
}

void Save(Sample& s, const py::object& file) {
    const std::filesystem::path path = PathArg(file);
    KavraDocument& doc = s.Doc();
    // Guarded is not used here, because the kind of error depends on the name and not on whether
    // the file exists, which for a new file it need not. An ending such as .txt gives ValueError,
    // while a .json in a folder that does not exist gives OSError.
    try {
        SaveSampleFile(doc, path.string());
    } catch (const CliError& e) {
        // A name the console would not write is a bad argument; a file it cannot write, the system's.
        if (!IsDocumentFile(path) && !IsJsonFile(path.string())) throw ValueError(e.what());
        RaiseOSError(e.what());
    }
}

// ---- Model views.

struct ModelView {
    // `sample` is a plain pointer into this Python object, so the reference must live as long as
    // the view, even after the script has dropped the sample.
    py::object owner;  // keeps the sample alive
    Sample* sample;
    std::size_t index;
    // The model is looked up at each access and not cached. Going through Doc() also makes a view
    // raise RuntimeError while a run uses the sample.
    const zorvThermalModel& Model() const { return sample->Doc().Model(index); }
};

py::object Settings(const ModelView& v) {
    const zorvThermalModel& m = v.Model();
    ojson o;
    // A kind without a handler, or a handler that writes no inputs, gives an empty dict and not an
    // error.
    if (const ModelJsonHandler* h = FindModelJson(ModelKindCode(m.Kind())); h && h->inputs) h->inputs(m, o);
    return PythonFromJson(o, false);
}

std::string Repr(const ModelView& v) {
    const zorvThermalModel& m = v.Model();
    return std::string("<kavra.Model ") + ModelKindCode(m.Kind()) + " '" + m.GetName() + "'" +
           (m.IsPassive() ? " passive" : "") + ">";
}

std::string SampleRepr(Sample& s) {
    // Answers instead of throwing, so that a sample can be printed in a progress callback. After
    // this check the document is read directly.
    if (s.busy.load()) return "<kavra.Sample (running)>";
    const KavraDocument& doc = *s.doc;
    std::string models;
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) {
        if (i) models += ", ";
        models += ModelKindCode(doc.Model(i).Kind());
        models += " '" + doc.Model(i).GetName() + "'";
    }
    std::string name = s.context.sampleFile.empty() ? std::string("from a dict") : s.context.sampleFile.string();
    // A file s.json with five path points and two models reads: <kavra.Sample s.json: 5 path
    // points; models: AFT 'A', He 'B'>.
    return "<kavra.Sample " + name + ": " + std::to_string(doc.Path().size()) +
           " path points; models: " + (models.empty() ? "none" : models) + ">";
}

// ---- Building blocks: one model made from the console's keys, calculated as `kavra forward` does.

ojson OneModel(const char* kind, json keys, const TTPath& path) {
    return Guarded([&] {
        // The result is not checked for null: callers must pass a kind that has a handler, and
        // those here pass fixed codes.
        const ModelJsonHandler* h = FindModelJson(kind);
        SampleContext ctx;
        // There is no sample file to take relative file names against, so the current folder
        // stands in for its folder.
        ctx.baseDir = std::filesystem::current_path();
        KavraDocument doc;
        doc.AddModel(h->create(keys, ctx), keys.contains("name"));
        // The GIL is released only once the model exists. The release is declared last and so
        // undone first, also when the calculation throws: Guarded's handlers run with the GIL
        // held.
        py::gil_scoped_release release;
        return ForwardJson(doc, path);
    });
}

py::object ReducedLengths(const py::object& pathArg, int annealingModel, const py::object& kpar,
                          const py::kwargs& settings) {
    const TTPath path = PathFromArray(pathArg, "path");
    json keys = JsonFromPython(settings);
    // Written after the keywords, so the named argument wins over an annealingModel among them.
    keys["annealingModel"] = annealingModel;
    // A list with one population object. It replaces a `populations` keyword as a whole; without
    // kpar that keyword, or the new model's own default, stands.
    if (!kpar.is_none()) keys["populations"] = json::array({{{"kpar", kpar.cast<double>()}, {"modelled", true}}});
    return Guarded([&]() -> py::object {
        const ModelJsonHandler* h = FindModelJson("AFT");
        SampleContext ctx;
        ctx.baseDir = std::filesystem::current_path();
        KavraDocument doc;
        // Unlike OneModel, this keeps hold of the model, because the resampled steps and reduced
        // lengths are read from its calculator and are not part of the printed results. They
        // belong to `doc`, so they are copied into arrays before it goes out of scope.
        zorvThermalModel& added = doc.AddModel(h->create(keys, ctx), false);
        ojson out;
        {
            py::gil_scoped_release release;
            out = ForwardJson(doc, path);
        }
        // The cast is unchecked and holds because the "AFT" handler above made the model.
        const auto& aft = static_cast<const zorvAFTThermalModel&>(added);
        const zorvAFTCalculator& calc = aft.Calculator();
        py::dict d;
        const TTPath& steps = calc.ResampledPath();  // seconds before present, kelvin
        const ojson& model = out["models"][0];
        if (!model.contains("populations") || model["populations"].empty())
            throw ValueError("no modelled population to calculate");
        // The entry carries its own index, which need not be 0 when earlier populations are not
        // modelled. Only the first modelled population is returned.
        const std::int32_t population = model["populations"][0]["index"].get<std::int32_t>();
        const auto& r = calc.Summary(population).reducedLengths;
        py::array_t<double> time(static_cast<py::ssize_t>(steps.size())), temp(static_cast<py::ssize_t>(steps.size())),
            red(static_cast<py::ssize_t>(steps.size()));
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Back from the calculator's units to those of a path: 373.15 K becomes 100 degC.
            time.mutable_at(static_cast<py::ssize_t>(i)) = steps[i].time / kSecondsPerMa;
            temp.mutable_at(static_cast<py::ssize_t>(i)) = steps[i].temperature - 273.15;
            // The calculator may hold fewer lengths than steps; the steps beyond them get 0, which
            // keeps the three arrays equally long.
            red.mutable_at(static_cast<py::ssize_t>(i)) = i < r.size() ? r[i] : 0.0;
        }
        d["time"] = time;
        d["temperature"] = temp;
        d["reducedLength"] = red;
        py::dict pop = PythonFromJson(model["populations"][0], true);
        // The predictions are laid beside the arrays in one flat dict. They are added last, so an
        // entry of the same name would replace the array.
        for (auto item : pop) d[item.first] = item.second;
        return d;
    });
}

py::object HeAge(const py::object& pathArg, const py::object& radius, const py::object& u, const py::object& th,
                 const py::kwargs& settings) {
    const TTPath path = PathFromArray(pathArg, "path");
    json keys = JsonFromPython(settings);
    // A named argument that is given overrides the same key among the keywords, and None leaves
    // the key alone, so the handler decides what a missing one means.
    if (!radius.is_none()) keys["radius"] = radius.cast<double>();
    if (!u.is_none()) keys["uPpm"] = u.cast<double>();
    if (!th.is_none()) keys["thPpm"] = th.cast<double>();
    const ojson out = OneModel("He", keys, path);
    return PythonFromJson(out["models"][0], true);
}

double EasyRo(const py::object& pathArg) {
    const TTPath path = PathFromArray(pathArg, "path");
    // Active: a passive model alone is not calculated.
    const ojson out = OneModel("Ro", json{{"passive", false}}, path);
    return out["models"][0]["ro"].get<double>();
}

py::dict IndexTemperatures(int modelType, const std::vector<double>& c, double rmr0, double kappa, int caxis) {
    // Checked here because the value goes into the parameter set as a bare integer.
    if (modelType < bench::kFanningArrhenius || modelType > bench::kLogLength)
        throw ValueError(
            "model_type: expected 0 (fanning Arrhenius), 1 (fanning curvilinear), 2 (rate "
            "constant) or 3 (log length), not " +
            std::to_string(modelType));
    // Guards the copy below, which writes into the fixed array of constants without checking its
    // size. With fewer than six, the rest keep the values ParameterSet starts with.
    if (c.size() > 6) throw ValueError("c: at most six constants, not " + std::to_string(c.size()));
    bench::ParameterSet p;
    p.modelType = modelType;
    p.caxis = caxis;
    p.rmr0 = rmr0;
    p.kappa = kappa;
    std::copy(c.begin(), c.end(), p.c.begin());
    bench::IndexValues v;
    {
        // `p` and `v` are plain C++ values, so the calculation needs no GIL; the arrays are made
        // after the block, when it is held again.
        py::gil_scoped_release release;
        v = bench::CalculateIndexValues(p);
    }
    auto arr = [](const auto& a) {
        py::array_t<double> out(static_cast<py::ssize_t>(a.size()));
        for (std::size_t i = 0; i < a.size(); ++i) out.mutable_at(static_cast<py::ssize_t>(i)) = a[i];
        return out;
    };
    py::dict d;
    d["tf"] = arr(v.tf);
    d["tc"] = arr(v.tc);
    d["ta"] = arr(v.ta);
    d["lengths"] = arr(v.lengths);
    return d;
}

}  // namespace

PYBIND11_MODULE(kavra, m) {
    m.doc() =
        "Kavra: thermal-history modelling (apatite fission tracks, (U-Th)/He, EASY %Ro) from Python.\n\n"
        "kavra.load(path) reads a sample description (.json) or a document (.kvr) as `kavra forward` reads\n"
        "it; Sample.forward() and Sample.invert() give exactly what `kavra forward` and `kavra invert`\n"
        "print, with arrays as numpy arrays. Bad input raises ValueError (OSError for files that cannot\n"
        "be read or written) with the console's message.";
    m.attr("__version__") = KAVRA_VERSION;
    // Applies to this module alone. An exception that is not a PyRaise leaves the function again,
    // and pybind11 then tries its next translator.
    py::register_local_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const PyRaise& e) {
            // Decoded by hand, since a strict conversion would fail on a file's invalid bytes and
            // hide the message. PyErr_SetObject takes a reference of its own, so this one is
            // dropped afterwards; XDECREF accepts the null of a failed decoding.
            PyObject* text =
                PyUnicode_DecodeUTF8(e.message.data(), static_cast<Py_ssize_t>(e.message.size()), "replace");
            PyErr_SetObject(e.type, text);
            Py_XDECREF(text);
        }
    });

    py::class_<ModelView>(m, "Model", "A read-only view of one thermal model of a sample, in tab order.")
        .def_property_readonly(
            "kind", [](const ModelView& v) { return std::string(ModelKindCode(v.Model().Kind())); },
            "\"AFT\", \"He\" or \"Ro\".")
        .def_property_readonly(
            "name", [](const ModelView& v) { return v.Model().GetName(); }, "The model's name (its tab caption).")
        .def_property_readonly(
            "passive", [](const ModelView& v) { return v.Model().IsPassive(); },
            "A passive model is calculated but does not score a path.")
        .def_property_readonly("settings", &Settings,
                               "The model's input keys as a sample description writes them (a copy).")
        .def("__repr__", &Repr);

    py::class_<Sample>(m, "Sample",
                       "One sample: its t-T path, its thermal models, constraints and inverse settings.\n\n"
                       "Made by kavra.load(path) or Sample.from_dict(d).")
        .def_static("from_dict", &FromDict, py::arg("d"), py::arg("base_dir") = py::none(),
                    py::arg("prefs") = py::none(),
                    "A sample from a dict of the sample-description form (as read from a .json file).\n\n"
                    "Relative file names (lengthFile, pathFile, ...) are taken against base_dir (default:\n"
                    "the current folder); new models take the values of the preferences file `prefs`.")
        .def(
            "to_dict", [](Sample& s) { return PythonFromJson(DocumentJson(s.Doc()), false); },
            "The whole document as a sample-description dict (what `kavra convert` writes as .json),\n"
            "results and display settings included; Sample.from_dict() reads it back.")
        .def("save", &Save, py::arg("path"),
             "Writes the document as .kvr or .json by the file ending, as `kavra convert` writes them.")
        .def_property(
            "path", [](Sample& s) { return PathArray(s.Doc().Path()); },
            [](Sample& s, const py::object& value) {
                // The order counts: the array is read while the GIL is held, Doc() must come
                // before the guard that would make it throw, and the guard before the release. A
                // path that is refused while being read leaves the sample untouched.
                TTPath path = PathFromArray(value, "path");
                KavraDocument& doc = s.Doc();
                BusyGuard busy(s);
                py::gil_scoped_release release;
                Guarded([&] { doc.SetPath(std::move(path)); });
            },
            "The t-T path as an N x 2 array of [time (Ma), temperature (degC)], first point at time 0.\n"
            "Setting it recalculates the models, as editing the path in the desktop program does.")
        .def_property_readonly(
            "models",
            [](py::object self) {
                Sample& s = self.cast<Sample&>();
                py::list out;
                // Each view gets `self` as its owner, so one model kept by a script keeps the
                // whole sample alive.
                for (std::size_t i = 0; i < s.Doc().ModelCount(); ++i) out.append(ModelView{self, &s, i});
                return py::tuple(out);
            },
            "The sample's thermal models in tab order (read-only views).")
        .def("forward", &Forward, py::arg("path") = py::none(),
             "Calculates every model on the sample's path (or on `path`, an N x 2 array, leaving the\n"
             "sample's own path as it is) and returns what `kavra forward` prints: {\"score\", \"models\"},\n"
             "with arrays as numpy arrays.")
        .def("forward_many", &ForwardMany, py::arg("paths"), py::arg("threads") = 0,
             "Calculates many paths at once on `threads` worker threads (0: one per core), the GIL\n"
             "released. Returns forward()'s dict with every number turned into an array over the paths\n"
             "(score, each model's gof, sensitiveAge, ages, means, ...); strings are kept as they are and\n"
             "per-path arrays (length distributions, profiles) left out. Identical to forward() path by\n"
             "path.")
        .def("invert", &Invert, py::arg("seed") = py::none(), py::arg("paths") = py::none(),
             py::arg("ending") = py::none(), py::arg("threads") = 1, py::arg("method") = "mc",
             py::arg("progress") = py::none(), py::arg("max_tried") = py::none(), py::arg("shortcuts") = true,
             "The Monte Carlo inverse run on the sample's constraints; returns what `kavra invert` prints\n"
             "(status, counts, bestScore, bestPath, envelopes, the models on the best path), arrays as\n"
             "numpy arrays. seed S seeds the generator with -S (reproducible; default the clock), paths\n"
             "and ending ('tried', 'good', 'acceptable') override the sample's ending condition, threads\n"
             "workers give the same results for every count, max_tried ends a run (as terminated) after\n"
             "that many paths. Further keywords set the sample's inverse settings (subsegmentSpacing,\n"
             "endingCondition, numPaths). progress(counts) is called a few times a second with a dict\n"
             "(pathsTried, acceptable, good, progress, remainingTime). Ctrl-C ends the run as Terminate\n"
             "does and raises KeyboardInterrupt; the sample keeps the results so far, as after any run\n"
             "(save() then writes them). method=\"mcmc\" runs the Bayesian search instead and returns\n"
             "what `kavra invert --method mcmc` prints (the posterior's arrays as numpy arrays); its\n"
             "settings come in an mcmc={...} dict; progress then gets stepsDone, stepsTotal, acceptance,\n"
             "rhat, progress and remainingTime.")
        .def("__repr__", &SampleRepr);

    m.def("load", &Load, py::arg("path"), py::arg("prefs") = py::none(),
          "Reads a sample description (.json) or a document (.kvr) exactly as `kavra forward` reads it:\n"
          "relative file names against the file's folder, new models from the preferences file `prefs`,\n"
          "a document readied and calculated as the desktop program opens it.");

    py::module_ aft = m.def_submodule("aft", "Apatite fission-track building blocks.");
    aft.def("reduced_lengths", &ReducedLengths, py::arg("path"), py::arg("annealing_model") = 0,
            py::arg("kpar") = py::none(),
            "A new AFT model (annealing model index `annealing_model`, one population of kinetic\n"
            "parameter `kpar` when given; further keywords as an AFT model of a sample description)\n"
            "calculated on `path`: the resampled time steps (time Ma, temperature degC, oldest first),\n"
            "the reduced length of the tracks of each step, and the population's predictions as\n"
            "`kavra forward` prints them (ftAge, meanLength, lengthPdf, ...).");
    py::module_ he = m.def_submodule("he", "(U-Th)/He building blocks.");
    he.def("age", &HeAge, py::arg("path"), py::arg("radius") = py::none(), py::arg("u") = py::none(),
           py::arg("th") = py::none(),
           "A new He model (radius um, U and Th ppm; further keywords as a He model of a sample\n"
           "description: mineral, calibration, zoned, alphaMode, precision, ...) calculated on `path`:\n"
           "the model's results as `kavra forward` prints them (ageCorrected, ageUncorrected, ftAll,\n"
           "profile, ...).");
    py::module_ ro = m.def_submodule("ro", "Vitrinite reflectance building blocks.");
    ro.def("easy_ro", &EasyRo, py::arg("path"),
           "EASY %Ro today after `path` (an N x 2 array), as `kavra forward` gives it for an active Ro model.");
    py::module_ bench = m.def_submodule("bench", "Index temperatures of fission-track annealing models.");
    bench.def("index_temperatures", &IndexTemperatures, py::arg("model_type"), py::arg("c"), py::arg("rmr0") = 0.0,
              py::arg("kappa") = 1.0, py::arg("caxis") = 0,
              "Index temperatures of an annealing model, as kavrabench computes them for one record:\n"
              "model_type 0 fanning Arrhenius, 1 fanning curvilinear, 2 rate constant, 3 log length; c the\n"
              "constants c0..c5; caxis 1 for c-axis projected lengths. Returns tf (isothermal total\n"
              "annealing, 100/30/10 Ma), tc and ta (closure and total annealing at 1/10/100 degC/Ma) in degC\n"
              "and lengths (LvrolC, LvrolJ, lVrolMean, lFC).");

    // `import kavra.aft` works as for a package.
    py::dict modules = py::module_::import("sys").attr("modules");
    // The module is a single library and not a folder, so the import system could not find
    // kavra.aft by itself. It looks in sys.modules once the parent is loaded, and finds there the
    // same object that the attribute gives.
    for (const char* name : {"aft", "he", "ro", "bench"}) modules[py::str(std::string("kavra.") + name)] = m.attr(name);
}
