// Hostile and damaged input files: every one ends `kavra` with exit status 2 and a message that
// names the file, with its memory bounded (see RunKavraBounded) and without hanging.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavraBounded;
using kavra::test::Slurp;
using kavra::test::TempDir;
namespace fs = std::filesystem;

namespace {

const fs::path kExamples = fs::path(KAVRA_SOURCE_DIR) / "examples";
const fs::path kData = KAVRA_TEST_DATA_DIR;

std::string Garbage(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return s;
}

std::string Int32At(std::string bytes, std::size_t offset, std::int32_t v) {
    std::memcpy(bytes.data() + offset, &v, sizeof v);
    return bytes;
}

// A sample description with one value replaced: `key` of the first model of `kind`.
std::string SampleWith(const std::string& kind, const std::string& key, const std::string& value) {
    return R"({"path": [[0, 20], [100, 120]], "models": [{"kind": ")" + kind + R"(", ")" + key + R"(": )" + value +
           "}]}";
}

struct BadFile {
    const char* what;
    std::string name;  // the file's name decides how kavra reads it
    std::string content;
    bool asPrefs = false;  // given as --prefs to a good sample
};

void ExpectRefused(const BadFile& c) {
    TempDir dir;
    const std::string file = dir.Write(c.name, c.content);
    const std::vector<std::string> args =
        c.asPrefs ? std::vector<std::string>{"forward", (kExamples / "he-ro-sample.json").string(), "--prefs", file}
                  : std::vector<std::string>{"forward", file};
    const auto r = RunKavraBounded(args);
    EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(file), std::string::npos) << c.what << ": the message does not name the file\n" << r.err;
    EXPECT_EQ(r.out, "") << c.what;
}

TEST(CliBadInputs, DamagedFilesAreRefusedNamingTheFile) {
    const std::string kvr = Slurp(kData / "document-v2.kvr");
    const std::string deep(100'000, '[');
    const std::vector<BadFile> cases = {
        {"empty sample", "s.json", ""},
        {"empty document", "d.kvr", ""},
        {"empty preferences", "kavraprefs.dat", "", true},
        {"binary sample", "s.json", Garbage(4096)},
        {"binary document", "d.kvr", Garbage(4096)},
        {"binary preferences", "kavraprefs.dat", Garbage(376), true},
        // The sample number's length field claims 1 GiB of text.
        {"1 GiB string length", "d.kvr", Int32At(kvr, 8, 1 << 30)},
        {"negative string length", "d.kvr", Int32At(kvr, 8, -5)},
        // The path's point count (after the notes) claims 2^31 - 1 points.
        {"huge path count", "d.kvr", Int32At(kvr, 0x70, 0x7fffffff)},
        {"deeply nested, unclosed", "s.json", deep},
        {"deeply nested, closed", "s.json", deep + std::string(100'000, ']')},
        {"deeply nested model", "s.json", R"({"models": )" + deep + std::string(100'000, ']') + "}"},
        {"10 000 digits", "s.json", SampleWith("He", "radius", std::string(10'000, '7'))},
        {"10 000 digits in the path", "s.json", R"({"path": [[0, )" + std::string(10'000, '9') + "]]}"},
        {"invalid UTF-8 in a text field", "s.json", "{\"sample\": {\"description\": \"bad \xff\xfe here\"}}"},
        {"invalid UTF-8 in a name", "s.json", SampleWith("Ro", "name", "\"\xc3\x28\"")},
        {"lone surrogate escape", "s.json", SampleWith("Ro", "name", R"("\ud800")")},
    };
    for (const BadFile& c : cases) ExpectRefused(c);
}

// A number beyond double range is placed by line and column like any other JSON error, and a
// number of thousands of digits is not echoed whole.
TEST(CliBadInputs, NumberOutOfRangeIsPlaced) {
    TempDir dir;
    const std::string file =
        dir.Write("s.json", "{\"models\": [{\"kind\": \"He\",\n  \"radius\": " + std::string(10'000, '7') + "}]}");
    const auto r = RunKavraBounded({"forward", file});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(file + ":2:13: invalid JSON: number out of range: 77777"), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 400u) << r.err;
}

// Every numeric key of a sample description, given an infinite value (JSON has no NaN; 1e999
// reads as infinity) of either sign.
TEST(CliBadInputs, NonFiniteNumbersAreRefusedInEveryField) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
        {"AFT",
         {"annealingModel", "projectionModel", "kparKind", "lengthReductionStd", "l0Source", "constantL0",
          "lengthGOFMethod", "uncertaintyMode", "zetaMode", "zeta", "sigmaZeta", "rhoD", "nd"}},
        {"He",
         {"mineral", "calibration", "activationEnergy", "diffusivity", "diffusivityForm", "radius", "uPpm", "thPpm",
          "alphaMode", "alphaCorrection", "ageToReport", "precision", "age", "error"}},
        {"Ro", {"ro", "error"}},
    };
    std::vector<BadFile> cases;
    for (const auto& [kind, list] : keys)
        for (const auto& key : list)
            for (const char* value : {"1e999", "-1e999"}) cases.push_back({"", "s.json", SampleWith(kind, key, value)});
    // Values inside arrays and nested objects.
    for (const char* value : {"1e999", "-1e999"}) {
        const std::string v = value;
        cases.push_back({"", "s.json", R"({"path": [[0, 20], [)" + v + ", 120]]}"});
        cases.push_back({"", "s.json", R"({"path": [[0, 20], [100, )" + v + "]]}"});
        cases.push_back({"", "s.json", SampleWith("AFT", "lengths", R"([{"length": )" + v + R"(, "angle": 30}])")});
        cases.push_back({"", "s.json", SampleWith("AFT", "lengths", R"([{"length": 12, "angle": )" + v + "}]")});
        cases.push_back({"", "s.json", SampleWith("AFT", "ages", R"([{"ns": )" + v + R"(, "ni": 3}])")});
        cases.push_back({"", "s.json", SampleWith("AFT", "dividers", "[" + v + "]")});
        cases.push_back({"", "s.json", SampleWith("AFT", "populations", R"([{"l0": )" + v + "}]")});
        cases.push_back({"", "s.json", SampleWith("He", "uZoning", "[[0, 1], [1, " + v + "]]")});
        cases.push_back({"", "s.json", R"({"sample": {"elevationType": )" + v + "}}"});
        cases.push_back(
            {"", "s.json", R"({"constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 5, "tempMax": )" + v + "}]}"});
        cases.push_back({"", "s.json", R"({"inverse": {"numPaths": )" + v + "}}"});
    }
    for (BadFile& c : cases) {
        const std::string what = c.content;
        c.what = what.c_str();
        ExpectRefused(c);
    }
}

}  // namespace
