#pragma once
// Shared pieces of the console front end: errors with their exit codes, JSON reading with
// file/line/column messages, the per-kind model handlers and JSON number helpers.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Zorvthermalmodel.h"
#include "document/Zorvprefs.h"

namespace kavra::cli {

using nlohmann::json;
// Output keeps the order in which fields are written.
using ojson = nlohmann::ordered_json;

// Exit codes of the console contract.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDataProblem = 1;
inline constexpr int kExitUsage = 2;

// A problem that ends the command with `exitCode` after `message` on stderr.
class CliError : public std::runtime_error {
public:
    CliError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_;
};

[[noreturn]] inline void Fail(const std::string& message) {
    throw CliError(kExitUsage, message);
}

// A number as text with every significant digit (17), for messages and keys.
std::string Num(double v);

// Parses a JSON file; syntax errors name the file, line and column.
json ReadJsonFile(const std::filesystem::path& file);

// Where a sample was read from: relative file names are taken against its folder.
struct SampleContext {
    std::filesystem::path sampleFile;
    std::filesystem::path baseDir;
    // New models start from these, as "Add ... model" makes them (--prefs).
    zorvPrefs prefs;
    std::filesystem::path Resolve(const std::string& name) const;
};

// Checked access to one JSON object's keys: unknown keys are errors that name the key.
class KeyReader {
public:
    KeyReader(const json& object, std::string where);
    bool Has(const char* key) const { return object_.contains(key); }
    const json& Get(const char* key) const;
    double Number(const char* key) const;
    std::int32_t Int(const char* key) const;
    bool Bool(const char* key) const;
    std::string String(const char* key) const;
    const std::string& Where() const { return where_; }
    // After all known keys were asked about: any other key is an error.
    void RejectUnknown(std::initializer_list<const char*> known) const;

private:
    const json& object_;
    std::string where_;
};

double AsNumber(const json& v, const std::string& what);
std::int32_t AsInt(const json& v, const std::string& what);

// How one model kind is made from JSON and reported as JSON.
struct ModelJsonHandler {
    std::string kind;  // "AFT", "He", "Ro"
    // Makes the model as "Add ... model" does, then applies the object's keys.
    std::function<std::unique_ptr<zorvThermalModel>(const json& object, const SampleContext& ctx)> create;
    // The kind's result fields, added to the common ones.
    std::function<void(const zorvThermalModel& model, ojson& out)> results;
    // The kind's input keys for a model (kvr → JSON conversion).
    std::function<void(const zorvThermalModel& model, ojson& out)> inputs;
};

// Each kind's source file registers its handler at start-up.
bool RegisterModelJson(ModelJsonHandler handler);
const ModelJsonHandler* FindModelJson(const std::string& kind);
std::vector<std::string> RegisteredKinds();

// Ctrl-C during a run sets a flag that the run polls (it ends as Terminate does) instead of
// killing the program; the previous handler comes back with Restore, at the latest at scope end.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard() { Restore(); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    void Restore();
    static bool Interrupted();

private:
    void (*previous_)(int) = nullptr;
    bool active_ = false;
};

}  // namespace kavra::cli
