#pragma once
// The time steps the He calculator and the damage history share, and the decay of the parents.

namespace kavra {

// One time step of the discretised path: seconds before present, kelvin.
struct HeStep {
    double time = 0.0;
    double temperature = 0.0;
};

// Decay of the three parent chains.
inline constexpr double kLambdaU238PerYear = 1.55125e-10;
inline constexpr double kLambdaU235PerYear = 9.8485e-10;
inline constexpr double kLambdaTh232PerYear = 4.9475e-11;
inline constexpr double kLambdaU238PerSecond = 4.91575e-18;
inline constexpr double kLambdaU235PerSecond = 3.12089e-17;
inline constexpr double kLambdaTh232PerSecond = 1.56781e-18;
inline constexpr double kLambdaU238PerMa = 0.000155125;
inline constexpr double kLambdaU235PerMa = 0.00098485;
inline constexpr double kLambdaTh232PerMa = 0.000049475;
inline constexpr double kMaPerSecond = 3.168895541034409e-14;
inline constexpr double kYearsPerSecond = 3.168895541034409e-8;

}  // namespace kavra
