#pragma once

#include <cstddef>

// Copies the `size` bytes at `data`, a part of the running program's own read-only image (such
// as a resource compiled into it), to the file open for writing at `out`, inside the kernel from
// the program's file: they are never read into this process. Returns false, having written
// nothing, when the bytes are not in the program's file or the kernel copies no file to this
// one. Throws std::system_error with the cause when the copy fails part-way.
bool copyFromExecutable(const void* data, std::size_t size, int out);
