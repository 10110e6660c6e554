#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "database_error.h"

namespace db {

FileLock::FileLock(const std::string& path, Mode mode, int openFlags) {
    fd_ = ::open(path.c_str(), openFlags | O_CLOEXEC, 0600);
    if (fd_ < 0) throw DatabaseError("cannot open " + path + ": " + std::strerror(errno));
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(fd_, operation) != 0) {
        const int cause = errno;
        ::close(fd_);
        fd_ = -1;
        if (cause == EWOULDBLOCK)
            throw DatabaseError(path + " is in use by another running copy of the program");
        throw DatabaseError("cannot lock " + path + ": " + std::strerror(cause));
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

bool removeUnlessInUse(const std::string& path) {
    try {
        const FileLock lock(path, FileLock::Mode::Exclusive, O_RDONLY);
        return ::unlink(path.c_str()) == 0;
    } catch (const DatabaseError&) {
        return false;
    }
}

}  // namespace db
