/*
 * Runs the formula parser over small handwritten books in several layouts and compares the
 * formulas and rejections with fixed values, then walks the built SQLite database row by row and
 * checks rules that hold across the table. The parser tests go through one helper, which builds a
 * juan, lets a new parser learn from it and only then parses it, so no state passes from one test
 * to the next. The database test needs the build to have written the file at BUILT_DATABASE first.
 */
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

// The property line put before the text makes it juan 3, which the parser reports as 卷三. The text
// does not pass through the simplifier, so expected values keep the characters as typed here.
// Without a rejected argument the rejections land in a local vector and are dropped.
std::vector<Formula> parse(const std::string& text, std::vector<Rejection>* rejected = nullptr,
                           remedies::Layout layout = remedies::Layout::Siku, remedies::Indents indents = {}) {
    const remedies::Juan juan = remedies::parseJuan("#+PROPERTY: JUAN 3\n" + text);
    FormulaParser parser;
    parser.learn(juan);
    std::vector<Formula> formulas;
    std::vector<Rejection> dropped;
    parser.parse(juan, layout, indents, formulas, rejected ? *rejected : dropped);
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
    // The two headings are joined with a middle dot, and the note (附論/) after the second leaves no
    // trace.
    EXPECT_EQ(first.section, "諸風門·頭痛");
    ASSERT_EQ(first.ingredients.size(), 5u);
    EXPECT_EQ(first.ingredients[0].name, "川芎");
    EXPECT_EQ(first.ingredients[0].note, "一两");
    EXPECT_EQ(first.ingredients[3].name, "防風");  // a name cut at the end of a line
    EXPECT_EQ(first.ingredients[4].note, "炮去皮臍用");  // a note cut by a column break
    // The page marker between the ingredients and this paragraph disappears, while the entity
    // &KR1234; becomes a single □.
    EXPECT_EQ(first.usage, "右爲末每服二錢□茶清調下");
    // The 又方 entry has an ingredient and a usage but no name, so it goes to the rejections and 丙丁湯
    // takes the second place.
    EXPECT_EQ(formulas[1].name, "丙丁湯");
    EXPECT_EQ(formulas[1].usage, "上㕮咀水煎服");
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].reason, "unnamed formula (又方)");
}

TEST(FormulaParser, ReadsParagraphsPartedByBlankLines) {
    const std::string book =
        "　　治諸氣¶\n¶\n"
        "　　甲子圓治一切氣不和¶\n"
        "心腹脹滿¶\n¶\n"
        "　　人參(去蘆)　　白术¶\n¶\n"
        "　　已上二味為末¶\n¶\n"
        "　　茯苓(去皮各一兩¶\n¶\n"
        "　　焙)　　甘草(炙)¶\n¶\n"
        "　　右同研匀煉蜜圓¶\n"
        "如梧桐子大¶\n¶\n"
        "　　丁沉煎圓温中下氣¶\n"
        "止嘔¶\n¶\n"
        "　　丁香　沉香¶\n¶\n"
        "　　右為末¶\n";
    const std::vector<Formula> formulas = parse(book, nullptr, remedies::Layout::Paragraphs);
    ASSERT_EQ(formulas.size(), 2u);
    EXPECT_EQ(formulas[0].name, "甲子圓");
    EXPECT_EQ(formulas[0].juan, "卷三");
    EXPECT_EQ(formulas[0].section, "治諸氣");
    EXPECT_EQ(formulas[0].indication, "一切氣不和心腹脹滿");
    // A usage paragraph does not end the formula: 人參 and 白术 stand before 已上二味為末, 茯苓 and 甘草 after
    // it, and the later 右 paragraph is appended to the same usage.
    ASSERT_EQ(formulas[0].ingredients.size(), 4u);
    EXPECT_EQ(formulas[0].ingredients[2].note, "去皮各一兩焙");  // a note across a blank line
    EXPECT_EQ(formulas[0].usage, "已上二味為末右同研匀煉蜜圓如梧桐子大");
    // No 治 parts this name from what it treats, so the name ends at 圓 and the rest becomes the
    // indication.
    EXPECT_EQ(formulas[1].name, "丁沉煎圓");
    EXPECT_EQ(formulas[1].indication, "温中下氣止嘔");
}

TEST(FormulaParser, ReadsAFormulaAfterTheClauseThatPrescribesIt) {
    const std::string book =
        "　太陽病頭痛發熱汗出惡風者甲乙湯主¶\n"
        "　之¶\n"
        "　　　　　甲乙湯方¶\n"
        "　　　　　　桂枝(三/兩)芍藥(三/兩)¶\n"
        "　　　　右二味以水七升¶\n"
        "　　　　煮取三升¶\n";
    // Each number is the count of ideographic spaces that lead that kind of line in the book
    // above, so the two must change together.
    const remedies::Indents indents{.name = 5, .ingredients = 6, .usage = 4, .clause = 1};
    const std::vector<Formula> formulas = parse(book, nullptr, remedies::Layout::Clauses, indents);
    ASSERT_EQ(formulas.size(), 1u);
    EXPECT_EQ(formulas[0].name, "甲乙湯");
    EXPECT_EQ(formulas[0].indication, "太陽病頭痛發熱汗出惡風者");
    EXPECT_EQ(formulas[0].ingredients.size(), 2u);
    EXPECT_EQ(formulas[0].usage, "右二味以水七升煮取三升");
}

TEST(FormulaParser, RejectsWhatItCannotSegment) {
    std::vector<Rejection> rejected;
    EXPECT_TRUE(parse("無用丸　治某病¶\n　　甘草¶\n論曰此方無用法¶\n", &rejected).empty());
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].reason, "no usage paragraph beginning with 右 or 上");
}

// Invariants over the database the build made from the books.
TEST(BuiltDatabase, HoldsCleanRecords) {
    // Opened read-only, so a missing database fails here instead of being created empty.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(BUILT_DATABASE, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "Select * from data order by 编号", -1, &stmt, nullptr), SQLITE_OK);
    const std::regex numbered("^(.*?)[0-9]+$");
    const std::vector<std::string> order = {"【来源】", "【异名】", "【组成】", "【用法】", "【主治】"};
    std::set<std::string> titles;
    // Counts rows as well as keys: with the ordering by 编号, the keys must run 1, 2, 3 without a
    // gap.
    long long expected = 0;
    int withIndication = 0;
    bool sawFourGentlemen = false;
    bool sawCinnamon = false;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), ++expected);
        const std::string title = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const std::string content = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        const std::size_t length = remedies::characters(title).size();
        EXPECT_TRUE(length >= 2 && length <= 18) << title;
        EXPECT_TRUE(titles.insert(title).second) << "repeated title " << title;
        std::smatch match;
        // A title may carry a number that its content lacks: 甲方2 with content starting 甲方【来源】
        // gives the name 甲方. If the content starts with the full title, the digits belong to the
        // name and stay.
        const std::string name = std::regex_match(title, match, numbered) && content.rfind(title, 0) != 0
                                     ? match[1].str()
                                     : title;
        EXPECT_EQ(content.rfind(name + "【来源】", 0), 0u) << content.substr(0, 60);
        for (const char* residue : {"<pb:", "¶", "&KR", "(", ")", "/", "#", " ", "\u3000", "\n", "\r"})
            EXPECT_EQ(content.find(residue), std::string::npos) << residue << " in " << title;
        // Zero works as the starting bound because the name comes before the first heading, so a
        // heading found at 0 is an error too. Absent headings are skipped and leave the bound as
        // it was.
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
        sawFourGentlemen |= title.rfind("四君子汤", 0) == 0 && content.find("和剂局方》") != std::string::npos &&
                            content.find("【组成】人参（去芦）、甘草（炙）、茯苓（去皮）、白术（各等分）【") != std::string::npos &&
                            content.find("【主治】") != std::string::npos;
        sawCinnamon |= title.rfind("桂枝汤", 0) == 0 && content.find("伤寒论》") != std::string::npos &&
                       content.find("、甘草（") != std::string::npos && content.find("丼") == std::string::npos;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_GE(expected, 8019);
    // Kept in whole numbers: with 8019 rows, at least 7218 need an indication.
    EXPECT_GT(withIndication * 100, expected * 90);
    EXPECT_TRUE(sawFourGentlemen) << "和剂局方's 四君子汤 with its four ingredients and its 主治";
    EXPECT_TRUE(sawCinnamon) << "注解伤寒论's 桂枝汤 with 甘草, not 丼草";
}

}  // namespace
