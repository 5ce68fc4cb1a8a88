#pragma once
// Small numerical routines shared by the models: incomplete gamma and chi-square probability,
// the subtractive uniform generator, the unit-off-diagonal tridiagonal solver, vectors and
// polynomial interpolation.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavra {

// A numerical routine cannot go on (two equal abscissae, no memory). The console program turns
// it into "Run-time error: ..." and exit code 1; a worker fails its run instead of the program.
class NumericalFatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void FatalError(const std::string& message);

double LogGamma(float a);
// P(a, x) by series; lnGamma receives ln Γ(a). Without convergence the last partial sum is used.
double GammaSeries(float a, float x, double* lnGamma = nullptr);
// Q(a, x) = 1 − P(a, x) by continued fraction; without convergence the last estimate is used.
double GammaContinuedFraction(float a, float x, double* lnGamma = nullptr);
float GammaP(float a, float x);
double ChiSquareProbability(double chi2, double dof);

// Knuth's subtractive generator in the published form. Each object is one stream; the program
// keeps one shared stream, reached through UniformDeviate.
class UniformGenerator {
public:
    // seed < 0 (or a stream never used) re-initialises; seed is then set to 1.
    double Next(std::int32_t& seed);
    bool Initialised() const { return initialised_; }

private:
    std::array<std::int32_t, 56> table_{};
    std::int32_t inext_ = 0;
    std::int32_t inextp_ = 0;
    bool initialised_ = false;
};

// The program-wide sequence. Only one thread at a time may draw from it.
UniformGenerator& ProgramGenerator();
double UniformDeviate(std::int32_t& seed);

// Solves diag[j]·u[j] + u[j−1] + u[j+1] = rhs[j]; gam is workspace of the same length.
void SolveUnitTridiagonal(std::span<const double> diag, std::span<const double> rhs, std::span<double> u,
                          std::span<double> gam);

// A float64 vector addressable from lo to hi, released with its owner.
class NrVector {
public:
    NrVector(std::int32_t lo, std::int32_t hi);
    double& operator[](std::int32_t i) { return data_[static_cast<std::size_t>(i - lo_)]; }
    double operator[](std::int32_t i) const { return data_[static_cast<std::size_t>(i - lo_)]; }
    std::int32_t Lo() const { return lo_; }
    std::int32_t Hi() const { return lo_ + static_cast<std::int32_t>(data_.size()) - 1; }

private:
    std::int32_t lo_;
    std::vector<double> data_;
};
inline NrVector AllocVector(std::int32_t lo, std::int32_t hi) {
    return NrVector(lo, hi);
}

struct InterpolateResult {
    double y = 0.0;
    double dy = 0.0;
};
// Neville's algorithm through the n points (xa, ya) at x. Equal abscissae are fatal.
InterpolateResult Interpolate(std::span<const double> xa, std::span<const double> ya, double x);

}  // namespace kavra
