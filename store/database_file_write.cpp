#include "database_file_write.h"

#include <utility>

#include "database_path.h"
#include "parallel_file_write.h"
#include "res.h"
#include "search_index.h"

DatabaseFileWrite::DatabaseFileWrite(QString resourceName, QString resourceType)
    : helpers_(std::make_shared<FillOffer>()),
      written_(std::async(std::launch::async, [name = std::move(resourceName),
                                               type = std::move(resourceType), helpers = helpers_] {
          const FillOffer::ClosedOnExit over(helpers.get());
          DeleteDatabaseFile();
          WrittenDatabase written;
          written.path = DatabasePath();
          // The index's check reads all of the database, and the write needs none of its
          // result: each goes on a processor of its own. On a large database the check is over
          // before the write, and its processor then helps whoever waits for the file.
          std::future<QByteArray> index = std::async(std::launch::async, [&] {
              QByteArray checked = SearchIndexFor(name, type);
              helpers->helpOnceAwaited();
              return checked;
          });
          written.lock = ExtractResourceToFile(name, type, written.path, helpers.get());
          written.searchIndex = index.get();
          return written;
      })) {}

WrittenDatabase DatabaseFileWrite::finish() {
    // Rather than wait for the kernel to copy the rest, this thread copies from the end.
    helpers_->help();
    return written_.get();
}
