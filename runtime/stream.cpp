#include "runtime/stream.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/bank.h"
#include "runtime/text.h"

namespace rt {

void Stream::readBytes(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const size_t got = read(out, count);
        if (got == 0) throw StreamReadError();
        out += got;
        count -= got;
    }
}

void Stream::writeBytes(const void* buffer, size_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const size_t put = write(in, count);
        if (put == 0) throw StreamWriteError();
        in += put;
        count -= put;
    }
}

namespace {

template <typename Unsigned>
Unsigned readLittle(Stream& stream) {
    uint8_t bytes[sizeof(Unsigned)];
    stream.readBytes(bytes, sizeof bytes);
    Unsigned value = 0;
    for (size_t k = sizeof bytes; k-- > 0;) value = static_cast<Unsigned>((value << 8) | bytes[k]);
    return value;
}

template <typename Unsigned>
void writeLittle(Stream& stream, Unsigned value) {
    uint8_t bytes[sizeof(Unsigned)];
    for (size_t k = 0; k < sizeof bytes; ++k) bytes[k] = static_cast<uint8_t>(value >> (8 * k));
    stream.writeBytes(bytes, sizeof bytes);
}

template <typename To, typename From>
To bitCast(From from) {
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

}  // namespace

uint8_t Stream::readByte() { return readLittle<uint8_t>(*this); }
int16_t Stream::readShort() { return static_cast<int16_t>(readLittle<uint16_t>(*this)); }
int32_t Stream::readInt() { return static_cast<int32_t>(readLittle<uint32_t>(*this)); }
int64_t Stream::readLong() { return static_cast<int64_t>(readLittle<uint64_t>(*this)); }
float Stream::readFloat() { return bitCast<float>(readLittle<uint32_t>(*this)); }
double Stream::readDouble() { return bitCast<double>(readLittle<uint64_t>(*this)); }

std::string Stream::readString(size_t count) {
    std::string bytes(count, '\0');
    readBytes(bytes.data(), count);
    return latin1ToText(bytes);
}

std::string Stream::readLine() {
    std::string bytes;
    uint8_t c;
    while (read(&c, 1) == 1 && c != '\n') bytes.push_back(static_cast<char>(c));
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    return latin1ToText(bytes);
}

void Stream::writeByte(uint8_t value) { writeLittle<uint8_t>(*this, value); }
void Stream::writeShort(int16_t value) { writeLittle(*this, static_cast<uint16_t>(value)); }
void Stream::writeInt(int32_t value) { writeLittle(*this, static_cast<uint32_t>(value)); }
void Stream::writeLong(int64_t value) { writeLittle(*this, static_cast<uint64_t>(value)); }
void Stream::writeFloat(float value) { writeLittle(*this, bitCast<uint32_t>(value)); }
void Stream::writeDouble(double value) { writeLittle(*this, bitCast<uint64_t>(value)); }

void Stream::writeString(std::string_view text) {
    const std::string bytes = textToLatin1(text);
    writeBytes(bytes.data(), bytes.size());
}

void Stream::writeLine(std::string_view text) {
    writeString(text);
    writeBytes("\r\n", 2);
}

// ---- FileStream -------------------------------------------------------------------------------

std::shared_ptr<FileStream> FileStream::open(const std::string& path, bool readable, bool writeable) {
    if (!readable && !writeable) return nullptr;
    // Only regular files open, and finding out must not block: a FIFO without a writer (or
    // reader) would hold a plain open forever, and a folder or device is no file to load or
    // save. So the name is opened without blocking, the open descriptor is checked, and only
    // then does it block again like any file. A write-only open creates the file if need be
    // and empties it once it is known to be a regular file.
    int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    flags |= readable && writeable ? O_RDWR : readable ? O_RDONLY : O_WRONLY | O_CREAT;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // O_NONBLOCK is the descriptor's one status flag: clearing them all makes it block again.
    if (!regular || ::fcntl(fd, F_SETFL, 0) != 0 || (!readable && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    const char* mode = readable && writeable ? "r+b" : readable ? "rb" : "wb";
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    auto stream = std::shared_ptr<FileStream>(new FileStream(file));
    // A buffer of the size the C library would choose from the file's block size (that size
    // where it is below BUFSIZ, else BUFSIZ), given here so that it need not ask the system for
    // that size again on the first read or write.
    const size_t buffer_size = info.st_blksize > 0 && info.st_blksize < BUFSIZ
                                   ? static_cast<size_t>(info.st_blksize)
                                   : static_cast<size_t>(BUFSIZ);
    stream->buffer_.reset(new char[buffer_size]);
    std::setvbuf(file, stream->buffer_.get(), _IOFBF, buffer_size);
    return stream;
}

FileStream::~FileStream() { close(); }

size_t FileStream::read(void* buffer, size_t count) {
    return file_ ? std::fread(buffer, 1, count, file_) : 0;
}

size_t FileStream::write(const void* buffer, size_t count) {
    return file_ ? std::fwrite(buffer, 1, count, file_) : 0;
}

bool FileStream::eof() {
    if (!file_) return true;
    const int c = std::fgetc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
}

int64_t FileStream::pos() { return file_ ? static_cast<int64_t>(std::ftell(file_)) : -1; }

int64_t FileStream::size() {
    if (!file_) return -1;
    // The file's own size once buffered writes are out: asking costs one call, where seeking to
    // the end and back would also read and drop a buffer. Only writes waiting in the buffer are
    // flushed: flushing a stream that is reading moves the descriptor back to the read position
    // and throws away what was read ahead, which the next read would fetch again.
    struct stat info {};
    if ((__fpending(file_) == 0 || std::fflush(file_) == 0) &&
        ::fstat(::fileno(file_), &info) == 0 && S_ISREG(info.st_mode))
        return static_cast<int64_t>(info.st_size);
    const long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
    return end;
}

int64_t FileStream::seek(int64_t position) {
    if (!file_ || position < 0 || std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0)
        return -1;
    return position;
}

void FileStream::flush() {
    if (file_) std::fflush(file_);
}

void FileStream::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

// ---- BankStream -------------------------------------------------------------------------------

size_t BankStream::read(void* buffer, size_t count) {
    if (!bank_ || pos_ >= bank_->size()) return 0;
    const size_t got = std::min(count, bank_->size() - pos_);
    std::memcpy(buffer, bank_->data() + pos_, got);
    pos_ += got;
    return got;
}

size_t BankStream::write(const void* buffer, size_t count) {
    if (!bank_) return 0;
    if (pos_ + count > bank_->size()) bank_->resize(pos_ + count);
    if (count > 0) std::memcpy(bank_->data() + pos_, buffer, count);
    pos_ += count;
    return count;
}

bool BankStream::eof() { return !bank_ || pos_ >= bank_->size(); }

int64_t BankStream::size() { return bank_ ? static_cast<int64_t>(bank_->size()) : -1; }

int64_t BankStream::seek(int64_t position) {
    if (!bank_ || position < 0) return -1;
    pos_ = std::min(static_cast<size_t>(position), bank_->size());
    return static_cast<int64_t>(pos_);
}

// ---- Opening urls -----------------------------------------------------------------------------

namespace {

struct Protocols {
    std::mutex mutex;
    std::map<std::string, StreamFactory, std::less<>> factories;
};

Protocols& protocols() {
    static Protocols instance;
    return instance;
}

}  // namespace

void registerStreamProtocol(std::string_view protocol, StreamFactory factory) {
    auto& registry = protocols();
    std::lock_guard lock(registry.mutex);
    registry.factories[toLower(protocol)] = std::move(factory);
}

std::shared_ptr<Stream> openStream(std::string_view url, bool readable, bool writeable) {
    constexpr std::string_view kLittleEndian = "littleendian::";
    if (url.size() >= kLittleEndian.size() &&
        equalsIgnoreCase(url.substr(0, kLittleEndian.size()), kLittleEndian))
        url.remove_prefix(kLittleEndian.size());
    if (const size_t marker = url.find("::"); marker != std::string_view::npos) {
        StreamFactory factory;
        {
            auto& registry = protocols();
            std::lock_guard lock(registry.mutex);
            auto found = registry.factories.find(toLower(url.substr(0, marker)));
            if (found != registry.factories.end()) factory = found->second;
        }
        if (factory) {
            try {
                return factory(url.substr(marker + 2), readable, writeable);
            } catch (const std::exception&) {
                return nullptr;
            }
        }
    }
    return FileStream::open(std::string(url), readable, writeable);
}

}  // namespace rt
