#pragma once
// Byte streams over files, banks and (registered by other libraries) network protocols.
//
// Numbers are read and written little-endian whatever the host, which is what the
// "littleendian::" prefix asks for; the prefix is accepted and stripped. Text lines end at LF,
// a CR just before it is dropped, and written lines end with CR LF. Strings are 8-bit on the
// stream (see runtime/text.h). Reading past the end throws StreamReadError; a failed write
// throws StreamWriteError.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rt {

class Bank;

class StreamReadError : public std::runtime_error {
public:
    StreamReadError() : std::runtime_error("Error reading from stream") {}
};

class StreamWriteError : public std::runtime_error {
public:
    StreamWriteError() : std::runtime_error("Error writing to stream") {}
};

class Stream {
public:
    virtual ~Stream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual size_t read(void* buffer, size_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual size_t write(const void* buffer, size_t count) = 0;
    virtual bool eof() = 0;
    // Position and size in bytes, -1 where the stream has none.
    virtual int64_t pos() { return -1; }
    virtual int64_t size() { return -1; }
    // Moves to an absolute position; returns the new position, -1 where it cannot seek.
    virtual int64_t seek(int64_t /*position*/) { return -1; }
    virtual void flush() {}
    virtual void close() {}

    // Exact reads and writes: throw StreamReadError / StreamWriteError when short.
    void readBytes(void* buffer, size_t count);
    void writeBytes(const void* buffer, size_t count);

    uint8_t readByte();
    int16_t readShort();
    int32_t readInt();
    int64_t readLong();
    float readFloat();
    double readDouble();
    // count bytes as text, each byte one character.
    std::string readString(size_t count);
    // Up to the next LF (consumed) or the end; one CR before the LF is dropped. At the end of
    // the stream it returns what is left, possibly "".
    std::string readLine();

    void writeByte(uint8_t value);
    void writeShort(int16_t value);
    void writeInt(int32_t value);
    void writeLong(int64_t value);
    void writeFloat(float value);
    void writeDouble(double value);
    // The text's characters as bytes (low 8 bits each), with no length and no line end.
    void writeString(std::string_view text);
    // The text followed by CR LF.
    void writeLine(std::string_view text);
};

// A stream over a file of the file system.
class FileStream : public Stream {
public:
    // Opens path for reading and/or writing; a write-only open creates or empties the file.
    // Null when the file cannot be opened or is not a regular file (a folder, a device, a
    // FIFO); finding that out never blocks.
    static std::shared_ptr<FileStream> open(const std::string& path, bool readable, bool writeable);
    ~FileStream() override;

    size_t read(void* buffer, size_t count) override;
    size_t write(const void* buffer, size_t count) override;
    bool eof() override;
    int64_t pos() override;
    int64_t size() override;
    int64_t seek(int64_t position) override;
    void flush() override;
    void close() override;

private:
    explicit FileStream(std::FILE* file) : file_(file) {}
    std::FILE* file_;
    std::unique_ptr<char[]> buffer_;  // the file's stdio buffer, outliving it
};

// A stream over a bank: reads stop at the bank's end, writes grow it.
class BankStream : public Stream {
public:
    explicit BankStream(std::shared_ptr<Bank> bank) : bank_(std::move(bank)) {}

    size_t read(void* buffer, size_t count) override;
    size_t write(const void* buffer, size_t count) override;
    bool eof() override;
    int64_t pos() override { return static_cast<int64_t>(pos_); }
    int64_t size() override;
    int64_t seek(int64_t position) override;

    const std::shared_ptr<Bank>& bank() const { return bank_; }

private:
    std::shared_ptr<Bank> bank_;
    size_t pos_ = 0;
};

// Opens "protocol::rest" urls; registered by the libraries that bring a protocol.
using StreamFactory =
    std::function<std::shared_ptr<Stream>(std::string_view rest, bool readable, bool writeable)>;
void registerStreamProtocol(std::string_view protocol, StreamFactory factory);

// Opens a url: "littleendian::" is stripped, a registered "protocol::" goes to its factory,
// anything else is a file path. Null when it cannot be opened; never throws.
std::shared_ptr<Stream> openStream(std::string_view url, bool readable, bool writeable);
inline std::shared_ptr<Stream> readStream(std::string_view url) { return openStream(url, true, false); }
inline std::shared_ptr<Stream> writeStream(std::string_view url) { return openStream(url, false, true); }

}  // namespace rt
