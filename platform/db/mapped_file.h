#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace db {

// The bytes of a regular file, mapped read-only for as long as the object lives; the pages are
// read as they are touched. Never follows a symbolic link nor opens a FIFO, a socket or a device.
class MappedFile {
  public:
    // Throws DatabaseError naming the cause.
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::byte> bytes() const { return {data_, size_}; }

  private:
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace db
