/*
 * Reads the rows of the built SQLite database and checks the text a reader would see: numbering,
 * titles, the order of headings, and a list of well-known formulas with their source books. The
 * tests share one row list that is loaded on first use and then kept, so they can run in any
 * order. The database path and the folder of character tables come in as the macros BUILT_DATABASE
 * and DATA_TABLES. If the database cannot be opened the list is empty; the first two tests then
 * fail, while the heading test has nothing to compare.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "record_checks.h"
#include "simplifier.h"
#include "utf8_text.h"

namespace {

struct Row {
    long long number;
    std::string title;
    std::string content;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = [] {
        std::vector<Row> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(BUILT_DATABASE, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return out;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "Select * from data order by 编号", -1, &stmt, nullptr);
        // Columns are taken by position, so the table must keep number, title and content in that
        // order. The text is copied into strings here because SQLite's own buffers last only until
        // the next step.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(stmt, 0),
                           reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))});
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }();
    return all;
}

TEST(BuiltDatabase, HoldsNumberedUniqueWellFormedRecords) {
    ASSERT_GT(rows().size(), 30000u);
    const remedies::Simplifier simplify(remedies::CharacterTables::inFolder(DATA_TABLES));
    // The lazy first group leaves the whole run of closing digits to the second part: 桂枝汤12 gives
    // 桂枝汤, not 桂枝汤1.
    const std::regex numbered("^(.*?)[0-9]+$");
    const std::vector<std::string> order = {"【来源】", "【异名】", "【组成】", "【用法】",
                                            "【主治】", "【加减】", "【方论】", "【方歌】"};
    std::set<std::string> titles;
    long long expected = 0;
    for (const Row& row : rows()) {
        EXPECT_EQ(row.number, ++expected);
        const std::size_t length = remedies::characters(row.title).size();
        EXPECT_TRUE(length >= 2 && length <= 18) << row.title;
        EXPECT_TRUE(titles.insert(row.title).second) << "repeated title " << row.title;
        std::smatch match;
        // A number at the end of a title may only tell namesakes apart; the content then opens
        // with the bare name. If the content opens with the full title, the digits are part of the
        // name and stay.
        const std::string name =
            std::regex_match(row.title, match, numbered) && row.content.rfind(row.title, 0) != 0
                ? match[1].str()
                : row.title;
        EXPECT_EQ(row.content.rfind(name + "【来源】", 0), 0u) << row.content.substr(0, 60);
        // A formula tells its usage, or at least its items where the book gives no usage.
        EXPECT_TRUE(row.content.find("【用法】") != std::string::npos ||
                    row.content.find("【组成】") != std::string::npos)
            << row.title;
        // Starting at 0 works for the first heading too, because the name stands before it and
        // puts it past position 0.
        std::size_t last = 0;
        for (const std::string& heading : order) {
            const std::size_t at = row.content.find(heading);
            if (at == std::string::npos) continue;
            EXPECT_GT(at, last) << heading << " out of order in " << row.title;
            last = at;
        }
        // The builder's own checks hold for what it wrote.
        remedies::Record record;
        record.name = name;
        record.title = row.title;
        record.content = row.content;
        EXPECT_EQ(remedies::brokenInvariant(record, simplify), std::nullopt) << row.title;
    }
}

// Formulas every student looks up, in the books that created them.
TEST(BuiltDatabase, HoldsTheFormulasStudentsLookUpFirst) {
    const struct {
        const char* title;
        const char* book;
        const char* holds;
    } cases[] = {
        {"桂枝汤", "注解伤寒论", "甘草"},
        {"小承气汤", "注解伤寒论", "大黄"},
        {"白虎加人参汤", "注解伤寒论", "人参"},
        {"芍药甘草汤", "注解伤寒论", "芍药"},
        {"赤石脂禹余粮汤", "注解伤寒论", "禹余粮"},
        {"半夏厚朴汤", "新编金匮要略方论", "厚朴"},
        {"黄土汤", "新编金匮要略方论", "灶中黄土"},
        {"当归贝母苦参丸", "新编金匮要略方论", "苦参"},
        {"逍遥散", "太平惠民和剂局方", "柴胡"},
        {"藿香正气散", "太平惠民和剂局方", "大腹皮"},
        {"三拗汤", "太平惠民和剂局方", "麻黄"},
        {"紫雪", "太平惠民和剂局方", "石膏"},
        {"四君子汤", "太平惠民和剂局方", "白术"},
        {"归脾汤", "济生方", "龙眼肉"},
        {"橘核丸", "济生方", "橘核"},
    };
    for (const auto& c : cases) {
        bool found = false;
        // Titles match by their beginning, so a numbered one counts as well; book and drug must be
        // found in that same row.
        for (const Row& row : rows())
            found |= row.title.rfind(c.title, 0) == 0 &&
                     row.content.find(std::string("《") + c.book + "》") != std::string::npos &&
                     row.content.find(c.holds) != std::string::npos;
        EXPECT_TRUE(found) << c.title << " from " << c.book;
    }
}

// What a reader reads under 【来源】: the book, the juan and the heading the book prints above it.
TEST(BuiltDatabase, GivesEachRecordItsHeading) {
    std::map<std::string, int> withHeading, all;
    for (const Row& row : rows()) {
        const std::size_t open = row.content.find("《"), close = row.content.find("》");
        const std::string book = row.content.substr(open, close - open);
        ++all[book];
        const std::size_t end = row.content.find("【", close);
        // The text from 》 to the next 【 holds the juan and the heading, and a · there shows that a
        // heading was written.
        withHeading[book] += row.content.substr(close, end - close).find("·") != std::string::npos;
    }
    // In whole numbers this asks for more than 90 percent: of 100 records, 91 with a heading pass
    // and 90 do not.
    for (const auto& [book, n] : all) EXPECT_GT(withHeading[book] * 100, n * 90) << book;
}

}  // namespace
