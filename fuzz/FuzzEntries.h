#pragma once
// One entry per file reader: each takes any bytes as the file's content, reads them through the
// same calls the desktop and `kavra` use, and returns normally. Crashes, hangs, leaks and huge
// allocations are what the fuzz targets and the replay test look for.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace kavra::fuzz {

using Bytes = std::span<const std::uint8_t>;

void ReadDocumentBytes(Bytes data);       // .kvr document, opened as the desktop opens it
void ReadPrefsBytes(Bytes data);          // preferences file, then new models made from it
void ReadLengthImportBytes(Bytes data);   // confined-track length file into a new AFT model
void ReadAgeImportBytes(Bytes data);      // single-grain age file into a new AFT model
void ReadZoningImportBytes(Bytes data);   // U/Th zoning file into a new He model
void ReadPathImportBytes(Bytes data);     // t-T history file into a new document
void ReadBatchBytes(Bytes data);          // batch file: every job's line, documents and run block
void ReadSampleJsonBytes(Bytes data);     // `kavra` sample description (JSON)
void ReadExtensionAreaBytes(Bytes data);  // a version-4 document's extension area, then saved again
void ReadMcmcChunkBytes(Bytes data);      // the "MCMC" chunk's payload into a document, then saved again

struct Entry {
    std::string_view name;  // the fuzz target's name and its regression folder's
    void (*read)(Bytes data);
};

// The entries of the core readers, and the console's (kept apart: it links the console code).
std::span<const Entry> CoreEntries();
inline constexpr Entry kSampleJsonEntry{"sample_json", &ReadSampleJsonBytes};

// A scratch folder for this process, removed at exit; `name` in it is replaced by `data`.
std::filesystem::path ScratchFolder();
std::filesystem::path WriteScratch(std::string_view name, Bytes data);

}  // namespace kavra::fuzz
