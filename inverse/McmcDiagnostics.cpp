/*
 * Judges whether several Markov chains sample the same distribution, and how many independent
 * draws they are worth. SplitRankRhat and BulkEss are the complete measures: they halve the
 * chains, replace the pooled draws by normal scores and pass these to BasicRhat or BasicEss. The
 * scores depend on order alone, so heavy tails or infinite variance in the draws do not spoil the
 * result. Input that is too short, uneven in length or without variation gives NaN, not an error,
 * so callers have to test for it. The functions share no state.
 */
#include "inverse/McmcDiagnostics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace kavra {

namespace {

// Marks a diagnostic that cannot be computed; it compares false with every threshold.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Mean(std::span<const double> v) {
    double s = 0.0;
    for (const double x : v) s += x;
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

// Requires at least one chain, two draws per chain and equal lengths. The count is tested first
// because front() on an empty set is undefined.
bool Usable(const ChainDraws& d) {
    if (d.size() < 1 || d.front().size() < 2) return false;
    for (const auto& c : d)
        if (c.size() != d.front().size()) return false;
    return true;
}

// Autocovariance at `lag` of one chain, divided by n.
double Autocovariance(std::span<const double> x, double mean, std::size_t lag) {
    // The divisor stays n although only n − lag products are summed, which damps the noisy
    // estimates at long lags.
    double s = 0.0;
    for (std::size_t i = 0; i + lag < x.size(); ++i) s += (x[i] - mean) * (x[i + lag] - mean);
    return s / static_cast<double>(x.size());
}

}  // namespace

// The argument p is a probability; at or beyond 0 and 1 the result is an infinity. Between them,
// one rational approximation serves the middle and another both tails.
double InverseNormalCdf(double p) {
    if (!(p > 0.0)) return -std::numeric_limits<double>::infinity();
    if (!(p < 1.0)) return std::numeric_limits<double>::infinity();
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01, -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x;
    // The lower tail is fitted in q = sqrt(−2 ln p). The upper tail uses the same coefficients on
    // 1 − p with the sign reversed: p = 0.99 gives minus the result for 0.01, about 2.326.
    if (p < low) {
        const double q = std::sqrt(-2.0 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else if (p <= 1.0 - low) {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    } else {
        const double q = std::sqrt(-2.0 * std::log(1.0 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    // One Halley step on Φ(x) − p brings it to full double precision.
    const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
    // Here u is the error divided by the normal density at x, which is the Newton step. Since the
    // density's derivative is −x times the density, Halley's correction reduces to the divisor 1 +
    // x·u/2.
    const double u = e * std::sqrt(2.0 * std::numbers::pi) * std::exp(x * x / 2.0);
    return x - u / (1.0 + x * u / 2.0);
}

// Each draw is stored with its position in the pooled order, so scores can be written back after
// sorting. For chains {1, 3} and {3, 5}, the two 3s hold ranks 2 and 3, share 2.5 and get
// Φ⁻¹(2.125/4.25) = 0. The argument stays strictly between 0 and 1, so no score is infinite.
ChainDraws RankNormalise(const ChainDraws& draws) {
    std::vector<std::pair<double, std::size_t>> pooled;
    for (std::size_t c = 0; c < draws.size(); ++c)
        for (std::size_t i = 0; i < draws[c].size(); ++i) pooled.emplace_back(draws[c][i], pooled.size());
    const std::size_t s = pooled.size();
    std::sort(pooled.begin(), pooled.end());
    std::vector<double> z(s);
    for (std::size_t i = 0; i < s;) {
        std::size_t j = i;
        while (j + 1 < s && pooled[j + 1].first == pooled[i].first) ++j;
        // Ranks from 1; ties share their mean rank.
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j + 1)) / 2.0;
        const double score = InverseNormalCdf((rank - 0.375) / (static_cast<double>(s) + 0.25));
        for (std::size_t k = i; k <= j; ++k) z[pooled[k].second] = score;
        i = j + 1;
    }
    ChainDraws out(draws.size());
    std::size_t k = 0;
    for (std::size_t c = 0; c < draws.size(); ++c)
        for (std::size_t i = 0; i < draws[c].size(); ++i) out[c].push_back(z[k++]);
    return out;
}

// Halving lets a single drifting chain disagree with itself. Seven draws give the first three and
// the last three.
ChainDraws SplitChains(const ChainDraws& draws) {
    ChainDraws out;
    for (const auto& c : draws) {
        const std::size_t half = c.size() / 2;
        out.emplace_back(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(half));
        out.emplace_back(c.end() - static_cast<std::ptrdiff_t>(half), c.end());
    }
    return out;
}

// Compares the pooled variance estimate with the mean variance within chains. With n = 100, w = 1
// and b = 0.21 the result is sqrt(0.99 + 0.21), about 1.095; chains that agree come out near 1.
// Constant chains have w = 0 and give NaN even when their values differ.
double BasicRhat(const ChainDraws& d) {
    if (!Usable(d) || d.size() < 2) return kNaN;
    const double n = static_cast<double>(d.front().size());
    std::vector<double> means, vars;
    for (const auto& c : d) {
        const double m = Mean(c);
        double v = 0.0;
        for (const double x : c) v += (x - m) * (x - m);
        means.push_back(m);
        vars.push_back(v / (n - 1.0));
    }
    const double w = Mean(vars);
    const double mm = Mean(means);
    double b = 0.0;
    for (const double m : means) b += (m - mm) * (m - mm);
    b /= static_cast<double>(means.size() - 1);  // B/n
    if (!(w > 0.0)) return kNaN;
    return std::sqrt(((n - 1.0) / n * w + b) / w);
}

double BasicEss(const ChainDraws& d) {
    if (!Usable(d) || d.front().size() < 4) return kNaN;
    const std::size_t chains = d.size();
    const std::size_t n = d.front().size();
    const double dn = static_cast<double>(n);
    std::vector<double> means(chains);
    for (std::size_t c = 0; c < chains; ++c) means[c] = Mean(d[c]);
    auto meanAcov = [&](std::size_t lag) {
        double s = 0.0;
        for (std::size_t c = 0; c < chains; ++c) s += Autocovariance(d[c], means[c], lag);
        return s / static_cast<double>(chains);
    };
    // Autocovariance divides by n; the factor n/(n − 1) turns lag 0 into the unbiased variance
    // within chains.
    const double meanVar = meanAcov(0) * dn / (dn - 1.0);
    double varPlus = meanVar * (dn - 1.0) / dn;
    if (chains > 1) {
        const double mm = Mean(means);
        double b = 0.0;
        for (const double m : means) b += (m - mm) * (m - mm);
        // Disagreeing means enlarge varPlus, which raises the autocorrelations below and so lowers
        // the sample size. A single chain has no such term.
        varPlus += b / static_cast<double>(chains - 1);
    }
    if (!(varPlus > 0.0)) return kNaN;
    auto rho = [&](std::size_t lag) { return 1.0 - (meanVar - meanAcov(lag)) / varPlus; };
    std::vector<double> r(n + 1, 0.0);
    r[0] = 1.0;
    double even = 1.0, odd = rho(1);
    r[1] = odd;
    std::size_t t = 1;
    // Lags are taken in pairs, because single estimates may turn negative through noise while the
    // sum of a pair is steadier. The first pair with a negative sum is not stored and ends the
    // search; the bound on t keeps both lags inside the chain.
    while (t + 5 < n && even + odd > 0.0) {
        even = rho(t + 1);
        odd = rho(t + 2);
        if (even + odd >= 0.0) {
            r[t + 1] = even;
            r[t + 2] = odd;
        }
        t += 2;
    }
    const std::size_t maxT = t;
    if (even > 0.0 && maxT + 1 < r.size()) r[maxT + 1] = even;
    // Geyer's initial monotone sequence.
    for (std::size_t u = 1; u + 3 <= maxT; u += 2) {
        // A pair may not exceed the one before it; if it does, both its entries become half of the
        // earlier sum.
        if (r[u + 1] + r[u + 2] > r[u - 1] + r[u]) {
            r[u + 1] = (r[u - 1] + r[u]) / 2.0;
            r[u + 2] = r[u + 1];
        }
    }
    const double total = static_cast<double>(chains) * dn;
    double tau = -1.0;
    for (std::size_t u = 0; u <= maxT && u < r.size(); ++u) tau += 2.0 * r[u];
    if (maxT + 1 < r.size()) tau += r[maxT + 1];
    // The floor limits the result for anticorrelated chains: with 1000 draws, tau is at least 1/3
    // and the sample size at most 3000.
    tau = std::max(tau, 1.0 / std::log10(total));
    return total / tau;
}

// Four draws per chain are needed so that each half keeps the two that BasicRhat requires.
double SplitRankRhat(const ChainDraws& draws) {
    if (!Usable(draws) || draws.front().size() < 4) return kNaN;
    const ChainDraws split = SplitChains(draws);
    const double bulk = BasicRhat(RankNormalise(split));
    // The folded draws |θ − median| show chains that differ in spread rather than location.
    std::vector<double> all;
    for (const auto& c : split) all.insert(all.end(), c.begin(), c.end());
    std::sort(all.begin(), all.end());
    const std::size_t s = all.size();
    const double median = s % 2 ? all[s / 2] : (all[s / 2 - 1] + all[s / 2]) / 2.0;
    ChainDraws folded = split;
    for (auto& c : folded)
        for (double& x : c) x = std::fabs(x - median);
    const double tail = BasicRhat(RankNormalise(folded));
    // Either part can be NaN alone, and std::max would then depend on argument order. Draws split
    // evenly between 0 and 1, for example, all fold to 0.5 and leave only the bulk value.
    if (std::isnan(bulk)) return tail;
    if (std::isnan(tail)) return bulk;
    return std::max(bulk, tail);
}

double BulkEss(const ChainDraws& draws) {
    // Eight draws leave four in each half, the least BasicEss accepts.
    if (!Usable(draws) || draws.front().size() < 8) return kNaN;
    return BasicEss(RankNormalise(SplitChains(draws)));
}

}  // namespace kavra
