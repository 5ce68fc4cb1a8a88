#pragma once
// Program-wide defaults for new documents and new models, and their file "kavraprefs.dat".

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/BinaryStream.h"
#include "ftdata/Zorvaftprefs.h"
#include "he/Zorvheprefs.h"

namespace kavra {

inline constexpr const char* kPrefsFileName = "kavraprefs.dat";

struct zorvPrefs {
    zorvAFTPrefs aftPrefs;
    zorvHePrefs hePrefs;
    double defaultMaxTime = 100.0;  // Ma, time axis of a new document's chart
    double defaultMaxTemp = 200.0;  // °C

    // The file record: int32 version 1, the two chart extents, the AFT and He records; 376 bytes.
    // Fields read before a failure keep what was read, all others keep their values.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

    bool operator==(const zorvPrefs&) const = default;
};

struct PrefsFileOutcome {
    bool ok = true;        // the file was read (or created) whole
    bool created = false;  // the file was missing and the defaults were written
    std::string message;   // what went wrong, for one warning; empty when ok
};

// Start-up: reads the file into prefs; when it is missing, writes prefs (the defaults) into a
// new file. A damaged file leaves the unread fields at their values and is reported, never fatal.
PrefsFileOutcome LoadPrefsFile(const std::filesystem::path& file, zorvPrefs& prefs);
// Writes the whole record, replacing the file only once it is written completely.
PrefsFileOutcome SavePrefsFile(const std::filesystem::path& file, const zorvPrefs& prefs);

}  // namespace kavra
