/*
 * Reads parameter records and turns each into index temperatures and benchmark lengths, printed as
 * tab-separated lines. ReadParameterSet() fills a record, and CalculateIndexValues() wraps it in a
 * Model, which picks its equations by modelType. Holding temperatures come straight from the
 * model, while cooling and the histories are stepped back from the present, with one number
 * carried through Model::Advance(). That number is a length in um for the logarithmic and
 * rate-constant models and a reduced length otherwise, so it should be read only through the Model
 * methods that convert it.
 */
#include "tools/bench/Indextemperatures.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "aft/Zorvaftannealingmodels.h"

namespace kavra::bench {

namespace {

// The tool's own constants: a year of 365.25 days here.
constexpr double kSecondsPerMa = 3.15576e13;
constexpr double kBoltzmann = 1.38063e-23;
constexpr double kPlanck = 6.626e-34;
// The unit fixes that of c2 in the rate-constant model: an activation energy in kcal/mol.
constexpr double kGasConstant = 0.00198714399;  // kcal/(mol K)
constexpr double kKelvin = 273.15;
constexpr double kStandardDensity = 0.893;
constexpr double kLambdaPerMa = 0.000155125;
// The reciprocal of kLambdaPerMa, written out; the two must be changed together.
constexpr double kInverseLambdaMa = 6446.414182111201;
// 1 / 16.33 um: lengths of the logarithmic model to reduced lengths.
constexpr double kLogLengthToReduced = 0.0612369871;
// In um. On the reduced scale it is 7 * 0.0612369871, about 0.429.
constexpr double kLogLengthCut = 7.0;

struct HistoryPoint {
    double time;         // Ma
    double temperature;  // degC
};
using History = std::array<HistoryPoint, 6>;

// Oldest point first.
constexpr std::array<History, 4> kHistories{{
    {{{113, 10}, {109, 16}, {101, 16}, {96, 21}, {5, 12.5}, {0, 11.5}}},
    {{{113, 10}, {109, 13}, {101, 14}, {96, 17}, {5, 11.5}, {0, 10.5}}},
    {{{113, 10}, {109, 14.5}, {101, 15}, {96, 19}, {5, 12}, {0, 11}}},
    {{{27.8, 20}, {25.8, 20}, {20, 20}, {15, 20}, {10, 20}, {0, 20}}},
}};

// The parameter set's equations, each in the form the tool has always used.
class Model {
public:
    explicit Model(const ParameterSet& p) : p_(p), c_(p.c) {}

    double CutOff() const { return p_.caxis != 0 ? 0.55 : 0.41; }

    // The cut-off on the most-resistant scale.
    double Base() const { return p_.rmr0 + std::pow(CutOff(), 1.0 / p_.kappa) * (1.0 - p_.rmr0); }

    // Lengths of the rate-constant model below 12 um are mapped before comparison.
    static double MapShort(double l) { return l >= 12.0 ? l : l / ((12.0 - l) * 0.1 + 1.0); }

    // The temperature coordinate of the fanning models. IsothermalTotalAnnealing() undoes it with
    // 1 / inner or 1 / exp(inner), so both places must agree on the form.
    double Theta(double kelvin) const {
        return p_.modelType == kFanningCurvilinear ? std::log(1.0 / kelvin) : 1.0 / kelvin;
    }

    // Length after holding for `seconds` at one temperature. Advance() solves this expression for
    // the time and the bisection below repeats it, so a change here belongs in all three.
    double RateLength(double seconds, double kelvin) const {
        return c_[3] - std::pow(seconds, c_[1]) * std::exp(-c_[1] * c_[2] / (kGasConstant * kelvin)) *
                           std::pow(kBoltzmann * kelvin / kPlanck, c_[1]) * c_[0];
    }

    // Temperature in degC at which holding for `ma` just reaches the cut-off. The fanning and
    // logarithmic models are solved directly, the rate-constant model by bisection; an unknown
    // type gives 0.
    double IsothermalTotalAnnealing(double ma) const {
        const double t = ma * kSecondsPerMa;
        switch (p_.modelType) {
            case kFanningArrhenius:
            case kFanningCurvilinear: {
                const double g = std::pow((1.0 - std::pow(Base(), c_[5])) / c_[5], c_[4]);
                // The fanning equation solved for temperature: inner is Theta() at which time t
                // brings the most resistant tracks to Base().
                const double inner = (std::log(t) - c_[2]) * c_[1] / ((g - 1.0) / c_[4] - c_[0]) + c_[3];
                const double kelvin = p_.modelType == kFanningArrhenius ? 1.0 / inner : 1.0 / std::exp(inner);
                return kelvin - kKelvin;
            }
            case kRateConstant: {
                // The bracket is 0 to 250 degC, and 15 halvings bring it from 250 K to under 0.01
                // K. A solution outside it comes out as a value next to the nearer end.
                double lo = 273.15;
                double hi = 523.15;
                double mid = lo;
                const double base = Base();
                while (hi - lo > 0.01) {
                    mid = (lo + hi) / 2.0;
                    const double l = c_[3] - std::pow(t, c_[1]) * std::pow(kBoltzmann * mid / kPlanck, c_[1]) * c_[0] *
                                                 std::exp(-c_[1] * c_[2] / (kGasConstant * mid));
                    // Length falls as temperature rises, so a length below the cut-off means mid
                    // is too hot. Mapping and dividing by c3 put it on the scale of Base().
                    if (MapShort(l) / c_[3] < base)
                        hi = mid;
                    else
                        lo = mid;
                }
                return mid - kKelvin;
            }
            case kLogLength: {
                // This model counts time in hours, hence the 3600. Its cut-off is the fixed
                // length, without Base().
                const double inner = (std::log(t / 3600.0) - c_[3]) * c_[2] /
                                         (std::log(1.0 - std::pow(kLogLengthCut / c_[0], 1.0 / c_[5])) - c_[1]) +
                                     c_[4];
                return 1.0 / inner - kKelvin;
            }
            default:
                return 0.0;
        }
    }

    // Starting value (fresh tracks) and the cut-off on the scale the tracing works in.
    double FreshValue() const {
        // Just short of c0: with rmr0 0 and kappa 1, a value of c0 would make Advance() take the
        // logarithm of zero.
        if (p_.modelType == kLogLength) return c_[0] - 0.01;
        if (p_.modelType == kRateConstant) return c_[3] - 0.01;
        return 0.9999;
    }
    double TracingLimit() const {
        if (p_.modelType == kLogLength) return kLogLengthCut;
        if (p_.modelType == kRateConstant) {
            // The length that the short-track mapping takes onto c3 times the cut-off.
            const double x = c_[3] * CutOff();
            // Inverse of MapShort() for lengths below 12 um. For x = 8.8 it gives 19.36 / 1.88,
            // about 10.30, and MapShort(10.30) is 10.30 / 1.170, again 8.8.
            return (1.2 * x + x) / (0.1 * x + 1.0);
        }
        return CutOff();
    }

    // The value after one more step of `seconds` at kelvin, given the value so far.
    double Advance(double value, double kelvin, double seconds) const {
        // Works by equivalent time: finds how long a hold at this temperature would have produced
        // the value so far, adds the step, and evaluates the model at the sum. The earlier history
        // therefore enters only through `value`.
        double v = 0.0;
        if (p_.modelType == kRateConstant) {
            // RateLength() solved for its time argument.
            const double eq = std::pow(((c_[3] - value) / (std::pow(kBoltzmann * kelvin / kPlanck, c_[1]) * c_[0])) /
                                           std::exp(-c_[2] * c_[1] / (kGasConstant * kelvin)),
                                       1.0 / c_[1]);
            v = RateLength(eq + seconds, kelvin);
        } else {
            // Lifts the population's value to the most-resistant scale, as Base() does for the
            // cut-off. With rmr0 0.8 and kappa 0.2, a value of 0.5 becomes 0.8 + 0.03125 * 0.2 =
            // 0.80625.
            const double rmr = p_.rmr0 + std::pow(value, 1.0 / p_.kappa) * (1.0 - p_.rmr0);
            if (p_.modelType == kLogLength) {
                const double eq =
                    3600.0 * std::exp((1.0 / kelvin - c_[4]) *
                                          (std::log(1.0 - std::pow(rmr / c_[0], 1.0 / c_[5])) - c_[1]) / c_[2] +
                                      c_[3]);
                // Once the exponential below exceeds 1, the power has a negative base and gives
                // NaN for a fractional c5; fmax() then returns its other argument, 0.
                const double t = eq + seconds;
                // A length past total annealing has no value; it is none.
                v = std::fmax(
                    0.0,
                    c_[0] * std::pow(
                                1.0 - std::exp((std::log(t / 3600.0) - c_[3]) * c_[2] / (1.0 / kelvin - c_[4]) + c_[1]),
                                c_[5]));
            } else {
                const double theta = Theta(kelvin);
                // x is (ln t - c2) / (theta - c3), which is the same for all pairs of time and
                // temperature that anneal equally. That lets the next line read off the equivalent
                // time.
                const double x =
                    ((std::pow((1.0 - std::pow(rmr, c_[5])) / c_[5], c_[4]) - 1.0) / c_[4] - c_[0]) / c_[1];
                const double t = std::exp((theta - c_[3]) * x + c_[2]) + seconds;
                const double u = ((std::log(t) - c_[2]) * c_[1] / (theta - c_[3]) + c_[0]) * c_[4] + 1.0;
                const double y = 1.0 - std::pow(u, 1.0 / c_[4]) * c_[5];
                // A negative y means the step went past total annealing; the root is skipped
                // because it would be NaN.
                v = y >= 0.0 ? std::pow(y, 1.0 / c_[5]) : 0.0;
            }
        }
        // Tracks of this population are gone once the most resistant ones reach rmr0.
        return PopulationReducedLength(v, p_.rmr0, p_.kappa);
    }

    // Reduced density of the tracks of a value, for the closure age.
    double AgeDensity(double value) const {
        // For the two length models the density is that of mean lengths whatever caxis says,
        // whereas Density() follows caxis for every model.
        if (p_.modelType == kLogLength) return RhoMean(kLogLengthToReduced * value);
        if (p_.modelType == kRateConstant) return RhoMean(MapShort(value) / c_[3]);
        return p_.caxis != 0 ? RhoCaxis(value) : RhoMean(value);
    }

    // Reduced length of a value, for the benchmark means.
    double Reduced(double value) const {
        if (p_.modelType == kLogLength) return kLogLengthToReduced * value;
        if (p_.modelType == kRateConstant) return MapShort(value) / c_[3];
        return value;
    }

    double Density(double reduced) const { return p_.caxis != 0 ? RhoCaxis(reduced) : RhoMean(reduced); }

    const ParameterSet& Params() const { return p_; }

private:
    const ParameterSet& p_;
    const std::array<double, 6>& c_;
};

struct CoolingResult {
    double closure;
    double totalAnnealing;
};

// Steady cooling at `rate` degC/Ma to 20 degC, traced back from the present in 0.01 K steps until the
// tracks formed at the present are no longer observable.
CoolingResult TraceCooling(const Model& m, double rate) {
    // 293.15 K is the present-day 20 degC. One step of 0.01 K lasts 0.01 / rate Ma, so 0.001 Ma at
    // 10 degC/Ma.
    double kelvin = 293.15;
    double value = m.FreshValue();
    const double limit = m.TracingLimit();
    const double dt = 0.01 / rate;
    double age = 0.0;
    while (limit < value) {
        // A model that never anneals would climb for ever.
        if (kelvin > kMaxTraceKelvin) {
            const double none = std::numeric_limits<double>::quiet_NaN();
            return {none, none};
        }
        // The step is annealed at its middle temperature, so this is taken before kelvin moves on.
        const double mid = kelvin + 0.005;
        kelvin += 0.01;
        value = m.Advance(value, mid, dt * kSecondsPerMa);
        age += dt * m.AgeDensity(value);
    }
    // age is the sum of step lengths weighted by density, in Ma. Normalised and multiplied by the
    // rate it becomes degrees above 20: at 10 degC/Ma an age of 8.93 Ma gives 10 Ma, hence 120
    // degC.
    return {20.0 + rate * age / kStandardDensity, kelvin - kKelvin};
}

// Mean reduced length of a history's tracks, weighted by their production and observability.
double BenchmarkLength(const Model& m, const History& h) {
    double value = m.FreshValue();
    double elapsed = 0.0;
    // Points are stored oldest first, so the walk back from the present starts at the last index
    // and counts down.
    std::size_t j = h.size() - 1;
    // Degrees per Ma going back in time: from {5, 12.5} to {0, 11.5} it is -1 / -5 = 0.2. It reads
    // point k - 1, so k must be at least 1.
    auto slope = [&](std::size_t k) { return (h[k].temperature - h[k - 1].temperature) / (h[k].time - h[k - 1].time); };
    double s = slope(j);
    double kelvin = h[j].temperature + kKelvin;
    double weighted = 0.0;
    double total = 0.0;
    for (int k = 0;; ++k) {
        const double mid = kelvin + s / 2.0;
        kelvin += s;
        elapsed += 1.0;
        value = m.Advance(value, mid, kSecondsPerMa);
        const double q = m.Reduced(value);
        // Integral of exp(lambda * t) over this 1 Ma step: older steps count slightly more, as
        // more uranium was there to form tracks. The first weight is about 1.00008.
        const double w = kInverseLambdaMa * (std::exp(kLambdaPerMa * (k + 1)) - std::exp(kLambdaPerMa * k));
        const double rho = m.Density(q);
        weighted += q * w * rho;
        total += w * rho;
        // A segment ends at the whole step nearest its older point: 25.8 Ma is reached at step 26
        // and 27.8 Ma at step 28.
        if (h[j - 1].time < elapsed + 0.5) {
            --j;
            if (j == 0) break;
            s = slope(j);
            // Restarts from the tabulated temperature, so the rounding of times to whole steps
            // does not carry into the next segment.
            kelvin = h[j].temperature + kKelvin;
        }
    }
    return weighted / total;
}

// Only the start of the word has to be a number, so "2.0" gives 2. A leading '+' or a value out of
// range fails.
bool ParseInt(const std::string& word, std::int32_t& out) {
    const auto r = std::from_chars(word.data(), word.data() + word.size(), out);
    return r.ec == std::errc() && r.ptr != word.data();
}

bool ParseDouble(const std::string& word, double& out) {
    // A leading '+' is accepted as the C library accepts it.
    const char* first = word.data();
    if (!word.empty() && word[0] == '+') ++first;
    const auto r = std::from_chars(first, word.data() + word.size(), out);
    return r.ec == std::errc() && r.ptr != first;
}

}  // namespace

IndexValues CalculateIndexValues(const ParameterSet& p) {
    const Model m(p);
    IndexValues v;
    // The order of these times and of the rates below is that of the columns in kOutputHeader.
    const std::array<double, 3> holding{100.0, 30.0, 10.0};
    for (std::size_t k = 0; k < 3; ++k) v.tf[k] = m.IsothermalTotalAnnealing(holding[k]);
    const std::array<double, 3> rates{1.0, 10.0, 100.0};
    for (std::size_t k = 0; k < 3; ++k) {
        const CoolingResult r = TraceCooling(m, rates[k]);
        v.tc[k] = r.closure;
        v.ta[k] = r.totalAnnealing;
    }
    for (std::size_t k = 0; k < kHistories.size(); ++k) v.lengths[k] = BenchmarkLength(m, kHistories[k]);
    return v;
}

// The character that ends the word is consumed too. After a word at the end of a line, SkipLine()
// would therefore skip the following line.
bool ReadWord(std::FILE* in, std::string& word) {
    word.clear();
    int ch = std::fgetc(in);
    while (ch != EOF && std::isspace(static_cast<unsigned char>(ch))) ch = std::fgetc(in);
    while (ch != EOF && !std::isspace(static_cast<unsigned char>(ch))) {
        word.push_back(static_cast<char>(ch));
        ch = std::fgetc(in);
    }
    return !word.empty();
}

void SkipLine(std::FILE* in) {
    int ch = std::fgetc(in);
    while (ch != EOF && ch != '\n') ch = std::fgetc(in);
}

bool ReadParameterSet(std::FILE* in, ParameterSet& p, bool& malformed) {
    p = ParameterSet{};
    malformed = false;
    if (!ReadWord(in, p.modelName)) return false;
    std::string word;
    // After the first failure both readers do nothing, so later fields keep the zeros set by the
    // reset above.
    auto nextInt = [&](std::int32_t& out) {
        if (malformed) return;
        if (!ReadWord(in, word) || !ParseInt(word, out)) {
            out = 0;
            malformed = true;
        }
    };
    auto nextDouble = [&](double& out) {
        if (malformed) return;
        if (!ReadWord(in, word) || !ParseDouble(word, out)) {
            out = 0.0;
            malformed = true;
        }
    };
    nextInt(p.modelType);
    nextInt(p.caxis);
    nextDouble(p.rmr0);
    nextDouble(p.kappa);
    for (std::size_t k = 0; k < 4; ++k) nextDouble(p.c[k]);
    // The rate-constant model has no c4 and c5.
    if (p.modelType != kRateConstant) {
        // A rate-constant record has 9 words, the others 11. Reading two more there would swallow
        // the next record's name and type.
        nextDouble(p.c[4]);
        nextDouble(p.c[5]);
    }
    // True even for a malformed record, so the caller still handles it before stopping.
    return true;
}

const char* const kOutputHeader =
    "Model\trmr0\tkappa\tTF,100\tTF,30\tTF,10\tTC,1\tTC,10\tTC,100\tTA,1\tTA,10\tTA,"
    "100\tLvrolC\tLvrolJ\tlVrolMean\tlFC\n";

// Writes 16 columns, in the order of kOutputHeader.
void WriteResultLine(std::FILE* out, const ParameterSet& p, const IndexValues& v) {
    std::fprintf(out, "%s\t%.4lf\t%.4lf\t", p.modelName.c_str(), p.rmr0, p.kappa);
    std::fprintf(out, "%.2lf\t%.2lf\t%.2lf", v.tf[0], v.tf[1], v.tf[2]);
    std::fprintf(out, "\t%.2lf\t%.2lf\t%.2lf", v.tc[0], v.tc[1], v.tc[2]);
    std::fprintf(out, "\t%.2lf\t%.2lf\t%.2lf", v.ta[0], v.ta[1], v.ta[2]);
    std::fprintf(out, "\t%.4lf\t%.4lf\t%.4lf\t%.4lf\n", v.lengths[0], v.lengths[1], v.lengths[2], v.lengths[3]);
}

// Shorter than the file's line: rmr0, kappa and the fourth length are left out.
void WriteConsoleLine(std::FILE* out, const ParameterSet& p, const IndexValues& v) {
    std::fprintf(out, "%s\t%.2lf\t%.2lf\t%.2lf\t%.2lf\t%.2lf\t%.2lf\t%.2lf\t%.2lf\t%.2lf\t%.4lf\t%.4lf\t%.4lf\n",
                 p.modelName.c_str(), v.tf[0], v.tf[1], v.tf[2], v.tc[0], v.tc[1], v.tc[2], v.ta[0], v.ta[1], v.ta[2],
                 v.lengths[0], v.lengths[1], v.lengths[2]);
}

}  // namespace kavra::bench
