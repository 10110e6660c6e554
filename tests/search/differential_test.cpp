// The index against the engine's own LIKE: the same rows in the same order for every keyword.
#include <QString>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>

#include "db/connection.h"
#include "db/database_error.h"
#include "db/ngram_index.h"
#include "db/ngram_index_file.h"
#include "db/ngram_search.h"
#include "db/statement.h"
#include "hostile_keywords.h"
#include "search_fixture.h"
#include "search_statements.h"

namespace fs = std::filesystem;
using namespace search_testing;

namespace {

// Every 29th row of the built database, so that the oracle's scans stay short while the texts
// are the real ones; its index is built here by the builder the build uses.
class Differential : public ::testing::Test {
  protected:
    // mkdtemp writes the unique name over the XXXXXX, so the pattern has to be a writable array
    // and not a string literal.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/ombrelin-search-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/sample.sqlite";
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        // The keys keep their values, so the sample holds 1, 30, 59, 88 and so on, and a key is
        // not a row's position. SELECT * copies by position: the built table has to have these
        // three columns in this order.
        const std::string sql =
            "ATTACH '" + std::string(BUILT_DATABASE) +
            "' AS built; CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT(255), 内容 TEXT);"
            "INSERT INTO data SELECT * FROM built.data WHERE 编号 % 29 = 1; DETACH built;";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        // Made only after the sample's connection is closed, so that the index is taken from the
        // finished file.
        index_ = new std::string(db::indexDatabaseFile(path_, {"data", "编号", {"标题", "内容"}}));
    }
    static void TearDownTestSuite() {
        delete index_;
        fs::remove_all(dir_);
    }
    void SetUp() override {
        connection_.setConnectionString("Data Source=" + db::quoteConnectionValue(path_));
        // The span only points into index_, which lives until TearDownTestSuite and so outlasts
        // the connection of each test.
        connection_.setSearchIndex(std::as_bytes(std::span(index_->data(), index_->size())));
    }

    // A NULL would arrive as a null pointer, from which no string can be made, so a query over a
    // column that may hold NULL has to leave those rows out.
    std::vector<std::string> column(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(connection_.handle(), sql, -1, &stmt, nullptr);
        std::vector<std::string> values;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return values;
    }

    // Literal keywords straight through the index; the others as the plan runs them.
    void expectLikeRows(const std::string& keyword) {
        const search::Engine engine{true, connection_.likePatternLimit()};
        // A literal keyword goes to the index whatever statement the plan chose, since the index
        // is what is being compared; {{keyword}} is one term with one form.
        const search::SearchPlan plan = planner_.plan(keyword, engine);
        const search::Statement statement =
            plan.literal ? search::statements::indexed({{keyword}}) : plan.statement;
        // The keyword stands unescaped between the two %, so a % or _ inside it is a wildcard for
        // the oracle too.
        EXPECT_EQ(rowsOf(query_, statement), likeRows(connection_.handle(), '%' + keyword + '%'))
            << "keyword " << keyword;
    }

    static inline std::string dir_, path_;
    static inline std::string* index_ = nullptr;
    // Members are destroyed in reverse order, so query_ goes before the connection it was built on
    // and planner_ before noAliases_.
    db::Connection connection_;
    db::Query query_{connection_};
    search::AliasTable noAliases_{""};
    // The fold hands the keyword back unchanged, because LIKE looks for the typed form only.
    search::SearchPlanner planner_{[](const std::string& s) { return s; }, noAliases_};
};

TEST_F(Differential, everyTitle) {
    const std::vector<std::string> titles = column("SELECT 标题 FROM data");
    // Guards against a sample that came out nearly empty, with which the loop would pass having
    // checked little.
    ASSERT_GT(titles.size(), 1000u);
    for (const std::string& title : titles) expectLikeRows(title);
}

TEST_F(Differential, randomPiecesOfTheTextsOfOneToSixCharacters) {
    const std::vector<std::string> texts = column("SELECT 内容 FROM data WHERE 内容 IS NOT NULL");
    // With a fixed seed mt19937 gives the same numbers on every run, so a failing piece comes up
    // again.
    std::mt19937 random(1218);
    for (int length = 1; length <= 6; ++length) {
        for (int n = 0; n < 150; ++n) {
            const QString text = QString::fromStdString(texts[random() % texts.size()]);
            // Positions count UTF-16 units. The text has to be longer than the piece, as the
            // difference is the divisor: 100 units and a length of 6 give starts from 0 to 93.
            const auto at =
                static_cast<qsizetype>(random() % static_cast<unsigned>(text.size() - length));
            expectLikeRows(text.mid(at, length).toStdString());
        }
    }
}

TEST_F(Differential, hostileKeywordsAndWildcards) {
    for (const QString& keyword : hostileKeywords()) expectLikeRows(keyword.toStdString());
    for (const char* keyword :
         {"%", "_", "%%", "桂_汤", "黄%汤", "汤_", "_汤", "【来源】", "】【", "卷一百", "A", "z"})
        expectLikeRows(keyword);
}

// The data layer answers the index statement from the index's list without the engine; the
// engine's own run of the same statement is the oracle, also for statements that only look like
// it (another condition, a qualified key, a table that hides the function) and must be asked.
TEST_F(Differential, theDataLayerAnswersTheIndexStatementAsTheEngineDoes) {
    // Runs the same SQL and parameters past db::Query, so that a difference comes from the data
    // layer's own answer. Parameter 0 of the list is ?1, as SQLite counts from 1.
    auto engineRows = [&](const search::Statement& statement) {
        db::Statement stmt(connection_.handle(), statement.sql);
        for (std::size_t i = 0; i < statement.parameters.size(); ++i)
            stmt.bindText(static_cast<int>(i) + 1, statement.parameters[i]);
        std::vector<std::string> keys;
        while (stmt.step())
            keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
        return keys;
    };
    // Left open on purpose: each use below adds its condition and the closing bracket.
    const std::string in = "Select * from data where 编号 in (select rowkey from ngram_search ";
    for (const char* keyword : {"汤", "方", "桂枝", "当归芍药", "a", "没有此方"}) {
        const std::string query = db::encodeNgramSearch({{keyword}});
        // The search bound to ?2 stands behind another parameter, so a layer that simply took the
        // first one would search for the wrong text.
        for (const search::Statement& statement :
             {search::statements::indexed({{keyword}}),
              search::Statement{in + "where query = ?2)", {"", query}},
              search::Statement{in + "where query = ?1) and 标题 like '%汤%'", {query}},
              search::Statement{"Select * from data where data.编号 in (select rowkey from "
                                "ngram_search where query = ?1)",
                                {query}}}) {
            const std::vector<std::string> rows = rowsOf(query_, statement);
            EXPECT_EQ(rows, engineRows(statement)) << statement.sql << " " << keyword;
            // The statement with the added like also wants 汤 in the title, so for it the engine's
            // own run is the only oracle.
            if (statement.sql.find("like") == std::string::npos) {
                EXPECT_EQ(rows, likeRows(connection_.handle(), '%' + std::string(keyword) + '%'))
                    << keyword;
            }
        }
    }
    // An unbound search is NULL, which finds nothing.
    EXPECT_TRUE(rowsOf(query_, {in + "where query = ?1)", {}}).empty());

    // SQLite looks a bare name up among the temp tables first, so ngram_search now means this
    // table. 3:汤 is the encoded search, the length in UTF-8 bytes before the text. Both keys are
    // in the sample (59 = 2 × 29 + 1); an answer from the index would list the rows holding 汤
    // instead.
    ASSERT_EQ(sqlite3_exec(connection_.handle(),
                           "CREATE TEMP TABLE ngram_search (rowkey INTEGER, query TEXT);"
                           "INSERT INTO ngram_search VALUES (1, '3:汤'), (59, '3:汤')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const search::Statement hidden = search::statements::indexed({{"汤"}});
    EXPECT_EQ(rowsOf(query_, hidden), (std::vector<std::string>{"1", "59"}));
}

TEST_F(Differential, anIndexBelongsOnlyToTheFileItWasBuiltFrom) {
    std::ifstream in(path_, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const db::NgramIndex index(std::as_bytes(std::span(index_->data(), index_->size())));
    EXPECT_TRUE(index.builtFrom(std::as_bytes(std::span(file.data(), file.size()))));
    file[file.size() / 2] ^= 1;
    EXPECT_FALSE(index.builtFrom(std::as_bytes(std::span(file.data(), file.size()))));
    // Nor is it read beside another file.
    db::Connection other;
    other.setConnectionString("Data Source=" + db::quoteConnectionValue(BUILT_DATABASE));
    other.setSearchIndex(std::as_bytes(std::span(index_->data(), index_->size())));
    EXPECT_THROW(other.open(), db::DatabaseError);
    const std::string cut = index_->substr(0, index_->size() - 1);
    EXPECT_THROW(db::NgramIndex(std::as_bytes(std::span(cut.data(), cut.size()))),
                 db::DatabaseError);
    EXPECT_THROW(db::NgramIndex(std::as_bytes(std::span(file.data(), file.size()))),
                 db::DatabaseError);
}

TEST_F(Differential, aMalformedSearchFailsWithItsCause) {
    for (const char* query :
         {"4:黄", "x:黄芪", "0:", "6:黄芪;", "3黄", "6:黄芪|6:黄耆;6:当归", "6:黄芪|x"}) {
        try {
            rowsOf(query_, {"Select rowkey from ngram_search where query = ?1", {query}});
            ADD_FAILURE() << query << " was searched";
        } catch (const db::DatabaseError& failure) {
            EXPECT_NE(std::string(failure.what()).find("ngram_search"), std::string::npos) << query;
        }
    }
    EXPECT_THROW(rowsOf(query_, {"Select rowkey from ngram_search", {}}), db::DatabaseError);
}

// A table of our own rows, written by `sql` into a file of its own, and the index built of it;
// the connection searches it through that index. The folder goes with it.
class RowsOfOurOwn {
  public:
    explicit RowsOfOurOwn(const char* sql) {
        char pattern[] = "/tmp/ombrelin-rows-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string path = dir_ + "/rows.sqlite";
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const int status = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        EXPECT_EQ(status, SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        index_ = db::indexDatabaseFile(path, {"data", "编号", {"标题", "内容"}});
        connection_.setConnectionString("Data Source=" + db::quoteConnectionValue(path));
        connection_.setSearchIndex(std::as_bytes(std::span(index_.data(), index_.size())));
    }
    ~RowsOfOurOwn() {
        connection_.close();
        fs::remove_all(dir_);
    }
    RowsOfOurOwn(const RowsOfOurOwn&) = delete;
    RowsOfOurOwn& operator=(const RowsOfOurOwn&) = delete;

    db::NgramIndex index() const {
        return db::NgramIndex(std::as_bytes(std::span(index_.data(), index_.size())));
    }
    // The index's rows for `keyword` are LIKE's, in order.
    void expectLikesRows(const std::string& keyword) {
        db::Query query(connection_);
        EXPECT_EQ(rowsOf(query, search::statements::indexed({{keyword}})),
                  likeRows(connection_.handle(), '%' + keyword + '%'))
            << keyword;
    }

  private:
    std::string dir_;
    std::string index_;
    db::Connection connection_;
};

// Rows of our own whose texts lie every way a file can keep them: spilling over its small pages
// (read by the engine, not where they lie), cut by a NUL, NULL, with ASCII letters in either case.
// Each keyword's candidates include rows that do not hold it.
TEST(IndexedRows, areLikesWhereverTheTextsLie) {
    RowsOfOurOwn rows(
        "PRAGMA page_size = 1024;"
        "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT(255), 内容 TEXT);"
        "INSERT INTO data VALUES (1, '黄芪建中汤', '黄芪一两，右为末每服三钱'),"
        " (2, 'Abc 方', NULL),"
        " (3, '长方', replace(hex(zeroblob(700)), '00', '汤') || '末每服三钱'),"
        " (5, '长方二', '末每服' || replace(hex(zeroblob(700)), '00', '汤') || '服三'),"
        " (6, '断方', CAST(x'e6af8fe69c8de4b889e69cabe6af8fe69c8d00e69cabe6af8fe69c8de4b889'"
        "  AS TEXT)),"
        " (9, '无名', 'xABCx每服三末每')");
    const db::NgramIndex read = rows.index();
    std::vector<db::FilePlace> places(2);
    std::size_t hint = 0;
    for (const auto& [key, placed] :
         {std::pair{1u, true}, std::pair{2u, true}, std::pair{3u, false}, std::pair{5u, false},
          std::pair{6u, true}, std::pair{9u, true}})
        EXPECT_EQ(read.textPlaces(key, hint, places), placed) << key;
    for (const char* keyword :
         {"末每服三", "末每服三钱", "每服三", "末每服", "abc", "ABC", "aBc 方", "建中汤", "服三"})
        rows.expectLikesRows(keyword);
}

// A phrase that many rows hold is answered from its pairs' lists, without a text read: 64 rows of
// our own, half of them holding it (ASCII letters in either case), the others holding all its
// pairs apart or split between title and text, or none; every row holds a run longer than the
// longest phrase, which is verified as before.
TEST(IndexedRows, aPhraseManyRowsHoldIsAnsweredFromTheListsAsLikeAnswersIt) {
    RowsOfOurOwn rows(
        "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT(255), 内容 TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64)"
        " INSERT INTO data SELECT i * 3, CASE i % 4 WHEN 2 THEN '每服ab三' ELSE '方' || i END,"
        "  CASE i % 4 WHEN 0 THEN '每服Ab三钱' WHEN 1 THEN '每服ab，b三钱' WHEN 2 THEN 'x三钱'"
        "  ELSE '为末每服AB三钱' END || '一二三四五六七八九十甲乙丙丁戊己庚辛' FROM n");
    const db::NgramIndex read = rows.index();
    const auto answered = [&](const std::string& keyword) {
        std::vector<std::uint32_t> keys = read.candidates(keyword);
        return read.keepHolding(keys, keyword);
    };
    EXPECT_TRUE(answered("每服ab三钱"));
    EXPECT_TRUE(answered("每服AB三钱"));
    EXPECT_FALSE(answered("一二三四五六七八九十甲乙丙丁戊己庚辛"));
    for (const char* keyword : {"每服ab三钱", "每服AB三钱", "服aB三", "ab三钱", "每服ab三钱一",
                                "b三钱一二", "一二三四五六七八九十甲乙丙丁戊己庚辛", "方1"})
        rows.expectLikesRows(keyword);
}

// No keyword is left to the texts when verifying it would read many of them: 64 rows of our own,
// where 甲乙, 乙丙, 丙甲 and 丙丁 stand in every row but 甲乙丙 and 乙丙丁 in four, and 乙丙甲 in
// none. Every keyword of three to five of these characters is answered from the lists, or has fewer
// candidates left than a verification may read, and finds the rows LIKE finds.
TEST(IndexedRows, aKeywordWithManyCandidatesIsAnsweredFromTheListsWhetherItOccursOrNot) {
    RowsOfOurOwn rows(
        "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT(255), 内容 TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64)"
        " INSERT INTO data SELECT i, '方' || i,"
        "  CASE i % 16 WHEN 1 THEN '甲乙丙丁，丙甲' ELSE '甲乙，乙丙，丙甲，丙丁' END FROM n");
    const db::NgramIndex read = rows.index();
    for (const auto& [keyword, answered] :
         {std::pair{"甲乙丙", true}, std::pair{"乙丙丁", true}, std::pair{"乙丙甲", true},
          std::pair{"甲乙丙甲", true}, std::pair{"甲乙丙丁", false},
          std::pair{"丙丁，丙", false}}) {
        std::vector<std::uint32_t> keys = read.candidates(keyword);
        EXPECT_EQ(read.keepHolding(keys, keyword), answered) << keyword;
    }
    const std::vector<std::string> alphabet = {"甲", "乙", "丙", "丁", "，"};
    std::vector<std::string> keywords = {""};
    for (std::size_t length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& keyword : keywords)
            for (const std::string& c : alphabet) longer.push_back(keyword + c);
        keywords = std::move(longer);
        if (length < 3) continue;
        for (const std::string& keyword : keywords) {
            std::vector<std::uint32_t> keys = read.candidates(keyword);
            if (!read.keepHolding(keys, keyword))
                EXPECT_LT(keys.size(), db::fewestStoredCandidates(read.rowCount())) << keyword;
            rows.expectLikesRows(keyword);
        }
    }
}

}  // namespace
