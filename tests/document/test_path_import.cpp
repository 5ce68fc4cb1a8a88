/*
 * Checks how a text file of time and temperature pairs becomes a document's path, and how long
 * paths are thinned. Files list the oldest pair first while a path starts at 0 Ma, so a good
 * import reverses the order. The fixture writes each text to a temporary file, ImportPath reads
 * it, and the test looks at both the outcome and the document, which a faulty file must leave
 * unchanged. Thinning is also run directly on random histories and compared with a slow reference
 * version kept here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>

#include "document/KavraDocument.h"
#include "document/TTPathImport.h"

using namespace kavra;

namespace {

// GoogleTest makes a new fixture object for each test, so each gets its own randomly named
// directory. That keeps tests running at the same time from overwriting each other's history.txt.
class PathImportTest : public ::testing::Test {
protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kavra_import_" + std::to_string(std::random_device{}()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Each call replaces the same file, so a loop can use it again and again. Binary mode keeps
    // line ends exactly as given, which the Windows and old Mac cases depend on. The unnamed
    // stream closes at the end of its statement, before the path is returned.
    std::filesystem::path Write(const std::string& text) {
        const auto p = dir / "history.txt";
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

TEST_F(PathImportTest, TwoPairsAndAxes) {
    KavraDocument doc;
    const auto out = ImportPath(doc, Write("100 20\n0 10\n"));
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.messageText.empty());
    EXPECT_EQ(doc.Path(), (TTPath{{0, 10}, {100, 20}}));
    // The axes follow the imported data: the highest time is 100 and the highest temperature 20,
    // so the temperature axis comes down from its default of 200.
    EXPECT_EQ(doc.Display().timeAxis.maximum, 100.0);
    EXPECT_EQ(doc.Display().temperatureAxis.maximum, 20.0);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(PathImportTest, NumbersOfAnyLengthAreOneToken) {
    // 200 significant digits and a long run of leading zeros: each is still one number.
    const std::string longTime = "100." + std::string(200, '0');
    // Leading zeros do not change the value, 20. A reader with a fixed-size token buffer would
    // split such a number in two and see an odd count of values.
    const std::string longTemperature = std::string(150, '0') + "20";
    KavraDocument doc;
    const auto out = ImportPath(doc, Write(longTime + " " + longTemperature + "\n0 10\n"));
    ASSERT_EQ(out.result, 0) << out.messageText;
    const TTPath expected{{0, 10}, {100, 20}};
    EXPECT_EQ(doc.Path(), expected);
}

TEST_F(PathImportTest, FormatErrorsLeaveTheDocumentAlone) {
    const char* bad[] = {
        "100 20\n50 30\n60 40\n0 10\n",  // time increases
        "100 20\n0.5 10\n",              // does not end at 0 Ma
        "100 20\n0 10\nend\n",           // trailing word
        "100 20\n0 10 5\n",              // a dangling number
        "",                              // nothing
        "100 nan\n0 10\n",               // not a temperature
    };
    for (const char* text : bad) {
        KavraDocument doc;
        const auto out = ImportPath(doc, Write(text));
        EXPECT_EQ(out.result, -1) << text;
        EXPECT_EQ(out.messageTitle, "File error");
        EXPECT_EQ(out.messageText, "Something is wrong with the text file format");
        // This is the path of a new document. Finding it intact, with the modified flag clear and
        // the axis at its default, shows that nothing is applied before the whole file has been
        // accepted.
        EXPECT_EQ(doc.Path(), (TTPath{{0, 20}}));
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.Display().timeAxis.maximum, 100.0);
    }
}

// The first line stays the same for every format fault; the second says on which line and why.
TEST_F(PathImportTest, FormatErrorsSayWhereAndWhy) {
    struct Case {
        // A string_view keeps its length, which the binary case needs: its text holds zero bytes,
        // and a plain C string would end at the first one.
        std::string_view text;
        // Counted from 1; 0 means that the fault concerns the whole file and no single line.
        int line;
        const char* detail;
    };
    using namespace std::literals;
    const Case cases[] = {
        {"100 20\n50 30\n60 40\n0 10\n", 3,
         "Line 3: 60 Ma follows 50 Ma, but times must decrease down the file and end at 0."},
        {"100 20\n0.5 10\n", 2, "Line 2: the last time is 0.5 Ma, but times must decrease down the file and end at 0."},
        {"100 20\n0 10\nend\n", 3,
         "Line 3: \"end\" is not a number; nothing but pairs of time (Ma) and temperature may follow."},
        {"100 20\n0 10 5\n", 2, "Line 2: the time 5 Ma has no temperature after it."},
        {"", 0, "The file holds no pairs of time (Ma) and temperature."},
        {"\n  \n\t\n", 0, "The file holds no pairs of time (Ma) and temperature."},
        {"100 nan\n0 10\n", 1, "Line 1: the temperature \"nan\" is not a finite number."},
        {"100 20\n1e999 30\n0 10\n", 2, "Line 2: the time \"1e999\" is not a finite number."},
        {"Time Temperature\n100 20\n0 10\n", 1,
         "Line 1: \"Time\" is not a number; the file must hold pairs of time (Ma) and temperature, oldest first."},
        {"100 20\n50 warm\n0 10\n", 2, "Line 2: \"warm\" is not a number; a temperature must follow the time 50 Ma."},
        // A decimal comma ends the number at the comma.
        {"100 20\n50,5 30\n0 10\n", 2, "Line 2: \",5\" is not a number; a temperature must follow the time 50 Ma."},
        // Windows and old Mac line ends count as one line each.
        {"100 20\r\n50 30\r\n60 40\r\n0 10\r\n", 3,
         "Line 3: 60 Ma follows 50 Ma, but times must decrease down the file and end at 0."},
        {"100 20\r50 30\r60 40\r0 10\r", 3,
         "Line 3: 60 Ma follows 50 Ma, but times must decrease down the file and end at 0."},
        // Two pairs on one line, and blank lines before the fault.
        {"100 20 80 25\n\n\n90 30\n", 4,
         "Line 4: 90 Ma follows 80 Ma, but times must decrease down the file and end at 0."},
        // A binary file: the word is shown cut short, with '?' for what cannot be printed.
        {"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDRAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"sv, 1,
         "Line 1: \"?PNG\" is not a number; the file must hold pairs of time (Ma) and temperature, oldest first."},
        {"100 20\n0 10\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n", 3,
         "Line 3: \"xxxxxxxxxxxxxxxxxxxxxxxx...\" is not a number; nothing but pairs of time (Ma) and temperature "
         "may follow."},
    };
    for (const Case& c : cases) {
        KavraDocument doc;
        const auto out = ImportPath(doc, Write(std::string(c.text)));
        EXPECT_EQ(out.result, -1) << c.text;
        EXPECT_EQ(out.messageTitle, "File error") << c.text;
        EXPECT_EQ(out.messageText, "Something is wrong with the text file format") << c.text;
        EXPECT_EQ(out.errorLine, c.line) << c.text;
        EXPECT_EQ(out.messageDetail, c.detail) << c.text;
        EXPECT_EQ(doc.Path(), (TTPath{{0, 20}})) << c.text;
        EXPECT_FALSE(doc.IsModified()) << c.text;
    }
}

// A file saved by an editor that marks its text as UTF-8, a leading plus sign, and numbers read
// the same under a locale whose decimal separator is a comma.
TEST_F(PathImportTest, ByteOrderMarkPlusSignsAndTheUsersLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the text setlocale returns may be overwritten by the next call.
    const std::string saved = previous ? previous : "C";
    // The second locale is tried only if the first is not installed. With neither, the test still
    // runs under the current locale, and the failure text shows which case it was.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    KavraDocument doc;
    // The literal is split after the byte order mark because a hex escape takes in all hex digits
    // that follow: joined, \xBF and 100 would be read as one escape.
    const auto out = ImportPath(doc, Write("\xEF\xBB\xBF"
                                           "100.5 +20.25\n+0 10\n"));
    // The locale belongs to the whole process, so it is restored before the first ASSERT, which
    // could otherwise leave the test early and pass the comma on to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(out.result, 0) << out.messageText << " " << out.messageDetail << (comma ? " (comma locale)" : "");
    EXPECT_EQ(doc.Path(), (TTPath{{0, 10}, {100.5, 20.25}}));
    EXPECT_TRUE(out.messageDetail.empty());
}

// A file that cannot be opened is reported on the error stream, not in the message for format
// faults, so messageText stays empty.
TEST_F(PathImportTest, MissingFileGoesToTheErrorStream) {
    KavraDocument doc;
    const auto out = ImportPath(doc, dir / "nope.txt");
    EXPECT_EQ(out.result, -1);
    EXPECT_NE(out.errorStreamText.find("nope.txt: No such file or directory"), std::string::npos);
    EXPECT_TRUE(out.messageText.empty());
}

TEST_F(PathImportTest, EqualTimesAreShiftedYounger) {
    KavraDocument doc;
    ASSERT_EQ(ImportPath(doc, Write("100 20 50 30 50 35 0 10")).result, 0);
    ASSERT_EQ(doc.Path().size(), 4u);
    // Two pairs share 50 Ma. The one further down the file counts as younger and moves by 1e-6 Ma,
    // which keeps times strictly ordered; in the reversed path it stands just before the untouched
    // 50.
    EXPECT_DOUBLE_EQ(doc.Path()[1].time, 50 - 1e-6);
    EXPECT_EQ(doc.Path()[2].time, 50);
}

TEST_F(PathImportTest, ElevenCollinearPairsKeepTheEnds) {
    std::string text;
    // The temperature is always 10 more than the time, so the nine inner pairs lie exactly on the
    // line between the ends and carry no information.
    for (int t = 100; t >= 0; t -= 10) text += std::to_string(t) + " " + std::to_string(10 + t) + "\n";
    KavraDocument doc;
    EXPECT_EQ(ImportPath(doc, Write(text)).result, 0);
    EXPECT_EQ(doc.Path(), (TTPath{{0, 10}, {100, 110}}));
}

// At a temperature of 9e18 °C rounding puts a segment's own end 1000 °C off its line; thinning
// once waited forever for that pair to be added. It ends, keeps the absurd pair and reports a
// deviation that fits an int.
TEST_F(PathImportTest, HugeTemperatureThinningEnds) {
    std::string text;
    for (int t = 40; t > 15; --t) text += std::to_string(t) + " " + std::to_string(20 + t * 1.3) + "\n";
    text += "15 8888888888888888888\n0 10\n";
    KavraDocument doc;
    const auto out = ImportPath(doc, Write(text));
    // The result can be a positive deviation here, so only its sign is checked; a value that
    // overflowed an int could come out negative.
    EXPECT_GE(out.result, 0);
    ASSERT_GE(doc.Path().size(), 3u);
    EXPECT_EQ(doc.Path().front(), (TTPathPoint{0, 10}));
    EXPECT_EQ(doc.Path().back(), (TTPathPoint{40, 72}));
    EXPECT_TRUE(std::any_of(doc.Path().begin(), doc.Path().end(), [](const TTPathPoint& p) { return p.time == 15; }));
}

TEST(NiceCeilTest, Values) {
    struct Case {
        double v, expected;
    };
    // Rounds up to one significant digit: 250 becomes 300, 1200 becomes 2000 and 0.31 becomes 0.4,
    // while 100 and 7 already have one digit and stay. The small tolerance allows for decimal
    // fractions that have no exact binary form.
    for (auto c : {Case{95, 100}, Case{250, 300}, Case{1200, 2000}, Case{100, 100}, Case{1000, 1000}, Case{0.3, 0.3},
                   Case{0.31, 0.4}, Case{7, 7}})
        EXPECT_NEAR(*NiceCeil(c.v), c.expected, 1e-12) << c.v;
    // Zero and negative values have no such ceiling, so the result is empty and must be tested
    // before use.
    EXPECT_FALSE(NiceCeil(0));
    EXPECT_FALSE(NiceCeil(-5));
}

TEST_F(PathImportTest, OnlyThePresentOrOnlyColdKeepsTheAxes) {
    KavraDocument doc;
    EXPECT_EQ(ImportPath(doc, Write("0 -5\n")).result, 0);
    EXPECT_EQ(doc.Path(), (TTPath{{0, -5}}));
    EXPECT_EQ(doc.Display().timeAxis.maximum, 100.0);
    EXPECT_EQ(doc.Display().temperatureAxis.maximum, 200.0);
}

// Largest distance in temperature between the pairs and the path. Each pair's time must lie within
// the path, as the result of TemperatureAt is used without a check.
double MaxDeviation(const TTPath& path, const std::vector<TTPathPoint>& p) {
    double worst = 0;
    for (const auto& q : p) worst = std::max(worst, std::fabs(*TemperatureAt(path, q.time) - q.temperature));
    return worst;
}

// The straightforward form of the thinning: every step walks all pairs against the path.
ThinnedPath NaiveThin(const std::vector<TTPathPoint>& p) {
    // Needs pairs with the oldest first and strictly falling times. It starts from the straight
    // line between the two ends and in each round adds the pair that lies furthest off.
    std::vector<TTPathPoint> series{p.back(), p.front()};  // ascending time
    double dmax = 0;
    while (true) {
        dmax = 0;
        std::size_t at = 0;
        // Pairs run from old to young but the series from young to old, so the segment index only
        // counts down. A pair exactly on a point belongs to the segment below it. The youngest
        // pair brings the index to 0 and ends the walk; as an end of the series it cannot deviate.
        std::size_t seg = series.size() - 1;  // segment [seg-1, seg], oldest first
        for (std::size_t k = 0; k < p.size(); ++k) {
            while (seg > 0 && !(p[k].time > series[seg - 1].time)) --seg;
            if (seg == 0) break;
            const auto& a = series[seg - 1];
            const auto& b = series[seg];
            const double f = (p[k].time - a.time) / (b.time - a.time);
            const double d = std::fabs(a.temperature + (b.temperature - a.temperature) * f - p[k].temperature);
            if (d > dmax) {
                dmax = d;
                at = k;
            }
        }
        // The worst pair may already be in the series, for example when nothing deviates and at
        // stays 0. Adding it again would make a segment of zero length and a division by zero.
        bool present = false;
        for (const auto& s : series) present |= s.time == p[at].time;
        if (!present) {
            auto pos = series.begin();
            while (pos != series.end() && pos->time < p[at].time) ++pos;
            series.insert(pos, p[at]);
        }
        if (series.size() >= p.size()) break;
        // dmax was measured before this round's insertion, and a new point can push other pairs
        // further off. The series as it now stands must therefore also pass before the loop may
        // stop.
        if (dmax <= 0.2 && MaxDeviation(series, p) <= 0.2) break;
    }
    return {series, dmax};
}

TEST(ThinPathTest, MatchesTheStraightforwardWalkAndFollowsTheData) {
    // A fixed seed repeats the same histories in each run, so a failing trial number can be
    // reproduced.
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 1.5);
    for (int trial = 0; trial < 20; ++trial) {
        // Sizes run from 11 pairs in the first trial to 714 in the last.
        const int n = 11 + trial * 37;
        std::vector<TTPathPoint> p;
        double temp = 150;
        for (int i = 0; i < n; ++i) {
            // Falls evenly from 200 at i = 0 to exactly 0 at i = n - 1, the order and end that the
            // thinning expects.
            const double t = 200.0 * (n - 1 - i) / (n - 1);
            temp += noise(rng) - 0.1;
            // Plateaus make ties; exact ties go to the oldest pair.
            p.push_back({t, trial % 3 == 0 ? std::round(temp / 5) * 5 : temp});
        }
        const ThinnedPath fast = ThinPath(p);
        const ThinnedPath naive = NaiveThin(p);
        // Exact equality is intended: both versions must pick the same pairs, ties included, and
        // report the same deviation.
        ASSERT_EQ(fast.path, naive.path) << trial;
        EXPECT_EQ(fast.dmax, naive.dmax);
        for (const auto& q : p) {
            const auto t = TemperatureAt(fast.path, q.time);
            ASSERT_TRUE(t);
            // The limit is 0.2 °C; the extra 1e-9 covers rounding in the interpolation.
            EXPECT_LE(std::fabs(*t - q.temperature), 0.2 + 1e-9);
        }
    }
}

}  // namespace
