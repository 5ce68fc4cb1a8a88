/*
 * Reads and checks the JSON that the console commands take in, and holds the table of handlers for
 * each model kind. ReadJsonFile turns a file into a JSON value, with syntax errors placed by line
 * and column; KeyReader then checks single keys, with AsNumber and AsInt doing the numeric checks.
 * Bad input ends in Fail, which throws a CliError with the usage exit code. The registry is filled
 * by RegisterModelJson and searched by kind. InterruptGuard and its signal handler share one
 * atomic flag that a run can poll.
 */
#include "cli/CliSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "core/BinaryStream.h"

namespace kavra::cli {

// Seventeen digits always give the same double back when read again, at the price of longer text:
// 0.1 becomes 0.10000000000000001.
std::string Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

namespace {

// A static inside a function is made on first use. Handlers register from initializers in other
// source files, whose order is not fixed, so a plain global map might not exist yet when the first
// one arrives.
std::map<std::string, ModelJsonHandler>& Registry() {
    static std::map<std::string, ModelJsonHandler> registry;
    return registry;
}

}  // namespace

namespace {

// "file:line:column: invalid JSON: what" for the character at `offset` (0-based) of `text`.
[[noreturn]] void FailAt(const std::filesystem::path& file, const std::string& text, std::size_t offset,
                         const std::string& what) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    Fail(file.string() + ":" + std::to_string(line) + ":" + std::to_string(column) + ": invalid JSON: " + what);
}

// The library's message without its "[json.exception...] " tag.
std::string JsonMessage(const json::exception& e) {
    std::string what = e.what();
    const auto bracket = what.find("] ");
    if (what.rfind("[json.exception", 0) == 0 && bracket != std::string::npos) what = what.substr(bracket + 2);
    return what;
}

}  // namespace

json ReadJsonFile(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    try {
        // The limit is 256 MiB (256 shifted left by 20 bits).
        bytes = ReadFileBytes(file, std::size_t{256} << 20);
    } catch (const StreamError& e) {
        Fail(e.what());
    }
    const std::string text(bytes.begin(), bytes.end());
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = JsonMessage(e);
        const auto colon = what.find(": ");
        // The library's text begins with its own position, which ends at the first ": ". It is cut
        // because FailAt puts the file, line and column in front.
        if (what.rfind("parse error", 0) == 0 && colon != std::string::npos) what = what.substr(colon + 2);
        // e.byte is 1-based and points just past the offending character.
        FailAt(file, text, e.byte > 0 ? e.byte - 1 : 0, what);
    } catch (const json::out_of_range&) {
        // A number beyond double range (1e999, thousands of digits): the library does not say
        // where, so find the first such number and show only its start.
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t start = text.find_first_of("-0123456789", i);
            if (start == std::string::npos) break;
            std::size_t end = start;
            while (end < text.size() && std::strchr("+-.eE0123456789", text[end]) != nullptr) ++end;
            const std::string number = text.substr(start, end - start);
            // strtod gives infinity for a value too large for a double, which is how the offending
            // number is recognised.
            const double v = std::strtod(number.c_str(), nullptr);
            if (!std::isfinite(v)) {
                // Keeps the message short: a number of 400 digits is shown as its first 20
                // characters and "... (400 characters)".
                const std::string shown =
                    number.size() > 24 ? number.substr(0, 20) + "... (" + std::to_string(number.size()) + " characters)"
                                       : number;
                FailAt(file, text, start, "number out of range: " + shown);
            }
            i = end;
        }
        Fail(file.string() + ": invalid JSON: a number out of range");
    }
}

std::filesystem::path SampleContext::Resolve(const std::string& name) const {
    std::filesystem::path p(name);
    if (p.is_relative()) p = baseDir / p;
    return p;
}

// Keeps a reference to the object, not a copy, so the JSON must outlive the reader.
KeyReader::KeyReader(const json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) Fail(where_ + ": expected a JSON object");
}

// at() throws the library's own exception for a missing key, not a CliError, so callers ask Has
// first or know that the key is there.
const json& KeyReader::Get(const char* key) const {
    return object_.at(key);
}

double AsNumber(const json& v, const std::string& what) {
    if (!v.is_number()) Fail(what + ": expected a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) Fail(what + ": expected a finite number");
    return d;
}

// Goes through double, so 3.0 is accepted as 3 while 3.5 is refused. The range check must come
// before the cast, because converting a double outside the int32 range is undefined.
std::int32_t AsInt(const json& v, const std::string& what) {
    if (!v.is_number()) Fail(what + ": expected an integer");
    const double d = v.get<double>();
    if (d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() ||
        d > std::numeric_limits<std::int32_t>::max())
        Fail(what + ": expected an integer, got " + v.dump());
    return static_cast<std::int32_t>(d);
}

double KeyReader::Number(const char* key) const {
    return AsNumber(Get(key), where_ + " key \"" + key + "\"");
}

std::int32_t KeyReader::Int(const char* key) const {
    return AsInt(Get(key), where_ + " key \"" + key + "\"");
}

bool KeyReader::Bool(const char* key) const {
    const json& v = Get(key);
    if (!v.is_boolean()) Fail(where_ + " key \"" + key + "\": expected true or false");
    return v.get<bool>();
}

std::string KeyReader::String(const char* key) const {
    const json& v = Get(key);
    if (!v.is_string()) Fail(where_ + " key \"" + key + "\": expected a string");
    return v.get<std::string>();
}

void KeyReader::RejectUnknown(std::initializer_list<const char*> known) const {
    for (const auto& item : object_.items()) {
        bool found = false;
        for (const char* k : known)
            if (item.key() == k) found = true;
        if (!found) Fail(where_ + ": unknown key \"" + item.key() + "\"");
    }
}

// A second handler for the same kind replaces the first. The return value lets a registration
// stand as the initializer of a global.
bool RegisterModelJson(ModelJsonHandler handler) {
    std::string kind = handler.kind;
    Registry()[kind] = std::move(handler);
    return true;
}

// Gives nullptr for an unknown kind. The pointer refers to the entry in the map and stays valid
// when other kinds are added.
const ModelJsonHandler* FindModelJson(const std::string& kind) {
    auto& r = Registry();
    auto it = r.find(kind);
    return it == r.end() ? nullptr : &it->second;
}

std::vector<std::string> RegisteredKinds() {
    std::vector<std::string> kinds;
    for (const auto& [k, h] : Registry()) kinds.push_back(k);
    return kinds;
}

namespace {

std::atomic<bool> interrupted{false};

// Runs as a signal handler, where little is allowed, so it only sets the flag and leaves the
// stopping to the code that polls it.
extern "C" void OnInterrupt(int) {
    interrupted.store(true);
}

}  // namespace

InterruptGuard::InterruptGuard() : previous_(std::signal(SIGINT, OnInterrupt)), active_(true) {}

// Can be called early and again by the destructor; active_ makes the second call do nothing, so a
// handler installed in between is not overwritten. If installing had failed, previous_ is SIG_ERR,
// which is no handler, and the default is set instead.
void InterruptGuard::Restore() {
    if (!active_) return;
    active_ = false;
    std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
}

bool InterruptGuard::Interrupted() {
    return interrupted.load();
}

}  // namespace kavra::cli
