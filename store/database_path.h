#pragma once

#include <QString>
#include <memory>

#include "db/file_lock.h"
#include "folders/system_folders.h"

// The folder's path; throws store::StoreError when the system offers none.
QString GetSpecialFolderPath(folders::SpecialFolder folder);

// Where the running program keeps its copy of the remedy database: the user's private runtime
// folder followed by "_.dll".
QString DatabasePath();

// The data layer's connection string for the database file at `databasePath`.
QString DatabaseConnectionString(const QString& databasePath);

// Deletes the database file. With `ours`, the lock that the written file came with, it is removed
// under that lock; without, unless it is missing or another running copy holds it. Never throws.
void DeleteDatabaseFile(std::shared_ptr<db::FileLock> ours = nullptr);
