/*
 * Exercises one temperature-time box and then the modeler's list of such boxes. The first half
 * checks a box alone: normalised bounds, corner hits, segment labels and its binary record,
 * written and read back through in-memory streams. The second half builds modelers whose box 0 is
 * the present-day box, then drives selection, insertion, deletion and segment edits. The find
 * calls leave a selection behind that later calls act on, so the order of calls inside a test
 * matters.
 */
#include <gtest/gtest.h>

#include "inverse/Zorvinversemodeler.h"

using namespace kavra;

namespace {

// Arguments alternate time and temperature, corner by corner, unlike InsertConstraint, which takes
// both times first.
zorvConstraint Box(double t1, double T1, double t2, double T2) {
    zorvConstraint c;
    c.SetBox(t1, T1, t2, T2);
    return c;
}

TEST(ConstraintTest, SetBoxTakesOppositeCornersInAnyOrder) {
    // The reference and the three tuples below are the four ways to name one rectangle by opposite
    // corners, so all must give times 40 to 60 and temperatures 80 to 120.
    const zorvConstraint ref = Box(40, 80, 60, 120);
    for (const auto& [t1, T1, t2, T2] : {std::tuple{60.0, 120.0, 40.0, 80.0}, std::tuple{40.0, 120.0, 60.0, 80.0},
                                         std::tuple{60.0, 80.0, 40.0, 120.0}}) {
        const zorvConstraint c = Box(t1, T1, t2, T2);
        EXPECT_EQ(c.timeMax, 60);
        EXPECT_EQ(c.timeMin, 40);
        EXPECT_EQ(c.tempMin, 80);
        EXPECT_EQ(c.tempMax, 120);
        EXPECT_EQ(c.Centre(), ref.Centre());
    }
    EXPECT_EQ(ref.Centre(), (TTPathPoint{50, 100}));
}

struct HitCase {
    double time, temp;
    std::int32_t code;
    TTPathPoint opposite;
};

// The tolerances are 1.0 in time and in temperature, and a hit needs both differences to be
// strictly smaller. (60.5, 80.5) is 0.5 from the old cool corner on each axis and hits; (61, 80)
// is exactly 1.0 away in time and misses.
TEST(ConstraintTest, HitCornerCodesAndOppositeCorners) {
    zorvConstraint c = Box(40, 80, 60, 120);
    const HitCase cases[] = {
        {60.5, 80.5, zorvConstraint::kOldCool, {40, 120}},
        {39.5, 80.5, zorvConstraint::kYoungCool, {60, 120}},
        {60.5, 119.5, zorvConstraint::kOldHot, {40, 80}},
        {40.5, 120.5, zorvConstraint::kYoungHot, {60, 80}},
        {50, 80, 0, {60, 80}},  // on an edge, not a corner
        {61, 80, 0, {60, 80}},  // exactly d away is not near
    };
    // One box serves all cases in turn, so the two misses, which follow a hit, also prove that a
    // miss resets hitCorner to 0.
    for (const auto& hc : cases) {
        EXPECT_EQ(c.HitCorner(hc.time, hc.temp, 1.0, 1.0), hc.code != 0) << hc.time << " " << hc.temp;
        EXPECT_EQ(c.hitCorner, hc.code) << hc.time << " " << hc.temp;
        EXPECT_EQ(c.OppositeCorner(), hc.opposite) << hc.code;
        // With a corner held, the anchor is the time of the opposite corner; with none, it is the
        // box's mid-time, (40 + 60) / 2 = 50.
        EXPECT_EQ(c.AnchorTime(), hc.code == 0 ? 50.0 : hc.opposite.time);
    }
    // A box of zero width: the older time is tried first, so only 1 or 3.
    zorvConstraint point = Box(30, 100, 30, 100);
    // All four corners coincide here, so the result also shows that cool is tried before hot.
    EXPECT_TRUE(point.HitCorner(30, 100, 1, 1));
    EXPECT_EQ(point.hitCorner, zorvConstraint::kOldCool);
    zorvConstraint line = Box(30, 100, 30, 110);
    EXPECT_TRUE(line.HitCorner(30, 110, 1, 1));
    EXPECT_EQ(line.hitCorner, zorvConstraint::kOldHot);
}

// A label is the halvings digit, the randomizer letter and, only when imposeMaxRate is set, a
// slash and the rate. The rate keeps six significant digits, so 10.0 prints as 10 and 1234567 as
// 1.23457e+06.
TEST(ConstraintTest, SegmentLabels) {
    SegmentParams p;
    p.halvings = 2;
    EXPECT_EQ(SegmentLabel(p), "2E");
    p.randomizer = SegmentParams::kIntermediate;
    EXPECT_EQ(SegmentLabel(p), "2I");
    p.halvings = 3;
    p.randomizer = SegmentParams::kGradual;
    p.imposeMaxRate = 1;
    p.maxRate = 10.0;
    EXPECT_EQ(SegmentLabel(p), "3G/10");
    p.maxRate = 2.5;
    EXPECT_EQ(SegmentLabel(p), "3G/2.5");
    p.maxRate = 1234567.0;
    EXPECT_EQ(SegmentLabel(p), "3G/1.23457e+06");
}

TEST(ConstraintTest, RecordVersion2IsSixtyFiveBytesAndRoundTrips) {
    zorvConstraint c = Box(10, 20, 30, 40);
    c.hitCorner = 3;
    // The order is type, randomizer, halvings, direction, imposeMaxRate, maxRate.
    c.segment = {1, 2, 4, 1, 1, 7.5};
    BinaryWriter w;
    ASSERT_EQ(c.SaveToStream(w), 0);
    // A version 1 record takes 57 bytes; the 8 more here are the size of one float64, which the
    // rate limit needs.
    ASSERT_EQ(w.Size(), 65u);
    EXPECT_EQ(w.Bytes()[55], 0);  // padding
    EXPECT_EQ(w.Bytes()[56], 0);
    zorvConstraint back;
    BinaryReader r(w.Bytes());
    ASSERT_EQ(back.LoadFromStream(r), 0);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back.timeMax, 30);
    EXPECT_EQ(back.tempMin, 20);
    EXPECT_EQ(back.timeMin, 10);
    EXPECT_EQ(back.tempMax, 40);
    EXPECT_EQ(back.hitCorner, 3);
    EXPECT_EQ(back.segment, c.segment);
}

TEST(ConstraintTest, RecordVersion1HasNoRateLimit) {
    BinaryWriter w;
    w.WriteInt32(1);
    // The bounds are stored as timeMax, tempMin, timeMin, tempMax, not in the order SetBox takes
    // them.
    for (double v : {30.0, 20.0, 10.0, 40.0}) w.WriteFloat64(v);
    w.WriteInt32(0);
    w.WriteUInt8(0);
    w.WriteInt32(1);       // type
    w.WriteInt32(2);       // randomizer
    w.WriteInt32(3);       // halvings
    // The second byte is also 1, yet imposeMaxRate must load as 0: in version 1 only the low byte
    // counts.
    w.WriteInt32(0x0101);  // direction in the low byte
    ASSERT_EQ(w.Size(), zorvConstraint::kMinRecordSize);
    zorvConstraint c;
    // Values set before loading must be replaced by the defaults, no limit and 10.0, and not
    // survive because the record lacks them.
    c.segment.imposeMaxRate = 1;
    c.segment.maxRate = 99;
    BinaryReader r(w.Bytes());
    ASSERT_EQ(c.LoadFromStream(r), 0);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(c.segment, (SegmentParams{1, 2, 3, 1, 0, 10.0}));
}

TEST(ConstraintTest, DamagedRecordsReadAsFailures) {
    zorvConstraint c = Box(10, 20, 30, 40);
    BinaryWriter w;
    c.SaveToStream(w);
    // Each proper prefix of the record is tried, from empty to one byte short.
    for (std::size_t cut = 0; cut < w.Size(); ++cut) {
        zorvConstraint back = Box(1, 2, 3, 4);
        BinaryReader r(std::span<const std::uint8_t>(w.Bytes()).subspan(0, cut));
        EXPECT_EQ(back.LoadFromStream(r), 1) << cut;
        EXPECT_EQ(back.timeMax, 3) << "a failed read leaves the box as it was";
    }
    // 2^halvings points per segment: a damaged count must not size a path.
    c.segment.halvings = 40;
    BinaryWriter bad;
    c.SaveToStream(bad);
    zorvConstraint back;
    BinaryReader r(bad.Bytes());
    EXPECT_EQ(back.LoadFromStream(r), 1);
}

// ---- The constraint list of the modeler.

zorvInverseModeler ModelerWith(std::initializer_list<zorvConstraint> boxes) {
    zorvInverseModeler m;
    std::vector<zorvConstraint> list{zorvInverseModeler::PresentDayConstraint()};
    list.insert(list.end(), boxes);
    m.SetConstraints(list);
    return m;
}

TEST(ConstraintListTest, NewModelerHoldsThePresentDayBox) {
    zorvInverseModeler m;
    ASSERT_EQ(m.ConstraintCount(), 1u);
    const zorvConstraint& c = m.Constraint(0);
    EXPECT_EQ(c.timeMax, 0);
    EXPECT_EQ(c.timeMin, 0);
    EXPECT_EQ(c.tempMin, 18);
    EXPECT_EQ(c.tempMax, 22);
    EXPECT_EQ(c.segment, (SegmentParams{-1, 0, 0, 0, 0, 10.0}));
    EXPECT_FALSE(m.HasEnoughConstraints());
    EXPECT_EQ(m.searchMethod, 0);
    EXPECT_EQ(m.subsegmentSpacing, 0);
    EXPECT_EQ(m.endingCondition, 0);
    EXPECT_EQ(m.numPaths, 10000);
    EXPECT_EQ(m.Status(), 0);
}

// The listed boxes have mid-times 50 and 100. The return value is the index of the new box, and
// each insertion shifts the older boxes, so the expected indices depend on the calls before.
TEST(ConstraintListTest, AddConstraintAtInsertsByMidTimeAfterThePresent) {
    zorvInverseModeler m = ModelerWith({Box(40, 100, 60, 120), Box(90, 50, 110, 60)});
    EXPECT_EQ(m.AddConstraintAt(-5, 30), 1);  // younger than everything, still after index 0
    EXPECT_EQ(m.AddConstraintAt(50, 30), 3);  // equal to box 2's mid-time: after it
    EXPECT_EQ(m.AddConstraintAt(200, 30), 5);
    const zorvConstraint& c = m.Constraint(3);
    EXPECT_EQ(c.timeMax, 50);
    EXPECT_EQ(c.timeMin, 50);
    EXPECT_EQ(c.tempMin, 30);
    EXPECT_EQ(c.tempMax, 30);
    EXPECT_EQ(c.segment, (SegmentParams{1, 0, 2, 0, 0, 10.0}));
    EXPECT_EQ(m.Constraint(0).tempMin, 18);
}

TEST(ConstraintListTest, FindCornerKeepsOneHighlightedBox) {
    zorvInverseModeler m = ModelerWith({Box(40, 100, 60, 120), Box(40, 100, 60, 120)});
    // A leftover highlight on a box that is not hit must be cleared by the next search. Both boxes
    // match the point, and the lower index wins.
    m.Constraint(2).hitCorner = 4;
    EXPECT_TRUE(m.FindCorner(60, 100, 1, 1));
    EXPECT_EQ(m.SelectedCorner(), 1);
    EXPECT_EQ(m.Constraint(1).hitCorner, zorvConstraint::kOldCool);
    EXPECT_EQ(m.Constraint(2).hitCorner, 0);
    const auto anchor = m.SelectedCornerAnchor();
    EXPECT_EQ(anchor.index, 1);
    EXPECT_EQ(anchor.corner, (TTPathPoint{40, 120}));
    EXPECT_FALSE(m.FindCorner(500, 500, 1, 1));
    EXPECT_EQ(m.SelectedCorner(), -1);
}

TEST(ConstraintListTest, SegmentAndCentreSearches) {
    zorvInverseModeler m = ModelerWith({Box(40, 100, 60, 120)});
    EXPECT_EQ(m.SegmentLabelPoint(0), (TTPathPoint{0, -1.0}));
    // Segment i joins box i - 1 to box i, and its label sits midway between their centres: (0, 20)
    // and (50, 110) give (25, 65).
    EXPECT_EQ(m.SegmentLabelPoint(1), (TTPathPoint{25, 65}));
    EXPECT_EQ(m.FindSegment(25, 65, 1, 1), 1);
    EXPECT_EQ(m.SelectedSegment(), 1);
    EXPECT_EQ(m.FindSegment(0, -1, 1, 1), -1);  // never segment 0
    EXPECT_EQ(m.FindCentre(0, 20, 1, 1), 0);    // the present-day box can be found
    EXPECT_EQ(m.FindCentre(50, 110, 1, 1), 1);
    EXPECT_EQ(m.SelectedCentre(), 1);
    EXPECT_EQ(m.FindCentre(51, 110, 1, 1), -1);
    // Box bounds are inclusive: 40 is the young edge of box 1, and 0 falls in the present-day box
    // of zero width.
    EXPECT_EQ(m.CountConstraintsCovering(40), 1);
    EXPECT_EQ(m.CountConstraintsCovering(0), 1);
    EXPECT_EQ(m.CountConstraintsCovering(20), 0);
}

TEST(ConstraintListTest, DeletingNeverRemovesThePresentDayBox) {
    zorvInverseModeler m = ModelerWith({Box(40, 100, 60, 120)});
    // Box 0 can be selected, so the deletion itself has to refuse it.
    m.FindCentre(0, 20, 1, 1);
    m.DeleteSelectedConstraint();
    EXPECT_EQ(m.ConstraintCount(), 2u);
    m.FindCentre(50, 110, 1, 1);
    m.DeleteSelectedConstraint();
    EXPECT_EQ(m.ConstraintCount(), 1u);
    EXPECT_EQ(m.SelectedCentre(), 1);  // left as it was
    m.DeleteSelectedConstraint();      // stale selection: nothing to delete
    EXPECT_EQ(m.ConstraintCount(), 1u);
}

TEST(ConstraintListTest, SegmentParamsAndResults) {
    zorvInverseModeler m = ModelerWith({Box(40, 100, 60, 120)});
    // An index out of range and an empty selection both yield all zeros, including a rate of 0.0
    // where a new segment has 10.0.
    EXPECT_EQ(m.GetSegmentParams(-1), (SegmentParams{0, 0, 0, 0, 0, 0.0}));
    EXPECT_EQ(m.GetSelectedSegmentParams(), (SegmentParams{0, 0, 0, 0, 0, 0.0}));
    m.SetSelectedSegmentParams({0, 2, 5, 0, 1, 3.0});  // nothing selected
    EXPECT_EQ(m.Constraint(1).segment.halvings, 0);

    // Results are stored first so that the edits below can show which of them discard a finished
    // run.
    m.ResetForRun();
    m.RecordPathResult(0.9, {{0, 20}, {50, 110}});
    m.SetStatus(kStatusCompleted);
    m.FindSegment(25, 65, 1, 1);
    SegmentParams p = m.GetSelectedSegmentParams();
    p.randomizer = 2;
    p.imposeMaxRate = 1;
    p.maxRate = 4;
    m.SetSelectedSegmentParams(p);
    EXPECT_EQ(m.Status(), kStatusCompleted) << "randomizer and rate keep the results";
    EXPECT_EQ(m.GoodPaths().size(), 1u);
    p.halvings = 3;
    m.SetSelectedSegmentParams(p);
    EXPECT_EQ(m.Status(), kStatusNoResults) << "halvings change every path's point count";
    EXPECT_TRUE(m.GoodPaths().empty());
    EXPECT_EQ(m.Constraint(1).segment, p);
}

TEST(ConstraintListTest, DirectionsAndPathPointIndices) {
    zorvInverseModeler m = ModelerWith({Box(10, 100, 20, 120), Box(40, 10, 60, 15), Box(80, 50, 90, 60)});
    m.Constraint(1).segment.halvings = 0;
    m.Constraint(2).segment.halvings = 3;
    m.Constraint(3).segment.halvings = 5;
    m.UpdateDirections();
    // Direction compares a box with the next younger one: box 2 (10 to 15) is colder than box 1
    // (100 to 120), so it gets 0.
    EXPECT_EQ(m.Constraint(1).segment.direction, 1);  // hotter than the present box
    EXPECT_EQ(m.Constraint(2).segment.direction, 0);
    EXPECT_EQ(m.Constraint(3).segment.direction, 1);
    // Each segment adds 2^halvings points to the path: 0 + 1 = 1, 1 + 8 = 9, 9 + 32 = 41.
    EXPECT_EQ(m.PathPointIndex(0), 0u);
    EXPECT_EQ(m.PathPointIndex(1), 1u);
    EXPECT_EQ(m.PathPointIndex(2), 9u);
    EXPECT_EQ(m.PathPointIndex(3), 41u);
    // Unlike deletion, clearing removes the present-day box too.
    m.ClearConstraints();
    EXPECT_EQ(m.ConstraintCount(), 0u);
}

}  // namespace
