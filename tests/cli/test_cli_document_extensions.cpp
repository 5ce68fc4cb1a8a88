// The document's extension area through the console: damage kinetics as readable He keys, unknown
// chunks carried, .kvr -> JSON -> .kvr byte for byte.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::Slurp;
using kavra::test::TempDir;
using nlohmann::json;

namespace {

// The He models with settings sit at 0 and 2, with a Ro model between them and a plain He model
// last, so settings attached to the wrong model would show up in the checks by index.
const char* kSample = R"({
  "path": [[0, 10], [80, 120]],
  "models": [
    {"kind": "He", "damageModel": 1, "rmr0": 0.79, "damageParameters": {"L": 8.1e-4, "kappa": 0.25}},
    {"kind": "Ro", "ro": 0.6, "error": 0.05},
    {"kind": "He", "damageModel": 2, "damageParameters": {"Ba": 6e-19}},
    {"kind": "He"}
  ],
  "extensions": [{"tag": "BAYZ", "version": 3, "payload": "01020304ff"}]
})";

// ASSERT needs a void function and leaves only this helper: after a failed conversion the test is
// marked as failed, but the caller goes on.
void Convert(const std::string& in, const std::string& out) {
    const auto r = RunKavra({"convert", in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace

TEST(CliDocumentExtensions, DamageSettingsAndUnknownChunksSurviveJsonByteForByte) {
    TempDir dir;
    const std::string sample = dir.Write("sample.json", kSample);
    const std::string a = (dir.path / "a.kvr").string(), j = (dir.path / "a.json").string();
    const std::string b = (dir.path / "b.kvr").string();
    Convert(sample, a);
    Convert(a, j);
    Convert(j, b);
    // Comparing the two documents covers both directions at once: anything lost on the way to JSON
    // or on the way back changes the bytes of b.kvr.
    EXPECT_EQ(dir.Read("a.kvr"), dir.Read("b.kvr"));

    const json doc = json::parse(Slurp(j));
    const json& models = doc.at("models");
    EXPECT_EQ(models[0].at("damageModel"), 1);
    EXPECT_EQ(models[0].at("rmr0"), 0.79);
    // JSON objects compare without regard to key order, so only the names and values count here.
    EXPECT_EQ(models[0].at("damageParameters"), json::parse(R"({"kappa": 0.25, "L": 8.1e-4})"));
    EXPECT_EQ(models[2].at("damageModel"), 2);
    EXPECT_EQ(models[2].at("damageParameters"), json::parse(R"({"Ba": 6e-19})"));
    // A He model given no settings still states its damageModel as 0, but rmr0 is left out.
    EXPECT_EQ(models[3].at("damageModel"), 0);
    EXPECT_FALSE(models[3].contains("rmr0"));
    // The unknown chunk first, as given, then the damage chunk that the keys above stand for.
    EXPECT_EQ(doc.at("extensions"), json::parse(R"([{"tag": "BAYZ", "version": 3, "payload": "01020304ff"},
                                                   {"tag": "HEDM", "version": 1}])"));

    // An edited key is taken; the document then holds the edit.
    json edited = doc;
    // The copied "extensions" array still lists the HEDM chunk; the result shows that the edited
    // keys decide what is stored.
    edited["models"][0]["rmr0"] = 0.75;
    edited["models"][2]["damageModel"] = 0;
    // The parameters are removed along with their model; parameters with no damageModel beside
    // them are refused, as a case in the last test shows.
    edited["models"][2].erase("damageParameters");
    Convert(dir.Write("edited.json", edited.dump()), (dir.path / "edited.kvr").string());
    Convert((dir.path / "edited.kvr").string(), (dir.path / "edited-back.json").string());
    const json back = json::parse(dir.Read("edited-back.json"));
    EXPECT_EQ(back.at("models")[0].at("rmr0"), 0.75);
    EXPECT_EQ(back.at("models")[2].at("damageModel"), 0);
}

TEST(CliDocumentExtensions, DocumentsWithoutNewContentHaveNoArea) {
    TempDir dir;
    const std::string sample =
        dir.Write("plain.json", R"({"path": [[0, 10], [80, 120]], "models": [{"kind": "He"}, {"kind": "Ro"}]})");
    Convert(sample, (dir.path / "plain.kvr").string());
    Convert((dir.path / "plain.kvr").string(), (dir.path / "plain-back.json").string());
    const std::string kvr = dir.Read("plain.kvr");
    // The whole file is searched, so the marker may not appear at any offset.
    EXPECT_EQ(kvr.find("KVX1"), std::string::npos);
    EXPECT_FALSE(json::parse(dir.Read("plain-back.json")).contains("extensions"));
}

TEST(CliDocumentExtensions, BadDamageKeysAndDamagedAreasAreRefused) {
    TempDir dir;
    struct Case {
        const char* model;
        const char* message;
    };
    // In order: an unknown model number, an unknown parameter name, a parameter of the other
    // model, parameters without a model, and text where a number belongs. The name "Ba" is not
    // wrong in itself: kSample uses it with damageModel 2, and it is refused here because the
    // model is 1.
    const Case cases[] = {
        {R"({"kind": "He", "damageModel": 3})", "is not a diffusion-kinetics model"},
        {R"({"kind": "He", "damageModel": 1, "damageParameters": {"Cx": 1}})", "\"Cx\": not a parameter of RDAAM"},
        {R"({"kind": "He", "damageModel": 1, "damageParameters": {"Ba": 1}})", "\"Ba\": a parameter of ZRDAAM"},
        {R"({"kind": "He", "damageParameters": {"C0": 1}})", "set \"damageModel\""},
        {R"({"kind": "He", "rmr0": "high"})", "\"rmr0\": expected a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string file =
            dir.Write("bad.json", std::string(R"({"path": [[0, 10], [80, 120]], "models": [)") + c.model + "]}");
        const auto r = RunKavra({"convert", file, (dir.path / "bad.kvr").string()});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The tag has two characters, where the tags in kSample and its output have four.
    const std::string badTag =
        dir.Write("tag.json", R"({"path": [[0, 10]], "extensions": [{"tag": "AB", "version": 1, "payload": ""}]})");
    EXPECT_EQ(RunKavra({"convert", badTag, (dir.path / "t.kvr").string()}).exitCode, 2);

    // A document whose area is cut short is read only in part: the console refuses it.
    Convert(dir.Write("sample.json", kSample), (dir.path / "full.kvr").string());
    const std::string full = dir.Read("full.kvr");
    // Three bytes off the end are enough to damage the extension area, which shows that it reaches
    // the end of the file. Everything before it is intact, yet the conversion is still refused.
    const std::string cut = dir.Write("cut.kvr", full.substr(0, full.size() - 3));
    const auto r = RunKavra({"convert", cut, (dir.path / "cut.json").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("extension area"), std::string::npos) << r.err;
}
