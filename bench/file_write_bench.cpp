// Writing the embedded database out as the program's file, side by side with a plain write() of
// the same bytes, with the truncate-then-write that the program did first and with the kernel's
// copy from the program's file alone, which is what the program does when nobody waits for the
// file (on tmpfs the thread that comes to wait fills it from its end meanwhile), in a private
// folder on tmpfs (as /run/user is) and one on the disk's file system. Each way runs in turn,
// interleaved; each run starts with the resource's pages unmapped from this process, as in a
// program just started, and ends with the file's descriptor closed. Prints medians and ratios to
// the plain write; the report also goes to a temporary folder. file_write_bench_x4 does the same
// over the database four times today's.
//   file_write_bench [RUNS] [DISK_FOLDER]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QResource>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "executable_copy.h"
#include "parallel_file_write.h"
#include "res.h"

namespace {

constexpr long kTmpfsMagic = 0x01021994;

const QResource& database() {
    static const QResource resource(QStringLiteral(":/MDB/_"));
    return resource;
}

// Drops this process's mapping of the resource's pages; the page cache keeps them, as it does for
// a program that has just been started again.
void unmapResourcePages() {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(database().data()) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(database().data()) +
                     static_cast<std::uintptr_t>(database().size());
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

void writeAll(int fd) {
    const auto* data = reinterpret_cast<const char*>(database().data());
    qint64 left = database().size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(left));
        if (n < 0) std::abort();
        data += n;
        left -= n;
    }
}

void plainWrite(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    writeAll(fd);
    ::close(fd);
}

void truncateThenWrite(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
    writeAll(fd);
    ::close(fd);
}

void kernelCopyAlone(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::optional<ExecutableCopy> program =
        ExecutableCopy::of(database().data(), static_cast<std::size_t>(database().size()));
    if (fd < 0 || !program || !program->copy(0, static_cast<std::size_t>(database().size()), fd))
        std::abort();
    ::close(fd);
}

// The program's write with a thread waiting for it from the start, which on tmpfs fills the file
// from its end meanwhile.
void ours(const std::string& path) {
    FillOffer helpers;
    std::future<std::shared_ptr<db::FileLock>> written = std::async(std::launch::async, [&] {
        return ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("MDB"),
                                     QString::fromStdString(path), &helpers);
    });
    helpers.help();
    // The lock, and with it the descriptor, is let go at once, like the others' descriptors.
    (void)written.get();
}

struct Way {
    const char* name;
    std::function<void(const std::string&)> write;
    std::vector<double> ms;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string measure(const QString& folder, const char* label, int runs) {
    const std::string path = QFile::encodeName(folder + QStringLiteral("/_.dll")).toStdString();
    std::vector<Way> ways = {{"plain write()", plainWrite, {}},
                             {"truncate + write() (first)", truncateThenWrite, {}},
                             {"kernel copy alone (unhelped)", kernelCopyAlone, {}},
                             {"ExtractResourceToFile, helped", ours, {}}};
    for (int run = -1; run < runs; ++run) {  // run -1 warms the caches
        for (Way& way : ways) {
            ::unlink(path.c_str());
            unmapResourcePages();
            const auto start = std::chrono::steady_clock::now();
            way.write(path);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            if (run >= 0) way.ms.push_back(took.count());
            QFile written(QString::fromStdString(path));
            if (written.size() != database().size()) std::abort();
        }
    }
    ::unlink(path.c_str());
    char line[200];
    std::string report = std::string(label) + " (" + folder.toStdString() + "), " +
                         std::to_string(runs) + " runs each, interleaved, medians:\n";
    const double plain = median(ways.front().ms);
    for (const Way& way : ways) {
        std::snprintf(line, sizeof line, "  %-30s %8.2f ms   ratio to plain write() %.2f\n",
                      way.name, median(way.ms), median(way.ms) / plain);
        report += line;
    }
    return report;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const QString disk = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    if (!database().isValid() || database().compressionAlgorithm() != QResource::NoCompression) {
        std::fprintf(stderr, "the database resource is missing or compressed\n");
        return 1;
    }
    std::string report = "database: " + std::to_string(database().size()) + " bytes\n";
    QTemporaryDir tmpfs(QStringLiteral("/dev/shm/ombrelin-bench-XXXXXX"));
    struct statfs info {};
    if (tmpfs.isValid() && ::statfs("/dev/shm", &info) == 0 && info.f_type == kTmpfsMagic)
        report += measure(tmpfs.path(), "tmpfs", runs);
    QTemporaryDir onDisk(disk + QStringLiteral("/ombrelin-bench-XXXXXX"));
    if (onDisk.isValid() && ::statfs(QFile::encodeName(disk).constData(), &info) == 0)
        report += measure(onDisk.path(), info.f_type == 0xEF53 ? "ext4" : "disk", runs);

    QTemporaryDir out(QDir::tempPath() + QStringLiteral("/ombrelin-file-write-XXXXXX"));
    out.setAutoRemove(false);
    const QString reportPath = out.filePath(QStringLiteral("file_write.txt"));
    QFile file(reportPath);
    if (file.open(QIODevice::WriteOnly)) file.write(report.c_str());
    std::fputs(report.c_str(), stdout);
    std::printf("report: %s\n", QFile::encodeName(reportPath).constData());
    return 0;
}
