/*
 * Checks the parameter object: its populations, their kinetics and initial lengths, the list of
 * modelled populations, and the binary record that contains all of it. Setting a Kpar derives a
 * population's rmr0, kappa and cuts from the kinetic kind and the annealing model, so those two
 * are set first; initial lengths are updated separately, according to their source. The list of
 * modelled indices is derived from per-population flags. The record tests build byte sequences by
 * hand to show what a load accepts, skips or refuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "aft/Zorvaftparams.h"

using namespace kavra;

namespace {

TEST(ParamsTest, NewObjectHasPopulationZeroDefinedAndModelled) {
    const zorvAFTParams p;
    EXPECT_EQ(p.KparKind(), -1);
    EXPECT_EQ(p.PopulationCount(), 6);
    EXPECT_EQ(p.Populations().size(), 6u);
    EXPECT_TRUE(p.Population(0).defined);
    for (std::int32_t i = 1; i < 6; ++i) EXPECT_FALSE(p.Population(i).defined);
    EXPECT_EQ(p.ModelledIndices(), std::vector<std::int32_t>{0});
    EXPECT_EQ(p.L0Source(), zorvAFTParams::kL0FromKpar);
    EXPECT_EQ(p.StoredConstantL0(), 16.3);
    EXPECT_EQ(p.MinObservableR(), 0.4095);
    EXPECT_EQ(p.MinObservableRc(), 0.55);
    EXPECT_EQ(p.AgeKparWeight(), 2.0);
}

TEST(ParamsTest, DparUnderTheModelWithPopulationSupport) {
    zorvAFTParams p;
    // The kind comes first, because SetPopulationKpar needs it to interpret the value 2.0 as a
    // Dpar.
    p.SetKineticKind(0);
    const double l0Before = p.Population(0).l0;
    p.SetPopulationKpar(0, 2.0);
    const auto& pop = p.Population(0);
    EXPECT_EQ(pop.rCut, 0.55);
    EXPECT_NEAR(pop.rmr0, 0.812176, 5e-7);
    EXPECT_NEAR(pop.kappa, 0.187824, 5e-7);
    EXPECT_NEAR(pop.rmrCut, 0.8200, 5e-5);
    // The observable cut is mapped to the scale of the most resistant apatite: 0.55^(1/0.187824)
    // is about 0.0415, times 0.187824 about 0.0078, plus 0.812176 gives 0.8200.
    EXPECT_DOUBLE_EQ(pop.rmrCut, pop.rmr0 + std::pow(0.55, 1.0 / pop.kappa) * (1.0 - pop.rmr0));
    EXPECT_TRUE(pop.defined);
    EXPECT_EQ(pop.l0, l0Before) << "SetPopulationKpar leaves l0 to RecomputeL0s";
}

TEST(ParamsTest, DparUnderAModelWithoutPopulationSupport) {
    zorvAFTParams p;
    // The model is changed before the Kpar is set, so that the values derived below belong to
    // model 1.
    p.AnnealingModels().SetCurrent(1);
    p.SetKineticKind(0);
    p.SetPopulationKpar(0, 2.0);
    const auto& pop = p.Population(0);
    EXPECT_EQ(pop.rCut, 0.4095);
    // rmr0 0 and kappa 1 leave a reduced length unchanged, which is why both cuts are equal here.
    EXPECT_EQ(pop.rmr0, 0.0);
    EXPECT_EQ(pop.kappa, 1.0);
    EXPECT_EQ(pop.rmrCut, 0.4095);
}

TEST(ParamsTest, ConstantL0OnTheModelledScale) {
    zorvAFTParams p;
    EXPECT_DOUBLE_EQ(p.ConstantL0(), 16.3);
    p.SetCaxisProjection(true);
    // The conversion is (16.3 + 6.655) / 1.381. It is applied on reading, so the stored value
    // stays unprojected.
    EXPECT_NEAR(p.ConstantL0(), 16.622, 5e-4);
    EXPECT_EQ(p.StoredConstantL0(), 16.3);
}

TEST(ParamsTest, InitialLengthsFollowTheirSource) {
    zorvAFTParams p;
    p.SetKineticKind(0);
    p.SetPopulationKpars(std::vector<double>{2.0, 3.0});
    // This call recomputes the lengths of populations that have a Kpar, which SetPopulationKpars
    // alone does not promise.
    p.SetL0Source(zorvAFTParams::kL0FromKpar);
    EXPECT_NEAR(p.Population(0).l0, 16.196, 1e-12);
    EXPECT_NEAR(p.Population(1).l0, 15.63 + 0.283 * 3.0, 1e-12);
    EXPECT_EQ(p.Population(2).l0, 0.0) << "populations without a Kpar keep theirs";

    p.SetConstantL0(15.0);  // not the source: nothing changes
    EXPECT_NEAR(p.Population(0).l0, 16.196, 1e-12);
    p.SetL0Source(zorvAFTParams::kL0Constant);
    EXPECT_EQ(p.Population(1).l0, 15.0);
    // Now that the constant is the source, changing it reaches the populations at once.
    p.SetConstantL0(16.0);
    EXPECT_EQ(p.Population(0).l0, 16.0);

    p.SetCaxisProjection(true);
    // Brings the lengths onto the projected scale: 16.0 becomes about 16.405.
    p.RecomputeL0s();
    EXPECT_DOUBLE_EQ(p.Population(0).l0, (16.0 + 6.655) / 1.381);
    // A length set directly replaces the derived one for that population.
    p.SetPopulationL0(1, 14.5);
    EXPECT_EQ(p.Population(1).l0, 14.5);
}

TEST(ParamsTest, KineticKindRecomputesEveryPopulationWithAKpar) {
    zorvAFTParams p;
    p.SetKineticKind(0);
    p.SetPopulationKpars(std::vector<double>{2.0, 0.5, 1.0, 3.0});
    // Only population 3 is modelled; its initial length must follow the kind as well.
    p.SetPopulationModelled(3, true);
    p.SetPopulationModelled(0, false);
    p.SetKineticKind(1);
    // Kind 1 reads the same number with other coefficients: 16.18 + 0.544 * 3.0 = 17.812.
    EXPECT_NEAR(p.Population(3).l0, 16.18 + 0.544 * 3.0, 1e-12);
    EXPECT_NEAR(p.Population(0).l0, 16.18 + 0.544 * 2.0, 1e-12);
    // With a constant source the kind leaves the lengths alone.
    p.SetL0Source(zorvAFTParams::kL0Constant);
    p.SetKineticKind(2);
    EXPECT_EQ(p.Population(3).l0, 16.3);
}

TEST(ParamsTest, ModelledIndicesFollowTheFlags) {
    zorvAFTParams p;
    p.SetPopulationModelled(3, true);
    p.SetPopulationModelled(0, false);
    EXPECT_EQ(p.ModelledIndices(), std::vector<std::int32_t>{3});
    p.SetPopulationModelled(5, true);
    p.SetPopulationModelled(1, true);
    // The list is in ascending order, although 5 was switched on before 1.
    EXPECT_EQ(p.ModelledIndices(), (std::vector<std::int32_t>{1, 3, 5}));
    p.SetPopulationModelled(6, true);  // no such slot
    p.SetPopulationModelled(-1, true);
    EXPECT_EQ(p.ModelledIndices(), (std::vector<std::int32_t>{1, 3, 5}));
    // A reset restores the starting state, with population 0 both defined and modelled.
    p.ResetPopulations();
    EXPECT_EQ(p.ModelledIndices(), std::vector<std::int32_t>{0});
    EXPECT_TRUE(p.Population(0).defined);
    EXPECT_FALSE(p.Population(3).defined);
}

TEST(ParamsTest, PopulationCountResizesTheSlots) {
    zorvAFTParams p;
    p.SetPopulationModelled(5, true);
    // Shrinking to four slots removes population 5 together with its flag and its entry in the
    // index list.
    p.SetPopulationCount(4);
    EXPECT_EQ(p.Populations().size(), 4u);
    EXPECT_EQ(p.ModelledIndices(), std::vector<std::int32_t>{0});
    p.SetPopulationCount(6);
    // The slot is new after growing again; the flag it had before must not come back.
    EXPECT_FALSE(p.IsModelled(5));
    EXPECT_FALSE(p.Population(5).defined);
}

TEST(ParamsTest, Texts) {
    zorvAFTParams p;
    p.SetKineticKind(0);
    p.SetPopulationKpars(std::vector<double>{1.5, 2.345});
    p.SetPopulationL0(0, 9.5);
    p.SetPopulationL0(1, 16.196);
    EXPECT_EQ(p.KparText(0), "1.50");
    EXPECT_EQ(p.KparText(1), "2.35");
    // Initial lengths are padded to two digits before the point, unlike Kpar values.
    EXPECT_EQ(p.L0Text(0), "09.50");
    EXPECT_EQ(p.L0Text(1), "16.20");
    for (std::int32_t i = 2; i < 6; ++i) {
        EXPECT_EQ(p.KparText(i), "-");
        EXPECT_EQ(p.L0Text(i), "-");
    }
    // An index outside the slots gives the same dash as an empty slot.
    EXPECT_EQ(p.KparText(17), "-");
}

zorvAFTParams MakeFilledParams() {
    zorvAFTParams p;
    p.SetKineticKind(0);
    p.SetKparRepresentative(1);
    // The weight, cut-offs and constant length differ from their defaults, so a field that is not
    // saved or loaded shows up in the comparison.
    p.SetAgeKparWeight(3.5);
    p.SetMinObservableR(0.41);
    p.SetMinObservableRc(0.56);
    p.SetCaxisProjection(true);
    p.SetPopulationKpars(std::vector<double>{1.8, 2.2, 2.9});
    p.SetL0Source(zorvAFTParams::kL0FromKpar);
    // The source is the Kpar, so this changes the stored constant but not the populations; the
    // record has to carry both.
    p.SetConstantL0(16.1);
    p.SetPopulationModelled(2, true);
    p.Kinetics().SetDparConversion(1.1, 0.2);
    p.AnnealingModels().SetCurrent(2);
    // The second projection model makes the projection record 8 bytes long instead of 4, which the
    // size calculation further down relies on.
    p.Projection().SetCurrent(1);
    return p;
}

void ExpectSameParams(const zorvAFTParams& a, const zorvAFTParams& b) {
    // EXPECT rather than ASSERT lets one run report all differing fields.
    EXPECT_EQ(a.KparKind(), b.KparKind());
    EXPECT_EQ(a.PopulationCount(), b.PopulationCount());
    EXPECT_EQ(a.KparRepresentative(), b.KparRepresentative());
    EXPECT_EQ(a.AgeKparWeight(), b.AgeKparWeight());
    EXPECT_EQ(a.CaxisProjection(), b.CaxisProjection());
    EXPECT_EQ(a.MinObservableR(), b.MinObservableR());
    EXPECT_EQ(a.MinObservableRc(), b.MinObservableRc());
    EXPECT_EQ(a.L0Source(), b.L0Source());
    EXPECT_EQ(a.StoredConstantL0(), b.StoredConstantL0());
    EXPECT_EQ(a.Populations(), b.Populations());
    EXPECT_EQ(a.Modelled(), b.Modelled());
    EXPECT_EQ(a.ModelledIndices(), b.ModelledIndices());
    EXPECT_EQ(a.Kinetics().LoDefs(), b.Kinetics().LoDefs());
    EXPECT_EQ(a.Kinetics().DparConvSlope(), b.Kinetics().DparConvSlope());
    EXPECT_EQ(a.AnnealingModels().Current(), b.AnnealingModels().Current());
}

TEST(ParamsRecordTest, RoundTripReproducesEveryField) {
    const zorvAFTParams a = MakeFilledParams();
    BinaryWriter w;
    ASSERT_EQ(a.SaveToStream(w), 0);
    zorvAFTParams b;
    BinaryReader r(w.Bytes());
    ASSERT_EQ(b.LoadFromStream(r), 0);
    EXPECT_TRUE(r.AtEnd());
    ExpectSameParams(a, b);
    // The projection selection is part of a document.
    EXPECT_EQ(b.Projection().Current(), 1);
}

TEST(ParamsRecordTest, ProjectionSelectionIsStoredOnlyWhenNeeded) {
    // The first model selected: the record is the plain version 1 documents always had.
    zorvAFTProjection first;
    BinaryWriter plain;
    ASSERT_EQ(first.SaveToStream(plain), 0);
    EXPECT_EQ(plain.Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0}));
    zorvAFTProjection second;
    ASSERT_TRUE(second.SetCurrent(1));
    BinaryWriter selected;
    ASSERT_EQ(second.SaveToStream(selected), 0);
    // Version 2 adds the index after the version number; the selection decides which version is
    // written.
    EXPECT_EQ(selected.Bytes(), (std::vector<std::uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));
    zorvAFTProjection read;
    BinaryReader r(selected.Bytes());
    ASSERT_EQ(read.LoadFromStream(r), 0);
    EXPECT_EQ(read.Current(), 1);
    // Version 1 selects the first model; an index outside the table is a damaged record.
    BinaryReader old(plain.Bytes());
    // The object still has model 1 selected from the previous load, so a result of 0 proves that
    // version 1 resets the selection.
    ASSERT_EQ(read.LoadFromStream(old), 0);
    EXPECT_EQ(read.Current(), 0);
    const std::vector<std::uint8_t> bad{2, 0, 0, 0, 9, 0, 0, 0};
    BinaryReader damaged(bad);
    EXPECT_EQ(read.LoadFromStream(damaged), 1);
}

TEST(ParamsRecordTest, FieldOrderAndPadding) {
    const zorvAFTParams a = MakeFilledParams();
    BinaryWriter w;
    ASSERT_EQ(a.SaveToStream(w), 0);
    const auto& bytes = w.Bytes();
    // 4 version + 3 int32 + float64 + byte + 2 float64 + int32 + float64, then 6 populations of 56
    // bytes, 6 flags, the index list (2 entries), kinetics (184), annealing (8), projection (8:
    // the second model is selected).
    const std::size_t head = 4 + 12 + 8 + 1 + 16 + 4 + 8;
    // head is 53, and the total is 53 + 336 + 24 + 4 + 8 + 184 + 8 + 8 = 625 bytes. Populations 0
    // and 2 are modelled, hence the two index entries.
    EXPECT_EQ(bytes.size(), head + 6 * 56 + 6 * 4 + 4 + 2 * 4 + 184 + 8 + 8);
    auto f64 = [&](std::size_t at) {
        double v;
        // The single projection byte leaves later fields at odd offsets such as 25, so the value
        // is copied out instead of read through a double pointer.
        std::memcpy(&v, &bytes[at], 8);
        return v;
    };
    EXPECT_EQ(bytes[4 + 12 + 8], 1) << "the projection byte comes before the two cut-offs";
    EXPECT_EQ(f64(4 + 12 + 8 + 1), 0.56) << "c-axis value first";
    EXPECT_EQ(f64(4 + 12 + 8 + 9), 0.41);
    // Population 1: kpar at its start, the defined byte after six float64 values, then 7 bytes.
    const std::size_t pop1 = head + 56;
    EXPECT_EQ(f64(pop1), 2.2);
    EXPECT_EQ(bytes[pop1 + 48], 1);
    // Population 2 starts exactly 56 bytes later, which confirms the seven padding bytes.
    EXPECT_EQ(f64(pop1 + 56), 2.9);
}

TEST(ParamsRecordTest, PaddingContentIsIgnored) {
    const zorvAFTParams a = MakeFilledParams();
    BinaryWriter w;
    ASSERT_EQ(a.SaveToStream(w), 0);
    // A copy, so that the padding can be overwritten before loading.
    auto bytes = w.Bytes();
    const std::size_t head = 4 + 12 + 8 + 1 + 16 + 4 + 8;
    for (std::size_t k = 0; k < 6; ++k) {
        // Within a population the defined byte is at offset 48, and 49 to 55 are padding.
        for (std::size_t b = 49; b < 56; ++b) bytes[head + k * 56 + b] = 0xCD;
    }
    zorvAFTParams b;
    BinaryReader r(bytes);
    ASSERT_EQ(b.LoadFromStream(r), 0);
    ExpectSameParams(a, b);
}

// A record with `count` populations, population k having kpar k + 1, all defined and modelled.
std::vector<std::uint8_t> RecordWithPopulations(std::int32_t count, std::vector<std::int32_t> indices) {
    BinaryWriter w;
    w.WriteInt32(1);
    w.WriteInt32(0);
    w.WriteInt32(count);
    w.WriteInt32(0);
    w.WriteFloat64(2.0);
    w.WriteBool(false);
    // The c-axis cut-off precedes the other one, matching the order SaveToStream uses.
    w.WriteFloat64(0.55);
    w.WriteFloat64(0.4095);
    w.WriteInt32(1);
    w.WriteFloat64(16.3);
    for (std::int32_t k = 0; k < count; ++k) {
        // All six values of a population are the same number, so population 5 can be recognised by
        // a kpar of 6.0.
        for (int f = 0; f < 6; ++f) w.WriteFloat64(k + 1.0);
        w.WriteBool(true);
        w.WriteZeros(7);
    }
    for (std::int32_t k = 0; k < count; ++k) w.WriteInt32(1);
    // The index list is written as given and may disagree with the flags, which are all set.
    w.WriteInt32(static_cast<std::int32_t>(indices.size()));
    for (const auto i : indices) w.WriteInt32(i);
    // The nested records must follow in this order, because the reader finds each one where the
    // previous one ended.
    zorvAFTKinetics().SaveToStream(w);
    zorvAFTAnnealingModels().SaveToStream(w);
    zorvAFTProjection().SaveToStream(w);
    return w.TakeBytes();
}

TEST(ParamsRecordTest, MorePopulationsThanSlotsAreSkipped) {
    const auto bytes = RecordWithPopulations(8, {0, 1, 2, 3, 4, 5, 6, 7});
    zorvAFTParams p;
    BinaryReader r(bytes);
    ASSERT_EQ(p.LoadFromStream(r), 0);
    // Populations 6 and 7 are read and discarded; stopping after six would make their bytes look
    // like flags.
    EXPECT_TRUE(r.AtEnd()) << "the following records stay aligned";
    EXPECT_EQ(p.PopulationCount(), 6);
    EXPECT_EQ(p.Populations().size(), 6u);
    EXPECT_EQ(p.Population(5).kpar, 6.0);
    EXPECT_EQ(p.ModelledIndices(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(ParamsRecordTest, FewerPopulationsLeaveTheRestEmpty) {
    zorvAFTParams p = MakeFilledParams();
    // Gives the object a modelled population that the two-population record lacks, so the load has
    // to clear it.
    p.SetPopulationModelled(5, true);
    const auto bytes = RecordWithPopulations(2, {0, 1});
    BinaryReader r(bytes);
    ASSERT_EQ(p.LoadFromStream(r), 0);
    EXPECT_EQ(p.Populations().size(), 6u);
    EXPECT_EQ(p.Population(1).kpar, 2.0);
    EXPECT_FALSE(p.Population(2).defined);
    EXPECT_EQ(p.ModelledIndices(), (std::vector<std::int32_t>{0, 1}));
}

TEST(ParamsRecordTest, StoredIndexListCannotNameAMissingPopulation) {
    // A damaged list naming population 40 must not reach the calculator.
    const auto bytes = RecordWithPopulations(6, {0, 40, -3});
    zorvAFTParams p;
    BinaryReader r(bytes);
    ASSERT_EQ(p.LoadFromStream(r), 0);
    for (const auto i : p.ModelledIndices()) EXPECT_TRUE(i >= 0 && i < 6);
    // The stored list has three entries but six flags are set, so a size of 6 shows that the list
    // is rebuilt from the flags.
    EXPECT_EQ(p.ModelledIndices().size(), 6u);
}

TEST(ParamsRecordTest, AbsurdCountsAndTruncationAreReadErrors) {
    for (const std::int32_t count : {-1, 2000000000}) {
        auto bytes = RecordWithPopulations(0, {});
        // The count sits at byte 8, after the version and the kinetic kind.
        std::memcpy(&bytes[8], &count, 4);
        zorvAFTParams p;
        BinaryReader r(bytes);
        EXPECT_EQ(p.LoadFromStream(r), 1) << count;
        // The count is refused before the slots are resized, so the object keeps its six.
        EXPECT_EQ(p.Populations().size(), 6u);
    }
    const auto full = RecordWithPopulations(6, {0});
    // Steps of 37 bytes end the data inside different parts of the record. Each cut is shorter
    // than the full record, so each load must fail.
    for (std::size_t cut = 0; cut < full.size(); cut += 37) {
        zorvAFTParams p;
        BinaryReader r(std::span<const std::uint8_t>(full.data(), cut));
        EXPECT_EQ(p.LoadFromStream(r), 1) << cut;
        // Even after a failed load the index list may name existing slots only.
        for (const auto i : p.ModelledIndices()) EXPECT_TRUE(i >= 0 && i < 6);
    }
}

TEST(ParamsRecordTest, AnnealingModelOfNoTableEntryFailsTheRecord) {
    auto bytes = RecordWithPopulations(6, {0});
    const std::int32_t bad = 7;
    // The plain projection record fills the last 4 bytes, so the annealing model's index is in the
    // 4 bytes before it.
    std::memcpy(&bytes[bytes.size() - 8], &bad, 4);
    zorvAFTParams p;
    BinaryReader r(bytes);
    EXPECT_EQ(p.LoadFromStream(r), 1);
    // The refused index leaves the default selection in place.
    EXPECT_EQ(p.AnnealingModels().Current(), 0);
}

}  // namespace
