#pragma once

#include <cstddef>
#include <functional>
#include <span>

// A tmpfs file (as /run/user is) has its pages filled one at a time under the file's lock, so one
// writer is all the kernel allows through write(); page faults on a shared mapping of it take no
// such lock. Into such a file this writes `bytes` from both ends at once: `writeFront(from,
// length)` appends the chunks from the start, in order, at the file's position, while helper
// threads fill the chunks from the end through a mapping, until the two meet. Each helper has its
// chunk's pages allocated before it copies, so a full file system is an error here, never a signal.
//
// `out` is a new empty file open for reading and writing. Returns false, having written nothing,
// when it is not on tmpfs, the bytes are too few to share, no processor is free for a helper or
// the kernel cannot allocate a mapping's pages ahead. Throws std::system_error with the cause:
// ENOSPC when a helper finds no room; what `writeFront` throws.
bool writeFromBothEnds(int out, std::span<const std::byte> bytes,
                       const std::function<void(std::size_t from, std::size_t length)>& writeFront,
                       std::size_t chunkSize = std::size_t{2} << 20);
