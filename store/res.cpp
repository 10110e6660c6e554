#include "res.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "db/database_error.h"
#include "executable_copy.h"
#include "parallel_file_write.h"
#include "resource_pages.h"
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

void writeAt(int fd, const std::byte* data, std::size_t size, std::size_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::size_t>(written);
    }
}

// The bytes go from the program's file to the new file inside the kernel where they are part of
// the program, or from their pages; on tmpfs whoever waits for the file fills it from its end
// meanwhile.
void writeBytes(int fd, std::span<const std::byte> bytes, std::optional<ExecutableCopy> program,
                FillOffer* helpers) {
    auto writeFront = [&](std::size_t from, std::size_t length) {
        if (program && program->copy(from, length, fd)) return;
        program.reset();
        writeAt(fd, bytes.data() + from, length, from);
    };
    const std::shared_ptr<BothEndsFill> fill = helpers ? BothEndsFill::of(fd, bytes) : nullptr;
    if (!fill) {
        writeFront(0, bytes.size());
        return;
    }
    helpers->offer(fill);
    fill->writeFromFront(writeFront);
}

// One pass over the bytes: a compressed resource is expanded first.
void writeResource(const QResource& resource, int fd, FillOffer* helpers) {
    if (resource.compressionAlgorithm() != QResource::NoCompression) {
        const QByteArray expanded = resource.uncompressedData();
        if (expanded.isEmpty() && resource.uncompressedSize() > 0)
            throw store::StoreError("cannot expand resource " + resource.fileName().toStdString());
        writeBytes(fd,
                   std::as_bytes(
                       std::span(expanded.constData(), static_cast<std::size_t>(expanded.size()))),
                   std::nullopt, helpers);
        return;
    }
    const auto size = static_cast<std::size_t>(resource.size());
    writeBytes(fd, std::as_bytes(std::span(resource.data(), size)),
               ExecutableCopy::of(resource.data(), size), helpers);
    releaseResourcePages(resource);
}

}  // namespace

std::shared_ptr<db::FileLock> ExtractResourceToFile(const QString& resourceName,
                                                    const QString& resourceType,
                                                    const QString& fileName, FillOffer* helpers) {
    const FillOffer::ClosedOnExit over(helpers);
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
        writeResource(resource, file->descriptor(), helpers);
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
