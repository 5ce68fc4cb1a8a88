#pragma once
// The Bayesian search as a document stores it: the "MCMC" chunk of the extension area holds the
// chosen method, the settings and the last run's result (posterior, diagnostics, traces).
//
// Payload, version 1, little-endian: uint8 flags (1 the search is the chosen method, 2 a result
// follows), the settings, then the result record when there is one. The result record: int32
// status, int64 seed, the settings the run used, the posterior and the chains' traces. Every count
// is checked against the bytes that remain and the limits of McmcSettings.h before anything is
// allocated.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/BinaryStream.h"
#include "document/ExtensionArea.h"
#include "document/McmcResults.h"

namespace kavra {

class KavraDocument;

inline constexpr ChunkTag kMcmcChunkTag = MakeChunkTag("MCMC");
inline constexpr std::int32_t kMcmcChunkVersion = 1;

// Whether the settings are the ones a new document has (NaN temperature limits included).
bool IsDefaultMcmcSettings(const McmcSettings& s);
// Whether a document has anything of the Bayesian search to store.
bool DocumentHasMcmcContent(const KavraDocument& doc);

void WriteMcmcResultRecord(BinaryWriter& out, const McmcRunResult& result);
// Throws StreamError when the bytes run out and ExtensionAreaError naming the field when a count
// or a size does not fit the rest of the record or its limit.
McmcRunResult ReadMcmcResultRecord(BinaryReader& in);

// The chunk's payload, nothing for a document that does not use the search.
std::optional<std::vector<std::uint8_t>> EncodeMcmcChunk(const KavraDocument& doc);
struct McmcChunkContent {
    bool usesMcmc = false;
    McmcSettings settings;
    std::shared_ptr<const McmcRunResult> result;
};
// The whole payload; throws as ReadMcmcResultRecord, also for bytes left over.
McmcChunkContent DecodeMcmcChunk(std::span<const std::uint8_t> payload);

}  // namespace kavra
