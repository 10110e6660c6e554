#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>

// Bytes that are a part of the running program's own read-only image (such as a resource compiled
// into it), copied to files inside the kernel from the program's file: they are never read into
// this process.
class ExecutableCopy {
  public:
    // The `size` bytes at `data`; empty when they are not in the program's file or it cannot be
    // opened.
    static std::optional<ExecutableCopy> of(const void* data, std::size_t size);

    ~ExecutableCopy();
    ExecutableCopy(ExecutableCopy&& other) noexcept;
    ExecutableCopy& operator=(ExecutableCopy&&) = delete;
    ExecutableCopy(const ExecutableCopy&) = delete;
    ExecutableCopy& operator=(const ExecutableCopy&) = delete;

    // Copies `length` of the bytes from `from` on to the file open for writing at `out`, at its
    // current position. Returns false, having written nothing, when the kernel copies no file to
    // that one. Throws std::system_error with the cause when the copy fails part-way.
    bool copy(std::size_t from, std::size_t length, int out);

  private:
    ExecutableCopy(int program, off_t offset);

    int program_;
    off_t offset_;  // of the first byte in the program's file
    // copy_file_range shares or copies extents within one file system; sendfile copies across.
    bool sameFileSystem_ = true;
};
