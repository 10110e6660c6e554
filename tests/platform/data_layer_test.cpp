#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/connection_string.h"
#include "db/database_error.h"
#include "db/file_lock.h"
#include "db/query.h"
#include "db/unbounded_like.h"

namespace fs = std::filesystem;

namespace {

// A throwaway database file of a few rows, one of them with a null text and one with a text
// long enough to be read back on demand.
class DataLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/ombrelin-db-XXXXXX";
        dir_ = mkdtemp(pattern);
        // The space and the non-ASCII character send an awkward path through the connection
        // string's quoting in every fixture test.
        path_ = dir_ + "/库 file.sqlite";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        const std::string longText(400, 'x');
        // The rows are picked to expose wrong reads. The view repeats key 1 with the text 123, so
        // fetching that title by key would give 甲方 instead. The full-text table stores its
        // characters apart, so that 方 is a word of its own, and its rowids match the keys in data.
        const std::string sql =
            "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT, 内容 TEXT);"
            "CREATE INDEX data_listing ON data (编号, 标题);"
            "INSERT INTO data VALUES (1, '甲方', '甲方【来源】书'), (2, '乙方', NULL),"
            "(3, '丙方', '丙" +
            longText +
            "');"
            "CREATE VIRTUAL TABLE 索引 USING fts5(词);"
            "INSERT INTO 索引 (rowid, 词) VALUES (1, '甲 方'), (2, '乙'), (3, '丙 方');"
            "CREATE VIEW 合并 AS SELECT 编号, 标题 FROM data UNION ALL SELECT 1, 123;";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        connection_.setConnectionString("Data Source=" + db::quoteConnectionValue(path_));
    }
    void TearDown() override {
        connection_.close();
        fs::remove_all(dir_);
    }

    std::string dir_;
    std::string path_;
    db::Connection connection_;
};

// Gives back the message of a DatabaseError so that tests can compare it; any other exception
// passes through and fails the test. The text "no failure" makes a missing error readable in the
// comparison.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const db::DatabaseError& failure) {
        return failure.what();
    }
    return "no failure";
}

// The whole table's count is kept while the file stays as it was, and counted again after
// another connection wrote it.
TEST_F(DataLayer, CountsTheWholeTableAgainAfterAnotherConnectionWrote) {
    db::Query query(connection_);
    query.setSql("Select * from data");
    query.open();
    ASSERT_EQ(query.recordCount(), 3);
    query.open();
    EXPECT_EQ(query.recordCount(), 3);

    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO data VALUES (4, '丁方', '丁')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(writer);
    query.open();
    EXPECT_EQ(query.recordCount(), 4);
    EXPECT_EQ(query.fieldText(3, 1), "丁方");
}

// No test code opens the connection first: opening the query is enough to bring it up. Record
// numbers count from zero.
TEST_F(DataLayer, OpenListsEveryRowWithTheFirstCurrent) {
    db::Query query(connection_);
    query.setSql("Select * from data");
    query.open();
    EXPECT_TRUE(connection_.isOpen());
    EXPECT_EQ(query.recordCount(), 3);
    EXPECT_FALSE(query.atEnd());
    EXPECT_EQ(query.recordNumber(), 0);
    ASSERT_EQ(query.fieldCount(), 3);
    EXPECT_EQ(query.fieldName(0), "编号");
    EXPECT_EQ(query.fieldName(1), "标题");
    EXPECT_EQ(query.fieldName(2), "内容");
    EXPECT_EQ(query.fieldText(0), "1");
    EXPECT_EQ(query.fieldText(2), "甲方【来源】书");
}

TEST_F(DataLayer, CursorContract) {
    db::Query query(connection_);
    struct Case {
        const char* what;
        std::function<void()> action;
        std::function<void()> check;
    };
    // The cases share one query and run in order, each starting where the one before left the
    // cursor: row 2 after the move past the end, row 0 after the moves back, then rows 1 and 2 for
    // the null and the long text. Reordering them changes what they check.
    const Case cases[] = {
        {"empty result is at end",
         [&] {
             query.setSql("Select * from data where 0");
             query.open();
         },
         [&] {
             EXPECT_TRUE(query.atEnd());
             EXPECT_EQ(query.recordCount(), 0);
         }},
        {"move past the end stops at the last row",
         [&] {
             query.setSql("Select * from data");
             query.open();
             query.moveBy(10);
         },
         [&] {
             EXPECT_EQ(query.recordNumber(), 2);
             EXPECT_TRUE(query.atEnd());
         }},
        {"move before the start stops at the first row",
         [&] {
             query.moveBy(-1);
             query.moveBy(-10);
         },
         [&] {
             EXPECT_EQ(query.recordNumber(), 0);
             EXPECT_FALSE(query.atEnd());
         }},
        {"a null field gives empty text", [&] { query.moveBy(1); },
         [&] {
             EXPECT_EQ(query.fieldText(1), "乙方");
             EXPECT_EQ(query.fieldText(2), "");
         }},
        {"a long text is read in full", [&] { query.moveBy(1); },
         [&] { EXPECT_EQ(query.fieldText(2), "丙" + std::string(400, 'x')); }},
        {"setting the SQL text closes", [&] { query.setSql("Select 标题 from data"); },
         [&] { EXPECT_FALSE(query.isOpen()); }},
        {"closing twice is harmless",
         [&] {
             query.close();
             query.close();
         },
         [&] { EXPECT_FALSE(query.isOpen()); }},
        {"bound values are values, not SQL",
         [&] {
             // Spliced into the SQL, this value would close the quote and add or 1=1, which
             // matches all three rows. As a bound pattern it matches no title, hence the count of
             // zero.
             query.setSql("Select * from data where 标题 like ?1");
             query.bindText(1, "%' or 1=1 --%");
             query.open();
         },
         [&] { EXPECT_EQ(query.recordCount(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.action();
        c.check();
    }
}

// Every value as the engine gives it for the statement run on its own, row by row.
std::vector<std::vector<std::string>> enginesAnswer(sqlite3* db, const std::string& sql,
                                                    const std::string& parameter) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    // An empty parameter means the statement has none to bind.
    if (!parameter.empty()) sqlite3_bind_text(stmt, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // SQLite returns a null pointer for NULL, and it becomes empty text here, just as
            // fieldText gives it.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row.emplace_back(text ? text : "");
        }
    }
    sqlite3_finalize(stmt);
    return rows;
}

// The statements the engine starts on a connection while it is watched.
class StatementLog {
  public:
    // A connection holds one trace callback at a time, so a second log on the same handle would
    // replace the first.
    explicit StatementLog(sqlite3* db) : db_(db) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::record, this);
    }
    // Tracing must stop before the object goes, since the engine holds a pointer to it and the
    // connection lives on.
    ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    std::vector<std::string> started;

  private:
    static int record(unsigned, void* self, void* stmt, void*) {
        static_cast<StatementLog*>(self)->started.emplace_back(
            sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
    }
    sqlite3* db_;
};

// A value is read back by its row's key only where that is the value the statement gives: the
// cursor must agree with the engine on every statement, and must still defer the texts of
// statements whose rows all come from the table itself.
TEST_F(DataLayer, ValuesAreTheEnginesAndTextsAreReadOnlyWhereThatIsTheSame) {
    struct Case {
        const char* sql;
        const char* parameter;
        bool readsTitlesBack;
    };
    // The false cases are those where a key does not identify the title. In the left join, key 3
    // pairs with no row, so its title is empty, yet reading title 3 from the table would give 丙方.
    // In the first join, key 1 comes with 丙方, because 4 - 1 is 3. The true cases include union all
    // inside a string literal, which must not be taken for SQL, and a false one hides the real
    // union behind comments.
    const Case cases[] = {
        {"Select * from data", "", true},
        {"Select * from data where 标题 like ?1 or 内容 like ?1", "%方%", true},
        {"Select * from data where unbounded_like(?1, 标题) or unbounded_like(?1, 内容)", "%丙%",
         true},
        {"Select * from data where 编号 in (select rowid from 索引 where 索引 match ?1)", "方",
         true},
        {"Select d.标题 as 名, d.编号 from main.data as d where 编号 > 1 order by 标题 desc", "",
         true},
        {"Select \"编号\", [标题] from \"data\" where 标题 <> 'x union all select 1, 123'", "",
         true},
        {"Select a.编号, b.标题 from data a, data b where b.编号 = 4 - a.编号", "", false},
        {"Select a.编号, b.标题 from data a left join data b on b.编号 = a.编号 + 1", "", false},
        {"Select 编号, 标题 from data union all select 1, 123", "", false},
        {"Select 编号, 标题 from data where 编号 < 3 union all select 1, 123", "", false},
        {"Select 编号, 标题 from data -- a note\n /* and ( */ union all select 1, 123", "", false},
        {"Select 编号, (select 标题 from data where 编号 = 1) from data", "", false},
        {"Select * from (select 编号, 标题 from data union all select 1, 123)", "", false},
        {"Select * from 合并", "", false},
        {"With d as (select 编号, 标题 from data union all select 2, 'x') select * from d", "",
         false},
    };
    db::Query query(connection_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        query.setSql(c.sql);
        if (*c.parameter) query.bindText(1, c.parameter);
        query.open();
        // Run on the query's own connection because SQLite functions are registered per
        // connection, and some cases call unbounded_like.
        const auto expected = enginesAnswer(connection_.handle(), c.sql, c.parameter);
        ASSERT_EQ(query.recordCount(), static_cast<int>(expected.size()));
        // An empty result would make the comparison below pass without checking anything, and
        // would leave no last row to read further down.
        ASSERT_GT(query.recordCount(), 0);
        for (int row = 0; row < query.recordCount(); ++row)
            for (int column = 0; column < query.fieldCount(); ++column)
                EXPECT_EQ(query.fieldText(row, column), expected[row][column])
                    << "row " << row << ", column " << column;

        // Every field has been read by now, so the query is opened afresh to see what a first read
        // of a title does.
        query.close();
        query.setSql(c.sql);
        if (*c.parameter) query.bindText(1, c.parameter);
        query.open();
        // One case lists the title first, under the name 名; in the others the key comes first and
        // the title second.
        const int titleColumn = query.fieldName(0) == "编号" ? 1 : 0;
        // Created after open(), so the listing statement is not logged and anything recorded comes
        // from the single read that follows.
        StatementLog log(connection_.handle());
        (void)query.fieldText(query.recordCount() - 1, titleColumn);
        EXPECT_EQ(!log.started.empty(), c.readsTitlesBack);
    }
}

// The listing of a table whose texts fill most of its file reads the keys from the index beside
// it: opening touches a small part of the file, the count and the titles are still right, and a
// text is read only for the row that asks.
TEST(Listing, FindsItsRowsWithoutReadingTheTexts) {
    char pattern[] = "/tmp/ombrelin-listing-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string path = dir + "/_.dll";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA page_size=4096;"
                           "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT, 内容 TEXT);"
                           "CREATE INDEX data_listing ON data (编号, 标题);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 3000) INSERT INTO data SELECT i, '方' || i, "
                           "replace(hex(zeroblob(1500)), '00', '文') || i FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    db::Connection connection;
    connection.setConnectionString("Data Source=" + db::quoteConnectionValue(path));
    sqlite3* handle = connection.handle();
    // Pages read through the connection's mapping of the file are no cache misses: the measure
    // below counts the pages read, so here the engine reads each one into its cache.
    ASSERT_EQ(sqlite3_exec(handle, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    auto pagesRead = [&] {
        int pages = 0, highest = 0;
        sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &pages, &highest, 1);
        return pages;
    };
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "PRAGMA page_count", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    const int filePages = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    pagesRead();

    db::Query query(connection);
    query.setSql("Select * from data");
    query.open();
    EXPECT_LT(pagesRead(), filePages / 20) << "of " << filePages;
    EXPECT_EQ(query.recordCount(), 3000);
    EXPECT_EQ(query.fieldText(0, 1), "方1");
    EXPECT_EQ(query.fieldText(2999, 1), "方3000");
    query.moveBy(2999);
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "文";
    EXPECT_EQ(query.fieldText(2), text + "3000");
    EXPECT_LT(pagesRead(), 10);

    // The same rows asked with a column the index lacks need the whole file: the measure tells.
    query.setSql("Select 编号, length(内容) from data");
    query.open();
    EXPECT_GT(pagesRead(), filePages / 2);
    connection.close();
    fs::remove_all(dir);
}

TEST_F(DataLayer, FailuresCarryTheEnginesMessage) {
    db::Query query(connection_);
    query.setSql("Select * from nowhere");
    EXPECT_EQ(failureOf([&] { query.open(); }), "no such table: nowhere");
    EXPECT_FALSE(query.isOpen());
    // The first message is SQLite's own; this one and the next come from the layer itself, for a
    // query that is not open and for a column past the last, as fields run from 0 to 2.
    EXPECT_EQ(failureOf([&] { query.moveBy(1); }),
              "Cannot perform this operation on a closed query");
    query.setSql("Select * from data");
    query.open();
    EXPECT_EQ(failureOf([&] { (void)query.fieldText(3); }), "the result has no field 3");
}

// The query object outlives the close and must report itself closed. Removing the file succeeds
// only once nothing holds it, so it also shows that the lock was released; TearDown copes with the
// file already being gone.
TEST_F(DataLayer, ClosingTheConnectionClosesItsQueriesAndReleasesTheFile) {
    db::Query query(connection_);
    query.setSql("Select * from data");
    query.open();
    connection_.close();
    EXPECT_FALSE(query.isOpen());
    EXPECT_TRUE(db::removeUnlessInUse(path_));
}

// The open connection and the rival lock live in one process here, so the lock has to conflict
// within a process as well as between them. Both refusals must leave the file in place.
TEST_F(DataLayer, OpenFileCannotBeReplacedOrRemovedByAnotherCopy) {
    connection_.open();
    EXPECT_FALSE(db::removeUnlessInUse(path_));
    EXPECT_NE(failureOf([&] {
                  db::FileLock(path_, db::FileLock::Mode::Exclusive);
              }).find("in use by another running copy"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(path_));
}

TEST_F(DataLayer, NeverWritesTheFile) {
    db::Query query(connection_);
    query.setSql("Delete from data");
    EXPECT_EQ(failureOf([&] { query.open(); }), "attempt to write a readonly database");
}

// SQLite does not read a file's header when the handle is opened, only at first use. A failure at
// open() therefore means the connection reads from the file at once, and it must not stay half
// open afterwards.
TEST_F(DataLayer, DamagedFileFailsAtOpen) {
    std::ofstream(path_, std::ios::trunc) << std::string(8192, 'Z');
    EXPECT_EQ(failureOf([&] { connection_.open(); }), "file is not a database");
    EXPECT_FALSE(connection_.isOpen());
}

// The values hold what could cut a connection string short: a semicolon, double quotes, spaces
// within and in front. Reading Mode back shows that the value before it ended where it should.
// Keys match whatever their case, an absent key gives nullopt, and a quote left open throws.
TEST(ConnectionString, ValuesRoundTripThroughQuoting) {
    for (const std::string value :
         {"/tmp/a b/_.dll", "/tmp/x;y/_.dll", "/tmp/\"q\"/_.dll", " lead", "/运行 目录/_.dll"}) {
        const std::string text = "Data Source=" + db::quoteConnectionValue(value) + ";Mode=Read";
        EXPECT_EQ(db::connectionValue(text, "data source"), value) << text;
        EXPECT_EQ(db::connectionValue(text, "Mode"), "Read") << text;
    }
    EXPECT_EQ(db::connectionValue("Mode=Read", "Data Source"), std::nullopt);
    EXPECT_THROW(db::connectionValue("Data Source=\"open", "Data Source"), db::DatabaseError);
}

// Every pattern against every text, by the engine's LIKE and by ours, both directly and as the
// function that a statement calls: the answers must agree.
void expectAgreementWithTheEnginesLike(const std::vector<std::string>& texts,
                                       const std::vector<std::string>& patterns) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    db::registerUnboundedLike(db);
    sqlite3_stmt* stmt = nullptr;
    // The function takes the pattern first and the text second, the reverse of the order in text
    // LIKE pattern.
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT ?2 LIKE ?1, unbounded_like(?1, ?2)", -1, &stmt, nullptr),
        SQLITE_OK);
    for (const std::string& text : texts) {
        for (const std::string& pattern : patterns) {
            // SQLITE_STATIC makes no copy, which holds because both strings outlive the step. The
            // length of -1 reads up to the first NUL, so no text or pattern may contain one.
            sqlite3_bind_text(stmt, 1, pattern.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, text.c_str(), -1, SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sqlite3_errmsg(db);
            const int engine = sqlite3_column_int(stmt, 0);
            const int function = sqlite3_column_int(stmt, 1);
            // Both columns are read before the reset, and the reset must come before the next
            // binding, which SQLite refuses on a statement still in progress.
            sqlite3_reset(stmt);
            const bool direct =
                db::unboundedLikeMatch(reinterpret_cast<const unsigned char*>(pattern.c_str()),
                                       reinterpret_cast<const unsigned char*>(text.c_str()));
            EXPECT_EQ(direct, engine != 0)
                << testing::PrintToString(text) << " LIKE " << testing::PrintToString(pattern);
            EXPECT_EQ(function, engine)
                << testing::PrintToString(text) << " LIKE " << testing::PrintToString(pattern);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The unbounded matcher must agree with the engine's LIKE wherever the engine can answer.
TEST(UnboundedLike, AgreesWithTheEnginesLike) {
    // The engine folds case for ASCII only, so %A% matches abc but É% does not match ééa. An
    // underscore takes a whole character, such as 草 with its three bytes, and a backslash is an
    // ordinary character when no ESCAPE is given.
    expectAgreementWithTheEnginesLike(
        {"", "a", "abc", "ABC", "甘草汤", "草", "a_b%c", "xyzxyz", "ééa"},
        {"%", "%%", "_", "%a%", "%A%", "a%c", "%草%", "%草_%", "__", "%b_c", "%x%z", "%_%_%_%",
         "É%", "%_b\\%c", "abc", "%yzx%"});
}

// Malformed UTF-8 is read as the engine reads it, on either side of LIKE.
TEST(UnboundedLike, AgreesWithTheEnginesLikeOnMalformedText) {
    // Where a lead byte is followed by the letter a, the literal is split in two, since a is a hex
    // digit and would otherwise be read as part of the escape.
    const std::vector<std::string> malformed = {
        "\xC1\x81",          // overlong 'A'
        "\xC0\x80",          // overlong NUL
        "\xE0\x81\x81",      // overlong 'A' in three bytes
        "\xF0\x80\x81\x81",  // and in four
        "\xED\xA0\x80",      // a surrogate
        "\xED\xBF\xBF",      // the last surrogate
        "\xEF\xBF\xBE",      // U+FFFE
        "\xEF\xBF\xBF",      // U+FFFF
        "\xEF\xBF\xBD",      // U+FFFD itself
        "\xC3",              // a lone lead byte at the end
        "\xC3"
        "a",                     // a lone lead byte before ASCII
        "\x80",                  // a lone continuation byte
        "\x80\xBF",              // two of them
        "\xC3\xA9\x80\x80",      // a character with extra continuation bytes
        "\xF4\x90\x80\x80",      // beyond U+10FFFF
        "\xF8\x88\x80\x80\x80",  // five bytes
        "\xFC\x84\x80\x80\x80\x80",
        "\xFE",
        "\xFF\x80",
        "a\xE8\x8D\x89",  // 'a' 草
        "\xE8\x8D",       // 草 cut short
    };
    std::vector<std::string> texts = malformed;
    std::vector<std::string> patterns = {"a",   "A",  "%a%",    "_",    "__",
                                         "%_%", "_a", "%\x80%", "%\xBF"};
    // Each sequence is tried as a text both alone and between x and y, so a cut character meets
    // the end of the string as well as an ASCII letter. As a pattern it stands alone, between
    // wildcards and after an underscore. With 21 sequences this makes 42 texts and 72 patterns, or
    // 3024 comparisons.
    for (const std::string& m : malformed) {
        texts.push_back("x" + m + "y");
        patterns.push_back(m);
        patterns.push_back("%" + m + "%");
        patterns.push_back("_" + m);
    }
    expectAgreementWithTheEnginesLike(texts, patterns);
}

}  // namespace
