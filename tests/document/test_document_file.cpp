/*
 * Writes documents out and reads them back, and checks what comes through. Most tests stay in
 * memory: MakeRichDocument fills a document, Bytes turns it into a byte vector, and ReadDocument
 * reads that vector, whole or cut, into a fresh document. Stored files of versions 1 and 2 come
 * from the test data folder, and tests that need files of their own put them in a TempFolder.
 * Damaged input must stop with a named problem and keep the models read before it, and a failed
 * save must leave the earlier file as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/Kavrautils.h"
#include "document/DocumentFile.h"
#include "document/McRunEngine.h"
#include "document/NewModels.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;
namespace fs = std::filesystem;

namespace {

const fs::path kData = KAVRA_TEST_DATA_DIR;

// Owns a folder under the system's temporary directory for the life of one test. The random number
// in the name keeps test processes that run side by side apart, and the destructor clears the
// folder even when an ASSERT leaves the test early.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("kavra_docfile_" + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempFolder() {
        // The overload with an error code does not throw for a file system error. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed
// write the test goes on with whatever bytes were written so far.
std::vector<std::uint8_t> Bytes(const KavraDocument& doc) {
    BinaryWriter out;
    std::string problem;
    EXPECT_EQ(WriteDocument(doc, out, problem), 0) << problem;
    return out.TakeBytes();
}

// All three kinds, text outside ASCII, a changed layout and the results of a short run.
void MakeRichDocument(KavraDocument& doc, std::int32_t paths = 40) {
    // The Ro model goes in first and is the one model with data during the run. The final order is
    // Ro at 0, AFT at 1 and He at 2, which AFileCutAnywhereIsReportedIncomplete relies on. A
    // failed ASSERT in this helper leaves the helper alone, not the test that called it.
    auto ro = std::make_unique<zorvRoThermalModel>();
    ro->SetMeasuredRo(0.8);
    ro->SetMeasuredRoError(0.1);
    doc.AddModel(std::move(ro));
    SampleInfo& s = doc.Sample();
    s.sampleNumber = "KV-07";
    s.description = "Apatite, 80 µm grains";
    s.elevation = "1240";
    s.stratAgeLower = "300";
    s.stratAgeUpper = "320";
    s.elevationType = 1;
    s.elevationUnits = 0;
    s.notes = "Heated to 110 °C\nsecond line";
    doc.SetPath({{0, 10}, {50, 80}, {100, 150}});
    DisplaySettings& d = doc.Display();
    d.activePage = 2;
    d.showBestFit = false;
    d.temperatureAxis = {180.0, 30.0, false};
    d.windowHeight = 480;
    d.col2SplitterHeight = 7;
    d.displayMode = 1;
    zorvInverseModeler& m = doc.Modeler();
    ASSERT_TRUE(m.InsertConstraint(90, 110, 100, 160, "2E"));
    m.numPaths = paths;
    McRunOptions options;
    // A fixed seed lets each call start the run from the same random numbers.
    options.seed = 11;
    const McRunOutcome outcome = RunInversion(doc, options);
    ASSERT_EQ(outcome.status, kStatusCompleted) << outcome.error;
    // One of the two lists may be empty, but not both, or the path records would go untested.
    ASSERT_FALSE(m.GoodPaths().empty() && m.AcceptablePaths().empty());
    // Models without data would fit no path: they join after the run.
    const zorvPrefs prefs;
    doc.AddModel(MakeNewModel(ModelKind::AFT, prefs));
    doc.AddModel(MakeNewModel(ModelKind::He, prefs));
    // They change no fit: the results stand for the document as it is, which keeps it version 3.
    doc.TieRunResultsToModels();
}

// The cast matters where char is signed: \xB5 is then -75 as a char but 181 as a byte, and without
// the cast the two would never compare equal.
bool Contains(const std::vector<std::uint8_t>& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end(),
                       [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); }) != bytes.end();
}

TEST(DocumentFile, EveryFieldSurvivesAndRewritesTheSameBytes) {
    KavraDocument doc;
    MakeRichDocument(doc);
    const auto bytes = Bytes(doc);
    // Text is Windows-1252 in the file, and the notes end their lines with CR LF.
    EXPECT_TRUE(Contains(bytes, "80 \xB5m grains"));
    // The literal is split because a hex escape takes in all hex digits that follow: "\xB0C" would
    // be read as one escape, since C is a hex digit. The m after \xB5 is not one, so the text
    // above needs no split.
    EXPECT_TRUE(Contains(bytes,
                         "110 \xB0"
                         "C\r\nsecond line"));

    KavraDocument back;
    BinaryReader in(bytes);
    const DocumentLoadResult r = ReadDocument(in, back);
    ASSERT_TRUE(r.complete) << r.problem;
    EXPECT_EQ(r.version, 3);
    // Bytes left over would mean that the reader and the writer disagree on the layout, even if
    // the fields happened to match.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.Sample(), doc.Sample());
    EXPECT_EQ(back.Display(), doc.Display());
    EXPECT_EQ(back.Path(), doc.Path());
    // Fatal, because the loop below indexes three models in both documents.
    ASSERT_EQ(back.ModelCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Model(i).GetName(), doc.Model(i).GetName());
        EXPECT_EQ(back.Model(i).GetTypeName(), doc.Model(i).GetTypeName());
        EXPECT_EQ(back.Model(i).Kind(), doc.Model(i).Kind());
    }
    EXPECT_EQ(back.Modeler().Status(), kStatusCompleted);
    EXPECT_EQ(back.Modeler().PathsTried(), doc.Modeler().PathsTried());
    EXPECT_EQ(back.Modeler().GoodPaths(), doc.Modeler().GoodPaths());
    EXPECT_EQ(back.Modeler().BestPath(), doc.Modeler().BestPath());
    EXPECT_EQ(back.Envelopes().good, doc.Envelopes().good);
    EXPECT_EQ(back.Envelopes().acceptable, doc.Envelopes().acceptable);
    EXPECT_FALSE(back.IsModified());
    // Writing the copy again also covers stored fields that the comparisons above do not name: one
    // that was lost in reading would change the bytes.
    EXPECT_EQ(Bytes(back), bytes);
}

TEST(DocumentFile, VersionThreeKeepsItsStoredEnvelopes) {
    KavraDocument doc;
    MakeRichDocument(doc);
    PathEnvelopes marker;
    // A single point with made-up values cannot be mistaken for computed envelopes, which have 200
    // points in the test of older versions. Getting it back shows that the stored envelopes were
    // taken and not worked out again from the paths.
    marker.good = {{1.0, 2.0, 3.0}};
    doc.SetEnvelopes(marker);
    const auto bytes = Bytes(doc);
    KavraDocument back;
    BinaryReader in(bytes);
    ASSERT_TRUE(ReadDocument(in, back).complete);
    EXPECT_EQ(back.Envelopes().good, marker.good);
    EXPECT_TRUE(back.Envelopes().acceptable.empty());
}

TEST(DocumentFile, OlderVersionsLoadAndGetEnvelopesFromTheirPaths) {
    // SCOPED_TRACE puts the version into each failure message. The ASSERT in the loop leaves the
    // whole test, so version 2 is not tried if version 1 fails to load.
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        KavraDocument doc;
        const fs::path file = kData / ("document-v" + std::to_string(version) + ".kvr");
        const DocumentLoadResult r = LoadDocumentFile(file, doc);
        ASSERT_TRUE(r.complete) << r.message;
        EXPECT_EQ(r.version, version);
        EXPECT_EQ(doc.FileName(), file.string());
        EXPECT_EQ(DocumentCaption(file), "document-v" + std::to_string(version));
        EXPECT_EQ(doc.ModelCount(), 0u);
        EXPECT_EQ(doc.Path(), (TTPath{{0, 12}, {40, 65}, {80, 115}}));
        EXPECT_EQ(doc.Display().activePage, 1);
        EXPECT_FALSE(doc.Display().showBestFit);
        EXPECT_EQ(doc.Display().temperatureAxis, (AxisSettings{180.0, 30.0, true}));
        EXPECT_EQ(doc.Display().timeAxis, (AxisSettings{90.0, 0.0, false}));
        EXPECT_EQ(doc.Display().windowWidth, 640);
        EXPECT_EQ(doc.Display().outPos2Height, 120);
        EXPECT_EQ(doc.Display().displayMode, 0);  // not in older files
        // The status byte of the old modeler record means a completed run.
        EXPECT_EQ(doc.Modeler().Status(), kStatusCompleted);
        EXPECT_EQ(doc.Modeler().ConstraintCount(), 2u);
        EXPECT_EQ(doc.Modeler().numPaths, 2);
        EXPECT_DOUBLE_EQ(doc.Modeler().BestScore(), 0.75);
        ASSERT_EQ(doc.Envelopes().good.size(), 200u);
        // The stored results hold paths, and the envelopes must equal what the modeler computes
        // from those paths after loading.
        EXPECT_EQ(doc.Envelopes().good, doc.Modeler().ComputeEnvelopes().good);
        EXPECT_EQ(doc.Envelopes().acceptable, doc.Modeler().ComputeEnvelopes().acceptable);
        EXPECT_DOUBLE_EQ(doc.Envelopes().good.back().time, 80.0);
        EXPECT_DOUBLE_EQ(doc.Envelopes().acceptable.back().high, 110.0);
        EXPECT_FALSE(doc.IsModified());
        if (version == 1) {
            // Version 1 gives no sample data, so the fields keep their defaults. The version 2
            // file fills them.
            EXPECT_EQ(doc.Sample(), SampleInfo{});
        } else {
            EXPECT_EQ(doc.Sample().sampleNumber, "KV-01");
            EXPECT_EQ(doc.Sample().description, "Sandstone, grains 60-120 µm");
            EXPECT_EQ(doc.Sample().elevation, "850");
            EXPECT_EQ(doc.Sample().stratAgeLower, "250");
            EXPECT_EQ(doc.Sample().stratAgeUpper, "270");
            EXPECT_EQ(doc.Sample().elevationType, 1);
            EXPECT_EQ(doc.Sample().elevationUnits, 0);
            EXPECT_EQ(doc.Sample().notes, "Heated to 110 °C\nSecond line\n");
        }
    }
}

TEST(DocumentFile, AFileCutAnywhereIsReportedIncomplete) {
    // Tries each length from 0 up to one byte short of the whole; the full length is left out
    // because it must load. The span looks into the original vector, so no bytes are copied. An
    // ASSERT here leaves the lambda at the first bad cut, and the rest of the test still runs.
    auto everyCut = [](const std::vector<std::uint8_t>& bytes) {
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            KavraDocument back;
            BinaryReader in(std::span<const std::uint8_t>(bytes.data(), k));
            const DocumentLoadResult r = ReadDocument(in, back);
            ASSERT_FALSE(r.complete) << "cut at " << k;
            ASSERT_FALSE(r.problem.empty()) << "cut at " << k;
        }
    };
    // A He model takes milliseconds to make, so its record is cut in a document of its own.
    KavraDocument doc;
    // Three paths instead of 40 keep the file short. Each cut reads its prefix from the start, so
    // the work grows with the square of the length.
    MakeRichDocument(doc, 3);
    // Index 2 is the He model, the last one MakeRichDocument adds.
    doc.RemoveModel(2);
    everyCut(Bytes(doc));
    KavraDocument he;
    he.AddModel(MakeNewModel(ModelKind::He, zorvPrefs{}));
    everyCut(Bytes(he));
}

TEST(DocumentFile, DamagedFilesStopWithTheProblemAndKeepWhatWasRead) {
    KavraDocument ro;
    ro.AddModel(std::make_unique<zorvRoThermalModel>());
    BinaryWriter roRecord;
    ASSERT_EQ(ro.Model(0).SaveToStream(roRecord), 0);

    // Builds a count, perhaps one good Ro record, one more integer and padding. What `next` means
    // depends on the count: after build(2, true, 7) a second model is still due, so 7 is read as
    // its kind code; after build(1, true, 5) the models are done, so 5 is read as the document
    // version.
    auto build = [&](std::int32_t count, bool withRo, std::int32_t next) {
        BinaryWriter w;
        w.WriteInt32(count);
        if (withRo) w.WriteBytes(roRecord.Bytes());
        w.WriteInt32(next);
        // The padding keeps data available after the bad value, so the reader stops because of the
        // value and not because the bytes ran out. It is also far too little for a count of
        // 1000000000: 68 bytes follow that count.
        w.WriteZeros(64);
        return w.TakeBytes();
    };
    auto badRoVersion = roRecord.Bytes();
    // A record starts with its four-byte kind code, so index 4 is the first byte after it. The
    // kind still reads as Ro, and the failure comes from inside the record.
    badRoVersion[4] = 9;  // the framework record's version
    BinaryWriter badModel;
    badModel.WriteInt32(1);
    badModel.WriteBytes(badRoVersion);

    // `models` is how many models must be in the document after the stop: 1 where a good record
    // came before the bad value, 0 where the first thing read was already wrong. `problem` is
    // matched as a part of the message.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t models;
        const char* problem;
    } cases[] = {
        {"unknown kind after a good model", build(2, true, 7), 1, "unknown model kind code 7 (model 2 of 2)"},
        {"newer document version", build(1, true, 5), 1, "document version 5 is not one this program reads"},
        {"absurd model count", build(1000000000, false, 1), 0, "Record count larger than the data that remains"},
        {"negative model count", build(-3, false, 1), 0, "Negative record count"},
        {"model record that fails", badModel.TakeBytes(), 0, "the Ro model record could not be read (model 1 of 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KavraDocument doc;
        BinaryReader in(c.bytes);
        const DocumentLoadResult r = ReadDocument(in, doc);
        EXPECT_FALSE(r.complete);
        EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
        EXPECT_EQ(doc.ModelCount(), c.models);
    }

    // The user's message names the file and the problem.
    TempFolder tmp;
    const fs::path file = tmp.path / "damaged.kvr";
    const auto bytes = build(2, true, 7);
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before it is loaded below.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    KavraDocument doc;
    const DocumentLoadResult r = LoadDocumentFile(file, doc);
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.complete);
    EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("unknown model kind code 7"), std::string::npos) << r.message;

    KavraDocument missing;
    const DocumentLoadResult none = LoadDocumentFile(tmp.path / "absent.kvr", missing);
    // A file that cannot be opened is told apart from one that opens but is damaged: the damaged
    // file above has `opened` true and `complete` false.
    EXPECT_FALSE(none.opened);
    EXPECT_NE(none.message.find("absent.kvr"), std::string::npos);
}

// A model whose record cannot be written, as on a full disk.
class UnwritableModel : public zorvRoThermalModel {
public:
    // A result other than 0 reports failure, and nothing is written. All else is inherited, so the
    // document takes it like any Ro model.
    std::int32_t SaveToStream(BinaryWriter&) const override { return 1; }
};

TEST(DocumentFile, AFailedSaveLeavesTheFileAndTheModifiedFlag) {
    TempFolder tmp;
    const fs::path file = tmp.path / "sample.kvr";
    KavraDocument doc;
    doc.AddModel(std::make_unique<zorvRoThermalModel>());
    // This good save creates the file whose bytes must survive and clears the modified flag, so
    // that the flag seen later comes from the second model.
    ASSERT_TRUE(SaveDocumentFile(doc, file).ok);
    EXPECT_FALSE(doc.IsModified());
    const auto before = ReadFileBytes(file);

    // The bad model comes second, so the save fails after a good record and not at the very start.
    doc.AddModel(std::make_unique<UnwritableModel>());
    ASSERT_TRUE(doc.IsModified());
    const DocumentSaveResult r = SaveDocumentFile(doc, file);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("could not be written"), std::string::npos) << r.message;
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(ReadFileBytes(file), before);

    const DocumentSaveResult nowhere = SaveDocumentFile(doc, tmp.path / "no-such-folder" / "x.kvr");
    EXPECT_FALSE(nowhere.ok);
    EXPECT_FALSE(nowhere.message.empty());

    // Only the file itself is left in the folder: no temporary file stays behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path)) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(DocumentFile, EmptyDocumentAndEmptyTextsWriteZeroCounts) {
    KavraDocument doc;
    const auto bytes = Bytes(doc);
    BinaryReader in(bytes);
    EXPECT_EQ(in.ReadInt32(), 0);  // no models
    EXPECT_EQ(in.ReadInt32(), 3);
    // With a model count of 0 the version follows at once, then one zero length for each of the
    // five short texts.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(in.ReadInt32(), 0);  // empty strings
    // Eight bytes lie between the short texts and the notes. Their values are not checked here.
    in.Skip(8);
    EXPECT_EQ(in.ReadInt32(), 0);  // empty notes
    KavraDocument back;
    BinaryReader again(bytes);
    ASSERT_TRUE(ReadDocument(again, back).complete);
    EXPECT_EQ(back.ModelCount(), 0u);
    EXPECT_EQ(back.Sample(), SampleInfo{});
}

}  // namespace
