// The Linux layer: line reading, read-only file maps, bulk memory, clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"
#include "system/clock.h"
#include "system/files.h"
#include "system/memory.h"

namespace {

// A stream that holds exactly the given bytes.
struct MemoryStream {
    // Writes by the string's length, not up to a terminator, then rewinds so that the first read
    // begins at byte 0. Closing the stream also deletes the temporary file.
    explicit MemoryStream(const std::string& bytes) : file(std::tmpfile()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
    ~MemoryStream() { std::fclose(file); }
    std::FILE* file;
};

// Owns the text that read_line allocates or grows through the two pointers it is given. The
// destructor uses free, so a buffer supplied by a test has to come from malloc. Null and 0 make
// read_line do the first allocation itself.
struct LineBuffer {
    ~LineBuffer() { std::free(text); }
    char* text = nullptr;
    std::uint64_t capacity = 0;
};

// Even with nothing to read, the first 100 bytes are allocated and terminated, so a caller can
// look at the text before it checks for the 0 that means end of input.
TEST(ReadLine, EmptyStreamGivesZeroAndAnEmptyText) {
    MemoryStream in("");
    LineBuffer b;
    EXPECT_EQ(read_line(&b.text, &b.capacity, in.file), 0);
    ASSERT_NE(b.text, nullptr);
    EXPECT_EQ(b.capacity, 100u);
    EXPECT_STREQ(b.text, "");
}

// 99 letters and the newline are 100 characters; the terminator makes 101 bytes, one more than the
// first buffer holds, so the capacity goes from 100 to 200.
TEST(ReadLine, HundredCharacterLineGrowsTheBufferOnce) {
    std::string line(99, 'x');
    MemoryStream in(line + "\n");
    LineBuffer b;
    EXPECT_EQ(read_line(&b.text, &b.capacity, in.file), 100);
    EXPECT_EQ(b.capacity, 200u);
    EXPECT_EQ(std::string(b.text), line + "\n");
}

// The returned length counts the newline: 6 for "first\n", 3 for the unfinished "abc". A blank
// line would still count 1, which leaves 0 free to mean end of input.
TEST(ReadLine, LastLineWithoutNewlineThenEndOfInput) {
    MemoryStream in("first\nabc");
    LineBuffer b;
    EXPECT_EQ(read_line(&b.text, &b.capacity, in.file), 6);
    EXPECT_STREQ(b.text, "first\n");
    EXPECT_EQ(read_line(&b.text, &b.capacity, in.file), 3);
    EXPECT_STREQ(b.text, "abc");
    EXPECT_EQ(read_line(&b.text, &b.capacity, in.file), 0);
    EXPECT_STREQ(b.text, "");
}

// 1,048,576 letters plus "\r\n" give 1,048,578. The single 'Z' would show up a piece that was
// moved or lost while the buffer grew, and the capacity must exceed the length to leave room for
// the terminator.
TEST(ReadLine, VeryLongLinesAndCarriageReturnsAreKeptWhole) {
    std::string huge(1 << 20, 'q');
    huge[12345] = 'Z';
    MemoryStream in(huge + "\r\n" + "short\n");
    LineBuffer b;
    ASSERT_EQ(read_line(&b.text, &b.capacity, in.file), static_cast<std::int64_t>(huge.size() + 2));
    EXPECT_EQ(std::string(b.text), huge + "\r\n");
    EXPECT_GT(b.capacity, huge.size() + 2);
    // The buffer is reused for the next, shorter line.
    EXPECT_EQ(read_line(&b.text, &b.capacity, in.file), 6);
    EXPECT_STREQ(b.text, "short\n");
}

// Eight characters and a terminator fit in 1024 bytes, so the capacity must come back unchanged.
TEST(ReadLine, StartsFromTheCallersBuffer) {
    MemoryStream in("isready\n");
    LineBuffer b;
    b.capacity = 1024;
    b.text = static_cast<char*>(std::malloc(b.capacity));
    EXPECT_EQ(read_line(&b.text, &b.capacity, in.file), 8);
    EXPECT_EQ(b.capacity, 1024u);
    EXPECT_STREQ(b.text, "isready\n");
}

// A folder of the test's own, removed with its contents at its end.
class FileMapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.made()); }
    std::string write_file(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Must stay declared before dir: members are initialised in declaration order, and dir refers
    // to the path held in here.
    const korvel_test::ScratchDir scratch{"files"};
    const std::string& dir = scratch.path();
};

TEST_F(FileMapTest, MapsTheWholeFileReadOnly) {
    std::string bytes;
    // i * 7 alone would repeat every 256 bytes, since 7 * 256 is a multiple of 256. The added i >>
    // 8 shifts each block by one (byte 0 is 0, byte 256 is 1), so neighbouring pages differ and a
    // misplaced one fails the comparison.
    for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i * 7 + (i >> 8)));
    std::string path = write_file("data.bin", bytes);
    FileHandle file = file_open_read(path.c_str());
    ASSERT_NE(file, INVALID_FILE_HANDLE);
    EXPECT_EQ(file_size(file), bytes.size());
    MappingHandle mapping = 0;
    const void* base = file_map(file, &mapping);
    file_close(file);  // the view outlives the handle
    ASSERT_NE(base, nullptr);
    EXPECT_NE(mapping, 0u);
    EXPECT_EQ(std::memcmp(base, bytes.data(), bytes.size()), 0);
    file_unmap(base, mapping);
}

// An ordinary blocking open of a pipe for reading waits for a writer, and none exists here, so
// this case would hang rather than fail if the open waited.
TEST_F(FileMapTest, RejectsWhatIsNoRegularFile) {
    std::string fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string sub = dir + "/sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    for (const std::string& path : {dir + "/missing", sub, fifo, std::string("/dev/null"), std::string("/dev/zero")})
        EXPECT_EQ(file_open_read(path.c_str()), INVALID_FILE_HANDLE) << path;
}

TEST_F(FileMapTest, EmptyFileOpensButGivesNoView) {
    std::string path = write_file("empty", "");
    FileHandle file = file_open_read(path.c_str());
    ASSERT_NE(file, INVALID_FILE_HANDLE);
    EXPECT_EQ(file_size(file), 0u);
    // Starts at a value other than 0 so that the check below proves file_map writes the mapping on
    // failure too.
    MappingHandle mapping = 123;
    EXPECT_EQ(file_map(file, &mapping), nullptr);
    EXPECT_EQ(mapping, 0u);
    file_close(file);
}

TEST(FileMap, InvalidHandleAndNullViewAreHarmless) {
    EXPECT_EQ(file_size(INVALID_FILE_HANDLE), 0u);
    MappingHandle mapping = 5;
    EXPECT_EQ(file_map(INVALID_FILE_HANDLE, &mapping), nullptr);
    EXPECT_EQ(mapping, 0u);
    file_unmap(nullptr, 4096);
    file_close(INVALID_FILE_HANDLE);
}

TEST(Memory, NormalAllocationIsZeroedWritableAndExact) {
    MemoryAllocation a{};
    // The odd 5 bytes keep the size off a page boundary: the record has to report the size asked
    // for, not a rounded one.
    const std::uint64_t size = 3 * 1024 * 1024 + 5;
    void* base = memory_alloc(size, false, &a);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(a.base, base);
    EXPECT_EQ(a.size, size);
    unsigned char* bytes = static_cast<unsigned char*>(base);
    EXPECT_EQ(bytes[0] | bytes[size / 2] | bytes[size - 1], 0);
    std::memset(base, 0xAB, size);
    EXPECT_EQ(bytes[size - 1], 0xAB);
    memory_free(&a);
    EXPECT_EQ(a.base, base);  // the owner clears its own pointer
}

TEST(Memory, ImpossibleSizeFailsWithNullBase) {
    // Begins with a non-null base, so the null seen afterwards must have been written by the
    // failed call.
    MemoryAllocation a{reinterpret_cast<void*>(1), 1};
    EXPECT_EQ(memory_alloc(std::uint64_t(1) << 62, false, &a), nullptr);
    EXPECT_EQ(a.base, nullptr);
    EXPECT_EQ(memory_alloc(0, false, &a), nullptr);
}

TEST(Memory, LargePagesRoundUpToThePageSizeOrFail) {
    // Whether huge pages exist depends on the machine: the answer must match
    // the kernel's reservation count, and an allocation either comes as whole
    // huge pages or fails without a fallback.
    std::uint64_t saved = large_page_minimum;
    bool available = enable_large_pages();
    std::FILE* f = std::fopen("/proc/sys/vm/nr_hugepages", "r");
    unsigned long long reserved = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%llu", &reserved) != 1) reserved = 0;
        std::fclose(f);
    }
    // Checked in one direction only: a count of 0, which also stands for an unreadable file,
    // leaves either answer acceptable.
    if (reserved > 0) {
        EXPECT_TRUE(available);
    }
    if (available) {
        EXPECT_NE(large_page_minimum, 0u);
        // n & (n - 1) clears the lowest set bit, so it is 0 only for a power of two.
        EXPECT_EQ(large_page_minimum & (large_page_minimum - 1), 0u);
    }
    // Set by hand so that rounding is tested whatever enable_large_pages answered: a request for 1
    // byte must be recorded as 2,097,152. The variable is global, hence the restore at the end.
    large_page_minimum = 2 * 1024 * 1024;
    MemoryAllocation a{};
    void* base = memory_alloc(1, true, &a);
    if (base != nullptr) {
        EXPECT_EQ(a.size, large_page_minimum);
        static_cast<char*>(base)[large_page_minimum - 1] = 1;
        memory_free(&a);
    } else {
        EXPECT_EQ(a.base, nullptr);
    }
    large_page_minimum = saved;
}

TEST(Clock, IsMonotonicMilliseconds) {
    std::int64_t a = current_time_ms();
    ::usleep(20000);
    std::int64_t b = current_time_ms();
    // The two readings are whole milliseconds, so a 20 ms sleep is allowed to show as 19. The
    // upper bound is loose for a busy machine, yet a clock counting microseconds would exceed it
    // with about 20,000.
    EXPECT_GE(b - a, 19);
    EXPECT_LT(b - a, 5000);
}

}  // namespace
