// He results on a fixed set of histories, bit for bit as the stored reference has them. Faster
// ways of stepping the diffusion must leave every age, onset and profile exactly as it was, also
// when one model calculates path after path with the older segments unchanged, as a drag does.
//
// KAVRA_WRITE_HE_REFERENCE=<file> writes the reference from this build instead of comparing.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "he/Zorvhethermalmodel.h"

using namespace kavra;

namespace {

const std::string kReference = std::string(KAVRA_TEST_DATA_DIR) + "/he/reference-results.txt";

std::vector<TTPath> Histories() {
    std::vector<TTPath> paths;
    // A drag of the example path: its middle point, then its youngest and oldest inner points.
    for (const double t : {55.5, 54.5, 55.0}) paths.push_back({{0, 12}, {12, 45}, {t, 68}, {85, 105}, {120, 175}});
    paths.push_back({{0, 12}, {13, 47}, {55, 68}, {85, 105}, {120, 175}});
    paths.push_back({{0, 12}, {13, 47}, {55, 68}, {86, 103}, {120, 175}});
    paths.push_back({{0, 12}, {13, 47}, {55, 68}, {86, 103}, {120, 160}});
    // Cold and hot holds, a jump at one time, reheating, below zero, a long and a short history.
    paths.push_back({{0, -20}, {100, -20}});
    paths.push_back({{0, 200}, {30, 200}});
    paths.push_back({{0, 10}, {20, 10}, {20, 90}, {60, 90}, {80, 30}});
    paths.push_back({{0, 15}, {10, 120}, {40, 50}, {70, 130}, {90, 20}});
    paths.push_back({{0, -5}, {50, -30}, {60, 80}});
    paths.push_back({{0, 20}, {300, 70}, {500, 150}});
    paths.push_back({{0, 20}, {0.5, 90}});
    std::mt19937 random(7);
    std::uniform_real_distribution<double> temperature(0.0, 160.0);
    for (int k = 0; k < 8; ++k) {
        TTPath p{{0.0, 15.0}};
        const int points = 3 + k % 5;
        for (int i = 1; i < points; ++i) p.push_back({p.back().time + 5.0 + 30.0 * i / points, temperature(random)});
        paths.push_back(p);
        // The same history with its oldest half kept and the rest moved.
        TTPath moved = p;
        for (std::size_t i = 0; i + points / 2 < moved.size(); ++i) moved[i].temperature += 3.0;
        paths.push_back(moved);
    }
    return paths;
}

std::string Hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

std::uint64_t ProfileHash(const std::vector<float>& profile) {
    std::uint64_t h = 14695981039346656037ull;
    for (const float v : profile) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::string Result(const std::string& label, zorvHeThermalModel& model) {
    const zorvHeCalculator& c = model.Calculator();
    std::ostringstream line;
    line << label << ' ' << Hex(c.AgeUncorrected()) << ' ' << Hex(c.AgeCorrected()) << ' ' << Hex(c.OnsetAge()) << ' '
         << std::hex << ProfileHash(c.Profile());
    return line.str();
}

// Every history on one model after the other, then edits that must not reuse what was stepped
// before them.
std::vector<std::string> Results() {
    const std::vector<TTPath> paths = Histories();
    std::vector<std::string> lines;
    for (const std::int32_t precision : {0, 1, 2}) {
        for (const std::int32_t alpha : {kAlphaNone, kAlphaEjection, kAlphaRedistribution}) {
            for (const double measured : {0.0, 30.0}) {
                zorvHeThermalModel model;
                model.Prepare();
                EXPECT_TRUE(model.SetAlphaMode(alpha));
                EXPECT_TRUE(model.SetPrecision(precision));
                model.SetRadius(60.0);
                model.SetOthersPassive(true);
                model.SetMeasuredAge(measured);
                std::ostringstream prefix;
                prefix << precision << ' ' << alpha << ' ' << measured << ' ';
                for (std::size_t k = 0; k < paths.size(); ++k) {
                    model.CalculateOnPath(paths[k]);
                    lines.push_back(Result(prefix.str() + "path" + std::to_string(k), model));
                }
                const TTPath& last = paths[2];
                model.CalculateOnPath(last);
                lines.push_back(Result(prefix.str() + "again", model));
                model.SetRadius(75.0);
                model.CalculateOnPath(last);
                lines.push_back(Result(prefix.str() + "radius", model));
                model.SetMeasuredAge(measured > 0.0 ? 0.0 : 40.0);
                model.CalculateOnPath(last);
                lines.push_back(Result(prefix.str() + "measured", model));
                model.SetUppm(25.0);
                model.CalculateOnPath(last);
                lines.push_back(Result(prefix.str() + "uranium", model));
                model.SetOthersPassive(false);
                model.CalculateOnPath(last);
                lines.push_back(Result(prefix.str() + "no-onset", model));
                EXPECT_TRUE(model.SetCalibration(1));
                model.CalculateOnPath(last);
                lines.push_back(Result(prefix.str() + "calibration", model));
            }
        }
    }
    return lines;
}

TEST(HeReference, EveryResultIsTheStoredOneBitForBit) {
    const std::vector<std::string> lines = Results();
    if (const char* out = std::getenv("KAVRA_WRITE_HE_REFERENCE")) {
        std::ofstream file(out);
        for (const std::string& l : lines) file << l << '\n';
        GTEST_SKIP() << "reference written to " << out;
    }
    std::ifstream file(kReference);
    ASSERT_TRUE(file) << kReference;
    std::vector<std::string> stored;
    for (std::string l; std::getline(file, l);) stored.push_back(l);
    ASSERT_EQ(stored.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], stored[i]);
}

}  // namespace
