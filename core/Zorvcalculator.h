#pragma once

namespace kavra {

// Common base of the AFT, He and Ro calculators.
class zorvCalculator {
public:
    virtual ~zorvCalculator() = default;
};

}  // namespace kavra
