#pragma once
// The inverse-modelling state of one document: constraint boxes, run settings and the results
// of the last Monte Carlo run (good and acceptable paths, the best path).

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "core/TTPath.h"
#include "inverse/Zorvconstraint.h"
#include "inverse/Zorvpathgen.h"

namespace kavra {

inline constexpr std::int32_t kEndPathsTried = 0;
inline constexpr std::int32_t kEndGoodPaths = 1;
inline constexpr std::int32_t kEndAcceptablePaths = 2;

inline constexpr std::int32_t kStatusNoResults = 0;
inline constexpr std::int32_t kStatusCompleted = 1;
inline constexpr std::int32_t kStatusTerminated = 2;

inline constexpr float kGoodScore = 0.5f;
inline constexpr float kAcceptableScore = 0.05f;

enum class PathClass { Discarded, Acceptable, Good };

struct RecordedPath {
    PathClass pathClass = PathClass::Discarded;
    bool best = false;  // the path became the run's best
};

// One sample time of a band of paths: the hottest and coolest path temperature there.
struct EnvelopePoint {
    double time = 0.0;
    double high = 0.0;
    double low = 0.0;
    friend bool operator==(const EnvelopePoint&, const EnvelopePoint&) = default;
};

struct PathEnvelopes {
    std::vector<EnvelopePoint> acceptable;  // from acceptable-only paths
    std::vector<EnvelopePoint> good;
};

class zorvInverseModeler {
public:
    static constexpr int kEnvelopeSamples = 200;
    static constexpr const char* kBatchErrorTitle = "File error";

    zorvInverseModeler();

    // ---- Constraint list; index 0 is the present-day box.
    std::span<const zorvConstraint> Constraints() const { return constraints_; }
    std::size_t ConstraintCount() const { return constraints_.size(); }
    zorvConstraint& Constraint(std::size_t i) { return constraints_.at(i); }
    const zorvConstraint& Constraint(std::size_t i) const { return constraints_.at(i); }
    // Replaces the whole list (documents and samples); an empty list gets the present-day box.
    void SetConstraints(std::vector<zorvConstraint> constraints);
    static zorvConstraint PresentDayConstraint();

    // A point box at {time, temp}, inserted by mid-time after index 0; returns its index.
    std::int32_t AddConstraintAt(double time, double temp);
    // Inserted before the first box (from index 0) whose mid-time is greater; returns its index.
    std::size_t InsertByMidTime(const zorvConstraint& c);
    // One line of a batch block: time bounds, temperature bounds (either order) and a segment
    // code such as 2E or 3G/10; an empty code is the present-day line.
    bool InsertConstraint(double timeA, double timeB, double tempA, double tempB, const std::string& code);
    bool FindCorner(double time, double temp, double dTime, double dTemp);
    // selectedCorner and the corner opposite the grabbed one (the anchor while dragging).
    struct CornerAnchor {
        std::int32_t index = -1;
        TTPathPoint corner;
    };
    CornerAnchor SelectedCornerAnchor() const;
    TTPathPoint SegmentLabelPoint(std::int32_t i) const;
    std::int32_t FindSegment(double time, double temp, double dTime, double dTemp);
    std::int32_t FindCentre(double time, double temp, double dTime, double dTemp);
    std::int32_t CountConstraintsCovering(double time) const;
    // Deletes the box whose centre was last hit; the present-day box is never deleted.
    void DeleteSelectedConstraint();
    SegmentParams GetSegmentParams(std::int32_t i) const;
    SegmentParams GetSelectedSegmentParams() const { return GetSegmentParams(selectedSegment_); }
    // Changing the halvings changes every path's point count: the results go.
    void SetSelectedSegmentParams(const SegmentParams& params);
    void UpdateDirections();
    std::size_t PathPointIndex(std::int32_t i) const;
    void ClearConstraints() { constraints_.clear(); }
    bool HasEnoughConstraints() const { return constraints_.size() >= 2; }

    std::int32_t SelectedCorner() const { return selectedCorner_; }
    std::int32_t SelectedCentre() const { return selectedCentre_; }
    std::int32_t SelectedSegment() const { return selectedSegment_; }
    void SetSelectedCorner(std::int32_t i) { selectedCorner_ = i; }
    void SetSelectedCentre(std::int32_t i) { selectedCentre_ = i; }
    void SetSelectedSegment(std::int32_t i) { selectedSegment_ = i; }

    // ---- Run settings.
    std::int32_t searchMethod = 0;       // 0 "Monte Carlo"
    std::int32_t subsegmentSpacing = 0;  // 0 "Random", 1 "Even"
    std::int32_t endingCondition = kEndPathsTried;
    std::int32_t numPaths = 10000;

    // ---- Path generation on currentPath from the program-wide generator ("Test Path").
    bool GeneratePath();
    bool GenerateRandomPath();
    bool GenerateRandomPath(DeviateSource& rng);
    const TTPath& CurrentPath() const { return currentPath_; }

    // ---- Results.
    void ResetForRun();
    void ClearResults();
    void SetStatus(std::int32_t status) { status_ = status; }
    std::int32_t Status() const { return status_; }
    // Classifies currentPath (or `path`) by its score rounded to float32.
    RecordedPath RecordPathResult(double score) { return RecordPathResult(score, currentPath_); }
    RecordedPath RecordPathResult(double score, const TTPath& path);
    // Progress towards the ending condition, as a float32 quotient of the target.
    float Progress() const;
    // The count that the ending condition compares with numPaths.
    std::int64_t EndingCount() const;
    bool EndingReached() const { return numPaths > 0 && EndingCount() >= numPaths; }
    PathEnvelopes ComputeEnvelopes() const;

    std::int32_t PathsTried() const { return pathsTried_; }
    const TTPathSet& GoodPaths() const { return goodPaths_; }
    const TTPathSet& AcceptablePaths() const { return acceptablePaths_; }
    const TTPath& BestPath() const { return bestPath_; }
    double BestScore() const { return bestScore_; }
    bool HasResults() const { return status_ != kStatusNoResults; }

    // Version 2 record; version 1 keeps the status in one byte.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

    // The inverse-run block of a type-2 batch file. 0, or −1 with the message for a "File error"
    // box in `message`. Settings are stored as they are read, even when a later check fails.
    std::int32_t ReadBatchSpecification(std::istream& in, std::string& message);

private:
    std::vector<zorvConstraint> constraints_;
    std::int32_t selectedCorner_ = -1;
    std::int32_t selectedCentre_ = -1;
    std::int32_t selectedSegment_ = -1;
    std::int32_t pathsTried_ = 0;
    TTPath currentPath_;
    TTPathSet goodPaths_;
    TTPathSet acceptablePaths_;
    TTPath bestPath_;
    double bestScore_ = 0.0;
    std::int32_t status_ = kStatusNoResults;
};

}  // namespace kavra
