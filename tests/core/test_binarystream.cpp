/*
 * Checks that numbers are stored little-endian and come back unchanged, that going past a limit
 * throws StreamError, and that a file is replaced as a whole. BinaryWriter collects bytes and
 * BinaryReader walks them; the bytes carry no type marks, so reads must follow the order of the
 * writes. GuardRecord turns the exception into status 1, while WriteFileAtomically reports failure
 * as a non-empty text.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "core/BinaryStream.h"

using namespace kavra;

TEST(BinaryStreamTest, LittleEndianFieldsRoundTrip) {
    BinaryWriter w;
    w.WriteInt32(-2);
    w.WriteUInt32(0xA1B2C3D4u);
    w.WriteFloat64(1.5);
    w.WriteFloat32(-0.25f);
    w.WriteUInt8(7);
    w.WriteZeros(2);
    // The layout is fixed byte by byte, as a round trip alone would also pass with the wrong byte
    // order. For example, -2 is 0xFFFFFFFE, so FE comes first.
    const std::vector<std::uint8_t> expected{0xFE, 0xFF, 0xFF, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0,
                                             0,    0,    0xF8, 0x3F, 0,    0,    0x80, 0xBE, 7, 0, 0};
    ASSERT_EQ(w.Bytes(), expected);
    BinaryReader r(w.Bytes());
    EXPECT_EQ(r.ReadInt32(), -2);
    EXPECT_EQ(r.ReadUInt32(), 0xA1B2C3D4u);
    EXPECT_EQ(r.ReadFloat64(), 1.5);
    EXPECT_EQ(r.ReadFloat32(), -0.25f);
    EXPECT_EQ(r.ReadUInt8(), 7);
    r.Skip(2);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_THROW(r.ReadUInt8(), StreamError);
}

TEST(BinaryStreamTest, ShortReadThrowsAndGuardGivesOne) {
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    BinaryReader r(bytes);
    EXPECT_EQ(GuardRecord([&] { r.ReadInt32(); }), 1);
    BinaryReader r2(bytes);
    EXPECT_EQ(GuardRecord([&] { r2.ReadUInt8(); }), 0);
}

TEST(BinaryStreamTest, CountsAreCheckedAgainstWhatRemains) {
    BinaryWriter w;
    w.WriteInt32(3);
    w.WriteZeros(24);
    BinaryReader ok(w.Bytes());
    // Three items of 8 bytes fit the 24 remaining exactly; at 16 bytes each they would need 48, so
    // the count is refused before anything is sized by it.
    EXPECT_EQ(ok.ReadCount(8), 3);
    BinaryReader tooMany(w.Bytes());
    EXPECT_THROW(tooMany.ReadCount(16), StreamError);
}

TEST(BinaryStreamTest, WriterLimitFailsLikeAFullDisk) {
    // The first integer uses 4 of the 6 bytes; the second would end at 8.
    BinaryWriter w(6);
    w.WriteInt32(1);
    EXPECT_THROW(w.WriteInt32(2), StreamError);
}

TEST(BinaryStreamTest, AtomicWriteReplacesOrKeepsTheOldFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kavra_atomic_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "doc.kvr";
    const std::vector<std::uint8_t> first{1, 2, 3}, second{9};
    EXPECT_EQ(WriteFileAtomically(file, first), "");
    EXPECT_EQ(ReadFileBytes(file), first);
    EXPECT_EQ(WriteFileAtomically(file, second), "");
    EXPECT_EQ(ReadFileBytes(file), second);
    // A folder that does not exist: reported, nothing written.
    EXPECT_NE(WriteFileAtomically(dir / "missing" / "x.kvr", first), "");
    EXPECT_THROW(ReadFileBytes(dir / "missing.kvr"), StreamError);
    // Only doc.kvr may remain, so neither the replacements nor the failed write leave a temporary
    // file here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}
