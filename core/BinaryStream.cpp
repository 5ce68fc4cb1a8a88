/*
 * Turns numbers into little-endian bytes in memory and back, and moves whole buffers between
 * memory and disk. PutLE and GetLE settle the byte order of every multi-byte number; the writer
 * passes each field through Reserve before appending, and the reader fetches each field through
 * Take, which holds the bounds check and the position. Fields carry no tags, so they must be read
 * in the order and widths they were written. Stream errors throw StreamError, while
 * WriteFileAtomically reports failure as text.
 */
#include "core/BinaryStream.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavra {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

namespace {

// T must be 1, 4 or 8 bytes wide, since any other size falls back to a one-byte U. Shifting by
// value gives the same bytes on any host: int32 258 becomes 02 01 00 00.
template <typename T>
void PutLE(std::uint8_t* out, T value) {
    using U = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint8_t>>;
    U u;
    std::memcpy(&u, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

template <typename T>
T GetLE(const std::uint8_t* in) {
    using U = std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                 std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint8_t>>;
    U u = 0;
    // The byte is widened to U before the shift; as a promoted int it could not be shifted by 32
    // or more for an eight-byte value.
    for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    T value;
    std::memcpy(&value, &u, sizeof(T));
    return value;
}

}  // namespace

// Checks the limit and allocates nothing. Testing n first keeps limit_ - n from wrapping; with a
// limit of 10 and 8 bytes held, n = 4 gives 8 > 6 and throws. It runs before each append, so a
// refused field leaves no partial bytes.
void BinaryWriter::Reserve(std::size_t n) {
    if (n > limit_ || bytes_.size() > limit_ - n) throw StreamError("Stream write error");
}

void BinaryWriter::WriteInt32(std::int32_t v) {
    Reserve(4);
    std::uint8_t b[4];
    PutLE(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
}

void BinaryWriter::WriteInt64(std::int64_t v) {
    Reserve(8);
    std::uint8_t b[8];
    PutLE(b, v);
    bytes_.insert(bytes_.end(), b, b + 8);
}

void BinaryWriter::WriteUInt32(std::uint32_t v) {
    Reserve(4);
    std::uint8_t b[4];
    PutLE(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
}

void BinaryWriter::WriteFloat64(double v) {
    Reserve(8);
    std::uint8_t b[8];
    PutLE(b, v);
    bytes_.insert(bytes_.end(), b, b + 8);
}

void BinaryWriter::WriteFloat32(float v) {
    Reserve(4);
    std::uint8_t b[4];
    PutLE(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
}

void BinaryWriter::WriteUInt8(std::uint8_t v) {
    Reserve(1);
    bytes_.push_back(v);
}

void BinaryWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    Reserve(bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void BinaryWriter::WriteZeros(std::size_t count) {
    Reserve(count);
    bytes_.insert(bytes_.end(), count, 0);
}

// view_ can be built from owned_ only because owned_ is declared first; swapping the members would
// view a vector not yet constructed.
BinaryReader::BinaryReader(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)), view_(owned_) {}

BinaryReader::BinaryReader(std::span<const std::uint8_t> view) : view_(view) {}

// Comparing n with Remaining() avoids an overflow in pos_ + n. A failed take moves to the end, so
// later reads of one byte or more fail as well instead of resuming mid-record.
const std::uint8_t* BinaryReader::Take(std::size_t n) {
    if (n > Remaining()) {
        pos_ = view_.size();
        throw StreamError("Read beyond end of stream");
    }
    const std::uint8_t* p = view_.data() + pos_;
    pos_ += n;
    return p;
}

std::int32_t BinaryReader::ReadInt32() {
    return GetLE<std::int32_t>(Take(4));
}
std::int64_t BinaryReader::ReadInt64() {
    return GetLE<std::int64_t>(Take(8));
}
std::uint32_t BinaryReader::ReadUInt32() {
    return GetLE<std::uint32_t>(Take(4));
}
double BinaryReader::ReadFloat64() {
    return GetLE<double>(Take(8));
}
float BinaryReader::ReadFloat32() {
    return GetLE<float>(Take(4));
}
std::uint8_t BinaryReader::ReadUInt8() {
    return *Take(1);
}

void BinaryReader::ReadBytes(std::span<std::uint8_t> out) {
    const std::uint8_t* p = Take(out.size());
    if (!out.empty()) std::memcpy(out.data(), p, out.size());
}

void BinaryReader::Skip(std::size_t count) {
    Take(count);
}

void BinaryReader::RequireRemaining(std::size_t bytes) const {
    if (bytes > Remaining()) throw StreamError("Record count larger than the data that remains");
}

std::int32_t BinaryReader::ReadCount(std::size_t itemSize) {
    const std::int32_t n = ReadInt32();
    if (n < 0) throw StreamError("Negative record count");
    // Dividing avoids an overflow in n * itemSize: with 10 bytes left and 4-byte items, 10 / 4 =
    // 2, so a count of 3 is refused. An itemSize of 0 turns this check off.
    if (itemSize > 0 && static_cast<std::size_t>(n) > Remaining() / itemSize)
        throw StreamError("Record count larger than the data that remains");
    return n;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file, std::size_t maxBytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StreamError("Cannot open file " + file.string() + ": " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throw StreamError("Cannot read file " + file.string());
    // The size is checked before the vector is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(size) > maxBytes) throw StreamError("File too large: " + file.string());
    in.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw StreamError("Cannot read file " + file.string());
    return bytes;
}

const FileWriteOps& FileWriteOps::System() {
    static const FileWriteOps ops{
        [](int fd, const void* data, std::size_t size) { return static_cast<long>(::write(fd, data, size)); },
        [](int fd) { return ::fsync(fd); }, [](int fd) { return ::close(fd); },
        [](const char* folder) { return ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }};
    return ops;
}

namespace {

// The file a path names once symbolic links are followed; the path itself when it is none.
std::filesystem::path ResolveLinks(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    // Renaming over a link would replace the link itself, so the chain is followed here first. A
    // relative link counts from the folder that holds it: /a/f pointing to ../b/g gives /a/../b/g.
    // The cap of 40 hops ends a circular chain.
    fs::path target = file;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

std::string Errno(int e) {
    return std::strerror(e);
}

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                const FileWriteOps& ops, std::string* warning) {
    namespace fs = std::filesystem;
    const fs::path target = ResolveLinks(file);
    std::random_device rd;
    fs::path tmp = target;
    tmp += ".tmp" + std::to_string(rd() % 1000000);

    // O_EXCL makes a name clash an error instead of overwriting an existing file. tmp lies in the
    // target's own folder, since rename cannot cross file systems.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return "Cannot create " + tmp.string() + ": " + Errno(errno);
    // e is passed by value, before close and unlink can change errno. closeFd is false once close
    // has been called, because the descriptor number may already be in use again.
    auto fail = [&](const std::string& what, int e, bool closeFd) {
        if (closeFd) ops.close(fd);
        ::unlink(tmp.c_str());
        return what + ": " + Errno(e);
    };
    // The document keeps the permissions (and, where allowed, the owner) it had.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return fail("Cannot set the permissions of " + tmp.string(), errno, true);
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long n = ops.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the data, so done moves on by n. A return of 0 sets no
        // errno and is reported as a full disk rather than retried for ever.
        if (n <= 0) return fail("Cannot write " + file.string(), n == 0 ? ENOSPC : errno, true);
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (ops.fsync(fd) != 0) return fail("Cannot write " + file.string(), errno, true);
    if (ops.close(fd) != 0) return fail("Cannot write " + file.string(), errno, false);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail("Cannot replace " + file.string(), errno, false);
    // The file is replaced now. The rename itself lasts once the folder is synced; where that
    // cannot be done the save still succeeded, only its durability is unconfirmed.
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    auto unconfirmed = [&](int e) {
        if (warning)
            *warning = file.string() + " was saved, but its folder could not be synced (" + Errno(e) +
                       "): the new file may not be on the disk yet.";
        return std::string();
    };
    const int dir = ops.openFolder(folder.c_str());
    if (dir < 0) return unconfirmed(errno);
    const int synced = ops.fsync(dir);
    // Saved at once, because the close that follows may overwrite errno.
    const int syncError = errno;
    ::close(dir);
    if (synced != 0) return unconfirmed(syncError);
    // Cleared only here; when the save fails, the caller's text is left as it was.
    if (warning) warning->clear();
    return {};
}

}  // namespace kavra
