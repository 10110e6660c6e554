#include "search_index.h"

#include <QFileInfo>
#include <QResource>
#include <span>

#include "db/database_error.h"
#include "db/ngram_index.h"
#include "res.h"
#include "resource_pages.h"
#include "store_error.h"

namespace {

// A resource's bytes: its own pages when stored, a copy when compressed.
QByteArray bytesOf(const QResource& resource) {
    if (!resource.isValid() || !QFileInfo(resource.fileName()).isFile()) return {};
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                   static_cast<qsizetype>(resource.size()));
}

std::span<const std::byte> spanOf(const QByteArray& bytes) {
    return std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Whether `index` was built from `database`; the database's pages that the check read are let go
// after it, whatever its outcome.
bool builtFrom(const QByteArray& index, const QResource& database) {
    const struct Release {
        const QResource& resource;
        ~Release() { releaseResourcePages(resource); }
    } release{database};
    return db::NgramIndex(spanOf(index)).builtFrom(spanOf(bytesOf(database)));
}

}  // namespace

QByteArray SearchIndexFor(const QString& databaseName, const QString& databaseType) {
    try {
        const QByteArray index = bytesOf(QResource(QStringLiteral(":/index/ngram")));
        if (index.isEmpty()) return {};
        return builtFrom(index, QResource(resourcePath(databaseName, databaseType))) ? index
                                                                                     : QByteArray();
    } catch (const db::DatabaseError&) {
        return {};  // not an index of ours: the texts are scanned
    } catch (const store::StoreError&) {
        return {};  // no database to belong to; writing it out reports that
    }
}
