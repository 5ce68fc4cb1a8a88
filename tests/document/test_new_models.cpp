// New models as the Add-model actions make them: every preference reaches the model.

#include <gtest/gtest.h>

#include "document/KavraDocument.h"
#include "document/NewModels.h"
#include "ftdata/Zorvaftthermalmodel.h"
#include "he/Zorvhethermalmodel.h"

namespace kavra {
namespace {

TEST(NewModels, AFTModelTakesTheChangedPreferences) {
    zorvPrefs prefs;
    // A reference into prefs, so each assignment below changes the object that is handed to
    // MakeNewAFTModel.
    zorvAFTPrefs& p = prefs.aftPrefs;
    p.annealingModel = 1;  // Laslett et al., 1987: one population kind, no projection
    p.projectionModel = 1;
    p.kparKind = 2;
    p.kparValue = 0.75;
    p.cfIrradiated = 0;
    p.uncertaintyMode = 2;
    p.zetaMode = 1;
    p.lengthReductionStd = 0.91;
    p.lengthGOFMethod = 0;
    p.l0Source = 0;
    p.constantL0 = 15.9;
    p.loDefs[2] = loDef{0.5, 15.0, 0.25, 16.0};
    p.dparConvSlope = 1.2;
    p.dparConvIntercept = -0.1;

    const auto made = MakeNewAFTModel(prefs);
    // The cast to a reference throws if the factory made another kind, which fails the test at
    // once. The model belongs to made and is valid only as long as that lives.
    auto& model = dynamic_cast<zorvAFTThermalModel&>(*made);
    EXPECT_EQ(model.Kind(), ModelKind::AFT);
    EXPECT_EQ(model.Params().AnnealingModels().Current(), 1);
    EXPECT_EQ(model.Params().Projection().Current(), 1);
    EXPECT_EQ(model.Params().KparKind(), 2);
    EXPECT_DOUBLE_EQ(model.Params().Population(0).kpar, 0.75);
    EXPECT_EQ(model.Data().GetUncertaintyMode(), 2);
    EXPECT_EQ(model.Data().GetZetaMode(), 1);
    // Compared at float precision, since 0.91 has no exact binary form and a model that keeps it
    // as a float would differ from the double.
    EXPECT_FLOAT_EQ(static_cast<float>(model.Calculator().LengthReductionStd()), 0.91f);
    EXPECT_EQ(model.GOF().LengthGOFMethod(), 0);
    EXPECT_EQ(model.Params().L0Source(), 0);
    EXPECT_DOUBLE_EQ(model.Params().StoredConstantL0(), 15.9);
    EXPECT_EQ(model.Params().Kinetics().LoDef(2), (loDef{0.5, 15.0, 0.25, 16.0}));
    EXPECT_DOUBLE_EQ(model.Params().Kinetics().DparConvSlope(), 1.2);
    EXPECT_DOUBLE_EQ(model.Params().Kinetics().DparConvIntercept(), -0.1);
}

// A kparKind of -1 means no kinetic parameter, so the value 2.5 set beside it must be ignored and
// not copied into the first population.
TEST(NewModels, NoKineticParameterLeavesTheFirstPopulationWithoutKpar) {
    zorvPrefs prefs;
    prefs.aftPrefs.annealingModel = 1;
    prefs.aftPrefs.kparKind = -1;
    prefs.aftPrefs.kparValue = 2.5;
    const auto made = MakeNewAFTModel(prefs);
    auto& model = dynamic_cast<zorvAFTThermalModel&>(*made);
    EXPECT_EQ(model.Params().KparKind(), -1);
    EXPECT_NE(model.Params().Population(0).kpar, 2.5);
    // "From Kpar" cannot stand without a kinetic parameter.
    EXPECT_EQ(model.Params().L0Source(), zorvAFTParams::kL0Constant);
}

// Only the calibration "Other" takes its mineral and kinetics from the preferences, so index 4 is
// needed for the other* fields to have an effect.
TEST(NewModels, HeModelOnTheOtherCalibrationUsesThePreferredMineralAndKinetics) {
    zorvPrefs prefs;
    zorvHePrefs& p = prefs.hePrefs;
    p.calibration = 4;   // "Other"
    p.otherMineral = 2;  // Zircon
    p.otherActivationEnergy = 40.4;
    p.otherDiffusivity = 0.46;
    p.otherDiffusivityForm = 0;  // Do, cm²/s
    p.radius = 60.0;
    p.ageToReport = 1;
    p.alphaMode = 1;
    p.alphaCorrection = 1;

    const auto made = MakeNewHeModel(prefs);
    auto& model = dynamic_cast<zorvHeThermalModel&>(*made);
    EXPECT_EQ(model.Kind(), ModelKind::He);
    EXPECT_EQ(model.Params().Calibrations().CurrentIndex(), 4);
    EXPECT_TRUE(model.CalibrationIsEditable());
    EXPECT_EQ(model.Params().Minerals().CurrentIndex(), zorvHeMinerals::kZircon);
    const zorvHeMineral& mineral = model.Params().Minerals().Current();
    // No preference sets these distances: they come with the chosen mineral, which shows that the
    // whole mineral was selected and not just its name.
    EXPECT_DOUBLE_EQ(mineral.stopU238, 16.65);
    EXPECT_DOUBLE_EQ(mineral.stopU235, 19.64);
    EXPECT_DOUBLE_EQ(mineral.stopTh232, 19.32);
    EXPECT_DOUBLE_EQ(model.Params().Calibrations().Current().activationEnergy, 40.4);
    EXPECT_DOUBLE_EQ(model.Params().Calibrations().Current().diffusivity, 0.46);
    EXPECT_DOUBLE_EQ(model.Params().Radius(), 60.0);
    EXPECT_EQ(model.Params().AgeToReport(), 1);
    EXPECT_EQ(model.Params().AlphaMode(), 1);
    EXPECT_EQ(model.Params().AlphaCorrection(), 1);
    // Prepared: the calculator holds the preferred kinetics.
    EXPECT_DOUBLE_EQ(model.Calculator().ActivationEnergy(), 40.4);
    // The calculator is checked apart from the parameters because it holds its own copy of the
    // kinetics. Setting the parameters without preparing the model would leave the old values
    // here.
    EXPECT_DOUBLE_EQ(model.Calculator().D0(), 0.46);
    EXPECT_EQ(model.GetName(), "He Zircon");

    // A document keeps the mineral's name.
    KavraDocument document;
    // Makes a second model, as the document takes ownership and the test still uses the first one
    // through its reference.
    document.AddModel(MakeNewHeModel(prefs));
    EXPECT_EQ(document.Model(0).GetName(), "He Zircon");
}

// Alpha calculations need stopping distances. A mineral of kind kOther has none here, so the
// requested mode 2 must fall back to 0 instead of running on missing values.
TEST(NewModels, OtherMineralWithoutStoppingDistancesSwitchesAlphaOff) {
    zorvPrefs prefs;
    prefs.hePrefs.calibration = 4;
    prefs.hePrefs.otherMineral = zorvHeMinerals::kOther;
    prefs.hePrefs.alphaMode = 2;
    const auto made = MakeNewHeModel(prefs);
    EXPECT_EQ(dynamic_cast<zorvHeThermalModel&>(*made).Params().AlphaMode(), 0);
}

TEST(NewModels, OnlyTheKindsWithPreferencesAreMadeHere) {
    // Default preferences are enough, as only the kind of model is under test.
    const zorvPrefs prefs;
    EXPECT_EQ(MakeNewModel(ModelKind::AFT, prefs)->Kind(), ModelKind::AFT);
    EXPECT_EQ(MakeNewModel(ModelKind::He, prefs)->Kind(), ModelKind::He);
    const auto ro = MakeNewModel(ModelKind::Ro, prefs);
    // Ends the test on a null pointer before the lines below dereference it.
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->Kind(), ModelKind::Ro);
    EXPECT_TRUE(ro->IsPassive());  // a vitrinite model starts passive
}

}  // namespace
}  // namespace kavra
