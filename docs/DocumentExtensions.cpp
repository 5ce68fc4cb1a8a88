/*
 * Reads and writes an area of tagged, versioned chunks, and turns the known ones into document
 * state and back through a table of codecs. Loading has two phases: the whole area is read and the
 * known chunks decoded into functions, and only then are these applied, so a decoding error is
 * thrown before the document is touched. The document's models must be in place by then, because
 * the decoder counts them. Saving starts from the area kept at loading, so chunks with an unknown
 * tag are written back unchanged.
 */
#include "docs/DocumentExtensions.h"

#include <algorithm>

#include "docs/KavraDocument.h"
#include "he/Zorvhedamagerecord.h"
#include "he/Zorvhethermalmodel.h"

namespace kavra {

std::string ChunkTagText(const ChunkTag& tag) {
    return std::string(tag.begin(), tag.end());
}

bool IsValidChunkTag(const ChunkTag& tag) {
    // Printable ASCII, space included. Bytes from 0x80 up fail either way: as negative values
    // where char is signed, as values above 0x7e where it is not.
    return std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// The pointer refers into the chunks vector, so it must not be used after Set or Remove.
const ExtensionChunk* ExtensionArea::Find(const ChunkTag& tag) const {
    for (const ExtensionChunk& c : chunks)
        if (c.tag == tag) return &c;
    return nullptr;
}

// Replacing in place keeps the chunk's position and the tag unique; only a new tag goes to the
// end.
void ExtensionArea::Set(ExtensionChunk chunk) {
    for (ExtensionChunk& c : chunks)
        if (c.tag == chunk.tag) {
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
        // Checked before the tag is quoted in any message, so the texts below contain only
        // printable characters.
        if (!IsValidChunkTag(c.tag)) throw ExtensionAreaError(which + " has no readable tag");
        // With repeats refused, Find has one possible answer and no codec is applied twice.
        if (area.Find(c.tag)) throw ExtensionAreaError(which + " repeats the tag \"" + ChunkTagText(c.tag) + "\"");
        c.version = in.ReadInt32();
        const std::int64_t length = in.ReadInt64();
        // Compared with the bytes left before the payload is resized, so a damaged length is
        // refused instead of causing a huge allocation.
        if (length < 0 || static_cast<std::uint64_t>(length) > in.Remaining())
            throw ExtensionAreaError(which + " (\"" + ChunkTagText(c.tag) + "\") is longer than the file");
        c.payload.resize(static_cast<std::size_t>(length));
        in.ReadBytes(c.payload);
        area.chunks.push_back(std::move(c));
    }
    return area;
}

// The field order of tag, version, length and payload must match ReadExtensionArea.
void WriteExtensionArea(BinaryWriter& out, const ExtensionArea& area) {
    out.WriteBytes(kExtensionAreaMagic);
    out.WriteInt32(static_cast<std::int32_t>(area.chunks.size()));
    for (const ExtensionChunk& c : area.chunks) {
        out.WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(c.tag.data()), c.tag.size()));
        out.WriteInt32(c.version);
        out.WriteInt64(static_cast<std::int64_t>(c.payload.size()));
        out.WriteBytes(c.payload);
    }
}

namespace {

// ---- "HEDM": per He model, in model order, its damage kinetics (Zorvhedamagerecord.h).
constexpr ChunkTag kHeDamageTag = MakeChunkTag("HEDM");

// The document's model order is what ties the n-th stored settings to the n-th He model, so
// encoder and decoder both rely on this list.
std::vector<const zorvHeThermalModel*> HeModels(const KavraDocument& doc) {
    std::vector<const zorvHeThermalModel*> he;
    for (std::size_t i = 0; i < doc.ModelCount(); ++i)
        if (const auto* m = dynamic_cast<const zorvHeThermalModel*>(&doc.Model(i))) he.push_back(m);
    return he;
}

std::optional<std::vector<std::uint8_t>> EncodeHeDamage(const KavraDocument& doc) {
    const auto he = HeModels(doc);
    // Models at the fixed calibration with untouched constants need no chunk.
    if (std::all_of(he.begin(), he.end(), [](const auto* m) { return m->Params().Damage() == HeDamageSettings{}; }))
        return std::nullopt;
    BinaryWriter out;
    out.WriteInt32(static_cast<std::int32_t>(he.size()));
    for (const auto* m : he) WriteDamageSettings(out, m->Params().Damage());
    return out.TakeBytes();
}

std::function<void(KavraDocument&)> DecodeHeDamage(std::span<const std::uint8_t> payload, std::int32_t /*version*/,
                                                   const KavraDocument& doc) {
    BinaryReader in(payload);
    const std::size_t expected = HeModels(doc).size();
    const std::int32_t n = in.ReadInt32();
    // Settings carry no model identity, only their position, so any other count could give a model
    // its neighbour's values. The check also bounds the reserve below.
    if (n < 0 || static_cast<std::size_t>(n) != expected)
        throw ExtensionAreaError("the \"HEDM\" chunk holds the settings of " + std::to_string(n) +
                                 " He models, and the document has " + std::to_string(expected));
    std::vector<HeDamageSettings> settings;
    settings.reserve(expected);
    for (std::size_t i = 0; i < expected; ++i) {
        try {
            // Caught only to add which model failed, counted from 1.
            settings.push_back(ReadDamageSettings(in));
        } catch (const StreamError& e) {
            throw ExtensionAreaError("the \"HEDM\" chunk: He model " + std::to_string(i + 1) + ": " + e.what());
        }
    }
    if (!in.AtEnd()) throw ExtensionAreaError("the \"HEDM\" chunk holds more than its He models' settings");
    // The function owns the settings and keeps no view of the payload. k advances only on He
    // models: with models Ro, He, He, settings 0 and 1 go to models 1 and 2.
    return [settings = std::move(settings)](KavraDocument& target) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < target.ModelCount() && k < settings.size(); ++i)
            if (auto* m = dynamic_cast<zorvHeThermalModel*>(&target.Model(i))) m->Params().SetDamage(settings[k++]);
    };
}

}  // namespace

std::span<const ChunkCodec> KnownChunkCodecs() {
    // Static, because the returned span only refers to the table.
    static const ChunkCodec codecs[] = {
        {kHeDamageTag, 1, &EncodeHeDamage, &DecodeHeDamage},
    };
    return codecs;
}

ExtensionArea BuildDocumentExtensions(const KavraDocument& doc) {
    ExtensionArea area = doc.Extensions();
    for (const ChunkCodec& codec : KnownChunkCodecs()) {
        if (auto payload = codec.encode(doc)) {
            // Replaces the chunk read at loading, whatever its version, since the document's
            // present state is the newer source.
            area.Set({codec.tag, codec.version, std::move(*payload)});
        } else if (const ExtensionChunk* kept = area.Find(codec.tag); kept && kept->version <= codec.version) {
            // Read and applied on loading; the document no longer uses it. A newer version this
            // program could not read stays as it came.
            area.Remove(codec.tag);
        }
    }
    return area;
}

void ReadDocumentExtensions(BinaryReader& in, KavraDocument& doc) {
    ExtensionArea area = ReadExtensionArea(in);
    std::vector<std::function<void(KavraDocument&)>> apply;
    for (const ExtensionChunk& c : area.chunks) {
        for (const ChunkCodec& codec : KnownChunkCodecs()) {
            if (c.tag != codec.tag) continue;
            if (c.version < 1)
                throw ExtensionAreaError("the \"" + ChunkTagText(c.tag) + "\" chunk has version " +
                                         std::to_string(c.version));
            // A chunk newer than its codec is neither decoded nor refused; it stays in the area.
            // The functions are only collected here, as a later chunk may still throw.
            if (c.version <= codec.version) apply.push_back(codec.decode(c.payload, c.version, doc));
        }
    }
    for (auto& f : apply) f(doc);
    // The whole area is kept, chunks without a codec included, for BuildDocumentExtensions to
    // start from.
    doc.SetExtensions(std::move(area));
}

}  // namespace kavra
