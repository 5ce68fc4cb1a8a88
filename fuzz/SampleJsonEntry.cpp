#include <exception>

#include "cli/Sample.h"
#include "fuzz/FuzzEntries.h"

namespace kavra::fuzz {

void ReadSampleJsonBytes(Bytes data) {
    // Files a description may name, beside it: the example imports and two of the seeds.
    static const bool files = [] {
        const std::filesystem::path src(KAVRA_SOURCE_DIR);
        const std::pair<std::filesystem::path, const char*> copies[] = {
            {src / "examples/apatite-lengths.txt", "apatite-lengths.txt"},
            {src / "examples/apatite-ages.txt", "apatite-ages.txt"},
            {src / "fuzz/seeds/zoning_import/header-crlf.txt", "example-zoning.txt"},
            {src / "fuzz/seeds/path_import/long-history.txt", "example-history.txt"},
        };
        for (const auto& [from, name] : copies) {
            std::error_code ec;
            std::filesystem::copy_file(from, ScratchFolder() / name, std::filesystem::copy_options::overwrite_existing,
                                       ec);
        }
        return true;
    }();
    (void)files;
    const auto file = WriteScratch("sample.json", data);
    try {
        // As `kavra forward` and `kavra convert` read a sample description.
        (void)cli::LoadSampleJson(file);
    } catch (const std::exception&) {
        // kavra reports these with exit status 1 or 2; anything else escaping is a fault.
    }
}

}  // namespace kavra::fuzz
