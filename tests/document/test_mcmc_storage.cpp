// The Bayesian search in the document file: its "MCMC" chunk round trip, documents that do not use
// the search written as before, damaged and newer chunks, and hostile counts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "document/DocumentExtensions.h"
#include "document/DocumentFile.h"
#include "document/McmcChunk.h"
#include "document/McmcRun.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;

namespace {

// Serialises the document in memory, so tests can compare two documents byte for byte. A non-zero
// return fails the test with the writer's problem text, but the bytes written so far are still
// returned: ASSERT macros cannot be used in a function that returns a value.
std::vector<std::uint8_t> Bytes(const KavraDocument& doc) {
    BinaryWriter out;
    std::string problem;
    EXPECT_EQ(WriteDocument(doc, out, problem), 0) << problem;
    return out.TakeBytes();
}

// Takes both times first, then both temperatures, while SetBox wants maximum time, minimum
// temperature, minimum time, maximum temperature. Box(50, 100, 60, 120) therefore becomes
// SetBox(100, 60, 50, 120). Swapping arguments compiles silently, as all four are doubles.
zorvConstraint Box(double tMin, double tMax, double TMin, double TMax) {
    zorvConstraint c;
    c.SetBox(tMax, TMin, tMin, TMax);
    c.segment.segmentType = SegmentParams::kNone;
    c.segment.halvings = 2;
    return c;
}

// The document owns the model through the unique_ptr it is given; the returned reference lets a
// test change the model's data later and must not outlive the document. The path runs through both
// boxes: 15 °C at 0 Ma lies in 10 to 20, and 90 °C at 80 Ma lies in 60 to 120 between 50 and 100
// Ma.
zorvRoThermalModel& MakeDocument(KavraDocument& doc) {
    doc.Modeler().SetConstraints({Box(0, 0, 10, 20), Box(50, 100, 60, 120)});
    auto& ro = static_cast<zorvRoThermalModel&>(doc.AddModel(std::make_unique<zorvRoThermalModel>()));
    ro.SetMeasuredRo(0.7);
    ro.SetMeasuredRoError(0.1);
    doc.SetPath({{0, 15}, {80, 90}});
    return ro;
}

// Keeps the run short enough for a unit test. tempHigh is left at its default, NaN, which is why
// settings are later compared by bits rather than with ==.
McmcSettings ShortChains() {
    McmcSettings s;
    s.tempLow = 0;
    s.chains = 2;
    s.burnIn = 100;
    s.steps = 400;
    s.thin = 4;
    s.maxNodes = 5;
    s.timeBins = 10;
    s.tempBins = 8;
    s.keepPaths = 30;
    return s;
}

// A short run of the document's own settings, kept as a run ends.
void RunAndKeep(KavraDocument& doc) {
    McmcRunOptions o;
    o.seed = 77;
    McmcRunEngine engine(doc, doc.Mcmc(), o);
    // An ASSERT in a helper leaves only the helper, not the test that called it. A caller that
    // goes on to use the result must check for it, as the round-trip test does with McmcResult().
    ASSERT_EQ(engine.SetupError(), "");
    const McmcOutcome out = engine.Run();
    ASSERT_EQ(out.error, "");
    // The result carries its own seed and the settings as the engine reports them, so it stays
    // readable even if the document's settings are edited afterwards.
    doc.EndMcmcRun(MakeMcmcRunResult(out, o.seed, engine.Settings()));
}

// NaN never equals itself, so == would fail on a value that was stored perfectly. Comparing bytes
// accepts an identical NaN and also tells 0.0 from -0.0.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Fields that may hold NaN go through SameBits; the others use ==, for vectors element by element.
// A vector that gains NaN values must move to the bitwise comparison, or equal results will be
// reported as different.
void ExpectSameResult(const McmcRunResult& a, const McmcRunResult& b) {
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.settings.chains, b.settings.chains);
    EXPECT_TRUE(SameBits(a.settings.tempHigh, b.settings.tempHigh));
    const McmcPosterior &p = a.posterior, &q = b.posterior;
    EXPECT_EQ(p.times, q.times);
    EXPECT_EQ(p.temperatures, q.temperatures);
    EXPECT_EQ(p.density, q.density);
    // Stops before the loop could index past the shorter result. The loop also reads q025, q975
    // and expected with this size, so the four vectors must be equally long within a result.
    ASSERT_EQ(p.q50.size(), q.q50.size());
    for (std::size_t i = 0; i < p.q50.size(); ++i) {
        EXPECT_TRUE(SameBits(p.q025[i], q.q025[i]));
        EXPECT_TRUE(SameBits(p.q50[i], q.q50[i]));
        EXPECT_TRUE(SameBits(p.q975[i], q.q975[i]));
        EXPECT_TRUE(SameBits(p.expected[i], q.expected[i]));
    }
    EXPECT_EQ(p.mapPath, q.mapPath);
    EXPECT_EQ(p.maxLikelihoodPath, q.maxLikelihoodPath);
    EXPECT_EQ(p.mapLogLikelihood, q.mapLogLikelihood);
    EXPECT_EQ(p.nodeCounts, q.nodeCounts);
    for (std::size_t m = 0; m < kMcmcMoveKinds; ++m) EXPECT_TRUE(SameBits(p.acceptance[m], q.acceptance[m]));
    // The same index also reads ess, so each R-hat entry needs an ess entry at its position.
    ASSERT_EQ(p.rhat.size(), q.rhat.size());
    for (std::size_t i = 0; i < p.rhat.size(); ++i) {
        EXPECT_EQ(p.rhat[i].name, q.rhat[i].name);
        EXPECT_TRUE(SameBits(p.rhat[i].value, q.rhat[i].value));
        EXPECT_TRUE(SameBits(p.ess[i].value, q.ess[i].value));
    }
    ASSERT_EQ(p.predictive.size(), q.predictive.size());
    for (std::size_t i = 0; i < p.predictive.size(); ++i) {
        EXPECT_EQ(p.predictive[i].datum.model, q.predictive[i].datum.model);
        EXPECT_EQ(p.predictive[i].datum.quantity, q.predictive[i].datum.quantity);
        EXPECT_EQ(p.predictive[i].q975, q.predictive[i].q975);
    }
    EXPECT_EQ(p.keptPaths, q.keptPaths);
    EXPECT_EQ(p.recorded, q.recorded);
    EXPECT_EQ(p.warnings, q.warnings);
    ASSERT_EQ(a.traces.size(), b.traces.size());
    for (std::size_t c = 0; c < a.traces.size(); ++c) {
        EXPECT_EQ(a.traces[c].chain, b.traces[c].chain);
        EXPECT_EQ(a.traces[c].proposed, b.traces[c].proposed);
        EXPECT_EQ(a.traces[c].accepted, b.traces[c].accepted);
        EXPECT_EQ(a.traces[c].logLikelihood, b.traces[c].logLikelihood);
        EXPECT_EQ(a.traces[c].nodeCount, b.traces[c].nodeCount);
    }
}

// A small result made by hand, with the NaN a run leaves where no path reaches a time bin.
McmcRunResult HandMadeResult() {
    McmcRunResult r;
    r.status = 2;
    // The top bit is set, so the value does not fit a signed 64-bit integer as a positive number.
    // It shows that all 64 bits survive the signed write.
    r.seed = 0xfedcba9876543210ULL;
    r.settings = ShortChains();
    McmcPosterior& p = r.posterior;
    // The sizes and counts agree with each other: two time bins give two density rows of two
    // temperature bins, each row sums to 4, nodeCounts sums to 4, and two traces with two
    // likelihoods each make the 4 recorded states.
    p.times = {25, 75};
    p.temperatures = {50, 150};
    p.density = {{3, 1}, {0, 4}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    p.q025 = {40, nan};
    p.q50 = {50, nan};
    p.q975 = {60, nan};
    p.expected = {51, nan};
    p.mapPath = {{0, 15}, {100, 90}};
    p.maxLikelihoodPath = {{0, 12}, {40, 70}, {100, 95}};
    p.mapLogLikelihood = -3.5;
    p.maxLikelihoodLogLikelihood = -2.25;
    p.nodeCounts = {2, 2};
    p.acceptance = {0.3, 0.4, nan, 0.1};
    p.rhat = {{"logLikelihood", 1.01}, {"k", nan}};
    p.ess = {{"logLikelihood", 120}, {"k", nan}};
    p.predictive = {{{"Ro", "ro", -1, 0.7}, 0.6, 0.7, 0.8}};
    p.keptPaths = {p.mapPath, p.maxLikelihoodPath};
    p.recorded = 4;
    p.warnings = {"R-hat of k is 1.2"};
    r.traces = {{0, {1, 2, 3, 4}, {1, 1, 0, 1}, {-4.0, -3.5}, {0, 1}}, {1, {}, {}, {-5.0, -3.75}, {1, 0}}};
    return r;
}

// Builds a chunk payload without a document holding the result. The flags byte 3 says that the
// search is used and a result follows; then come the settings, taken from a real settings-only
// chunk minus its own flags byte, and last the result record.
std::vector<std::uint8_t> Payload(const McmcRunResult& r) {
    BinaryWriter w;
    w.WriteUInt8(3);
    KavraDocument settingsOnly;
    settingsOnly.SetUsesMcmc(true);
    const auto head = EncodeMcmcChunk(settingsOnly);
    EXPECT_TRUE(head.has_value());
    w.WriteBytes(std::span(*head).subspan(1));
    WriteMcmcResultRecord(w, r);
    return w.TakeBytes();
}

}  // namespace

// A chunk is written when either the method or a setting differs from the default, and comparing
// whole files proves that nothing else in the document moves.
TEST(McmcStorageTest, OnlyDocumentsThatUseTheSearchHaveTheChunk) {
    KavraDocument doc;
    MakeDocument(doc);
    const auto plain = Bytes(doc);
    EXPECT_TRUE(BuildDocumentExtensions(doc).Empty());
    // Choosing Monte Carlo again with the settings untouched writes the document as before.
    doc.SetUsesMcmc(true);
    EXPECT_NE(Bytes(doc), plain);
    doc.SetUsesMcmc(false);
    EXPECT_EQ(Bytes(doc), plain);

    // Settings alone: a chunk, read back exactly, the chart's axis (NaN) included.
    struct Case {
        const char* what;
        bool usesMcmc;
        McmcSettings settings;
    };
    McmcSettings changed = ShortChains();
    changed.modelError = 0.05;
    changed.initialTemperature = 3.5;
    // Larger than 2^32 (4294967296), so a 32-bit field anywhere on the way would cut it and fail
    // the comparison below.
    changed.burnIn = 123456789012LL;
    McmcSettings high;
    // A finite upper temperature, against the NaN that the other two cases keep, so both forms are
    // stored and read.
    high.tempHigh = 180;
    for (const Case& c : {Case{"method only", true, McmcSettings{}}, Case{"settings with Monte Carlo", false, changed},
                          Case{"both", true, high}}) {
        SCOPED_TRACE(c.what);
        KavraDocument d;
        MakeDocument(d);
        d.SetUsesMcmc(c.usesMcmc);
        d.Mcmc() = c.settings;
        const auto bytes = Bytes(d);
        ASSERT_NE(BuildDocumentExtensions(d).Find(kMcmcChunkTag), nullptr);
        KavraDocument back;
        BinaryReader in(bytes);
        const DocumentLoadResult r = ReadDocument(in, back);
        ASSERT_TRUE(r.complete) << r.problem;
        EXPECT_TRUE(r.notice.empty());
        EXPECT_EQ(back.UsesMcmc(), c.usesMcmc);
        EXPECT_EQ(back.Mcmc().burnIn, c.settings.burnIn);
        EXPECT_EQ(back.Mcmc().modelError, c.settings.modelError);
        EXPECT_TRUE(SameBits(back.Mcmc().tempLow, c.settings.tempLow));
        EXPECT_TRUE(SameBits(back.Mcmc().tempHigh, c.settings.tempHigh));
        EXPECT_EQ(back.McmcResult(), nullptr);
        // Writing the loaded document again must give the same bytes, which also covers settings
        // not compared one by one above.
        EXPECT_EQ(Bytes(back), bytes);
    }
}

// Follows one result from a real run through save, load and later changes of data, then sends a
// hand-made one straight through the decoder to cover values a short run may not produce.
TEST(McmcStorageTest, ARunsResultRoundTripsByteExactAndStaysTiedToItsData) {
    KavraDocument doc;
    zorvRoThermalModel& ro = MakeDocument(doc);
    doc.SetUsesMcmc(true);
    doc.Mcmc() = ShortChains();
    RunAndKeep(doc);
    ASSERT_NE(doc.McmcResult(), nullptr);
    const auto bytes = Bytes(doc);

    KavraDocument back;
    BinaryReader in(bytes);
    ASSERT_TRUE(ReadDocument(in, back).complete);
    ASSERT_NE(back.McmcResult(), nullptr);
    ExpectSameResult(*back.McmcResult(), *doc.McmcResult());
    EXPECT_EQ(Bytes(back), bytes);
    // Read with its models, the result is theirs until their data change.
    EXPECT_FALSE(back.RunResultsOutOfDate());
    // Goes through the loaded document's model, not the original's. Changing the measured value
    // from 0.7 to 0.9 must be noticed although the result itself was never touched.
    static_cast<zorvRoThermalModel&>(back.Model(0)).SetMeasuredRo(0.9);
    EXPECT_TRUE(back.RunResultsOutOfDate());

    // A hand-made result with NaN quantiles and a 64-bit seed comes back bit for bit.
    const McmcRunResult hand = HandMadeResult();
    const McmcChunkContent content = DecodeMcmcChunk(Payload(hand));
    EXPECT_TRUE(content.usesMcmc);
    ASSERT_NE(content.result, nullptr);
    ExpectSameResult(*content.result, hand);

    // A Monte Carlo run's results replace it: the chunk keeps only the settings.
    ro.SetMeasuredRo(0.7);
    // Drops the result but not the choice of method, so a chunk is still written and UsesMcmc()
    // comes back true with no result.
    doc.ClearRunResults();
    KavraDocument cleared;
    const auto clearedBytes = Bytes(doc);
    BinaryReader in2(clearedBytes);
    ASSERT_TRUE(ReadDocument(in2, cleared).complete);
    EXPECT_EQ(cleared.McmcResult(), nullptr);
    EXPECT_TRUE(cleared.UsesMcmc());
}

TEST(McmcStorageTest, ADamagedChunkOpensTheDocumentWithoutTheAreaAndWarns) {
    KavraDocument doc;
    MakeDocument(doc);
    doc.SetUsesMcmc(true);
    doc.Mcmc() = ShortChains();
    RunAndKeep(doc);
    const auto bytes = Bytes(doc);
    BinaryWriter area;
    WriteExtensionArea(area, BuildDocumentExtensions(doc));
    // The extension area is the last thing in the file, so writing the same area alone gives its
    // length and hence its start. Anything written after it would make this offset wrong.
    const std::size_t areaStart = bytes.size() - area.Size();

    // What precedes the area must survive, here the model and the path, while nothing from the
    // area may be half applied: no method choice, no result and no stored extensions.
    auto expectWithoutArea = [&](std::span<const std::uint8_t> file, const std::string& what) {
        SCOPED_TRACE(what);
        KavraDocument back;
        BinaryReader in(file);
        const DocumentLoadResult r = ReadDocument(in, back);
        EXPECT_FALSE(r.complete);
        EXPECT_TRUE(r.extensionsLeftOut);
        EXPECT_NE(r.problem.find("extension area"), std::string::npos) << r.problem;
        EXPECT_EQ(back.ModelCount(), 1u);
        EXPECT_EQ(back.Path(), doc.Path());
        EXPECT_FALSE(back.UsesMcmc());
        EXPECT_EQ(back.McmcResult(), nullptr);
        EXPECT_TRUE(back.Extensions().Empty());
    };
    // Tries each byte position in the first 120 bytes, where the headers are, then one in 37 to
    // keep the test quick. The first cut leaves no byte of the area at all, and even that must
    // count as damage.
    for (std::size_t cut = areaStart; cut < bytes.size(); cut += cut < areaStart + 120 ? 1 : 37)
        expectWithoutArea(std::span(bytes).first(cut), "cut at " + std::to_string(cut));

    // The chunk's own length says it ends earlier: its record runs out inside the chunk.
    auto shortened = bytes;
    // The area has an 8-byte header and the chunk a 16-byte one with its length at offset 8.
    // Taking all remaining bytes as payload holds only because this document has a single chunk.
    const std::size_t lengthAt = areaStart + 8 + 8;
    const std::size_t payloadBytes = bytes.size() - areaStart - 8 - 16;
    // The length is little-endian and only its low three bytes are rewritten, enough for payloads
    // below 16 MiB. A payload of 1000 bytes would become 991, stored as DF 03 00. The same nine
    // bytes leave the file, so the area's framing still agrees and only the record inside runs
    // short.
    shortened[lengthAt] = static_cast<std::uint8_t>((payloadBytes - 9) & 0xff);
    shortened[lengthAt + 1] = static_cast<std::uint8_t>((payloadBytes - 9) >> 8 & 0xff);
    shortened[lengthAt + 2] = static_cast<std::uint8_t>((payloadBytes - 9) >> 16 & 0xff);
    shortened.resize(shortened.size() - 9);
    expectWithoutArea(shortened, "chunk shortened");
    KavraDocument back;
    BinaryReader in(shortened);
    // The message must name the chunk as well, so a user can tell which part was lost.
    EXPECT_NE(ReadDocument(in, back).problem.find("MCMC"), std::string::npos);

    // Monte Carlo results read before a damaged area are kept, tied to the models read with them,
    // and shown out of date: the area may have held the note that they were.
    KavraDocument withRun;
    MakeDocument(withRun);
    withRun.SetUsesMcmc(true);
    // Begins and ends a run with nothing computed between, which is enough for the document to
    // hold results. UsesMcmc was set so that there is an area to damage.
    withRun.BeginRun();
    withRun.EndRun(kStatusTerminated);
    auto runBytes = Bytes(withRun);
    runBytes.pop_back();
    KavraDocument runBack;
    BinaryReader runIn(runBytes);
    EXPECT_TRUE(ReadDocument(runIn, runBack).extensionsLeftOut);
    ASSERT_TRUE(runBack.Modeler().HasResults());
    EXPECT_TRUE(runBack.RunResultsOutOfDate());

    // Through the file, the user is told and the document still opens.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kavra_mcmc_damaged.kvr";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(shortened.data()), static_cast<std::streamsize>(shortened.size()));
    }
    KavraDocument opened;
    const DocumentLoadResult r = LoadDocumentFile(file, opened, {true, false});
    std::filesystem::remove(file);
    EXPECT_TRUE(r.opened);
    EXPECT_NE(r.message.find("read only in part"), std::string::npos) << r.message;
    EXPECT_EQ(opened.ModelCount(), 1u);
}

TEST(McmcStorageTest, ANewerChunkIsKeptUnreadWithANotice) {
    KavraDocument doc;
    MakeDocument(doc);
    ExtensionArea future;
    // Three bytes of 9 are no valid payload for the current version. The load can succeed only if
    // the version is checked before the payload is decoded.
    future.Set({kMcmcChunkTag, kMcmcChunkVersion + 1, {9, 9, 9}});
    future.Set({MakeChunkTag("BAYZ"), 1, {1}});
    doc.SetExtensions(future);
    const auto bytes = Bytes(doc);
    KavraDocument back;
    BinaryReader in(bytes);
    const DocumentLoadResult r = ReadDocument(in, back);
    ASSERT_TRUE(r.complete) << r.problem;
    EXPECT_NE(r.notice.find("\"MCMC\" version 2"), std::string::npos) << r.notice;
    EXPECT_NE(r.notice.find("\"BAYZ\" version 1"), std::string::npos) << r.notice;
    EXPECT_FALSE(back.UsesMcmc());
    EXPECT_EQ(back.McmcResult(), nullptr);
    // Saving again must not lose chunks this version cannot read.
    EXPECT_EQ(Bytes(back), bytes);
}

TEST(McmcStorageTest, HostileRecordsAreRefusedWithoutHugeAllocations) {
    const McmcRunResult hand = HandMadeResult();
    const auto good = Payload(hand);
    // Every cut of a good payload is refused, never read as something else.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Accepts an exception of any type, because a cut can fall anywhere in the record; the
        // table at the end demands ExtensionAreaError.
        EXPECT_ANY_THROW((void)DecodeMcmcChunk(std::span(good).first(cut)));
    }

    KavraDocument settingsOnly;
    settingsOnly.SetUsesMcmc(true);
    const auto head = *EncodeMcmcChunk(settingsOnly);
    // The payload up to the record's first count: flags with a result, settings, status, seed, settings.
    auto start = [&](std::int32_t status = 1) {
        BinaryWriter w;
        w.WriteUInt8(3);
        w.WriteBytes(std::span(head).subspan(1));
        w.WriteInt32(status);
        w.WriteInt64(5);
        w.WriteBytes(std::span(head).subspan(1));
        return w;
    };
    // Takes the writer by value, so each case extends its own copy. The zeros give the decoder
    // bytes to read after the counts, so a case is refused for its count and not merely because
    // the payload ends.
    auto withTail = [](BinaryWriter w, std::initializer_list<std::int32_t> counts, std::size_t zeros) {
        for (const std::int32_t n : counts) w.WriteInt32(n);
        w.WriteZeros(zeros);
        return w.TakeBytes();
    };
    McmcRunResult noTraces = hand;
    noTraces.traces.clear();
    // With no traces the record ends in their count, so lastCount can replace the final four
    // bytes, lowest byte first: -2 becomes FE FF FF FF. A field added after the traces would break
    // this.
    const auto endsWithTraceCount = Payload(noTraces);
    auto lastCount = [&](std::int32_t n) {
        auto p = endsWithTraceCount;
        for (int b = 0; b < 4; ++b)
            p[p.size() - 4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(n >> (8 * b));
        return p;
    };
    // One time bin at 50, no temperature bins and one density row are all consistent; the fault is
    // the row's own length, 0x7fffffff entries with only 64 bytes left.
    const auto rowBeyond = [&] {
        BinaryWriter w = start();
        w.WriteInt32(1);
        w.WriteFloat64(50);
        w.WriteInt32(0);
        w.WriteInt32(1);
        w.WriteInt32(0x7fffffff);
        w.WriteZeros(64);
        return w.TakeBytes();
    }();
    auto leftOver = good;
    leftOver.push_back(0);
    auto flags = good;
    // Keeps both known bits of 3 and adds 0x80, so only the unknown bit can be the reason for
    // refusal.
    flags[0] = 0x83;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> payload;
    };
    // Counts are written in record order: time bins, temperature bins, density rows, then the
    // length of a row. The case beyond the bin limit supplies enough zeros for all its 8-byte
    // values, so the limit itself must refuse it and not the shortage of bytes.
    const Case cases[] = {
        {"unknown flags", flags},
        {"bytes left over", leftOver},
        {"unknown status", withTail(start(7), {0, 0, 0}, 64)},
        {"negative time bins", withTail(start(), {-1}, 64)},
        {"time bins beyond the chunk", withTail(start(), {0x7fffffff}, 64)},
        {"time bins beyond the limit", withTail(start(), {kMcmcMaxBins + 1}, 8 * (kMcmcMaxBins + 2))},
        {"density rows other than time bins", withTail(start(), {0, 0, 1, 0}, 64)},
        {"density row beyond the chunk", rowBeyond},
        {"traces beyond the chunk", lastCount(0x7fffffff)},
        {"traces beyond the limit", lastCount(kMcmcMaxChains + 1)},
        {"negative traces", lastCount(-2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW((void)DecodeMcmcChunk(c.payload), ExtensionAreaError);
    }
}
