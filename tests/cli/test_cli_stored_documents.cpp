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

// A document and the JSON form `convert` writes of it are one sample: `forward` gives the same.
TEST(CliStoredDocuments, ADocumentAndItsJsonFormForwardAlike) {
    TempDir dir;
    for (const char* name : {"apatite-sample.kvr", "he-ro-sample.kvr"}) {
        SCOPED_TRACE(name);
        const fs::path js = dir.path / "form.json";
        ASSERT_EQ(RunKavra({"convert", (kExamples / name).string(), js.string()}).exitCode, 0);
        const auto a = RunKavra({"forward", (kExamples / name).string()});
        const auto b = RunKavra({"forward", js.string()});
        ASSERT_EQ(a.exitCode, 0) << a.err;
        ASSERT_EQ(b.exitCode, 0) << b.err;
        EXPECT_EQ(b.out, a.out);
    }
}

// Run results made from other data keep that note through the JSON form.
TEST(CliStoredDocuments, ResultsOutOfDateStayOutOfDate) {
    TempDir dir;
    auto doc = DocumentWithEveryFieldSet();
    doc->BeginRun();
    doc->EndRun(kStatusTerminated);
    static_cast<zorvRoThermalModel&>(doc->Model(2)).SetMeasuredRo(0.8);
    ASSERT_TRUE(doc->RunResultsOutOfDate());
    const std::vector<std::uint8_t> bytes = Bytes(*doc);
    WriteBytes(dir.path / "stale.kvr", bytes);
    EXPECT_EQ(RoundTrip(dir, dir.path / "stale.kvr"), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(json::parse(Slurp(dir.path / "via.json"))["results"]["outOfDate"], true);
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

// A document with something in every record: sample information, a run's constraints, results
// and envelopes, besides the models of DocumentWithEveryFieldSet.
std::unique_ptr<KavraDocument> DocumentWithEveryRecord() {
    auto doc = DocumentWithEveryFieldSet();
    SampleInfo& s = doc->Sample();
    s.sampleNumber = "KV-17";
    s.description = "Granite";
    s.elevation = "1250";
    s.stratAgeLower = "300";
    s.stratAgeUpper = "320";
    s.elevationType = 1;
    s.elevationUnits = 0;
    s.notes = "two\nlines";
    zorvInverseModeler& m = doc->Modeler();
    zorvConstraint a, b;
    a.SetBox(60, 80, 40, 120);
    a.segment = {1, 2, 1, 0, 1, 8.0};
    b.SetBox(130, 150, 110, 190);
    m.SetConstraints({zorvInverseModeler::PresentDayConstraint(), a, b});
    m.ResetForRun();
    m.RecordPathResult(0.7, {{0, 20}, {50, 100}, {120, 170}});
    m.RecordPathResult(0.1, {{0, 19}, {45, 90}, {118, 160}});
    m.SetStatus(kStatusCompleted);
    doc->SetEnvelopes(m.ComputeEnvelopes());
    doc->Display().displayMode = 1;
    return doc;
}

// Property: a document damaged in any one of its records (a model, the sample information, the
// path, the window layout, the envelopes, the constraints or the rest of the modeler record),
// kept when it still reads completely and saves back as it was, comes back byte for byte from
// .kvr → JSON → .kvr: whatever a document stores, even values no calculation would take.
TEST(CliStoredDocuments, DamageInEveryRecordKindRoundTripsByteForByte) {
    TempDir dir;
    const auto base = DocumentWithEveryRecord();
    const std::vector<std::uint8_t> original = Bytes(*base);
    auto find = [&](const std::vector<std::uint8_t>& part, std::size_t from = 0) {
        const auto at =
            std::search(original.begin() + static_cast<std::ptrdiff_t>(from), original.end(), part.begin(), part.end());
        EXPECT_NE(at, original.end());
        return std::pair{static_cast<std::size_t>(at - original.begin()), part.size()};
    };
    struct Kind {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        int valid = 0;
    };
    std::vector<Kind> kinds;
    Kind models{"model records", {}};
    for (std::size_t i = 0; i < base->ModelCount(); ++i) {
        BinaryWriter w;
        ASSERT_EQ(base->Model(i).SaveToStream(w), 0);
        models.ranges.push_back(find(w.Bytes()));
    }
    kinds.push_back(models);
    const std::size_t afterModels = models.ranges.back().first + models.ranges.back().second;
    {
        // Version, sample fields and notes run up to the path.
        BinaryWriter path;
        WritePath(path, base->Path());
        const auto at = find(path.Bytes(), afterModels);
        kinds.push_back({"sample information", {{afterModels, at.first - afterModels}}});
        kinds.push_back({"path", {at}});
        BinaryWriter modeler;
        ASSERT_EQ(base->Modeler().SaveToStream(modeler), 0);
        const auto rec = find(modeler.Bytes(), at.first + at.second);
        BinaryWriter envelopes;
        for (const auto* e : {&base->Envelopes().acceptable, &base->Envelopes().good}) {
            envelopes.WriteInt32(static_cast<std::int32_t>(e->size()));
            for (const EnvelopePoint& p : *e) {
                envelopes.WriteFloat64(p.time);
                envelopes.WriteFloat64(p.high);
                envelopes.WriteFloat64(p.low);
            }
        }
        const auto env = find(envelopes.Bytes(), at.first + at.second);
        kinds.push_back({"display settings", {{at.first + at.second, env.first - at.first - at.second}}});
        kinds.push_back({"envelopes", {env, {env.first + env.second, 4}}});
        Kind constraints{"constraints", {}};
        for (const zorvConstraint& c : base->Modeler().Constraints()) {
            BinaryWriter w;
            ASSERT_EQ(c.SaveToStream(w), 0);
            constraints.ranges.push_back(find(w.Bytes(), rec.first));
        }
        kinds.push_back(constraints);
        // The modeler's settings and counters before its constraints, its stored paths after them.
        const auto& last = constraints.ranges.back();
        kinds.push_back({"modeler",
                         {{rec.first, constraints.ranges.front().first - rec.first},
                          {last.first + last.second, rec.first + rec.second - last.first - last.second}}});
    }
    std::mt19937 rng(20261215);
    for (Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (int tried = 0; kind.valid < 6 && tried < 3000; ++tried) {
            std::vector<std::uint8_t> bytes = original;
            for (int k = 0, n = 1 + static_cast<int>(rng() % 2); k < n; ++k) {
                const auto& [start, size] = kind.ranges[rng() % kind.ranges.size()];
                bytes[start + rng() % size] = static_cast<std::uint8_t>(rng());
            }
            KavraDocument doc;
            BinaryReader in(bytes);
            if (!ReadDocument(in, doc).complete || in.Remaining() != 0 || Bytes(doc) != bytes) continue;
            ++kind.valid;
            SCOPED_TRACE("document " + std::to_string(kind.valid));
            WriteBytes(dir.path / "damaged.kvr", bytes);
            ASSERT_EQ(RoundTrip(dir, dir.path / "damaged.kvr"), std::string(bytes.begin(), bytes.end()));
        }
        EXPECT_EQ(kind.valid, 6);
    }
}

// The values the issue names: a path no model can calculate, values the sample keys refuse,
// flag bytes other than 0 and 1, non-finite numbers, duplicate model names and an empty type name.
TEST(CliStoredDocuments, StoredValuesACalculationRefusesConvertAsTheyAre) {
    TempDir dir;
    auto doc = DocumentWithEveryRecord();
    doc->StorePath({{-5, -300}, {50, 20}, {40, 1e300}});
    doc->Sample().elevationUnits = 7;
    doc->Modeler().searchMethod = 3;
    doc->Modeler().subsegmentSpacing = 9;
    std::vector<zorvConstraint> boxes(doc->Modeler().Constraints().begin(), doc->Modeler().Constraints().end());
    boxes[0].SetBox(0.5, 18, 0, 22);
    boxes[1].segment.segmentType = 11;
    boxes[1].segment.imposeMaxRate = 2;
    boxes[1].segment.direction = 7;
    boxes[2].timeMax = 100;  // older and younger end the wrong way round
    boxes[2].timeMin = 140;
    boxes[2].segment.maxRate = NAN;
    doc->Modeler().SetConstraints(boxes);
    PathEnvelopes env = doc->Envelopes();
    env.good.front().high = INFINITY;
    doc->SetEnvelopes(env);
    doc->Model(1).SetName(doc->Model(0).GetName());
    doc->Model(2).SetTypeName("");
    const std::vector<std::uint8_t> bytes = Bytes(*doc);
    WriteBytes(dir.path / "odd.kvr", bytes);
    EXPECT_EQ(RoundTrip(dir, dir.path / "odd.kvr"), std::string(bytes.begin(), bytes.end()));
    const json j = json::parse(Slurp(dir.path / "via.json"));
    EXPECT_EQ(j["constraints"][1]["imposeMaxRate"], 2);
    EXPECT_EQ(j["constraints"][1]["direction"], 7);
    EXPECT_EQ(j["results"]["envelopes"]["good"][0][1], "Infinity");
    // JSON → .kvr → JSON changes nothing either, and a calculation still refuses the path.
    const auto again = RunKavra({"convert", (dir.path / "back.kvr").string(), (dir.path / "again.json").string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(json::parse(Slurp(dir.path / "again.json")), j);
    EXPECT_EQ(RunKavra({"forward", (dir.path / "via.json").string()}).exitCode, 2);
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

// A path longer than the models' shared step limit is refused with a message that says so, from
// a sample description and from a document alike, never calculated to a silent fit of 0.
TEST(CliStoredDocuments, APathTooLongForTheModelIsRefused) {
    TempDir dir;
    std::string points = "[0, 60]";
    TTPath path{{0, 60}};
    for (int i = 1; i < 10'500; ++i) {
        const double t = 0.01 * i, temp = i % 2 ? 62.0 : 60.0;
        points += ", [" + std::to_string(t) + ", " + std::to_string(temp) + "]";
        path.push_back({std::stod(std::to_string(t)), temp});
    }
    const std::string sample =
        dir.Write("long.json", R"({"path": [)" + points + R"(], "models": [{"kind": "He", "age": 5, "error": 1}]})");
    const auto r = RunKavra({"forward", sample});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.err.find("too long for the model"), std::string::npos) << r.err;

    KavraDocument doc;
    doc.StorePath(path);
    doc.AddModel(MakeNewHeModel(zorvPrefs{}));
    WriteBytes(dir.path / "long.kvr", Bytes(doc));
    const auto k = RunKavra({"forward", (dir.path / "long.kvr").string()});
    EXPECT_EQ(k.exitCode, 2) << k.out;
    EXPECT_NE(k.err.find("too long for the model"), std::string::npos) << k.err;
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
        {"a step lost in rounding", {{0, 20}, {1e-12, 1e300}, {100, 20}}, "too fast to be stepped"},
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
