// The He thermal model: seeding from the preferences, the edits the frame and the console make,
// the fit, the model record and its place in a document.

#include <gtest/gtest.h>

#include <cmath>

#include "document/KavraDocument.h"
#include "he/Zorvheprefs.h"
#include "he/Zorvhethermalmodel.h"

using namespace kavra;

namespace {

// A new model as "Add He model" makes it: preferences, then the frame's preparation.
std::unique_ptr<zorvHeThermalModel> NewModel(const zorvHePrefs& prefs = {}) {
    // Prepare() comes last, so it works on the preferred values and not on the built-in ones. The
    // caller owns the model; tests that need it in a document move it into AddModel.
    auto m = std::make_unique<zorvHeThermalModel>();
    ApplyToHeModel(prefs, *m);
    m->Prepare();
    return m;
}

// So cold that almost no helium diffuses out: apart from alpha effects and the outer shell, ages
// come out near the 100 Ma that the hold lasts.
const TTPath kColdHold{{0.0, -20.0}, {100.0, -20.0}};

TEST(HeModel, NewModelOnTheBuiltInPreferences) {
    auto m = NewModel();
    EXPECT_EQ(m->Kind(), ModelKind::He);
    EXPECT_EQ(m->GetName(), "He Apatite");
    EXPECT_EQ(m->GetTypeName(), "HeModel");
    EXPECT_FALSE(m->IsPassive());
    const zorvHeParams& p = m->Params();
    EXPECT_EQ(CalibrationLabel(p.Calibrations().Current(), p.Minerals()), "Farley, 2000 (Durango Apatite)");
    EXPECT_EQ(p.Minerals().Current().name, "Apatite");
    EXPECT_EQ(p.Radius(), 100.0);
    EXPECT_EQ(p.AlphaMode(), kAlphaRedistribution);
    EXPECT_EQ(p.AlphaCorrection(), kCorrectionOrsbeck);
    EXPECT_EQ(p.AgeToReport(), kReportCorrected);
    EXPECT_TRUE(m->Calculator().Valid());
    EXPECT_DOUBLE_EQ(m->Calculator().D0(), 50.0);
    EXPECT_DOUBLE_EQ(m->Calculator().ActivationEnergy(), 32.9);
    EXPECT_EQ(m->Calculator().MeasuredCorrectedAge(), 0.0f);
    // The "Other" entry took the preferred numbers.
    const zorvHeCalibration& other = p.Calibrations().Calibration(4);
    EXPECT_DOUBLE_EQ(other.activationEnergy, 32.9);
    EXPECT_DOUBLE_EQ(other.diffusivity, 50.0);
}

TEST(HeModel, PreferredOtherCalibrationOnZircon) {
    zorvHePrefs prefs;
    prefs.calibration = 4;
    prefs.otherMineral = 2;
    prefs.otherActivationEnergy = 38.0;
    // In form 2 the diffusivity is given as a decimal logarithm: -2.0 stands for 10^-2, the D0 of
    // 0.01 checked below.
    prefs.otherDiffusivity = -2.0;
    prefs.otherDiffusivityForm = 2;
    prefs.radius = 60.0;
    prefs.alphaMode = kAlphaEjection;
    prefs.ageToReport = kReportUncorrected;
    prefs.alphaCorrection = kCorrectionFarley;
    prefs.geometry = 1;
    auto m = NewModel(prefs);
    m->ResetName();  // as adding it to a document does
    EXPECT_EQ(m->GetName(), "He Zircon");
    EXPECT_EQ(m->Params().Minerals().Current().name, "Zircon");
    EXPECT_DOUBLE_EQ(m->Calculator().ActivationEnergy(), 38.0);
    EXPECT_DOUBLE_EQ(m->Calculator().D0(), 0.01);
    EXPECT_EQ(m->Calculator().Geometry(), 1);
    EXPECT_EQ(m->Params().AgeToReport(), kReportUncorrected);
    EXPECT_EQ(m->Params().AlphaCorrection(), kCorrectionFarley);
    // Zircon stopping distances: the outer shell keeps what a 16.65 µm chain leaves it.
    zorvHeParams zircon;
    // The reference is set up through the parameters alone, without preferences. Equal values in
    // the outermost shell then show that the preferred mineral has reached the model's alpha
    // set-up.
    zircon.SetRadius(60.0);
    zircon.SetAlphaMode(kAlphaEjection);
    zircon.Minerals().SetCurrent(2);
    zorvHeCalculator reference(zircon);
    EXPECT_EQ(m->Calculator().AlphaU238().back(), reference.AlphaU238().back());
}

TEST(HeModel, PreferencesOutsideTheTablesFallBack) {
    zorvHePrefs prefs;
    // There is no calibration 17 and no mineral -1; both fall back to entry 0, the mineral inside
    // the "Other" calibration included.
    prefs.calibration = 17;
    prefs.otherMineral = -1;
    auto m = NewModel(prefs);
    EXPECT_EQ(m->Params().Calibrations().CurrentIndex(), 0);
    EXPECT_EQ(m->Params().Calibrations().Calibration(4).mineral, 0);
}

TEST(HeModel, CalibrationChoiceRenamesAndFollowsTheMineral) {
    KavraDocument doc;
    // The document owns the model once it is added, and m refers into it. The cast holds because
    // NewModel makes a zorvHeThermalModel.
    auto& m = static_cast<zorvHeThermalModel&>(doc.AddModel(NewModel()));
    ASSERT_TRUE(m.SetCalibration(3));
    EXPECT_EQ(m.GetName(), "He Zircon");
    EXPECT_EQ(m.Params().Minerals().Current().name, "Zircon");
    EXPECT_DOUBLE_EQ(m.Calculator().ActivationEnergy(), 40.4);
    EXPECT_DOUBLE_EQ(m.Calculator().D0(), 0.46);
    // Kinetics and mineral belong to "Other" only.
    EXPECT_FALSE(m.SetMineral(1));
    EXPECT_FALSE(m.SetActivationEnergy(30.0));
    EXPECT_FALSE(m.SetDiffusivity(3.0));
    EXPECT_FALSE(m.SetDiffusivityForm(1));
    // A refused setter leaves the stored value alone: the energy is still 40.4 after the attempt
    // at 30. The last calibration is 4, "Other", so 5 is refused below.
    EXPECT_DOUBLE_EQ(m.Params().Calibrations().Current().activationEnergy, 40.4);
    EXPECT_FALSE(m.SetCalibration(5));
    EXPECT_FALSE(m.SetCalibration(-1));
}

// Mineral 3 sets the alpha mode to none by itself and refuses ejection, so its retention factor is
// exactly 1. Mineral 1 allows ejection again, and the test then sets the mode itself. There is no
// mineral 4.
TEST(HeModel, OtherMineralSwitchesAlphaOff) {
    auto m = NewModel();
    ASSERT_TRUE(m->SetCalibration(4));
    ASSERT_TRUE(m->SetMineral(3));
    EXPECT_EQ(m->GetName(), "He Other");
    EXPECT_EQ(m->Params().AlphaMode(), kAlphaNone);
    EXPECT_FALSE(m->SetAlphaMode(kAlphaEjection));
    EXPECT_TRUE(m->SetAlphaMode(kAlphaNone));
    EXPECT_EQ(m->Calculator().FtAll(), 1.0f);
    ASSERT_TRUE(m->SetMineral(1));
    EXPECT_EQ(m->Params().Calibrations().Current().mineral, 1);
    EXPECT_TRUE(m->SetAlphaMode(kAlphaEjection));
    EXPECT_LT(m->Calculator().FtAll(), 1.0f);
    EXPECT_FALSE(m->SetMineral(4));
}

// No path is calculated here. The setters rebuild the calculator's set-up at once and correct the
// measured age anew, so the values can be read straight after each edit.
TEST(HeModel, EditsRebuildTheSetUpAndTheCorrectedMeasuredAge) {
    auto m = NewModel();
    ASSERT_TRUE(m->SetAlphaMode(kAlphaEjection));
    m->SetMeasuredAge(7.0);
    const float corrected100 = m->Calculator().MeasuredCorrectedAge();
    EXPECT_GT(corrected100, 7.0f);
    m->SetRadius(50.0);  // smaller grain: more ejection, larger correction
    EXPECT_GT(m->Calculator().MeasuredCorrectedAge(), corrected100);
    // The radius is given in µm but the grid works in cm, so 50 µm enter as 50e-4 cm.
    EXPECT_NEAR(m->Calculator().Dr(), 50.0e-4 / 513.5, 1e-18);
    // The retention factors follow a change of precision too.
    const float ftBest = m->Calculator().FtAll();
    ASSERT_TRUE(m->SetPrecision(0));
    EXPECT_EQ(m->Calculator().NodeCount(), 129);
    EXPECT_NE(m->Calculator().FtAll(), ftBest);
    EXPECT_FALSE(m->SetPrecision(3));
    m->SetUppm(20.0);
    // Uranium is split between its isotopes by fixed shares: 20 ppm give about 0.145 ppm of U-235.
    // The U-238 share used in the zoning test, about 0.99275, makes up the rest.
    EXPECT_NEAR(m->Calculator().CU235()[0], 20.0 * 0.00725268349289237, 1e-14);
    m->SetThppm(5.0);
    EXPECT_DOUBLE_EQ(m->Calculator().CTh232()[0], 5.0);
    // A measured age of 0 stands for no measurement, and its corrected age is then 0 as well.
    m->SetMeasuredAge(0.0);
    EXPECT_EQ(m->Calculator().MeasuredCorrectedAge(), 0.0f);
    EXPECT_FALSE(m->SetAlphaCorrection(2));
    EXPECT_FALSE(m->SetAgeToReport(-1));
}

TEST(HeModel, ZoningOnStoresFlatProfilesWhenThereAreNone) {
    auto m = NewModel();
    m->SetUppm(12.0);
    m->SetZoned(true);
    // The flat profiles take the uniform contents at both ends: the 12 ppm of uranium set above
    // and the default 40 ppm of thorium.
    EXPECT_EQ(m->Params().UZoning(), (std::vector<zoningNodeType>{{0, 12}, {1, 12}}));
    EXPECT_EQ(m->Params().ThZoning(), (std::vector<zoningNodeType>{{0, 40}, {1, 40}}));
    EXPECT_NEAR(m->Calculator().CU238()[3], 12.0 * 0.9927473165071077, 1e-9);
    // Existing profiles stay.
    ASSERT_TRUE(m->SetZoning({{0, 1}, {0.5, 30}, {1, 2}}, {{0, 3}, {1, 4}}));
    m->SetZoned(false);
    m->SetZoned(true);
    EXPECT_EQ(m->Params().UZoning().size(), 3u);
    // A uranium profile that starts at 0.2 instead of 0, given with an empty thorium one, is
    // refused as a whole, and the three stored nodes stay.
    EXPECT_FALSE(m->SetZoning({{0.2, 1}, {1, 2}}, {}));
    EXPECT_EQ(m->Params().UZoning().size(), 3u);
}

TEST(HeModel, FitComparesUncorrectedAges) {
    auto m = NewModel();
    ASSERT_TRUE(m->SetAlphaMode(kAlphaEjection));
    ASSERT_TRUE(m->SetPrecision(0));
    ASSERT_EQ(m->CalculateOnPath(kColdHold), 1);
    const double model = m->Calculator().AgeUncorrected();
    // Makes sure the test can tell the two ages apart: with ejection they lie some 15 Ma from each
    // other, so a fit to the corrected age could not reach 1.
    ASSERT_GT(std::fabs(m->Calculator().AgeCorrected() - model), 10.0);
    m->SetMeasuredAge(model);
    m->SetMeasuredError(2.0);
    m->CalculateOnPath(kColdHold);
    EXPECT_DOUBLE_EQ(m->GetGOF(), 1.0);
    // Exact comparison below 1e-6 Ma of error.
    m->SetMeasuredError(0.0);
    m->CalculateOnPath(kColdHold);
    EXPECT_EQ(m->GetGOF(), 1.0);
    m->SetMeasuredAge(model + 0.001);
    m->CalculateOnPath(kColdHold);
    EXPECT_EQ(m->GetGOF(), 0.0);
    // The measured age is now two errors away from the model's, 2.0 / 1.0 = 2. The fit is the
    // two-sided tail of the normal distribution beyond 2 sigma, about 0.0455.
    m->SetMeasuredAge(model + 2.0);
    m->SetMeasuredError(1.0);
    m->CalculateOnPath(kColdHold);
    EXPECT_NEAR(m->GetGOF(), 0.0455, 0.0005);
}

TEST(HeModel, InvalidParametersLeaveTheFitAlone) {
    auto m = NewModel();
    m->SetMeasuredAge(98.0);
    m->SetMeasuredError(5.0);
    ASSERT_TRUE(m->SetPrecision(0));
    m->CalculateOnPath(kColdHold);
    const double gof = m->GetGOF();
    EXPECT_GT(gof, 0.0);
    m->SetRadius(0.0);
    EXPECT_FALSE(m->Calculator().Valid());
    // Held at 250 °C the grain would give an age near 0, far from the measured 98 Ma, and the fit
    // would drop to 0. An unchanged fit therefore shows that nothing was calculated, which the
    // return value 0 reports.
    EXPECT_EQ(m->CalculateOnPath({{0.0, 250.0}, {100.0, 250.0}}), 0);
    EXPECT_EQ(m->GetGOF(), gof);
}

// The views a model talks to, counting what it asks of them.
struct CountingOutput : ModelOutputView {
    std::string title;
    int results = 0, measured = 0;
    void SetTitle(std::string_view t) override { title = t; }
    void RefreshResults() override { ++results; }
    void RefreshMeasured() override { ++measured; }
};
struct CountingFactory : ModelViewFactory {
    CountingOutput output;
    ModelInputView* CreateInputView(zorvThermalModel&) override { return nullptr; }
    ModelOutputView* CreateOutputView(zorvThermalModel&) override { return &output; }
};

TEST(HeModel, OutputFrameFollowsTheModel) {
    // Declared before the model so that it is destroyed after it: once GetOutputFrame has been
    // called, the model keeps reporting to the view inside this factory.
    CountingFactory views;
    auto m = NewModel();
    m->GetOutputFrame(views);
    EXPECT_EQ(views.output.title, "He Apatite");
    m->CalculateOnPath(kColdHold);
    EXPECT_EQ(views.output.results, 1);
    // Holds back the refresh of results after a calculation. It stays on for the rest of the test,
    // where measured values and the title are still passed on.
    m->SetNoRefresh(true);
    m->CalculateOnPath(kColdHold);
    EXPECT_EQ(views.output.results, 1);
    const int before = views.output.measured;
    m->SetMeasuredAge(10.0);
    m->SetRadius(80.0);
    // One refresh comes from the measured age and one from the radius, which changes the corrected
    // measured age.
    EXPECT_EQ(views.output.measured, before + 2);
    ASSERT_TRUE(m->SetCalibration(2));
    EXPECT_EQ(views.output.title, "He Titanite");
}

TEST(HeModel, RecordRoundTrip) {
    auto m = NewModel();
    ASSERT_TRUE(m->SetCalibration(4));
    ASSERT_TRUE(m->SetMineral(2));
    ASSERT_TRUE(m->SetActivationEnergy(41.0));
    ASSERT_TRUE(m->SetDiffusivityForm(2));
    ASSERT_TRUE(m->SetDiffusivity(-0.5));
    ASSERT_TRUE(m->SetPrecision(1));
    m->SetRadius(75.0);
    ASSERT_TRUE(m->SetZoning({{0, 30}, {1, 5}}, {{0, 10}, {0.4, 50}, {1, 10}}));
    m->SetZoned(true);
    m->SetMeasuredAge(42.5);
    m->SetMeasuredError(2.25);
    m->SetPassive(true);
    m->ResetName();
    BinaryWriter w;
    ASSERT_EQ(m->SaveToStream(w), 0);
    // Framework record first: kind 2, version 2, "HeModel", "He Zircon", passive.
    BinaryReader head(w.Bytes());
    EXPECT_EQ(head.ReadInt32(), 2);
    EXPECT_EQ(head.ReadInt32(), 2);

    zorvHeThermalModel back;
    // The first four bytes are the kind, which LoadFromStream does not read itself; its reader has
    // to start at the version.
    BinaryReader r(std::span<const std::uint8_t>(w.Bytes()).subspan(4));
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back.GetName(), "He Zircon");
    EXPECT_TRUE(back.IsPassive());
    EXPECT_EQ(back.Data().Age(), 42.5);
    EXPECT_EQ(back.Data().Error(), 2.25);
    EXPECT_EQ(back.Calculator().Precision(), 1);
    EXPECT_EQ(back.Calculator().NodeCount(), 257);
    EXPECT_EQ(back.Params().Calibrations().CurrentIndex(), 4);
    EXPECT_EQ(back.Params().Minerals().CurrentIndex(), 2);
    EXPECT_DOUBLE_EQ(back.Params().Calibrations().Current().activationEnergy, 41.0);
    EXPECT_EQ(back.Params().Calibrations().Current().diffusivityForm, 2);
    EXPECT_EQ(back.Params().Radius(), 75.0);
    EXPECT_TRUE(back.Params().Zoned());
    EXPECT_EQ(back.Params().ThZoning().size(), 3u);

    // Prepared as a read document is, it calculates what the original calculates.
    back.Prepare();
    // Both models run the same path and must agree exactly, so a setting that is dropped or
    // rounded in the record and matters to the age would show here.
    m->CalculateOnPath(kColdHold);
    back.CalculateOnPath(kColdHold);
    EXPECT_EQ(back.Calculator().AgeCorrected(), m->Calculator().AgeCorrected());
    EXPECT_EQ(back.Calculator().FtAll(), m->Calculator().FtAll());

    // Cut anywhere, the record fails.
    for (std::size_t cut = 4; cut < w.Size(); ++cut) {
        zorvHeThermalModel part;
        BinaryReader pr(std::span<const std::uint8_t>(w.Bytes()).subspan(4, cut - 4));
        EXPECT_EQ(part.LoadFromStream(pr), 1) << cut;
    }
}

// The record has a fixed length. A reader given the first 60 of its 68 bytes runs out before the
// end, and loading must return 1.
TEST(HePrefs, RecordIs68BytesAndRoundTrips) {
    zorvHePrefs p;
    BinaryWriter w;
    ASSERT_EQ(p.SaveToStream(w), 0);
    EXPECT_EQ(w.Size(), 68u);
    zorvHePrefs changed;
    changed.calibration = 3;
    changed.radius = 55.5;
    changed.otherDiffusivityForm = 3;
    changed.otherDiffusivity = 7.5;
    BinaryWriter w2;
    ASSERT_EQ(changed.SaveToStream(w2), 0);
    zorvHePrefs back;
    BinaryReader r(w2.Bytes());
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_EQ(back, changed);
    BinaryReader shortRead(std::span<const std::uint8_t>(w2.Bytes()).first(60));
    zorvHePrefs partial;
    EXPECT_EQ(partial.LoadFromStream(shortRead), 1);
}

TEST(HeModel, DocumentNamesAndPassiveModels) {
    KavraDocument doc;
    doc.SetPath({{0.0, 10.0}, {40.0, 10.0}, {41.0, 300.0}, {45.0, 300.0}, {46.0, 10.0}, {100.0, 10.0}});
    auto& active = static_cast<zorvHeThermalModel&>(doc.AddModel(NewModel()));
    ASSERT_TRUE(active.SetPrecision(0));
    // Names are made unique within the document, the shown one and the type name alike, so the
    // second model of the same kind gets a 2.
    auto passiveModel = NewModel();
    passiveModel->SetPassive(true);
    auto& passive = static_cast<zorvHeThermalModel&>(doc.AddModel(std::move(passiveModel)));
    EXPECT_EQ(active.GetName(), "He Apatite");
    EXPECT_EQ(passive.GetName(), "He Apatite 2");
    EXPECT_EQ(passive.GetTypeName(), "HeModel2");

    // The active model has to be calculated before the passive one, for its onset age is where the
    // passive path begins. At 300 °C from 45 to 41 Ma the grain loses its helium, and it becomes
    // retentive again between 41 and 35 Ma.
    doc.CalculateModels(doc.Path());
    EXPECT_TRUE(active.Calculator().TrackOnset());
    const double onset = active.SensitiveAge();
    EXPECT_GT(onset, 35.0);
    EXPECT_LT(onset, 41.0);
    // The passive model saw only the history younger than the onset.
    ASSERT_FALSE(passive.Calculator().Steps().empty());
    // Steps run from old to young, so the front one marks where the passive model's history
    // starts.
    EXPECT_NEAR(passive.Calculator().Steps().front().time / kSecondsPerMa, onset, 1e-6);
}

}  // namespace
