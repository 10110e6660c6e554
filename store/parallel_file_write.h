#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

// A tmpfs file (as /run/user is) has its pages filled one at a time under the file's lock, so one
// writer is all the kernel allows through write(); page faults on a shared mapping of it take no
// such lock. Such a file is filled from both ends at once: the writer appends the chunks from the
// start, in order, at the file's position, while other threads fill chunks from the end through a
// mapping, until the two meet. Each chunk from the end has its pages allocated before it is
// copied, so a full file system is an error here, never a signal.
class BothEndsFill {
  public:
    // For `bytes` into `out`, a new empty file open for reading and writing; the bytes outlive the
    // fill. Null, having written nothing, when the file is not on tmpfs, the bytes are too few to
    // share or the kernel cannot allocate a mapping's pages ahead. Throws std::system_error with
    // the cause when the file cannot take the size.
    static std::shared_ptr<BothEndsFill> of(int out, std::span<const std::byte> bytes,
                                            std::size_t chunkSize = std::size_t{2} << 20);

    // The writer: `writeFront(from, length)` appends the chunks from the start until the ends
    // meet; returns once the chunks others took are filled too. Throws what `writeFront` threw, or
    // std::system_error with the cause a thread at the end met (ENOSPC when it found no room).
    void writeFromFront(
        const std::function<void(std::size_t from, std::size_t length)>& writeFront);
    // Any other thread: fills chunks from the end until none is left. A failure stops the fill and
    // is the writer's to throw.
    void fillFromEnd();

    ~BothEndsFill();
    BothEndsFill(const BothEndsFill&) = delete;
    BothEndsFill& operator=(const BothEndsFill&) = delete;

  private:
    struct Range {
        std::size_t from;
        std::size_t length;
    };
    BothEndsFill(std::span<const std::byte> bytes, void* mapping, std::size_t chunkSize);
    bool take(Range& range, bool front);
    void stop(int cause);
    void filledFromEnd(int cause);

    std::span<const std::byte> bytes_;
    void* mapping_;  // shared, of all of the file
    std::size_t chunkSize_;
    std::mutex mutex_;
    std::condition_variable endFilled_;
    std::size_t next_ = 0;    // the first chunk not taken from the front
    std::size_t end_;         // one past the last chunk not taken from the end
    int fillingFromEnd_ = 0;  // chunks taken from the end and not yet filled
    int endFailure_ = 0;      // the cause a thread at the end met
};

// Where the thread that writes a file offers its fill to whoever comes to wait for it, so that the
// waiting thread copies chunks from the end instead of idling.
class FillOffer {
  public:
    void offer(std::shared_ptr<BothEndsFill> fill);
    // No fill is or will be on offer any more: none began, or the one offered is over.
    void close();
    // Waits until a fill is offered or none will be, and helps fill the one offered.
    void help();
    // The same for a thread with a processor to spare, which joins in only once some thread waits
    // in help(): a file finished before anybody needs it is not worth slowing the rest of the
    // program for.
    void helpOnceAwaited();

    // Closes the offer on the way out of a scope, whichever way that is.
    class ClosedOnExit {
      public:
        explicit ClosedOnExit(FillOffer* offer) : offer_(offer) {}
        ~ClosedOnExit() {
            if (offer_) offer_->close();
        }
        ClosedOnExit(const ClosedOnExit&) = delete;
        ClosedOnExit& operator=(const ClosedOnExit&) = delete;

      private:
        FillOffer* offer_;
    };

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<BothEndsFill> fill_;
    bool closed_ = false;
    bool awaited_ = false;  // a thread has come to help()
};
