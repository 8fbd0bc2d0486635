#pragma once
// Files that one running instance of the program keeps to itself: a
// recording's file while it is written, a leftover file while it is repaired.
#include <cstdint>
#include <cstdio>
#include <string>

namespace ostrel::platform {

enum class FileOpening { kCreateNew, kExisting };

// Opens `path` (UTF-8) for reading and writing, binary, locked against other
// processes until it is closed. kCreateNew fails when the file exists,
// kExisting when it does not. Null also when another process holds it.
std::FILE* OpenLockedFile(const std::string& path, FileOpening how);

// Pushes what was written to the disk itself (the stream is flushed first).
bool SyncFile(std::FILE* file);

// Cuts the file to `size` bytes (the stream is flushed first).
bool TruncateFile(std::FILE* file, std::uint64_t size);

}  // namespace ostrel::platform
