#pragma once
// A sample description (JSON) read into a document, as the desktop would hold it.

#include <memory>

#include "cli/CliSupport.h"
#include "document/KavraDocument.h"

namespace kavra::cli {

struct LoadedSample {
    std::unique_ptr<KavraDocument> document;
    SampleContext context;
    std::string pathMessage;  // a .kvr whose stored t-T path cannot be calculated says why
};

// New models start from `prefs`, as the desktop's "Add ... model" makes them. With
// `asStoredValues` (a conversion) the description carries whatever a document stores: values a
// calculation would refuse are kept, models read from their records keep their names, and nothing
// is calculated.
LoadedSample LoadSampleJson(const std::filesystem::path& file, const zorvPrefs& prefs = {},
                            bool asStoredValues = false);
// The same from a parsed description: relative file names against `baseDir`, messages naming `name`.
LoadedSample LoadSampleObject(const json& root, const std::filesystem::path& baseDir, const std::string& name,
                              const zorvPrefs& prefs = {});
// A document file (.kvr) as it was stored: nothing readied or recalculated. An incomplete file is
// an error that names the problem.
LoadedSample LoadDocumentKvr(const std::filesystem::path& file);
// Reads a sample from .json or .kvr by the file ending. A document is readied as the desktop
// readies it when its windows are built, and its models are calculated on its path.
LoadedSample LoadSample(const std::filesystem::path& file, const zorvPrefs& prefs = {});
bool IsDocumentFile(const std::filesystem::path& file);

// The whole document as a sample description: every model's input keys (with its type name), the
// sample information, the constraints and run settings, and the sections "results" (the last run)
// and "display" (the window layout), and "extensions" (the chunks of the document's extension
// area in their order: those this program reads stand for the readable keys that show them,
// others carry their payload), so that JSON and .kvr convert into each other.
ojson DocumentJson(const KavraDocument& doc);
// A stored number in JSON: finite values as numbers, the others as "Infinity", "-Infinity" or
// "NaN:" and the 16 hexadecimal digits of its bits, so that a document converts without loss.
ojson StoredNumber(double v);
double AsStoredNumber(const json& v, const std::string& what);

// [[time, temperature], ...] and [[time, high, low], ...] as documents and run results print them.
ojson PathJson(const TTPath& path);
ojson EnvelopeJson(const std::vector<EnvelopePoint>& envelope);

// Checks a path as the console accepts it: not empty, first point at time 0, times strictly
// ascending, temperatures above absolute zero. `where` names the source in messages.
void ValidatePath(const TTPath& path, const std::string& where);

// The document's models as JSON results: common fields plus each kind's own; `modelError` is the
// relative model error of the log-likelihood's Gaussian terms.
ojson ModelResults(const zorvThermalModel& model, double modelError = 0.0);

// What `kavra forward` prints: every model calculated on `path` and the path scored as an inverse
// run scores it (a passive model left uncalculated counts as 1.0), then each model's results.
ojson ForwardJson(KavraDocument& doc, const TTPath& path);

// The sample's "inverse" settings (searchMethod, subsegmentSpacing, endingCondition, numPaths).
void ReadInverseSettings(const json& v, KavraDocument& doc);

}  // namespace kavra::cli
