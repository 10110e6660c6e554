#include "res.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "db/database_error.h"
#include "executable_copy.h"
#include "store_error.h"

QString resourcePath(const QString& resourceName, const QString& resourceType) {
    const QStringList types = QDir(QStringLiteral(":/")).entryList(QDir::Dirs);
    for (const QString& type : types) {
        if (type.compare(resourceType, Qt::CaseInsensitive) == 0)
            return QStringLiteral(":/") + type + QLatin1Char('/') + resourceName;
    }
    throw store::StoreError("the executable has no resource of type " + resourceType.toStdString());
}

namespace {

void writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        data += written;
        size -= written;
    }
}

// The process's own pages of a resource that has been written out are not needed again (the
// search index's check has read them all, even when the kernel did the copy).
void releasePages(const uchar* data, qint64 size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end =
        (reinterpret_cast<std::uintptr_t>(data) + static_cast<std::uintptr_t>(size)) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// One pass over the bytes: a stored resource of the program goes from the program's file to the
// new file inside the kernel; one that lives elsewhere is written from its pages; a compressed
// one is expanded first.
void writeResource(const QResource& resource, int fd) {
    if (resource.compressionAlgorithm() != QResource::NoCompression) {
        const QByteArray expanded = resource.uncompressedData();
        if (expanded.isEmpty() && resource.uncompressedSize() > 0)
            throw store::StoreError("cannot expand resource " + resource.fileName().toStdString());
        writeAll(fd, expanded.constData(), expanded.size());
        return;
    }
    const auto size = static_cast<std::size_t>(resource.size());
    if (!copyFromExecutable(resource.data(), size, fd))
        writeAll(fd, reinterpret_cast<const char*>(resource.data()), resource.size());
    releasePages(resource.data(), resource.size());
}

}  // namespace

std::shared_ptr<db::FileLock> ExtractResourceToFile(const QString& resourceName,
                                                    const QString& resourceType,
                                                    const QString& fileName) {
    const QResource resource(resourcePath(resourceName, resourceType));
    if (!resource.isValid() || !QFileInfo(resource.fileName()).isFile())
        throw store::StoreError("the executable has no resource " +
                                resource.fileName().toStdString());

    const std::string path = QFile::encodeName(fileName).toStdString();
    std::shared_ptr<db::FileLock> file;
    try {
        db::removeUnlessInUse(path);
        file = std::make_shared<db::FileLock>(db::FileLock::create(path));
    } catch (const db::DatabaseError& failure) {
        throw store::StoreError(failure.what());
    }
    try {
        writeResource(resource, file->descriptor());
    } catch (const std::system_error& failure) {
        // Never leave a half-written database behind for anybody to open.
        file->removeFile();
        throw store::StoreError("cannot write " + path + ": " + failure.what());
    } catch (...) {
        file->removeFile();
        throw;
    }
    return file;
}
