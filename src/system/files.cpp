/*
 * Opens, measures and maps regular files, and reads text lines of unlimited length. The other two
 * openers go through file_open_read, so its file type check holds for them too. A mapping handle
 * is simply the mapped length, which file_unmap needs back unchanged.
 */
#include "system/files.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

std::int64_t read_line(char** buffer, std::uint64_t* capacity, std::FILE* stream) {
    if (*capacity == 0) {
        *buffer = static_cast<char*>(std::malloc(100));
        if (*buffer == nullptr) return 0;
        *capacity = 100;
    }
    char* text = *buffer;
    std::uint64_t cap = *capacity;
    std::uint64_t length = 0;
    int c;
    while ((c = std::getc(stream)) != EOF) {
        text[length++] = static_cast<char>(c);
        // Checked after each store, so a free place for the next character or the NUL remains:
        // with capacity 100, the 100th character triggers growth to 200.
        if (length == cap) {
            // Full: grow before the next character or the closing NUL.
            // Doubling keeps very long lines linear in their length.
            char* bigger = static_cast<char*>(std::realloc(text, cap * 2));
            // A failed realloc leaves the old block valid, so the line can still be returned from
            // it.
            if (bigger == nullptr) {
                // Out of memory: keep what fits and drop the rest of the line.
                --length;
                // Tests c first: the character just dropped may itself be the newline, and reading
                // on would then swallow the next line.
                while (c != '\n' && (c = std::getc(stream)) != EOF) {
                }
                break;
            }
            text = bigger;
            cap *= 2;
        }
        if (c == '\n') break;
    }
    text[length] = '\0';
    *buffer = text;
    *capacity = cap;
    return static_cast<std::int64_t>(length);
}

FileHandle file_open_read(const char* path) {
    // Non-blocking, so that opening a pipe or a device cannot hang; only
    // regular files are kept, for which the flag changes nothing.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return INVALID_FILE_HANDLE;
    struct stat info;
    // Asks about the open descriptor, not the path, so the answer concerns the very file that was
    // opened.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return INVALID_FILE_HANDLE;
    }
    return fd;
}

FileHandle file_open_beside_program(const char* name) {
    char program[4096];
    ssize_t length = ::readlink("/proc/self/exe", program, sizeof program);
    // readlink adds no NUL and cuts long paths silently, so a completely filled buffer counts as
    // failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof program) return INVALID_FILE_HANDLE;
    std::string path(program, static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return INVALID_FILE_HANDLE;
    // Keeps the slash: "/opt/x/engine" becomes "/opt/x/", ready for the name.
    path.resize(slash + 1);
    path += name;
    return file_open_read(path.c_str());
}

std::FILE* file_open_text(const char* path) {
    FileHandle fd = file_open_read(path);
    if (fd == INVALID_FILE_HANDLE) return nullptr;
    std::FILE* stream = ::fdopen(fd, "r");
    // On success the stream owns the descriptor; on failure it is still ours to close.
    if (stream == nullptr) ::close(fd);
    return stream;
}

void file_close(FileHandle file) {
    if (file != INVALID_FILE_HANDLE) ::close(file);
}

std::uint64_t file_size(FileHandle file) {
    struct stat info;
    // 0 stands for a failed query as well as for an empty file.
    if (file == INVALID_FILE_HANDLE || ::fstat(file, &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

const void* file_map(FileHandle file, MappingHandle* mapping) {
    *mapping = 0;
    struct stat info;
    // Empty files are refused here because mmap does not accept a length of 0.
    if (file == INVALID_FILE_HANDLE || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return nullptr;
    std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file, 0);
    if (base == MAP_FAILED) return nullptr;
    *mapping = length;
    return base;
}

void file_unmap(const void* base, MappingHandle mapping) {
    if (base == nullptr || mapping == 0) return;
    ::munmap(const_cast<void*>(base), mapping);
}
