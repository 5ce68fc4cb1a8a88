// Zoning profile files: header search, records, what is refused, and the thinning of long
// profiles.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "he/Zoningimport.h"
#include "he/Zorvhethermalmodel.h"

using namespace kavra;

namespace {

std::vector<double> Positions(const std::vector<zoningNodeType>& nodes) {
    std::vector<double> p;
    for (const auto& n : nodes) p.push_back(n.position);
    return p;
}

TEST(ZoningImport, HeaderAndFewRecords) {
    const auto r = ParseZoningText("Depth (um)\tU\tTh\r\n0 10 40\r\n20 12 42\r\n40 14 44\r\n60 16 46\r\n");
    ASSERT_EQ(r.status, ZoningImportStatus::Imported);
    EXPECT_EQ(r.fileRadius, 60.0);
    EXPECT_FALSE(r.simplified);
    ASSERT_EQ(r.u.size(), 4u);
    // Depth from the rim becomes a fraction of the radius from the centre.
    const zoningNodeType expected[] = {{0.0, 16}, {1.0 / 3.0, 14}, {2.0 / 3.0, 12}, {1.0, 10}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(r.u[i].position, expected[i].position, 1e-15);
        EXPECT_EQ(r.u[i].ppm, expected[i].ppm);
    }
    EXPECT_EQ(r.th.front(), (zoningNodeType{0.0, 46}));
    EXPECT_EQ(r.th.back(), (zoningNodeType{1.0, 40}));
}

TEST(ZoningImport, RimLastWithoutHeaderAndFreeLayout) {
    // No header; the rim record last; records may share lines; a short record at the very end
    // is dropped.
    const auto r = ParseZoningText("50 1 2 25 3 4\n0 5 6\n7");
    ASSERT_EQ(r.status, ZoningImportStatus::Imported);
    EXPECT_EQ(r.fileRadius, 50.0);
    EXPECT_EQ(Positions(r.u), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(r.u.back().ppm, 5.0);
    EXPECT_EQ(r.th.front().ppm, 2.0);
}

TEST(ZoningImport, HeaderSearchLimits) {
    std::string early = "comment\n";
    for (int i = 0; i < 20; ++i) early += "note\n";
    early += "DEPTH u th\n0 1 1\n10 1 1\n";  // header on line 22
    EXPECT_EQ(ParseZoningText(early).status, ZoningImportStatus::Imported);
    std::string late = "note\n" + early;  // header on line 23: not looked for
    EXPECT_EQ(ParseZoningText(late).status, ZoningImportStatus::BadFormat);
    // A header with nothing after it: the data would start on line 1, which is text.
    EXPECT_EQ(ParseZoningText("0 1 1\n10 1 1\ndepth").status, ZoningImportStatus::BadFormat);
}

TEST(ZoningImport, RefusedFiles) {
    const char* bad[] = {
        "",                               // no records
        "0 1 1\n",                        // one record
        "5 1 1\n10 1 1\n",                // no record on the rim
        "0 1 1\n0 1 1\n",                 // radius 0
        "0 1 1\n30 1 1\n20 1 1\n",        // depths out of order
        "40 1 1\n-5 1 1\n0 1 1\n",        // depth above the rim
        "60 1 1\n80 1 1\n0 1 1\n",        // depth beyond the radius
        "0 1 1\n10 1 1\nend of data\n",   // text after the records
        "0 1 1\n10 1,5 1\n",              // decimal comma
        "0 1 1\n10 nan 1\n",              // not a finite number
        "0 1 1\n10 inf 1\n",              //
        "depth u th\n0 1 1\n10 1 1 x\n",  // a stray token
    };
    for (const char* text : bad) EXPECT_EQ(ParseZoningText(text).status, ZoningImportStatus::BadFormat) << text;
    EXPECT_STREQ(kZoningFormatMessage, "Something is wrong with the text file format");
}

TEST(ZoningImport, TooManyRecords) {
    std::string text;
    text.reserve(kZoningMaxRecords * 8);
    for (std::size_t i = 0; i <= kZoningMaxRecords; ++i) text += std::to_string(i) + " 1 1\n";
    EXPECT_EQ(ParseZoningText(text).status, ZoningImportStatus::TooBig);
}

TEST(ZoningImport, RadiusQuestion) {
    EXPECT_EQ(ZoningRadiusQuestion(60.0),
              "The radius in the file is 60.  Would you like to update the model radius to this value?");
    EXPECT_EQ(FormatFileRadius(62.347), "62.35");
}

TEST(ZoningImport, UniformLongProfileEndsAfterOneRound) {
    std::ostringstream text;
    text << "depth\tU\tTh\n";
    for (int i = 0; i < 200; ++i) text << i * 0.5 << " 12 30\n";
    const auto r = ParseZoningText(text.str());
    ASSERT_EQ(r.status, ZoningImportStatus::Imported);
    EXPECT_TRUE(r.simplified);
    // The two ends and, once more, the first record of the file (the rim here).
    EXPECT_EQ(Positions(r.u), (std::vector<double>{0.0, 1.0, 1.0}));
    EXPECT_EQ(Positions(r.th), (std::vector<double>{0.0, 1.0, 1.0}));
    EXPECT_EQ(r.th[1].ppm, 30.0);
}

TEST(ZoningImport, KinkedProfileKeepsTheKink) {
    // U rises linearly from the rim to 30 µm, then stays flat to the centre at 60 µm.
    std::ostringstream text;
    for (int d = 60; d >= 0; --d) text << d << ' ' << (d < 30 ? 10.0 + d : 40.0) << " 0\n";
    const auto r = ParseZoningText(text.str());
    ASSERT_EQ(r.status, ZoningImportStatus::Imported);
    // The ends, the kink, and the record the last round found (on the line up to round-off).
    ASSERT_EQ(r.u.size(), 4u);
    EXPECT_EQ(r.u.front(), (zoningNodeType{0.0, 40.0}));
    EXPECT_EQ(r.u.back(), (zoningNodeType{1.0, 10.0}));
    EXPECT_NE(std::find(r.u.begin(), r.u.end(), zoningNodeType{0.5, 40.0}), r.u.end());
    for (const auto& n : r.u) EXPECT_NEAR(n.ppm, n.position <= 0.5 ? 40.0 : 10.0 + 60.0 * (1.0 - n.position), 1e-9);
    // A Th column of zeros is uniform: no division by a zero concentration.
    EXPECT_EQ(r.th.size(), 3u);
}

// The thinning as stated round by round: each round scans every record from the rim inwards
// against the current profile and adds the worst one.
std::vector<zoningNodeType> ThinByRounds(const std::vector<double>& p, const std::vector<double>& v, bool rimLast) {
    const std::size_t k = p.size();
    std::vector<zoningNodeType> s;
    auto insert = [&](double x, double y) {
        auto it = std::upper_bound(s.begin(), s.end(), x,
                                   [](double value, const zoningNodeType& n) { return value < n.position; });
        s.insert(it, {x, y});
    };
    insert(p[k - 1], v[k - 1]);
    insert(p[0], v[0]);
    for (;;) {
        double maxErr = 0.0;
        std::size_t worst = 0;
        long i = rimLast ? static_cast<long>(k) - 1 : 0;
        const long step = rimLast ? -1 : 1;
        for (std::size_t j = s.size() - 1; j >= 1; --j) {
            const double slope = (s[j].ppm - s[j - 1].ppm) / (s[j].position - s[j - 1].position);
            while (i >= 0 && i < static_cast<long>(k) && s[j - 1].position < p[static_cast<std::size_t>(i)]) {
                const double x = p[static_cast<std::size_t>(i)], y = v[static_cast<std::size_t>(i)];
                const double interp = s[j].ppm - (s[j].position - x) * slope;
                const double err = std::fabs(y) >= kZoningErrorFloor ? std::fabs(1.0 - interp / y)
                                                                     : std::fabs(y - interp) / kZoningErrorFloor;
                if (err > maxErr) {
                    maxErr = err;
                    worst = static_cast<std::size_t>(i);
                }
                i += step;
            }
        }
        insert(p[worst], v[worst]);
        if (maxErr <= kZoningTolerance || s.size() >= k) break;
    }
    return s;
}

TEST(ZoningImport, FastThinningMatchesTheRoundByRoundScan) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t k = 11 + static_cast<std::size_t>(trial) * 7;
        const bool rimLast = trial % 2 == 0;
        std::vector<double> depth(k), values(k);
        for (std::size_t i = 0; i < k; ++i) {
            const double d = 80.0 * static_cast<double>(i) / static_cast<double>(k - 1);
            // Smooth zoning with noise, zero stretches and repeated depths mixed in.
            double y = 20.0 + 15.0 * std::sin(d / 9.0) + (trial % 3 == 0 ? 2.0 * noise(rng) : 0.0);
            if (trial % 4 == 1 && d > 40.0) y = 0.0;
            values[i] = y;
            depth[i] =
                (trial % 5 == 2 && i % 6 == 3) ? 80.0 * static_cast<double>(i - 1) / static_cast<double>(k - 1) : d;
        }
        if (rimLast) {
            std::reverse(depth.begin(), depth.end());
            std::reverse(values.begin(), values.end());
        }
        std::vector<double> p(k);
        for (std::size_t i = 0; i < k; ++i) p[i] = 1.0 - depth[i] / 80.0;
        EXPECT_EQ(SimplifyZoningProfile(p, values, rimLast), ThinByRounds(p, values, rimLast)) << trial;
    }
}

TEST(ZoningImport, Files) {
    const auto dir = std::filesystem::temp_directory_path() / ("kavra_zoning_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "z.txt";
    std::ofstream(file) << "depth U Th\n0 10 40\n60 20 30\n";
    const auto ok = ReadZoningFile(file);
    EXPECT_EQ(ok.status, ZoningImportStatus::Imported);
    EXPECT_EQ(ok.fileRadius, 60.0);
    const auto missing = ReadZoningFile(dir / "nope.txt");
    EXPECT_EQ(missing.status, ZoningImportStatus::CannotOpen);
    EXPECT_FALSE(missing.systemError.empty());
    EXPECT_EQ(ReadZoningFile(dir).status, ZoningImportStatus::CannotOpen);
    std::filesystem::remove_all(dir);
}

TEST(ZoningImport, ModelTakesTheProfilesAndScalesTheAxes) {
    zorvHeThermalModel m;
    m.Prepare();
    m.SetZoned(true);
    const auto r = ParseZoningText("0 10 40\n30 70 20\n60 20 30\n");
    ASSERT_EQ(r.status, ZoningImportStatus::Imported);
    m.ApplyZoningImport(r);
    EXPECT_EQ(m.Params().UZoning(), r.u);
    EXPECT_EQ(m.Params().ThZoning(), r.th);
    EXPECT_EQ(m.Params().UAxisMax(), 70.0);
    EXPECT_EQ(m.Params().ThAxisMax(), 40.0);
    EXPECT_EQ(m.Params().Radius(), 100.0);  // the radius is the caller's question
    // Node at the centre carries the deepest record.
    EXPECT_NEAR(m.Calculator().CU238()[0], 20.0 * 0.9927473165071077, 0.2);
}

}  // namespace
