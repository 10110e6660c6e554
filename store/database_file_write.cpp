#include "database_file_write.h"

#include <utility>

#include "database_path.h"
#include "res.h"
#include "search_index.h"

DatabaseFileWrite::DatabaseFileWrite(QString resourceName, QString resourceType)
    : written_(std::async(std::launch::async,
                          [name = std::move(resourceName), type = std::move(resourceType)] {
                              DeleteDatabaseFile();
                              WrittenDatabase written;
                              written.path = DatabasePath();
                              written.searchIndex = SearchIndexFor(name, type);
                              written.lock = ExtractResourceToFile(name, type, written.path);
                              return written;
                          })) {}

WrittenDatabase DatabaseFileWrite::finish() { return written_.get(); }
