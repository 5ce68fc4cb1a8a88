/*
 * Maintains the ordered list of constraint boxes, the hit-test selections and the results of a
 * run, and reads or writes them as a record or from batch text. The boxes lie in order of mid-time
 * with the present-day box first, and segment i joins box i-1 to box i. The Find functions store
 * an index that later calls use to edit, delete or anchor. Path generation refreshes the segment
 * directions, then hands the boxes to the generator, which fills currentPath_. RecordPathResult
 * sorts scored paths into the sets from which progress and envelopes are computed.
 */
#include "inverse/Zorvinversemodeler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <locale>

namespace kavra {

zorvInverseModeler::zorvInverseModeler() {
    constraints_.push_back(PresentDayConstraint());
}

zorvConstraint zorvInverseModeler::PresentDayConstraint() {
    zorvConstraint c;
    // Both times are 0, so the box has no width in time; its mid-temperature is 20.
    c.SetBox(0.0, 18.0, 0.0, 22.0);
    c.segment = SegmentParams{};
    return c;
}

void zorvInverseModeler::SetConstraints(std::vector<zorvConstraint> constraints) {
    constraints_ = std::move(constraints);
    if (constraints_.empty()) constraints_.push_back(PresentDayConstraint());
}

std::int32_t zorvInverseModeler::AddConstraintAt(double time, double temp) {
    zorvConstraint c;
    c.SetBox(time, temp, time, temp);
    c.segment.segmentType = SegmentParams::kMonotonicConsistent;
    c.segment.halvings = 2;
    // The scan starts at 1 so that a new box cannot displace the present-day box. Boxes with an
    // equal mid-time are passed over: with mid-times 0, 50 and 100, a click at 50 is inserted at
    // index 2.
    std::size_t i = 1;
    while (i < constraints_.size() && !(constraints_[i].MidTime() > time)) ++i;
    // On an empty list i is still 1, beyond the end; the clamp makes it 0 and keeps the insert
    // position valid.
    i = std::min(i, constraints_.size());
    constraints_.insert(constraints_.begin() + static_cast<std::ptrdiff_t>(i), c);
    return static_cast<std::int32_t>(i);
}

// Unlike AddConstraintAt this scans from index 0, so a box at time 0 can land in front of older
// boxes that were inserted earlier. ReadBatchSpecification depends on that, because its
// present-day line comes last. A box with the same mid-time as an existing one goes after it.
std::size_t zorvInverseModeler::InsertByMidTime(const zorvConstraint& c) {
    const double mid = c.MidTime();
    std::size_t i = 0;
    while (i < constraints_.size() && !(constraints_[i].MidTime() > mid)) ++i;
    constraints_.insert(constraints_.begin() + static_cast<std::ptrdiff_t>(i), c);
    return i;
}

namespace {

// The rate after "/" of a segment code: its leading decimal number, 0 when there is none.
double ParseLeadingNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over here.
    if (first != last && *first == '+') ++first;
    double v = 0.0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    // Text after the number is ignored, so "10x" gives 10. A number out of range gives 0, which
    // InsertConstraint rejects as a rate.
    return r.ec == std::errc() ? v : 0.0;
}

}  // namespace

bool zorvInverseModeler::InsertConstraint(double timeA, double timeB, double tempA, double tempB,
                                          const std::string& code) {
    // A box before the present or off the number line cannot be drawn through.
    for (double v : {timeA, timeB, tempA, tempB})
        if (!std::isfinite(v)) return false;
    if (timeA < 0.0 || timeB < 0.0) return false;
    zorvConstraint c;
    c.SetBox(timeA, tempA, timeB, tempB);
    SegmentParams& seg = c.segment;
    seg.maxRate = 10.0;
    if (code.empty()) {
        // An empty code is accepted only for a box with both times at 0; an older box must say how
        // its segment is drawn.
        if (timeA != 0.0 || timeB != 0.0) return false;
        seg.halvings = 0;
        seg.randomizer = SegmentParams::kEpisodic;
    } else {
        if (code.size() < 2) return false;
        // A single digit from 0 to 5 keeps halvings within kMaxHalvings, the bound that
        // PathPointCount also enforces.
        if (code[0] < '0' || code[0] > '5') return false;
        switch (code[1]) {
            case 'E':
                seg.randomizer = SegmentParams::kEpisodic;
                break;
            case 'I':
                seg.randomizer = SegmentParams::kIntermediate;
                break;
            case 'G':
                seg.randomizer = SegmentParams::kGradual;
                break;
            default:
                return false;
        }
        seg.halvings = code[0] - '0';
        if (code.size() >= 4) {
            if (code[2] != '/') return false;
            const double rate = ParseLeadingNumber(code.substr(3));
            // No rate, a zero rate and a negative one limit nothing a path could follow.
            if (!(rate > 0.0) || !std::isfinite(rate)) return false;
            // The limit is switched on only once the rate is known to be positive and finite,
            // since GeneratePath divides by it.
            seg.imposeMaxRate = 1;
            seg.maxRate = rate;
        }
    }
    // The direction stays at its default here. It depends on the neighbouring box, which can still
    // change, so UpdateDirections sets it just before a path is generated.
    seg.segmentType = SegmentParams::kMonotonicConsistent;
    InsertByMidTime(c);
    return true;
}

bool zorvInverseModeler::FindCorner(double time, double temp, double dTime, double dTemp) {
    selectedCorner_ = -1;
    for (std::size_t i = 0; i < constraints_.size(); ++i) {
        if (selectedCorner_ >= 0) {
            // Boxes before the hit had their code set to 0 by their own failed test; clearing the
            // later ones leaves at most one box with a corner code.
            constraints_[i].hitCorner = 0;
            continue;
        }
        if (constraints_[i].HitCorner(time, temp, dTime, dTemp)) selectedCorner_ = static_cast<std::int32_t>(i);
    }
    return selectedCorner_ >= 0;
}

zorvInverseModeler::CornerAnchor zorvInverseModeler::SelectedCornerAnchor() const {
    CornerAnchor a;
    a.index = selectedCorner_;
    // With no valid selection the corner keeps its default value, so callers should look at the
    // index first.
    if (selectedCorner_ >= 0 && static_cast<std::size_t>(selectedCorner_) < constraints_.size())
        a.corner = constraints_[static_cast<std::size_t>(selectedCorner_)].OppositeCorner();
    return a;
}

TTPathPoint zorvInverseModeler::SegmentLabelPoint(std::int32_t i) const {
    // Box 0 has no segment leading to it, so index 0 gets the same {0, -1} as an index out of
    // range.
    if (i <= 0 || static_cast<std::size_t>(i) >= constraints_.size()) return {0.0, -1.0};
    // The label sits halfway between the two box centres: centres {0, 20} and {100, 120} put it at
    // {50, 70}.
    const TTPathPoint a = constraints_[static_cast<std::size_t>(i) - 1].Centre();
    const TTPathPoint b = constraints_[static_cast<std::size_t>(i)].Centre();
    return {(a.time + b.time) / 2.0, (a.temperature + b.temperature) / 2.0};
}

namespace {

bool Within(const TTPathPoint& p, double time, double temp, double dTime, double dTemp) {
    // Both comparisons are strict, so a point exactly dTime or dTemp away misses, and a tolerance
    // of zero matches nothing.
    return time - dTime < p.time && p.time < time + dTime && temp - dTemp < p.temperature &&
           p.temperature < temp + dTemp;
}

}  // namespace

std::int32_t zorvInverseModeler::FindSegment(double time, double temp, double dTime, double dTemp) {
    // The old selection is dropped first, so a click that misses leaves nothing selected. When
    // several labels are in range, the one with the lowest index wins.
    selectedSegment_ = -1;
    for (std::size_t i = 1; i < constraints_.size(); ++i)
        if (Within(SegmentLabelPoint(static_cast<std::int32_t>(i)), time, temp, dTime, dTemp)) {
            selectedSegment_ = static_cast<std::int32_t>(i);
            break;
        }
    return selectedSegment_;
}

std::int32_t zorvInverseModeler::FindCentre(double time, double temp, double dTime, double dTemp) {
    selectedCentre_ = -1;
    // The search includes box 0, so the present-day box can be selected by its centre;
    // DeleteSelectedConstraint is what refuses to remove it.
    for (std::size_t i = 0; i < constraints_.size(); ++i)
        if (Within(constraints_[i].Centre(), time, temp, dTime, dTemp)) {
            selectedCentre_ = static_cast<std::int32_t>(i);
            break;
        }
    return selectedCentre_;
}

std::int32_t zorvInverseModeler::CountConstraintsCovering(double time) const {
    return static_cast<std::int32_t>(std::count_if(constraints_.begin(), constraints_.end(), [&](const auto& c) {
        // Both ends are inclusive, so a time on the shared edge of two touching boxes counts both.
        return c.timeMin <= time && time <= c.timeMax;
    }));
}

void zorvInverseModeler::DeleteSelectedConstraint() {
    // Paths start in the present-day box: it stays.
    if (selectedCentre_ <= 0 || static_cast<std::size_t>(selectedCentre_) >= constraints_.size()) return;
    constraints_.erase(constraints_.begin() + selectedCentre_);
}

SegmentParams zorvInverseModeler::GetSegmentParams(std::int32_t i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= constraints_.size()) {
        // An index without a box, including -1 when no segment is selected, yields a neutral set
        // with a rate of 0, so GetSelectedSegmentParams needs no check of its own.
        SegmentParams none;
        none.segmentType = SegmentParams::kMonotonic;
        none.maxRate = 0.0;
        return none;
    }
    return constraints_[static_cast<std::size_t>(i)].segment;
}

void zorvInverseModeler::SetSelectedSegmentParams(const SegmentParams& params) {
    if (selectedSegment_ < 0 || static_cast<std::size_t>(selectedSegment_) >= constraints_.size()) return;
    SegmentParams& seg = constraints_[static_cast<std::size_t>(selectedSegment_)].segment;
    // The comparison has to come before the assignment below, which overwrites the old halvings.
    // Other changes, such as a new rate, keep the results.
    if (params.halvings != seg.halvings) ClearResults();
    seg = params;
}

void zorvInverseModeler::UpdateDirections() {
    // Box 0 has no predecessor and is skipped. The comparison is strict, so two boxes with equal
    // mid-temperatures get direction 0, the same as a box cooler than its predecessor.
    for (std::size_t i = 1; i < constraints_.size(); ++i)
        constraints_[i].segment.direction = constraints_[i - 1].MidTemperature() < constraints_[i].MidTemperature();
}

// Gives the index in a generated path of the point placed in box i, by adding up the 2^halvings
// steps of segments 1 to i. With halvings 2 and 3, box 1 is at index 4 and box 2 at 4 + 8 = 12.
// GeneratePath advances its own index by the same steps, so the two must change together.
std::size_t zorvInverseModeler::PathPointIndex(std::int32_t i) const {
    std::size_t index = 0;
    for (std::int32_t k = 1; k <= i && static_cast<std::size_t>(k) < constraints_.size(); ++k) {
        const std::int32_t h = constraints_[static_cast<std::size_t>(k)].segment.halvings;
        // The range check keeps the shift defined; a segment with halvings outside it adds no
        // points.
        if (h >= 0 && h <= 30) index += std::size_t{1} << h;
    }
    return index;
}

bool zorvInverseModeler::GeneratePath() {
    // The generator reads direction from the boxes, so it must be brought up to date after any
    // edit of the list.
    UpdateDirections();
    DeviateSource rng(ProgramGenerator());
    // The qualifier is needed because the member of the same name hides the free function. This
    // makes a single attempt, while GenerateRandomPath repeats after a failure.
    return kavra::GeneratePath(constraints_, subsegmentSpacing, rng, currentPath_);
}

bool zorvInverseModeler::GenerateRandomPath() {
    DeviateSource rng(ProgramGenerator());
    return GenerateRandomPath(rng);
}

bool zorvInverseModeler::GenerateRandomPath(DeviateSource& rng) {
    UpdateDirections();
    return kavra::GenerateRandomPath(constraints_, subsegmentSpacing, rng, currentPath_);
}

void zorvInverseModeler::ResetForRun() {
    goodPaths_.clear();
    acceptablePaths_.clear();
    bestPath_.clear();
    // RecordPathResult replaces the best path only on a higher score, so starting from 0 lets the
    // first path with a positive score take the place.
    bestScore_ = 0.0;
    pathsTried_ = 0;
    status_ = kStatusNoResults;
}

void zorvInverseModeler::ClearResults() {
    status_ = kStatusNoResults;
    bestPath_.clear();
    goodPaths_.clear();
    acceptablePaths_.clear();
    pathsTried_ = 0;
}

RecordedPath zorvInverseModeler::RecordPathResult(double score, const TTPath& path) {
    // Rounding puts the score in the same precision as the thresholds. The double 0.05 is slightly
    // less than 0.05f, so without rounding a score of exactly 0.05 would be discarded.
    const float s = static_cast<float>(score);
    RecordedPath r;
    // Each call counts as a path tried, whatever the score, because the default ending condition
    // counts tries.
    ++pathsTried_;
    if (s >= kGoodScore) {
        goodPaths_.push_back(path);
        r.pathClass = PathClass::Good;
    } else if (s >= kAcceptableScore) {
        acceptablePaths_.push_back(path);
        r.pathClass = PathClass::Acceptable;
    }
    // This test does not depend on the class, so a discarded path can still be the best so far. On
    // equal scores the earlier path stays.
    if (s > bestScore_) {
        bestScore_ = s;
        bestPath_ = path;
        r.best = true;
    }
    return r;
}

std::int64_t zorvInverseModeler::EndingCount() const {
    // A path enters one set at most, so good paths do not count towards a target of acceptable
    // ones. A condition other than these two counts tries.
    switch (endingCondition) {
        case kEndGoodPaths:
            return static_cast<std::int64_t>(goodPaths_.size());
        case kEndAcceptablePaths:
            return static_cast<std::int64_t>(acceptablePaths_.size());
        default:
            return pathsTried_;
    }
}

float zorvInverseModeler::Progress() const {
    // A target of zero or less reports no progress and avoids the division; EndingReached is false
    // for such a target too.
    if (numPaths <= 0) return 0.0f;
    return static_cast<float>(EndingCount()) / static_cast<float>(numPaths);
}

namespace {

void AddEnvelope(const TTPathSet& paths, double tMax, std::vector<EnvelopePoint>& out) {
    if (paths.empty()) return;
    const int last = zorvInverseModeler::kEnvelopeSamples - 1;
    out.reserve(static_cast<std::size_t>(zorvInverseModeler::kEnvelopeSamples));
    for (int j = 0; j <= last; ++j) {
        // Sample j lies at j·tMax/199, the last at the oldest end itself, whatever the rounding.
        const double t = j == last ? tMax : j * tMax / last;
        // The first temperature seeds both bounds. Starting from 0 instead would pull lo down to 0
        // for a band that lies wholly above it.
        bool any = false;
        double hi = 0.0, lo = 0.0;
        auto take = [&](double temp) {
            hi = any ? std::max(hi, temp) : temp;
            lo = any ? std::min(lo, temp) : temp;
            any = true;
        };
        for (const TTPath& p : paths)
            if (const auto temp = TemperatureAt(p, t)) take(*temp);
        // No path of this set reaches so far back (the oldest end belongs to the other set, or
        // its paths end a little younger): each path holds the temperature of its nearest end,
        // so that every envelope has all its samples.
        if (!any)
            for (const TTPath& p : paths)
                if (!p.empty()) take(t < p.front().time ? p.front().temperature : p.back().temperature);
        // This stays false only when every path in the set is empty, and then the envelope has no
        // points.
        if (any) out.push_back({t, hi, lo});
    }
}

}  // namespace

PathEnvelopes zorvInverseModeler::ComputeEnvelopes() const {
    // Both sets share one oldest time, so sample j has the same time in both envelopes and the
    // bands can be compared point by point.
    double tMax = 0.0;
    // Every path of a run has the same point count; a path read from a file may not, so each
    // path's own end is used.
    for (const TTPathSet* set : {&acceptablePaths_, &goodPaths_})
        for (const TTPath& p : *set)
            if (!p.empty()) tMax = std::max(tMax, p.back().time);
    PathEnvelopes e;
    AddEnvelope(acceptablePaths_, tMax, e.acceptable);
    AddEnvelope(goodPaths_, tMax, e.good);
    return e;
}

std::int32_t zorvInverseModeler::SaveToStream(BinaryWriter& out) const {
    return GuardRecord([&] {
        out.WriteInt32(2);
        out.WriteInt32(searchMethod);
        out.WriteInt32(subsegmentSpacing);
        out.WriteInt32(endingCondition);
        out.WriteInt32(numPaths);
        out.WriteFloat64(bestScore_);
        out.WriteInt32(status_);
        out.WriteInt32(pathsTried_);
        out.WriteInt32(static_cast<std::int32_t>(constraints_.size()));
        // A box reports failure through its return value, which is turned into an exception here
        // so that the rest of the record is not written after a broken box.
        for (const auto& c : constraints_)
            if (c.SaveToStream(out) != 0) throw StreamError("constraint record");
        out.WriteInt32(static_cast<std::int32_t>(goodPaths_.size()));
        for (const auto& p : goodPaths_) WritePath(out, p);
        out.WriteInt32(static_cast<std::int32_t>(acceptablePaths_.size()));
        for (const auto& p : acceptablePaths_) WritePath(out, p);
        WritePath(out, bestPath_);
    });
}

std::int32_t zorvInverseModeler::LoadFromStream(BinaryReader& in) {
    const std::int32_t result = GuardRecord([&] {
        const std::int32_t version = in.ReadInt32();
        if (version < 1 || version > 2) throw StreamError("unknown inverse modeler record version");
        searchMethod = in.ReadInt32();
        subsegmentSpacing = in.ReadInt32();
        endingCondition = in.ReadInt32();
        numPaths = in.ReadInt32();
        bestScore_ = in.ReadFloat64();
        // Version 1 has one byte here and version 2 has four, so just one of the reads may run.
        // The byte cannot tell a terminated run from a completed one: any non-zero value becomes
        // kStatusCompleted.
        status_ = version == 1 ? (in.ReadUInt8() != 0 ? kStatusCompleted : kStatusNoResults) : in.ReadInt32();
        pathsTried_ = in.ReadInt32();
        // The present-day box made by the constructor has to go first, since the record holds the
        // full list and would otherwise add to it.
        ClearConstraints();
        const std::int32_t c = in.ReadCount(zorvConstraint::kMinRecordSize);
        for (std::int32_t i = 0; i < c; ++i) {
            zorvConstraint box;
            if (box.LoadFromStream(in) != 0) throw StreamError("constraint record");
            constraints_.push_back(box);
        }
        // Good paths come first, then acceptable ones, as SaveToStream writes them; the records
        // carry no tag that would reveal a swap.
        for (TTPathSet* set : {&goodPaths_, &acceptablePaths_}) {
            const std::int32_t n = in.ReadCount(4);
            set->resize(static_cast<std::size_t>(n));
            for (TTPath& p : *set) p = ReadPath(in);
        }
        bestPath_ = ReadPath(in);
    });
    // Paths are drawn from the present-day box: a list that came out empty gets it back.
    if (constraints_.empty()) constraints_.push_back(PresentDayConstraint());
    return result;
}

namespace {

// Formatted input in the classic locale for the duration of one block.
class ClassicLocale {
public:
    explicit ClassicLocale(std::istream& in) : in_(in), saved_(in.imbue(std::locale::classic())) {}
    ~ClassicLocale() { in_.imbue(saved_); }
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

private:
    std::istream& in_;
    std::locale saved_;
};

}  // namespace

// Reads the search method, ending condition, path target and box count, then the boxes, with the
// present-day box last. A count of 3 means two lines with times, temperatures and a segment code,
// then one line of four numbers without a code. Values are separated by white space, so line
// breaks have no special meaning.
std::int32_t zorvInverseModeler::ReadBatchSpecification(std::istream& in, std::string& message) {
    ClassicLocale classic(in);
    // The clear flag is false while the old constraint list is still untouched, and true once
    // reading has begun to replace it.
    auto fail = [&](const char* text, bool clear) {
        message = text;
        if (clear) {
            // The document keeps a usable list: the present-day box of a new document.
            ClearConstraints();
            constraints_.push_back(PresentDayConstraint());
        }
        return -1;
    };
    std::int32_t value = 0;
    int read = 0;
    for (std::int32_t* field : {&searchMethod, &endingCondition, &numPaths}) {
        // A failed numeric extraction may store 0 in its target, so the number goes through value
        // and the setting keeps its old content.
        if (!(in >> value)) break;
        *field = value;
        ++read;
    }
    if (read < 3) return fail("Invalid modeling specification in batch file", false);
    if (searchMethod != 0) return fail("Invalid search method in batch file", false);
    if (endingCondition < 0 || endingCondition > 2)
        return fail("Invalid ending condition specification in batch file", false);
    if (numPaths <= 0) return fail("Invalid number of path specification in batch file", false);

    std::int32_t count = 0;
    if (!(in >> count)) return fail("Invalid number of constraints specification in batch file", false);
    // The count includes the present-day box, and a path needs at least one older box to run to.
    if (count <= 1) return fail("Invalid number of constraints in batch file", false);

    ClearConstraints();
    for (std::int32_t i = 0; i < count - 1; ++i) {
        float t1 = 0, t2 = 0, T1 = 0, T2 = 0;
        std::string code;
        // Only the last line is the present-day box; a box at 0 Ma here would be sorted in
        // before it and become box 0.
        if (!(in >> t1 >> t2 >> T1 >> T2 >> code) || (t1 == 0.0f && t2 == 0.0f) ||
            !InsertConstraint(t1, t2, T1, T2, code))
            return fail("Bad constraint specification in batch file", true);
    }
    float t1 = 0, t2 = 0, T1 = 0, T2 = 0;
    // This box is inserted last but ends up at index 0: the boxes before it have non-negative
    // times that are not both zero, so their mid-times are greater than 0.
    if (!(in >> t1 >> t2 >> T1 >> T2) || t1 != 0.0f || t2 != 0.0f || !InsertConstraint(t1, t2, T1, T2, ""))
        return fail("Bad final constraint specification in batch file", true);
    message.clear();
    return 0;
}

}  // namespace kavra
