// Saving never damages the previous file: a save that fails at any byte, at its sync or at its
// close leaves the old document byte for byte; links are written through and permissions kept.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/BinaryStream.h"
#include "document/DocumentFile.h"
#include "document/NewModels.h"
#include "ro/Zorvrothermalmodel.h"

using namespace kavra;
namespace fs = std::filesystem;

namespace {

// A randomly named directory that lives as long as the object. Each test makes its own, so
// whatever Entries counts was put there by that test.
struct Folder {
    fs::path path;
    Folder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("kavra_save_" + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~Folder() {
        // The error_code overload reports a failed removal instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::size_t Entries() const {
        // Counts direct children only; a subfolder is one entry whatever it holds.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
};

// Only the middle temperature varies between calls, so documents built with 90 and 140 have the
// same structure but different bytes.
std::vector<std::uint8_t> DocumentBytes(double hotTemperature) {
    KavraDocument doc;
    doc.StorePath({{0, 20}, {60, hotTemperature}, {120, 40}});
    zorvPrefs prefs;
    doc.AddModel(MakeNewAFTModel(prefs));
    doc.AddModel(MakeNewHeModel(prefs));
    doc.AddModel(std::make_unique<zorvRoThermalModel>());
    BinaryWriter out;
    std::string problem;
    // EXPECT is needed here because ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(WriteDocument(doc, out, problem), 0) << problem;
    return out.Bytes();
}

TEST(AtomicSaveTest, AFailureAtAnyByteKeepsThePreviousDocument) {
    Folder dir;
    const fs::path file = dir.path / "sample.kvr";
    const std::vector<std::uint8_t> previous = DocumentBytes(90), next = DocumentBytes(140);
    ASSERT_NE(previous, next);
    ASSERT_EQ(WriteFileAtomically(file, previous), "");

    // The disk fills up after k bytes of the new document, for every k.
    for (std::size_t k = 0; k < next.size(); ++k) {
        // Each round starts from the real system calls and replaces just one, so the rest of the
        // save really happens on disk.
        FileWriteOps ops = FileWriteOps::System();
        std::size_t written = 0;
        // Lets exactly k bytes through. A call that crosses the limit is shortened, which is a
        // legal partial write, so the saver must call again for the rest and gets the error then.
        // With k = 10 and a first call of 100 bytes, 10 are written and the next call returns -1.
        // With k = 0 the first call fails.
        ops.write = [&](int fd, const void* data, std::size_t size) -> long {
            if (written >= k) {
                errno = ENOSPC;
                return -1;
            }
            const long n = static_cast<long>(::write(fd, data, std::min(size, k - written)));
            if (n > 0) written += static_cast<std::size_t>(n);
            return n;
        };
        const std::string why = WriteFileAtomically(file, next, ops);
        ASSERT_NE(why.find(std::strerror(ENOSPC)), std::string::npos) << "at byte " << k << ": " << why;
        ASSERT_EQ(ReadFileBytes(file), previous) << "at byte " << k;
        // The one entry is the document itself.
        ASSERT_EQ(dir.Entries(), 1u) << "a temporary file was left at byte " << k;
    }

    // A sync or a close that fails (the data may never reach the disk) is a failed save too.
    struct Case {
        const char* name;
        bool failSync, failClose;
    } cases[] = {{"sync", true, false}, {"close", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileWriteOps ops = FileWriteOps::System();
        // With failSync set the very first sync fails, which is the file's own and comes before
        // the folder's.
        ops.fsync = [&](int fd) {
            if (c.failSync) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
        ops.close = [&](int fd) {
            ::close(fd);
            // The descriptor has already been closed for real, so the simulated failure leaks
            // nothing. errno is set after that call because the call could change it.
            if (c.failClose) {
                errno = EIO;
                return -1;
            }
            return 0;
        };
        const std::string why = WriteFileAtomically(file, next, ops);
        EXPECT_NE(why.find(std::strerror(EIO)), std::string::npos) << why;
        EXPECT_EQ(ReadFileBytes(file), previous);
        EXPECT_EQ(dir.Entries(), 1u);
    }

    // And one that succeeds replaces it.
    EXPECT_EQ(WriteFileAtomically(file, next), "");
    EXPECT_EQ(ReadFileBytes(file), next);
    EXPECT_EQ(dir.Entries(), 1u);
}

TEST(AtomicSaveTest, SyncsTheFileBeforeItReplacesTheOldOne) {
    Folder dir;
    const fs::path file = dir.path / "sample.kvr";
    const std::vector<std::uint8_t> bytes = DocumentBytes(90);
    FileWriteOps ops = FileWriteOps::System();
    std::vector<std::string> calls;
    // Notes what is being synced: a folder, or a file with its size at that moment. A sync made
    // before all bytes were written would show a smaller size.
    ops.fsync = [&](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        calls.push_back(S_ISDIR(st.st_mode) ? "folder" : "file " + std::to_string(st.st_size));
        return ::fsync(fd);
    };
    ops.close = [&](int fd) {
        calls.push_back("close");
        return ::close(fd);
    };
    ASSERT_EQ(WriteFileAtomically(file, bytes, ops), "");
    // The order is the rule under test: the complete file is synced, then closed, and the folder
    // is synced last. Just one close is expected through this hook, so a second one would fail the
    // comparison.
    const std::vector<std::string> expected{"file " + std::to_string(bytes.size()), "close", "folder"};
    EXPECT_EQ(calls, expected);
}

TEST(AtomicSaveTest, WritesThroughALinkAndKeepsThePermissions) {
    Folder dir;
    fs::create_directories(dir.path / "store");
    const fs::path target = dir.path / "store" / "real.kvr";
    const fs::path link = dir.path / "link.kvr";
    ASSERT_EQ(WriteFileAtomically(target, DocumentBytes(90)), "");
    // The mode is changed after the first save, so the second save has to take it over from the
    // existing target.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link text is relative and resolves against the link's own folder, not the working
    // directory.
    fs::create_symlink(fs::path("store") / "real.kvr", link);

    const std::vector<std::uint8_t> next = DocumentBytes(140);
    ASSERT_EQ(WriteFileAtomically(link, next), "");
    // symlink_status looks at the link itself; status would follow it and describe the target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(ReadFileBytes(target), next);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Looks in the target's folder, where a leftover temporary file beside the real one would
    // raise the count to 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "store"), fs::directory_iterator()), 1);
}

}  // namespace
