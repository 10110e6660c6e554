#include "parallel_file_write.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr long kTmpfsMagic = 0x01021994;
// One: a second helper mostly waits for the others' page allocations and takes the processor
// the window is being made on, so that the program starts later, not sooner.
constexpr int kMostHelpers = 1;

bool onTmpfs(int fd) {
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 && info.f_type == kTmpfsMagic;
}

// Processors this process may run on, beyond the writer's and the window's own.
int freeProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return CPU_COUNT(&set) - 2;
}

class SharedMapping {
  public:
    SharedMapping(int fd, std::size_t size)
        : size_(size), data_(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) {}
    ~SharedMapping() {
        if (valid()) ::munmap(data_, size_);
    }
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    bool valid() const { return data_ != MAP_FAILED; }
    std::byte* data() const { return static_cast<std::byte*>(data_); }

  private:
    std::size_t size_;
    void* data_;
};

// Allocates the file's pages behind `length` bytes of the mapping at `at`; 0 or the cause. A page
// the file system has no room for is EFAULT here (where touching it would raise SIGBUS).
int allocatePages(std::byte* at, std::size_t length) {
    while (::madvise(at, length, MADV_POPULATE_WRITE) != 0) {
        if (errno == EINTR) continue;
        return errno == EFAULT ? ENOSPC : errno;
    }
    return 0;
}

// The chunks not yet claimed, taken from the front by the writer and from the end by helpers.
class Chunks {
  public:
    Chunks(std::size_t size, std::size_t chunkSize)
        : size_(size), chunkSize_(chunkSize), end_((size + chunkSize - 1) / chunkSize) {}

    struct Range {
        std::size_t from;
        std::size_t length;
    };
    bool takeFront(Range& range) { return take(range, true); }
    bool takeBack(Range& range) { return take(range, false); }
    void stop() {
        const std::lock_guard guard(mutex_);
        end_ = next_;
    }

  private:
    bool take(Range& range, bool front) {
        const std::lock_guard guard(mutex_);
        if (next_ >= end_) return false;
        const std::size_t chunk = front ? next_++ : --end_;
        range.from = chunk * chunkSize_;
        range.length = std::min(size_, range.from + chunkSize_) - range.from;
        return true;
    }

    std::mutex mutex_;
    const std::size_t size_;
    const std::size_t chunkSize_;
    std::size_t next_ = 0;
    std::size_t end_;
};

}  // namespace

bool writeFromBothEnds(int out, std::span<const std::byte> bytes,
                       const std::function<void(std::size_t from, std::size_t length)>& writeFront,
                       std::size_t chunkSize) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    chunkSize = std::max(page, (chunkSize + page - 1) / page * page);
    const std::size_t chunks = (bytes.size() + chunkSize - 1) / chunkSize;
    const int helpers =
        std::min<long long>({kMostHelpers, freeProcessors(), static_cast<long long>(chunks) - 1});
    if (helpers < 1 || !onTmpfs(out)) return false;

    // The size first, so that the mapping reaches the end; the space is allocated chunk by chunk.
    if (::ftruncate(out, static_cast<off_t>(bytes.size())) != 0)
        throw std::system_error(errno, std::generic_category());
    const SharedMapping file(out, bytes.size());
    // Without a mapping, or a kernel that allocates ahead, the writer goes on alone.
    const std::size_t last = (bytes.size() - 1) / page * page;
    if (!file.valid() || ::madvise(file.data() + last, page, MADV_POPULATE_WRITE) != 0) {
        if (::ftruncate(out, 0) != 0) throw std::system_error(errno, std::generic_category());
        return false;
    }

    Chunks left(bytes.size(), chunkSize);
    std::mutex failureMutex;
    int helperFailure = 0;
    auto help = [&] {
        Chunks::Range range{};
        while (left.takeBack(range)) {
            const int cause = allocatePages(file.data() + range.from, range.length);
            if (cause != 0) {
                const std::lock_guard guard(failureMutex);
                if (helperFailure == 0) helperFailure = cause;
                left.stop();
                return;
            }
            std::memcpy(file.data() + range.from, bytes.data() + range.from, range.length);
        }
    };
    std::exception_ptr writerFailure;
    {
        std::vector<std::jthread> helping;
        try {
            for (int i = 0; i < helpers; ++i) helping.emplace_back(help);
        } catch (const std::system_error&) {
            // Fewer helpers, or none: the writer alone still takes every chunk left.
        }
        try {
            Chunks::Range range{};
            while (left.takeFront(range)) writeFront(range.from, range.length);
        } catch (...) {
            writerFailure = std::current_exception();
            left.stop();
        }
    }
    if (writerFailure) std::rethrow_exception(writerFailure);
    if (helperFailure != 0) throw std::system_error(helperFailure, std::generic_category());
    return true;
}
