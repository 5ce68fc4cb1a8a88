/*
 * Computes chi-square probabilities through the incomplete gamma function, draws uniform random
 * numbers, solves tridiagonal systems and interpolates. ChiSquareProbability calls GammaP, which
 * picks the series or the continued fraction; both scale by LogGamma. Those two print a message
 * when 100 steps do not converge and still return a value, whereas Interpolate and NrVector throw
 * through FatalError. UniformDeviate draws from one shared generator, so its callers affect each
 * other's sequence.
 */
#include "core/Nrutils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kavra {

void FatalError(const std::string& message) {
    throw NumericalFatalError(message);
}

// a must be positive. x starts at a - 1 and is raised before each division, so the six terms
// divide by a to a + 5. Working with the logarithm keeps a large a from overflowing.
double LogGamma(float a) {
    static constexpr double kCof[6] = {76.18009173,  -86.50532033,  24.01409822,
                                       -1.231739516, 0.00120858003, -5.36382e-06};
    double x = static_cast<double>(a) - 1.0;
    double t = x + 5.5;
    t -= (x + 0.5) * std::log(t);
    double s = 1.0;
    for (double c : kCof) {
        x += 1.0;
        s += c / x;
    }
    return std::log(2.50662827465 * s) - t;
}

// Each term is the previous one times x / (a + n), starting from 1 / a; the sum is then scaled by
// e^-x · x^a / Γ(a). x = 0 returns early, since its logarithm is not finite.
double GammaSeries(float a, float x, double* lnGamma) {
    const double gln = LogGamma(a);
    if (lnGamma) *lnGamma = gln;
    if (x <= 0.0f) {
        if (x < 0.0f) std::fputs("x less than 0 in routine gser", stdout);
        return 0.0;
    }
    float ap = a;
    float sum = 1.0f / a;
    float del = sum;
    for (int n = 1; n <= 100; ++n) {
        ap += 1.0f;
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * 3.0e-7f)
            return sum * std::exp(-x + a * std::log(static_cast<double>(x)) - gln);
    }
    std::fputs("a too large, ITMAX too small in routine gser", stdout);
    return sum * std::exp(-x + a * std::log(static_cast<double>(x)) - gln);
}

double GammaContinuedFraction(float a, float x, double* lnGamma) {
    const double gln = LogGamma(a);
    if (lnGamma) *lnGamma = gln;
    float gold = 0.0f, g = 0.0f, fac = 1.0f, b1 = 1.0f, b0 = 0.0f, a0 = 1.0f, a1 = x;
    for (int n = 1; n <= 100; ++n) {
        const float an = static_cast<float>(n);
        const float ana = an - a;
        // fac rescales numerator and denominator by the last a1, which keeps them within float
        // range and makes b1 * fac the current estimate. If a1 is zero, the old fac and g carry
        // over.
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        const float anf = an * fac;
        a1 = x * a0 + anf * a1;
        b1 = x * b0 + anf * b1;
        if (a1 != 0.0f) {
            fac = 1.0f / a1;
            g = b1 * fac;
            if (std::fabs((g - gold) / g) < 3.0e-7f)
                return std::exp(-x + a * std::log(static_cast<double>(x)) - gln) * g;
            gold = g;
        }
    }
    std::fputs("a too large, ITMAX too small in gcf", stdout);
    return std::exp(-x + a * std::log(static_cast<double>(x)) - gln) * g;
}

float GammaP(float a, float x) {
    if (x < 0.0f || a <= 0.0f) {
        std::fputs("Invalid arguments in routine GAMMP", stdout);
        return 0.0f;
    }
    // The series converges quickly below a + 1 and the continued fraction above it; the latter
    // gives the upper tail, hence the subtraction from 1.
    if (x < a + 1.0f) return static_cast<float>(GammaSeries(a, x));
    return static_cast<float>(1.0 - GammaContinuedFraction(a, x));
}

// Returns the lower tail, the chance of a value up to chi2: dof = 2 and chi2 = 2 give P(1, 1) = 1
// - 1/e, about 0.632.
double ChiSquareProbability(double chi2, double dof) {
    return GammaP(static_cast<float>(dof / 2.0), static_cast<float>(chi2 / 2.0));
}

double UniformGenerator::Next(std::int32_t& seed) {
    constexpr std::int32_t MBIG = 1000000000, MSEED = 161803398, MZ = 0;
    constexpr double FAC = 1.0e-9;
    if (seed < 0 || !initialised_) {
        initialised_ = true;
        // |INT_MIN| does not fit an int32; reduce in 64 bits.
        const std::int64_t absSeed = seed < 0 ? -static_cast<std::int64_t>(seed) : seed;
        // For INT_MIN the difference is -1985680250 and the remainder -985680250; adding MBIG
        // below gives 14319750.
        std::int32_t mj = static_cast<std::int32_t>((MSEED - absSeed) % MBIG);
        if (mj < 0) mj += MBIG;  // clock seeds exceed MSEED; a negative start would leave [0, 1)
        table_[55] = mj;
        std::int32_t mk = 1;
        for (int i = 1; i <= 54; ++i) {
            // 21 and 55 share no factor, so i = 1 to 54 fills each slot from 1 to 54 once; slot 0
            // is never used.
            const int ii = (21 * i) % 55;
            table_[static_cast<std::size_t>(ii)] = mk;
            mk = mj - mk;
            if (mk < MZ) mk += MBIG;
            mj = table_[static_cast<std::size_t>(ii)];
        }
        for (int k = 1; k <= 4; ++k)
            for (int i = 1; i <= 55; ++i) {
                std::int32_t& t = table_[static_cast<std::size_t>(i)];
                t -= table_[static_cast<std::size_t>(1 + (i + 30) % 55)];
                if (t < MZ) t += MBIG;
            }
        inext_ = 0;
        inextp_ = 31;
        seed = 1;
    }
    if (++inext_ == 56) inext_ = 1;
    if (++inextp_ == 56) inextp_ = 1;
    // Both entries lie in [0, MBIG), so the difference fits an int32 and a single correction
    // brings it back into range; the result is at most 0.999999999.
    std::int32_t mj = table_[static_cast<std::size_t>(inext_)] - table_[static_cast<std::size_t>(inextp_)];
    if (mj < MZ) mj += MBIG;
    table_[static_cast<std::size_t>(inext_)] = mj;
    return mj * FAC;
}

UniformGenerator& ProgramGenerator() {
    static UniformGenerator generator;
    return generator;
}

// A negative seed restarts the sequence for every caller, not only for this one.
double UniformDeviate(std::int32_t& seed) {
    return ProgramGenerator().Next(seed);
}

// Forward elimination, then back substitution, without pivoting, so no bet may be zero. With diag
// {2, 2} and rhs {3, 3} the first pass gives u = {1.5, 1} and gam[1] = 0.5, and the second u[0] =
// 1.5 - 0.5 = 1.
void SolveUnitTridiagonal(std::span<const double> diag, std::span<const double> rhs, std::span<double> u,
                          std::span<double> gam) {
    const std::size_t n = diag.size();
    if (n == 0) return;
    double bet = diag[0];
    u[0] = rhs[0] / bet;
    for (std::size_t j = 1; j < n; ++j) {
        gam[j] = 1.0 / bet;
        bet = diag[j] - gam[j];
        u[j] = (rhs[j] - u[j - 1]) / bet;
    }
    for (std::size_t j = n - 1; j >= 1; --j) u[j - 1] -= gam[j] * u[j];
}

NrVector::NrVector(std::int32_t lo, std::int32_t hi) : lo_(lo) {
    // hi = lo - 1 is accepted and gives an empty vector.
    if (hi < lo - 1) FatalError("allocation failure in dvector()");
    try {
        data_.assign(static_cast<std::size_t>(static_cast<std::int64_t>(hi) - lo + 1), 0.0);
    } catch (const std::bad_alloc&) {
        FatalError("allocation failure in dvector()");
    }
}

InterpolateResult Interpolate(std::span<const double> xa, std::span<const double> ya, double x) {
    const std::size_t n = xa.size();
    InterpolateResult r;
    if (n == 0) return r;
    // The He calculator calls this with a handful of points; keep small cases off the heap.
    constexpr std::size_t kSmall = 16;
    std::array<double, kSmall> cs{}, ds{};
    std::vector<double> cv, dv;
    double* c = cs.data();
    double* d = ds.data();
    if (n > kSmall) {
        cv.assign(ya.begin(), ya.end());
        dv.assign(ya.begin(), ya.end());
        c = cv.data();
        d = dv.data();
    }
    std::size_t ns = 0;
    double dif = std::fabs(x - xa[0]);
    for (std::size_t i = 0; i < n; ++i) {
        const double dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c[i] = ya[i];
        d[i] = ya[i];
    }
    r.y = ya[ns];
    long nsi = static_cast<long>(ns) - 1;
    const long ln = static_cast<long>(n);
    for (long m = 1; m < ln; ++m) {
        for (long i = 0; i < ln - m; ++i) {
            const double ho = xa[static_cast<std::size_t>(i)] - x;
            const double hp = xa[static_cast<std::size_t>(i + m)] - x;
            const double w = c[i + 1] - d[i];
            double den = ho - hp;
            if (den == 0.0) FatalError("Error with routine POLINT");
            den = w / den;
            d[i] = hp * den;
            c[i] = ho * den;
        }
        // Starting from the nearest point, each column adds one correction from c or d, and dy
        // keeps the last as an error estimate. With nsi = -1 the test is 0 < ln - m, which holds
        // in every pass, so d[-1] is never read. Points (1, 10) and (2, 20) at x = 1.25 give 10 +
        // 2.5 = 12.5.
        if (2 * (nsi + 1) < ln - m) {
            r.dy = c[nsi + 1];
        } else {
            r.dy = d[nsi];
            --nsi;
        }
        r.y += r.dy;
    }
    return r;
}

}  // namespace kavra
