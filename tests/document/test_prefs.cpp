/*
 * Round-trips the preferences record through a file on disk and probes what loading does with an
 * absent, shortened, corrupted or unreachable file. Each test gets a temporary folder of its own
 * and checks both the returned outcome and the record left in memory. The byte offsets follow a
 * fixed layout of 20 root bytes, 288 AFT bytes and 68 He bytes, so a change to the record format
 * has to change the numbers here too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/BinaryStream.h"
#include "document/Zorvprefs.h"

using namespace kavra;

namespace {

struct PrefsFileTest : ::testing::Test {
    // The random suffix keeps parallel test runs apart. `dir` must stay declared before `file`,
    // whose initializer reads it.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kavra_prefs_" + std::to_string(std::random_device{}()));
    std::filesystem::path file = dir / kPrefsFileName;
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PrefsFileTest, MissingFileGetsTheDefaultsIn376Bytes) {
    zorvPrefs prefs;
    const auto out = LoadPrefsFile(file, prefs);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.created);
    EXPECT_EQ(std::filesystem::file_size(file), 376u);
    // 20 bytes of root fields, then the AFT record at version 2.
    const auto bytes = ReadFileBytes(file);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[20], 2);
    EXPECT_EQ(bytes[20 + 288], 1);  // He record version
    zorvPrefs again;
    // A non-default value beforehand shows that loading overwrites the field instead of leaving it
    // alone.
    again.defaultMaxTime = 5;
    EXPECT_TRUE(LoadPrefsFile(file, again).ok);
    EXPECT_EQ(again, zorvPrefs{});
}

TEST_F(PrefsFileTest, ValuesRoundTrip) {
    zorvPrefs prefs;
    prefs.defaultMaxTime = 250;
    prefs.defaultMaxTemp = 180.5;
    prefs.aftPrefs.kparKind = -1;
    prefs.aftPrefs.lengthGOFMethod = 0;
    prefs.hePrefs.calibration = 4;
    prefs.hePrefs.otherMineral = 2;
    ASSERT_TRUE(SavePrefsFile(file, prefs).ok);
    zorvPrefs back;
    ASSERT_TRUE(LoadPrefsFile(file, back).ok);
    EXPECT_EQ(back, prefs);
}

TEST_F(PrefsFileTest, DamagedFilesFallBackToDefaultsForWhatWasNotRead) {
    zorvPrefs written;
    written.defaultMaxTime = 300;
    written.defaultMaxTemp = 150;
    written.hePrefs.radius = 60;
    BinaryWriter w;
    written.SaveToStream(w);
    const auto& full = w.Bytes();
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{3}, std::size_t{12}, std::size_t{20}, std::size_t{100}, std::size_t{375}}) {
        {
            // The inner scope closes the stream, so the bytes are on disk before the file is
            // loaded.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(full.data()), static_cast<std::streamsize>(cut));
        }
        zorvPrefs prefs;
        const auto out = LoadPrefsFile(file, prefs);
        EXPECT_FALSE(out.ok) << cut;
        EXPECT_FALSE(out.message.empty());
        // The time is complete once 12 bytes are there: cuts at 0 and 3 keep the default 100, cuts
        // from 12 up give 300.
        EXPECT_EQ(prefs.defaultMaxTime, cut >= 12 ? 300.0 : 100.0) << cut;
        // The He radius sits at bytes 316–323: read when the file reaches past it.
        EXPECT_EQ(prefs.hePrefs.radius, cut >= 324 ? 60.0 : 100.0) << cut;
    }
    // An absurd count inside the AFT record is refused before anything is allocated.
    std::vector<std::uint8_t> bad = full;
    // Offset 84 is the low byte and 87 the high byte, so the count becomes at least 0x7f0000ff,
    // over two billion entries.
    bad[20 + 4 * 9 + 8 * 2 + 4 + 8 + 0] = 0xff;  // loDef count low byte
    bad[20 + 4 * 9 + 8 * 2 + 4 + 8 + 3] = 0x7f;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    }
    zorvPrefs prefs;
    EXPECT_FALSE(LoadPrefsFile(file, prefs).ok);
}

TEST_F(PrefsFileTest, UnwritableFolderIsReportedNotFatal) {
    zorvPrefs prefs;
    // A plain file stands where the parent folder should be, so nothing can be created or opened
    // beneath it.
    std::ofstream(dir / "blocker") << "x";
    const auto out = LoadPrefsFile(dir / "blocker" / kPrefsFileName, prefs);
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.message.empty());
    EXPECT_EQ(prefs, zorvPrefs{});
}

}  // namespace
