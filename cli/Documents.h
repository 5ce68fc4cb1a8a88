#pragma once
// `kavra convert` (documents and sample descriptions into each other), `kavra batch` (a batch
// file run unattended) and the --prefs option.

#include <string>

#include "document/Zorvprefs.h"

namespace kavra::cli {

// The preferences of --prefs FILE, or the built-in defaults for "". A file that is missing or
// cannot be read whole is an error: the console never creates or changes it.
zorvPrefs LoadPrefsOption(const std::string& file);

int RunConvert(const std::string& in, const std::string& out, const zorvPrefs& prefs);

struct BatchOptions {
    std::string batchFile;
    std::int64_t threads = 1;
    std::int64_t seed = 0;
    bool seeded = false;
    bool quiet = false;  // --quiet: no progress on a terminal
};

int RunBatch(const BatchOptions& options);

}  // namespace kavra::cli

namespace kavra {
class KavraDocument;
}

namespace kavra::cli {

// --csv DIR: the folder is made before any work, so a run never ends unable to write its tables.
void PrepareCsvOption(const std::string& dir);
// Writes the document's result tables into DIR; nothing for "". Errors name the file.
void WriteCsvOption(const KavraDocument& doc, const std::string& dir);

// Writes `text` to `file` whole or not at all; errors name the file.
void WriteTextFile(const std::string& file, const std::string& text);

}  // namespace kavra::cli
