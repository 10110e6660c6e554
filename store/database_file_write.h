#pragma once

#include <QByteArray>
#include <QString>
#include <future>
#include <memory>

#include "db/file_lock.h"

class FillOffer;

// The remedy database as the start-up sequence first puts it in place: the file an earlier run
// left deleted, the executable's database resource written as a new file of ours and locked, and
// the search index the executable carries checked against it.
struct WrittenDatabase {
    QString path;
    std::shared_ptr<db::FileLock> lock;
    QByteArray searchIndex;  // empty when the executable carries none for this database
};

// Those steps on a thread of their own from the moment this is made, so that the toolkit and the
// window come up while the kernel copies the file; the start-up sequence waits for them before it
// opens the file, and copies what is left of a file on tmpfs from its end while it waits.
class DatabaseFileWrite {
  public:
    // The executable's resource `resourceName` of type `resourceType`.
    DatabaseFileWrite(QString resourceName, QString resourceType);

    // Waits for the steps. Throws what they threw: store::StoreError naming the cause.
    WrittenDatabase finish();

  private:
    std::shared_ptr<FillOffer> helpers_;
    std::future<WrittenDatabase> written_;
};
