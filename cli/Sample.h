#pragma once
// A sample description (JSON) read into a document, as the desktop would hold it.

#include <memory>

#include "cli/CliSupport.h"
#include "docs/KavraDocument.h"

namespace kavra::cli {

struct LoadedSample {
    std::unique_ptr<KavraDocument> document;
    SampleContext context;
};

LoadedSample LoadSampleJson(const std::filesystem::path& file);
// Reads a sample from .json (or, once documents exist, .kvr) by the file ending.
LoadedSample LoadSample(const std::filesystem::path& file);

// Checks a path as the console accepts it: not empty, first point at time 0, times strictly
// ascending, temperatures above absolute zero. `where` names the source in messages.
void ValidatePath(const TTPath& path, const std::string& where);

// The document's models as JSON results: common fields plus each kind's own.
ojson ModelResults(const zorvThermalModel& model);

}  // namespace kavra::cli
