/*
 * Turns the area's bytes into an ordered list of tagged chunks and back, without looking inside a
 * payload. The reader checks each header before it takes memory for the payload and throws at the
 * first inconsistency, so a caller gets a whole area or none. Lookup by tag stops at the first
 * match; it relies on unique tags, which the reader enforces and Set preserves.
 */
#include "document/ExtensionArea.h"

#include <algorithm>

namespace kavra {

std::string ChunkTagText(const ChunkTag& tag) {
    return std::string(tag.begin(), tag.end());
}

bool IsValidChunkTag(const ChunkTag& tag) {
    return std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

const ExtensionChunk* ExtensionArea::Find(const ChunkTag& tag) const {
    for (const ExtensionChunk& c : chunks)
        if (c.tag == tag) return &c;
    return nullptr;
}

void ExtensionArea::Set(ExtensionChunk chunk) {
    for (ExtensionChunk& c : chunks)
        if (c.tag == chunk.tag) {
            // Assigning in place keeps the chunk's position, so the order of the file survives a
            // re-encoding.
            c = std::move(chunk);
            return;
        }
    chunks.push_back(std::move(chunk));
}

void ExtensionArea::Remove(const ChunkTag& tag) {
    std::erase_if(chunks, [&](const ExtensionChunk& c) { return c.tag == tag; });
}

ExtensionArea ReadExtensionArea(BinaryReader& in) {
    std::array<std::uint8_t, 4> magic{};
    in.ReadBytes(magic);
    if (magic != kExtensionAreaMagic) throw ExtensionAreaError("the extension area does not begin with \"KVX1\"");
    ExtensionArea area;
    // Every chunk takes at least its header: a count beyond that is no count of this file.
    const std::int32_t n = in.ReadCount(kExtensionChunkHeaderBytes);
    for (std::int32_t i = 0; i < n; ++i) {
        ExtensionChunk c;
        in.ReadBytes(std::span(reinterpret_cast<std::uint8_t*>(c.tag.data()), c.tag.size()));
        const std::string which = "extension chunk " + std::to_string(i + 1) + " of " + std::to_string(n);
        if (!IsValidChunkTag(c.tag)) throw ExtensionAreaError(which + " has no readable tag");
        // The current chunk joins the area only at the end of the loop, so Find compares it with
        // the earlier ones alone.
        if (area.Find(c.tag)) throw ExtensionAreaError(which + " repeats the tag \"" + ChunkTagText(c.tag) + "\"");
        c.version = in.ReadInt32();
        const std::int64_t length = in.ReadInt64();
        // This must come before the resize: with 10 bytes left, a length of 11 throws here instead
        // of allocating.
        if (length < 0 || static_cast<std::uint64_t>(length) > in.Remaining())
            throw ExtensionAreaError(which + " (\"" + ChunkTagText(c.tag) + "\") is longer than the file");
        c.payload.resize(static_cast<std::size_t>(length));
        in.ReadBytes(c.payload);
        area.chunks.push_back(std::move(c));
    }
    return area;
}

void WriteExtensionArea(BinaryWriter& out, const ExtensionArea& area) {
    out.WriteBytes(kExtensionAreaMagic);
    // Tags are written unchecked; the reader would refuse an unprintable or repeated one.
    out.WriteInt32(static_cast<std::int32_t>(area.chunks.size()));
    for (const ExtensionChunk& c : area.chunks) {
        out.WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(c.tag.data()), c.tag.size()));
        out.WriteInt32(c.version);
        out.WriteInt64(static_cast<std::int64_t>(c.payload.size()));
        out.WriteBytes(c.payload);
    }
}

}  // namespace kavra
