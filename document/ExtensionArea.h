#pragma once
// The document's extension area, after the inverse modeler: the 4 bytes "KVX1", an int32 chunk
// count, then per chunk a 4-byte ASCII tag, an int32 chunk version, an int64 payload length and
// the payload. New kinds of document content each get a chunk of their own; a document that
// holds none is written without the area, exactly as before it existed.
//
// Reading is bounded by the bytes that are there: no count or length from the file makes an
// allocation larger than the rest of the file. Chunks this program does not know are kept and
// written back unchanged, in their place.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/BinaryStream.h"

namespace kavra {

inline constexpr std::array<std::uint8_t, 4> kExtensionAreaMagic{'K', 'V', 'X', '1'};
// Tag, version and payload length.
inline constexpr std::size_t kExtensionChunkHeaderBytes = 16;

using ChunkTag = std::array<char, 4>;
constexpr ChunkTag MakeChunkTag(const char (&text)[5]) {
    return {text[0], text[1], text[2], text[3]};
}
std::string ChunkTagText(const ChunkTag& tag);
// Four printable ASCII characters (space to tilde).
bool IsValidChunkTag(const ChunkTag& tag);

struct ExtensionChunk {
    ChunkTag tag{};
    std::int32_t version = 1;
    std::vector<std::uint8_t> payload;
    friend bool operator==(const ExtensionChunk&, const ExtensionChunk&) = default;
};

// The chunks in file order.
struct ExtensionArea {
    std::vector<ExtensionChunk> chunks;

    bool Empty() const { return chunks.empty(); }
    const ExtensionChunk* Find(const ChunkTag& tag) const;
    // Replaces the chunk of that tag where it stands, or appends it.
    void Set(ExtensionChunk chunk);
    void Remove(const ChunkTag& tag);
    friend bool operator==(const ExtensionArea&, const ExtensionArea&) = default;
};

// The area does not hold together (a bad magic, tag or length, a repeated tag, a chunk whose
// payload makes no sense). Running out of bytes is a StreamError, as in every record.
class ExtensionAreaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// From the reader's position; throws ExtensionAreaError or StreamError.
ExtensionArea ReadExtensionArea(BinaryReader& in);
void WriteExtensionArea(BinaryWriter& out, const ExtensionArea& area);

}  // namespace kavra
