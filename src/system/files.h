// Read-only files used as memory maps (network, tablebase and book files),
// plus the line reader of the command loop and of bench position files.
#pragma once

#include <cstdint>
#include <cstdio>

// An open file: a descriptor, INVALID_FILE_HANDLE when opening failed.
using FileHandle = int;
inline constexpr FileHandle INVALID_FILE_HANDLE = -1;

// What file_unmap needs to release a view: the length of the mapping in
// bytes. 0 means that no mapping exists.
using MappingHandle = std::uint64_t;

// Reads one line, newline included, into *buffer (created when *capacity is
// 0, grown as needed). The text is always NUL-terminated. Returns the number
// of characters stored; 0 only at end of input with nothing read.
std::int64_t read_line(char** buffer, std::uint64_t* capacity, std::FILE* stream);

// Opens an existing regular file for reading; INVALID_FILE_HANDLE for a
// missing file, a directory, a device or a pipe.
FileHandle file_open_read(const char* path);
// Opens the file of that name in the directory of the running program
// (/proc/self/exe); INVALID_FILE_HANDLE when that fails.
FileHandle file_open_beside_program(const char* name);
void file_close(FileHandle file);
std::uint64_t file_size(FileHandle file);

// The same checks for a text file read with read_line: a stream of a regular
// file, or null for anything file_open_read refuses. Closed with fclose.
std::FILE* file_open_text(const char* path);

// Maps the whole file read-only. Stores the mapping in *mapping (0 when none
// was made) and returns the view's base, or null. The file may be closed
// right after a successful map; the view stays until file_unmap.
const void* file_map(FileHandle file, MappingHandle* mapping);

// Releases a view made by file_map; nothing happens for a null base.
void file_unmap(const void* base, MappingHandle mapping);
