#pragma once
// A document's results as CSV tables that a spreadsheet opens: a header row, one record a line,
// numbers in the C locale with full precision whatever the user's locale, a blank cell where
// there is no value. The desktop's File > Export Results and the console's --csv write the same.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/McmcResults.h"

namespace kavra {

class KavraDocument;

struct CsvTable {
    std::string fileName;  // "path.csv", "model-1-aft.csv", ...
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// Shortest text that reads back as the same double, '.' decimal point; empty when not finite.
std::string CsvNumber(double value);
// A float32 result (He ages, %Ro, run scores) as its own shortest text, not its double's digits.
std::string CsvNumber(float value);
// A text cell, quoted when it holds a comma, a quote or a line break.
std::string CsvText(std::string_view text);
// The table as file content: header row first, lines ended by "\n".
std::string FormatCsv(const CsvTable& table);

// Every table of the document's current results:
//   path.csv                  the user's t-T path
//   models.csv                one row per model: kind, name, fit, sensitive age
//   model-N-aft.csv           predictions and measured values per modelled population
//   model-N-aft-lengths.csv   predicted length density and measured histogram per population
//   model-N-he.csv            model and measured ages, corrected and uncorrected
//   model-N-ro.csv            model and measured %Ro
// and after a run (the modeler holds results):
//   run.csv                   status, paths tried, good and acceptable counts, best score
//   envelopes.csv             the acceptable and good envelopes
//   best-path.csv             the best-fitting path
//   paths.csv                 every stored path, point by point, with its class and score
// and after a Bayesian run (McmcCsvTables):
//   mcmc-density.csv ... mcmc-predictive.csv
// N is the model's place in tab order, from 1. The stored paths are scored again on copies of
// the document's models (the run keeps no per-path score); the document is not changed.
std::vector<CsvTable> ResultsCsvTables(const KavraDocument& doc);

// The tables of a Bayesian run:
//   mcmc-density.csv      recorded paths per time bin (rows) and temperature bin (columns)
//   mcmc-quantiles.csv    per time bin the 2.5, 50 and 97.5 % temperatures and the expected path
//   mcmc-paths.csv        the maximum-posterior and maximum-likelihood paths, then the kept paths
//   mcmc-traces.csv       each chain's log-likelihood and node count per recorded state
//   mcmc-predictive.csv   each datum's measured value beside its predicted 2.5, 50 and 97.5 %
std::vector<CsvTable> McmcCsvTables(const McmcPosterior& posterior, std::span<const McmcChainTrace> traces);

struct CsvWriteResult {
    bool ok = true;
    std::string message;             // why writing failed
    std::vector<std::string> files;  // written, full paths
};

// Writes every table into `dir` (created when missing), replacing files of the same names.
CsvWriteResult WriteResultsCsv(const KavraDocument& doc, const std::string& dir);
CsvWriteResult WriteCsvTables(const std::vector<CsvTable>& tables, const std::string& dir);

}  // namespace kavra
