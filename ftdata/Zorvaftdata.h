#pragma once
// The apatite fission-track data a model is fitted against: grains and tracks divided into kinetic
// populations by dividers on the kinetic-parameter axis, with each population's length statistics,
// histogram, pooled age and kinetic summary.

#include <cstdint>
#include <string>
#include <vector>

#include "aft/Zorvaftparams.h"
#include "ftdata/Zorvftdata.h"

namespace kavra {

// The measured data of one kinetic population.
struct ftDataSummaryType {
    // Tracks sorted by length ascending; grains in record order.
    std::vector<std::int32_t> lengthIndices;
    std::vector<std::int32_t> ageIndices;
    // Fraction of the population's tracks in each 1-µm bin from 0 to 20 µm.
    std::vector<double> histogram;
    double meanLength = 0.0;
    double sdLength = 0.0;
    double skewness = 0.0;
    double kurtosis = 0.0;  // excess
    double seLength = 0.0;
    double meanLo = 0.0;
    double pooledAge = 0.0;
    // Error distances; the bounds themselves in "95% int." mode.
    double pooledAgePlus = 0.0;
    double pooledAgeMinus = 0.0;
    // A second age estimate that is never computed; kept for the file.
    double altAge = 0.0;
    double altAgePlus = 0.0;
    double altAgeMinus = 0.0;
    double pooledRelError = 0.0;
    // Representative value handed to the parameters, and the population's range.
    double kpar = 0.0;
    double kparMin = 0.0;
    double kparMax = 0.0;
    double kparMid = 0.0;
    double kparMean = 0.0;
    bool operator==(const ftDataSummaryType&) const = default;
};

struct PopulationAge {
    double age = 0.0;
    double plus = 0.0;
    double minus = 0.0;
};

struct PopulationAgeForFit {
    double age = 0.0;
    double relError = 0.0;
};

struct ChiSquareResult {
    double chiSquare = 0.0;
    std::int32_t degreesOfFreedom = -1;
};

class zorvAFTData : public zorvFTData {
public:
    static constexpr std::int32_t kExtendedRecordVersion = 1;
    // Beyond this many tracks in one population the exchange ordering of equal lengths gives way
    // to a stable sort, so that a huge record cannot stall the program.
    static constexpr std::size_t kExchangeSortLimit = 2000;

    // The parameters must outlive the data.
    explicit zorvAFTData(zorvAFTParams& params);
    zorvAFTData(const zorvAFTData&) = delete;
    zorvAFTData& operator=(const zorvAFTData&) = delete;

    // The projected length when projected lengths are modelled.
    double TrackLength(std::int32_t i) const override;

    // After any edit of the record lists: the kinetic range, then the populations.
    void UpdateKparRange();
    void SetDividers(std::vector<double> dividers);
    std::vector<double> GetDividers() const { return dividers_; }
    // Rebuilds every population summary and hands the representative values to the parameters.
    void AssignPopulations();

    std::int32_t PopulationCount() const { return static_cast<std::int32_t>(populations_.size()); }
    const std::vector<ftDataSummaryType>& Populations() const { return populations_; }
    // An empty summary for an index that is not a population.
    const ftDataSummaryType& Population(std::int32_t i) const;
    double KparMin() const { return kparMin_; }
    double KparMax() const { return kparMax_; }
    std::int32_t AltAgeSelected() const { return altAgeSelected_; }
    void SetAltAgeSelected(std::int32_t v) { altAgeSelected_ = v; }

    // "%.2f - %.2f" of the population's range, "-" when it does not exist.
    std::string KparRangeText(std::int32_t i) const;
    PopulationAge GetPopulationAge(std::int32_t i) const;
    PopulationAgeForFit GetPopulationAgeForFit(std::int32_t i) const;
    bool PopulationHasNoAges(std::int32_t i) const;
    // Over the population's grains with spontaneous tracks; −1 degrees of freedom when there is none.
    ChiSquareResult CalcChiSquare(std::int32_t i) const;
    // Passes unless the chance of a larger chi-square is below 5 %.
    bool PassesChiSquareTest(std::int32_t i) const;

    // The fission-track data record, then this class's own: version 1, altAgeSelected, the
    // kinetic range, the dividers and the population summaries.
    std::int32_t SaveToStream(BinaryWriter& out) const;
    std::int32_t LoadFromStream(BinaryReader& in);

    const zorvAFTParams& Params() const { return params_; }

private:
    void LengthStatistics(ftDataSummaryType& p) const;
    void PooledAge(ftDataSummaryType& p) const;
    void KineticSummary(ftDataSummaryType& p, double lo, double hi) const;
    void SortByLength(std::vector<std::int32_t>& indices) const;

    zorvAFTParams& params_;
    std::int32_t altAgeSelected_ = 0;
    double kparMax_ = 0.0;
    double kparMin_ = 0.0;
    std::vector<double> dividers_;
    std::vector<ftDataSummaryType> populations_;
};

// The population a kinetic value belongs to: the value in single precision against the
// boundaries [kparMin, dividers..., kparMax]; a value on a boundary goes below it.
std::int32_t PopulationOfKpar(double kpar, const std::vector<double>& boundaries);

}  // namespace kavra
