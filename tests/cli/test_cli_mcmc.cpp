/*
 * Runs the console program's forward and invert commands on small samples and checks what they
 * print or save. The likelihood tests take the predicted ages, length density and reflectance from
 * forward's JSON and work out each term again in closed form. The chain tests fix the seed, so
 * whole outputs can be compared as text between runs, thread counts and saved documents. The last
 * test goes full circle: forward predicts data for a known path, noise is drawn around the
 * prediction, and invert has to find that path again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <random>
#include <sstream>

#include "tests/cli/CliRunner.h"

using kavra::test::RunKavra;
using kavra::test::TempDir;
using nlohmann::json;

namespace {

// Decay constant per year, and its inverse in Ma: 1 / (1.55125e-10 × 1e6) = 6446.41. Dividing an
// age in Ma by the second gives the exponent λt, so the two must be changed together.
constexpr double kLambdaD = 1.55125e-10;
constexpr double kInverseLambdaDMa = 6446.414182111201;

// An AFT model with counted grains and lengths, a He age and a passive %Ro: every kind of term.
const char* kForwardSample = R"({
  "path": [[0, 15], [30, 60], [80, 110], [120, 130]],
  "models": [
    {"kind": "AFT", "zeta": 350, "sigmaZeta": 8, "rhoD": 1.2e6, "nd": 4500,
     "lengths": [{"length": 14.1, "angle": 30}, {"length": 13.2, "angle": 60}, {"length": 12.5, "angle": 75},
                 {"length": 10.0, "angle": 20}, {"length": 15.5, "angle": 45}, {"length": 21.0, "angle": 45}],
     "ages": [{"ns": 30, "ni": 90}, {"ns": 25, "ni": 80}, {"ns": 0, "ni": 40}, {"ns": 60, "ni": 70}]},
    {"kind": "He", "radius": 70, "uPpm": 15, "thPpm": 40, "age": 28, "error": 2.5},
    {"kind": "Ro", "ro": 0.62, "error": 0.06}
  ]
})";

// Natural log of the binomial coefficient, through lgamma(n + 1) = ln n!, so that counts of a
// hundred or more do not overflow a factorial. With k = 0 it gives 0, which the grain without
// spontaneous tracks relies on.
double LogChoose(double n, double k) {
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

TEST(CliLikelihoodTest, ForwardPrintsTermsThatMatchClosedForms) {
    TempDir dir;
    const auto r = RunKavra({"forward", dir.Write("s.json", kForwardSample)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json j = json::parse(r.out);
    const json& models = j.at("models");
    ASSERT_EQ(models.size(), 3u);
    const json& aft = models[0];
    const json& he = models[1];
    const json& ro = models[2];

    // AFT: one population holding every grain and track.
    ASSERT_EQ(aft.at("populations").size(), 1u);
    const json& p = aft.at("populations")[0];
    const double t = p.at("ftAge");
    ASSERT_GT(t, 0.0);
    // The zeta age equation solved for the ratio of spontaneous to induced tracks that the
    // predicted age implies. 350 and 1.2e6 repeat zeta and rhoD of kForwardSample.
    const double r0 = 2.0 * std::expm1(t / kInverseLambdaDMa) / kLambdaD / (350.0 * 1.2e6);
    // Turns the ratio into the chance that a counted track is spontaneous: a ratio of 0.25 would
    // give 0.25 / 1.25 = 0.2.
    const double theta = r0 / (1.0 + r0);
    double age = 0.0;
    // Each grain adds a binomial log probability of ns out of ns + ni. The grain with 0 and 40
    // adds just 40 · ln(1 - theta), so a zero count is valid data here.
    for (const auto& [ns, ni] : {std::pair{30, 90}, {25, 80}, {0, 40}, {60, 70}})
        age += LogChoose(ns + ni, ns) + ns * std::log(theta) + ni * std::log(1.0 - theta);
    EXPECT_NEAR(p.at("ageLogLikelihood").get<double>(), age, 1e-9 * std::fabs(age));

    const std::vector<double> pdf = p.at("lengthPdf");
    double length = 0.0;
    for (const double l : {14.1, 13.2, 12.5, 10.0, 15.5, 21.0}) {
        double f = 0.0;
        // 21.0 lies beyond the 20 µm range of the density, so its f stays 0 and the table is not
        // read for it.
        if (l <= 20.0) {
            // Linear interpolation between density points 0.25 µm apart: 14.1 / 0.25 = 56.4 reads
            // points 56 and 57 with a weight of 0.4 on the second.
            const auto b = static_cast<std::size_t>(l / 0.25);
            f = pdf[b] + (l / 0.25 - static_cast<double>(b)) * (pdf[b + 1] - pdf[b]);
        }
        // The density is mixed with 0.1 % of a uniform one over 20 µm. Without that share the 21.0
        // track would give ln 0 and make the whole sum minus infinity; with it, it adds
        // ln(0.00005), about -9.9.
        length += std::log(0.999 * f + 0.001 / 20.0);
    }
    EXPECT_NEAR(p.at("lengthLogLikelihood").get<double>(), length, 1e-9 * std::fabs(length));
    EXPECT_NEAR(aft.at("logLikelihood").get<double>(), age + length, 1e-9 * std::fabs(age + length));

    // He: Gaussian on the uncorrected ages.
    const double m = he.at("ageUncorrected");
    // The normalising term -ln(σ√(2π)) is part of the expected value, so a likelihood that drops
    // constants would fail here.
    const double heTerm = -0.5 * std::pow((m - 28.0) / 2.5, 2) - std::log(2.5 * std::sqrt(2.0 * std::numbers::pi));
    EXPECT_NEAR(he.at("logLikelihood").get<double>(), heTerm, 1e-9);
    // %Ro is passive: it prints its own term but is left out of the sum.
    EXPECT_EQ(ro.at("passive"), true);
    const double roTerm = -0.5 * std::pow((ro.at("ro").get<double>() - 0.62) / 0.06, 2) -
                          std::log(0.06 * std::sqrt(2.0 * std::numbers::pi));
    EXPECT_NEAR(ro.at("logLikelihood").get<double>(), roTerm, 1e-6);
    EXPECT_NEAR(j.at("logLikelihood").get<double>(), age + length + heTerm, 1e-9 * std::fabs(age + length));
}

// The first sample has no measured values, so each term must be exactly 0; its %Ro model is
// active, which shows that the zero comes from the lack of data and not from being passive. The
// second sample checks that forward also applies the modelError setting of the inverse block.
TEST(CliLikelihoodTest, ModelsWithoutDataContributeNothingAndModelErrorWidensGaussians) {
    TempDir dir;
    const auto r = RunKavra({"forward", dir.Write("s.json", R"({"path": [[0, 15], [60, 90]],
        "models": [{"kind": "AFT"}, {"kind": "He"}, {"kind": "Ro", "passive": false}]})")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j.at("logLikelihood").get<double>(), 0.0);
    for (const json& m : j.at("models")) EXPECT_EQ(m.at("logLikelihood").get<double>(), 0.0) << m.at("kind");

    const auto w = RunKavra({"forward", dir.Write("w.json", R"({"path": [[0, 15], [60, 90]],
        "models": [{"kind": "He", "radius": 70, "uPpm": 15, "thPpm": 40, "age": 28, "error": 2.5}],
        "inverse": {"mcmc": {"modelError": 0.1}}})")});
    ASSERT_EQ(w.exitCode, 0) << w.err;
    const json k = json::parse(w.out);
    const double m = k.at("models")[0].at("ageUncorrected");
    // The model error is a fraction of the measured age and is added in quadrature: 0.1 × 28 =
    // 2.8, and √(2.5² + 2.8²) is about 3.75 instead of 2.5.
    const double s = std::sqrt(2.5 * 2.5 + 2.8 * 2.8);
    EXPECT_NEAR(k.at("logLikelihood").get<double>(),
                -0.5 * std::pow((m - 28.0) / s, 2) - std::log(s * std::sqrt(2.0 * std::numbers::pi)), 1e-9);
}

// A He and an active %Ro model on three boxes: short chains.
std::string McmcSample(const std::string& mcmc) {
    // The argument is pasted in unquoted as the value of the "mcmc" key, so it must be a complete
    // JSON object. This lets a test pass in wrong keys or types as they are.
    return std::string(R"({"path": [[0, 15], [95, 20]],
      "models": [{"kind": "He", "radius": 70, "uPpm": 15, "thPpm": 40, "age": 28, "error": 2.5},
                 {"kind": "Ro", "passive": false, "ro": 0.62, "error": 0.06}],
      "constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 10, "tempMax": 20},
                      {"timeMax": 60, "timeMin": 30, "tempMin": 40, "tempMax": 120, "segmentType": 0},
                      {"timeMax": 100, "timeMin": 90, "tempMin": 10, "tempMax": 30, "segmentType": 0}],
      "inverse": {"method": "mcmc", "mcmc": )") +
           mcmc + "}}";
}

// Counts in the tests below follow from these numbers: 150 steps thinned by 5 give 30 records a
// chain and 90 for three chains, with the burn-in left out. Changing a value here means changing
// those counts too.
const char* kShortChains =
    R"({"chains": 3, "burnIn": 60, "steps": 150, "thin": 5, "maxNodes": 4, "timeBins": 12, "tempBins": 10,
        "keepPaths": 20})";

TEST(CliMcmcTest, SameOutputForEveryThreadCountWithAndWithoutEarlyRejection) {
    TempDir dir;
    const auto file = dir.Write("s.json", McmcSample(kShortChains));
    // This run is the reference for the later comparisons; it names no thread count and leaves
    // early rejection on.
    const auto ref = RunKavra({"invert", file, "--seed", "5", "-q"});
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    const json j = json::parse(ref.out);
    const json& post = j.at("posterior");
    EXPECT_EQ(j.at("method"), "mcmc");
    EXPECT_EQ(post.at("recorded"), 3 * 30);
    EXPECT_EQ(post.at("times").size(), 12u);
    EXPECT_EQ(post.at("density").size(), 12u);
    EXPECT_EQ(post.at("density")[0].size(), 10u);
    EXPECT_EQ(post.at("quantiles").at("97.5").size(), 12u);
    EXPECT_EQ(post.at("chains").size(), 3u);
    EXPECT_EQ(post.at("paths").size(), 20u);
    EXPECT_EQ(post.at("predictive").size(), 2u);
    for (const char* q : {"logLikelihood", "k", "T25", "T50", "T75"}) {
        EXPECT_TRUE(post.at("rhat").contains(q)) << q;
        EXPECT_TRUE(post.at("ess").contains(q)) << q;
    }
    std::int64_t counted = 0;
    // The node count histogram must account for each recorded state once, so its entries add up to
    // 3 × 30.
    for (const auto& c : post.at("nodeCounts")) counted += c.get<std::int64_t>();
    EXPECT_EQ(counted, 90);
    // The sample has three boxes, so the best path needs at least three points; free nodes come on
    // top.
    EXPECT_GE(post.at("mapPath").size(), 3u);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--threads", "2"}, {"--threads", "3"}, {"--no-shortcuts"}, {"--threads", "2", "--no-shortcuts"}}) {
        std::vector<std::string> cmd = {"invert", file, "--seed", "5", "-q"};
        cmd.insert(cmd.end(), args.begin(), args.end());
        const auto r = RunKavra(cmd);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Compares the full text, so a result that depended on which thread finished first, or a
        // shortcut that changed even one accept decision, would show up here.
        EXPECT_EQ(r.out, ref.out) << args[0];
    }
    // The options override the sample's settings.
    const auto more = RunKavra(
        {"invert", file, "--seed", "5", "-q", "--chains", "2", "--steps", "100", "--thin", "10", "--burnin", "20"});
    ASSERT_EQ(more.exitCode, 0) << more.err;
    // 100 steps thinned by 10 give 10 records for each of two chains, against 90 with the file's
    // own settings.
    EXPECT_EQ(json::parse(more.out).at("posterior").at("recorded"), 2 * 10);
}

TEST(CliMcmcTest, CsvTablesAreWritten) {
    TempDir dir;
    const auto file = dir.Write("s.json", McmcSample(kShortChains));
    // The test does not create the "out" folder, so the command has to make it.
    const auto r = RunKavra({"invert", file, "--seed", "2", "-q", "--csv", (dir.path / "out").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* f : {"mcmc-density.csv", "mcmc-quantiles.csv", "mcmc-paths.csv", "mcmc-traces.csv",
                          "mcmc-predictive.csv", "path.csv", "models.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir.path / "out" / f)) << f;
    const std::string traces = dir.Read("out/mcmc-traces.csv");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // file begins with the header.
    EXPECT_EQ(traces.rfind("chain,record,logLikelihood,k\n", 0), 0u);
    // One header line and one line for each of the 90 records; the density table below has a
    // header and one line for each of its 12 time bins.
    EXPECT_EQ(std::count(traces.begin(), traces.end(), '\n'), 1 + 90);
    const std::string density = dir.Read("out/mcmc-density.csv");
    EXPECT_EQ(std::count(density.begin(), density.end(), '\n'), 1 + 12);
}

// -o keeps the run in the document: its settings and whole result survive .kvr -> JSON -> .kvr
// byte for byte, and the document runs again as the sample did.
TEST(CliMcmcTest, TheSavedDocumentKeepsTheResultThroughJsonByteForByte) {
    TempDir dir;
    const auto file = dir.Write("s.json", McmcSample(kShortChains));
    const std::string a = (dir.path / "a.kvr").string(), j = (dir.path / "a.json").string();
    const std::string b = (dir.path / "b.kvr").string();
    // The option gives 100 steps where the sample says 150, so the checks below can tell which of
    // the two was saved.
    const auto ref = RunKavra({"invert", file, "--seed", "5", "-q", "--steps", "100", "-o", a});
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    // The order matters: the second conversion reads the JSON that the first one writes.
    for (const auto& [in, out] : {std::pair{a, j}, std::pair{j, b}}) {
        const auto r = RunKavra({"convert", in, out});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(dir.Read("a.kvr"), dir.Read("b.kvr"));

    const json doc = json::parse(dir.Read("a.json"));
    EXPECT_EQ(doc.at("inverse").at("method"), "mcmc");
    // The document holds the settings the run used, the option included.
    EXPECT_EQ(doc.at("inverse").at("mcmc").at("steps"), 100);
    EXPECT_EQ(doc.at("inverse").at("mcmc").at("chains"), 3);
    // The sample never sets tempHigh, so the document must not carry a value for it.
    EXPECT_FALSE(doc.at("inverse").at("mcmc").contains("tempHigh"));
    ASSERT_EQ(doc.at("extensions").size(), 1u);
    EXPECT_EQ(doc.at("extensions")[0].at("tag"), "MCMC");
    EXPECT_TRUE(doc.at("extensions")[0].contains("result"));

    // The saved document runs the same chains again.
    const auto again = RunKavra({"invert", a, "--seed", "5", "-q"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // No --steps is passed this time, so equal output also proves that the 100 steps came from the
    // document.
    EXPECT_EQ(again.out, ref.out);

    // A result that does not hold together is refused with the key that holds it.
    json bad = doc;
    std::string hex = bad["extensions"][0]["result"];
    // The shortened text is still a valid JSON string, so the refusal has to come from reading the
    // result itself.
    bad["extensions"][0]["result"] = hex.substr(0, hex.size() - 8);
    const auto r = RunKavra({"convert", dir.Write("bad.json", bad.dump()), (dir.path / "bad.kvr").string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("extensions[0] key \"result\""), std::string::npos) << r.err;
}

TEST(CliMcmcTest, BadSettingsExitTwo) {
    TempDir dir;
    struct Case {
        std::string sample;
        std::vector<std::string> args;
        const char* mustMention;
    };
    // Each case must exit with 2 and name its cause: an option refused for this method, no chains,
    // thinning by 1000 that leaves no record from 150 steps, a misspelt key, a maximum below the
    // minimum, a fraction where a whole number is needed, and 1000 × 100000000 records, which is
    // too many to keep.
    const std::vector<Case> cases = {
        {McmcSample(kShortChains), {"--paths", "10"}, "--paths"},
        {McmcSample(kShortChains), {"--chains", "0"}, "--chains"},
        {McmcSample(kShortChains), {"--thin", "1000"}, "thinning"},
        {McmcSample(R"({"chain": 3})"), {}, "\"chain\""},
        {McmcSample(R"({"maxNodes": 2, "minNodes": 3})"), {}, "free nodes"},
        {McmcSample(R"({"steps": 1.5})"), {}, "steps"},
        {McmcSample(R"({"chains": 1000, "steps": 100000000, "thin": 1})"), {}, "record more"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> cmd = {"invert", dir.Write("bad.json", c.sample), "-q"};
        cmd.insert(cmd.end(), c.args.begin(), c.args.end());
        const auto r = RunKavra(cmd);
        EXPECT_EQ(r.exitCode, 2) << c.mustMention << r.out;
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << r.err;
    }
    const auto m = RunKavra({"invert", dir.Write("m.json", R"({"path": [[0, 15], [95, 20]],
        "inverse": {"method": "bayes"}})")});
    EXPECT_EQ(m.exitCode, 2);
    // The sample itself never says mcmc, so the quoted word cannot be an echo of the input.
    EXPECT_NE(m.err.find("\"mcmc\""), std::string::npos) << m.err;
}

}  // namespace

namespace {

// Data drawn from the models on a known three-node path: lengths from its length distribution,
// grain counts binomial in its age, a He age scattered by its error. Short chains must put the
// path inside their 95 % band where the models are sensitive (40 to 120 °C) and agree (R-hat).
TEST(CliMcmcTest, RecoversTheTruePathOfASyntheticSample) {
    TempDir dir;
    // The true path is held twice, as numbers for the check at the end and as JSON text for the
    // samples; both must stay the same.
    const std::vector<std::pair<double, double>> truth = {{0, 15}, {45, 70}, {100, 130}};
    const std::string truePath = "[[0, 15], [45, 70], [100, 130]]";
    const char* calibration = R"("zeta": 350, "sigmaZeta": 8, "rhoD": 1.2e6, "nd": 4500)";
    // The measured length, counts and age in this run are only fillers: what is read back is the
    // predicted length distribution and the predicted ages.
    const auto f = RunKavra({"forward", dir.Write("true.json", std::string(R"({"path": )") + truePath + R"(,
        "models": [{"kind": "AFT", )" + calibration + R"(, "lengths": [{"length": 14, "angle": 30}],
                    "ages": [{"ns": 10, "ni": 20}]},
                   {"kind": "He", "radius": 70, "uPpm": 15, "thPpm": 40, "age": 28, "error": 2.5}]})")});
    ASSERT_EQ(f.exitCode, 0) << f.err;
    const json fj = json::parse(f.out);
    const json& pop = fj.at("models")[0].at("populations")[0];
    const std::vector<double> cdf = pop.at("lengthCdf");
    const double ftAge = pop.at("ftAge");
    const double heAge = fj.at("models")[1].at("ageUncorrected");

    // One generator with a fixed seed feeds the lengths, then the grains, then the He age, so an
    // added draw changes all data after it.
    std::mt19937_64 g(2024);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::ostringstream lengths, ages;
    for (int i = 0; i < 120; ++i) {
        // The inverse of the model's cumulative distribution, between its 0.25 µm bins.
        const double v = u(g);
        std::size_t b = 0;
        while (b + 1 < cdf.size() && cdf[b + 1] < v) ++b;
        // Places the draw within its bin: with v = 0.35 between 0.30 at b = 50 and 0.50 at 51, the
        // length is 0.25 × 50.25 = 12.56 µm. The lower limit on the divisor keeps a flat step from
        // dividing by zero.
        const double l = 0.25 * (static_cast<double>(b) + (v - cdf[b]) / std::max(cdf[b + 1] - cdf[b], 1e-12));
        lengths << (i ? ", " : "") << R"({"length": )" << l << R"(, "angle": 40})";
    }
    const double r = 2.0 * std::expm1(ftAge / kInverseLambdaDMa) / kLambdaD / (350.0 * 1.2e6);
    for (int i = 0; i < 25; ++i) {
        // Total tracks in a grain, from 60 to 199; the binomial draw then splits them and the rest
        // become the induced count.
        const int n = 60 + static_cast<int>(u(g) * 140);
        const int ns = std::binomial_distribution<int>(n, r / (1.0 + r))(g);
        ages << (i ? ", " : "") << R"({"ns": )" << ns << R"(, "ni": )" << n - ns << "}";
    }
    // The same 5 % serves as the scatter and as the stated error, so the Gaussian likelihood fits
    // the way the age was drawn.
    const double heError = 0.05 * heAge;
    const double heMeasured = heAge + heError * std::normal_distribution<double>(0.0, 1.0)(g);
    std::ostringstream sample;
    // The boxes contain the true points, and the chains record 4 × 2400 / 12 = 800 states.
    sample << R"({"path": )" << truePath << R"(, "models": [{"kind": "AFT", )" << calibration << R"(, "lengths": [)"
           << lengths.str() << R"(], "ages": [)" << ages.str() << R"(]},
        {"kind": "He", "radius": 70, "uPpm": 15, "thPpm": 40, "age": )"
           << heMeasured << R"(, "error": )" << heError << R"(}],
      "constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 10, "tempMax": 20},
                      {"timeMax": 70, "timeMin": 20, "tempMin": 20, "tempMax": 140, "segmentType": 0},
                      {"timeMax": 110, "timeMin": 90, "tempMin": 100, "tempMax": 160, "segmentType": 0}],
      "inverse": {"method": "mcmc", "mcmc": {"chains": 4, "burnIn": 1000, "steps": 2400, "thin": 12,
                  "maxNodes": 3, "timeBins": 50, "tempBins": 40, "keepPaths": 0}}})";
    const auto run =
        RunKavra({"invert", dir.Write("synthetic.json", sample.str()), "--seed", "11", "-q", "--threads", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json post = json::parse(run.out).at("posterior");
    const std::vector<double> times = post.at("times");
    int checked = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        // Times beyond the last true point keep its 130 °C; the others are interpolated, as 72.5
        // Ma gives 70 + 27.5 × 60 / 55 = 100 °C.
        double T = truth.back().second;
        for (std::size_t k = 1; k < truth.size(); ++k)
            if (t <= truth[k].first) {
                const auto [t0, T0] = truth[k - 1];
                const auto [t1, T1] = truth[k];
                T = T0 + (t - t0) * (T1 - T0) / (t1 - t0);
                break;
            }
        // On this path the limits leave roughly 20.5 to 90.8 Ma to be checked.
        if (T < 40.0 || T > 120.0) continue;
        ++checked;
        EXPECT_LE(post.at("quantiles").at("2.5")[i].get<double>(), T) << "at " << t << " Ma";
        EXPECT_GE(post.at("quantiles").at("97.5")[i].get<double>(), T) << "at " << t << " Ma";
    }
    // Guards against passing with hardly any time bin compared.
    EXPECT_GT(checked, 10);
    for (const auto& [name, value] : post.at("rhat").items()) EXPECT_LT(value.get<double>(), 1.1) << name;
}

}  // namespace
