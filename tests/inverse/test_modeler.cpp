/*
 * Checks the modeler's run bookkeeping, its binary record and its reader for batch text. Run tests
 * feed made-up scores and paths through RecordPathResult, which sorts them into good, acceptable
 * or discarded, and then read back counts, best path, progress and envelopes. Record tests save a
 * filled modeler, reload it whole, cut short or altered, and compare. Batch tests parse segment
 * codes and whole blocks and pin the exact error messages. ResetForRun comes before recording,
 * since it is what sets the best score back to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <sstream>

#include "inverse/Zorvinversemodeler.h"

using namespace kavra;

namespace {

TTPath Line(double t, double T) {
    return {{0, 20}, {t, T}};
}

TEST(ModelerRunTest, ClassificationThresholdsUseTheFloat32Score) {
    struct Case {
        double score;
        PathClass expected;
    };
    const Case cases[] = {
        {1.0, PathClass::Good},
        {0.5, PathClass::Good},
        {0.4999999999, PathClass::Good},  // rounds to 0.5f
        {0.4999, PathClass::Acceptable},
        {0.05, PathClass::Acceptable},
        {0.0499999999, PathClass::Acceptable},  // rounds to 0.05f
        {0.0499, PathClass::Discarded},
        {0.0, PathClass::Discarded},
    };
    zorvInverseModeler m;
    m.ResetForRun();
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(m.RecordPathResult(c.score, Line(10, 30)).pathClass, c.expected) << c.score;
        // Discarded paths count as tried as well, so the counter rises on each call.
        EXPECT_EQ(m.PathsTried(), ++n);
    }
    // The two sets are disjoint: a good path is not stored among the acceptable ones.
    EXPECT_EQ(m.GoodPaths().size(), 3u);
    EXPECT_EQ(m.AcceptablePaths().size(), 3u);
}

TEST(ModelerRunTest, TheEarliestOfEqualBestScoresIsKept) {
    zorvInverseModeler m;
    m.ResetForRun();
    EXPECT_FALSE(m.RecordPathResult(0.0, Line(1, 1)).best);  // 0 never beats the start
    EXPECT_TRUE(m.BestPath().empty());
    // A score of 0.3 is only acceptable, yet it may be the best path; being best does not depend
    // on the class.
    EXPECT_TRUE(m.RecordPathResult(0.3, Line(2, 2)).best);
    EXPECT_FALSE(m.RecordPathResult(0.3, Line(3, 3)).best);
    EXPECT_FALSE(m.RecordPathResult(0.2, Line(4, 4)).best);
    EXPECT_EQ(m.BestPath(), Line(2, 2));
    // The score is kept as float32 and widened on return, so comparing with the double 0.3 would
    // fail.
    EXPECT_EQ(m.BestScore(), static_cast<double>(0.3f));
    EXPECT_TRUE(m.RecordPathResult(0.30001, Line(5, 5)).best);
    EXPECT_EQ(m.BestPath(), Line(5, 5));
}

// Five paths against a target of 4: all tried give 5 / 4 = 1.25, two good give 0.5, three
// acceptable give 0.75. Progress is not capped at 1, and the condition can change after recording
// because the counts are kept separately.
TEST(ModelerRunTest, ProgressFollowsTheEndingCondition) {
    zorvInverseModeler m;
    m.numPaths = 4;
    m.ResetForRun();
    for (double s : {0.9, 0.1, 0.1, 0.9, 0.1}) m.RecordPathResult(s, Line(1, 1));
    m.endingCondition = kEndPathsTried;
    EXPECT_EQ(m.Progress(), 1.25f);
    EXPECT_TRUE(m.EndingReached());
    m.endingCondition = kEndGoodPaths;
    EXPECT_EQ(m.Progress(), 0.5f);
    EXPECT_FALSE(m.EndingReached());
    m.endingCondition = kEndAcceptablePaths;  // good paths do not count
    EXPECT_EQ(m.Progress(), 0.75f);
    EXPECT_FALSE(m.EndingReached());
}

TEST(ModelerRunTest, ResetForRunAndClearResults) {
    zorvInverseModeler m;
    m.ResetForRun();
    m.RecordPathResult(0.9, Line(1, 1));
    m.RecordPathResult(0.1, Line(1, 1));
    m.SetStatus(kStatusCompleted);
    m.ClearResults();
    EXPECT_EQ(m.Status(), kStatusNoResults);
    EXPECT_EQ(m.PathsTried(), 0);
    EXPECT_TRUE(m.GoodPaths().empty());
    EXPECT_TRUE(m.AcceptablePaths().empty());
    EXPECT_TRUE(m.BestPath().empty());
    // Clearing drops the paths and the count but leaves the best score, so ResetForRun is still
    // needed before another run.
    EXPECT_EQ(m.BestScore(), static_cast<double>(0.9f)) << "the next run resets it";
    m.ResetForRun();
    EXPECT_EQ(m.BestScore(), 0.0);
}

// The high bound comes before the low one. The small tolerance absorbs rounding in the
// interpolation between path points.
void ExpectPoint(const EnvelopePoint& p, double time, double high, double low) {
    EXPECT_NEAR(p.time, time, 1e-9);
    EXPECT_NEAR(p.high, high, 1e-9) << "at " << time;
    EXPECT_NEAR(p.low, low, 1e-9) << "at " << time;
}

TEST(ModelerRunTest, EnvelopesFromEachSetAlone) {
    zorvInverseModeler m;
    m.ResetForRun();
    // The first path follows T = 20 + t up to 99 Ma, the second T = 10 + t up to 199 Ma. At 50 Ma
    // that gives 70 and 60.
    m.RecordPathResult(0.1, {{0, 20}, {99, 119}});   // acceptable
    m.RecordPathResult(0.2, {{0, 10}, {199, 209}});  // acceptable, the oldest end
    PathEnvelopes e = m.ComputeEnvelopes();
    EXPECT_TRUE(e.good.empty());
    ASSERT_EQ(e.acceptable.size(), 200u);  // 0 … 199 Ma in 199 steps
    ExpectPoint(e.acceptable[0], 0, 20, 10);
    ExpectPoint(e.acceptable[50], 50, 70, 60);
    ExpectPoint(e.acceptable[99], 99, 119, 109);
    ExpectPoint(e.acceptable[100], 100, 110, 110);  // only one path spans 100 Ma
    EXPECT_EQ(e.acceptable[199].time, 199);

    // A good path widens the sample times but not the acceptable band.
    m.RecordPathResult(0.7, {{0, 0}, {398, 398}});
    e = m.ComputeEnvelopes();
    ASSERT_EQ(e.good.size(), 200u);
    ExpectPoint(e.good[1], 2, 2, 2);
    // The acceptable band keeps every sample time; beyond its paths' ends each holds its oldest
    // temperature.
    ASSERT_EQ(e.acceptable.size(), 200u);
    ExpectPoint(e.acceptable[1], 2, 22, 12);
    // At 198 Ma one acceptable path still spans the time, so it alone sets the band. At 300 Ma
    // none does, and the held end temperatures 209 and 119 bound it.
    ExpectPoint(e.acceptable[99], 198, 208, 208);
    ExpectPoint(e.acceptable[150], 300, 209, 119);
    ExpectPoint(e.acceptable[199], 398, 209, 119);

    // With no recorded paths there is no oldest end to sample up to, and both bands stay empty.
    zorvInverseModeler empty;
    e = empty.ComputeEnvelopes();
    EXPECT_TRUE(e.acceptable.empty());
    EXPECT_TRUE(e.good.empty());
}

TEST(ModelerRunTest, TheLastEnvelopeSampleIsTheOldestEndItself) {
    // 199 × (tMax / 199) rounds above these ends: the last sample must still be spanned.
    for (const double tMax : {31.916, 435.781, 126.898, 106.423}) {
        // Confirms the premise for each value: the plain product really lands above tMax, where no
        // path reaches.
        ASSERT_GT(199 * (tMax / 199), tMax);
        zorvInverseModeler m;
        m.ResetForRun();
        m.RecordPathResult(0.7, {{0, 20}, {tMax, 120}});
        m.RecordPathResult(0.1, {{0, 10}, {tMax, 110}});
        const PathEnvelopes e = m.ComputeEnvelopes();
        ASSERT_EQ(e.good.size(), 200u) << tMax;
        ASSERT_EQ(e.acceptable.size(), 200u) << tMax;
        ExpectPoint(e.good.back(), tMax, 120, 120);
        ExpectPoint(e.acceptable.back(), tMax, 110, 110);
    }
}

TEST(ModelerRunTest, EverySampleTimeIsItsShareOfTheOldestEnd) {
    // The acceptable paths end a little younger than the good one (boxes that let the oldest
    // point move): both envelopes still have 200 samples, sample k at k·tMax/199.
    const double tMax = 119.901;
    zorvInverseModeler m;
    m.ResetForRun();
    // These paths end at 119.298 and 112.5. Sample 198 already lies at about 119.2985, past both
    // ends, so the last two acceptable samples rest on held temperatures.
    m.RecordPathResult(0.1, {{0, 20}, {60, 70}, {119.298, 120}});
    m.RecordPathResult(0.2, {{0, 18}, {50, 80}, {112.5, 130}});
    m.RecordPathResult(0.7, {{0, 21}, {55, 60}, {tMax, 100}});
    const PathEnvelopes e = m.ComputeEnvelopes();
    for (const auto* env : {&e.acceptable, &e.good}) {
        ASSERT_EQ(env->size(), 200u);
        // Times are compared exactly, so the order of operations counts: multiply by tMax first,
        // then divide by 199. The last sample must be tMax itself.
        for (std::size_t k = 0; k < env->size(); ++k)
            EXPECT_EQ((*env)[k].time, k == 199 ? tMax : static_cast<double>(k) * tMax / 199) << k;
    }
    ExpectPoint(e.acceptable.back(), tMax, 130, 120);
    ExpectPoint(e.good.back(), tMax, 100, 100);
}

// Builds a modeler with two good paths, one acceptable path and a best score of 0.8. The
// constraints are set before the run is reset and recorded. One halving gives the single segment 2
// steps, which is why each path has 3 points.
zorvInverseModeler ModelerWithResults() {
    zorvInverseModeler m;
    zorvConstraint c;
    c.SetBox(40, 80, 60, 120);
    c.segment = {1, 2, 1, 1, 1, 5.0};
    m.SetConstraints({zorvInverseModeler::PresentDayConstraint(), c});
    m.subsegmentSpacing = 1;
    m.endingCondition = 2;
    m.numPaths = 77;
    m.ResetForRun();
    m.RecordPathResult(0.7, {{0, 20}, {25, 60}, {50, 100}});
    m.RecordPathResult(0.8, {{0, 21}, {26, 61}, {51, 101}});
    m.RecordPathResult(0.1, {{0, 22}, {27, 62}, {52, 102}});
    m.SetStatus(kStatusTerminated);
    return m;
}

TEST(ModelerRecordTest, RoundTrip) {
    const zorvInverseModeler m = ModelerWithResults();
    BinaryWriter w;
    ASSERT_EQ(m.SaveToStream(w), 0);
    // 9 int32 and a float64, 2 constraints, 3 stored paths, the best path, the 2 set counts.
    EXPECT_EQ(w.Size(), 4u * 8 + 8 + 4 + 2 * 65 + 3 * (4 + 3 * 16) + (4 + 3 * 16) + 4);
    zorvInverseModeler back;
    BinaryReader r(w.Bytes());
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back.subsegmentSpacing, 1);
    EXPECT_EQ(back.endingCondition, 2);
    EXPECT_EQ(back.numPaths, 77);
    EXPECT_EQ(back.Status(), kStatusTerminated);
    EXPECT_EQ(back.PathsTried(), 3);
    EXPECT_EQ(back.BestScore(), m.BestScore());
    EXPECT_EQ(back.BestPath(), m.BestPath());
    EXPECT_EQ(back.GoodPaths(), m.GoodPaths());
    EXPECT_EQ(back.AcceptablePaths(), m.AcceptablePaths());
    ASSERT_EQ(back.ConstraintCount(), 2u);
    EXPECT_EQ(back.Constraint(1).segment, m.Constraint(1).segment);
}

// In version 1 the status is a single byte that only tells whether results exist, so any nonzero
// value loads as completed. Version 2 keeps the full status, as the terminated run in the round
// trip shows.
TEST(ModelerRecordTest, VersionOneStatusByte) {
    for (std::uint8_t byte : {0, 1, 2, 255}) {
        BinaryWriter w;
        w.WriteInt32(1);
        for (int i = 0; i < 4; ++i) w.WriteInt32(i);
        w.WriteFloat64(0.25);
        w.WriteUInt8(byte);
        w.WriteInt32(9);  // paths tried
        w.WriteInt32(1);
        // The constraint carries its own version number, so a current constraint record may sit
        // inside a version 1 modeler record.
        zorvInverseModeler::PresentDayConstraint().SaveToStream(w);
        // Two empty sets and a best path without points.
        for (int i = 0; i < 3; ++i) w.WriteInt32(0);
        zorvInverseModeler m;
        BinaryReader r(w.Bytes());
        ASSERT_EQ(m.LoadFromStream(r), 0);
        EXPECT_EQ(m.Status(), byte ? kStatusCompleted : kStatusNoResults);
        EXPECT_EQ(m.PathsTried(), 9);
    }
}

// A failed load may leave the modeler partly changed, but its list must never end up empty,
// because other code relies on box 0.
TEST(ModelerRecordTest, DamagedRecordsFailWithoutCrashingAndKeepThePresentDayBox) {
    const zorvInverseModeler m = ModelerWithResults();
    BinaryWriter w;
    m.SaveToStream(w);
    for (std::size_t cut = 0; cut < w.Size(); ++cut) {
        zorvInverseModeler back;
        BinaryReader r(std::span<const std::uint8_t>(w.Bytes()).subspan(0, cut));
        EXPECT_EQ(back.LoadFromStream(r), 1) << cut;
        EXPECT_GE(back.ConstraintCount(), 1u) << cut;
    }
    // Absurd counts are refused before anything is allocated.
    for (std::size_t at : {std::size_t{36}, std::size_t{40 + 2 * 65}}) {
        std::vector<std::uint8_t> bytes = w.Bytes();
        bytes[at + 3] = 0x7f;
        zorvInverseModeler back;
        BinaryReader r(bytes);
        EXPECT_EQ(back.LoadFromStream(r), 1) << at;
    }
    std::vector<std::uint8_t> bytes = w.Bytes();
    bytes[0] = 3;  // unknown version
    zorvInverseModeler back;
    BinaryReader r(bytes);
    EXPECT_EQ(back.LoadFromStream(r), 1);
}

// ---- The inverse-run block of a batch file.

struct CodeCase {
    const char* code;
    bool accepted;
    SegmentParams params;
};

TEST(BatchSpecificationTest, SegmentCodes) {
    const CodeCase cases[] = {
        {"2E", true, {1, 0, 2, 0, 0, 10.0}},
        {"3G/10", true, {1, 2, 3, 0, 1, 10.0}},
        {"2E/", true, {1, 0, 2, 0, 0, 10.0}},
        {"0I/2.5x", true, {1, 1, 0, 0, 1, 2.5}},
        {"5GX", true, {1, 2, 5, 0, 0, 10.0}},
        {"2E/0", false, {}},
        {"6E", false, {}},
        {"2e", false, {}},
        {"2", false, {}},
        {"2Ex5", false, {}},
        {"2E/abc", false, {}},
        {"2E/-3", false, {}},
    };
    for (const auto& c : cases) {
        zorvInverseModeler m;
        // Both times come first, then both temperatures: 50 and 40 Ma, 100 and 80 degrees.
        EXPECT_EQ(m.InsertConstraint(50, 40, 100, 80, c.code), c.accepted) << c.code;
        if (!c.accepted) {
            // A rejected code must not leave a half-made box behind, so only the present-day box
            // remains.
            EXPECT_EQ(m.ConstraintCount(), 1u) << c.code;
            continue;
        }
        ASSERT_EQ(m.ConstraintCount(), 2u);
        EXPECT_EQ(m.Constraint(1).segment, c.params) << c.code;
        EXPECT_EQ(m.Constraint(1).timeMax, 50);
        EXPECT_EQ(m.Constraint(1).tempMin, 80);
    }
}

// The name becomes the suffix of the test's name, so it must be unique and use only characters
// that GoogleTest allows there.
struct BlockCase {
    const char* name;
    const char* text;
    const char* message;  // empty: accepted
};

class BatchBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BatchBlockTest, MessagesInOrder) {
    zorvInverseModeler m;
    std::istringstream in(GetParam().text);
    // A non-empty start value shows that success clears the message instead of leaving it alone.
    std::string message = "unchanged";
    const std::int32_t rc = m.ReadBatchSpecification(in, message);
    if (*GetParam().message == '\0') {
        EXPECT_EQ(rc, 0) << message;
        EXPECT_TRUE(message.empty());
    } else {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(message, GetParam().message);
        // The document is left with a usable list.
        EXPECT_GE(m.ConstraintCount(), 1u);
        EXPECT_EQ(m.Constraint(0).timeMax, 0);
    }
}

// A block holds search method, ending condition and path count, then the number of constraints,
// then their lines. That number includes the present-day line, which comes last and has no code,
// so 2 is the minimum. Line breaks carry no meaning; any blanks separate the values.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchBlockTest,
    ::testing::Values(
        BlockCase{"minimal", "0 0 100\n2\n50 40 100 80 2E\n0 0 18 22\n", ""},
        BlockCase{"reversedPresentDay", "0 0 100\n2\n50 40 100 80 2E\n0 0 22 18\n", ""},
        BlockCase{"anyBlanks", "0 1\n 100 3 10 20 60 70 1I   50 40 100 80 3G/10 0 0 18 22", ""},
        BlockCase{"twoNumbers", "0 0", "Invalid modeling specification in batch file"},
        BlockCase{"notANumber", "0 x 100", "Invalid modeling specification in batch file"},
        BlockCase{"method1", "1 0 100\n2\n", "Invalid search method in batch file"},
        BlockCase{"ending3", "0 3 100\n2\n", "Invalid ending condition specification in batch file"},
        BlockCase{"endingNegative", "0 -1 100\n2\n", "Invalid ending condition specification in batch file"},
        BlockCase{"zeroPaths", "0 0 0\n2\n", "Invalid number of path specification in batch file"},
        BlockCase{"noCount", "0 0 10\n", "Invalid number of constraints specification in batch file"},
        BlockCase{"oneConstraint", "0 0 10\n1\n0 0 18 22\n", "Invalid number of constraints in batch file"},
        BlockCase{"badCode", "0 0 10\n2\n50 40 100 80 6E\n0 0 18 22\n", "Bad constraint specification in batch file"},
        // Only the last line may sit at 0 Ma: the present-day box stays box 0.
        BlockCase{"presentDayBeforeTheLast", "0 0 10\n3\n0 0 60 80 2E\n50 40 100 80 2E\n0 0 18 22\n",
                  "Bad constraint specification in batch file"},
        BlockCase{"shortLine", "0 0 10\n2\n50 40 100 80\n", "Bad constraint specification in batch file"},
        BlockCase{"negativeTime", "0 0 10\n2\n50 -40 100 80 2E\n0 0 18 22\n",
                  "Bad constraint specification in batch file"},
        BlockCase{"presentAt1", "0 0 10\n2\n50 40 100 80 2E\n0 1 18 22\n",
                  "Bad final constraint specification in batch file"},
        BlockCase{"presentShort", "0 0 10\n2\n50 40 100 80 2E\n0 0 18\n",
                  "Bad final constraint specification in batch file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchSpecificationTest, ConstraintsAreSortedAndSettingsStored) {
    zorvInverseModeler m;
    m.subsegmentSpacing = 1;
    // The lines arrive with older bounds 110, 20 and 50, followed by the present day. The modeler
    // must hold them as present, 20, 50, 110, so the last line of the block becomes box 0.
    std::istringstream in("0 1 250\n4\n90 110 40 50 3I/2.5\n10 20 60 70 1E\n50 40 100 80 2G\n0 0 22 18\n");
    std::string message;
    ASSERT_EQ(m.ReadBatchSpecification(in, message), 0);
    EXPECT_EQ(m.endingCondition, 1);
    EXPECT_EQ(m.numPaths, 250);
    EXPECT_EQ(m.subsegmentSpacing, 1) << "not part of the block";
    ASSERT_EQ(m.ConstraintCount(), 4u);
    EXPECT_EQ(m.Constraint(0).tempMin, 18);
    EXPECT_EQ(m.Constraint(0).tempMax, 22);
    EXPECT_EQ(m.Constraint(1).timeMax, 20);
    EXPECT_EQ(m.Constraint(2).timeMax, 50);
    EXPECT_EQ(m.Constraint(3).timeMax, 110);
    EXPECT_EQ(SegmentLabel(m.Constraint(3).segment), "3I/2.5");
    EXPECT_EQ(m.Constraint(1).segment.segmentType, SegmentParams::kMonotonicConsistent);
}

TEST(BatchSpecificationTest, EarlyErrorsKeepTheConstraintsAndTheSettingsReadSoFar) {
    zorvInverseModeler m;
    m.InsertConstraint(50, 40, 100, 80, "2E");
    // All three numbers are read and stored before the first is checked. The invalid method 1
    // therefore stays in searchMethod, and the ending condition and path count change too, while
    // the constraints are not yet touched.
    std::istringstream in("1 2 300\n");
    std::string message;
    EXPECT_EQ(m.ReadBatchSpecification(in, message), -1);
    EXPECT_EQ(message, "Invalid search method in batch file");
    EXPECT_EQ(m.searchMethod, 1);
    EXPECT_EQ(m.endingCondition, 2);
    EXPECT_EQ(m.numPaths, 300);
    EXPECT_EQ(m.ConstraintCount(), 2u);

    // The count promises two coded lines and the present-day line, but only one follows. By then
    // the old list has been cleared, and the box read from the first line is dropped as well.
    std::istringstream bad("0 0 10\n3\n50 40 100 80 2E\n");
    EXPECT_EQ(m.ReadBatchSpecification(bad, message), -1);
    EXPECT_EQ(message, "Bad constraint specification in batch file");
    EXPECT_EQ(m.ConstraintCount(), 1u) << "cleared, then the present-day box of a new document";
}

TEST(BatchSpecificationTest, NumbersAreReadInTheClassicLocale) {
    // A stream in a locale with grouping and a decimal comma would read "1.5" differently.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::istringstream in("0 0 10\n2\n50.5 40 100 80 2E\n0 0 18 22\n");
    // The locale takes ownership of the facet and deletes it, so there is no matching delete here.
    const std::locale comma(std::locale::classic(), new Comma);
    in.imbue(comma);
    zorvInverseModeler m;
    std::string message;
    ASSERT_EQ(m.ReadBatchSpecification(in, message), 0) << message;
    EXPECT_EQ(m.Constraint(1).timeMax, 50.5);
    // The reader has to put the caller's locale back. A locale built from a custom facet has no
    // name of its own and reports "*", whereas a stream left in the classic locale would report
    // "C".
    EXPECT_EQ(in.getloc().name(), comma.name());
}

}  // namespace
