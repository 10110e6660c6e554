#pragma once

#include <QString>

// The path of the executable's resource `resourceName` of type `resourceType` (the type matched
// without regard to case); throws store::StoreError when there is no such type.
QString resourcePath(const QString& resourceName, const QString& resourceType);

// Writes the executable's resource `resourceName` of type `resourceType` (the type matched without
// regard to case) to `fileName`, creating or truncating it. A file that another running copy holds
// is left alone and the write fails; a write that fails part-way removes what it wrote.
// Throws store::StoreError naming the cause.
void ExtractResourceToFile(const QString& resourceName, const QString& resourceType,
                           const QString& fileName);
