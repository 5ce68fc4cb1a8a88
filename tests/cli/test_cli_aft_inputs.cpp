// The AFT handler's keys for a model (used to write documents as sample descriptions) must make
// the same model again. The handler lives in the console program, so its sources are compiled in.
#include <gtest/gtest.h>

#include "cli/AftJson.cpp"
#include "cli/CliSupport.cpp"

namespace {

using namespace kavra;
using namespace kavra::cli;

std::vector<std::uint8_t> Record(const zorvThermalModel& m) {
    BinaryWriter out;
    EXPECT_EQ(m.SaveToStream(out), 0);
    return out.TakeBytes();
}

TEST(AftJsonInputsTest, KeysMakeTheSameModelAgain) {
    const ModelJsonHandler* h = FindModelJson("AFT");
    ASSERT_NE(h, nullptr);
    SampleContext ctx;
    ctx.baseDir = std::filesystem::path(KAVRA_SOURCE_DIR) / "examples";
    const json sample = ReadJsonFile(ctx.baseDir / "apatite-sample.json");
    json object = sample.at("models")[0];
    object.erase("kind");

    // The example as it stands, then variants that exercise other settings.
    std::vector<json> variants = {object};
    json projected = object;
    projected["caxisProjection"] = true;
    projected["uncertaintyMode"] = 3;
    projected["populations"] = json::array({{{"modelled", true}, {"l0", 15.9}}, {{"modelled", true}}});
    variants.push_back(projected);
    json laser = json::object();
    laser["annealingModel"] = 1;
    laser["kparKind"] = -1;
    laser["zetaMode"] = 2;
    laser["zeta"] = 5.0;
    laser["sigmaZeta"] = 0.1;
    laser["lengths"] = json::array({{{"length", 14.1}, {"angle", 30.0}}, {{"length", 12.7}, {"angle", 65.0}}});
    laser["ages"] = json::array({{{"ns", 12}, {"area", 1e-4}, {"ratio", 0.5}, {"ratioSigma", 0.01}}});
    laser["passive"] = true;
    variants.push_back(laser);

    for (std::size_t k = 0; k < variants.size(); ++k) {
        SCOPED_TRACE(k);
        const auto model = h->create(variants[k], ctx);
        ojson keys;
        h->inputs(*model, keys);
        const auto again = h->create(json::parse(keys.dump()), ctx);
        EXPECT_EQ(Record(*again), Record(*model));
        ojson keysAgain;
        h->inputs(*again, keysAgain);
        EXPECT_EQ(keysAgain, keys);
    }
}

}  // namespace
