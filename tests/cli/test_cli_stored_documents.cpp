// Documents as stored: every stored field survives .kvr → JSON → .kvr, opening a document never
// changes what it stores, and a stored path that cannot be calculated is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"
#include "ro/Zorvrothermalmodel.h"
#include "tests/cli/CliRunner.h"

using namespace kavra;
using kavra::test::RunKavra;
using kavra::test::Slurp;
using kavra::test::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const fs::path kExamples = fs::path(KAVRA_SOURCE_DIR) / "examples";

std::vector<std::uint8_t> Bytes(const KavraDocument& doc) {
    BinaryWriter out;
    std::string problem;
    EXPECT_EQ(WriteDocument(doc, out, problem), 0) << problem;
    return out.Bytes();
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(WriteFileAtomically(file, bytes), "");
}

// .kvr → JSON → .kvr through the console; the bytes that come back.
std::string RoundTrip(const TempDir& dir, const fs::path& kvr) {
    const std::string js = (dir.path / "via.json").string(), back = (dir.path / "back.kvr").string();
    const auto a = RunKavra({"convert", kvr.string(), js});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    const auto b = RunKavra({"convert", js, back});
    EXPECT_EQ(b.exitCode, 0) << b.err;
    return Slurp(back);
}

// Every kind, each with the stored fields that no sample key sets changed from their defaults.
std::unique_ptr<KavraDocument> DocumentWithEveryFieldSet() {
    auto doc = std::make_unique<KavraDocument>();
    doc->StorePath({{0, 12}, {40, 70}, {85, 95}, {130, 160}});
    zorvPrefs prefs;
    auto aftModel = MakeNewAFTModel(prefs);
    auto& aft = static_cast<zorvAFTThermalModel&>(*aftModel);
    aft.Params().SetKparRepresentative(2);
    aft.Params().SetAgeKparWeight(3.25);
    aft.Params().SetMinObservableR(0.3125);
    aft.Params().SetMinObservableRc(0.4375);
    aft.Params().Kinetics().SetDparConversion(1.125, -0.0625);
    loDef def = aft.Params().Kinetics().LoDef(0);
    def.meanSlope += 0.25;
    def.caxisIntercept -= 0.5;
    aft.Params().Kinetics().SetLoDef(0, def);
    doc->AddModel(std::move(aftModel));

    auto heModel = MakeNewHeModel(prefs);
    auto& he = static_cast<zorvHeThermalModel&>(*heModel);
    zorvHeCalibrations& cal = he.Params().Calibrations();
    const std::int32_t current = cal.CurrentIndex();
    EXPECT_TRUE(cal.SetCurrent(cal.Count() - 1));  // "Other"
    cal.SetActivationEnergy(33.5);
    cal.SetDiffusivity(12.75);
    EXPECT_TRUE(cal.SetCurrent(current));
    he.Params().SetUAxisMax(85.0);
    he.Params().SetThAxisMax(135.0);
    doc->AddModel(std::move(heModel));

    auto ro = std::make_unique<zorvRoThermalModel>();
    ro->SetMeasuredRo(0.71);
    ro->SetMeasuredRoError(0.04);
    doc->AddModel(std::move(ro));
    return doc;
}

TEST(CliStoredDocuments, FieldsNoSampleKeySetsSurviveTheJsonForm) {
    TempDir dir;
    const auto doc = DocumentWithEveryFieldSet();
    const std::vector<std::uint8_t> bytes = Bytes(*doc);
    WriteBytes(dir.path / "set.kvr", bytes);
    const std::string back = RoundTrip(dir, dir.path / "set.kvr");
    EXPECT_EQ(back, std::string(bytes.begin(), bytes.end()));

    // An edited key still takes effect: the model is made again from the keys.
    json j = json::parse(Slurp(dir.path / "via.json"));
    j["models"][2]["ro"] = 0.9;
    std::ofstream(dir.path / "edited.json") << j.dump(1);
    ASSERT_EQ(RunKavra({"convert", (dir.path / "edited.json").string(), (dir.path / "e.json").string()}).exitCode, 0);
    EXPECT_EQ(json::parse(Slurp(dir.path / "e.json"))["models"][2]["ro"], 0.9);

    // Older JSON without the records still reads, with the keys' values.
    for (auto& m : j["models"]) m.erase("record");
    std::ofstream(dir.path / "old.json") << j.dump(1);
    const auto old = RunKavra({"convert", (dir.path / "old.json").string(), (dir.path / "old.kvr").string()});
    EXPECT_EQ(old.exitCode, 0) << old.err;
}

// Property: documents whose stored values are arbitrary (random bytes of the model records
// changed, kept when the document still reads completely and saves back as it was) come back
// byte for byte.
TEST(CliStoredDocuments, ArbitraryStoredValuesRoundTripByteForByte) {
    TempDir dir;
    const auto base = DocumentWithEveryFieldSet();
    const std::vector<std::uint8_t> original = Bytes(*base);
    // Where the model records lie in the document.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i < base->ModelCount(); ++i) {
        BinaryWriter w;
        ASSERT_EQ(base->Model(i).SaveToStream(w), 0);
        const auto& rec = w.Bytes();
        const auto at = std::search(original.begin(), original.end(), rec.begin(), rec.end());
        ASSERT_NE(at, original.end());
        ranges.emplace_back(static_cast<std::size_t>(at - original.begin()), rec.size());
    }
    std::mt19937 rng(20261214);
    int tried = 0, valid = 0;
    while (valid < 12 && tried < 4000) {
        ++tried;
        std::vector<std::uint8_t> bytes = original;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
            const auto& [start, size] = ranges[rng() % ranges.size()];
            bytes[start + rng() % size] = static_cast<std::uint8_t>(rng());
        }
        KavraDocument doc;
        BinaryReader in(bytes);
        if (!ReadDocument(in, doc).complete || in.Remaining() != 0 || Bytes(doc) != bytes) continue;
        ++valid;
        SCOPED_TRACE("document " + std::to_string(valid));
        WriteBytes(dir.path / "arbitrary.kvr", bytes);
        ASSERT_EQ(RoundTrip(dir, dir.path / "arbitrary.kvr"), std::string(bytes.begin(), bytes.end()));
    }
    EXPECT_EQ(valid, 12);
}

// The projected lengths and the measured summary a document was made with, whatever projection
// made them.
TEST(CliStoredDocuments, APathWithATemperatureJumpRoundTripsAndCalculates) {
    TempDir dir;
    auto doc = DocumentWithEveryFieldSet();
    doc->StorePath({{0, 20}, {50, 20}, {50, 120}, {100, 120}});
    const std::vector<std::uint8_t> bytes = Bytes(*doc);
    WriteBytes(dir.path / "jump.kvr", bytes);
    EXPECT_EQ(RoundTrip(dir, dir.path / "jump.kvr"), std::string(bytes.begin(), bytes.end()));
    const auto forward = RunKavra({"forward", (dir.path / "via.json").string()});
    EXPECT_EQ(forward.exitCode, 0) << forward.err;
    const auto fromKvr = RunKavra({"forward", (dir.path / "jump.kvr").string()});
    EXPECT_EQ(fromKvr.exitCode, 0) << fromKvr.err;
    EXPECT_EQ(forward.out, fromKvr.out);
}

TEST(CliStoredDocuments, ForwardShowsTheStoredProjectedLengths) {
    // Made with projection model 1, which documents do not store.
    TempDir dir;
    const std::string lengths = (kExamples / "apatite-lengths.txt").string();
    const std::string sample = dir.Write("p.json", R"({"path": [[0, 15], [60, 80], [120, 140]],
      "models": [{"kind": "AFT", "kparKind": 0, "projectionModel": 1, "caxisProjection": true, "lengthFile": ")" +
                                                       lengths + R"("}]})");
    const std::string kvr = (dir.path / "p.kvr").string();
    ASSERT_EQ(RunKavra({"convert", sample, kvr}).exitCode, 0);
    const std::string before = Slurp(kvr);
    const auto fromJson = RunKavra({"forward", sample});
    const auto fromKvr = RunKavra({"forward", kvr});
    ASSERT_EQ(fromJson.exitCode, 0) << fromJson.err;
    ASSERT_EQ(fromKvr.exitCode, 0) << fromKvr.err;
    const json a = json::parse(fromJson.out)["models"][0]["populations"][0]["measured"];
    const json b = json::parse(fromKvr.out)["models"][0]["populations"][0]["measured"];
    EXPECT_EQ(a["meanLength"], b["meanLength"]);
    EXPECT_EQ(a["sdLength"], b["sdLength"]);
    EXPECT_EQ(json::parse(fromJson.out)["models"][0]["gof"], json::parse(fromKvr.out)["models"][0]["gof"]);
    EXPECT_EQ(Slurp(kvr), before);
}

TEST(CliStoredDocuments, AStoredPathThatCannotBeCalculatedIsReported) {
    TempDir dir;
    struct Case {
        const char* name;
        TTPath path;
        const char* problem;
    } cases[] = {
        {"negative start", {{-10, 20}, {0, 30}}, "does not start at 0 Ma"},
        {"back in time", {{0, 20}, {50, 60}, {40, 80}}, "goes back in time at point 3"},
        {"not a number", {{0, 20}, {50, NAN}}, "point 2 of the t-T path is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KavraDocument doc;
        doc.StorePath(c.path);
        doc.AddModel(std::make_unique<zorvRoThermalModel>());
        doc.Modeler().SetConstraints({zorvInverseModeler::PresentDayConstraint(), [] {
                                          zorvConstraint b;
                                          b.SetBox(80, 100, 100, 140);
                                          return b;
                                      }()});
        const fs::path kvr = dir.path / "bad.kvr";
        WriteBytes(kvr, Bytes(doc));
        for (const auto& args : {std::vector<std::string>{"forward", kvr.string()},
                                 std::vector<std::string>{"invert", kvr.string(), "--paths", "3", "--seed", "1"}}) {
            const auto r = RunKavra(args);
            EXPECT_EQ(r.exitCode, 2) << args[0];
            EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("bad.kvr"), std::string::npos) << r.err;
        }
        const auto batch = RunKavra({"batch", dir.Write("b.txt", "b 1\nbad.kvr\n"), "--seed", "1"});
        EXPECT_EQ(batch.exitCode, 1);
        EXPECT_NE(batch.err.find("Batch Error: The t-T path of"), std::string::npos) << batch.err;
        EXPECT_NE(batch.err.find(c.problem), std::string::npos) << batch.err;
        // The document itself is still converted as stored.
        EXPECT_EQ(RunKavra({"convert", kvr.string(), (dir.path / "bad.json").string()}).exitCode, 0);
    }
    // A jump stays a valid path in a document.
    KavraDocument jump;
    jump.StorePath({{0, 20}, {50, 20}, {50, 120}, {100, 120}});
    jump.AddModel(std::make_unique<zorvRoThermalModel>());
    WriteBytes(dir.path / "jump.kvr", Bytes(jump));
    const auto r = RunKavra({"forward", (dir.path / "jump.kvr").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
