/*
 * Turns the optional parts of a document into tagged, versioned chunks and back. Both directions
 * go through the table in KnownChunkCodecs: BuildDocumentExtensions asks each codec for a payload
 * and sets, keeps or drops its chunk, while ReadDocumentExtensions has the codec check a payload
 * and hand back a function that changes the document. Those functions run only after all chunks
 * have been accepted. Chunks without a matching codec stay in the document's stored area and go
 * out again with the next save.
 */
#include "document/DocumentExtensions.h"

#include <algorithm>

#include "document/KavraDocument.h"
#include "document/McmcChunk.h"
#include "he/Zorvhedamagerecord.h"
#include "he/Zorvhethermalmodel.h"

namespace kavra {

namespace {

// ---- "HEDM": per He model, in model order, its damage kinetics (Zorvhedamagerecord.h).
constexpr ChunkTag kHeDamageTag = MakeChunkTag("HEDM");

// Other kinds of model are passed over, so a position in this list is not a document index: for
// AFT, He, AFT, He it holds the document's models 1 and 3, counted from 0.
std::vector<const zorvHeThermalModel*> HeModels(const KavraDocument& doc) {
    std::vector<const zorvHeThermalModel*> he;
    for (std::size_t i = 0; i < doc.ModelCount(); ++i)
        if (const auto* m = dynamic_cast<const zorvHeThermalModel*>(&doc.Model(i))) he.push_back(m);
    return he;
}

std::optional<std::vector<std::uint8_t>> EncodeHeDamage(const KavraDocument& doc) {
    // all_of is true for an empty list, so a document without He models gets no chunk either. One
    // changed model is enough to have the settings of all of them written.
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
    // The settings are matched to models by order alone, so the count must equal the He models
    // already read; with a different count they could land on the wrong model.
    if (n < 0 || static_cast<std::size_t>(n) != expected)
        throw ExtensionAreaError("the \"HEDM\" chunk holds the settings of " + std::to_string(n) +
                                 " He models, and the document has " + std::to_string(expected));
    std::vector<HeDamageSettings> settings;
    settings.reserve(expected);
    for (std::size_t i = 0; i < expected; ++i) {
        try {
            settings.push_back(ReadDamageSettings(in));
        } catch (const StreamError& e) {
            throw ExtensionAreaError("the \"HEDM\" chunk: He model " + std::to_string(i + 1) + ": " + e.what());
        }
    }
    if (!in.AtEnd()) throw ExtensionAreaError("the \"HEDM\" chunk holds more than its He models' settings");
    // The function runs after this one has returned, so it owns its settings. k moves on only at a
    // He model, which repeats the order HeModels gave the writer.
    return [settings = std::move(settings)](KavraDocument& target) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < target.ModelCount() && k < settings.size(); ++i)
            if (auto* m = dynamic_cast<zorvHeThermalModel*>(&target.Model(i))) m->Params().SetDamage(settings[k++]);
    };
}

// ---- "RSOD": the run results were made from other data than the models hold (no payload). Its
// absence means the results belong to the models as saved.
constexpr ChunkTag kResultsOutOfDateTag = MakeChunkTag("RSOD");

std::optional<std::vector<std::uint8_t>> EncodeResultsOutOfDate(const KavraDocument& doc) {
    if (!doc.RunResultsOutOfDate()) return std::nullopt;
    // An empty payload is not the same as nullopt: the chunk is written without data, and its
    // presence is the whole message.
    return std::vector<std::uint8_t>{};
}

std::function<void(KavraDocument&)> DecodeResultsOutOfDate(std::span<const std::uint8_t> payload,
                                                           std::int32_t /*version*/, const KavraDocument& /*doc*/) {
    if (!payload.empty()) throw ExtensionAreaError("the \"RSOD\" chunk holds data it should not");
    return [](KavraDocument& target) { target.MarkRunResultsOutOfDate(); };
}

// ---- "MCMC": the Bayesian search's method choice, settings and last result (McmcChunk.h).
std::function<void(KavraDocument&)> DecodeMcmc(std::span<const std::uint8_t> payload, std::int32_t /*version*/,
                                               const KavraDocument& /*doc*/) {
    McmcChunkContent content;
    try {
        content = DecodeMcmcChunk(payload);
    } catch (const StreamError& e) {
        throw ExtensionAreaError(std::string("the \"MCMC\" chunk ends too early: ") + e.what());
    }
    return [content = std::move(content)](KavraDocument& target) {
        target.SetUsesMcmc(content.usesMcmc);
        target.Mcmc() = content.settings;
        target.StoreMcmcResult(content.result);
    };
}

}  // namespace

std::span<const ChunkCodec> KnownChunkCodecs() {
    // The table is static because the returned span only points at it.
    static const ChunkCodec codecs[] = {
        {kHeDamageTag, 1, &EncodeHeDamage, &DecodeHeDamage},
        {kResultsOutOfDateTag, 1, &EncodeResultsOutOfDate, &DecodeResultsOutOfDate},
        {kMcmcChunkTag, kMcmcChunkVersion, &EncodeMcmcChunk, &DecodeMcmc},
    };
    return codecs;
}

ExtensionArea BuildDocumentExtensions(const KavraDocument& doc) {
    ExtensionArea area = doc.Extensions();
    for (const ChunkCodec& codec : KnownChunkCodecs()) {
        // A payload is stored under the version its codec writes. Without one, a kept chunk goes
        // only if the codec can read its version: with a codec of version 1, a kept version 1 is
        // removed and a kept version 2 stays.
        if (auto payload = codec.encode(doc)) {
            area.Set({codec.tag, codec.version, std::move(*payload)});
        } else if (const ExtensionChunk* kept = area.Find(codec.tag); kept && kept->version <= codec.version) {
            // Read and applied on loading; the document no longer uses it. A newer version this
            // program could not read stays as it came.
            area.Remove(codec.tag);
        }
    }
    return area;
}

std::vector<std::string> ReadDocumentExtensions(BinaryReader& in, KavraDocument& doc) {
    ExtensionArea area = ReadExtensionArea(in);
    std::vector<std::function<void(KavraDocument&)>> apply;
    std::vector<std::string> unread;
    for (const ExtensionChunk& c : area.chunks) {
        bool read = false;
        for (const ChunkCodec& codec : KnownChunkCodecs()) {
            if (c.tag != codec.tag) continue;
            if (c.version < 1)
                throw ExtensionAreaError("the \"" + ChunkTagText(c.tag) + "\" chunk has version " +
                                         std::to_string(c.version));
            // A version above the codec's is not an error; the chunk falls through to the unread
            // list and is kept.
            if (c.version <= codec.version) {
                // Decoding sees the document before any chunk has been applied, so a codec cannot
                // count on the effects of another chunk.
                apply.push_back(codec.decode(c.payload, c.version, doc));
                read = true;
            }
        }
        if (!read) unread.push_back("\"" + ChunkTagText(c.tag) + "\" version " + std::to_string(c.version));
    }
    // No chunk has touched the document up to here. A decoder that throws above leaves before this
    // loop, so the earlier, good chunks are not applied either. The functions run in the order the
    // chunks have in the file.
    for (auto& f : apply) f(doc);
    // The whole area is kept, including the chunks just applied, because BuildDocumentExtensions
    // starts from it on the next save.
    doc.SetExtensions(std::move(area));
    return unread;
}

}  // namespace kavra
