#pragma once
// The document file (.kvr): the models, the sample information, the user's path, the window
// layout, the envelopes and the inverse modeler with its constraints and results.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "document/KavraDocument.h"

namespace kavra {

// The version written when the document has no extension area: such a document is written exactly
// as before the area existed. With an area it is written as kDocumentVersionExtensions.
inline constexpr std::int32_t kDocumentVersion = 3;
inline constexpr std::int32_t kDocumentVersionExtensions = 4;
inline constexpr std::int32_t kNewestDocumentVersion = kDocumentVersionExtensions;
inline constexpr const char* kDocumentFilter = "Kavra files (*.kvr)|*.kvr";
inline constexpr const char* kFileErrorTitle = "File error";

struct DocumentSaveResult {
    bool ok = false;
    std::string message;  // why nothing was written; empty on success
    // A save that succeeded but whose durability could not be confirmed (the folder could not
    // be synced): worth telling the user, never a failure.
    std::string warning;
};

struct DocumentLoadResult {
    bool opened = false;    // the file could be read at all
    bool complete = false;  // every field was read
    std::int32_t version = 0;
    std::string problem;  // what stopped the reading, e.g. "unknown model kind code 7 (model 2)"
    std::string message;  // a sentence for the user naming the file and the problem
    // Set when the stored t-T path cannot be calculated (see PathProblem): a sentence for the
    // user naming the file. Such a document is read but not recalculated.
    std::string pathMessage;
    // Set when the extension area holds content this program does not read (a later program's):
    // it is kept and written back unchanged. A sentence for the user; the document is complete.
    std::string notice;
    // Everything but the extension area was read: the area did not hold together and was left out.
    bool extensionsLeftOut = false;
};

struct DocumentLoadOptions {
    // Ready every model as building its frames would (the kind table's prepareAfterLoad).
    bool prepareModels = true;
    // Calculate every model on the stored path afterwards, as the document window does.
    bool recalculate = true;
};

// Fields 1-29 into `out`, then the extension area when there is one. 0 on success; 1 when a record could not be written
// (`problem` says which).
std::int32_t WriteDocument(const KavraDocument& doc, BinaryWriter& out, std::string& problem);
// Fields 1-29 of any version 1-4 into a new document, and a version-4 document's extension area.
// Reading stops at the first problem and keeps what was read; an extension area that does not
// hold together is left out whole (the rest of the document stands). Nothing is prepared or
// recalculated here. Older documents with results get their envelopes computed from the stored
// paths.
DocumentLoadResult ReadDocument(BinaryReader& in, KavraDocument& doc);

// Writes the whole document to a temporary file and renames it over `file` only when every record
// was written: a failed save leaves the previous file as it was and the document modified. On
// success the document is no longer modified.
DocumentSaveResult SaveDocumentFile(KavraDocument& doc, const std::filesystem::path& file,
                                    const FileWriteOps& ops = FileWriteOps::System());
// SaveDocumentFile in two steps, for a document encoded in one process and written by another:
// the bytes it would write to `file` (or its message when a record cannot be written), then the
// writing of those bytes (the document's name and modified flag are left to the caller).
DocumentSaveResult EncodeDocumentFile(const KavraDocument& doc, const std::filesystem::path& file,
                                      std::vector<std::uint8_t>& bytes);
DocumentSaveResult WriteEncodedDocumentFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                            const FileWriteOps& ops = FileWriteOps::System());
// Reads `file` into a new document, then readies and recalculates its models as `options` say.
// The document's file name becomes `file` and it is not modified afterwards.
DocumentLoadResult LoadDocumentFile(const std::filesystem::path& file, KavraDocument& doc,
                                    const DocumentLoadOptions& options = {});

// The window caption of a document file: the name without folder and extension.
std::string DocumentCaption(const std::filesystem::path& file);

}  // namespace kavra
