#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>

#include "database_path.h"
#include "db/connection.h"
#include "db/connection_string.h"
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

    QTemporaryDir base_;
    QString folder_;
};

TEST_F(Store, DatabasePathIsInThePrivateRuntimeFolder) {
    EXPECT_EQ(DatabasePath(), folder_ + QStringLiteral("/_.dll"));
    EXPECT_EQ(db::connectionValue(DatabaseConnectionString(DatabasePath()).toStdString(),
                                  "Data Source"),
              DatabasePath().toStdString());
}

TEST_F(Store, ExtractMatchesTheTypeWithoutRegardToCaseAndReplacesAnOldFile) {
    QFile old(DatabasePath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'o'));
    old.close();
    ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("MDB"), DatabasePath());
    EXPECT_EQ(contents(DatabasePath()), fixtureBytes());
}

TEST_F(Store, MissingResourceFails) {
    EXPECT_THROW(ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("nothing"), DatabasePath()),
                 store::StoreError);
    EXPECT_THROW(ExtractResourceToFile(QStringLiteral("absent"), QStringLiteral("mdb"), DatabasePath()),
                 store::StoreError);
    EXPECT_FALSE(QFile::exists(DatabasePath()));
}

TEST_F(Store, AWriteCutShortLeavesNoFileBehind) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string cause;
    try {
        ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("mdb"), DatabasePath());
    } catch (const store::StoreError& failure) {
        cause = failure.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_NE(cause.find("File too large"), std::string::npos) << cause;
    EXPECT_FALSE(QFile::exists(DatabasePath()));
}

TEST_F(Store, AFileInUseIsNeitherReplacedNorDeleted) {
    ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("mdb"), DatabasePath());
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
