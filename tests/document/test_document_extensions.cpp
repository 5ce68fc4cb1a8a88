// The document's extension area: the chunk list, its bounded reader, the He damage chunk, unknown
// chunks kept in their place, and documents without new content written exactly as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "document/DocumentExtensions.h"
#include "document/DocumentFile.h"
#include "document/ModelKinds.h"
#include "document/NewModels.h"
#include "he/Zorvhedamagerecord.h"
#include "he/Zorvhethermalmodel.h"

using namespace kavra;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Bytes(const KavraDocument& doc) {
    BinaryWriter out;
    std::string problem;
    EXPECT_EQ(WriteDocument(doc, out, problem), 0) << problem;
    return out.TakeBytes();
}

std::vector<std::uint8_t> AreaBytes(const ExtensionArea& area) {
    BinaryWriter out;
    WriteExtensionArea(out, area);
    return out.TakeBytes();
}

zorvHeThermalModel& He(KavraDocument& doc, std::size_t i) {
    return dynamic_cast<zorvHeThermalModel&>(doc.Model(i));
}

// He, AFT, He: the chunk pairs its entries with the He models only.
void MakeDocument(KavraDocument& doc) {
    const zorvPrefs prefs;
    doc.AddModel(MakeNewModel(ModelKind::He, prefs));
    doc.AddModel(MakeNewModel(ModelKind::AFT, prefs));
    doc.AddModel(MakeNewModel(ModelKind::He, prefs));
    doc.SetPath({{0, 10}, {60, 110}});
}

HeDamageSettings Rdaam() {
    HeDamageSettings s;
    s.damageModel = kDamageRdaam;
    s.rmr0 = 0.79;
    EXPECT_TRUE(SetDamageParameter(s, kDamageRdaam, "L", 8.1e-4));
    // A constant of the model not chosen is kept too.
    EXPECT_TRUE(SetDamageParameter(s, kDamageZrdaam, "Ba", 6e-19));
    return s;
}

HeDamageSettings Zrdaam() {
    HeDamageSettings s;
    s.damageModel = kDamageZrdaam;
    EXPECT_TRUE(SetDamageParameter(s, kDamageRdaam, "kappa", 0.3));
    return s;
}

std::int32_t VersionOf(const std::vector<std::uint8_t>& bytes, const KavraDocument& doc) {
    BinaryWriter models;
    models.WriteInt32(static_cast<std::int32_t>(doc.ModelCount()));
    for (std::size_t i = 0; i < doc.ModelCount(); ++i) EXPECT_EQ(doc.Model(i).SaveToStream(models), 0);
    BinaryReader in(std::span<const std::uint8_t>(bytes).subspan(models.Size()));
    return in.ReadInt32();
}

}  // namespace

TEST(ExtensionArea, ChunksAreWrittenAsTaggedLengthPrefixedRecords) {
    ExtensionArea area;
    area.Set({MakeChunkTag("ABCD"), 7, {1, 2, 3}});
    area.Set({MakeChunkTag("WXYZ"), 1, {}});
    const auto bytes = AreaBytes(area);
    const std::vector<std::uint8_t> expected{'K', 'V', 'X', '1', 2, 0, 0, 0,                                   //
                                             'A', 'B', 'C', 'D', 7, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3,  //
                                             'W', 'X', 'Y', 'Z', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    BinaryReader in(bytes);
    EXPECT_EQ(ReadExtensionArea(in), area);
    EXPECT_TRUE(in.AtEnd());

    // Set replaces in place; Remove drops.
    area.Set({MakeChunkTag("ABCD"), 8, {9}});
    EXPECT_EQ(area.chunks.front().version, 8);
    EXPECT_EQ(area.chunks.size(), 2u);
    area.Remove(MakeChunkTag("ABCD"));
    ASSERT_EQ(area.chunks.size(), 1u);
    EXPECT_EQ(ChunkTagText(area.chunks.front().tag), "WXYZ");
}

TEST(ExtensionArea, HostileAreasAreRefusedWithoutHugeAllocations) {
    auto area = [](std::int32_t count, std::string_view tag, std::int64_t length, std::size_t payload) {
        BinaryWriter w;
        w.WriteBytes(kExtensionAreaMagic);
        w.WriteInt32(count);
        w.WriteBytes(std::span(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()));
        w.WriteInt32(1);
        w.WriteInt64(length);
        w.WriteZeros(payload);
        return w.TakeBytes();
    };
    std::vector<std::uint8_t> repeated = area(2, "HEDX", 0, 0);
    const std::vector<std::uint8_t> again(repeated.begin() + 8, repeated.end());
    repeated.insert(repeated.end(), again.begin(), again.end());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"no magic", {'K', 'V', 'X', '2', 0, 0, 0, 0}},
        {"negative count", area(-1, "ABCD", 0, 0)},
        {"count beyond the file", area(0x7fffffff, "ABCD", 0, 0)},
        {"unprintable tag", area(1, std::string_view("AB\0D", 4), 0, 0)},
        {"negative length", area(1, "ABCD", -1, 0)},
        {"length beyond the file", area(1, "ABCD", std::int64_t{1} << 62, 16)},
        {"length one past the payload", area(1, "ABCD", 17, 16)},
        {"repeated tag", repeated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinaryReader in(c.bytes);
        bool refused = false;
        try {
            (void)ReadExtensionArea(in);
        } catch (const ExtensionAreaError&) {
            refused = true;
        } catch (const StreamError&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
    }
}

TEST(DocumentExtensions, DocumentsWithoutNewContentStayVersionThreeByteForByte) {
    // A stored example document reads and writes the same bytes, as version 3.
    const fs::path example = fs::path(KAVRA_TEST_DATA_DIR) / ".." / ".." / "examples" / "he-ro-sample.kvr";
    const std::vector<std::uint8_t> stored = ReadFileBytes(example);
    KavraDocument doc;
    BinaryReader in(stored);
    const DocumentLoadResult r = ReadDocument(in, doc);
    ASSERT_TRUE(r.complete) << r.problem;
    EXPECT_EQ(r.version, kDocumentVersion);
    EXPECT_TRUE(doc.Extensions().Empty());
    EXPECT_EQ(Bytes(doc), stored);

    // A He model switched to RDAAM and back to the fixed calibration leaves no trace.
    KavraDocument fresh;
    MakeDocument(fresh);
    const auto before = Bytes(fresh);
    EXPECT_EQ(VersionOf(before, fresh), 3);
    ASSERT_TRUE(He(fresh, 0).SetDamageSettings(Rdaam()));
    EXPECT_EQ(VersionOf(Bytes(fresh), fresh), 4);
    ASSERT_TRUE(He(fresh, 0).SetDamageSettings(HeDamageSettings{}));
    EXPECT_EQ(Bytes(fresh), before);
}

TEST(DocumentExtensions, DamageSettingsRoundTripByteExactAsVersionFour) {
    KavraDocument doc;
    MakeDocument(doc);
    ASSERT_TRUE(He(doc, 0).SetDamageSettings(Rdaam()));
    ASSERT_TRUE(He(doc, 2).SetDamageSettings(Zrdaam()));
    const auto bytes = Bytes(doc);
    EXPECT_EQ(VersionOf(bytes, doc), kDocumentVersionExtensions);

    KavraDocument back;
    BinaryReader in(bytes);
    const DocumentLoadResult r = ReadDocument(in, back);
    ASSERT_TRUE(r.complete) << r.problem;
    EXPECT_EQ(r.version, 4);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(He(back, 0).Params().Damage(), Rdaam());
    EXPECT_EQ(He(back, 2).Params().Damage(), Zrdaam());
    ASSERT_EQ(back.Extensions().chunks.size(), 1u);
    EXPECT_EQ(ChunkTagText(back.Extensions().chunks[0].tag), "HEDM");
    EXPECT_EQ(Bytes(back), bytes);

    // Readied as the desktop readies it, the damage model keeps its mineral.
    He(back, 2).Prepare();
    EXPECT_EQ(He(back, 2).Params().Minerals().CurrentIndex(), zorvHeMinerals::kZircon);
    He(back, 0).Prepare();
    EXPECT_EQ(He(back, 0).Params().Minerals().CurrentIndex(), zorvHeMinerals::kApatite);
}

// Results made from other data than the models hold say so in the file, and come back out of date.
TEST(DocumentExtensions, ResultsOutOfDateAreNotedInTheSavedDocument) {
    KavraDocument doc;
    MakeDocument(doc);
    doc.BeginRun();
    doc.EndRun(kStatusTerminated);
    ASSERT_TRUE(doc.Modeler().HasResults());
    const auto current = Bytes(doc);
    EXPECT_EQ(VersionOf(current, doc), 3);

    He(doc, 0).SetMeasuredAge(42.0);
    ASSERT_TRUE(doc.RunResultsOutOfDate());
    const auto stale = Bytes(doc);
    EXPECT_EQ(VersionOf(stale, doc), kDocumentVersionExtensions);

    KavraDocument back;
    BinaryReader in(stale);
    const DocumentLoadResult r = ReadDocument(in, back);
    ASSERT_TRUE(r.complete) << r.problem;
    // Read back, the models hold what they held when saved; the note alone says the results
    // came from other data.
    EXPECT_TRUE(back.RunResultsOutOfDate());
    EXPECT_EQ(Bytes(back), stale);
    // A new run's results are current, and the note goes.
    back.BeginRun();
    back.EndRun(kStatusCompleted);
    EXPECT_FALSE(back.RunResultsOutOfDate());
    EXPECT_TRUE(back.Extensions().Find(MakeChunkTag("RSOD")) != nullptr);
    EXPECT_EQ(BuildDocumentExtensions(back).Find(MakeChunkTag("RSOD")), nullptr);

    // A document that reads the note with something in it is damaged.
    KavraDocument bad;
    std::vector<std::uint8_t> damaged = stale;
    const std::size_t at = damaged.size() - 8;  // the chunk's payload length, 0
    damaged[at] = 1;
    damaged.push_back(0);
    BinaryReader badIn(damaged);
    EXPECT_FALSE(ReadDocument(badIn, bad).complete);
}

TEST(DocumentExtensions, UnknownChunksAreKeptInTheirPlaceAndWrittenBack) {
    KavraDocument doc;
    MakeDocument(doc);
    ExtensionArea kept;
    kept.Set({MakeChunkTag("BAYZ"), 3, {1, 2, 3, 4, 5}});
    // As if read from a file written by a later program: the unknown chunk comes first.
    doc.SetExtensions(kept);
    ASSERT_TRUE(He(doc, 2).SetDamageSettings(Rdaam()));
    const auto bytes = Bytes(doc);

    KavraDocument back;
    BinaryReader in(bytes);
    ASSERT_TRUE(ReadDocument(in, back).complete);
    ASSERT_EQ(back.Extensions().chunks.size(), 2u);
    EXPECT_EQ(back.Extensions().chunks[0], kept.chunks[0]);
    EXPECT_EQ(ChunkTagText(back.Extensions().chunks[1].tag), "HEDM");
    EXPECT_EQ(Bytes(back), bytes);

    // The damage model switched off: the unknown chunk alone keeps the area, where it was.
    ASSERT_TRUE(He(back, 2).SetDamageSettings(HeDamageSettings{}));
    const auto without = Bytes(back);
    KavraDocument third;
    BinaryReader in3(without);
    ASSERT_TRUE(ReadDocument(in3, third).complete);
    EXPECT_EQ(third.Extensions(), kept);

    // A He damage chunk of a version this program does not read stays as it came.
    KavraDocument newer;
    MakeDocument(newer);
    ExtensionArea future;
    future.Set({MakeChunkTag("HEDM"), 99, {7, 7}});
    newer.SetExtensions(future);
    const auto newerBytes = Bytes(newer);
    KavraDocument newerBack;
    BinaryReader in4(newerBytes);
    ASSERT_TRUE(ReadDocument(in4, newerBack).complete);
    EXPECT_EQ(He(newerBack, 0).Params().Damage(), HeDamageSettings{});
    EXPECT_EQ(newerBack.Extensions(), future);
    EXPECT_EQ(Bytes(newerBack), newerBytes);
}

TEST(DocumentExtensions, ADamagedAreaOpensTheDocumentWithoutIt) {
    KavraDocument doc;
    MakeDocument(doc);
    ASSERT_TRUE(He(doc, 0).SetDamageSettings(Rdaam()));
    doc.SetExtensions({{{MakeChunkTag("BAYZ"), 1, {1, 2}}}});
    const auto bytes = Bytes(doc);
    const std::size_t areaStart = bytes.size() - AreaBytes(BuildDocumentExtensions(doc)).size();

    auto expectWithoutArea = [&](std::span<const std::uint8_t> file, const std::string& what) {
        SCOPED_TRACE(what);
        KavraDocument back;
        BinaryReader in(file);
        const DocumentLoadResult r = ReadDocument(in, back);
        EXPECT_FALSE(r.complete);
        EXPECT_NE(r.problem.find("extension area"), std::string::npos) << r.problem;
        // Everything before the area stands; nothing of it was applied or kept.
        EXPECT_EQ(back.ModelCount(), 3u);
        EXPECT_EQ(back.Path(), doc.Path());
        EXPECT_EQ(He(back, 0).Params().Damage(), HeDamageSettings{});
        EXPECT_TRUE(back.Extensions().Empty());
    };
    // Every cut in the heads, then through the payloads in steps.
    for (std::size_t cut = areaStart; cut < bytes.size(); cut += cut < areaStart + 48 ? 1 : 29)
        expectWithoutArea(std::span(bytes).first(cut), "cut at " + std::to_string(cut));
    expectWithoutArea(std::span(bytes).first(bytes.size() - 1), "last byte missing");

    // A He damage chunk for another number of He models than the document has.
    KavraDocument one;
    one.AddModel(MakeNewModel(ModelKind::He, zorvPrefs{}));
    ASSERT_TRUE(He(one, 0).SetDamageSettings(Rdaam()));
    auto inconsistent = Bytes(one);
    const auto hedm = AreaBytes(BuildDocumentExtensions(one));
    // The HEDM payload starts with its He model count, after the 8-byte area head and 16-byte chunk head.
    const std::size_t countAt = inconsistent.size() - hedm.size() + 8 + 16;
    inconsistent[countAt] = 2;
    KavraDocument back;
    BinaryReader in(inconsistent);
    const DocumentLoadResult r = ReadDocument(in, back);
    EXPECT_FALSE(r.complete);
    EXPECT_NE(r.problem.find("HEDM"), std::string::npos) << r.problem;
    EXPECT_EQ(He(back, 0).Params().Damage(), HeDamageSettings{});
}

TEST(HeDamageRecord, ShortConstantListsTakeDefaultsAndBadBytesAreRefused) {
    BinaryWriter w;
    w.WriteInt32(kDamageRdaam);
    w.WriteFloat64(0.7);
    w.WriteUInt8(0);
    w.WriteFloat64(8.3e-3);
    w.WriteInt32(2);  // C0, C1 only
    w.WriteFloat64(1.5);
    w.WriteFloat64(2.5);
    w.WriteInt32(0);
    BinaryReader in(w.Bytes());
    const HeDamageSettings s = ReadDamageSettings(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(s.rmr0, 0.7);
    EXPECT_EQ(s.rdaam.C0, 1.5);
    EXPECT_EQ(s.rdaam.C1, 2.5);
    EXPECT_EQ(s.rdaam.C2, RdaamParams{}.C2);
    EXPECT_EQ(s.zrdaam, ZrdaamParams{});
    EXPECT_FALSE(s.kappaGiven);

    auto settingsBytes = [](std::int32_t model, std::uint8_t flag, std::int32_t rdaamCount) {
        BinaryWriter b;
        b.WriteInt32(model);
        b.WriteFloat64(0.8);
        b.WriteUInt8(flag);
        b.WriteFloat64(8.3e-3);
        b.WriteInt32(rdaamCount);
        // A hostile count comes with a few values only.
        for (std::int32_t i = 0; i < std::min(rdaamCount, 21); ++i) b.WriteFloat64(1.0);
        b.WriteInt32(0);
        return b.TakeBytes();
    };
    for (const auto& bad : {settingsBytes(3, 0, 0), settingsBytes(-1, 0, 0), settingsBytes(1, 2, 0),
                            settingsBytes(1, 0, 21), settingsBytes(1, 0, 0x7fffffff)}) {
        BinaryReader b(bad);
        EXPECT_THROW((void)ReadDamageSettings(b), StreamError);
    }
}

TEST(HeDamageRecord, CopiesOfAModelCarryItsDamageSettings) {
    auto model = MakeNewModel(ModelKind::He, zorvPrefs{});
    ASSERT_TRUE(dynamic_cast<zorvHeThermalModel&>(*model).SetDamageSettings(Zrdaam()));
    const auto copy = CopyModel(*model);
    ASSERT_TRUE(copy);
    EXPECT_EQ(dynamic_cast<zorvHeThermalModel&>(*copy).Params().Damage(), Zrdaam());
    EXPECT_EQ(dynamic_cast<zorvHeThermalModel&>(*copy).Params().Minerals().CurrentIndex(), zorvHeMinerals::kZircon);
}
