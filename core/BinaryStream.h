#pragma once
// Little-endian binary records: the raw field-by-field form of documents and preferences.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavra {

// A stream could not deliver or take the bytes a record needs. Record readers let it escape;
// each record's LoadFromStream/SaveToStream turns it into the result 1.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes into a growing byte buffer; files are written from the buffer in one piece.
class BinaryWriter {
public:
    BinaryWriter() = default;
    // Tests use a limit to make a write fail part-way, as a full disk would.
    explicit BinaryWriter(std::size_t limit) : limit_(limit) {}

    void WriteInt32(std::int32_t v);
    void WriteInt64(std::int64_t v);
    void WriteUInt32(std::uint32_t v);
    void WriteFloat64(double v);
    void WriteFloat32(float v);
    void WriteUInt8(std::uint8_t v);
    void WriteBool(bool v) { WriteUInt8(v ? 1 : 0); }
    void WriteBytes(std::span<const std::uint8_t> bytes);
    void WriteZeros(std::size_t count);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }
    std::size_t Size() const { return bytes_.size(); }

private:
    void Reserve(std::size_t n);
    std::vector<std::uint8_t> bytes_;
    std::size_t limit_ = static_cast<std::size_t>(-1);
};

// Reads from a byte buffer it owns or views. Every read past the end throws StreamError, and
// counts read from a file can be checked against what remains before anything is allocated.
class BinaryReader {
public:
    explicit BinaryReader(std::vector<std::uint8_t> bytes);
    explicit BinaryReader(std::span<const std::uint8_t> view);
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    std::int32_t ReadInt32();
    std::int64_t ReadInt64();
    std::uint32_t ReadUInt32();
    double ReadFloat64();
    float ReadFloat32();
    std::uint8_t ReadUInt8();
    bool ReadBool() { return ReadUInt8() != 0; }
    void ReadBytes(std::span<std::uint8_t> out);
    void Skip(std::size_t count);

    // A count of items of itemSize bytes each, read from the file: negative or larger than the
    // bytes that remain is a read error.
    std::int32_t ReadCount(std::size_t itemSize);
    void RequireRemaining(std::size_t bytes) const;

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return view_.size() - pos_; }
    bool AtEnd() const { return pos_ >= view_.size(); }

private:
    const std::uint8_t* Take(std::size_t n);
    std::vector<std::uint8_t> owned_;
    std::span<const std::uint8_t> view_;
    std::size_t pos_ = 0;
};

// Whole-file helpers. ReadFileBytes refuses files larger than maxBytes.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file, std::size_t maxBytes = std::size_t{1} << 30);
// The system calls the atomic writer makes, so that a test can make a save fail anywhere (a full
// disk at any byte, a failing sync or close). Each behaves as its POSIX namesake.
struct FileWriteOps {
    std::function<long(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    // open(folder, O_RDONLY | O_DIRECTORY): the folder whose entry the rename changed.
    std::function<int(const char* folder)> openFolder;
    // The calls of the system itself.
    static const FileWriteOps& System();
};

// Writes to a temporary file beside the target, syncs it, and renames it over the target, then
// syncs the folder: a failed or interrupted save never damages the previous file. A symbolic link
// is written through to its target, and the target keeps its permissions. Returns an empty
// string on success, else the reason. Once the rename is done the file is replaced: a folder that
// cannot then be opened or synced (some file systems refuse it) is no failure, only a `warning`
// that the new file may not yet be on the disk.
std::string WriteFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                const FileWriteOps& ops = FileWriteOps::System(), std::string* warning = nullptr);

}  // namespace kavra

namespace kavra {

// The record convention: 0 when the record was written or read whole, 1 when the stream failed.
template <typename F>
std::int32_t GuardRecord(F&& body) {
    try {
        body();
        return 0;
    } catch (const StreamError&) {
        return 1;
    }
}

}  // namespace kavra
