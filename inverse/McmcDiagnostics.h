#pragma once
// Convergence diagnostics of Markov chains after Vehtari, Gelman, Simpson, Carpenter and Bürkner
// (2021, Bayesian Analysis 16, 667-718): split, rank-normalised R-hat (the larger of the bulk and
// the folded-tail value) and the bulk effective sample size.

#include <span>
#include <vector>

namespace kavra {

// Φ⁻¹(p) for 0 < p < 1 (Acklam's rational approximation refined by one Halley step).
double InverseNormalCdf(double p);

// Draws of one quantity: one vector per chain, all of the same length.
using ChainDraws = std::vector<std::vector<double>>;

// Ranks of the pooled draws normalised to normal scores, (r − 3/8)/(S + 1/4) through Φ⁻¹; ties
// share their average rank. The result has the shape of the input.
ChainDraws RankNormalise(const ChainDraws& draws);
// Each chain cut into its first and second half (the middle draw of an odd chain dropped).
ChainDraws SplitChains(const ChainDraws& draws);

// The classic R-hat of chains (no splitting, no ranks); NaN when the draws do not vary.
double BasicRhat(const ChainDraws& draws);
// The effective sample size of chains by Geyer's initial monotone sequence on the multi-chain
// autocorrelation; NaN when the draws do not vary.
double BasicEss(const ChainDraws& draws);

// max(R-hat of the rank-normalised split chains, R-hat of the folded ones); NaN with fewer than
// four draws per chain or when nothing varies.
double SplitRankRhat(const ChainDraws& draws);
// Bulk ESS: BasicEss of the rank-normalised split chains.
double BulkEss(const ChainDraws& draws);

}  // namespace kavra
