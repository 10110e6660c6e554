#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <set>
#include <string>

#include "formula_parser.h"
#include "mandoku_text.h"

namespace {

using remedies::Formula;
using remedies::FormulaParser;
using remedies::Rejection;

std::vector<Formula> parse(const std::string& text, std::vector<Rejection>* rejected = nullptr) {
    const remedies::Juan juan = remedies::parseJuan("#+PROPERTY: JUAN 卷一\n" + text);
    FormulaParser parser;
    parser.learn(juan);
    std::vector<Formula> formulas;
    std::vector<Rejection> dropped;
    parser.parse(juan, formulas, rejected ? *rejected : dropped);
    return formulas;
}

// Layouts of our own making, in the books' format.
TEST(FormulaParser, ReadsTheLayoutsThatOccur) {
    const std::string book =
        "　　諸風門¶\n"
        "　　　頭痛(附論/)¶\n"
        "論曰頭痛者風邪所乘也¶\n"
        "　　　方¶\n"
        "甲乙丸(出聖/惠方)　治頭痛目眩¶\n"
        "　不可忍者¶\n"
        "　　川芎(一/两)白芷　細辛(去/苗)防¶\n"
        "　　風(各半/两)天南星(炮去皮/)(臍用)¶\n"
        "<pb:X_WYG_001-1b>¶\n"
        "　右爲末每服二錢&KR1234;茶清調下¶\n"
        "又方¶\n"
        "　　川芎¶\n"
        "　右爲末¶\n"
        "丙丁湯(一名戊己湯)　療風熱¶\n"
        "　　荆芥　薄荷¶\n"
        "　上㕮咀水煎服¶\n";
    std::vector<Rejection> rejected;
    const std::vector<Formula> formulas = parse(book, &rejected);
    ASSERT_EQ(formulas.size(), 2u);
    const Formula& first = formulas[0];
    EXPECT_EQ(first.name, "甲乙丸");
    EXPECT_EQ(first.nameNotes, std::vector<std::string>{"出聖惠方"});
    EXPECT_EQ(first.indication, "頭痛目眩不可忍者");
    EXPECT_EQ(first.section, "諸風門·頭痛");
    ASSERT_EQ(first.ingredients.size(), 5u);
    EXPECT_EQ(first.ingredients[0].name, "川芎");
    EXPECT_EQ(first.ingredients[0].note, "一两");
    EXPECT_EQ(first.ingredients[3].name, "防風");  // a name cut at the end of a line
    EXPECT_EQ(first.ingredients[4].note, "炮去皮臍用");  // a note cut by a column break
    EXPECT_EQ(first.usage, "右爲末每服二錢□茶清調下");
    EXPECT_EQ(formulas[1].name, "丙丁湯");
    EXPECT_EQ(formulas[1].usage, "上㕮咀水煎服");
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].reason, "unnamed formula (又方)");
}

TEST(FormulaParser, RejectsWhatItCannotSegment) {
    std::vector<Rejection> rejected;
    EXPECT_TRUE(parse("無用丸　治某病¶\n　　甘草¶\n論曰此方無用法¶\n", &rejected).empty());
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].reason, "no usage paragraph beginning with 右 or 上");
}

// Invariants over the database the build made from the books.
TEST(BuiltDatabase, HoldsCleanRecords) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(BUILT_DATABASE, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "Select * from data order by 编号", -1, &stmt, nullptr), SQLITE_OK);
    const std::regex numbered("^(.*?)[0-9]+$");
    const std::vector<std::string> order = {"【来源】", "【异名】", "【组成】", "【用法】", "【主治】"};
    std::set<std::string> titles;
    long long expected = 0;
    int withIndication = 0;
    bool sawFourGentlemen = false;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), ++expected);
        const std::string title = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const std::string content = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        const std::size_t length = remedies::characters(title).size();
        EXPECT_TRUE(length >= 2 && length <= 18) << title;
        EXPECT_TRUE(titles.insert(title).second) << "repeated title " << title;
        std::smatch match;
        const std::string name = std::regex_match(title, match, numbered) && content.rfind(title, 0) != 0
                                     ? match[1].str()
                                     : title;
        EXPECT_EQ(content.rfind(name + "【来源】", 0), 0u) << content.substr(0, 60);
        for (const char* residue : {"<pb:", "¶", "&KR", "(", ")", "/", "#", " ", "\u3000", "\n", "\r"})
            EXPECT_EQ(content.find(residue), std::string::npos) << residue << " in " << title;
        std::size_t last = 0;
        for (const std::string& heading : order) {
            const std::size_t at = content.find(heading);
            if (at == std::string::npos) continue;
            EXPECT_GT(at, last) << heading << " out of order in " << title;
            last = at;
        }
        EXPECT_NE(content.find("【组成】"), std::string::npos);
        EXPECT_NE(content.find("【用法】"), std::string::npos);
        withIndication += content.find("【主治】") != std::string::npos ? 1 : 0;
        sawFourGentlemen |= title.rfind("牛黄真珠丸", 0) == 0 && content.find("出圣济总录") != std::string::npos;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_GE(expected, 8019);
    EXPECT_GT(withIndication * 100, expected * 90);
    EXPECT_TRUE(sawFourGentlemen) << "普济方's 牛黄真珠丸 with its citation";
}

}  // namespace
