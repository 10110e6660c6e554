#include "executable_copy.h"

#include <fcntl.h>
#include <link.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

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

bool unsupported(int cause) {
    return cause == EXDEV || cause == EINVAL || cause == ENOSYS || cause == EOPNOTSUPP;
}

}  // namespace

std::optional<ExecutableCopy> ExecutableCopy::of(const void* data, std::size_t size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    Search search{begin, begin + size, std::nullopt};
    dl_iterate_phdr(findInMainProgram, &search);
    if (!search.fileOffset) return std::nullopt;
    // The running program's own file, even if a newer one has been installed under its name.
    const int program = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (program < 0) return std::nullopt;
    return ExecutableCopy(program, *search.fileOffset);
}

ExecutableCopy::ExecutableCopy(int program, off_t offset) : program_(program), offset_(offset) {}

ExecutableCopy::~ExecutableCopy() {
    if (program_ >= 0) ::close(program_);
}

ExecutableCopy::ExecutableCopy(ExecutableCopy&& other) noexcept
    : program_(std::exchange(other.program_, -1)),
      offset_(other.offset_),
      sameFileSystem_(other.sameFileSystem_) {}

bool ExecutableCopy::copy(std::size_t from, std::size_t length, int out) {
    off_t offset = offset_ + static_cast<off_t>(from);
    std::size_t left = length;
    while (left > 0) {
        const ssize_t copied = sameFileSystem_
                                   ? ::copy_file_range(program_, &offset, out, nullptr, left, 0)
                                   : ::sendfile(out, program_, &offset, left);
        if (copied > 0) {
            left -= static_cast<std::size_t>(copied);
        } else if (copied == 0) {
            throw std::system_error(EIO, std::generic_category(), "the program's file ends early");
        } else if (errno == EINTR) {
            continue;
        } else if (left == length && unsupported(errno) && sameFileSystem_) {
            sameFileSystem_ = false;
        } else if (left == length && unsupported(errno)) {
            return false;
        } else {
            throw std::system_error(errno, std::generic_category());
        }
    }
    return true;
}
