#include "resource_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QResource>
#include <cstdint>

void releaseResourcePages(const QResource& resource) {
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto data = reinterpret_cast<std::uintptr_t>(resource.data());
    // Only whole pages of the resource: its neighbours may still be in use.
    const auto begin = (data + page - 1) & ~(page - 1);
    const auto end = (data + static_cast<std::uintptr_t>(resource.size())) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}
