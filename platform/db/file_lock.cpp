#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "database_error.h"

namespace db {
namespace {

std::string inUse(const std::string& path) {
    return path + " is in use by another running copy of the program";
}

std::string failure(const std::string& what, const std::string& path, int cause) {
    return what + " " + path + ": " + std::strerror(cause);
}

// Takes the lock on the open descriptor `fd` or closes it and throws.
void lockOrClose(int fd, FileLock::Mode mode, const std::string& path) {
    const int operation = (mode == FileLock::Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(fd, operation) == 0) return;
    // close may overwrite errno, so the cause is saved first.
    const int cause = errno;
    ::close(fd);
    throw DatabaseError(cause == EWOULDBLOCK ? inUse(path) : failure("cannot lock", path, cause));
}

// The create failure of `path` for the cause `cause`, in the words a user reads.
[[noreturn]] void createFailed(const std::string& path, int cause) {
    struct stat info {};
    if (cause == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw DatabaseError(path + " is a folder");
    throw DatabaseError(cause == EEXIST ? inUse(path) : failure("cannot create", path, cause));
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the unnamed file `fd` the name `path`, failing if anything is there already.
int linkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc the descriptor itself can be linked by a user allowed to.
    if (errno != ENOENT) return -1;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
}

// Creates the file locked before it has a name, so nobody can see it unlocked; -1 with errno
// EOPNOTSUPP where the file system cannot make unnamed files.
int createLockedBeforeNamed(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
        return -1;
    }
    lockOrClose(fd, FileLock::Mode::Exclusive, path);
    if (linkUnnamed(fd, path) != 0) {
        const int cause = errno;
        ::close(fd);
        createFailed(path, cause);
    }
    return fd;
}

}  // namespace

FileLock::FileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

FileLock::FileLock(const std::string& path, Mode mode) : path_(path) {
    // O_NONBLOCK: a FIFO put in the file's place must not stop us waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw DatabaseError(failure("cannot open", path, errno));
    struct stat info {};
    // The check is made on the open descriptor, so the file examined is the one that gets locked,
    // whatever happens to the path meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw DatabaseError(path + " is not a regular file");
    }
    lockOrClose(fd, mode, path);
    // A constructor that throws runs no destructor, so the failures above close fd themselves;
    // from here the object owns it.
    fd_ = fd;
}

FileLock FileLock::create(const std::string& path) {
    const int unnamed = createLockedBeforeNamed(path);
    if (unnamed >= 0) return FileLock(unnamed, path);
    if (errno != EOPNOTSUPP) createFailed(path, errno);

    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) createFailed(path, errno);
    lockOrClose(fd, Mode::Exclusive, path);
    FileLock created(fd, path);
    // Another copy's clean-up may have removed the new file in the moment before it was locked.
    if (!created.namesLockedFile()) throw DatabaseError(inUse(path));
    return created;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, which its destructor skips; otherwise the descriptor would be closed
// twice.
FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

bool FileLock::namesLockedFile() const {
    struct stat named {};
    struct stat locked {};
    // Device and inode together identify a file. lstat looks at the link itself, so a link to the
    // locked file does not match.
    return ::lstat(path_.c_str(), &named) == 0 && ::fstat(fd_, &locked) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

bool FileLock::removeFile() const { return namesLockedFile() && ::unlink(path_.c_str()) == 0; }

bool removeUnlessInUse(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    if (!S_ISREG(info.st_mode)) return ::unlink(path.c_str()) == 0;
    try {
        // The temporary lives until the return expression is complete, so the lock is still held
        // while the name is removed.
        return FileLock(path, FileLock::Mode::Exclusive).removeFile();
    } catch (const DatabaseError&) {
        return false;
    }
}

}  // namespace db
