/*
 * Drives a complete zorvAFTThermalModel much as a user would: cells are typed into its tables,
 * ReadLengthGrid and ReadAgeGrid turn them into records and regroup the populations, and setters
 * answer Done, Refused or OutOfRange. One setting can force others, so the tests check dependent
 * values such as kinetics, initial lengths, modelled populations and table columns after a change.
 * CalculateOnPath runs the model on a path, and a failed import must leave the stored data as it
 * was. Saving and loading is checked by field and by byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ftdata/Zorvaftprefs.h"
#include "ftdata/Zorvaftthermalmodel.h"

using namespace kavra;

namespace {

struct TempFile {
    std::filesystem::path path;
    explicit TempFile(const std::string& text) {
        std::random_device rd;
        // The random number keeps test processes that run at the same time from sharing a file.
        path = std::filesystem::temp_directory_path() / ("kavra_aftmodel_" + std::to_string(rd()) + ".txt");
        // The stream is a temporary, closed at the end of this statement, so the text is written
        // out before an import opens the file. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TempFile() {
        // With an error code remove reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

// A new model as "Add AFT model" makes it with the built-in preferences.
std::unique_ptr<zorvAFTThermalModel> NewModel() {
    // Preferences are applied on top of the constructor's own defaults, so this model can differ
    // from the bare one that the construction test examines.
    auto m = std::make_unique<zorvAFTThermalModel>();
    ApplyToAFTModel(zorvAFTPrefs{}, *m);
    return m;
}

void TypeTrack(zorvAFTThermalModel& m, int row, double length, double angle, double kpar) {
    DataTable& t = m.LengthTable();
    // Seventeen significant digits are enough for a double to survive the trip through text
    // unchanged, so tests can compare records exactly.
    t.SetCell(row, ftcol::kLength, FormatGeneral(length, 17));
    t.SetCell(row, ftcol::kAngle, FormatGeneral(angle, 17));
    t.SetCell(row, ftcol::kLo, "16.2");
    t.SetCell(row, ftcol::kKpar, FormatGeneral(kpar, 17));
}

void TypeGrain(zorvAFTThermalModel& m, int row, int ns, int ni, double kpar) {
    DataTable& t = m.AgeTable();
    t.SetCell(row, ftcol::kNs, std::to_string(ns));
    t.SetCell(row, ftcol::kNi, std::to_string(ni));
    t.SetCell(row, ftcol::kKpar, FormatGeneral(kpar, 17));
}

// A model with data in two populations, both modelled.
std::unique_ptr<zorvAFTThermalModel> ModelWithData() {
    auto m = NewModel();
    // Set before the grains are read, so that their ages come from these values.
    m->SetCalibration(350, 10, 1.0e6, 2000);
    const double lengths[] = {14.2, 13.1, 12.5, 15.0, 11.8, 14.6};
    // Rows 0 to 2 get kpar 1.6 and rows 3 to 5 get 2.5, with angles from 20 to 70 in steps of 10.
    // The last row, 14.6 at 70, is used again by the projection test.
    for (int i = 0; i < 6; ++i) TypeTrack(*m, i, lengths[i], 20.0 + 10 * i, i < 3 ? 1.6 : 2.5);
    m->ReadLengthGrid();
    TypeGrain(*m, 0, 50, 100, 1.7);
    TypeGrain(*m, 1, 60, 100, 2.6);
    TypeGrain(*m, 2, 40, 90, 1.5);
    m->ReadAgeGrid();
    // The divider puts the tracks at 1.6 and the grains at 1.7 and 1.5 in population 0, those at
    // 2.5 and 2.6 in population 1. It must precede the next call, because a population that the
    // data do not have cannot be modelled.
    EXPECT_EQ(m->SetDividers({2.0}), EditResult::Done);
    EXPECT_EQ(m->SetPopulationModelled(1, true), EditResult::Done);
    return m;
}

std::vector<std::uint8_t> Saved(const zorvThermalModel& m) {
    BinaryWriter out;
    EXPECT_EQ(m.SaveToStream(out), 0);
    return out.TakeBytes();
}

TEST(AFTModelTest, ConstructionAndNewRecord) {
    zorvAFTThermalModel m;
    EXPECT_EQ(m.Kind(), ModelKind::AFT);
    EXPECT_EQ(m.GetName(), "AFT");
    EXPECT_EQ(m.GetTypeName(), "AFTModel");
    EXPECT_FALSE(m.IsPassive());
    EXPECT_EQ(m.Params().ModelledIndices(), (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(m.Params().Population(0).defined);

    // Framework record, model version 1, then the parameters, calculator, data and fit records.
    BinaryWriter expected;
    // A string is stored as its byte count followed by its characters: 8 for AFTModel, 3 for AFT.
    for (std::int32_t v : {1, 2, 8}) expected.WriteInt32(v);
    for (char c : std::string("AFTModel")) expected.WriteUInt8(static_cast<std::uint8_t>(c));
    expected.WriteInt32(3);
    for (char c : std::string("AFT")) expected.WriteUInt8(static_cast<std::uint8_t>(c));
    expected.WriteUInt8(0);
    expected.WriteInt32(1);
    ASSERT_EQ(m.Params().SaveToStream(expected), 0);
    // Remembers where the calculator's record starts, so that it can be read back alone further
    // down.
    const std::size_t calculatorAt = expected.Size();
    ASSERT_EQ(m.Calculator().SaveToStream(expected), 0);
    ASSERT_EQ(m.Data().SaveToStream(expected), 0);
    ASSERT_EQ(m.GOF().SaveToStream(expected), 0);
    const std::vector<std::uint8_t> bytes = Saved(m);
    EXPECT_EQ(bytes, expected.Bytes());
    // Without preferences the calculator record is 1, 0.893, 0.893 and Cf irradiation on.
    BinaryReader calc(std::span<const std::uint8_t>(bytes).subspan(calculatorAt));
    EXPECT_EQ(calc.ReadInt32(), 1);
    EXPECT_EQ(calc.ReadFloat64(), 0.893);
    EXPECT_EQ(calc.ReadFloat64(), 0.893);
    EXPECT_EQ(calc.ReadUInt8(), 1);
}

TEST(AFTModelTest, RoundTripReproducesEveryField) {
    auto m = ModelWithData();
    m->SetName("AFT apatite");
    m->SetPassive(true);
    m->SetLengthReductionStd(0.91);
    ASSERT_EQ(m->SetUncertaintyMode(kUncertainty95Interval), EditResult::Done);
    ASSERT_EQ(m->SetLengthGOFMethod(kLengthGOFKolmogorovSmirnov), EditResult::Done);
    // A typed initial length must come back as typed, not be derived from kpar again during
    // loading.
    ASSERT_EQ(m->SetPopulationL0(1, 15.5), EditResult::Done);
    m->Data().SetAltAgeSelected(0);
    const std::vector<std::uint8_t> bytes = Saved(*m);

    zorvAFTThermalModel back;
    BinaryReader in(bytes);
    ASSERT_EQ(in.ReadInt32(), 1);  // the document reads the kind
    ASSERT_EQ(back.LoadFromStream(in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.GetName(), "AFT apatite");
    EXPECT_EQ(back.GetTypeName(), "AFTModel");
    EXPECT_TRUE(back.IsPassive());

    const zorvAFTParams& p = m->Params();
    const zorvAFTParams& q = back.Params();
    EXPECT_EQ(q.KparKind(), p.KparKind());
    EXPECT_EQ(q.PopulationCount(), p.PopulationCount());
    EXPECT_EQ(q.KparRepresentative(), p.KparRepresentative());
    EXPECT_EQ(q.AgeKparWeight(), p.AgeKparWeight());
    EXPECT_EQ(q.MinObservableR(), p.MinObservableR());
    EXPECT_EQ(q.MinObservableRc(), p.MinObservableRc());
    EXPECT_EQ(q.L0Source(), p.L0Source());
    EXPECT_EQ(q.StoredConstantL0(), p.StoredConstantL0());
    EXPECT_EQ(q.CaxisProjection(), p.CaxisProjection());
    EXPECT_EQ(q.Populations(), p.Populations());
    EXPECT_EQ(q.Population(1).l0, 15.5);
    EXPECT_EQ(q.Modelled(), p.Modelled());
    EXPECT_EQ(q.ModelledIndices(), p.ModelledIndices());
    EXPECT_EQ(q.Kinetics().LoDefs(), p.Kinetics().LoDefs());
    EXPECT_EQ(q.Kinetics().DparConvSlope(), p.Kinetics().DparConvSlope());
    EXPECT_EQ(q.Kinetics().DparConvIntercept(), p.Kinetics().DparConvIntercept());
    EXPECT_EQ(q.AnnealingModels().Current(), p.AnnealingModels().Current());

    EXPECT_EQ(back.Calculator().LengthReductionStd(), 0.91);
    EXPECT_EQ(back.Calculator().LengthReductionStdCopy(), m->Calculator().LengthReductionStdCopy());
    EXPECT_EQ(back.Calculator().CfIrradiated(), m->Calculator().CfIrradiated());
    EXPECT_EQ(back.Calculator().AnnealingModel().name, m->Calculator().AnnealingModel().name);

    const zorvAFTData& d = m->Data();
    const zorvAFTData& e = back.Data();
    EXPECT_EQ(e.GetUncertaintyMode(), d.GetUncertaintyMode());
    EXPECT_EQ(e.GetZetaMode(), d.GetZetaMode());
    EXPECT_EQ(e.GetZeta(), d.GetZeta());
    EXPECT_EQ(e.GetSigmaZeta(), d.GetSigmaZeta());
    EXPECT_EQ(e.GetRhoD(), d.GetRhoD());
    EXPECT_EQ(e.GetNd(), d.GetNd());
    EXPECT_EQ(e.Ages(), d.Ages());
    EXPECT_EQ(e.Lengths(), d.Lengths());
    EXPECT_EQ(e.GetDividers(), d.GetDividers());
    EXPECT_EQ(e.Populations(), d.Populations());
    EXPECT_EQ(e.KparMin(), d.KparMin());
    EXPECT_EQ(e.KparMax(), d.KparMax());
    EXPECT_EQ(e.AltAgeSelected(), d.AltAgeSelected());
    EXPECT_EQ(back.GOF().LengthGOFMethod(), kLengthGOFKolmogorovSmirnov);

    // Saved again, byte for byte the same; the tables show the loaded records.
    EXPECT_EQ(Saved(back), bytes);
    // Loading fills the tables as well, at the full 17 digits, so reading the grids again would
    // not alter a length.
    EXPECT_EQ(back.LengthTable().Cell(0, ftcol::kLength), FormatGeneral(d.Lengths()[0].length, 17));
    EXPECT_EQ(back.AgeTable().Cell(2, ftcol::kNs), "40");

    // A cut record fails without a crash.
    for (std::size_t cut = 4; cut < bytes.size(); cut += 11) {
        zorvAFTThermalModel part;
        BinaryReader r(std::span<const std::uint8_t>(bytes).subspan(4, cut - 4));
        EXPECT_EQ(part.LoadFromStream(r), 1) << cut;
    }
}

TEST(AFTModelTest, CalculationAndSensitiveAge) {
    auto m = NewModel();
    ASSERT_EQ(m->SetCaxisProjection(true), EditResult::Done);
    m->SetPopulationKpar(0, 2.0);
    EXPECT_EQ(m->CalculateOnPath({{0.0, 20.0}, {100.0, 120.0}}), 1);
    // The temperature along this path is 20 + age, so a sensitive age of 97.0 corresponds to 117
    // degrees.
    EXPECT_DOUBLE_EQ(m->SensitiveAge(), 97.0);
    EXPECT_NEAR(m->Calculator().Summary(0).ftAge, 77.18, 0.005);
    // No data: the fit is 0.
    EXPECT_EQ(m->GetGOF(), 0.0);
    // Every step totally annealed: the youngest point's age.
    m->CalculateOnPath({{0.0, 150.0}, {100.0, 150.0}});
    EXPECT_EQ(m->SensitiveAge(), 0.0);
    // Cutting the path at age 0 leaves no span to calculate, so the call returns 0 instead of 1.
    EXPECT_EQ(m->CalculateTruncated({{0.0, 20.0}, {100.0, 120.0}}, 0.0), 0);
}

TEST(AFTModelTest, NoKineticParameterIsRefusedUnderPopulationModels) {
    auto m = NewModel();
    // The annealing model in force derives population kinetics from kpar, so −1 (none) is not
    // accepted until model 1, which works without it, is selected. Refused means a valid choice
    // that does not suit the present state; OutOfRange means the choice does not exist.
    EXPECT_EQ(m->SetKineticKind(-1), EditResult::Refused);
    EXPECT_EQ(m->Params().KparKind(), 0);
    EXPECT_EQ(m->SetKineticKind(5), EditResult::OutOfRange);
    ASSERT_EQ(m->SetAnnealingModel(1), EditResult::Done);
    EXPECT_EQ(m->SetKineticKind(-1), EditResult::Done);
    // Without a kinetic parameter initial lengths are constant.
    EXPECT_EQ(m->Params().L0Source(), zorvAFTParams::kL0Constant);
    EXPECT_DOUBLE_EQ(m->Params().Population(0).l0, 16.3);
    // With no kinetic parameter there is nothing to derive a length from, so this source is turned
    // down.
    EXPECT_EQ(m->SetL0Source(zorvAFTParams::kL0FromKpar), EditResult::Refused);
    EXPECT_FALSE(m->LengthTable().HasColumn(ftcol::kKpar));
}

TEST(AFTModelTest, AnnealingModelChangeDerivesPopulationsAgain) {
    auto m = NewModel();
    ASSERT_EQ(m->SetCaxisProjection(true), EditResult::Done);
    ASSERT_EQ(m->SetCfIrradiated(true), EditResult::Done);
    m->SetPopulationKpar(0, 2.0);
    EXPECT_NEAR(m->Params().Population(0).rmr0, 0.8121, 1e-4);
    EXPECT_DOUBLE_EQ(m->Params().Population(0).rCut, 0.55);
    ASSERT_EQ(m->SetAnnealingModel(1), EditResult::Done);
    const AFTPopulation& p = m->Params().Population(0);
    // rmr0 = 0 and kappa = 1 make the conversion ((r − rmr0) / (1 − rmr0))^kappa return r itself,
    // so rCut and rmrCut coincide at 0.4095.
    EXPECT_EQ(p.rmr0, 0.0);
    EXPECT_EQ(p.kappa, 1.0);
    EXPECT_DOUBLE_EQ(p.rCut, 0.4095);
    EXPECT_DOUBLE_EQ(p.rmrCut, 0.4095);
    // Laslett has neither a c-axis calibration nor a Cf distinction.
    EXPECT_FALSE(m->Params().CaxisProjection());
    EXPECT_FALSE(m->Calculator().CfIrradiated());
    // The expected length is the unprojected one: the model change switched projection off, and
    // the initial length has to agree with that.
    EXPECT_DOUBLE_EQ(p.l0, m->Params().Kinetics().InitialLength(0, false, 2.0));
    EXPECT_EQ(m->SetCaxisProjection(true), EditResult::Refused);
    EXPECT_EQ(m->SetCfIrradiated(true), EditResult::Refused);
    EXPECT_EQ(m->SetAnnealingModel(3), EditResult::OutOfRange);
}

TEST(AFTModelTest, ModelledPopulationsFollowTheFrameRules) {
    auto m = NewModel();
    // Without data populations are taken up in order and given up from the last.
    EXPECT_EQ(m->SetPopulationModelled(0, false), EditResult::Refused);
    // Population 2 is refused because 1 is not modelled yet. Further down 0 is refused while 1 is
    // still modelled, since the last one has to go first.
    EXPECT_EQ(m->SetPopulationModelled(2, true), EditResult::Refused);
    EXPECT_EQ(m->SetPopulationModelled(1, true), EditResult::Done);
    EXPECT_EQ(m->SetPopulationModelled(0, false), EditResult::Refused);
    EXPECT_EQ(m->SetPopulationModelled(1, false), EditResult::Done);
    EXPECT_EQ(m->SetPopulationModelled(6, true), EditResult::OutOfRange);

    auto d = ModelWithData();
    EXPECT_EQ(d->Data().PopulationCount(), 2);
    EXPECT_EQ(d->SetPopulationModelled(2, true), EditResult::Refused);
    // With data any of them may go, as long as one stays.
    EXPECT_EQ(d->SetPopulationModelled(0, false), EditResult::Done);
    EXPECT_EQ(d->SetPopulationModelled(1, false), EditResult::Refused);
    // Dividers removed: population 1 no longer exists and is given up, population 0 is taken up.
    ASSERT_EQ(d->SetPopulationModelled(0, true), EditResult::Done);
    ASSERT_EQ(d->SetDividers({}), EditResult::Done);
    EXPECT_EQ(d->Params().ModelledIndices(), (std::vector<std::int32_t>{0}));
    // The first list fails because it does not ascend. Six dividers would make seven populations,
    // while the valid indices run from 0 to 5.
    EXPECT_EQ(d->SetDividers({2.0, 1.0}), EditResult::OutOfRange);
    EXPECT_EQ(d->SetDividers({1, 2, 3, 4, 5, 6}), EditResult::OutOfRange);
}

TEST(AFTModelTest, PopulationValuesFollowTheData) {
    auto m = ModelWithData();
    const zorvAFTParams& p = m->Params();
    // Populations 1.5–1.7 and 2.5–2.6, at their midpoints, with initial lengths from Dpar.
    EXPECT_DOUBLE_EQ(p.Population(0).kpar, 1.6);
    EXPECT_DOUBLE_EQ(p.Population(1).kpar, 2.55);
    EXPECT_DOUBLE_EQ(p.Population(1).l0, p.Kinetics().InitialLength(0, false, 2.55));
    EXPECT_NEAR(p.Population(1).rmr0, zorvAFTKinetics::KineticsFromKpar(0, 2.55).rmr0, 1e-15);
    EXPECT_FALSE(p.Population(2).defined);
    // A user's initial length stays until a population value changes.
    m->SetPopulationL0(1, 15.0);
    // Changing the mode affects the errors but moves no kpar value, so the typed length survives.
    m->SetUncertaintyMode(kUncertainty2SE);
    EXPECT_EQ(p.Population(1).l0, 15.0);
    TypeGrain(*m, 3, 30, 60, 2.9);
    m->ReadAgeGrid();
    // The grain at 2.9 widens population 1 to 2.5–2.9 and moves its midpoint from 2.55 to 2.7. The
    // initial length is then derived again and replaces the typed 15.0.
    EXPECT_DOUBLE_EQ(p.Population(1).kpar, 2.7);
    EXPECT_DOUBLE_EQ(p.Population(1).l0, p.Kinetics().InitialLength(0, false, 2.7));
}

TEST(AFTModelTest, NoneKeepsTheTypedKineticValues) {
    auto m = NewModel();
    ASSERT_EQ(m->SetAnnealingModel(1), EditResult::Done);
    TypeTrack(*m, 0, 14.0, 30.0, 1.85);
    m->SetCalibration(350, 10, 1.0e6, 2000);
    TypeGrain(*m, 0, 50, 100, 2.35);
    m->ReadLengthGrid();
    m->ReadAgeGrid();
    ASSERT_EQ(m->SetKineticKind(-1), EditResult::Done);
    // Reading while the kinetic column is absent gives the records a kpar of 0, but the text typed
    // earlier stays available for when the column returns.
    m->ReadLengthGrid();
    m->ReadAgeGrid();
    EXPECT_EQ(m->Data().Lengths()[0].kpar, 0.0);
    EXPECT_EQ(m->Data().Ages()[0].kpar, 0.0);
    // Lc took the place of the kinetic column without overwriting what was typed there.
    ASSERT_EQ(m->SetKineticKind(1), EditResult::Done);
    m->ReadLengthGrid();
    m->ReadAgeGrid();
    EXPECT_EQ(m->Data().Lengths()[0].kpar, 1.85);
    EXPECT_EQ(m->Data().Ages()[0].kpar, 2.35);
    EXPECT_EQ(m->LengthTable().Columns()[3].title, "Cl (apfu)");
}

TEST(AFTModelTest, AgeImportAppliesWholeOrNotAtAll) {
    auto m = ModelWithData();
    // Copies, not references: they have to keep the state from before the import for the
    // comparison.
    const std::vector<ageType> grains = m->Data().Ages();
    const DataTable table = m->AgeTable();
    // Fails after the calibration line: nothing of it is applied.
    TempFile bad("Zeta: LAICPMS ratio\nzeta\tsz\n5\t0.1\nNs\tArea\tPcorr\n");
    // The calibration lines are valid and would switch to laser mode with zeta 5. The error lies
    // in the column header after them, so they must be held back until the rest has been accepted.
    const AgeFileImport r = m->ImportAgeFile(bad.path);
    EXPECT_EQ(r.result, -1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, "Problem with header: incorrect number of columns");
    EXPECT_EQ(m->Data().GetZetaMode(), kZetaTraditional);
    EXPECT_EQ(m->Data().GetZeta(), 350.0);
    EXPECT_EQ(m->Data().Ages(), grains);
    EXPECT_EQ(m->AgeTable(), table);

    TempFile good(
        "Zeta: Traditional\nzeta\tsz\trhoD\tNd\n300\t9\t1.1e6\t3000\nNs\tNi\tDpar\n20\t40\t1.8\n30\t50\t2.4\n");
    const AgeFileImport ok = m->ImportAgeFile(good.path);
    ASSERT_EQ(ok.result, 0);
    EXPECT_EQ(m->Data().GetZeta(), 300.0);
    EXPECT_EQ(m->Data().GetRhoD(), 1.1e6);
    ASSERT_EQ(m->Data().Ages().size(), 2u);
    EXPECT_EQ(m->Data().Ages()[1].kpar, 2.4);  // six significant digits of the single-precision value
    EXPECT_GT(m->Data().Ages()[0].age, 0.0);
}

TEST(AFTModelTest, LengthImportChangesTheKineticParameterWhenNoGrainsAreStored) {
    auto m = NewModel();
    // The file names Cl while the model uses Dpar. With no grains stored nothing conflicts, so the
    // model follows the file and reports the change.
    TempFile file("Length\tAngle\tCl (apfu)\n14.1\t30\t0.2\n13.0\t60\t0.1\n");
    const LengthFileImport r = m->ImportLengthFile(file.path);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, "Model kinetic parameter being changed to Cl (apfu) to match input");
    EXPECT_EQ(m->Params().KparKind(), 1);
    ASSERT_EQ(m->Data().Lengths().size(), 2u);
    // Lo from the kinetic value, as the model's Lo setting says.
    EXPECT_DOUBLE_EQ(m->Data().Lengths()[0].lo,
                     std::stod(FormatGeneral(m->Params().Kinetics().InitialLength(1, false, 0.2f), 4)));

    // Grains already stored fix the kinetic parameter, so the same file is turned down and the six
    // tracks stay.
    auto d = ModelWithData();
    const LengthFileImport refused = d->ImportLengthFile(file.path);
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.messages[0].text, "Kinetic parameter must match that for single-grain age data already entered");
    EXPECT_EQ(d->Params().KparKind(), 0);
    EXPECT_EQ(d->Data().Lengths().size(), 6u);
}

TEST(AFTModelTest, AgeFileWithoutKineticParameterUnderPopulationModels) {
    auto m = NewModel();
    TempFile file("Zeta: Traditional\nzeta\tsz\trhoD\tNd\n300\t9\t1.1e6\t3000\nNs\tNi\tSomething\n20\t40\t1.8\n");
    // The heading Something names no known kinetic parameter. The file still loads, the model
    // keeps kind 0 because its annealing model cannot do without one, and the grain's kpar is 0.
    const AgeFileImport r = m->ImportAgeFile(file.path);
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(m->Params().KparKind(), 0);
    ASSERT_EQ(m->Data().Ages().size(), 1u);
    EXPECT_EQ(m->Data().Ages()[0].kpar, 0.0);
}

TEST(AFTModelTest, ProjectionModelReprojectsTheTracks) {
    auto m = ModelWithData();
    const double before = m->Data().Lengths()[5].lengthC;
    ASSERT_EQ(m->SetProjectionModel(1), EditResult::Done);
    EXPECT_NE(m->Data().Lengths()[5].lengthC, before);
    // Row 5 was typed with the angle 20 + 10 · 5 = 70. Its stored projection must be recalculated
    // at once, not left over from the former model.
    EXPECT_EQ(m->Data().Lengths()[5].lengthC, m->Params().Projection().Project(70.0, 14.6));
    EXPECT_EQ(m->SetProjectionModel(2), EditResult::OutOfRange);
}

TEST(AFTModelTest, ZetaModeIsFixedWhileGrainsAreStored) {
    auto m = ModelWithData();
    // The two modes work from different measurements, induced counts in one and ratios with areas
    // in the other, so grains entered under one lack what the other needs.
    EXPECT_EQ(m->SetZetaMode(kZetaLaIcpms), EditResult::Refused);
    auto fresh = NewModel();
    ASSERT_EQ(fresh->SetZetaMode(kZetaLaIcpms), EditResult::Done);
    EXPECT_TRUE(fresh->AgeTable().HasColumn(ftcol::kPcorr));
    EXPECT_FALSE(fresh->AgeTable().HasColumn(ftcol::kNi));
}

}  // namespace
