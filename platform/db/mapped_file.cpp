#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "database_error.h"

namespace db {
namespace {

[[noreturn]] void failed(const std::string& what, const std::string& path, int cause) {
    throw DatabaseError(what + " " + path + ": " + std::strerror(cause));
}

// Closes the descriptor once the mapping holds the file: a map outlives it.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

MappedFile::MappedFile(const std::string& path) {
    const Descriptor file{
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) failed("cannot open", path, errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) failed("cannot read", path, errno);
    if (!S_ISREG(info.st_mode)) throw DatabaseError(path + " is not a regular file");
    size_ = static_cast<std::size_t>(info.st_size);
    if (size_ == 0) return;  // nothing to map, and mmap refuses a length of 0
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, file.fd, 0);
    if (mapped == MAP_FAILED) failed("cannot map", path, errno);
    data_ = static_cast<const std::byte*>(mapped);
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::byte*>(data_), size_);
}

}  // namespace db
