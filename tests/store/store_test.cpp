#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "database_file_write.h"
#include "database_path.h"
#include "db/connection.h"
#include "db/connection_string.h"
#include "db/database_error.h"
#include "db/file_lock.h"
#include "executable_copy.h"
#include "parallel_file_write.h"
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
        // mkpath leaves the permissions to the umask, and a folder that others can write to would
        // not be used, so the rights are cut down to the owner's.
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_));
        ASSERT_TRUE(QResource::registerResource(QStringLiteral(FIXTURE_DIR "/remedies.rcc")));
    }
    void TearDown() override {
        QResource::unregisterResource(QStringLiteral(FIXTURE_DIR "/remedies.rcc"));
    }

    // In the resource path the type is the folder and the name is the file.
    static QByteArray fixtureBytes() {
        QFile file(QStringLiteral(":/mdb/_"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // A file that cannot be opened gives an empty array, so a comparison with fixtureBytes() fails
    // for a missing file too.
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
            // An ASSERT that fails inside check leaves only check, so the next folder is still
            // tried.
            check();
        }
    }

    QTemporaryDir base_;
    QTemporaryDir shm_{QStringLiteral("/dev/shm/ombrelin-store-XXXXXX")};
    QString folder_;
};

TEST_F(Store, DatabasePathIsInThePrivateRuntimeFolder) {
    EXPECT_EQ(DatabasePath(), folder_ + QStringLiteral("/_.dll"));
    // The space and the Chinese in the folder's name have to come through the quoting of the
    // connection string unharmed.
    EXPECT_EQ(
        db::connectionValue(DatabaseConnectionString(DatabasePath()).toStdString(), "Data Source"),
        DatabasePath().toStdString());
}

TEST_F(Store, ExtractMatchesTheTypeWithoutRegardToCaseAndReplacesAnOldFile) {
    QFile old(DatabasePath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Long, so that merely writing over the old bytes would leave a tail of o behind a shorter
    // resource.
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
    // Neither failure may leave even an empty file at the path.
    EXPECT_FALSE(QFile::exists(DatabasePath()));
}

// Both kinds of resource: one compressed in a bundle of its own and one stored in the program,
// which is copied from the program's file.
const char* const kResourceTypes[] = {"mdb", "stored"};

TEST_F(Store, AWriteCutShortLeavesNoFileBehind) {
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with EFBIG, whose text is the "File too large" looked for below.
    std::signal(SIGXFSZ, SIG_IGN);
    inEveryKindOfFolder([&] {
        for (const char* type : kResourceTypes) {
            SCOPED_TRACE(type);
            rlimit saved{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit small = saved;
            // Only the soft limit goes down; a lowered hard limit could not be raised again
            // without privileges.
            small.rlim_cur = 4096;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            std::string cause;
            try {
                (void)ExtractResourceToFile(QStringLiteral("_"), QString::fromLatin1(type),
                                            DatabasePath());
            } catch (const store::StoreError& failure) {
                cause = failure.what();
            }
            // Put back before the checks, so that whatever the test program writes next is not cut
            // short.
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
            // lstat does not follow links, so a symbolic link at the path would fail the next
            // check instead of being judged by its target.
            ASSERT_EQ(::lstat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            // The mask takes in the setuid, setgid and sticky bits, which have to be clear as
            // well.
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            EXPECT_EQ(info.st_nlink, 1u);
            EXPECT_TRUE(lock->namesLockedFile());
            // Even a shared lock is refused while the writer's lock is held, within the same
            // process too.
            EXPECT_THROW(db::FileLock(path, db::FileLock::Mode::Shared), db::DatabaseError);
            EXPECT_FALSE(db::removeUnlessInUse(path));

            db::Connection connection;
            connection.setConnectionString(DatabaseConnectionString(DatabasePath()).toStdString(),
                                           lock);
            connection.open();
            connection.close();
            // The connection is closed first; the file is then removed with the very lock it was
            // written under.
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
    // The new file has the same name and the same bytes but is another file. A lock belongs to the
    // file it was taken on, so the connection has to notice that the name now leads elsewhere.
    ASSERT_TRUE(QFile::remove(DatabasePath()));
    QFile other(DatabasePath());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(bytes);
    other.close();
    db::Connection connection;
    connection.setConnectionString(DatabaseConnectionString(DatabasePath()).toStdString(), lock);
    EXPECT_THROW(connection.open(), db::DatabaseError);
    // The lock does not cover the file now at the path, so the deletion has to leave that file
    // alone.
    DeleteDatabaseFile(lock);
    EXPECT_TRUE(QFile::exists(DatabasePath()));
}

TEST_F(Store, AFileInUseIsNeitherReplacedNorDeleted) {
    (void)ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("mdb"), DatabasePath());
    db::Connection running;
    // The lock from the extraction was dropped at once, and none is handed over here: the
    // connection has to protect the file by itself while it is open.
    running.setConnectionString(DatabaseConnectionString(DatabasePath()).toStdString());
    running.open();
    EXPECT_THROW(ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("mdb"), DatabasePath()),
                 store::StoreError);
    // A deletion that meets a file in use leaves it in place without throwing; the same call
    // succeeds once the connection is closed.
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
    // Nothing may be granted to the group or to others, so the masked permissions have to be the
    // empty set.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(folder.ownerId(), getuid());
}

// The writer of the front chunks: writes `length` bytes from `from` on into the file `fd`.
using Front = std::function<void(int fd, std::size_t from, std::size_t length)>;

Front byPwrite(std::span<const std::byte> bytes) {
    return [bytes](int fd, std::size_t from, std::size_t length) {
        const ssize_t written = ::pwrite(fd, bytes.data() + from, length, static_cast<off_t>(from));
        if (written != static_cast<ssize_t>(length))
            throw std::system_error(written < 0 ? errno : EIO, std::generic_category());
    };
}

Front byKernelCopy(std::span<const std::byte> bytes) {
    auto program = std::make_shared<std::optional<ExecutableCopy>>(
        ExecutableCopy::of(bytes.data(), bytes.size()));
    EXPECT_TRUE(program->has_value());
    return [program](int fd, std::size_t from, std::size_t length) {
        if (!program->has_value() || !(*program)->copy(from, length, fd))
            throw std::system_error(ENOTSUP, std::generic_category());
    };
}

// A front that lets the other end do most of the work.
Front slowly(Front front) {
    return [front](int fd, std::size_t from, std::size_t length) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        front(fd, from, length);
    };
}

// Writes `bytes` into a new file at `path` from both ends, a second thread filling from the end;
// false when the file is not one to fill so.
bool writeFromBothEndsTo(const QString& path, std::span<const std::byte> bytes,
                         std::size_t chunkSize, const Front& front) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::shared_ptr<BothEndsFill> fill = BothEndsFill::of(fd, bytes, chunkSize);
    if (!fill) return false;
    const std::jthread end([fill] { fill->fillFromEnd(); });
    fill->writeFromFront([&](std::size_t from, std::size_t length) { front(fd, from, length); });
    return true;
}

std::span<const std::byte> bytesOf(const QByteArray& bytes) {
    return std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) % 251);
    return bytes;
}

// On tmpfs the file is filled from both ends at once: whatever the chunks and wherever the front
// comes from, the file is the bytes, with none lost or doubled where the two ends meet.
TEST_F(Store, AFileWrittenFromBothEndsIsTheBytes) {
    if (!shm_.isValid()) GTEST_SKIP() << "no tmpfs here";
    const QResource stored(QStringLiteral(":/stored/_"));
    ASSERT_TRUE(stored.isValid());
    const QByteArray fromProgram = QByteArray::fromRawData(
        reinterpret_cast<const char*>(stored.data()), static_cast<qsizetype>(stored.size()));
    const QByteArray odd = pattern(5 * 4096 + 123);
    struct Case {
        const char* name;
        const QByteArray& bytes;
        std::size_t chunkSize;
        Front front;
    };
    const Case cases[] = {
        {"program file, a page a chunk", fromProgram, 4096, byKernelCopy(bytesOf(fromProgram))},
        {"program file, a short last chunk", fromProgram, 8192, byKernelCopy(bytesOf(fromProgram))},
        {"memory, odd size, a page a chunk", odd, 4096, byPwrite(bytesOf(odd))},
        {"memory, odd size, chunks of three pages", odd, 3 * 4096, byPwrite(bytesOf(odd))},
        {"memory, mostly from the end", odd, 4096, slowly(byPwrite(bytesOf(odd)))}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = shm_.filePath(QStringLiteral("both-ends"));
        ASSERT_TRUE(writeFromBothEndsTo(path, bytesOf(test.bytes), test.chunkSize, test.front));
        EXPECT_EQ(contents(path), test.bytes);
        QFile::remove(path);
    }
}

// A thread that comes to wait for a write helps fill what is on offer (the writer's first chunk
// waits until the last one is there, so the writer alone never fills the ten) and returns once the
// fill is over, the file whole; with nothing on offer it only waits until the offer is closed.
TEST_F(Store, AThreadWaitingForAWriteHelpsWithWhatIsOnOffer) {
    if (!shm_.isValid()) GTEST_SKIP() << "no tmpfs here";
    const QByteArray odd = pattern(9 * 4096 + 77);
    const QString path = shm_.filePath(QStringLiteral("offered"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray tail = odd.right(64);
    auto tailIsThere = [&] {
        QByteArray read(tail.size(), '\0');
        return ::pread(fd, read.data(), read.size(), odd.size() - tail.size()) == tail.size() &&
               read == tail;
    };
    int frontChunks = 0;
    FillOffer offer;
    std::jthread writer([&] {
        const FillOffer::ClosedOnExit over(&offer);
        const std::shared_ptr<BothEndsFill> fill = BothEndsFill::of(fd, bytesOf(odd), 4096);
        ASSERT_NE(fill, nullptr);
        offer.offer(fill);
        const Front front = byPwrite(bytesOf(odd));
        fill->writeFromFront([&](std::size_t from, std::size_t length) {
            for (int wait = 0; frontChunks == 0 && wait < 5000 && !tailIsThere(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++frontChunks;
            front(fd, from, length);
        });
    });
    offer.help();
    writer.join();
    ::close(fd);
    EXPECT_LT(frontChunks, 10);
    EXPECT_EQ(contents(path), odd);

    FillOffer nothing;
    std::jthread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        nothing.close();
    });
    nothing.help();
}

// A thread with a processor to spare leaves the fill to the writer while nobody waits for the
// file (the writer, slowed down, fills all ten chunks itself) and returns when it is over; once a
// thread waits, the spare one fills beside it, and the file is whole either way.
TEST_F(Store, ASpareThreadHelpsOnlyOnceTheWriteIsAwaited) {
    if (!shm_.isValid()) GTEST_SKIP() << "no tmpfs here";
    const QByteArray odd = pattern(9 * 4096 + 77);
    for (const bool awaited : {false, true}) {
        SCOPED_TRACE(awaited ? "awaited" : "not awaited");
        const QString path = shm_.filePath(QStringLiteral("spare"));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        std::atomic<int> frontChunks = 0;
        FillOffer offer;
        std::jthread spare([&] { offer.helpOnceAwaited(); });
        std::jthread writer([&] {
            const FillOffer::ClosedOnExit over(&offer);
            const std::shared_ptr<BothEndsFill> fill = BothEndsFill::of(fd, bytesOf(odd), 4096);
            ASSERT_NE(fill, nullptr);
            offer.offer(fill);
            const Front front = slowly(byPwrite(bytesOf(odd)));
            fill->writeFromFront([&](std::size_t from, std::size_t length) {
                ++frontChunks;
                front(fd, from, length);
            });
        });
        if (awaited) offer.help();
        writer.join();
        spare.join();
        ::close(fd);
        if (!awaited) {
            EXPECT_EQ(frontChunks, 10);
        }
        EXPECT_EQ(contents(path), odd);
        QFile::remove(path);
    }
}

// The start-up's write, waited for by the thread that then opens the file: the file is the
// resource's bytes and locked, wherever the runtime folder is; a write that cannot be made ends
// the wait in its cause, with nothing left behind.
TEST_F(Store, TheStartUpsWriteEndsInTheLockedFileOrItsCause) {
    inEveryKindOfFolder([&] {
        for (const char* type : kResourceTypes) {
            SCOPED_TRACE(type);
            DatabaseFileWrite write(QStringLiteral("_"), QString::fromLatin1(type));
            const WrittenDatabase written = write.finish();
            EXPECT_EQ(written.path, DatabasePath());
            EXPECT_EQ(contents(written.path), fixtureBytes());
            EXPECT_TRUE(written.lock->namesLockedFile());
            DeleteDatabaseFile(written.lock);
        }
        DatabaseFileWrite missing(QStringLiteral("absent"), QStringLiteral("stored"));
        EXPECT_THROW(missing.finish(), store::StoreError);
        EXPECT_FALSE(QFile::exists(DatabasePath()));
    });
}

// A tmpfs with no room left is an error to report, never a signal, whichever end finds it (a
// front that writes nothing and keeps the helpers going leaves it to them); and the database
// written there ends in that error with nothing left behind.
TEST_F(Store, AFullTmpfsIsAnErrorNamingItsCause) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString folder = base_.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray dir = QFile::encodeName(folder);
    if (mount("tmpfs", dir.constData(), "tmpfs", 0, "size=8k,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        QByteArray dir;
        ~Unmount() { umount(dir.constData()); }
    } unmount{dir};

    const QByteArray large = pattern(1 << 20);
    const std::pair<const char*, Front> fronts[] = {
        {"pwrite", byPwrite(bytesOf(large))},
        {"slow, writing nothing", slowly([](int, std::size_t, std::size_t) {})}};
    for (const auto& [name, front] : fronts) {
        SCOPED_TRACE(name);
        const QString path = folder + QStringLiteral("/large");
        try {
            if (!writeFromBothEndsTo(path, bytesOf(large), 4096, front))
                ADD_FAILURE() << "the file was not filled from both ends";
            ADD_FAILURE() << "1 MiB fitted into 8 KiB";
        } catch (const std::system_error& failure) {
            EXPECT_EQ(failure.code(), std::errc::no_space_on_device) << failure.what();
        }
        QFile::remove(path);
    }

    const QString path = folder + QStringLiteral("/_.dll");
    std::string cause;
    try {
        (void)ExtractResourceToFile(QStringLiteral("_"), QStringLiteral("stored"), path);
    } catch (const store::StoreError& failure) {
        cause = failure.what();
    }
    EXPECT_NE(cause.find("No space left on device"), std::string::npos) << cause;
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
