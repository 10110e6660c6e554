#pragma once

#include <QString>
#include <memory>

#include "db/file_lock.h"

class FillOffer;

// The path of the executable's resource `resourceName` of type `resourceType` (the type matched
// without regard to case); throws store::StoreError when there is no such type.
QString resourcePath(const QString& resourceName, const QString& resourceType);

// Writes the executable's resource `resourceName` of type `resourceType` (the type matched without
// regard to case) to `fileName` as a new regular file of ours, replacing a file left over from an
// earlier run; a link or a special file there is removed without being followed or opened. A file
// that another running copy holds, or a folder, is left alone and the write fails; a write that
// fails part-way removes what it wrote. Returns the exclusive lock on the written file, taken
// before its first byte was written: whoever opens or removes the file goes on with that lock.
// Where a thread comes to wait for the write, it may help through `helpers`, which is closed when
// this returns. Throws store::StoreError naming the cause.
[[nodiscard]] std::shared_ptr<db::FileLock> ExtractResourceToFile(const QString& resourceName,
                                                                  const QString& resourceType,
                                                                  const QString& fileName,
                                                                  FillOffer* helpers = nullptr);
