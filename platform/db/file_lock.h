#pragma once

#include <string>

namespace db {

// An advisory lock (flock) on a file, held through a descriptor of its own and released when
// destroyed. A running copy holds the shared lock on its open database; writing or deleting that
// file takes the exclusive lock first, so a second copy can neither replace nor remove it.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    // Opens `path` with `openFlags` (creating it with mode 0600 when asked) and takes the lock
    // without waiting. Throws DatabaseError naming the cause.
    FileLock(const std::string& path, Mode mode, int openFlags);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

// Deletes `path` unless it is missing or another copy holds it open; says whether it did.
bool removeUnlessInUse(const std::string& path);

}  // namespace db
