// Documents through the console: convert, forward and invert on .kvr, --prefs, and batch files.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "document/Zorvprefs.h"
#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::Slurp;
using kavra::test::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const fs::path kExamples = fs::path(KAVRA_SOURCE_DIR) / "examples";
const fs::path kData = KAVRA_TEST_DATA_DIR;

// Every kind, with data, text outside ASCII, constraints and run settings.
std::string RichSample() {
    // The sample is written to a temporary folder, so the two text files are given by their full
    // place under the examples folder and not by bare names.
    const std::string lengths = (kExamples / "apatite-lengths.txt").string();
    const std::string ages = (kExamples / "apatite-ages.txt").string();
    // In this raw string the "\n" in the notes is a JSON escape and not a line break. The stored
    // results say status 2 and 9 paths tried, while "numPaths" asks for 6, so a test can tell
    // results that were carried over from results of a new run.
    return R"({
  "sample": {"sampleNumber": "KV-07", "description": "Apatite, 80 µm grains", "elevation": "1240",
             "elevationType": 1, "elevationUnits": 0, "stratAgeLower": "300", "stratAgeUpper": "320",
             "notes": "Heated to 110 °C\nsecond line"},
  "path": [[0, 12], [12, 45], [55, 68], [85, 105], [120, 175]],
  "models": [
    {"kind": "AFT", "kparKind": 0, "lengthGOFMethod": 0, "lengthFile": ")" +
           lengths + R"(", "ageFile": ")" + ages + R"(",
     "dividers": [2.2], "populations": [{"modelled": true}, {"modelled": true}]},
    {"kind": "He", "name": "He grains", "radius": 70, "uPpm": 12, "thPpm": 30, "zoned": true,
     "uZoning": [[0, 10], [1, 20]], "thZoning": [[0, 25], [1, 40]], "age": 40, "error": 3, "precision": 0},
    {"kind": "Ro", "passive": true, "ro": 0.55, "error": 0.05}
  ],
  "constraints": [
    {"timeMax": 0, "timeMin": 0, "tempMin": 5, "tempMax": 20},
    {"timeMax": 130, "timeMin": 110, "tempMin": 150, "tempMax": 190, "halvings": 1, "randomizer": 2,
     "imposeMaxRate": true, "maxRate": 8}
  ],
  "inverse": {"numPaths": 6, "subsegmentSpacing": 1},
  "results": {"status": 2, "pathsTried": 9, "bestScore": 0.625, "bestPath": [[0, 10], [120, 170]],
              "goodPaths": [[[0, 10], [120, 170]]], "acceptablePaths": [[[0, 12], [60, 90], [120, 160]]]},
  "display": {"activePage": 2, "watchPaths": false, "timeAxis": {"maximum": 150, "increment": 25, "grids": false},
              "windowWidth": 900, "col2SplitterHeight": 5, "displayMode": 1}
})";
}

// json::parse throws on text that is not JSON, which gtest reports as a failure of the calling
// test.
json ReadJson(const fs::path& file) {
    return json::parse(Slurp(file));
}

// Follows one document through run.kvr, a.json, b.kvr and c.json, comparing JSON with JSON and
// bytes with bytes. The sample description then goes to JSON directly and by way of a document,
// and the two must agree.
TEST(CliDocuments, JsonThroughKvrIsLossless) {
    TempDir dir;
    const std::string sample = dir.Write("sample.json", RichSample());
    // The lambda returns a value, so it cannot use ASSERT, which needs a void function; a failed
    // command is reported and the chain goes on.
    const auto run = [&](std::vector<std::string> args) {
        const auto r = RunKavra(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    };
    // A document with results: the run's own output file.
    run({"invert", sample, "--seed", "5", "-o", (dir.path / "run.kvr").string()});
    run({"convert", (dir.path / "run.kvr").string(), (dir.path / "a.json").string()});
    run({"convert", (dir.path / "a.json").string(), (dir.path / "b.kvr").string()});
    run({"convert", (dir.path / "b.kvr").string(), (dir.path / "c.json").string()});
    const json a = ReadJson(dir.path / "a.json");
    EXPECT_EQ(a, ReadJson(dir.path / "c.json"));
    // Field for field the same document again.
    EXPECT_EQ(dir.Read("run.kvr"), dir.Read("b.kvr"));

    // The run has replaced the stored results: status 2 with 9 paths became status 1 with the 6
    // paths asked for.
    EXPECT_EQ(a.at("results").at("status"), 1);
    EXPECT_EQ(a.at("results").at("pathsTried"), 6);
    EXPECT_EQ(a.at("sample").at("description"), "Apatite, 80 µm grains");
    EXPECT_EQ(a.at("sample").at("notes"), "Heated to 110 °C\nsecond line");
    // The document holds the degree sign as the single byte B0 and ends lines with CR LF, while
    // the JSON has UTF-8 and "\n". The literal is split because a hex escape takes every hex digit
    // that follows: "\xB0C" would be read as one escape.
    EXPECT_NE(dir.Read("run.kvr").find("110 \xB0"
                                       "C\r\nsecond line"),
              std::string::npos);
    // ASSERT, because the lines below index the models.
    ASSERT_EQ(a.at("models").size(), 3u);
    EXPECT_EQ(a.at("models")[1].at("name"), "He grains");
    EXPECT_EQ(a.at("models")[2].at("passive"), true);
    EXPECT_EQ(a.at("inverse").at("subsegmentSpacing"), 1);
    EXPECT_EQ(a.at("constraints")[1].at("maxRate"), 8.0);

    // The sample description itself: through the document, the same as straight to JSON.
    run({"convert", sample, (dir.path / "direct.json").string()});
    run({"convert", sample, (dir.path / "s.kvr").string()});
    run({"convert", (dir.path / "s.kvr").string(), (dir.path / "via.json").string()});
    const json via = ReadJson(dir.path / "via.json");
    EXPECT_EQ(ReadJson(dir.path / "direct.json"), via);
    // The stored results as given, their envelopes made once, as for an older document.
    const json& results = via.at("results");
    // Conversion runs no search, so the status of 2 and the 9 paths from the description are still
    // there.
    EXPECT_EQ(results.at("status"), 2);
    EXPECT_EQ(results.at("pathsTried"), 9);
    EXPECT_EQ(results.at("bestScore"), 0.625);
    EXPECT_EQ(results.at("acceptablePaths")[0].size(), 3u);
    EXPECT_EQ(results.at("envelopes").at("good").size(), 200u);
    // The description says 25 and the check 25.0; JSON numbers compare by value whether they are
    // stored as integers or as floating point.
    EXPECT_EQ(via.at("display").at("timeAxis").at("increment"), 25.0);
    EXPECT_EQ(via.at("display").at("windowWidth"), 900);
    EXPECT_EQ(via.at("display").at("watchPaths"), false);
}

TEST(CliDocuments, ForwardOnADocumentGivesWhatItsSampleGives) {
    TempDir dir;
    const std::string sample = dir.Write("sample.json", RichSample());
    const std::string kvr = (dir.path / "s.kvr").string();
    ASSERT_EQ(RunKavra({"convert", sample, kvr}).exitCode, 0);
    const auto fromJson = RunKavra({"forward", sample});
    const auto fromKvr = RunKavra({"forward", kvr});
    ASSERT_EQ(fromKvr.exitCode, 0) << fromKvr.err;
    // Parsed before comparing, so that spacing and key order play no part.
    EXPECT_EQ(json::parse(fromJson.out), json::parse(fromKvr.out));
}

TEST(CliDocuments, OlderDocumentsAreRewrittenInTheCurrentFormat) {
    TempDir dir;
    const std::string out = (dir.path / "v3.kvr").string();
    const auto r = RunKavra({"convert", (kData / "document-v2.kvr").string(), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = dir.Read("v3.kvr");
    // Must come before the look at byte 4, which a shorter file might not have.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[4], 3);  // the version after a model count of 0
    ASSERT_EQ(RunKavra({"convert", out, (dir.path / "v3.json").string()}).exitCode, 0);
    const json j = ReadJson(dir.path / "v3.json");
    // The final line break is kept, and line ends come out as "\n" in the JSON.
    EXPECT_EQ(j.at("sample").at("notes"), "Heated to 110 °C\nSecond line\n");
    EXPECT_EQ(j.at("results").at("envelopes").at("good").size(), 200u);  // computed when it was read
}

TEST(CliDocuments, DamagedAndMisnamedFilesAreRefused) {
    TempDir dir;
    // The first 100 bytes of a good document: it starts correctly and breaks off partway.
    const std::string cut = dir.Write("cut.kvr", Slurp(kData / "document-v2.kvr").substr(0, 100));
    for (const auto& args : {std::vector<std::string>{"forward", cut},
                             std::vector<std::string>{"convert", cut, (dir.path / "x.json").string()}}) {
        const auto r = RunKavra(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("cut.kvr was read only in part"), std::string::npos) << r.err;
    }
    // Nothing may be written from a partly read document, so the refused conversion must leave no
    // output file behind.
    EXPECT_FALSE(fs::exists(dir.path / "x.json"));
    const auto bad = RunKavra({"convert", cut, (dir.path / "x.txt").string()});
    EXPECT_EQ(bad.exitCode, 2);
    // The sample itself is good here; the name given to -o is what gets refused, since invert
    // saves a document and not JSON.
    const auto o = RunKavra({"invert", dir.Write("s.json", RichSample()), "-o", (dir.path / "out.json").string()});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find("written as a .kvr file"), std::string::npos) << o.err;
}

TEST(CliDocuments, NewModelsTakeThePreferencesFile) {
    TempDir dir;
    kavra::zorvPrefs prefs;
    // The values must differ from the built-in ones, or the test could not tell whether the file
    // was read: lengthGOFMethod is 0 here and 1 in the conversion without --prefs below. Both
    // 15.25 and 83.5 are exact in binary, so the equality checks hold even if they pass through a
    // float.
    prefs.aftPrefs.constantL0 = 15.25;
    prefs.aftPrefs.lengthGOFMethod = 0;
    prefs.hePrefs.radius = 83.5;
    const fs::path prefsFile = dir.path / "prefs.dat";
    // The file has to be saved before the console runs; a failure here would otherwise look like a
    // fault in reading --prefs.
    ASSERT_TRUE(kavra::SavePrefsFile(prefsFile, prefs).ok);
    const std::string sample =
        dir.Write("s.json", R"({"path": [[0, 20], [50, 90]], "models": [{"kind": "AFT"}, {"kind": "He"}]})");
    const auto r = RunKavra({"convert", sample, (dir.path / "o.json").string(), "--prefs", prefsFile.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json j = ReadJson(dir.path / "o.json");
    EXPECT_EQ(j.at("models")[0].at("constantL0"), 15.25);
    EXPECT_EQ(j.at("models")[0].at("lengthGOFMethod"), 0);
    EXPECT_EQ(j.at("models")[1].at("radius"), 83.5);
    // The same sample without --prefs shows the value that the file had replaced.
    const auto plain = RunKavra({"convert", sample, (dir.path / "p.json").string()});
    EXPECT_EQ(ReadJson(dir.path / "p.json").at("models")[0].at("lengthGOFMethod"), 1);

    // A preferences file that was asked for and is missing is an error, not a reason to fall back
    // on the built-in values.
    for (const char* command : {"forward", "invert"}) {
        const auto missing = RunKavra({command, sample, "--prefs", (dir.path / "none.dat").string()});
        EXPECT_EQ(missing.exitCode, 2) << command;
        EXPECT_NE(missing.err.find("none.dat"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir.path / "none.dat"));  // never created
}

// Two Ro documents, quick to run.
void WriteInputs(const TempDir& dir) {
    // Each input is written as JSON and converted, leaving in1.kvr and in2.kvr in the folder. They
    // have no constraints and no results, so whatever a later check finds of either came from the
    // batch. The local json is a file path and hides the type alias of that name.
    for (const char* name : {"in1", "in2"}) {
        const std::string json = dir.Write(
            std::string(name) + ".json",
            R"({"path": [[0, 20], [100, 120]], "models": [{"kind": "Ro", "passive": false, "ro": 0.5, "error": 0.1}]})");
        ASSERT_EQ(RunKavra({"convert", json, (dir.path / (std::string(name) + ".kvr")).string()}).exitCode, 0);
    }
}

// The run part of a type 2 job. The first line starts with the search method and ends with the
// number of paths, 15. Then come the count of constraints, 2, a box from 80 to 100 Ma and 60 to
// 120 °C, and the final constraint at time 0 from 10 to 30 °C.
const char* kBlock = "0 0 15\r\n2\r\n80 100 60 120 2E\r\n0 0 10 30\r\n";

TEST(CliBatch, TypeTwoRunsEveryJobAndSavesItsOutput) {
    TempDir dir;
    WriteInputs(dir);
    fs::create_directories(dir.path / "results");
    // Each job gives its input, output, description, stratigraphic age and run block, with the
    // next job following directly. The age line starts with its count: "2 10 20" gives upper 10
    // and lower 20, and "1 35" sets both to 35. The spaces after "in1.kvr" and around "Second"
    // have to be trimmed for the checks below to pass.
    const std::string batch = dir.Write(
        "jobs.txt", std::string("batch 2\r\n") + "in1.kvr \r\nresults/out1.kvr\r\n" + "First sample\r\n2 10 20\r\n" +
                        kBlock + "in2.kvr\r\nresults/out2.kvr\r\n  Second  \r\n1 35\r\n" + kBlock);
    const auto r = RunKavra({"batch", batch, "--seed", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Batch Run Completed"), std::string::npos);
    struct Expect {
        const char* file;
        const char* description;
        const char* upper;
        const char* lower;
    };
    // The o.json file is overwritten on each turn, so it has to be read before the next
    // conversion.
    for (const Expect& e : {Expect{"out1", "First sample", "10", "20"}, Expect{"out2", "Second", "35", "35"}}) {
        SCOPED_TRACE(e.file);
        const std::string kvr = (dir.path / "results" / (std::string(e.file) + ".kvr")).string();
        ASSERT_TRUE(fs::exists(kvr));
        ASSERT_EQ(RunKavra({"convert", kvr, (dir.path / "o.json").string()}).exitCode, 0);
        const json j = ReadJson(dir.path / "o.json");
        EXPECT_EQ(j.at("results").at("status"), 1);
        EXPECT_EQ(j.at("results").at("pathsTried"), 15);
        // The inputs had no constraints, so these two come from the job's block.
        EXPECT_EQ(j.at("constraints").size(), 2u);
        EXPECT_EQ(j.at("sample").at("description"), e.description);
        EXPECT_EQ(j.at("sample").at("stratAgeUpper"), e.upper);
        EXPECT_EQ(j.at("sample").at("stratAgeLower"), e.lower);
    }
    // The inputs stay as they were.
    ASSERT_EQ(RunKavra({"convert", (dir.path / "in1.kvr").string(), (dir.path / "i.json").string()}).exitCode, 0);
    // Status 0 is a document without a run: the results went to out1.kvr alone.
    EXPECT_EQ(ReadJson(dir.path / "i.json").at("results").at("status"), 0);
}

TEST(CliBatch, TypeOneWritesTheResultsBackIntoEachDocument) {
    TempDir dir;
    WriteInputs(dir);
    // The document's own two boxes and run settings.
    ASSERT_EQ(RunKavra({"convert", dir.Write("c.json", R"({"path": [[0, 20], [100, 120]],
        "models": [{"kind": "Ro", "passive": false, "ro": 0.5, "error": 0.1}],
        "constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 10, "tempMax": 30},
                        {"timeMax": 100, "timeMin": 80, "tempMin": 60, "tempMax": 120}],
        "inverse": {"numPaths": 7}})"),
                        (dir.path / "in1.kvr").string()})
                  .exitCode,
              0);
    // A type 1 batch only lists documents, so the boxes and the count of 7 paths have to come from
    // in1.kvr, which was replaced above. The first word of the file may be "b" as well as "batch";
    // the number after it selects the type.
    const auto r = RunKavra({"batch", dir.Write("one.txt", "b 1\nin1.kvr\n\n"), "--seed", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(RunKavra({"convert", (dir.path / "in1.kvr").string(), (dir.path / "o.json").string()}).exitCode, 0);
    const json j = ReadJson(dir.path / "o.json");
    EXPECT_EQ(j.at("results").at("status"), 1);
    EXPECT_EQ(j.at("results").at("pathsTried"), 7);
}

// A problem inside a batch gives exit status 1, and a batch file that cannot be opened gives 2. A
// batch with no jobs counts as completed and gives 0.
TEST(CliBatch, EachProblemStopsTheBatchWithItsMessage) {
    TempDir dir;
    WriteInputs(dir);
    // Forty bytes are enough to be found as an input file but not to be read whole.
    dir.Write("cut.kvr", Slurp(dir.path / "in2.kvr").substr(0, 40));
    // Type 1 writes back into its input, so the bytes are kept to show that a partly read document
    // is not overwritten.
    const std::string cutBefore = dir.Read("cut.kvr");
    // Each text is valid up to the entry that its case is about, so the message shows how far the
    // batch was read. In "final", for example, the first box is good and the last line starts with
    // "0 1", where kBlock has "0 0".
    struct Case {
        const char* name;
        std::string text;
        const char* message;
        int exitCode;
    } cases[] = {
        {"type", "batch 3\nin1.kvr\n", "Batch Error: Invalid batch type", 1},
        {"no type", "batch\n", "Batch Error: Invalid batch type", 1},
        {"missing type 1", "b 1\nmissing.kvr\n", "Batch Error: Non-existent input file: missing.kvr", 1},
        {"missing type 2", "b 2\r\nnone.kvr\r\n", "Batch Error: Non-existent input file: none.kvr", 1},
        {"no output", "b 2\nin1.kvr\n\n", "Batch Error: No output file specified in Type 2 batch file", 1},
        {"method", "b 2\nin1.kvr\nout.kvr\nd\n0\n1 0 10\n", "File error: Invalid search method in batch file", 1},
        {"constraint", "b 2\nin1.kvr\nout.kvr\nd\n0\n0 0 10\n2\n80 100 60 120 6E\n0 0 10 30\n",
         "File error: Bad constraint specification in batch file", 1},
        {"final", "b 2\nin1.kvr\nout.kvr\nd\n0\n0 0 10\n2\n80 100 60 120 2E\n0 1 10 30\n",
         "File error: Bad final constraint specification in batch file", 1},
        {"incomplete", "b 1\ncut.kvr\n", "cut.kvr was read only in part", 1},
        {"empty", "b 1\n", "Status: Batch Run Completed", 0},
        // Cooling by 30 °C or more at most 0.001 °C/My: no path can be drawn.
        {"impossible", "b 2\nin1.kvr\nout.kvr\nd\n0\n0 0 5\n2\n80 100 60 120 2E/0.001\n0 0 10 30\n",
         "Status: Batch run terminated", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = RunKavra({"batch", dir.Write("b.txt", c.text), "--seed", "1"});
        // EXPECT and not ASSERT, so that one failing case does not hide the others; the trace
        // names the case.
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.Read("cut.kvr"), cutBefore);
    // This covers the impossible case too, where the job itself is well formed. Its path must fall
    // from at least 60 °C to at most 30 °C within 100 My, but 0.001 °C/My allows only 0.1 °C in
    // that time. The run ends without a path and without an output file.
    EXPECT_FALSE(fs::exists(dir.path / "out.kvr"));
    const auto unreadable = RunKavra({"batch", (dir.path / "nothing.txt").string()});
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_NE(unreadable.err.find("nothing.txt"), std::string::npos);
}

}  // namespace

namespace {

TEST(CliBatch, TheExampleBatchRunsBothExampleDocuments) {
    // The examples are copied first because the batch writes its results beside them, and the
    // source folder must stay unchanged.
    TempDir dir;
    for (const char* name : {"apatite-sample.kvr", "he-ro-sample.kvr", "batch-type2.txt"})
        fs::copy_file(kExamples / name, dir.path / name);
    const auto r = RunKavra({"batch", (dir.path / "batch-type2.txt").string(), "--seed", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With batch, standard output holds a JSON summary; the count shows that both jobs were saved
    // before the files are opened.
    EXPECT_EQ(json::parse(r.out).at("saved"), 2);
    for (const char* name : {"apatite-sample-result.kvr", "he-ro-sample-result.kvr"}) {
        ASSERT_EQ(RunKavra({"convert", (dir.path / name).string(), (dir.path / "r.json").string()}).exitCode, 0);
        const json j = ReadJson(dir.path / "r.json");
        EXPECT_EQ(j.at("results").at("status"), 1) << name;
        // The number of paths and the three constraints come from running the example batch, so
        // editing the example files can require new numbers here.
        EXPECT_EQ(j.at("results").at("pathsTried"), 100) << name;
        EXPECT_EQ(j.at("constraints").size(), 3u) << name;
    }
}

}  // namespace
