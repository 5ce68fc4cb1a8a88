/*
 * Turns a document's Bayesian-search state into the payload bytes of its extension-area chunk and
 * back. EncodeMcmcChunk puts down a flag byte, the settings and, when there is one, the last
 * result; DecodeMcmcChunk takes them up in the same order. The fields carry no tags, so each
 * writer and its reader must visit the same fields in the same order and width. Item counts go
 * through Count before a vector gets its size, so a corrupt length throws instead of allocating.
 * Broken rules end in Bad, while running out of bytes is left to BinaryReader.
 */
#include "document/McmcChunk.h"

#include <bit>
#include <string>

#include "core/Kavrautils.h"
#include "core/TTPath.h"
#include "document/KavraDocument.h"

namespace kavra {

namespace {

// The two bits are combined in one byte: a document that has chosen the search and holds a result
// stores 3. A further bit must also join the mask in DecodeMcmcChunk, which refuses bits it does
// not know.
constexpr std::uint8_t kUsesMcmcFlag = 1;
constexpr std::uint8_t kHasResultFlag = 2;
// A path has a node per box and at most kMcmcMaxNodes free ones; this leaves room for any box list.
constexpr std::int64_t kMaxStoredPathNodes = std::int64_t{1} << 20;

// Being noreturn, a call can stand as a bare check: the code after it may rely on the condition
// having held.
[[noreturn]] void Bad(const std::string& what) {
    throw ExtensionAreaError("the \"MCMC\" chunk: " + what);
}

// A count of items of at least `itemBytes` bytes each, no larger than `limit`.
std::size_t Count(BinaryReader& in, std::size_t itemBytes, std::int64_t limit, const char* what) {
    // The stored count is signed, so a negative one is caught here, before the cast to size_t
    // could turn it into a huge length.
    const std::int32_t n = in.ReadInt32();
    if (n < 0 || n > limit) Bad(std::string(what) + ": " + std::to_string(n) + " is no count");
    // Dividing the remaining bytes avoids the overflow that multiplying n by itemBytes could
    // bring. With 100 bytes left and 8-byte items, 100 / 8 = 12 entries pass and 13 are refused.
    if (itemBytes > 0 && static_cast<std::size_t>(n) > in.Remaining() / itemBytes)
        Bad(std::string(what) + ": " + std::to_string(n) + " entries do not fit the rest of the chunk");
    return static_cast<std::size_t>(n);
}

// Stored twice in a chunk with a result: once for the document's settings and once for those the
// run used. A field added here must be added at the same place in ReadSettings, or everything
// after it is read from the wrong offset.
void WriteSettings(BinaryWriter& out, const McmcSettings& s) {
    out.WriteInt32(s.chains);
    out.WriteInt64(s.burnIn);
    out.WriteInt64(s.steps);
    out.WriteInt32(s.thin);
    out.WriteInt32(s.minNodes);
    out.WriteInt32(s.maxNodes);
    out.WriteFloat64(s.tempLow);
    out.WriteFloat64(s.tempHigh);
    out.WriteFloat64(s.modelError);
    out.WriteFloat64(s.initialTemperature);
    out.WriteInt32(s.timeBins);
    out.WriteInt32(s.tempBins);
    out.WriteInt32(s.keepPaths);
}

// The settings are plain values: whatever a document held is read back, and a run checks them.
McmcSettings ReadSettings(BinaryReader& in) {
    McmcSettings s;
    s.chains = in.ReadInt32();
    s.burnIn = in.ReadInt64();
    s.steps = in.ReadInt64();
    s.thin = in.ReadInt32();
    s.minNodes = in.ReadInt32();
    s.maxNodes = in.ReadInt32();
    s.tempLow = in.ReadFloat64();
    s.tempHigh = in.ReadFloat64();
    s.modelError = in.ReadFloat64();
    s.initialTemperature = in.ReadFloat64();
    s.timeBins = in.ReadInt32();
    s.tempBins = in.ReadInt32();
    s.keepPaths = in.ReadInt32();
    return s;
}

void WriteDoubles(BinaryWriter& out, const std::vector<double>& v) {
    out.WriteInt32(static_cast<std::int32_t>(v.size()));
    for (const double x : v) out.WriteFloat64(x);
}

// The vector gets its full length from Count before the first item is read; `limit` is the
// caller's own maximum for the field and `what` names it in the error.
std::vector<double> ReadDoubles(BinaryReader& in, std::int64_t limit, const char* what) {
    std::vector<double> v(Count(in, 8, limit, what));
    for (double& x : v) x = in.ReadFloat64();
    return v;
}

void WriteCounts(BinaryWriter& out, const std::vector<std::int64_t>& v) {
    out.WriteInt32(static_cast<std::int32_t>(v.size()));
    for (const std::int64_t x : v) out.WriteInt64(x);
}

std::vector<std::int64_t> ReadCounts(BinaryReader& in, std::int64_t limit, const char* what) {
    std::vector<std::int64_t> v(Count(in, 8, limit, what));
    for (std::int64_t& x : v) x = in.ReadInt64();
    return v;
}

// Reads back what WritePath stored: a count, then 16 bytes per node, time before temperature. A
// count of 0 gives an empty path.
TTPath ReadStoredPath(BinaryReader& in, const char* what) {
    TTPath path(Count(in, 16, kMaxStoredPathNodes, what));
    for (TTPathPoint& p : path) {
        p.time = in.ReadFloat64();
        p.temperature = in.ReadFloat64();
    }
    return path;
}

void WriteQuantities(BinaryWriter& out, const std::vector<McmcQuantity>& v) {
    out.WriteInt32(static_cast<std::int32_t>(v.size()));
    for (const McmcQuantity& q : v) {
        WriteString(out, q.name);
        out.WriteFloat64(q.value);
    }
}

std::vector<McmcQuantity> ReadQuantities(BinaryReader& in, const char* what) {
    // 12 bytes is the least an entry can take: 8 for the value and 4 for an empty name. Longer
    // names are left to the reads themselves to run out of bytes.
    std::vector<McmcQuantity> v(Count(in, 12, 1000, what));
    for (McmcQuantity& q : v) {
        q.name = ReadString(in);
        q.value = in.ReadFloat64();
    }
    return v;
}

}  // namespace

// Compares exactly the fields that WriteSettings stores, so a setting missing there would also go
// unnoticed here and the document might store no chunk for it.
bool IsDefaultMcmcSettings(const McmcSettings& s) {
    // Bit for bit, so that the NaN of "the chart's axis" compares equal to itself.
    BinaryWriter a, b;
    WriteSettings(a, s);
    WriteSettings(b, McmcSettings{});
    return a.Bytes() == b.Bytes();
}

// Any one of the three is enough: a document that has gone back to another method still stores an
// earlier result or changed settings.
bool DocumentHasMcmcContent(const KavraDocument& doc) {
    return doc.UsesMcmc() || doc.McmcResult() || !IsDefaultMcmcSettings(doc.Mcmc());
}

// Does not check that the parts agree in size. ReadMcmcResultRecord does, so a result whose rows
// or quantiles do not match its bins can be written but not read back.
void WriteMcmcResultRecord(BinaryWriter& out, const McmcRunResult& r) {
    out.WriteInt32(r.status);
    // The cast keeps all 64 bits: a seed of 2^63 or more is stored as a negative number and comes
    // back unchanged.
    out.WriteInt64(std::bit_cast<std::int64_t>(r.seed));
    WriteSettings(out, r.settings);
    const McmcPosterior& p = r.posterior;
    WriteDoubles(out, p.times);
    WriteDoubles(out, p.temperatures);
    out.WriteInt32(static_cast<std::int32_t>(p.density.size()));
    for (const auto& row : p.density) WriteCounts(out, row);
    // The order of these four pointers is the storage order; the reader's list must match it.
    for (const auto* v : {&p.q025, &p.q50, &p.q975, &p.expected}) WriteDoubles(out, *v);
    WritePath(out, p.mapPath);
    WritePath(out, p.maxLikelihoodPath);
    out.WriteFloat64(p.mapLogLikelihood);
    out.WriteFloat64(p.maxLikelihoodLogLikelihood);
    WriteCounts(out, p.nodeCounts);
    // No count precedes the acceptances, nor the proposed and accepted counters of the traces:
    // their length is kMcmcMoveKinds, so changing the number of move kinds changes the layout.
    for (const double a : p.acceptance) out.WriteFloat64(a);
    WriteQuantities(out, p.rhat);
    WriteQuantities(out, p.ess);
    out.WriteInt32(static_cast<std::int32_t>(p.predictive.size()));
    for (const McmcPredictive& d : p.predictive) {
        WriteString(out, d.datum.model);
        WriteString(out, d.datum.quantity);
        out.WriteInt32(d.datum.population);
        out.WriteFloat64(d.datum.measured);
        out.WriteFloat64(d.q025);
        out.WriteFloat64(d.q50);
        out.WriteFloat64(d.q975);
    }
    out.WriteInt32(static_cast<std::int32_t>(p.keptPaths.size()));
    for (const TTPath& path : p.keptPaths) WritePath(out, path);
    out.WriteInt64(p.recorded);
    out.WriteInt32(static_cast<std::int32_t>(p.warnings.size()));
    for (const std::string& w : p.warnings) WriteString(out, w);
    out.WriteInt32(static_cast<std::int32_t>(r.traces.size()));
    for (const McmcChainTrace& t : r.traces) {
        out.WriteInt32(t.chain);
        for (const std::int64_t n : t.proposed) out.WriteInt64(n);
        for (const std::int64_t n : t.accepted) out.WriteInt64(n);
        WriteDoubles(out, t.logLikelihood);
        out.WriteInt32(static_cast<std::int32_t>(t.nodeCount.size()));
        for (const std::int32_t k : t.nodeCount) out.WriteInt32(k);
    }
}

McmcRunResult ReadMcmcResultRecord(BinaryReader& in) {
    McmcRunResult r;
    r.status = in.ReadInt32();
    if (r.status != 1 && r.status != 2) Bad("unknown run status " + std::to_string(r.status));
    r.seed = std::bit_cast<std::uint64_t>(in.ReadInt64());
    r.settings = ReadSettings(in);
    McmcPosterior& p = r.posterior;
    p.times = ReadDoubles(in, kMcmcMaxBins, "the time bins");
    p.temperatures = ReadDoubles(in, kMcmcMaxBins, "the temperature bins");
    // A row needs at least the 4 bytes of its own count, even when it is empty.
    const std::size_t rows = Count(in, 4, kMcmcMaxBins, "the density rows");
    if (rows != p.times.size())
        Bad("the density has " + std::to_string(rows) + " rows for " + std::to_string(p.times.size()) + " time bins");
    p.density.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        p.density.push_back(ReadCounts(in, kMcmcMaxBins, "a density row"));
        if (p.density.back().size() != p.temperatures.size()) Bad("a density row does not match the temperature bins");
    }
    for (auto* v : {&p.q025, &p.q50, &p.q975, &p.expected}) {
        *v = ReadDoubles(in, kMcmcMaxBins, "the quantiles");
        if (v->size() != p.times.size()) Bad("the quantiles do not match the time bins");
    }
    p.mapPath = ReadStoredPath(in, "the maximum-posterior path");
    p.maxLikelihoodPath = ReadStoredPath(in, "the maximum-likelihood path");
    p.mapLogLikelihood = in.ReadFloat64();
    p.maxLikelihoodLogLikelihood = in.ReadFloat64();
    // One more than the node limit, because index k runs from 0 up to and including the maximum.
    p.nodeCounts = ReadCounts(in, kMcmcMaxNodes + 1, "the node counts");
    for (double& a : p.acceptance) a = in.ReadFloat64();
    p.rhat = ReadQuantities(in, "the R-hat values");
    p.ess = ReadQuantities(in, "the effective sample sizes");
    // 44 bytes is the smallest entry: two empty strings at 4 each, the population at 4 and four
    // doubles at 32.
    p.predictive.resize(Count(in, 44, kMcmcMaxRecorded, "the predicted data"));
    for (McmcPredictive& d : p.predictive) {
        d.datum.model = ReadString(in);
        d.datum.quantity = ReadString(in);
        d.datum.population = in.ReadInt32();
        d.datum.measured = in.ReadFloat64();
        d.q025 = in.ReadFloat64();
        d.q50 = in.ReadFloat64();
        d.q975 = in.ReadFloat64();
    }
    p.keptPaths.resize(Count(in, 4, kMcmcMaxRecorded, "the kept paths"));
    for (TTPath& path : p.keptPaths) path = ReadStoredPath(in, "a kept path");
    p.recorded = in.ReadInt64();
    // A bare number with no items behind it, so Count cannot check it and its range is tested by
    // hand.
    if (p.recorded < 0 || p.recorded > kMcmcMaxRecorded) Bad(std::to_string(p.recorded) + " is no count of states");
    p.warnings.resize(Count(in, 4, 1000, "the warnings"));
    for (std::string& w : p.warnings) w = ReadString(in);
    // The least a trace takes, with 4 move kinds: 4 bytes for the chain, 64 for the two sets of
    // counters and 8 for the counts of two empty traces, 76 in all.
    r.traces.resize(Count(in, 4 + 8 * 2 * kMcmcMoveKinds + 8, kMcmcMaxChains, "the chains' traces"));
    for (McmcChainTrace& t : r.traces) {
        t.chain = in.ReadInt32();
        for (std::int64_t& n : t.proposed) n = in.ReadInt64();
        for (std::int64_t& n : t.accepted) n = in.ReadInt64();
        t.logLikelihood = ReadDoubles(in, kMcmcMaxRecorded, "a chain's log-likelihood trace");
        t.nodeCount.resize(Count(in, 4, kMcmcMaxRecorded, "a chain's node-count trace"));
        for (std::int32_t& k : t.nodeCount) k = in.ReadInt32();
    }
    return r;
}

std::optional<std::vector<std::uint8_t>> EncodeMcmcChunk(const KavraDocument& doc) {
    if (!DocumentHasMcmcContent(doc)) return std::nullopt;
    BinaryWriter out;
    const McmcRunResult* result = doc.McmcResult();
    // The flag and the record below depend on the same pointer, so the byte cannot announce a
    // result that is not written.
    out.WriteUInt8(static_cast<std::uint8_t>((doc.UsesMcmc() ? kUsesMcmcFlag : 0) | (result ? kHasResultFlag : 0)));
    WriteSettings(out, doc.Mcmc());
    if (result) WriteMcmcResultRecord(out, *result);
    return out.TakeBytes();
}

McmcChunkContent DecodeMcmcChunk(std::span<const std::uint8_t> payload) {
    BinaryReader in(payload);
    McmcChunkContent c;
    const std::uint8_t flags = in.ReadUInt8();
    // An unknown bit could announce fields this reader would take for something else, so it is
    // refused: flags of 5 leave 4 after masking and throw.
    if ((flags & ~(kUsesMcmcFlag | kHasResultFlag)) != 0) Bad("unknown flags " + std::to_string(flags));
    c.usesMcmc = (flags & kUsesMcmcFlag) != 0;
    c.settings = ReadSettings(in);
    if ((flags & kHasResultFlag) != 0) c.result = std::make_shared<const McmcRunResult>(ReadMcmcResultRecord(in));
    // Leftover bytes mean that writer and reader disagree on the layout, so the values read so far
    // are not returned either.
    if (!in.AtEnd()) Bad("bytes left over after the run's result");
    return c;
}

}  // namespace kavra
