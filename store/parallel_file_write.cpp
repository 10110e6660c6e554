#include "parallel_file_write.h"

#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

namespace {

constexpr long kTmpfsMagic = 0x01021994;

bool onTmpfs(int fd) {
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 && info.f_type == kTmpfsMagic;
}

// Allocates the file's pages behind `length` bytes of the mapping at `at`; 0 or the cause. A page
// the file system has no room for is EFAULT here (where touching it would raise SIGBUS).
int allocatePages(std::byte* at, std::size_t length) {
    while (::madvise(at, length, MADV_POPULATE_WRITE) != 0) {
        if (errno == EINTR) continue;
        return errno == EFAULT ? ENOSPC : errno;
    }
    return 0;
}

struct Unmap {
    std::size_t size;
    void operator()(void* mapping) const { ::munmap(mapping, size); }
};

void truncate(int fd, off_t size) {
    if (::ftruncate(fd, size) != 0) throw std::system_error(errno, std::generic_category());
}

}  // namespace

std::shared_ptr<BothEndsFill> BothEndsFill::of(int out, std::span<const std::byte> bytes,
                                               std::size_t chunkSize) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    chunkSize = std::max(page, (chunkSize + page - 1) / page * page);
    if (bytes.size() <= chunkSize || !onTmpfs(out)) return nullptr;

    // The size first, so that the mapping reaches the end; the space is allocated chunk by chunk.
    truncate(out, static_cast<off_t>(bytes.size()));
    void* mapped = ::mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_SHARED, out, 0);
    // Without a mapping, or a kernel that allocates ahead, the writer goes on alone.
    const std::size_t last = (bytes.size() - 1) / page * page;
    if (mapped == MAP_FAILED ||
        ::madvise(static_cast<std::byte*>(mapped) + last, page, MADV_POPULATE_WRITE) != 0) {
        if (mapped != MAP_FAILED) ::munmap(mapped, bytes.size());
        truncate(out, 0);
        return nullptr;
    }
    std::unique_ptr<void, Unmap> mapping(mapped, Unmap{bytes.size()});
    std::shared_ptr<BothEndsFill> fill(new BothEndsFill(bytes, mapping.get(), chunkSize));
    mapping.release();  // the fill's own from here
    return fill;
}

BothEndsFill::BothEndsFill(std::span<const std::byte> bytes, void* mapping, std::size_t chunkSize)
    : bytes_(bytes),
      mapping_(mapping),
      chunkSize_(chunkSize),
      end_((bytes.size() + chunkSize - 1) / chunkSize) {}

BothEndsFill::~BothEndsFill() { ::munmap(mapping_, bytes_.size()); }

bool BothEndsFill::take(Range& range, bool front) {
    const std::lock_guard guard(mutex_);
    if (next_ >= end_) return false;
    const std::size_t chunk = front ? next_++ : --end_;
    if (!front) ++fillingFromEnd_;
    range.from = chunk * chunkSize_;
    range.length = std::min(bytes_.size(), range.from + chunkSize_) - range.from;
    return true;
}

// No chunk is taken any more; `cause` (when not 0) is what a thread at the end met.
void BothEndsFill::stop(int cause) {
    const std::lock_guard guard(mutex_);
    end_ = next_;
    if (endFailure_ == 0) endFailure_ = cause;
}

void BothEndsFill::filledFromEnd(int cause) {
    if (cause != 0) stop(cause);
    {
        const std::lock_guard guard(mutex_);
        --fillingFromEnd_;
    }
    endFilled_.notify_all();
}

void BothEndsFill::writeFromFront(
    const std::function<void(std::size_t from, std::size_t length)>& writeFront) {
    std::exception_ptr failure;
    try {
        Range range{};
        while (take(range, true)) writeFront(range.from, range.length);
    } catch (...) {
        failure = std::current_exception();
        stop(0);
    }
    int endFailure = 0;
    {
        std::unique_lock lock(mutex_);
        endFilled_.wait(lock, [this] { return fillingFromEnd_ == 0; });
        endFailure = endFailure_;
    }
    if (failure) std::rethrow_exception(failure);
    if (endFailure != 0) throw std::system_error(endFailure, std::generic_category());
}

void BothEndsFill::fillFromEnd() {
    auto* file = static_cast<std::byte*>(mapping_);
    Range range{};
    while (take(range, false)) {
        const int cause = allocatePages(file + range.from, range.length);
        if (cause == 0) {
            std::memcpy(file + range.from, bytes_.data() + range.from, range.length);
            // The chunk's pages are unmapped here, beside the writer, rather than all at once when
            // the fill is over and the file is awaited; the file keeps them. Should the kernel
            // refuse, they stay mapped until the fill is, which costs only that time later.
            (void)::madvise(file + range.from, range.length, MADV_DONTNEED);
        }
        filledFromEnd(cause);
        if (cause != 0) return;
    }
}

void FillOffer::offer(std::shared_ptr<BothEndsFill> fill) {
    {
        const std::lock_guard guard(mutex_);
        if (closed_) return;
        fill_ = std::move(fill);
    }
    changed_.notify_all();
}

void FillOffer::close() {
    {
        const std::lock_guard guard(mutex_);
        closed_ = true;
        fill_.reset();
    }
    changed_.notify_all();
}

void FillOffer::help() {
    std::shared_ptr<BothEndsFill> fill;
    {
        std::unique_lock lock(mutex_);
        awaited_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return closed_ || fill_ != nullptr; });
        fill = fill_;
    }
    if (fill) fill->fillFromEnd();
}

void FillOffer::helpOnceAwaited() {
    std::shared_ptr<BothEndsFill> fill;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closed_ || (awaited_ && fill_ != nullptr); });
        fill = fill_;
    }
    if (fill) fill->fillFromEnd();
}
