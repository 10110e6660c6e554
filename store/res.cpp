#include "res.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <string>

#include "db/database_error.h"
#include "db/file_lock.h"
#include "store_error.h"

namespace {

QString resourcePath(const QString& resourceName, const QString& resourceType) {
    const QStringList types = QDir(QStringLiteral(":/")).entryList(QDir::Dirs);
    for (const QString& type : types) {
        if (type.compare(resourceType, Qt::CaseInsensitive) == 0)
            return QStringLiteral(":/") + type + QLatin1Char('/') + resourceName;
    }
    throw store::StoreError("the executable has no resource of type " + resourceType.toStdString());
}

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

}  // namespace

void ExtractResourceToFile(const QString& resourceName, const QString& resourceType,
                           const QString& fileName) {
    QFile resource(resourcePath(resourceName, resourceType));
    if (!resource.open(QIODevice::ReadOnly))
        throw store::StoreError("cannot read resource " + resource.fileName().toStdString() + ": " +
                                resource.errorString().toStdString());

    const std::string path = QFile::encodeName(fileName).toStdString();
    try {
        const db::FileLock lock(path, db::FileLock::Mode::Exclusive, O_WRONLY | O_CREAT);
        try {
            if (::ftruncate(lock.descriptor(), 0) != 0)
                throw store::StoreError(systemError("cannot truncate", fileName));
            char buffer[1 << 16];
            for (;;) {
                const qint64 got = resource.read(buffer, sizeof buffer);
                if (got < 0)
                    throw store::StoreError("cannot read resource: " +
                                            resource.errorString().toStdString());
                if (got == 0) break;
                writeAll(lock.descriptor(), buffer, got, fileName);
            }
        } catch (...) {
            // Never leave a half-written database behind for anybody to open.
            (void)::ftruncate(lock.descriptor(), 0);
            ::unlink(path.c_str());
            throw;
        }
    } catch (const db::DatabaseError& failure) {
        throw store::StoreError(failure.what());
    }
}
