#include "remedy_record.h"

#include <gtest/gtest.h>

namespace {

remedies::Formula formulaWith(const std::string& indication, const std::string& usage) {
    remedies::Formula formula;
    formula.name = "保生丸";
    formula.juan = "卷一";
    formula.ingredients = {{"甘草", "一两"}};
    formula.indication = indication;
    formula.usage = usage;
    return formula;
}

// Other names told in the running text go to 【异名】; the text keeps the rest.
TEST(RemedyRecord, TakesOtherNamesOutOfTheRunningText) {
    const struct {
        const char* indication;
        const char* usage;
        const char* content;
    } cases[] = {
        {"妊娠胎动不安一名千金丸", "右为末",
         "【异名】千金丸【组成】甘草（一两）【用法】右为末【主治】妊娠胎动不安"},
        {"天行病", "右以水服一名濯腹汤此方疗大急者",
         "【异名】濯腹汤【组成】甘草（一两）【用法】右以水服此方疗大急者【主治】天行病"},
        {"风热", "右煎服（又名连翘饮子）",
         "【异名】连翘饮子【组成】甘草（一两）【用法】右煎服【主治】风热"},
        {"痈疽一名寸金丸二名返魂丹", "右为末",
         "【异名】寸金丸、返魂丹【组成】甘草（一两）【用法】右为末【主治】痈疽"},
        {"消渴", "右为末炼蜜为丸一名换骨丹每服十丸",
         "【异名】换骨丹【组成】甘草（一两）【用法】右为末炼蜜为丸每服十丸【主治】消渴"},
        // Another formula's other name, and a name that is no formula's, stay where they are.
        {"热病", "右煎兼服栀子金花丸一名济急解毒丸",
         "【组成】甘草（一两）【用法】右煎兼服栀子金花丸一名济急解毒丸【主治】热病"},
        {"消渴一名医使服此八味圆而愈", "右为末",
         "【组成】甘草（一两）【用法】右为末【主治】消渴一名医使服此八味圆而愈"},
        {"胎动一名保生丸", "右为末", "【组成】甘草（一两）【用法】右为末【主治】胎动"},
        // A formula whose book tells no usage has no such section.
        {"胎动", "", "【组成】甘草（一两）【主治】胎动"},
    };
    for (const auto& c : cases) {
        const remedies::Record record =
            remedies::makeRecord(formulaWith(c.indication, c.usage), "甲乙方", "book.txt");
        EXPECT_EQ(record.content, std::string("保生丸【来源】《甲乙方》卷一") + c.content)
            << c.indication << " / " << c.usage;
    }
}

// A name-line note may give an other name with the book that has it, written straight after.
TEST(RemedyRecord, ReadsTheOtherNameOfANoteApartFromItsBook) {
    const struct {
        const char* note;
        const char* cited;
        const char* aliases;
    } cases[] = {
        {"一名子芩五痫煎幼幼新书", "（幼幼新书）", "子芩五痫煎"},
        {"一名沉香豆蔻丸百一选方", "（百一选方）", "沉香豆蔻丸"},
        {"一名平肺散出肘后方", "（出肘后方）", "平肺散"},
        {"一名神仙饼子方", "", "神仙饼子方"},  // 子方 is no book
        {"一名加减四物汤方", "", "加减四物汤方"},
        {"一名木香汤又名桑白皮汤出圣惠方", "（出圣惠方）", "木香汤、桑白皮汤"},
        {"又名元液汤出百一选方", "（出百一选方）", "元液汤"},
    };
    for (const auto& c : cases) {
        remedies::Formula formula = formulaWith("风热", "右为末");
        formula.nameNotes = {c.note};
        const remedies::Record record = remedies::makeRecord(formula, "甲乙方", "book.txt");
        EXPECT_NE(
            record.content.find(std::string("卷一") + c.cited + "【异名】" + c.aliases + "【"),
            std::string::npos)
            << record.content;
    }
    // 一名作散: also made as a powder, no name.
    remedies::Formula formula = formulaWith("风热", "右为末");
    formula.nameNotes = {"一名作散出圣惠方"};
    const remedies::Record record = remedies::makeRecord(formula, "甲乙方", "book.txt");
    EXPECT_EQ(record.content.find("【异名】"), std::string::npos) << record.content;
    EXPECT_NE(record.content.find("（出圣惠方）"), std::string::npos) << record.content;
}

// The book a formula is cited from, noted at the end of what it treats, goes to 【来源】.
TEST(RemedyRecord, CitesTheBookNotedAtTheEndOfWhatItTreats) {
    const remedies::Record cited = remedies::makeRecord(
        formulaWith("风痰并宜服之（出圣济方）", "右为末"), "甲乙方", "book.txt");
    EXPECT_EQ(cited.content,
              "保生丸【来源】《甲乙方》卷一（出圣济方）【组成】甘草（一两）【用法】右为末【主治】"
              "风痰并宜服之");
    // …or only the book's name; an editor's doubt or a cross-reference is no book.
    const struct {
        const char* indication;
        const char* cited;
        const char* treats;
    } notes[] = {{"饮食迟化（御药院方）", "（出御药院方）", "饮食迟化"},
                 {"带下（疑非仲景方）", "", "带下（疑非仲景方）"},
                 {"诸风（又方见后）", "", "诸风（又方见后）"}};
    for (const auto& n : notes)
        EXPECT_EQ(
            remedies::makeRecord(formulaWith(n.indication, "右为末"), "甲乙方", "book.txt").content,
            std::string("保生丸【来源】《甲乙方》卷一") + n.cited +
                "【组成】甘草（一两）【用法】右为末【主治】" + n.treats);
    // A note inside what it treats stays where it stands.
    const remedies::Record inside = remedies::makeRecord(
        formulaWith("风痰（出圣济方）并宜服之", "右为末"), "甲乙方", "book.txt");
    EXPECT_NE(inside.content.find("【主治】风痰（出圣济方）并宜服之"), std::string::npos);
}

}  // namespace
