#pragma once
// The settings of the Bayesian search that a document keeps.

#include <cmath>
#include <cstdint>
#include <limits>

namespace kavra {

struct McmcSettings {
    std::int32_t chains = 4;
    std::int64_t burnIn = 20000;
    std::int64_t steps = 50000;  // per chain, after the burn-in
    std::int32_t thin = 10;      // every thin-th state of the collection is recorded
    std::int32_t minNodes = 0;
    std::int32_t maxNodes = 30;
    // °C; NaN: the document's chart temperature axis (0 to its maximum).
    double tempLow = std::numeric_limits<double>::quiet_NaN();
    double tempHigh = std::numeric_limits<double>::quiet_NaN();
    double modelError = 0.0;           // φ: relative model error of the Gaussian terms
    double initialTemperature = 10.0;  // τ₀ of the tempered burn-in
    std::int32_t timeBins = 200;
    std::int32_t tempBins = 150;
    std::int32_t keepPaths = 1000;
};

// Limits that keep an absurd setting from exhausting memory.
inline constexpr std::int32_t kMcmcMaxChains = 1024;
inline constexpr std::int32_t kMcmcMaxNodes = 1000;
inline constexpr std::int32_t kMcmcMaxBins = 10000;
inline constexpr std::int64_t kMcmcMaxRecorded = 5000000;  // recorded states over all chains
inline constexpr std::int64_t kMcmcMaxSteps = 1000000000000LL;

// The same settings; an unset temperature bound equals another unset one.
inline bool SameMcmcSettings(const McmcSettings& a, const McmcSettings& b) {
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return a.chains == b.chains && a.burnIn == b.burnIn && a.steps == b.steps && a.thin == b.thin &&
           a.minNodes == b.minNodes && a.maxNodes == b.maxNodes && same(a.tempLow, b.tempLow) &&
           same(a.tempHigh, b.tempHigh) && same(a.modelError, b.modelError) &&
           same(a.initialTemperature, b.initialTemperature) && a.timeBins == b.timeBins && a.tempBins == b.tempBins &&
           a.keepPaths == b.keepPaths;
}

}  // namespace kavra
