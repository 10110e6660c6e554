#pragma once

#include <string>

namespace db {

// An advisory lock (flock) on a regular file, held through a descriptor of its own and released
// when destroyed. A running copy holds the lock on its database from before the first byte is
// written until the file is removed; writing or deleting a file takes the exclusive lock first,
// so a second copy can neither replace nor remove a file in use. Nothing here ever follows a
// symbolic link or opens a FIFO, a socket or a device.
class FileLock {
  public:
    enum class Mode { Shared, Exclusive };

    // Opens the regular file `path` for reading and takes the lock without waiting.
    // Throws DatabaseError naming the cause.
    FileLock(const std::string& path, Mode mode);
    // Creates `path` as a new regular file of ours (mode 0600), open for reading and writing (so
    // that it can be filled through a shared mapping), locked exclusively before it has a name,
    // so no other copy ever sees it unlocked. Whatever is already at `path` stays as it is and the
    // creation fails. Throws DatabaseError naming the cause.
    static FileLock create(const std::string& path);

    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

    // True while `path` names the locked file itself, not a link to it or another file.
    bool namesLockedFile() const;
    // Removes the name of the locked file while the lock is held; false when `path` names
    // something else by now, which is then left alone.
    bool removeFile() const;

  private:
    FileLock(int fd, std::string path);

    int fd_ = -1;
    std::string path_;
};

// Deletes what is at `path` unless it is missing, a folder, or a file that another copy holds;
// a symbolic link, a FIFO, a socket or a device is removed without being opened. Never waits.
// Says whether it deleted something.
bool removeUnlessInUse(const std::string& path);

}  // namespace db
