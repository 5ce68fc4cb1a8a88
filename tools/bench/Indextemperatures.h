#pragma once
// Index temperatures and benchmark lengths that characterise a fission-track annealing model: total
// annealing by isothermal holding, closure and total annealing under steady cooling, and the mean
// reduced length after four fixed low-temperature histories.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kavra::bench {

enum ModelType : std::int32_t {
    kFanningArrhenius = 0,
    kFanningCurvilinear = 1,
    kRateConstant = 2,
    kLogLength = 3,
};

// One record of the parameter file.
struct ParameterSet {
    std::string modelName;
    std::int32_t modelType = 0;
    std::int32_t caxis = 0;
    double rmr0 = 0.0;
    double kappa = 0.0;
    std::array<double, 6> c{};
};

struct IndexValues {
    // Isothermal total annealing for 100, 30 and 10 Ma (degC).
    std::array<double, 3> tf{};
    // Closure and total-annealing temperatures for cooling at 1, 10 and 100 degC/Ma (degC); not a
    // number when the model never anneals below its cut-off up to 1000 degC.
    std::array<double, 3> tc{};
    std::array<double, 3> ta{};
    // LvrolC, LvrolJ, lVrolMean, lFC.
    std::array<double, 4> lengths{};
};

// Hottest temperature (K) the cooling-rate tracing goes to before it gives up.
inline constexpr double kMaxTraceKelvin = 1273.15;

IndexValues CalculateIndexValues(const ParameterSet& p);

// Reads one white-space-free word; false at the end of the input.
bool ReadWord(std::FILE* in, std::string& word);
// Skips the header line (to its line end, or the end of the input).
void SkipLine(std::FILE* in);
// Reads the next record: false when no name is left. A number that does not read leaves that field
// and the rest of the record 0, and sets `malformed` so the caller stops after this record.
bool ReadParameterSet(std::FILE* in, ParameterSet& p, bool& malformed);

extern const char* const kOutputHeader;
void WriteResultLine(std::FILE* out, const ParameterSet& p, const IndexValues& v);
void WriteConsoleLine(std::FILE* out, const ParameterSet& p, const IndexValues& v);

}  // namespace kavra::bench
