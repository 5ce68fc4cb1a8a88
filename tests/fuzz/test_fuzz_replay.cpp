// Replays every input the fuzz targets ever tripped on (tests/data/fuzz/<target>/) and their seeds
// through the same reader entries, on the regular build: each must be read without a crash or an
// escaping exception (the sanitizer build also checks memory and undefined behaviour).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"

namespace {

using kavra::fuzz::Entry;

std::vector<Entry> AllEntries() {
    const auto core = kavra::fuzz::CoreEntries();
    std::vector<Entry> all(core.begin(), core.end());
    all.push_back(kavra::fuzz::kSampleJsonEntry);
    return all;
}

std::vector<std::filesystem::path> InputsOf(std::string_view target) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path root(KAVRA_SOURCE_DIR);
    for (const auto& dir : {root / "tests/data/fuzz" / target, root / "fuzz/seeds" / target}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<Entry> {};

TEST_P(FuzzReplay, EveryKeptInputIsReadSafely) {
    const Entry entry = GetParam();
    for (const auto& file : InputsOf(entry.name)) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(entry.read(bytes)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay, ::testing::ValuesIn(AllEntries()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every reader has a target and every kept input a reader: a folder nobody replays is a mistake.
TEST(FuzzReplayFolders, EachFolderBelongsToAReader) {
    const auto entries = AllEntries();
    for (const char* base : {"tests/data/fuzz", "fuzz/seeds"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(KAVRA_SOURCE_DIR) / base, ec)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const Entry& x) { return x.name == name; }))
                << base << "/" << name;
        }
    }
}

}  // namespace
