#include "database_path.h"

#include <QFile>

#include "db/connection_string.h"
#include "store_error.h"

QString GetSpecialFolderPath(folders::SpecialFolder folder) {
    const QString path = folders::specialFolderPath(folder);
    if (path.isEmpty()) throw store::StoreError("no private runtime folder is available");
    return path;
}

QString DatabasePath() {
    return GetSpecialFolderPath(folders::SpecialFolder::Runtime) + QStringLiteral("/_.dll");
}

QString DatabaseConnectionString(const QString& databasePath) {
    return QStringLiteral("Data Source=") +
           QString::fromStdString(db::quoteConnectionValue(databasePath.toStdString()));
}

void DeleteDatabaseFile(std::shared_ptr<db::FileLock> ours) {
    if (ours != nullptr) {
        ours->removeFile();
        return;
    }
    try {
        db::removeUnlessInUse(QFile::encodeName(DatabasePath()).toStdString());
    } catch (const store::StoreError&) {
        // Without a runtime folder nothing was ever written, so nothing is left to delete.
    }
}
