/*
 * Checks that a preferences record survives saving and loading in memory, and that applying one to
 * a model sets the model's parameters, data and calculator. The record tests write to a
 * BinaryWriter, alter the bytes and read them back, so they depend on the exact field order and
 * sizes. The model tests pass a preferences object and a fresh model to ApplyToAFTModel and look
 * at the outcome through the model's accessors. Status 0 stands for success and 1 for failure.
 */
#include <gtest/gtest.h>

#include "ftdata/Zorvaftprefs.h"
#include "ftdata/Zorvaftthermalmodel.h"

using namespace kavra;

namespace {

TEST(AFTPrefsRecordTest, DefaultRecordIs288BytesAndRoundTrips) {
    zorvAFTPrefs prefs;
    BinaryWriter out;
    ASSERT_EQ(prefs.SaveToStream(out), 0);
    EXPECT_EQ(out.Size(), 288u);

    // The changed fields are spread over the record and differ in type, so one skipped or shifted
    // on either side breaks the final equality.
    zorvAFTPrefs changed;
    changed.annealingModel = 2;
    changed.kparKind = -1;
    changed.lengthGOFMethod = 0;
    changed.kparValue = 2.25;
    changed.loDefs[3].caxisIntercept = 17.0;
    changed.axisMax = {4.0, 1.5};
    BinaryWriter out2;
    ASSERT_EQ(changed.SaveToStream(out2), 0);
    zorvAFTPrefs back;
    BinaryReader in(out2.Bytes());
    ASSERT_EQ(back.LoadFromStream(in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back, changed);
}

TEST(AFTPrefsRecordTest, VersionOneHasNoLengthGOFMethod) {
    zorvAFTPrefs written;
    written.lengthGOFMethod = 0;
    written.l0Source = 0;
    BinaryWriter out;
    ASSERT_EQ(written.SaveToStream(out), 0);
    // Version 1: the same record without the method's four bytes after the length reduction.
    std::vector<std::uint8_t> bytes = out.TakeBytes();
    bytes[0] = 1;
    // Offset 48: five 4-byte fields, one of 8 bytes, three more of 4 and the 8-byte length
    // reduction. Erasing bytes 48 to 51 leaves 284 bytes; a loader that still expected the method
    // would take the next field for it and run short at the end.
    const std::size_t methodAt = 4 * 5 + 8 + 4 * 3 + 8;
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(methodAt),
                bytes.begin() + static_cast<std::ptrdiff_t>(methodAt + 4));
    zorvAFTPrefs read;
    BinaryReader in(bytes);
    ASSERT_EQ(read.LoadFromStream(in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.lengthGOFMethod, 1);  // kept
    EXPECT_EQ(read.l0Source, 0);
    EXPECT_EQ(read.loDefs, written.loDefs);
}

TEST(AFTPrefsRecordTest, CountsAreBoundedByWhatRemains) {
    zorvAFTPrefs prefs;
    BinaryWriter out;
    ASSERT_EQ(prefs.SaveToStream(out), 0);
    std::vector<std::uint8_t> bytes = out.TakeBytes();
    const std::size_t countAt = 4 * 5 + 8 + 4 * 3 + 8 + 4 + 4 + 8;
    // The count starts at byte 64 with its low byte first, so byte 67 raises it to at least
    // 0x7F000000. The load has to fail on the bytes that remain, without reading definitions.
    bytes[countAt + 3] = 0x7F;  // two billion initial-length definitions
    zorvAFTPrefs read;
    // Moved away from the stored 16.3, so the check below can tell a value read from the stream
    // from an untouched default.
    read.constantL0 = 0.0;
    BinaryReader in(bytes);
    EXPECT_EQ(read.LoadFromStream(in), 1);
    // What was read before the failure stays.
    EXPECT_EQ(read.constantL0, 16.3);
    EXPECT_EQ(read.loDefs, zorvAFTPrefs{}.loDefs);
    for (std::size_t cut = 0; cut < out.Size(); cut += 13) {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        BinaryReader r(part);
        zorvAFTPrefs p;
        EXPECT_EQ(p.LoadFromStream(r), 1);
    }
}

TEST(ApplyToAFTModelTest, BuiltInDefaults) {
    zorvAFTThermalModel m;
    ApplyToAFTModel(zorvAFTPrefs{}, m);
    const zorvAFTParams& p = m.Params();
    EXPECT_EQ(p.AnnealingModels().Current(), 0);
    EXPECT_EQ(p.Projection().Current(), 0);
    EXPECT_EQ(p.KparKind(), 0);
    EXPECT_FALSE(p.CaxisProjection());
    // Kind 0 comes with the value 1.65, and the unprojected line turns it into 0.283 · 1.65 +
    // 15.63 = 16.09695.
    EXPECT_DOUBLE_EQ(p.Population(0).kpar, 1.65);
    EXPECT_DOUBLE_EQ(p.Population(0).l0, 0.283 * 1.65 + 15.63);
    EXPECT_FALSE(m.Calculator().CfIrradiated());
    EXPECT_EQ(m.Calculator().LengthReductionStd(), static_cast<double>(0.893f));
    EXPECT_EQ(m.Data().GetUncertaintyMode(), 0);
    EXPECT_EQ(m.Data().GetZetaMode(), 0);
    EXPECT_EQ(p.L0Source(), 1);
    EXPECT_EQ(p.StoredConstantL0(), 16.3);
    EXPECT_EQ(p.Kinetics().DparConvSlope(), 1.0);
    EXPECT_EQ(m.GOF().LengthGOFMethod(), kLengthGOFKuiper);
    EXPECT_EQ(m.LengthTable().Columns()[3].title, zorvAFTKinetics::KindName(0));
}

TEST(ApplyToAFTModelTest, PreferredSettingsReachTheModel) {
    zorvAFTPrefs prefs;
    prefs.kparKind = 1;
    prefs.kparValue = 0.3;
    prefs.caxisProjection = 1;
    prefs.cfIrradiated = 1;
    prefs.uncertaintyMode = 3;
    prefs.zetaMode = 2;
    prefs.lengthReductionStd = 0.9;
    // Entry 1 belongs to kind 1. With projection on, the last two numbers are slope and intercept:
    // 0.5 · 0.3 + 16.0 = 16.15. The first two would give 15.3.
    prefs.loDefs[1] = {1.0, 15.0, 0.5, 16.0};
    zorvAFTThermalModel m;
    ApplyToAFTModel(prefs, m);
    // The preferred definition gives population 0 its projected initial length.
    EXPECT_DOUBLE_EQ(m.Params().Population(0).l0, 0.5 * 0.3 + 16.0);
    EXPECT_TRUE(m.Params().CaxisProjection());
    EXPECT_TRUE(m.Calculator().CfIrradiated());
    EXPECT_EQ(m.Calculator().LengthReductionStd(), static_cast<double>(0.9f));
    EXPECT_TRUE(m.AgeTable().HasColumn(ftcol::kPcorr));
    EXPECT_TRUE(m.AgeTable().HasColumn(ftcol::kError2));

    // "-none-": no kinetic parameter and no default value; Lo becomes constant.
    zorvAFTPrefs none;
    none.kparKind = -1;
    zorvAFTThermalModel n;
    ApplyToAFTModel(none, n);
    EXPECT_EQ(n.Params().KparKind(), -1);
    EXPECT_EQ(n.Params().Population(0).kpar, 0.0);
    EXPECT_EQ(n.Params().L0Source(), 0);
    EXPECT_DOUBLE_EQ(n.Params().Population(0).l0, 16.3);
}

// The kinetic kind ends at -1 and the L0 source at 0, where default preferences would give 0 and
// 1. Bad values are therefore not replaced by the preference defaults.
TEST(ApplyToAFTModelTest, DamagedValuesLeaveTheModelsOwn) {
    zorvAFTPrefs prefs;
    prefs.annealingModel = 9;
    prefs.projectionModel = -3;
    prefs.kparKind = 12;
    prefs.uncertaintyMode = 8;
    prefs.zetaMode = -1;
    prefs.lengthGOFMethod = 4;
    prefs.l0Source = 7;
    zorvAFTThermalModel m;
    ApplyToAFTModel(prefs, m);
    EXPECT_EQ(m.Params().AnnealingModels().Current(), 0);
    EXPECT_EQ(m.Params().Projection().Current(), 0);
    EXPECT_EQ(m.Params().KparKind(), -1);
    EXPECT_EQ(m.Data().GetUncertaintyMode(), 0);
    EXPECT_EQ(m.Data().GetZetaMode(), 0);
    EXPECT_EQ(m.GOF().LengthGOFMethod(), 0);
    EXPECT_EQ(m.Params().L0Source(), 0);
}

}  // namespace
