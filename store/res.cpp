#include "res.h"

#include <fcntl.h>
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

#include "db/database_error.h"
#include "db/file_lock.h"
#include "store_error.h"

namespace {

std::string systemError(const std::string& what, const QString& fileName) {
    return what + " " + QFile::encodeName(fileName).toStdString() + ": " + std::strerror(errno);
}

void writeAll(int fd, const char* data, qint64 size, const QString& fileName) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw store::StoreError(systemError("cannot write", fileName));
        }
        data += written;
        size -= written;
    }
}

// The executable's own pages of a resource that has been copied out are not needed again.
void releasePages(const uchar* data, qint64 size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end =
        (reinterpret_cast<std::uintptr_t>(data) + static_cast<std::uintptr_t>(size)) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace

QString resourcePath(const QString& resourceName, const QString& resourceType) {
    const QStringList types = QDir(QStringLiteral(":/")).entryList(QDir::Dirs);
    for (const QString& type : types) {
        if (type.compare(resourceType, Qt::CaseInsensitive) == 0)
            return QStringLiteral(":/") + type + QLatin1Char('/') + resourceName;
    }
    throw store::StoreError("the executable has no resource of type " + resourceType.toStdString());
}

void ExtractResourceToFile(const QString& resourceName, const QString& resourceType,
                           const QString& fileName) {
    const QResource resource(resourcePath(resourceName, resourceType));
    if (!resource.isValid() || !QFileInfo(resource.fileName()).isFile())
        throw store::StoreError("the executable has no resource " +
                                resource.fileName().toStdString());
    // A stored resource is written straight from the executable's pages; a compressed one is
    // expanded first.
    const bool stored = resource.compressionAlgorithm() == QResource::NoCompression;
    const QByteArray expanded = stored ? QByteArray() : resource.uncompressedData();
    const char* data =
        stored ? reinterpret_cast<const char*>(resource.data()) : expanded.constData();
    const qint64 size = stored ? resource.size() : expanded.size();
    if (!stored && expanded.isEmpty() && resource.uncompressedSize() > 0)
        throw store::StoreError("cannot expand resource " + resource.fileName().toStdString());

    const std::string path = QFile::encodeName(fileName).toStdString();
    try {
        const db::FileLock lock(path, db::FileLock::Mode::Exclusive, O_WRONLY | O_CREAT);
        try {
            if (::ftruncate(lock.descriptor(), 0) != 0)
                throw store::StoreError(systemError("cannot truncate", fileName));
            writeAll(lock.descriptor(), data, size, fileName);
        } catch (...) {
            // Never leave a half-written database behind for anybody to open.
            (void)::ftruncate(lock.descriptor(), 0);
            ::unlink(path.c_str());
            throw;
        }
    } catch (const db::DatabaseError& failure) {
        throw store::StoreError(failure.what());
    }
    if (stored) releasePages(resource.data(), size);
}
