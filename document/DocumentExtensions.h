#pragma once
// The chunks of the extension area that the document itself reads and writes, and the area as a
// document saves and loads it. A later kind of content adds its codec to KnownChunkCodecs.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/ExtensionArea.h"

namespace kavra {

class KavraDocument;

// One kind of chunk the document knows. Encode gives the payload of a document that uses the
// feature, nothing for one that does not (no chunk is written then). Decode checks a payload of
// a version it reads against the document read so far and returns what applies it, so that an
// area with any bad chunk applies none; it throws ExtensionAreaError or StreamError on a bad one.
struct ChunkCodec {
    ChunkTag tag;
    std::int32_t version;  // the version Encode writes; Decode reads every version up to it
    std::function<std::optional<std::vector<std::uint8_t>>(const KavraDocument&)> encode;
    std::function<std::function<void(KavraDocument&)>(std::span<const std::uint8_t> payload, std::int32_t version,
                                                      const KavraDocument& doc)>
        decode;
};

// The chunks this program writes and reads ("HEDM": the He models' damage kinetics; "RSOD": the
// run results are out of date; "MCMC": the Bayesian search's settings and result).
std::span<const ChunkCodec> KnownChunkCodecs();

// The area to write after the document's modeler: the chunks kept from the file it was read from,
// each known one re-encoded in its place (dropped when the document no longer uses it), then the
// known ones it did not have. Empty when there is nothing to store.
ExtensionArea BuildDocumentExtensions(const KavraDocument& doc);
// Reads the area at the reader's position and applies every known chunk to `doc`; the chunks are
// kept in the document. On any problem nothing is applied or kept, and the exception goes on.
// Returns the chunks kept unread (unknown tags, versions newer than this program reads), one
// description each, e.g. "\"BAYZ\" version 3".
std::vector<std::string> ReadDocumentExtensions(BinaryReader& in, KavraDocument& doc);

}  // namespace kavra
