#include "executable_copy.h"

#include <fcntl.h>
#include <link.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

namespace {

struct Search {
    std::uintptr_t begin;
    std::uintptr_t end;
    std::optional<off_t> fileOffset;
};

// The main program is the first object visited; the search stops after it.
int findInMainProgram(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // A writable segment may differ from the file by now.
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search->begin >= start && search->end <= start + segment.p_filesz)
            search->fileOffset = static_cast<off_t>(segment.p_offset + (search->begin - start));
    }
    return 1;
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool unsupported(int cause) {
    return cause == EXDEV || cause == EINVAL || cause == ENOSYS || cause == EOPNOTSUPP;
}

}  // namespace

bool copyFromExecutable(const void* data, std::size_t size, int out) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    Search search{begin, begin + size, std::nullopt};
    dl_iterate_phdr(findInMainProgram, &search);
    if (!search.fileOffset) return false;
    // The running program's own file, even if a newer one has been installed under its name.
    const Descriptor program(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (program.get() < 0) return false;

    off_t offset = *search.fileOffset;
    std::size_t left = size;
    // copy_file_range shares or copies extents within one file system; sendfile copies across.
    bool sameFileSystem = true;
    while (left > 0) {
        const ssize_t copied =
            sameFileSystem ? ::copy_file_range(program.get(), &offset, out, nullptr, left, 0)
                           : ::sendfile(out, program.get(), &offset, left);
        if (copied > 0) {
            left -= static_cast<std::size_t>(copied);
        } else if (copied == 0) {
            throw std::system_error(EIO, std::generic_category(), "the program's file ends early");
        } else if (errno == EINTR) {
            continue;
        } else if (left == size && unsupported(errno) && sameFileSystem) {
            sameFileSystem = false;
        } else if (left == size && unsupported(errno)) {
            return false;
        } else {
            throw std::system_error(errno, std::generic_category());
        }
    }
    return true;
}
