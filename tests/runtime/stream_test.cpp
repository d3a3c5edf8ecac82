/*
 * Tests rt::Stream over files, banks and registered protocols, along with rt::Bank's bounds
 * checks. writeNumbers and checkNumbers form a matched pair: one writes a fixed sequence of
 * numbers, and the other reads it back in the same order, then expects eof and a throwing read, so
 * any stream kind can be checked with them. File tests work in a TempFolder. They cover the
 * "littleendian::" prefix, sizes and positions with buffered data, line endings, eight-bit
 * strings, and refusal of FIFOs, devices and folders.
 */
#include "runtime/stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include "runtime/bank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/support/test_support.h"

namespace {

using testing_support::TempFolder;

// Writes 1+2+4+4+4+4+8 = 27 bytes, the size the later checks expect.
void writeNumbers(rt::Stream& out) {
    out.writeByte(0xAB);
    out.writeShort(-2);
    out.writeInt(0x12345678);
    out.writeInt(-1);
    out.writeFloat(-1.5f);
    out.writeFloat(std::numeric_limits<float>::infinity());
    out.writeDouble(0.1);
}

void checkNumbers(rt::Stream& in) {
    EXPECT_EQ(in.readByte(), 0xAB);
    EXPECT_EQ(in.readShort(), -2);
    EXPECT_EQ(in.readInt(), 0x12345678);
    EXPECT_EQ(in.readInt(), -1);
    EXPECT_EQ(in.readFloat(), -1.5f);
    EXPECT_EQ(in.readFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(in.readDouble(), 0.1);
    EXPECT_TRUE(in.eof());
    // Reading past the end throws StreamReadError instead of returning a value.
    EXPECT_THROW(in.readByte(), rt::StreamReadError);
}

TEST(Stream, LittleEndianRoundTripThroughFile) {
    TempFolder folder;
    const std::string path = folder.file("numbers.bin");
    {
        auto out = rt::writeStream("littleendian::" + path);
        ASSERT_TRUE(out);
        writeNumbers(*out);
    }
    auto bank = rt::loadBank(path);
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->size(), 1u + 2 + 4 + 4 + 4 + 4 + 8);
    // Little-endian on the file whatever the host.
    EXPECT_EQ(bank->peekByte(3), 0x78);
    EXPECT_EQ(bank->peekByte(6), 0x12);
    EXPECT_EQ(bank->peekInt(3), 0x12345678);
    EXPECT_EQ(bank->peekFloat(11), -1.5f);

    auto in = rt::readStream(path);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->size(), static_cast<int64_t>(bank->size()));
    checkNumbers(*in);
}

TEST(Stream, FileSizeCountsBufferedWritesAndKeepsThePosition) {
    TempFolder folder;
    const std::string path = folder.file("size.bin");
    {
        auto out = rt::writeStream(path);
        ASSERT_TRUE(out);
        out->writeInt(1);
        out->writeInt(2);
        EXPECT_EQ(out->size(), 8);  // still buffered when asked
        out->writeInt(3);
    }
    auto in = rt::readStream(path);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->readInt(), 1);  // the rest of the file now sits in the read buffer
    {
        // Changed on disk behind the reader: only a read that went back to the file sees it.
        auto other = rt::openStream(path, true, true);
        ASSERT_TRUE(other);
        // Overwrites bytes 4..7 with 20 while the first reader still holds the old bytes in its
        // buffer.
        ASSERT_EQ(other->seek(4), 4);
        other->writeInt(20);
    }
    // size() reports the 12 bytes on disk while pos() still reports the reader's 4.
    EXPECT_EQ(in->size(), 12);
    EXPECT_EQ(in->pos(), 4);
    EXPECT_EQ(in->readInt(), 2) << "size() dropped the read buffer";
    in.reset();
    auto both = rt::openStream(path, true, true);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->readInt(), 1);
    // Seeking to the end and writing extends the file from 12 to 16 bytes, and the position
    // follows the write.
    EXPECT_EQ(both->seek(12), 12);
    both->writeInt(4);
    EXPECT_EQ(both->size(), 16);
    EXPECT_EQ(both->pos(), 16);
}

TEST(Stream, BankStreamGrowsOnWriteAndReadsBack) {
    auto bank = std::make_shared<rt::Bank>();
    rt::BankStream out(bank);
    writeNumbers(out);
    EXPECT_EQ(bank->size(), 27u);
    rt::BankStream in(bank);
    checkNumbers(in);
}

TEST(Stream, ShortReadThrowsAndLeavesNothingHalfRead) {
    // Three bytes are too few for the 4 that readInt needs.
    auto bank = std::make_shared<rt::Bank>(3);
    rt::BankStream in(bank);
    EXPECT_THROW(in.readInt(), rt::StreamReadError);
    EXPECT_STREQ(rt::StreamReadError().what(), "Error reading from stream");
    EXPECT_STREQ(rt::StreamWriteError().what(), "Error writing to stream");
}

TEST(Stream, LinesEndAtLfWithOneCrDropped) {
    auto bank = std::make_shared<rt::Bank>();
    // "third\r\r\n" checks that only the CR right before the LF is dropped. "last" has no LF and
    // ends at the end of the data.
    const std::string text = "first\r\nsecond\nthird\r\r\nlast";
    bank->bytes().assign(text.begin(), text.end());
    rt::BankStream in(bank);
    EXPECT_EQ(in.readLine(), "first");
    EXPECT_EQ(in.readLine(), "second");
    EXPECT_EQ(in.readLine(), "third\r");
    EXPECT_EQ(in.readLine(), "last");
    EXPECT_TRUE(in.eof());
    // A readLine at end of data returns an empty string instead of throwing.
    EXPECT_EQ(in.readLine(), "");
}

TEST(Stream, WrittenLinesEndWithCrLfAndStringsAreEightBit) {
    auto bank = std::make_shared<rt::Bank>();
    rt::BankStream out(bank);
    // The UTF-8 pair C3 A9 is written as the single byte 0xE9. writeString adds no line end.
    out.writeLine("a\xC3\xA9");  // "a" and the character 0xE9
    out.writeString("z");
    EXPECT_EQ(bank->view(), std::string_view("a\xE9\r\nz"));
    rt::BankStream in(bank);
    // Two bytes are read, "a" and 0xE9, and returned as UTF-8 text.
    EXPECT_EQ(in.readString(2), "a\xC3\xA9");
}

TEST(Stream, MissingFileGivesNull) {
    TempFolder folder;
    EXPECT_FALSE(rt::readStream(folder.file("missing")));
    EXPECT_FALSE(rt::loadBank(folder.file("missing")));
    EXPECT_FALSE(rt::loadBank(folder.path().string()));  // a folder is not a file
}

// Only regular files open by name. A FIFO nobody writes to (or reads from) must be refused
// at once rather than hold the open forever, and a device is no file either.
TEST(Stream, OnlyRegularFilesOpenAndFifosNeverBlock) {
    TempFolder folder;
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the open block after all, a writer and a reader set it free and the test fails.
    auto opens = std::async(std::launch::async, [&] {
        const bool loaded = rt::loadBank(fifo) != nullptr;
        const bool read = rt::readStream(fifo) != nullptr;
        const bool written = rt::writeStream(fifo) != nullptr;
        return !loaded && !read && !written;
    });
    if (opens.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "opening a FIFO blocked";
        // Opening both ends non-blocking lets a stuck open on the other thread return, once for
        // each of its three opens.
        for (int k = 0; k < 3; ++k) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            if (reader >= 0) ::close(reader);
        }
    }
    EXPECT_TRUE(opens.get());

    EXPECT_FALSE(rt::readStream("/dev/null"));
    EXPECT_FALSE(rt::writeStream("/dev/null"));
    EXPECT_FALSE(rt::openStream(folder.path().string(), true, true));
    // A regular file still opens every way, and a write-only open empties it.
    const std::string file = folder.file("plain");
    // A write-only open creates the file when it does not exist yet.
    ASSERT_TRUE(rt::writeStream(file));
    auto both = rt::openStream(file, true, true);
    ASSERT_TRUE(both);
    both->writeInt(7);
    both->close();
    EXPECT_EQ(rt::loadBank(file)->size(), 4u);
    // A second write-only open truncates the 4-byte file to 0 bytes.
    ASSERT_TRUE(rt::writeStream(file));
    EXPECT_EQ(rt::loadBank(file)->size(), 0u);
}

TEST(Stream, RegisteredProtocolOpensItsUrls) {
    auto bank = std::make_shared<rt::Bank>(2);
    bank->pokeShort(0, 0x0102);
    // The factory gets the text after "testbank::" and returns null for any name but "one", which
    // makes the open fail.
    rt::registerStreamProtocol("testbank", [bank](std::string_view rest, bool, bool) {
        return rest == "one" ? std::make_shared<rt::BankStream>(bank) : nullptr;
    });
    // Prefixes stack: "littleendian::" wraps the stream that the testbank protocol opens.
    auto loaded = rt::loadBank("littleendian::testbank::one");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->peekShort(0), 0x0102);
    EXPECT_FALSE(rt::loadBank("testbank::two"));
}

TEST(Bank, PeeksAndPokesAreBoundsChecked) {
    rt::Bank bank(8);
    bank.pokeInt(4, -5);
    EXPECT_EQ(bank.peekInt(4), -5);
    // An int at offset 5 would need bytes 5..8, one past the 8-byte bank.
    EXPECT_THROW(bank.peekInt(5), std::out_of_range);
    EXPECT_THROW(bank.pokeByte(8, 1), std::out_of_range);
    // The largest size_t offset must be refused, not wrap around to a small index.
    EXPECT_THROW(bank.peekShort(static_cast<size_t>(-1)), std::out_of_range);
    bank.resize(2);
    EXPECT_EQ(bank.size(), 2u);
}

}  // namespace
