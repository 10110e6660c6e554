#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "database_path.h"
#include "db/connection.h"
#include "db/connection_string.h"
#include "db/database_error.h"
#include "db/file_lock.h"
#include "res.h"
#include "store_error.h"

namespace {

// Each test runs with its own private runtime folder, its name holding a space and Chinese.
class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(base_.isValid());
        folder_ = base_.filePath(QStringLiteral("运行 目录"));
        ASSERT_TRUE(QDir().mkpath(folder_));
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_));
        ASSERT_TRUE(QResource::registerResource(QStringLiteral(FIXTURE_DIR "/remedies.rcc")));
    }
    void TearDown() override {
        QResource::unregisterResource(QStringLiteral(FIXTURE_DIR "/remedies.rcc"));
    }

    static QByteArray fixtureBytes() {
        QFile file(QStringLiteral(":/mdb/_"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The test's folder and, where the machine has one, a private folder on tmpfs (as /run/user
    // is), which the program's file reaches by another kind of copy. Each is made the runtime
    // folder in turn.
    template <typename Check>
    void inEveryKindOfFolder(Check check) {
        QStringList folders{folder_};
        if (shm_.isValid()) {
            QFile::setPermissions(shm_.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            folders << shm_.path();
        }
        for (const QString& folder : folders) {
            SCOPED_TRACE(folder.toStdString());
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
            check();
        }
    }

    QTemporaryDir base_;
    QTemporaryDir shm_{QStringLiteral("/dev/shm/ombrelin-store-XXXXXX")};
    QString folder_;
};

TEST_F(Store, DatabasePathIsInThePrivateRuntimeFolder) {
    EXPECT_EQ(DatabasePath(), folder_ + QStringLiteral("/_.dll"));
    EXPECT_EQ(
        db::connectionValue(DatabaseConnectionString(DatabasePath()).toStdString(), "Data Source"),
        DatabasePath().toStdString());
}

TEST_F(Store, ExtractMatchesTheTypeWithoutRegardToCaseAndReplacesAnOldFile) {
    QFile old(DatabasePath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'o'));
    old.close();
    (void)ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("MDB"), DatabasePath());
    EXPECT_EQ(contents(DatabasePath()), fixtureBytes());
}

TEST_F(Store, MissingResourceFails) {
    EXPECT_THROW(
        (void)ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("nothing"), DatabasePath()),
        store::StoreError);
    EXPECT_THROW((void)ExtractResourceToFile(QStringLiteral("absent"), QStringLiteral("mdb"),
                                             DatabasePath()),
                 store::StoreError);
    EXPECT_FALSE(QFile::exists(DatabasePath()));
}

// Both kinds of resource: one compressed in a bundle of its own and one stored in the program,
// which is copied from the program's file.
const char* const kResourceTypes[] = {"mdb", "stored"};

TEST_F(Store, AWriteCutShortLeavesNoFileBehind) {
    std::signal(SIGXFSZ, SIG_IGN);
    inEveryKindOfFolder([&] {
        for (const char* type : kResourceTypes) {
            SCOPED_TRACE(type);
            rlimit saved{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit small = saved;
            small.rlim_cur = 4096;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            std::string cause;
            try {
                (void)ExtractResourceToFile(QStringLiteral("_"), QString::fromLatin1(type),
                                            DatabasePath());
            } catch (const store::StoreError& failure) {
                cause = failure.what();
            }
            setrlimit(RLIMIT_FSIZE, &saved);
            EXPECT_NE(cause.find("File too large"), std::string::npos) << cause;
            EXPECT_FALSE(QFile::exists(DatabasePath()));
        }
    });
}

// The written file is the resource's bytes, a regular file of ours alone, and locked before
// anybody can open it: no other copy can lock or remove it, and a connection sharing the lock
// opens only that very file.
TEST_F(Store, TheWrittenFileIsWholeOursAndLockedBeforeItCanBeOpened) {
    inEveryKindOfFolder([&] {
        const std::string path = QFile::encodeName(DatabasePath()).toStdString();
        for (const char* type : kResourceTypes) {
            SCOPED_TRACE(type);
            std::shared_ptr<db::FileLock> lock = ExtractResourceToFile(
                QStringLiteral("_"), QString::fromLatin1(type), DatabasePath());
            EXPECT_EQ(contents(DatabasePath()), fixtureBytes());
            struct stat info {};
            ASSERT_EQ(::lstat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            EXPECT_EQ(info.st_nlink, 1u);
            EXPECT_TRUE(lock->namesLockedFile());
            EXPECT_THROW(db::FileLock(path, db::FileLock::Mode::Shared), db::DatabaseError);
            EXPECT_FALSE(db::removeUnlessInUse(path));

            db::Connection connection;
            connection.setConnectionString(DatabaseConnectionString(DatabasePath()).toStdString(),
                                           lock);
            connection.open();
            connection.close();
            DeleteDatabaseFile(std::move(lock));
            EXPECT_FALSE(QFile::exists(DatabasePath()));
        }
    });
}

// Another copy's clean-up running all the time never takes a file that is being written for a
// leftover: the file has its name only once it is locked.
TEST_F(Store, AFileBeingWrittenIsNeverRemovedByAnotherCopysCleanUp) {
    inEveryKindOfFolder([&] {
        const std::string path = QFile::encodeName(DatabasePath()).toStdString();
        std::atomic<bool> cleaning = true;
        std::thread otherCopy([&] {
            while (cleaning) db::removeUnlessInUse(path);
        });
        int lost = 0;
        for (int round = 0; round < 300; ++round) {
            try {
                std::shared_ptr<db::FileLock> lock = ExtractResourceToFile(
                    QStringLiteral("_"), QStringLiteral("mdb"), DatabasePath());
                if (!lock->namesLockedFile()) ++lost;
                DeleteDatabaseFile(std::move(lock));
            } catch (const store::StoreError&) {
                ++lost;
            }
        }
        cleaning = false;
        otherCopy.join();
        EXPECT_EQ(lost, 0);
    });
}

TEST_F(Store, AConnectionSharingTheWritersLockOpensNoOtherFile) {
    const std::shared_ptr<db::FileLock> lock =
        ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("mdb"), DatabasePath());
    const QByteArray bytes = contents(DatabasePath());
    ASSERT_TRUE(QFile::remove(DatabasePath()));
    QFile other(DatabasePath());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(bytes);
    other.close();
    db::Connection connection;
    connection.setConnectionString(DatabaseConnectionString(DatabasePath()).toStdString(), lock);
    EXPECT_THROW(connection.open(), db::DatabaseError);
    DeleteDatabaseFile(lock);
    EXPECT_TRUE(QFile::exists(DatabasePath()));
}

TEST_F(Store, AFileInUseIsNeitherReplacedNorDeleted) {
    (void)ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("mdb"), DatabasePath());
    db::Connection running;
    running.setConnectionString(DatabaseConnectionString(DatabasePath()).toStdString());
    running.open();
    EXPECT_THROW(ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("mdb"), DatabasePath()),
                 store::StoreError);
    DeleteDatabaseFile();
    EXPECT_EQ(contents(DatabasePath()), fixtureBytes());
    running.close();
    DeleteDatabaseFile();
    EXPECT_FALSE(QFile::exists(DatabasePath()));
}

TEST_F(Store, ASharedRuntimeFolderIsNeverUsed) {
    // /tmp is writable by everybody: the database goes to a folder of the user's own instead.
    qputenv("XDG_RUNTIME_DIR", "/tmp");
    const QFileInfo folder(QFileInfo(DatabasePath()).path());
    EXPECT_NE(folder.filePath(), QStringLiteral("/tmp"));
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(folder.ownerId(), getuid());
}

}  // namespace
