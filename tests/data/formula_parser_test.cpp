/*
 * Feeds the formula parser short books in source markup and compares the simplified result:
 * formulas broken into their parts, and rejected entries with a reason. In the text a leading
 * full-width space is one step of indent, ¶ ends a line, a slash parts the columns of a note, and
 * <pb:…> is a page break. Most tests call the shared parse helper; parseAs adds the layout and
 * indents of a catalogued book, and one test drives the parser itself. Where teaching comes first,
 * its formula takes index 0 and the ones under test start at 1.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "book_catalogue.h"
#include "parse_fixture.h"

namespace {

using parse_fixture::parse;
using remedies::Formula;

// Read as the builder reads the book of that id: its layout and its indents.
parse_fixture::Parsed parseAs(const std::string& text, std::string_view bookId) {
    // The id has to be one that kBooks holds, since the entry found is used directly for its
    // layout and indents.
    const auto book = std::ranges::find_if(remedies::kBooks,
                                           [&](const remedies::Book& b) { return b.id == bookId; });
    return parse(text, book->layout, book->indents);
}

// A first formula whose line of drugs, given twice, teaches the parser these names as whole ones.
std::string teaching(const std::string& drugs) {
    // The drugs are joined in without a separator, so the argument must bring its own indent and
    // its closing ¶ and line break. The formula comes back as formulas[0], and callers skip it or
    // erase it.
    return "甲乙湯　治某病¶\n" + drugs + drugs + "　右爲末¶\n";
}

std::vector<std::string> drugsOf(const Formula& formula) {
    std::vector<std::string> names;
    for (const remedies::Ingredient& item : formula.ingredients) names.push_back(item.name);
    return names;
}

// Printed when a count is wrong, so that the failure shows what was turned away and what was read,
// in the form "reason; read: 甲乙丸 丙丁汤".
std::string reasonsOf(const parse_fixture::Parsed& parsed) {
    std::string out;
    for (const remedies::Rejection& r : parsed.rejected) out += r.reason + "; ";
    out += "read:";
    for (const remedies::Formula& f : parsed.formulas) out += " " + f.name;
    return out;
}

// A book of one formula for each case, each written by the lines it is given.
template <typename Cases, typename Lines>
parse_fixture::Parsed parseOneFormulaEach(const Cases& cases, Lines lines) {
    // The cases become one book that is parsed once, so results are matched to cases by position
    // alone. A case that gave no formula, or two, would shift those after it; callers therefore
    // assert the count before they compare. It also means that each case but the last is followed
    // directly by another name line, where its last line has to end.
    std::string book;
    for (const auto& c : cases) book += lines(c);
    return parse(book);
}

// The Siku layout as it occurs, in lines of our own making.
TEST(SikuLayout, ReadsNameNotesIngredientsUsageAndHeadings) {
    // Names and the treatise stand at the margin, usage one step in, items and the 门 heading two
    // steps in, topics three. A 门 and an item line share a depth, so depth alone cannot tell them
    // apart.
    const std::string book =
        "欽定四庫全書¶\n"
        "　甲乙方卷三　　　明　某某　撰¶\n"
        "　　諸風門¶\n"
        "　　　頭痛(附論/)¶\n"
        "論曰頭痛者風邪所乘也¶\n"
        "　　　方¶\n"
        "甲乙丸(出聖/惠方)　治頭痛目眩甚則嘔逆不能飲食手足厥冷¶\n"
        "　不可忍者¶\n"
        "　　川芎(一/两)白芷　細辛(去/苗)當歸　黄耆　人參　防¶\n"
        "　　風(各半/两)天南星(炮去皮/)(臍用)¶\n"
        "<pb:X_WYG_001-1b>¶\n"
        "　右爲末每服二錢以茶清調下食後臨臥服之小兒減半服¶\n"
        "　　日三¶\n"
        "又方¶\n"
        "　　川芎¶\n"
        "　右爲末¶\n"
        "丙丁湯(一名戊己湯)　療風熱¶\n"
        "　　荆芥　薄荷¶\n"
        "　上㕮咀水煎服¶\n"
        "　甲乙方卷三¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    const Formula& first = parsed.formulas[0];
    EXPECT_EQ(first.name, "甲乙丸");
    // The note 出聖/惠方 is set in two columns; the slash goes and the halves join.
    EXPECT_EQ(first.nameNotes, std::vector<std::string>{"出圣惠方"});
    // 不可忍者 stands one step in, where usage would, but no item has been read yet, so it completes
    // the indication.
    EXPECT_EQ(first.indication, "头痛目眩甚则呕逆不能饮食手足厥冷不可忍者");
    // The note 附論 is left out of the topic, and the lone 方 three steps in neither replaces the
    // topic nor adds to it.
    EXPECT_EQ(first.section, "诸风门·头痛");
    // The eight are 川芎, 白芷, 细辛, 当归, 黄耆, 人参, 防风 and 天南星. 白芷 follows the note of 川芎 without a space,
    // so the end of a note parts two items just as a space does.
    ASSERT_EQ(first.ingredients.size(), 8u);
    EXPECT_EQ(first.ingredients[0].name, "川芎");
    EXPECT_EQ(first.ingredients[0].note, "一两");
    EXPECT_EQ(first.ingredients[6].name, "防风");        // a name cut at the end of a full line
    EXPECT_EQ(first.ingredients[7].note, "炮去皮脐用");  // a note cut by a column break
    EXPECT_EQ(first.usage,
              "右为末每服二钱以茶清调下食后临卧服之小儿减半服日三");  // one step deeper
    // The 又方 between the two has items and usage but no name. It goes to the rejected list and
    // takes no place among the formulas, which is why 丙丁汤 is at index 1.
    EXPECT_EQ(parsed.formulas[1].name, "丙丁汤");
    EXPECT_EQ(parsed.formulas[1].usage, "上㕮咀水煎服");  // the juan's closing line is no usage
    ASSERT_EQ(parsed.rejected.size(), 1u);
    EXPECT_EQ(parsed.rejected[0].reason, remedies::kUnnamed);
}

TEST(SikuLayout, NoFormulaSwallowsTheHeadingsBelowIt) {
    // Commentary at the margin, then a 门 and a topic: they are headings, not ingredients.
    const std::string book =
        "夫風者百病之長也善行而數變其中人也卒¶\n"
        "　　虚勞門¶\n"
        "　　　虚勞羸瘦(論/)¶\n"
        "夫虚勞者¶\n"
        "　　　方¶\n"
        "戊己散　治虚勞羸瘦¶\n"
        "　　黄耆　人參(各一/两)¶\n"
        "　右爲散每服三錢¶\n"
        "　　　虚勞盗汗¶\n"
        "庚辛湯　治盗汗¶\n"
        "　　牡蠣¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].section, "虚劳门·虚劳羸瘦");
    // 虚勞盗汗 follows a usage line directly. It replaces the topic, while the door 虚劳门 stays in force
    // until another door is read.
    EXPECT_EQ(parsed.formulas[1].section, "虚劳门·虚劳盗汗");
}

TEST(SikuLayout, ReadsATopicOverItsTreatiseSetOneStepIn) {
    const auto parsed = parse(
        "　　鼻門¶\n"
        "　　　齆鼻¶\n"
        "斷齆法　治鼻齆¶\n"
        "　　雄黄　細辛¶\n"
        "　右爲末¶\n"
        "　鼻中生息肉(論/)¶\n"
        "夫鼻者肺之竅¶\n"
        "　　　方¶\n"
        "雄黄散　治鼻中息肉¶\n"
        "　　雄黄　細辛¶\n"
        "　右爲末¶\n");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].section, "鼻门·齆鼻");
    // 鼻中生息肉 stands at the usage's own depth right after a usage line. With its 論 note and a
    // treatise at the margin below, it has to be read as the next topic under 鼻门, not as more of
    // 右爲末.
    EXPECT_EQ(parsed.formulas[1].section, "鼻门·鼻中生息肉");
}

TEST(SikuLayout, ReadsTopicsNamedWithTheirTreatiseOrAStepsWord) {
    // The same items and usage serve each entry, so that the headings are what differs.
    const std::string formula = "　　人參　白术¶\n　右爲末¶\n";
    const auto parsed = parse(
        "　　時氣門¶\n"
        "　　　時氣餘熱不退論¶\n"
        "夫時氣餘熱不退者¶\n"
        "甲乙散　治餘熱¶\n" +
        formula +
        "　　　下部瘡總論¶\n"
        "夫下部瘡者¶\n"
        "丙丁散　治瘡¶\n" +
        formula +
        "葵子湯　治小便不通(方見膀胱/實熱門)¶\n"
        "　　大便¶\n"
        "論曰平居之人五臟之氣貴乎平順¶\n"
        "戊己丸　治大便秘¶\n" +
        formula +
        "　　　喉痺論¶\n"
        "夫喉痺者喉裏腫塞¶\n"
        "庚辛散　治喉痺¶\n" +
        formula);
    // 葵子湯 is the fifth name in the text, but its note sends the reader to another door, so it
    // gives no formula.
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    // A closing 論 that only announces the treatise is dropped: 時氣餘熱不退論 becomes 时气余热不退. In 下部瘡總論
    // the word belongs to the title and 总论 is kept.
    EXPECT_EQ(parsed.formulas[0].section, "时气门·时气余热不退");
    EXPECT_EQ(parsed.formulas[1].section, "时气门·下部疮总论");
    // 大便 stands two steps in below the name 葵子湯, just where a drug would. The treatise under it
    // makes it a topic.
    EXPECT_EQ(parsed.formulas[2].section, "时气门·大便");
    EXPECT_EQ(parsed.formulas[3].section, "时气门·喉痹");
}

TEST(SikuLayout, ReadsAChapterOfTheColdDamageTreatiseToItsNumber) {
    const auto parsed = parse(
        "　　傷寒門¶\n"
        "　　　辨發汗吐下後脈證并治第二十三此第十卷¶\n"
        "　　　第二十二篇凡四十八證前三隂三陽篇中悉¶\n"
        "　　　具載之¶\n"
        "此已下諸方于随卷本證下雖已有録¶\n"
        "桂枝二麻黄一湯方¶\n"
        "　　桂枝　芍藥¶\n"
        "　右二味以水五升煑取二升¶\n");
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    // The title is cut after its number: 此第十卷 and the two lines that count 篇 and 證 are left out of
    // the section.
    EXPECT_EQ(parsed.formulas[0].section, "伤寒门·辨发汗吐下后脉证并治第二十三");
    // …however long its title runs.
    const auto longer = parse(
        "　　傷寒門¶\n"
        "　　　辨隂陽易差後勞復病證并治第十四¶\n"
        "燒裩散方¶\n"
        "　　人參　甘草¶\n"
        "　右二味以水五升煑取二升¶\n");
    ASSERT_EQ(longer.formulas.size(), 1u) << reasonsOf(longer);
    EXPECT_EQ(longer.formulas[0].section, "伤寒门·辨阴阳易差后劳复病证并治第十四");
}

TEST(SikuLayout, ReadsWhatAFormulaTreatsFromTheClauseACopiedChapterPrescribesItIn) {
    const auto parsed = parse(
        "　　傷寒門¶\n"
        "　　　辨霍亂病脉證并治第十三¶\n"
        "霍亂頭痛發熱身疼痛熱多欲飲水者五苓散主之(頭痛/發熱)¶\n"
        "寒多不用水者理中丸主之(中焦為寒熱/相半之分)¶\n"
        "理中丸方¶\n"
        "　　人參　甘草¶\n"
        "　右四味搗篩¶\n"
        "(津液未竭而/猶可治也)傷寒脉浮醫以火迫刼之亡陽必驚狂起¶\n"
        "卧不安者桂枝去芍藥加蜀漆牡蠣龍骨救逆湯主之(傷寒脉浮/責邪在表)¶\n"
        "(亡脫加龍骨/牡蠣之澁)¶\n"
        "桂枝去芍藥加蜀漆龍骨牡蠣救逆湯主之¶\n"
        "　　桂枝　甘草¶\n"
        "　右七味以水一斗二升¶\n");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The clause nearest above the name is the one used; the 五苓散 clause before it is passed over.
    // The text stops where the formula is named, so 理中丸主之 and its note are cut.
    EXPECT_EQ(parsed.formulas[0].indication, "寒多不用水者");
    // The name line closes with 主之 instead of 方, and neither word is part of a name.
    EXPECT_EQ(parsed.formulas[1].name, "桂枝去芍药加蜀漆龙骨牡蛎救逆汤");
    // The clause writes 牡蠣龍骨 where the name line writes 龍骨牡蠣, and the two still match. The clause
    // starts after the note that opens its line and runs over the line break: 惊狂起 joins 卧不安者.
    EXPECT_EQ(parsed.formulas[1].indication, "伤寒脉浮医以火迫劫之亡阳必惊狂起卧不安者");
}

TEST(SikuLayout, GoesOnInTheDoorAboveAndCitesASecondJuanByItsTitle) {
    const std::string book =
        "欽定四庫全書¶\n"
        "　甲乙方卷一百八十　　　明　某某　撰¶\n"
        "　　　渴利¶\n"
        "戊己散　治渴利¶\n"
        "　　黄耆　人參(各一/两)¶\n"
        "　右爲散¶\n"
        "　甲乙方卷一百八十¶\n"
        "欽定四庫全書¶\n"
        "　甲乙方卷一百八十一　　　明　某某　撰¶\n"
        "　　五運六氣圖¶\n"
        "　　　五運太過不及六氣司天在泉政令灾變六十¶\n"
        "天分五氣地列五行¶\n"
        "　　　五運時民病¶\n"
        "庚辛湯　治消渴¶\n"
        "　　牡蠣¶\n"
        "　右爲末¶\n";
    // The parser is driven by hand here because doorAbove must be set on the juan before it is
    // read. learn runs over the juan first, then parse fills the two vectors.
    remedies::Juan juan = parse_fixture::simplified(book);
    juan.doorAbove = "消渴门";
    remedies::FormulaParser parser;
    parser.learn(juan);
    std::vector<remedies::Formula> formulas;
    std::vector<remedies::Rejection> rejected;
    parser.parse(juan, remedies::Layout::Siku, {}, formulas, rejected);
    ASSERT_EQ(formulas.size(), 2u);
    EXPECT_EQ(formulas[0].juan, "卷三");  // the file's own juan
    // No door is printed above 渴利 in this text, so the door handed in through doorAbove stands
    // before it.
    EXPECT_EQ(formulas[0].section, "消渴门·渴利");
    // The file's second title line says 卷一百八十一, and formulas below it are cited by that. The first
    // title line, 卷一百八十, does not override the juan the file was given.
    EXPECT_EQ(formulas[1].juan, "卷一百八十一");
    // The heading 五運六氣圖 replaces the door handed in, and 五運時民病 replaces the long topic printed
    // just before it.
    EXPECT_EQ(formulas[1].section, "五运六气图·五运时民病");
}

TEST(SikuLayout, ReadsATopicOfOneCharacterOverItsTreatise) {
    // 湿 ends nothing and opens nothing of a formula: its treatise opens at the margin below.
    const std::string book =
        "戊己散　治霍亂¶\n"
        "　　黄耆　人參(各一/两)¶\n"
        "　右爲散每服三錢¶\n"
        "　至八分去滓温服¶\n"
        "　　濕¶\n"
        "論曰風雨襲虚山澤蒸氣令人中濕¶\n"
        "庚辛湯　治中濕¶\n"
        "　　牡蠣¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // 至八分去滓温服 goes on one step in and is usage; 濕, one step deeper, must not be added to it.
    EXPECT_EQ(parsed.formulas[0].usage, "右为散每服三钱至八分去滓温服");
    // With no door above it the topic makes up the whole section.
    EXPECT_EQ(parsed.formulas[1].section, "湿");
    // …and a topic that says its treatise in full-size characters (…附论).
    const auto told = parse(
        "戊己散　治霍亂¶\n　　黄耆　人參(各一/两)¶\n　右爲散每服三錢¶\n"
        "　　脾實熱咽喉不利附論¶\n論曰脾氣實則咽喉不利¶\n庚辛湯　治脾熱¶\n　　牡蠣¶\n　右爲末¶\n");
    ASSERT_EQ(told.formulas.size(), 2u) << reasonsOf(told);
    // The closing 附論 is dropped from the topic even though it is not written as a note.
    EXPECT_EQ(told.formulas[1].section, "脾实热咽喉不利");
}

TEST(SikuLayout, ReadsTheNamesTheBooksWriteOtherwise) {
    // A name in a variant form (㪚 for 散), a name ending in 方, an indication that wraps back to
    // the margin, and an indication that stands above the name.
    const std::string book =
        "甲乙㪚　治血虚勞倦五心煩熱肢體疼痛頭目昏重心忪頰¶\n"
        "赤口燥咽乾¶\n"
        "　　當歸　芍藥(各一/两)¶\n"
        "　右爲末每服二錢¶\n"
        "神效方　治腫毒¶\n"
        "　　大黄(一/两)¶\n"
        "　右爲末水調塗之¶\n"
        "治風痰壅盛¶\n"
        "丙丁圓¶\n"
        "　　半夏　南星¶\n"
        "　右爲末¶\n"
        "温脾散散寒濕治嘔吐¶\n"
        "　　丁香　白术¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    // 散 stands twice in a row: the first closes the name, the second opens what the formula does.
    // The later 治 stays, because the indication does not begin with it.
    EXPECT_EQ(parsed.formulas[3].name, "温脾散");  // then what it does: 散寒湿
    EXPECT_EQ(parsed.formulas[3].indication, "散寒湿治呕吐");
    EXPECT_EQ(parsed.formulas[0].name, "甲乙散");
    // 赤口燥咽乾 stands at the margin, where a name would, and has to join the line above: 忪頰 and 赤口
    // meet without a gap.
    EXPECT_EQ(parsed.formulas[0].indication, "血虚劳倦五心烦热肢体疼痛头目昏重心忪颊赤口燥咽干");
    EXPECT_EQ(parsed.formulas[1].name, "神效方");
    EXPECT_EQ(parsed.formulas[2].name, "丙丁圆");
    // The line above the bare name supplies the indication, without its opening 治.
    EXPECT_EQ(parsed.formulas[2].indication, "风痰壅盛");
}

TEST(SikuLayout, ReadsAUsageThatWrapsBefore以上) {
    const std::string book =
        "麝香丸　治小兒客忤¶\n"
        "　　麝香　牛黄(各半两/細研)¶\n"
        "　右爲末煉蜜和丸如麻子大每服以乳汁研下一岁至三岁¶\n"
        "　以上加减服之¶\n"
        "丙丁散　治驚¶\n"
        "　　人參¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // 以上 can open a usage paragraph of its own. Here it completes 一岁至三岁 from the line before, so
    // the two lines make one sentence.
    EXPECT_EQ(parsed.formulas[0].usage,
              "右为末炼蜜和丸如麻子大每服以乳汁研下一岁至三岁以上加减服之");
}

TEST(SikuLayout, ReadsTheSignsToldAboveTheNameAndTheBooksAdviceApart) {
    const std::string book =
        "　　　白黃第十五¶\n"
        "病人顔色乾枯目下赤口乾舌縮心中恍惚四肢煩重¶\n"
        "此是白黃先烙舌上青脉次烙上脘魂門二穴炙二十¶\n"
        "壯不瘥炙百㑹氣海百壯宜服¶\n"
        "地黃當歸湯¶\n"
        "　　當歸　白术(各一/兩)¶\n"
        "　右用水二盞煎至一盞¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    // The text above the name is cut at 此是. The signs before it are the indication; the diagnosis
    // and the treatment advised after it are commentary, and the closing 宜服 appears in neither.
    EXPECT_EQ(parsed.formulas[0].indication, "病人颜色干枯目下赤口干舌缩心中恍惚四肢烦重");
    EXPECT_EQ(parsed.formulas[0].commentary,
              "此是白黄先烙舌上青脉次烙上脘魂门二穴炙二十壮不瘥炙百会气海百壮");
    // A topic that carries its own number keeps it.
    EXPECT_EQ(parsed.formulas[0].section, "白黄第十五");
}

TEST(SikuLayout, ReadsAnotherFormulaOfItsOwnName) {
    const std::string book =
        "又茱茰丸　治心中寒氣疼痛¶\n"
        "　　吴茱茰(一/升)桂心¶\n"
        "　右爲末¶\n"
        "又方宣腦散¶\n"
        "　　川練　苦丁香¶\n"
        "　右爲細末¶\n"
        "又喉閉方¶\n"
        "　　白礬¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The 又 or 又方 in front is removed: 又茱茰丸 gives 茱萸丸 and 又方宣腦散 gives 宣脑散. 又喉閉方 leaves nothing but
    // an ailment, so it is the one entry rejected.
    EXPECT_EQ(parsed.formulas[0].name, "茱萸丸");
    EXPECT_EQ(parsed.formulas[1].name, "宣脑散");
    ASSERT_EQ(parsed.rejected.size(), 1u);
}

TEST(SikuLayout, ReadsWhatABareNameTreatsAboveItUnlessAnUnnamedEntryTellsItsOwnUsageThere) {
    const std::string book =
        "治眼赤痛¶\n"
        "甲乙散¶\n"
        "　　黄連　當歸(各一/兩)¶\n"
        "　右爲末每服二錢食後温水調下日三服夜一服¶\n"
        "治暴赤眼(出經/驗方)¶\n"
        "　細研生薑去滓以汁頓在盆底上浥乾研令極細重¶\n"
        "　絹羅過每用少許點之出熱淚畢以冷水淨洗即愈¶\n"
        "丙丁散(出澹/療方)¶\n"
        "　　玄參　枳殻　升麻(各等/分)¶\n"
        "　右以上㕮咀煎服¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // 甲乙散 is printed without an indication of its own, and the line above it fills the gap.
    EXPECT_EQ(parsed.formulas[0].indication, "眼赤痛");
    EXPECT_EQ(parsed.formulas[1].name, "丙丁散");
    // 治暴赤眼 is followed by two usage lines and no items, which makes it an entry of its own without
    // a name. Its signs must not pass to 丙丁散, whose indication therefore stays empty.
    EXPECT_EQ(parsed.formulas[1].indication, "");
    EXPECT_EQ(parsed.formulas[1].usage, "右以上㕮咀煎服");
}

TEST(SikuLayout, ReadsANameAdvisedAtTheEndOfWhatItTreats) {
    // 本事方 names the formula in its indication (…宜甲乙汤丙丁散), the first one right below.
    const std::string book =
        "人忽如死人身不動摇黙黙不知人宜甲乙湯丙丁¶\n"
        "散¶\n"
        "　　白薇　　當歸(各一/兩)¶\n"
        "　右粗末每服五錢¶\n"
        "丙丁散¶\n"
        "　　瓜蒂末　　藜蘆¶\n"
        "　右細末吹入鼻中¶\n";
    // indicationsAbove is switched on because this text tells what a formula treats in the
    // paragraph above its items, not after the name.
    const auto parsed = parse(book, remedies::Layout::Siku, {.indicationsAbove = true});
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // 宜甲乙湯丙丁|散 advises two formulas, the second cut by the line end. The items right below go to
    // the first one; 丙丁散 gets its own at its name line further down.
    EXPECT_EQ(parsed.formulas[0].name, "甲乙汤");
    // The indication stops before 宜, so neither the advice nor the names are left in it.
    EXPECT_EQ(parsed.formulas[0].indication, "人忽如死人身不动摇默默不知人");
    EXPECT_EQ(parsed.formulas[1].name, "丙丁散");
}

TEST(SikuLayout, ReadsANameAfterAFullParagraphAndOneAdvisedByANameGivenElsewhere) {
    // A name, a space and what it treats begin a formula even after a paragraph's full last line;
    // a name advised at the end of a paragraph (…宜甲乙汤) counts only where the book gives it
    // as a name elsewhere.
    const std::string book =
        "甲乙湯　治脾虛腹脹¶\n"
        "　　白术　厚朴(各一/兩)¶\n"
        "　右剉散每服四錢¶\n"
        "凡論脾胃之病皆因飲食不節勞倦所傷以致於此也¶\n"
        "丙丁湯　治脾虛泄瀉¶\n"
        "　　人參　甘草(各一/兩)¶\n"
        "　右爲末每服二錢¶\n"
        "脾胃虛弱不思飲食四肢無力者宜甲乙湯¶\n"
        "　　白术　人參(各一/兩)¶\n"
        "　右剉散每服三錢¶\n"
        "脾胃虛弱不思飲食者宜服此藥¶\n"
        "　　白术　甘草(各一/兩)¶\n"
        "　右剉散每服三錢¶\n"
        "治水氣喫藥取轉了宜喫此丙丁湯以補之將此藥¶\n"
        "　對硫黄丸服¶\n"
        "　　人參　遠志(各一/分)¶\n"
        "　右細杵羅為末¶\n"
        "治霍亂發熱宜服此神驗方¶\n"
        "　　白术　甘草(各一/兩)¶\n"
        "　右剉散每服三錢¶\n";
    const auto parsed = parse(book);
    // The book has six entries and four become formulas. The ones that close with 宜服此藥 and 宜服此神驗方
    // advise no name that the book gives elsewhere.
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[3].name, "丙丁汤");
    // The name is in the middle of a sentence here. What precedes 宜喫此 is the indication; what
    // follows the name, 以補之將此藥, joins the next line and becomes commentary.
    EXPECT_EQ(parsed.formulas[3].indication, "水气吃药取转了");
    EXPECT_EQ(parsed.formulas[3].commentary, "以补之将此药对硫黄丸服");
    EXPECT_EQ(parsed.formulas[1].name, "丙丁汤");
    // The paragraph 凡論脾胃之病 ends on a full line just above this name and must not run into it.
    EXPECT_EQ(parsed.formulas[1].indication, "脾虚泄泻");
    EXPECT_EQ(parsed.formulas[2].name, "甲乙汤");
    EXPECT_EQ(parsed.formulas[2].indication, "脾胃虚弱不思饮食四肢无力者");
}

TEST(SikuLayout, ReadsANameRunIntoWhatItTreatsAndItemsOneStepIn) {
    const std::string book =
        "因喪驚憂悲哀煩惱感尸氣而成諸變動不已似冷似¶\n"
        "熱風氣觸則發戊己散¶\n"
        "　　雄黃　　硃砂¶\n"
        "　右細末¶\n"
        "戊己散¶\n"
        "　　人參　甘草¶\n"
        "　右爲末¶\n"
        "治脾胃不和泄瀉不止¶\n"
        "庚辛圓¶\n"
        "　訶子皮　肉豆蔲　龍骨(各等/分)¶\n"
        "　右細末糊丸¶\n";
    const auto parsed = parse(book, remedies::Layout::Siku, {.indicationsAbove = true});
    ASSERT_EQ(parsed.formulas.size(), 3u) << reasonsOf(parsed);
    // The name runs straight on from the signs over a line break, with no 宜 before it. 戊己散 also
    // heads an entry of its own below.
    EXPECT_EQ(parsed.formulas[0].name, "戊己散");
    EXPECT_EQ(parsed.formulas[0].indication,
              "因丧惊忧悲哀烦恼感尸气而成诸变动不已似冷似热风气触则发");
    EXPECT_EQ(parsed.formulas[2].name, "庚辛圆");
    EXPECT_EQ(parsed.formulas[2].indication, "脾胃不和泄泻不止");
    // These items stand one step in, at the same depth as the usage under them. The line of three
    // spaced names with a note gives the items, and the line that opens with 右 gives the usage.
    EXPECT_EQ(parsed.formulas[2].ingredients.size(), 3u);
    EXPECT_EQ(parsed.formulas[2].usage, "右细末糊丸");
}

TEST(SikuLayout, KeepsItemsDrugsAndTellsProseApart) {
    // 一方/加 lines among the items are changes; a formula told as prose names the drug it
    // opens with, as the usage tells it.
    const std::string book =
        "甲乙散　治咳¶\n"
        "　　杏仁　桔梗(各一/两)加甘草(半/两)¶\n"
        "　右爲末¶\n"
        "丙丁膏　治瘡¶\n"
        "　　用黄蠟一两熬令化入油調塗之每日三次¶\n"
        // A known drug, its amount and its steps written in the items' place without a note.
        "戊己散　治脾疼¶\n"
        "　　桃仁不拘多少螺粉炒却不用粉¶\n"
        "　右為細末空心調酒服¶\n";
    // teaching makes 桃仁, 杏仁 and 甘草 known names. 黄蠟 is left out on purpose of the taught line's
    // list, so it has to be found by its place in the prose.
    auto parsed = parse(teaching("　　人參　桃仁　杏仁　甘草¶\n") + book);
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    parsed.formulas.erase(parsed.formulas.begin());  // the one that teaches the names
    ASSERT_EQ(parsed.formulas[0].ingredients.size(), 2u);
    // 加甘草 follows the note of 桔梗 on the same line. It starts a change and is not a third item, and
    // its note travels with it in full-width brackets.
    EXPECT_EQ(parsed.formulas[0].modifications, std::vector<std::string>{"加甘草（半两）"});
    ASSERT_EQ(parsed.formulas[1].ingredients.size(), 1u);
    EXPECT_EQ(parsed.formulas[1].ingredients[0].name, "黄蜡");
    // The name lies between 用 and the amount 一两, which becomes the note. The prose itself is kept
    // whole as the usage, the drug included.
    EXPECT_EQ(parsed.formulas[1].ingredients[0].note, "一两");
    EXPECT_EQ(parsed.formulas[1].usage, "用黄蜡一两熬令化入油调涂之每日三次");
    ASSERT_EQ(parsed.formulas[2].ingredients.size(), 1u);
    EXPECT_EQ(parsed.formulas[2].ingredients[0].name, "桃仁");
    // The known name 桃仁 ends the item's name; the amount and the steps after it all go into the
    // note.
    EXPECT_EQ(parsed.formulas[2].ingredients[0].note, "不拘多少螺粉炒却不用粉");
}

TEST(SikuLayout, ReadsWhatStandsOneStepDeeperAfterTheUsage) {
    // A second list with a usage of its own, the book's changes, and the next name set one step
    // in by the edition: none of it is lost, none of it glued to the wrong formula.
    const std::string book =
        "甲乙丸　治眼赤痛¶\n"
        "　　黄連(一/两)當歸(二/两)¶\n"
        "　右同剉水煎成膏再入下項藥¶\n"
        "　　龍腦　麝香(各一/錢)¶\n"
        "　右研勻入膏内¶\n"
        "　　渴者加茯苓嘔者加半夏¶\n"
        "　丙丁丸治小兒疳¶\n"
        "　　川芎¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // 黄連 and 當歸 come from the first list, 龍腦 and 麝香 from the second, which stands below a usage
    // line that announces it.
    EXPECT_EQ(parsed.formulas[0].ingredients.size(), 4u);
    // The usage paragraphs of both lists are joined in the order printed.
    EXPECT_EQ(parsed.formulas[0].usage, "右同锉水煎成膏再入下项药右研匀入膏内");
    // This line has the depth of an item list, but it tells signs with what to add for them, so it
    // is a change and adds no drug.
    EXPECT_EQ(parsed.formulas[0].modifications, std::vector<std::string>{"渴者加茯苓呕者加半夏"});
    // The name stands one step in, where the usage goes on. Its form, a name followed by 治, has to
    // end the formula above.
    EXPECT_EQ(parsed.formulas[1].name, "丙丁丸");
    EXPECT_EQ(parsed.formulas[1].indication, "小儿疳");
}

TEST(SikuLayout, EndsAFullUsageLineAboveTheItemsOfAnEntryWithoutAName) {
    const std::string book =
        "甲乙湯　治久痢變疳下部生惡瘡惡寒壯熱¶\n"
        "　　桃白皮　槐白皮　苦參　熟艾　大棗¶\n"
        "　右以水五升煑取二升半去滓内熊膽一棗許大¶\n"
        "　　艾　蜜¶\n"
        "　右以水一升先煑黄連艾取半升後内蜜更煑¶\n"
        // …and a lone word set deep labels the entry below it.
        "丙丁湯　治咳逆¶\n"
        "　　茯苓(四/兩)　甘草¶\n"
        "　右二味以水八升煮取三升去渣溫服¶\n"
        "　　　法¶\n"
        "導引法　治咳逆¶\n"
        "　右以兩手拇指壓無名指本節作拳¶\n";
    const auto parsed = parse(book);
    // A lower bound is enough here: what becomes of 導引法, which lists no drugs, is left open.
    ASSERT_GE(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].usage, "右以水五升煮取二升半去滓内熊胆一枣许大");
    // The lone 法 three steps in is no step of the usage above it.
    EXPECT_EQ(parsed.formulas[1].usage, "右二味以水八升煮取三升去渣温服");
}

TEST(SikuLayout, ReadsATopicWhoseFormulasTheEditionLost) {
    const std::string book =
        "戊己散　治虚勞¶\n"
        "　　黄耆　人參(各一/两)¶\n"
        "　右爲散每服三錢空心鹽酒鹽湯任下¶\n"
        "　　勞瘵(方缺/)¶\n"
        "　　寒¶\n"
        "論曰素問云冬三月是謂閉藏¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    // Both 勞瘵(方缺/) and 寒 stand two steps in after the usage. They are topics, so the usage has to
    // stop at 任下.
    EXPECT_EQ(parsed.formulas[0].usage, "右为散每服三钱空心盐酒盐汤任下");
}

TEST(SikuLayout, ReadsATopicThatHoldsAStepsWordThreeStepsIn) {
    const std::string book =
        "戊己散　治癰疽¶\n"
        "　　黄耆　人參(各一/两)¶\n"
        "　右爲散每服三錢食前¶\n"
        "　　　臨卧煎竹葉湯下¶\n"
        "庚辛湯　治癰疽¶\n"
        "　　龍腦薄荷葉(一/两)　川芎¶\n"
        "　右爲末¶\n"
        "　　　癰疽大小便不通¶\n"
        "壬癸湯　治大小便不通¶\n"
        "　　牡蠣¶\n"
        "　右爲末¶\n"
        // …after a formula told as prose that closes on a note, over its treatise.
        "又方¶\n"
        "　　用蔓菁子一升以水九升煮令汁盡每服二錢日二¶\n"
        "　　服(千金翼方百日身/熱瘡出不乆自差)¶\n"
        "　　　虚勞耳聾¶\n"
        "夫腎候於耳勞傷則腎氣虚¶\n"
        "磁石丸　治耳聾¶\n"
        "　　磁石¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    // This topic comes after an unnamed formula told as prose, whose last line ends in a note. The
    // topic has to be recognised there as well, though no usage line in 右 precedes it.
    EXPECT_EQ(parsed.formulas[3].section, "虚劳耳聋");
    // 臨卧煎竹葉湯下 stands three steps in, exactly like the topics further down, yet it goes on with the
    // usage. Reading it as a heading would cut the usage and give the next formula a false
    // section.
    EXPECT_EQ(parsed.formulas[0].usage, "右为散每服三钱食前临卧煎竹叶汤下");
    // An empty section here confirms that the deep line above 庚辛汤 was not taken as a topic.
    EXPECT_EQ(parsed.formulas[1].section, "");
    EXPECT_EQ(parsed.formulas[1].ingredients[0].name, "龙脑薄荷叶");  // a mint, never split
    EXPECT_EQ(parsed.formulas[1].usage, "右为末");
    EXPECT_EQ(parsed.formulas[2].section, "痈疽大小便不通");
}

TEST(SikuLayout, TellsTheCasesAfterTheUsageAsTheBooksCommentary) {
    const std::string book =
        "甲乙散　治肺熱久嗽¶\n"
        "　　人參　甘草¶\n"
        "　右爲末每服二錢酒調下朱氏集驗方云昔有婦人¶\n"
        "　患肺熱久嗽服之而愈¶\n"
        "丙丁散　治脾虛¶\n"
        "　　人參　甘草¶\n"
        "　右爲末每服三錢○顷年有一人病此服之立效¶\n"
        "戊己散　治脾虛¶\n"
        "　　人參　甘草¶\n"
        "　右爲末每服三錢米飲下¶\n"
        "庚辛散　治脾虛¶\n"
        "　　人參　甘草¶\n"
        "　右爲末每服三錢米飲下又一方無甘草¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    // The usage stops before 又一方, which starts a change.
    EXPECT_EQ(parsed.formulas[3].usage, "右为末每服三钱米饮下");
    EXPECT_EQ(parsed.formulas[3].modifications, std::vector<std::string>{"又一方无甘草"});
    // 朱氏集驗方云 cites a book and 顷年有一人 opens a case; each starts the commentary. The ○ before the
    // second is a mark of the page and appears in neither part.
    const struct {
        const char* usage;
        const char* commentary;
    } expected[] = {{"右为末每服二钱酒调下", "朱氏集验方云昔有妇人患肺热久嗽服之而愈"},
                    {"右为末每服三钱", "顷年有一人病此服之立效"},
                    {"右为末每服三钱米饮下", ""}};
    // The fourth formula was compared above for its change, so the table covers the first three.
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(parsed.formulas[f].usage, expected[f].usage);
        EXPECT_EQ(parsed.formulas[f].commentary, expected[f].commentary);
    }
}

TEST(SikuLayout, TellsChangesOtherBooksAndCasesAfterTheUsageApart) {
    // A row holds one usage line and the three parts it must fall into. A part taken from the
    // middle leaves the rest joined: 日三一方無甘草忌羊肉 gives the usage 日三忌羊肉 and the change 一方无甘草. Many
    // rows with both other parts empty contain a word that cuts the usage elsewhere and must not
    // do so there.
    const struct {
        // The line keeps its source markup. A ○ disappears from the result. A note goes to the
        // part it belongs to without brackets, as 疑非仲/景方 goes to the commentary, or stays in the
        // usage in full-width brackets, as 如人行二十里再服 does. A note that is just a book's title,
        // 百一選方, goes nowhere.
        const char* line;
        // The same words can cut or stay. 一方 in 一方寸匕 is a measure and 合爲一方 means one formula, so
        // both stay. 如有痰加生薑同煎去滓溫服 stays because the preparation goes on after the added drug;
        // 如腹痛加續斷二兩 closes the line after 溫服 and is cut.
        const char* usage;
        // A change starts at the sign it is for, not at 加. After 溫服, 若妊娠胎動不安下血不止者加艾十葉 is taken
        // whole; after 空心食前 it begins at 下血不止者. Changes that follow one another stay one string,
        // such as 肝热加淡竹叶肺热加大黄.
        const char* modification;
        // Naming a book does not decide it alone: 千金翼名更生散 is that book's word and is commentary,
        // while 依千金法 tells how to take the dose and stays in the usage. In the same way 疑非仲景意
        // after a ○ is commentary, but 疑非仲景方 written straight on after 煎服 stays.
        const char* commentary;
    } cases[] = {
        {"右爲末每服二錢日三一方無甘草忌羊肉", "右为末每服二钱日三忌羊肉", "一方无甘草", ""},
        {"右爲末每服二錢○一方蜜丸", "右为末每服二钱", "一方蜜丸", ""},
        {"右爲末米飲下又一法煉蜜丸", "右为末米饮下", "又一法炼蜜丸", ""},
        {"右爲末每服二錢一本有半夏", "右为末每服二钱", "一本有半夏", ""},
        {"右爲末每服二錢一方作散服", "右为末每服二钱", "一方作散服", ""},
        {"右爲末酒服一方寸匕日三", "右为末酒服一方寸匕日三", "", ""},
        {"右爲末每服二錢合爲一方服之", "右为末每服二钱合为一方服之", "", ""},
        {"右爲末每服二錢此太陽經也一方作太陰經也", "右为末每服二钱此太阳经也一方作太阴经也", "",
         ""},
        {"右爲末入後藥一本云用沙合右同爲末每服一丸", "右为末入后药一本云用沙合右同为末每服一丸", "",
         ""},
        {"右以水五升煮取二升分再服外臺云凡大熱服之亦效", "右以水五升煮取二升分再服", "",
         "外台云凡大热服之亦效"},
        {"右爲末每服三錢千金翼名更生散", "右为末每服三钱", "", "千金翼名更生散"},
        {"右爲末每服三錢依千金法", "右为末每服三钱依千金法", "", ""},
        {"右爲末每服一丸薄荷湯下戊子年予在新安服之愈", "右为末每服一丸薄荷汤下", "",
         "戊子年予在新安服之愈"},
        {"右爲末每服二錢溫服如腹痛加續斷二兩", "右为末每服二钱温服", "如腹痛加续断二两", ""},
        {"右以水煮取三升分三服若寒加附子一枚忌豬肉", "右以水煮取三升分三服忌猪肉", "若寒加附子一枚",
         ""},
        {"右爲末每服二錢水一盞如有痰加生薑同煎去滓溫服",
         "右为末每服二钱水一盏如有痰加生姜同煎去滓温服", "", ""},
        {"右爲末每服二錢米飲下小便如膏脂加石菖蒲", "右为末每服二钱米饮下小便如膏脂加石菖蒲", "",
         ""},
        {"右爲末每服二錢米飲下如前加減", "右为末每服二钱米饮下如前加减", "", ""},
        {"右爲末每服二錢食後服肝熱加淡竹葉肺熱加大黃", "右为末每服二钱食后服",
         "肝热加淡竹叶肺热加大黄", ""},
        {"右爲末每服二錢米飲下此方得自一品之家", "右为末每服二钱米饮下", "", "此方得自一品之家"},
        {"右爲末每服二錢湯下此方通暢壅秘服之尤良忌如常法", "右为末每服二钱汤下忌如常法", "",
         "此方通畅壅秘服之尤良"},
        {"右爲末每服二錢米飲下此藥性溫無毒", "右为末每服二钱米饮下", "", "此药性温无毒"},
        {"右爲末每服二錢凡下此藥周歲十四丸", "右为末每服二钱凡下此药周岁十四丸", "", ""},
        {"右爲末每服二錢日進三服此藥性溫不熱", "右为末每服二钱日进三服", "", "此药性温不热"},
        {"右爲末每服二錢米飲下此湯無毒小兒服者取三分之一",
         "右为末每服二钱米饮下此汤无毒小儿服者取三分之一", "", ""},
        {"右爲末每服二錢酒調下夫三焦屬精腑", "右为末每服二钱酒调下", "", "夫三焦属精腑"},
        {"右爲末每服二錢酒調下一方無附子昔有婦人服之愈", "右为末每服二钱酒调下", "一方无附子",
         "昔有妇人服之愈"},
        {"右爲末每服二錢溫服痰盛者又加全蝎", "右为末每服二钱温服", "痰盛者又加全蝎", ""},
        {"右爲末每服五錢去滓溫服臟寒多利者入熟附子一兩和前藥", "右为末每服五钱去滓温服",
         "脏寒多利者入熟附子一两和前药", ""},
        {"右爲丸每服五丸紅花酒下空心食前虛衰婦人加乾薑一兩", "右为丸每服五丸红花酒下空心食前",
         "虚衰妇人加干姜一两", ""},
        {"右爲末每服三錢煎七分去滓食前服腹痛加當歸", "右为末每服三钱煎七分去滓食前服", "腹痛加当归",
         ""},
        {"右㕮咀每服三錢煎至八分熱服許元林先生乙卯年七月僕嘗治一婦人服之愈",
         "右㕮咀每服三钱煎至八分热服", "", "许元林先生乙卯年七月仆尝治一妇人服之愈"},
        {"右㕮咀每服五錢去滓溫服如兼氣者每服加檳榔末半錢", "右㕮咀每服五钱去滓温服",
         "如兼气者每服加槟榔末半钱", ""},
        {"右剉散每服四錢煎溫服咳不活加百藥煎熱加黃芩", "右锉散每服四钱煎温服",
         "咳不活加百药煎热加黄芩", ""},
        {"右爲丸每服七丸日再日加一丸至十二丸還日減一丸",
         "右为丸每服七丸日再日加一丸至十二丸还日减一丸", "", ""},
        {"右爲末每服二錢溫酒下服之月餘氣壯精倍若尿澀加柏子仁精冷加五味子",
         "右为末每服二钱温酒下服之月余气壮精倍", "若尿涩加柏子仁精冷加五味子", ""},
        {"右爲末豬肉拌食吐痢內虛可酌加附子木香重者加白薑",
         "右为末猪肉拌食吐痢内虚可酌加附子木香重者加白姜", "", ""},
        {"右爲末每服十丸溫酒下一方忌生蔥豬肉", "右为末每服十丸温酒下", "一方忌生葱猪肉", ""},
        {"右以水煮取三升溫服若多腫即去細辛", "右以水煮取三升温服", "若多肿即去细辛", ""},
        {"右爲末每服二錢溫酒調下服之神效", "右为末每服二钱温酒调下服之", "", "神效"},
        {"右爲末以飲服一丸日三夜二服有熱者倍白薇", "右为末以饮服一丸日三夜二服", "有热者倍白薇",
         ""},
        {"右三味杵爲散以漿水服半錢○溫瘧加蜀漆半分", "右三味杵为散以浆水服半钱", "温疟加蜀漆半分",
         ""},
        {"右三味以水煮取一升去滓分溫服○疑非仲景意", "右三味以水煮取一升去滓分温服", "",
         "疑非仲景意"},
        {"右六味以水煮取三升分溫三服○惡風加附子一枚", "右六味以水煮取三升分温三服",
         "恶风加附子一枚", ""},
        {"右爲末每服二錢溫服若無生薑以乾薑代之", "右为末每服二钱温服", "若无生姜以干姜代之", ""},
        {"右爲末每服二錢貼之如未全愈再貼去根本", "右为末每服二钱贴之如未全愈再贴去根本", "", ""},
        {"右爲末每服二錢煨服如合子煨香去紙細嚼", "右为末每服二钱煨服如合子煨香去纸细嚼", "", ""},
        {"右㕮咀每服三錢煎服或少加木香亦可", "右㕮咀每服三钱煎服", "或少加木香亦可", ""},
        {"右爲末每服二錢沸湯調服加人參尤妙", "右为末每服二钱沸汤调服", "加人参尤妙", ""},
        {"右爲末每服二錢水煎腫熱甚加芒硝", "右为末每服二钱水煎肿热甚加芒硝", "", ""},
        {"右爲散每四錢大棗煎寒加炮附渴加栝樓根嘔加橘皮", "右为散每四钱大枣煎",
         "寒加炮附渴加栝楼根呕加橘皮", ""},
        {"右爲末每服二錢生薑湯下食遠臨卧服之嗽加人參一兩", "右为末每服二钱生姜汤下食远临卧服之",
         "嗽加人参一两", ""},
        {"右爲末每服一錢溫酒調服大抵產後虛浮醫人不識", "右为末每服一钱温酒调服", "",
         "大抵产后虚浮医人不识"},
        {"右爲末每服二錢溫服庚戌年避地維揚有一家病此", "右为末每服二钱温服", "",
         "庚戌年避地维扬有一家病此"},
        {"右爲末每服二錢米飲下又千金方治暴腹滿", "右为末每服二钱米饮下", "", "又千金方治暴腹满"},
        {"右爲末每服十五丸日三服有娠止夫不在勿服之", "右为末每服十五丸日三服有娠止夫不在勿服之", "",
         ""},
        {"右爲末每服二錢米飲下有一貴人病此服之愈", "右为末每服二钱米饮下", "",
         "有一贵人病此服之愈"},
        {"右爲末每服二錢每丸有一小穴", "右为末每服二钱每丸有一小穴", "", ""},
        {"右爲末溫酒服方寸匕日三千金翼深師同", "右为末温酒服方寸匕日三", "", "千金翼深师同"},
        {"右以水煮取三升分三服深師方云忌生冷", "右以水煮取三升分三服", "", "深师方云忌生冷"},
        {"右爲末每服三錢溫服若妊娠胎動不安下血不止者加艾十葉", "右为末每服三钱温服",
         "若妊娠胎动不安下血不止者加艾十叶", ""},
        {"右爲末每服三錢溫服空心食前下血不止者加艾十葉", "右为末每服三钱温服空心食前",
         "下血不止者加艾十叶", ""},
        {"右爲末每服三錢熱服活人書用赤茯苓", "右为末每服三钱热服", "", "活人书用赤茯苓"},
        {"右爲末每服三錢溫服日三患冷加乾薑二兩", "右为末每服三钱温服日三", "患冷加干姜二两", ""},
        {"右以水煮取三升溫服日三夜一咳甚者加五味子", "右以水煮取三升温服日三夜一咳甚者加五味子", "",
         ""},
        {"右爲末每服三錢煎服仲景名此爲小青龍湯", "右为末每服三钱煎服", "", "仲景名此为小青龙汤"},
        {"右爲末每服三錢煎服疑非仲景方", "右为末每服三钱煎服疑非仲景方", "", ""},
        {"右爲末分溫三服(疑非仲/景方)", "右为末分温三服", "", "疑非仲景方"},
        {"右爲散每服二錢溫酒調服(一方無石楠/蛇床子)", "右为散每服二钱温酒调服", "一方无石楠蛇床子",
         ""},
        {"右爲末每服三錢生薑湯下局方中桔梗湯亦可", "右为末每服三钱生姜汤下", "",
         "局方中桔梗汤亦可"},
        {"右爲末或生薑湯下及局方中川芎丸皆可用也", "右为末或生姜汤下及局方中川芎丸皆可用也", "",
         ""},
        {"右爲末每服三錢水煎服此方出活人書", "右为末每服三钱水煎服此方出活人书", "", ""},
        {"右爲末每服十丸陳皮湯吞下又宜牛黃清心丸", "右为末每服十丸陈皮汤吞下", "",
         "又宜牛黄清心丸"},
        {"右爲末每服一丸薄荷湯化下又宜研琥珀燈心湯下", "右为末每服一丸薄荷汤化下又宜研琥珀灯心汤下",
         "", ""},
        {"右爲末每服一丸温水下又宜食兔肉", "右为末每服一丸温水下又宜食兔肉", "", ""},
        {"右爲散每服半兩煎服○評曰產後心痛非止一證", "右为散每服半两煎服", "",
         "评曰产后心痛非止一证"},
        // The cure it promises after a step, or told of what it cures; its trial; how a usage
        // knows it is done.
        {"右爲末新汲水調下立止", "右为末新汲水调下", "", "立止"},
        {"右爲末傅瘡上其血立止", "右为末傅疮上", "", "其血立止"},
        {"右爲末熱服汗出立差", "右为末热服汗出立差", "", ""},
        {"右爲末空心溫酒下七日見效", "右为末空心温酒下", "", "七日见效"},
        {"右爲末三服必效", "右为末三服", "", "必效"},
        {"右爲末擦牙鹽水盥漱立刻見效", "右为末擦牙盐水盥漱", "", "立刻见效"},
        {"右爲末每服三丸服之大效忌羊血", "右为末每服三丸服之忌羊血", "", "大效"},
        {"右爲末點之半年白者即黑其藥良驗", "右为末点之半年白者即黑", "", "其药良验"},
        {"右爲末每服二錢米飲下有一貴人病此服之愈一方無甘草", "右为末每服二钱米饮下", "一方无甘草",
         "有一贵人病此服之愈"},
        {"右爲末每服二錢酒下曾用有效", "右为末每服二钱酒下", "", "曾用有效"},
        {"右爲末每服二錢酒下屢試皆效", "右为末每服二钱酒下", "", "屡试皆效"},
        {"右爲末每服二錢甚宜用此方屢驗", "右为末每服二钱甚宜用此方", "", "屡验"},
        {"右爲末和藥擦之皆效", "右为末和药擦之", "", "皆效"},
        {"右細研令勻傅之即愈", "右细研令匀傅之", "", "即愈"},
        {"右細末溫水調灌下不可便大服亦恐過傷人孫兆方", "右细末温水调灌下不可便大服亦恐过伤人", "",
         ""},
        {"右爲末每服三錢去滓溫服瀉後渴甚者每服加滑石末二錢同煎", "右为末每服三钱去滓温服",
         "泻后渴甚者每服加滑石末二钱同煎", ""},
        {"右爲末酒調服之日再此藥補五臟忌羊血一方有天門冬二斤", "右为末酒调服之日再忌羊血",
         "一方有天门冬二斤", "此药补五脏"},
        {"右取椒葫荽苗等分擣傅之無不瘥", "右取椒葫荽苗等分捣傅之", "", "无不瘥"},
        {"右爲末每服二錢溫服聖濟總録用生薑一片", "右为末每服二钱温服", "", "圣济总录用生姜一片"},
        {"右合煎令可丸每服如杏核一枚日夜六七服", "右合煎令可丸每服如杏核一枚日夜六七服", "", ""},
        {"右爲末每取一丸含嚥津日三四度含之　又方", "右为末每取一丸含咽津日三四度含之", "", ""},
        {"右爲末溫服當汗出如蟲行皮中即愈", "右为末温服当汗出如虫行皮中即愈", "", ""},
        {"右煮取二升溫服白飲下三十粒熱多減吳茱萸半兩", "右煮取二升温服白饮下三十粒",
         "热多减吴茱萸半两", ""},
        {"右爲丸每服五丸溫水下甚者加丸數", "右为丸每服五丸温水下甚者加丸数", "", ""},
        {"右搗篩每半錢煎分溫二服一方無犀角量大小加減", "右捣筛每半钱煎分温二服量大小加减",
         "一方无犀角", ""},
        {"右爲末酒下(此方得之蜀/土用之果驗)", "右为末酒下", "", "此方得之蜀土用之果验"},
        {"右爲末酒下(千金方作散/酒服方寸匕)", "右为末酒下", "", "千金方作散酒服方寸匕"},
        {"右爲末酒下(百一/選方)", "右为末酒下", "", ""},
        {"右爲末酒下(如人行二十/里再服)", "右为末酒下（如人行二十里再服）", "", ""},
        {"右爲末量大小加減與服此藥極有神效不可盡述", "右为末量大小加减与服此药", "",
         "极有神效不可尽述"},
        {"右用蘿蔔汁注鼻中兩鼻皆注數十年病皆能愈", "右用萝卜汁注鼻中两鼻皆注", "",
         "数十年病皆能愈"},
        {"右爲末消下後服涼胃藥無不愈", "右为末消下后服凉胃药", "", "无不愈"},
        {"右爲末每服三十丸棗湯送下蓋欲以甘濟鹹脾腎兩得也", "右为末每服三十丸枣汤送下", "",
         "盖欲以甘济咸脾肾两得也"},
        {"右爲末茶清調下此方取楮葉復取實者何也蓋陰陽相配忌濕麵", "右为末茶清调下忌湿面", "",
         "此方取楮叶复取实者何也盖阴阳相配"},
        {"右爲末溫服不拘時金櫃方用枳實不用枳殻", "右为末温服不拘时", "", "金匮方用枳实不用枳壳"},
        {"右爲末時時傅之大凡此疾須是剔去甲", "右为末时时傅之", "", "大凡此疾须是剔去甲"},
        // A case told from the usage's last step on, however the patient's story runs.
        {"右爲末溫服不拘時候崔菊坡嘗苦頭風何起巖以此方進之服之而愈", "右为末温服不拘时候", "",
         "崔菊坡尝苦头风何起岩以此方进之服之而愈"},
        {"右爲末每服三十丸鹽湯下有人服補脾藥皆不效予授此方服之頓然能食", "右为末每服三十丸盐汤下",
         "", "有人服补脾药皆不效予授此方服之顿然能食"},
        {"右爲末酒下亦得此藥益利", "右为末酒下亦得此药益利", "", ""},
        {"右爲末每服二錢煎服更妙嘔吐加丁香二錢", "右为末每服二钱煎服更妙", "呕吐加丁香二钱", ""},
        {"右爲末每服二十丸溫酒下寒則加桂八分", "右为末每服二十丸温酒下", "寒则加桂八分", ""},
        {"右爲末每服五錢熱服春加黄芩秋加麻黄", "右为末每服五钱热服", "春加黄芩秋加麻黄", ""},
        {"右爲末每服三錢溫服不拘時候腹痛加當歸二兩", "右为末每服三钱温服不拘时候", "腹痛加当归二两",
         ""},
        {"右爲末每服五錢溫服有熱旋加黄芩二兩", "右为末每服五钱温服", "有热旋加黄芩二两", ""},
        {"右爲末米飲下茶湯亦可虛弱加木香虛極加附子", "右为末米饮下茶汤亦可", "虚弱加木香虚极加附子",
         ""},
        {"右爲末每服二錢議曰證候不明醫之過也", "右为末每服二钱", "", "议曰证候不明医之过也"},
        {"右爲末丸如小豆大凡每服三十丸", "右为末丸如小豆大凡每服三十丸", "", ""},
        // Advice on taking another formula, with the sign it is for; a dose or a drink is none.
        {"右爲末吹鼻中仍服順氣散即通", "右为末吹鼻中", "", "仍服顺气散即通"},
        {"右爲末食後服未愈更服葶藶丸", "右为末食后服", "", "未愈更服葶苈丸"},
        {"右爲末每服五丸更服一丸", "右为末每服五丸更服一丸", "", ""},
        {"右爲末每服五丸未差更服諸有痰飲者服三丸", "右为末每服五丸未差更服诸有痰饮者服三丸", "",
         ""},
        {"右爲末每服五丸仍用沸湯投之亦得", "右为末每服五丸仍用沸汤投之亦得", "", ""},
    };
    const auto parsed = parseOneFormulaEach(cases, [](const auto& c) {
        // Name, indication and drugs are the same for each row, so a difference in the result
        // comes from the usage line, which is set one step in.
        return "甲乙散　治脾虛¶\n　　人參　甘草¶\n　" + std::string(c.line) + "¶\n";
    });
    ASSERT_EQ(parsed.formulas.size(), std::size(cases)) << reasonsOf(parsed);
    for (std::size_t f = 0; f < std::size(cases); ++f) {
        const Formula& formula = parsed.formulas[f];
        // Praise is removed even when the usage goes on behind it: 服之大效忌羊血 keeps 服之忌羊血 and gives
        // 大效. In 熱服汗出立差 the words stay, since the sweat belongs to the taking of the dose.
        EXPECT_EQ(formula.usage, cases[f].usage) << cases[f].line;
        // An empty expectation means that the list has no entry at all, not that it has one empty
        // string, so the two cases build different vectors.
        EXPECT_EQ(formula.modifications, *cases[f].modification == 0
                                             ? std::vector<std::string>{}
                                             : std::vector<std::string>{cases[f].modification})
            << cases[f].line;
        EXPECT_EQ(formula.commentary, cases[f].commentary) << cases[f].line;
    }
}

TEST(SikuLayout, KeepsTheWordFormulaAndAnotherBooksWordOutOfWhatItTreats) {
    const struct {
        // What stands after 治. That word is put in front below and is not expected back in the
        // indication.
        const char* treats;
        // Closing words such as 妙方, 宜服此方, 累驗秘方 and 甲乙散主之 are dropped and show up in neither part,
        // but 出易簡方 stays. When a remark stands between two groups of signs, the signs close up:
        // 難産, then 此藥之功也人多不服, then 兼治月水不調 gives 难产兼治月水不调.
        const char* indication;
        // 宜服瀉肝散除熱 advises a formula by name and is commentary; 宜服和氣益脾胃思飲食 names none and stays in
        // the indication. Among notes, the source 本事方 is dropped, a remark such as 疑非仲景方 becomes
        // commentary without its brackets, and other names given by 一名 stay in the indication
        // inside brackets.
        const char* commentary;
    } cases[] = {
        {"寒熱方", "寒热", ""},
        {"腎臟虚冷氣攻心腹宜服此方", "肾脏虚冷气攻心腹", ""},
        {"一切翻花等痔妙方", "一切翻花等痔", ""},
        {"一切咳嗽悉皆治療出易簡方", "一切咳嗽悉皆治疗出易简方", ""},
        {"諸虚不足五勞七傷此藥性溫不熱平補有效", "诸虚不足五劳七伤", "此药性温不热平补有效"},
        {"寒熱往來渐成勞瘧者此藥治之", "寒热往来渐成劳疟者此药治之", ""},
        {"肝勞虛熱兩目赤澀宜服瀉肝散除熱", "肝劳虚热两目赤涩", "宜服泻肝散除热"},
        {"傷寒後胃不和宜服和氣益脾胃思飲食", "伤寒后胃不和宜服和气益脾胃思饮食", ""},
        {"諸風手足不遂口眼喎斜千金曰治諸風不以續命湯", "诸风手足不遂口眼歪斜",
         "千金曰治诸风不以续命汤"},
        {"氣鬱血結經候不行宜服煮散", "气郁血结经候不行", "宜服煮散"},
        {"四肢厥冷其脉沉細仲景云此陰毒之候", "四肢厥冷其脉沉细", "仲景云此阴毒之候"},
        {"小兒身上有赤處按聖惠方云此是丹毒", "小儿身上有赤处", "按圣惠方云此是丹毒"},
        {"痰癖胸膈滿悶不能飲食病源云痰癖者由引水未散", "痰癖胸膈满闷不能饮食",
         "病源云痰癖者由引水未散"},
        {"難産此藥之功也人多不服兼治月水不調", "难产兼治月水不调", "此药之功也人多不服"},
        {"發際内諸痒瘡及瘾疹每用少許臨卧塗擦患處", "发际内诸痒疮及瘾疹", ""},
        {"肺脹欬而上氣脉浮者(千金證治同/外臺)", "肺胀咳而上气脉浮者", "千金证治同外台"},
        {"鎖喉風神效", "锁喉风", "神效"},
        {"一切積聚皆治之如神", "一切积聚皆治之", "如神"},
        {"一切風無不神效", "一切风", "无不神效"},
        {"一切風無問新久服之皆效", "一切风无问新久", "服之皆效"},
        {"諸般腫毒惡瘡一服立愈", "诸般肿毒恶疮", "一服立愈"},
        {"一切腦背疽惡毒大瘡欲死者一粒即愈", "一切脑背疽恶毒大疮欲死者", "一粒即愈"},
        {"大人小兒聤耳大妙", "大人小儿聤耳", "大妙"},
        {"婦人血山崩累驗秘方", "妇人血山崩", ""},
        {"瘧余嘗服之取効", "疟", "余尝服之取效"},
        {"悅澤顏色反老輕身延年益氣其功不可備述", "悦泽颜色反老轻身延年益气", "其功不可备述"},
        {"攻心困頓垂死者但灌藥無有不效驗不可言", "攻心困顿垂死者但灌药", "无有不效验不可言"},
        {"妊娠下痢極甚者不過三五服見效", "妊娠下痢极甚者", "不过三五服见效"},
        {"熱病多有内瘀即成黄疸若用瓜蒂散吹鼻中令黄汁出後多差忽然振寒便發黄",
         "热病多有内瘀即成黄疸忽然振寒便发黄", "若用瓜蒂散吹鼻中令黄汁出后多差"},
        {"龜胸龜背多成痼疾凡兒生至周歲膝骨成始能行", "龟胸龟背多成痼疾",
         "凡儿生至周岁膝骨成始能行"},
        {"腹中疼痛百病摩之皆愈", "腹中疼痛百病摩之", "皆愈"},
        {"小兒吐此方累試皆效", "小儿吐", "此方累试皆效"},
        {"久瀉不止諸藥無效累試之有效", "久泻不止诸药无效", "累试之有效"},
        {"熱痢腹痛(本事/方)", "热痢腹痛", ""},
        {"小兒疳瘦大便有蟲曾經大效", "小儿疳瘦大便有虫", "曾经大效"},
        {"大人小兒呴喘欬嗽其效如神", "大人小儿呴喘咳嗽", "其效如神"},
        {"妇人六十二種風及腹中血氣刺痛(疑非仲/景方)", "妇人六十二种风及腹中血气刺痛", "疑非仲景方"},
        {"經候不調血臟冷痛(此方雖甚平/易用藥徑捷)", "经候不调血脏冷痛", "此方虽甚平易用药径捷"},
        {"赤白休息等痢(又方/見後)並宜服之", "赤白休息等痢并宜服之", "又方见后"},
        {"目赤(張上舍名/萃云)腫痛", "目赤肿痛", "张上舍名萃云"},
        {"目赤(一名二草散/一名綠雲散)", "目赤（一名二草散一名绿云散）", ""},
        {"瘿氣胸悶壅塞咽喉漸粗宜", "瘿气胸闷壅塞咽喉渐粗", ""},
        {"賊風手足枯痹四肢拘攣甲乙散主之", "贼风手足枯痹四肢拘挛", ""},
        {"夾腦風但是三十六種風疾皆宜", "夹脑风但是三十六种风疾皆宜", ""},
        {"癰疽發背及瘰癧曾有人患骨從瘡中出服此瘥", "痈疽发背及瘰疬", "曾有人患骨从疮中出服此瘥"},
        {"惡風毒氣脚弱無力有人病者但一病相當即服此", "恶风毒气脚弱无力有人病者但一病相当即服此",
         ""},
    };
    const auto parsed = parseOneFormulaEach(cases, [](const auto& c) {
        return "甲乙散　治" + std::string(c.treats) + "¶\n　　人參　甘草¶\n　右爲末每服二錢¶\n";
    });
    ASSERT_EQ(parsed.formulas.size(), std::size(cases)) << reasonsOf(parsed);
    for (std::size_t f = 0; f < std::size(cases); ++f) {
        // One row ends in a dose, 每用少許臨卧塗擦患處. These two checks just show that it left both parts;
        // the usage is not compared here.
        EXPECT_EQ(parsed.formulas[f].indication, cases[f].indication) << cases[f].treats;
        EXPECT_EQ(parsed.formulas[f].commentary, cases[f].commentary) << cases[f].treats;
    }
}

TEST(SikuLayout, ReadsWhatItTreatsAfterTheBooksVerbWithAWordBeforeIt) {
    // 專, 用 and 能 go together with the 治 they precede. In 治專門之病 the 專 comes after the verb and is
    // part of the illness, so it is kept.
    const struct {
        const char* treats;
        const char* indication;
    } cases[] = {{"專治脚氣", "脚气"},
                 {"用治元臟虚冷", "元脏虚冷"},
                 {"能治諸虚", "诸虚"},
                 {"治專門之病", "专门之病"}};
    const auto parsed = parseOneFormulaEach(cases, [](const auto& c) {
        return "甲乙散　" + std::string(c.treats) + "¶\n　　人參　甘草¶\n　右爲末每服二錢¶\n";
    });
    ASSERT_EQ(parsed.formulas.size(), std::size(cases)) << reasonsOf(parsed);
    for (std::size_t f = 0; f < std::size(cases); ++f)
        EXPECT_EQ(parsed.formulas[f].indication, cases[f].indication) << cases[f].treats;
}

TEST(SikuLayout, ReadsMoreThatAFormulaTreatsToldAfterItsUsage) {
    const struct {
        // Each row adds its own usage to a formula whose indication is 休息痢. Text that tells a
        // further illness has to move behind those three characters.
        const char* usage;
        // What remains after the move is closed up: with 亦治赤痢 taken out, 调下 meets 忌油腻. An illness
        // that comes with its own way of dosing, as in 兼治牙疼以末揩之, is not moved, because the steps
        // would lose what they are for.
        const char* keeps;
        // A leading 如, 或 or 其 is dropped when signs move: 如婦人血風脚手疼痛亦宜服之 arrives as 妇人血风脚手疼痛亦宜服之.
        // 常服 moves when an effect follows, as in 常服補虛除濕, and stays when a way of taking follows,
        // as in 常服溫酒化下.
        const char* treats;
    } cases[] = {
        {"右爲末每服一錢粥飲調下亦治赤痢", "右为末每服一钱粥饮调下", "休息痢亦治赤痢"},
        {"右爲末每服一錢粥飲調下此藥亦治赤痢忌油膩", "右为末每服一钱粥饮调下忌油腻",
         "休息痢此药亦治赤痢"},
        // What it treats with a way of taking it of its own, or the usage's close, stays.
        {"右爲末每服一錢粥飲調下兼治牙疼以末揩之", "右为末每服一钱粥饮调下兼治牙疼以末揩之",
         "休息痢"},
        {"右爲末每服一錢粥飲調下諸痢並治之", "右为末每服一钱粥饮调下诸痢并治之", "休息痢"},
        {"右爲末每服一錢粥飲調下此藥專能治赤痢", "右为末每服一钱粥饮调下", "休息痢此药专能治赤痢"},
        {"右爲末每服一錢粥飲調下並療諸毒氣", "右为末每服一钱粥饮调下", "休息痢并疗诸毒气"},
        {"右爲末每服二十丸薑湯下此藥消痰塊寬胸膈美飲食", "右为末每服二十丸姜汤下",
         "休息痢此药消痰块宽胸膈美饮食"},
        {"右爲末每服二錢溫服此藥大治陰毒傷寒", "右为末每服二钱温服", "休息痢此药大治阴毒伤寒"},
        {"右爲末每服十丸食後服亦治小兒痰嗽一歲兒服一丸薄荷湯下",
         "右为末每服十丸食后服一岁儿服一丸薄荷汤下", "休息痢亦治小儿痰嗽"},
        {"右爲末每服十丸食後服又治久患瘧疾心痛日進三服",
         "右为末每服十丸食后服又治久患疟疾心痛日进三服", "休息痢"},
        {"右用水和麯麥煑作粥空心食之亦治小兒無辜痢任加减多少食之",
         "右用水和曲麦煮作粥空心食之任加减多少食之", "休息痢亦治小儿无辜痢"},
        // What it does for one who takes it long, and the formula spoken of with it; what to
        // avoid and a change stay.
        {"右爲末每服十丸溫酒下常服補虛除濕孕婦不可服", "右为末每服十丸温酒下孕妇不可服",
         "休息痢常服补虚除湿"},
        {"右爲末每服五丸薄荷湯下常服安神定志有孕婦人不宜服", "右为末每服五丸薄荷汤下有孕妇人不宜服",
         "休息痢常服安神定志"},
        {"右爲末每服二錢溫酒調下食前服常服通暢血脉不生癰瘍", "右为末每服二钱温酒调下食前服",
         "休息痢常服通畅血脉不生痈疡"},
        {"右爲丸每服一丸細嚼咽津不拘時候常服寬中順氣磨積滯去粗塊", "右为丸每服一丸细嚼咽津不拘时候",
         "休息痢常服宽中顺气磨积滞去粗块"},
        {"右爲末每服八丸茶湯送下不拘時候亦能消食", "右为末每服八丸茶汤送下不拘时候",
         "休息痢亦能消食"},
        {"右爲末每服三錢日三服常服能肥婦人其效妙甚", "右为末每服三钱日三服", "休息痢常服能肥妇人"},
        {"右爲末每服十丸食前服此藥久服壯筋骨不計時候", "右为末每服十丸食前服不计时候",
         "休息痢此药久服壮筋骨"},
        {"右爲末每服十丸米湯下常服消肚急木香止用一分", "右为末每服十丸米汤下常服消肚急木香止用一分",
         "休息痢"},
        {"右爲末每服十丸米湯下如常服暖脾胃", "右为末每服十丸米汤下如常服暖脾胃", "休息痢"},
        {"右爲末每服十丸米湯下常服溫酒化下", "右为末每服十丸米汤下常服温酒化下", "休息痢"},
        // The signs it is also for, told after the usage's last step; whom it is for is none.
        {"右爲末茶酒任下如婦人血風脚手疼痛亦宜服之", "右为末茶酒任下",
         "休息痢妇人血风脚手疼痛亦宜服之"},
        {"右爲末每服十丸空心食前或霍亂後氣虛者尤宜服之", "右为末每服十丸空心食前",
         "休息痢霍乱后气虚者尤宜服之"},
        {"右爲末每服十丸溫酒下男子女人並宜服之", "右为末每服十丸温酒下男子女人并宜服之", "休息痢"},
        {"右爲末午前再服其脚氣發時上氣急促者尤宜服之不計時候", "右为末午前再服不计时候",
         "休息痢脚气发时上气急促者尤宜服之"},
    };
    const auto parsed = parseOneFormulaEach(cases, [](const auto& c) {
        return "甲乙散　治休息痢¶\n　　人參　甘草¶\n　" + std::string(c.usage) + "¶\n";
    });
    ASSERT_EQ(parsed.formulas.size(), std::size(cases)) << reasonsOf(parsed);
    for (std::size_t f = 0; f < std::size(cases); ++f) {
        // In the row that ends in 其效妙甚 the praise is expected in neither string, since it is
        // neither a step nor an illness.
        EXPECT_EQ(parsed.formulas[f].usage, cases[f].keeps) << cases[f].usage;
        EXPECT_EQ(parsed.formulas[f].indication, cases[f].treats) << cases[f].usage;
    }
}

TEST(SikuLayout, TellsAChangeForASignAmongTheItemsApart) {
    const auto parsed =
        parse("甲乙散　治驚風¶\n　　人參　甘草　有痰加半夏(一/兩)¶\n　右爲末每服一錢¶\n");
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    // The change begins at the sign 有痰, ahead of 加, so 有痰 must become neither a third drug nor a
    // part of 甘草.
    EXPECT_EQ(drugsOf(parsed.formulas[0]), (std::vector<std::string>{"人参", "甘草"}));
    EXPECT_EQ(parsed.formulas[0].modifications, std::vector<std::string>{"有痰加半夏（一两）"});
}

TEST(SikuLayout, TellsTheDoseToldInWhatItTreatsAsUsage) {
    const auto parsed =
        parse("甲乙丹　治陰陽不順並治之每服一粒米飲下¶\n　　人參　甘草¶\n　右爲末依前法服¶\n");
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].indication, "阴阳不顺并治之");
    // The dose is printed on the name line, before the usage, but it is added after the usage
    // paragraph. The indication ends at 并治之.
    EXPECT_EQ(parsed.formulas[0].usage, "右为末依前法服每服一粒米饮下");
}

TEST(SikuLayout, KeepsAVerseInPlaceOfWhatItTreatsAsTheFormulasVerse) {
    const auto parsed = parse(
        "玉蟾煮褌藥　歌曰三歲嬰兒性不調休教少子放疏嬌¶\n　　人參　甘草¶\n　右爲末每服二錢¶\n");
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    EXPECT_TRUE(parsed.formulas[0].indication.empty()) << parsed.formulas[0].indication;
    // 歌曰 announces the verse and is dropped. The fourteen characters after it are cut into two
    // lines of seven.
    EXPECT_EQ(parsed.formulas[0].verse,
              (std::vector<std::string>{"三岁婴儿性不调", "休教少子放疏娇"}));
}

TEST(SikuLayout, TellsWhomItMustNotBeGivenToAsARuleOfTakingIt) {
    const auto parsed = parse(
        "甲乙丸　治風毒生瘡並宜服之孕婦不可服¶\n　　人參　甘草¶\n　右爲末每服二錢¶\n"
        "丙丁散　治實喘心胸滿若氣虚而喘者不可服¶\n　　人參　甘草¶\n　右爲末每服二錢¶\n"
        "戊己湯　治時行熱毒娠身莫服¶\n　　人參　甘草¶\n　右爲末每服二錢¶\n");
    ASSERT_EQ(parsed.formulas.size(), 3u) << reasonsOf(parsed);
    // The warning leaves the indication and is placed after the last step of the usage.
    EXPECT_EQ(parsed.formulas[2].usage, "右为末每服二钱娠身莫服");
    EXPECT_EQ(parsed.formulas[0].indication, "风毒生疮并宜服之");
    EXPECT_EQ(parsed.formulas[0].usage, "右为末每服二钱孕妇不可服");
    // The exception starts at 若, so the condition 若气虚而喘者 moves together with its 不可服 and the
    // indication ends before it.
    EXPECT_EQ(parsed.formulas[1].indication, "实喘心胸满");
    EXPECT_EQ(parsed.formulas[1].usage, "右为末每服二钱若气虚而喘者不可服");
}

TEST(SikuLayout, ReadsAUsageThatOpensWithItsFirstStep) {
    const auto parsed = parse(
        "甘露飲　治口舌生瘡¶\n　　枇杷葉　石斛　甘草(炙/)¶\n　㕮咀水煎食後服¶\n"
        "丙丁散　治脾虛¶\n　　人參　甘草¶\n　右爲末或作¶\n　㕮咀煎服之亦可¶\n"
        "麻黄黄芩湯　治太陽證¶\n　　麻黄(去根/節)黄芩(去/心)¶\n　每㕮咀一服一兩水三盞服¶\n"
        "還少丸　治虛損¶\n　　山藥　牛膝(各一兩/酒浸)¶\n　此藥並為末入棗餅肉為丸¶\n");
    // Three of these usages open without 右: with 㕮咀, with 每㕮咀 and with 此藥並為末. Their place one step
    // in below the items and the step they name have to be enough.
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[2].usage, "每㕮咀一服一两水三盏服");
    EXPECT_EQ(parsed.formulas[3].usage, "此药并为末入枣饼肉为丸");
    EXPECT_EQ(parsed.formulas[0].usage, "㕮咀水煎食后服");
    EXPECT_EQ(parsed.formulas[1].usage, "右为末或作㕮咀煎服之亦可");  // a line of the usage
}

TEST(SikuLayout, ReadsTheDrugsAUsageSendsOnToOneStepDeeper) {
    const auto parsed = parse(
        "甲乙湯　治脾虛¶\n　　人參　甘草¶\n　右二味每服五錢水煎去滓入後藥¶\n"
        "　　桂(去皮一兩)白术(二兩)¶\n"
        "丙丁散　治脾虛¶\n　　　人參　甘草¶\n　　已上二味炒令黒色¶\n"
        "　　　狗脊(去毛/半兩)麝香(一錢/細研)¶\n　　右件藥都細研為散每服二錢¶\n");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The usage closes on 入後藥, which announces more drugs. The line below, back at the items'
    // depth, therefore adds 桂 and 白术 to the items.
    EXPECT_EQ(drugsOf(parsed.formulas[0]),
              (std::vector<std::string>{"人参", "甘草", "桂", "白术"}));
    EXPECT_EQ(parsed.formulas[0].usage, "右二味每服五钱水煎去滓入后药");
    // The drugs were added after a usage, where a change could also stand; they must not be
    // reported twice.
    EXPECT_TRUE(parsed.formulas[0].modifications.empty());
    // …and the usage of them all at their depth.
    EXPECT_EQ(drugsOf(parsed.formulas[1]),
              (std::vector<std::string>{"人参", "甘草", "狗脊", "麝香"}));
    // The items of 丙丁散 stand three steps in and its usage two, one deeper than in the formula
    // above. Both usage paragraphs are joined across the second list.
    EXPECT_EQ(parsed.formulas[1].usage, "已上二味炒令黑色右件药都细研为散每服二钱");
}

TEST(SikuLayout, ReadsTheDrugsAStepStopsShortOnAndTheUsageGoingOnBelowThem) {
    const auto parsed = parse(
        "三聖丸　治積年癥癖¶\n　　舶上硫黄(一/兩)水銀(半/兩)¶\n"
        "　右三物研如粉再研細次以¶\n　　赤芍藥　當歸(各一/分)¶\n"
        "　並細剉以法酒一升煎丸如菉豆大¶\n"
        "紫霞丹　治虛冷¶\n　　硃砂(一/兩)¶\n　右研爲末次用¶\n"
        "　　禹餘糧(四/兩)紫石英(一/兩)¶\n　以上三味火煆通紅¶\n"
        "　　赤石脂(二/兩)硫黄(一/兩)¶\n　右四味爲細末每服三丸¶\n"
        "丙丁散　治脾虛¶\n　　人參　甘草¶\n　右爲末每服二錢¶\n");
    ASSERT_EQ(parsed.formulas.size(), 3u) << reasonsOf(parsed);
    EXPECT_EQ(drugsOf(parsed.formulas[0]),
              (std::vector<std::string>{"舶上硫黄", "水银", "赤芍药", "当归"}));
    // 次以 breaks off in mid-sentence and the drugs it calls for stand on the next line. The usage
    // picks up again at 并细锉 and is joined without a mark where the drugs stood.
    EXPECT_EQ(parsed.formulas[0].usage, "右三物研如粉再研细次以并细锉以法酒一升煎丸如绿豆大");
    // 紫霞丹 alternates three lists with three usage lines: one drug, then two, then two more, which
    // makes five.
    EXPECT_EQ(drugsOf(parsed.formulas[1]),
              (std::vector<std::string>{"朱砂", "禹余粮", "紫石英", "赤石脂", "硫黄"}));
    EXPECT_EQ(parsed.formulas[1].usage, "右研为末次用以上三味火煅通红右四味为细末每服三丸");
    // The name at the margin has to end the run of lists, even though the parser has just been
    // reading items after a usage.
    EXPECT_EQ(parsed.formulas[2].name, "丙丁散");
}

TEST(SikuLayout, TellsALongStepInAnItemsNoteAsUsage) {
    const std::string book =
        "甲乙丸　治脾虛¶\n"
        "　　生地黄(十七斤)杏仁(去皮各四兩已上二味俱用新油單盖伏縳定燒三晝夜取出研細入後藥)¶\n"
        "　　附子(一兩已上者炮去皮臍以生薑汁慢煮至乾)甘草(已上各一兩)¶\n"
        "　　石膏　滑石(已上二味各三斤搗碎水一斛煮至四斗去滓)¶\n"
        "　右為末蜜丸¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    const auto& items = parsed.formulas[0].ingredients;
    ASSERT_EQ(items.size(), 6u);
    // The dose stays with the drug and the step for the group, from 已上二味俱用 on, moves to the usage.
    EXPECT_EQ(items[1].note, "去皮各四两");
    // This step also opens with 已上, but it names no number of drugs, and it stays in the note in
    // full.
    EXPECT_EQ(items[2].note, "一两已上者炮去皮脐以生姜汁慢煮至干");
    EXPECT_EQ(items[3].note, "已上各一两");
    EXPECT_EQ(items[5].note, "已上二味各三斤");  // the group's dose stays with it
    // Steps taken from notes come before the printed usage paragraph, in the order of the items
    // they were attached to: first the one from 杏仁, then the one from 滑石, then 右为末蜜丸.
    EXPECT_EQ(parsed.formulas[0].usage,
              "已上二味俱用新油单盖伏缚定烧三昼夜取出研细入后药捣碎水一斛煮至四斗去滓右为末蜜丸");
}

TEST(SikuLayout, ReadsAnOtherNameWrittenIntoTheNameLineAndAFormulaWordInsideAName) {
    const std::string book =
        "追毒散又名四調膏　治癰疽¶\n"
        "　　人參　甘草¶\n"
        "　右爲末¶\n"
        "紅雪通中散治煩熱黄疸¶\n"
        "　　人參　甘草¶\n"
        "　右爲末¶\n"
        "石膏黄芩散治傷寒後食肉勞發¶\n"
        "　　人參　甘草¶\n"
        "　右爲末¶\n"
        "玉鑰匙　治風熱喉痹¶\n"
        "　　焰硝　硼砂¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    // 玉鑰匙 ends in no word for a kind of formula. The space after it and the 治 that follows show
    // where the name stops.
    EXPECT_EQ(parsed.formulas[3].name, "玉钥匙");
    EXPECT_EQ(parsed.formulas[0].name, "追毒散");
    // The other name is stored with 一名 in front, although the line writes 又名.
    EXPECT_EQ(parsed.formulas[0].nameNotes, std::vector<std::string>{"一名四调膏"});
    EXPECT_EQ(parsed.formulas[1].name, "红雪通中散");
    EXPECT_EQ(parsed.formulas[1].indication, "烦热黄疸");
    // 膏 could close a name after two characters; the name has to run on to the 散 just before 治.
    EXPECT_EQ(parsed.formulas[2].name, "石膏黄芩散");
}

TEST(SikuLayout, TellsTheBooksWordsAfterTheSignsApartFromWhatItTreats) {
    const std::string items = "　　人參　甘草¶\n　右爲末¶\n";
    const std::string book = "甲乙湯　治産後鬱冒多汗大便秘澀唯此湯能治之¶\n" + items +
                             "丙丁湯　治虚勞少氣無力補益温中一方有芎藭一兩¶\n" + items +
                             "戊己湯　治中寒失音不語遍身疼痛(昔有武夫服之遂醒)¶\n" + items;
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 3u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].indication, "产后郁冒多汗大便秘涩");
    // 唯此湯能治之 speaks of the formula and not of a sign, so it is separated although no mark stands
    // before it.
    EXPECT_EQ(parsed.formulas[0].commentary, "唯此汤能治之");
    EXPECT_EQ(parsed.formulas[1].indication, "虚劳少气无力补益温中");
    // A remark on another version of the recipe is a change, also when it is printed with the
    // indication instead of the usage.
    EXPECT_EQ(parsed.formulas[1].modifications, std::vector<std::string>{"一方有芎藭一两"});
    // This case is told in a note within the indication and stays there in brackets, so the
    // commentary remains empty.
    EXPECT_EQ(parsed.formulas[2].indication, "中寒失音不语遍身疼痛（昔有武夫服之遂醒）");
    EXPECT_TRUE(parsed.formulas[2].commentary.empty());
}

TEST(SikuLayout, ReadsAFormulaToldInItsUsageAndStopsAtATopicOverItsTreatise) {
    const std::string book = teaching("　　人參　芍藥　甘草¶\n") +
                             "活血散　治豆瘡已出未出煩躁¶\n"
                             "　右用芍藥不以多少為末白湯調下大能活血¶\n"
                             "　止豆瘡脹痛¶\n"
                             "　鼻中生息肉(論/)¶\n"
                             "夫鼻者肺之竅¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[1].name, "活血散");
    // The usage follows the name directly, as there is no line of items. It has to stop before
    // 鼻中生息肉(論/), which stands at the same depth and is the next topic.
    EXPECT_EQ(parsed.formulas[1].usage, "右用芍药不以多少为末白汤调下大能活血止豆疮胀痛");
    // 芍药 was taught by the first formula and is found in the prose after 用.
    EXPECT_EQ(drugsOf(parsed.formulas[1]), std::vector<std::string>{"芍药"});
}

TEST(SikuLayout, KeepsAFormulaToldAsAVerseApartFromItsItems) {
    const std::string book =
        "通經散　治經水不通¶\n"
        "　　誰家女子深閨裏　　　榮衛不調阻經水¶\n"
        "　　當歸芍藥蓬莪术　　　三稜一味最深功¶\n"
        "　　人參(一/兩)　甘草¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    // The verse stands at the items' depth, with wide spaces between halves of seven characters.
    // Its third line consists of drug names, yet it is kept as verse and adds no items.
    EXPECT_EQ(parsed.formulas[0].verse,
              (std::vector<std::string>{"谁家女子深闺里", "荣卫不调阻经水", "当归芍药蓬莪术",
                                        "三棱一味最深功"}));
    ASSERT_EQ(parsed.formulas[0].ingredients.size(), 2u);
    EXPECT_EQ(parsed.formulas[0].ingredients[0].name, "人参");
}

TEST(SikuLayout, SplitsNamesRunTogetherIntoTheirDrugsButNeverAPlantFromItsPart) {
    const std::string book =
        teaching(
            "　　黄芩　人參　枸杞　白皮　肉荳蔲　龍骨　木香　甘草　雞肶胵　黄皮　五月五日　"
            "蟾酥¶\n") +
        "丙丁湯　治某病¶\n"
        "　　枸杞白皮(等/分)　人參肉荳蔲龍骨木香　雞肶胵黄皮(炙)五月五日蟾酥(一/箇)¶\n"
        "　右爲末¶\n";
    const auto parsed = parse(book);
    // 人參肉荳蔲龍骨木香 is printed without a space and is cut into four known names. 枸杞 and 白皮 are both
    // taught as well, but together they are a plant and its part, so 枸杞白皮 stays one item.
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // …nor the day a drug is taken from the drug.
    EXPECT_EQ(drugsOf(parsed.formulas[1]),
              (std::vector<std::string>{"枸杞白皮", "人参", "肉豆蔻", "龙骨", "木香", "鸡肶胵黄皮",
                                        "五月五日蟾酥"}));
}

TEST(SikuLayout, ReadsAStepWrittenLargeAfterADrugAsItsNote) {
    const std::string book = teaching("　　人參　郁金　馬牙硝　甘草　乳香　人參¶\n") +
                             "丙丁丸　治喉痺¶\n"
                             "　　郁金(剉/)馬牙硝研甘草(剉/)乳香研¶\n"
                             "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    const std::vector<remedies::Ingredient>& items = parsed.formulas[1].ingredients;
    ASSERT_EQ(items.size(), 4u);
    // 研 is written in full size right after the drug, outside a note. The known name 马牙硝 ends
    // before it and 甘草 begins after it, so 研 can only be the first drug's note.
    EXPECT_EQ(items[1].name + "|" + items[1].note, "马牙硝|研");
    EXPECT_EQ(items[2].name + "|" + items[2].note, "甘草|锉");
    EXPECT_EQ(items[3].name + "|" + items[3].note, "乳香|研");
}

TEST(SikuLayout, KeepsADrugAtALinesEndApartFromAKnownOneBelowUnlessTheyMakeAKnownName) {
    const std::string book = teaching("　　白茯苓　破故紙　烏麻油　天南星¶\n") +
                             "丙丁湯　治某病¶\n"
                             "　　黑鉛　硫黄　茴香　附子　胡盧巴¶\n"
                             "　　破故紙　川練肉　肉豆蔲　新壓烏¶\n"
                             "　　麻油(一/升)¶\n"
                             "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // Two line ends are tested. 胡盧巴 and 破故紙 stay apart, because the second is a known drug by
    // itself. 新壓烏 and 麻油 are joined, because together they contain the taught name 乌麻油.
    EXPECT_EQ(drugsOf(parsed.formulas[1]),
              (std::vector<std::string>{"黑铅", "硫黄", "茴香", "附子", "胡卢巴", "破故纸",
                                        "川练肉", "肉豆蔻", "新压乌麻油"}));
    // …and one character of a known name at a line's end, its other one opening the next line.
    const auto split = parse(teaching("　　天南星　芎藭　玳瑁　荆芥穗　白茯苓　白芷　當歸　肉桂心　"
                                      "肉桂¶\n") +
                             "丙丁散　治某病¶\n"
                             "　　黑鉛　硫黄　茴香　附子　胡盧巴　白茯苓　芎¶\n"
                             "　　藭末(一/分)荆芥穗¶\n"
                             "　右爲末¶\n"
                             // …and a name of three or more, then one that opens with a known drug.
                             "戊己散　治某病¶\n"
                             "　　黑鉛　硫黄　茴香　附子　胡盧巴　象牙硝¶\n"
                             "　　玳瑁屑(一/分)¶\n"
                             "　右爲末¶\n"
                             // …and a name of two, then a known one, unless it says which kind.
                             "己庚散　治某病¶\n"
                             "　　黑鉛　硫黄　茴香　附子　胡盧巴　綿耆¶\n"
                             "　　白芷(一/分)¶\n"
                             "　右爲末¶\n"
                             "庚辛散　治某病¶\n"
                             "　　黑鉛　硫黄　茴香　附子　胡盧巴　隴西¶\n"
                             "　　當歸(一/分)¶\n"
                             "　右爲末¶\n"
                             // …and the part of a known drug opening the next line.
                             "辛壬散　治某病¶\n"
                             "　　黑鉛　硫黄　茴香　附子　胡盧巴　肉桂¶\n"
                             "　　心(一/分)¶\n"
                             "　右爲末¶\n");
    // Five formulas end a full line in different ways after the one that teaches the names. Most
    // checks compare the last drug, since that is where the line end falls.
    ASSERT_EQ(split.formulas.size(), 6u) << reasonsOf(split);
    // 肉桂心 was taught beside 肉桂, so 心 on the next line completes the name and does not become an
    // item.
    EXPECT_EQ(drugsOf(split.formulas[5]).back(), "肉桂心");
    // 綿耆 is a name by itself and 白芷 a known drug, so the line end parts them.
    EXPECT_EQ(drugsOf(split.formulas[3]).back(), "白芷");
    // 隴西 tells where the drug comes from and is no drug, so it is joined to the known name below
    // it.
    EXPECT_EQ(drugsOf(split.formulas[4]).back(), "陇西当归");
    // 芎 alone could pass for a short name, but with the next line it makes the taught 芎藭. The 末
    // after it stays with the item.
    EXPECT_EQ(drugsOf(split.formulas[1]),
              (std::vector<std::string>{"黑铅", "硫黄", "茴香", "附子", "胡卢巴", "白茯苓",
                                        "芎藭末", "荆芥穗"}));
    // 象牙硝 is complete with three characters, and 玳瑁 opens the next line as a known name, so
    // nothing is joined.
    EXPECT_EQ(drugsOf(split.formulas[2]), (std::vector<std::string>{"黑铅", "硫黄", "茴香", "附子",
                                                                    "胡卢巴", "象牙硝", "玳瑁屑"}));
}

TEST(SikuLayout, JoinsANameTheEditionSpacedOutWhereItIsAKnownOne) {
    const std::string book = teaching("　　人參　葛根　黄芩　甘草¶\n") +
                             "丙丁湯　治某病¶\n"
                             "　　　葛　根　　　黄　芩(各一/兩)　桂　人參¶\n"
                             "　右爲末¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // Single characters set apart are joined when they make a taught name: 葛 and 根, 黄 and 芩. 桂 is
    // a single character too, but it makes no known name with its neighbour and stays an item.
    EXPECT_EQ(drugsOf(parsed.formulas[1]),
              (std::vector<std::string>{"葛根", "黄芩", "桂", "人参"}));
}

TEST(SikuLayout, NamesTheOneDrugOfAFormulaToldAsProse) {
    const std::string book =
        teaching(
            "　　人參　蒲黄　甘草　羊脂　黄芩　白礬　枯礬　米飲　烏藥　雲母　黄皮　鯉魚　皂莢　"
            "躑躅花　蜘蛛¶\n") +
        "蒲黄散　治産後腹中有塊¶\n"
        "　　用真蒲黄研米飲調服二錢如燥渴者新水調¶\n"
        "甘草湯　治肺痿¶\n"
        "　　用甘草二兩半以水三升煮取一升半去滓分三服¶\n"
        "瓜蒂膏　治鼻中息肉¶\n"
        "　　用甘草一分爲末以羊脂和成少許傅之¶\n"
        "甘松湯　治頭瘡¶\n"
        "　　以蒲黄甘草羊脂三味煎湯洗之¶\n"
        "白礬散　治牙疼¶\n"
        "　右用白礬不拘多少綿裹咬之一方治齒腫枯礬爲末傅之¶\n"
        "烏金丸　治瀉血¶\n"
        "　右用烏藥不拘多少燒存性爲末米飲丸每服三十丸¶\n"
        "鹅兒散　治目翳¶\n"
        "　右以鵝兒不食草塞鼻中立瘥¶\n"
        "煮茗方　治頭痛¶\n"
        "　右用煮茗作飲二三升飲之¶\n"
        "雲母散　治風¶\n"
        "　右用雲母二斤刮去黄皮爲末服之又忌鯉魚¶\n"
        "皂莢芽茶方　治腸風¶\n"
        "　右用嫩皂莢芽採蒸過火焙乾如造茶法¶\n"
        "蘿摩茶方　治風¶\n"
        "　右用蘿摩葉夏採蒸熟如造茶法¶\n"
        "躑躅湯　治痔¶\n"
        "　右用躑躅花十文俗號蜘蛛花煎湯入甘草熏之¶\n"
        // Prose that puts the drug in the body without taking it, or has a note after a step;
        // a step of no opening word among the items is none.
        "犬膽汁方　治眼痒急赤澁¶\n"
        "　　用犬膽汁注目中¶\n"
        "蠟酒方　治姙娠胎動¶\n"
        "　　用蠟一錢以清酒二盞煎三五沸頓服(一方用蠟/如雞子大)¶\n"
        "神聖粉　治豆瘡入眼¶\n"
        "　　一隻葢之四下速撥灰㩙縫勿令煙透¶\n"
        "虎肉方　治脾氣弱¶\n"
        "　　用虎肉四兩切片以竹筋貫炙熟放冷食¶\n";
    const auto parsed = parse(book);
    // The teaching formula and sixteen entries give sixteen formulas, because 神聖粉 is left out: the
    // line in its items' place is a step that names no drug. Entries after it are therefore one
    // index lower than their place in the text suggests.
    ASSERT_EQ(parsed.formulas.size(), 16u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[15].usage, "用虎肉四两切片以竹筋贯炙熟放冷食");
    // 注目中 puts the juice into the eye and is no step of taking it; the name still has to end
    // before 注.
    EXPECT_EQ(drugsOf(parsed.formulas[13]), std::vector<std::string>{"犬胆汁"});
    EXPECT_EQ(parsed.formulas[14].usage, "用蜡一钱以清酒二盏煎三五沸顿服");
    // The closing note gives another version of the recipe, so it leaves the usage and becomes a
    // change without its brackets.
    EXPECT_EQ(parsed.formulas[14].modifications, std::vector<std::string>{"一方用蜡如鸡子大"});
    // The part of the plant after a known name, a drug up to its season, no other name of it.
    EXPECT_EQ(drugsOf(parsed.formulas[10]), std::vector<std::string>{"嫩皂荚芽"});
    EXPECT_EQ(drugsOf(parsed.formulas[11]), std::vector<std::string>{"萝摩叶"});
    // 蜘蛛 is one of the taught names too, and it stands inside 俗號蜘蛛花. It must not be taken as a
    // drug there, while 甘草 later in the same sentence is one.
    EXPECT_EQ(drugsOf(parsed.formulas[12]), (std::vector<std::string>{"踯躅花", "甘草"}));
    // What a step takes off and what to avoid are no drugs of it.
    EXPECT_EQ(drugsOf(parsed.formulas[9]), std::vector<std::string>{"云母"});
    // A drug the items never name, up to the prose's first step; words that are no drug's.
    EXPECT_EQ(drugsOf(parsed.formulas[7]), std::vector<std::string>{"鹅儿不食草"});
    EXPECT_TRUE(parsed.formulas[8].ingredients.empty());
    ASSERT_EQ(parsed.formulas[4].ingredients.size(), 3u);  // named, then counted
    EXPECT_EQ(parsed.formulas[4].ingredients[1].name, "甘草");
    // The two blank rows keep the places of 瓜蒂膏 and 甘松湯, which have more than one drug and are
    // checked by themselves. The loop skips those places.
    const struct {
        const char* name;
        const char* note;
    } sole[] = {{"真蒲黄", ""},       {"甘草", "二两半"},  {}, {},
                {"白矾", "不拘多少"}, {"乌药", "不拘多少"}};
    for (std::size_t f : {0, 1, 4, 5}) {
        // One is added to step over the formula that teaches the names.
        const Formula& formula = parsed.formulas[f + 1];
        // 枯礬 and 米飲 are taught names that occur in the prose of 白礬散 and 烏金丸. A count of one shows
        // that neither the drug of another recipe nor the liquid used for the pills is taken as an
        // item.
        ASSERT_EQ(formula.ingredients.size(), 1u) << formula.name;
        EXPECT_EQ(formula.ingredients[0].name, sole[f].name);
        EXPECT_EQ(formula.ingredients[0].note, sole[f].note);
    }
    // Two drugs told as prose, each where the prose names it.
    EXPECT_EQ(drugsOf(parsed.formulas[3]), (std::vector<std::string>{"甘草", "羊脂"}));
}

TEST(SikuLayout, NamesTheDrugsOfProseThatOpensWithAJuiceOrAnOtherName) {
    const std::string book = teaching("　　人參　雄黄　麝香　五味子　阿膠　酒一升　人參¶\n") +
                             "雄麝散　治蟲毒¶\n"
                             "　右用鹽汁入雄黄麝香和塗之¶\n"
                             "神妙方　治偏頭痛¶\n"
                             "　右用生蘿蔔汁仰卧注鼻中¶\n"
                             "慈鴉方　治咳喘¶\n"
                             "　右用慈鴉即寒鴉可和五味子淹炙食之¶\n"
                             "阿膠酒　治下血¶\n"
                             "　右用阿膠二兩酒一升半煮之頓服¶\n";
    const auto parsed = parse(book);
    ASSERT_EQ(parsed.formulas.size(), 5u) << reasonsOf(parsed);
    // 盐汁 is not among the taught names; it is read from 用 up to 入. The two known drugs written
    // together after it are then separated.
    EXPECT_EQ(drugsOf(parsed.formulas[1]), (std::vector<std::string>{"盐汁", "雄黄", "麝香"}));
    EXPECT_EQ(drugsOf(parsed.formulas[2]), std::vector<std::string>{"生萝卜汁"});
    // 即寒鴉 gives the same bird another name and is passed over, so the list goes from 慈鸦 to 五味子.
    EXPECT_EQ(drugsOf(parsed.formulas[3]), (std::vector<std::string>{"慈鸦", "五味子"}));
    // A name the items wrote with its amount.
    ASSERT_EQ(parsed.formulas[4].ingredients.size(), 2u);
    // The taught line has 酒一升, with its amount attached. The name must be learned without it, or
    // 酒一升半 here would leave 半 behind.
    EXPECT_EQ(parsed.formulas[4].ingredients[1].name, "酒");
    EXPECT_EQ(parsed.formulas[4].ingredients[1].note, "一升半");
}

TEST(SikuLayout, CountsWhatItLeavesOut) {
    const struct {
        // Each text is a book of its own, so a reason cannot come from a neighbouring entry. In
        // the first, the heading 頭風 below the entry must not add a second rejection.
        const char* book;
        const char* reason;
    } cases[] = {
        {"甲乙丸　治頭痛(方見本/門頭風)¶\n　　　頭風¶\n", remedies::kCrossReference},
        {"治頭痛方¶\n　　川芎¶\n　右爲末¶\n", remedies::kNamedByIndication},
        {"無用丸　治某病¶\n　　甘草¶\n論曰此方無用法¶\n",
         "no usage paragraph beginning with 右 or 上"},
        {"藻藜蘆反五参細辛芍藥¶\n　　服諸藥記忌¶\n", "no ingredients"},
        {"第二方¶\n　　川芎¶\n　右爲末¶\n", remedies::kUnnamed},
        {"鮑氏又方¶\n　　川芎¶\n　右爲末¶\n", remedies::kUnnamed},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.book);
        EXPECT_TRUE(parsed.formulas.empty()) << c.book;
        // Exactly one rejection is asked for, because an entry that is dropped has to be counted,
        // and counted once.
        ASSERT_EQ(parsed.rejected.size(), 1u) << c.book << reasonsOf(parsed);
        EXPECT_EQ(parsed.rejected[0].reason, c.reason) << c.book;
    }
}

TEST(SikuLayout, NamesAFormulaHeadedByItsSourceOrPlaceByTheNameTheBookGivesIt) {
    const auto parsed = parse(
        "集驗方(出肘/後方)　療胷中滿而振寒是肺癰治之一名¶\n"
        "　桔梗湯¶\n"
        "　　桔梗　甘草(各二/兩炙)¶\n"
        "　右以水三升煮取一升分再服¶\n"
        "第二方(一名珠砂丸出/余君方)¶\n"
        "　　硃砂　乳香¶\n"
        "　右爲末¶\n"
        "張氏方　治傷水¶\n"
        "　　鰾膠¶\n"
        "　右爲末酒服¶\n");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The heading 集驗方 names a source. The formula's own name follows 一名 at the end of the
    // indication, one line further down.
    EXPECT_EQ(parsed.formulas[0].name, "桔梗汤");
    // 一名 goes with the name that it introduces and is cut from the indication.
    EXPECT_EQ(parsed.formulas[0].indication, "胸中满而振寒是肺痈治之");
    // The heading that was replaced is kept as the first note, ahead of the note printed after it.
    EXPECT_EQ(parsed.formulas[0].nameNotes, (std::vector<std::string>{"集验方", "出肘后方"}));
    // Here the other name is inside the note. 一名珠砂丸 supplies the name, and the rest of the note,
    // 出余君方, remains as the one entry.
    EXPECT_EQ(parsed.formulas[1].name, "珠砂丸");
    EXPECT_EQ(parsed.formulas[1].nameNotes, std::vector<std::string>{"出余君方"});
    // No other name anywhere: an entry of no name of its own, counted apart.
    ASSERT_EQ(parsed.rejected.size(), 1u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.rejected[0].reason, remedies::kUnnamed);
}

TEST(SikuLayout, ReadsItemsTheEditionSetOneStepInBelowTheName) {
    const auto parsed = parse(
        "附子湯(出聖濟/總錄)治霍亂轉筋淋足方¶\n"
        "　附子(去皮剉/一枚)葱(半斤/拍碎)生椒(綿/包)¶\n"
        "　右以水一斗煎三兩沸淋洗¶\n"
        "黑龍丹　治産後血入心經(一作/脉)語言顛倒如見鬼神(出千/金)¶\n"
        "　身熱頭痛¶\n"
        "　　當歸(去/蘆)川芎(大/者)¶\n"
        "　右爲末¶\n"
        // …going on at their own step after a page.
        "麥門冬湯　治霍亂煩渇¶\n"
        "　麥門冬(去/心)橘皮(去/白)¶\n<pb:X_1a>¶\n"
        "　　人參　甘草(炙各/半兩)¶\n"
        "　右㕮咀每服四錢¶\n"
        // …below what it treats going on one step in, a name cut at the line's end.
        "乾地黄丸(出聖/恵方)治骨極羸瘦心神虚煩脚膝疼痛久¶\n"
        "　立不得宜服¶\n"
        "　熟地黄(二/兩)白茯苓(一/兩)牛膝(一/兩)羚羊角屑(三/錢)酸棗¶\n"
        "　　仁(一兩/㣲炒)萆薢(三/兩)甘草(炙微赤/剉各半)¶\n"
        "　　(兩/)¶\n"
        "　右爲末¶\n"
        // …names spaced apart with a note among them, the last going on after a full line.
        "牛膝散(出危/氏方)　治金刃箭鏃傅瘡口兼能生肉¶\n"
        "　降真香　牛膝　石灰　人骨(醋/炒)真龍骨　老松¶\n"
        "　皮(各一/兩)¶\n"
        "　右為末傅瘡口中¶\n"
        // A verse or a sign with its reason is no line of drugs.
        "走馬散　治打撲¶\n"
        "　詩曰(青柏乾荷/葉)柏葉(生/)¶\n"
        "　　荷葉(生/)¶\n"
        "　右爲末¶\n");
    ASSERT_EQ(parsed.formulas.size(), 6u) << reasonsOf(parsed);
    EXPECT_EQ(drugsOf(parsed.formulas[2]),
              (std::vector<std::string>{"麦门冬", "橘皮", "人参", "甘草"}));
    EXPECT_EQ(parsed.formulas[2].indication, "霍乱烦渴");
    // 酸棗 at the line's end and 仁 at the start of the next make one name, although the second line
    // is a step deeper than the first.
    EXPECT_EQ(drugsOf(parsed.formulas[3]),
              (std::vector<std::string>{"熟地黄", "白茯苓", "牛膝", "羚羊角屑", "酸枣仁", "萆薢",
                                        "甘草"}));
    // The line 立不得宜服 stands at the same depth as the items below it. It completes 疼痛久 from the
    // name line, and the items start one line later.
    EXPECT_EQ(parsed.formulas[3].indication, "骨极羸瘦心神虚烦脚膝疼痛久立不得宜服");
    // 老松 is completed by 皮 on the next line. The names on this line are spaced apart and just one
    // has a note, which has to be enough to make it a line of items.
    EXPECT_EQ(drugsOf(parsed.formulas[4]),
              (std::vector<std::string>{"降真香", "牛膝", "石灰", "人骨", "真龙骨", "老松皮"}));
    // 柏葉(生/) looks like an item but stands on the line that 詩曰 opens, so 荷叶 is the one drug left.
    EXPECT_EQ(drugsOf(parsed.formulas[5]), (std::vector<std::string>{"荷叶"}));
    // The items stand where a usage line would, one step in, and the line that opens with 右 comes
    // after them at the same depth.
    EXPECT_EQ(drugsOf(parsed.formulas[0]), (std::vector<std::string>{"附子", "葱", "生椒"}));
    EXPECT_EQ(parsed.formulas[0].usage, "右以水一斗煎三两沸淋洗");
    EXPECT_EQ(drugsOf(parsed.formulas[1]), (std::vector<std::string>{"当归", "川芎"}));
    // 身熱頭痛 has neither spaces nor a note, so at the same depth it is more of the indication. The
    // check looks at the end alone and leaves open how the note 一作脉 in the middle is shown.
    EXPECT_TRUE(parsed.formulas[1].indication.ends_with("身热头痛"))
        << parsed.formulas[1].indication;
}

TEST(SikuLayout, ReadsANameGivenTwiceWithWhatItTreatsTheFirstTime) {
    const auto parsed = parse(
        "蘭香散(出活㓜/口議)治小兒走馬疳牙齗潰爛以至出血齒¶\n"
        "　落¶\n"
        "蘭香散方¶\n"
        "　　輕粉(一錢/重)蘭香子(一錢/重)¶\n"
        "　右研如粉傅於齦上¶\n");
    // The name stands on two lines, the second time with 方 and no indication. Together they make
    // one formula: indication and source note come from the first line, the items from the second.
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].indication, "小儿走马疳牙龈溃烂以至出血齿落");
    EXPECT_EQ(parsed.formulas[0].nameNotes, std::vector<std::string>{"出活幼口议"});
}

TEST(SikuLayout, ReadsANoteOfTheItemsGoingOnOneStepOutAfterAPage) {
    const auto parsed = parse(
        "水銀丸　治婦人月水不通¶\n"
        "　　水銀(以小棗肉研/令星盡半兩)巴豆(去皮/)¶\n"
        "<pb:X_40a>¶\n"
        "　(心研紙裹/須壓去油)¶\n"
        "　右都研匀每日空心温酒下三丸¶\n");
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    // The note of 巴豆 closes before the page break and opens again one step further out than the
    // items. The two halves are joined as one note: 去皮, then 心研纸裹须压去油.
    EXPECT_EQ(parsed.formulas[0].ingredients.back().note, "去皮心研纸裹须压去油");
}

TEST(SikuLayout, ReadsAFirstStepOnTheNameLineAsTheUsage) {
    const auto parsed = parse(
        "痔瘡方　用馬齒莧煎湯熏洗後用¶\n"
        "　　白礬　五倍子¶\n"
        "　右以桑葉同爲末唾調敷上¶\n"
        "天真丸　用力勞心肝虚風熱攻眼¶\n"
        "　　白礬　五倍子¶\n"
        "　右爲末¶\n");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The step after the name opens with 用 and is the beginning of the usage. It is joined in
    // front of the paragraph that opens with 右.
    EXPECT_EQ(parsed.formulas[0].usage, "用马齿苋煎汤熏洗后用右以桑叶同为末唾调敷上");
    EXPECT_EQ(parsed.formulas[0].indication, "");
    // In 用力勞心 the same 用 is part of a word and opens no step, so the text after the name is the
    // indication.
    EXPECT_EQ(parsed.formulas[1].indication, "用力劳心肝虚风热攻眼");
}

TEST(SikuLayout, KeepsAFormulaWhoseBookTellsNoUsageAfterItsItems) {
    const auto parsed = parse(
        "神秘湯(出直/指方)　治水氣作喘¶\n"
        "　　陳皮　北梗　紫蘇　人參¶\n"
        "　　桑白皮(炒/)半夏(製/)甘草(炙各/等分)¶\n"
        "雄黄丸　治喘¶\n"
        "　　雄黄(研/)白礬(煆/)¶\n"
        "　　(闕/)¶\n"
        "　常服預防風痰神驗¶\n"
        "戊己丸　治喘¶\n"
        "　　方¶\n"
        "庚辛湯　治喘¶\n"
        "　　黄芩¶\n"
        "　右爲末¶\n");
    // 戊己丸 is the entry left out. The formula before the next name can lack a usage, but it has to
    // list a drug.
    ASSERT_EQ(parsed.formulas.size(), 3u) << reasonsOf(parsed);
    EXPECT_EQ(drugsOf(parsed.formulas[0]),
              (std::vector<std::string>{"陈皮", "北梗", "紫苏", "人参", "桑白皮", "半夏", "甘草"}));
    // The next name follows the items directly. The formula is kept with an empty usage because
    // its seven items are worth having.
    EXPECT_EQ(parsed.formulas[0].usage, "");
    // The line with nothing but the note 闕 tells of a gap in the book and adds no drug.
    EXPECT_EQ(drugsOf(parsed.formulas[1]), (std::vector<std::string>{"雄黄", "白矾"}));
    EXPECT_EQ(parsed.formulas[2].name, "庚辛汤");  // a lone 方 under a name lists no drugs
}

TEST(SikuLayout, ReadsItemsAndAUsageTheEditionSetOneStepOut) {
    // A full line of items, then the rest one step in; a usage at the margin after the items.
    const std::string full = "　　人參　芍藥　麥門冬(去/心)生地黄(焙/)當歸(切焙各/一兩半)¶\n";
    const auto parsed = parse("腎瀝湯　治骨極¶\n" + full +
                              "　薑(炮一/兩)黄芩(半/兩)桂(二/兩)¶\n"
                              "　右粗搗篩每服五錢¶\n"
                              "羊骨湯　治失精多睡¶\n"
                              "　　羊骨(一/具)飴糖　生地黄¶\n"
                              "右㕮咀以水十斗煮羊骨去骨¶\n"
                              "　湯盛下入膠飴糖令匀平旦服一升¶\n");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The second line of items stands one step in, out of line with the first. That 桂 comes last
    // shows that the line was read to its end as items.
    EXPECT_EQ(drugsOf(parsed.formulas[0]).back(), "桂");
    EXPECT_EQ(parsed.formulas[0].usage, "右粗捣筛每服五钱");
    // 右 at the margin opens the usage here, directly below the items, and the line one step in
    // goes on with it.
    EXPECT_EQ(parsed.formulas[1].usage, "右㕮咀以水十斗煮羊骨去骨汤盛下入胶饴糖令匀平旦服一升");
}

TEST(SikuLayout, BeginsTheNextFormulaBelowANameWhoseNoteSendsTheReaderElsewhere) {
    const auto parsed = parse(
        "甲乙丸　療痢無問冷熱並主之(一名丙丁丸/方見本門白痢類)¶\n"
        "犀角丸　但是痢服之無不瘥¶\n"
        "　　犀角　黄連¶\n"
        "　右爲末¶\n");
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].name, "犀角丸");
    // The indication does not open with 治; what follows the space after the name is taken as it
    // stands.
    EXPECT_EQ(parsed.formulas[0].indication, "但是痢服之无不瘥");
    // 一名丙丁丸 belongs to the entry that was turned away. It must not be carried over to the formula
    // that begins below it.
    EXPECT_TRUE(parsed.formulas[0].nameNotes.empty());
    ASSERT_EQ(parsed.rejected.size(), 1u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.rejected[0].reason, remedies::kCrossReference);
}

TEST(ParagraphLayout, ReadsAUsageThatOpensWithWhomItTreats) {
    // In this layout a paragraph opens two steps in, its further lines stand at the margin, and an
    // empty line closes it. The indent alone does not tell a heading, a name, items and usage
    // apart.
    const std::string book =
        "　　治小兒諸疾¶\n¶\n"
        "　　辰砂金箔散治小兒心膈邪熱¶\n¶\n"
        "　　辰砂(研飛七十兩)人參(去蘆)¶\n¶\n"
        "　　大人小兒咽喉腫痛毎用少許摻在患處¶\n"
        "嚥津立效¶\n¶\n"
        "　　丁沉煎圓温中下氣¶\n¶\n"
        "　　丁香　沉香¶\n¶\n"
        "　　右為末¶\n";
    const auto parsed = parse(book, remedies::Layout::Paragraphs);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The paragraph begins with the patients and their illness instead of 右. It comes after the
    // items and tells a dose, so it is the usage in full, up to 咽津 on the line at the margin.
    EXPECT_EQ(parsed.formulas[0].usage, "大人小儿咽喉肿痛每用少许掺在患处咽津");
    EXPECT_EQ(parsed.formulas[0].commentary, "立效");  // praise, no step
    EXPECT_EQ(parsed.formulas[1].name, "丁沉煎圆");
}

TEST(ParagraphLayout, ReadsParagraphsPartedByBlankLines) {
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
        "　　乙丑散治證與前甲子圓同¶\n¶\n"
        "　　方與前甲子圓同¶\n¶\n"
        "　　丁沉煎圓温中下氣¶\n"
        "止嘔¶\n¶\n"
        "　　丁香　沉香¶\n¶\n"
        "　　右為末¶\n";
    const auto parsed = parse(book, remedies::Layout::Paragraphs);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].name, "甲子圆");
    EXPECT_EQ(parsed.formulas[0].juan, "卷三");
    // A paragraph that just says what is treated, with no formula name in it, is a heading and
    // keeps its 治.
    EXPECT_EQ(parsed.formulas[0].section, "治诸气");
    EXPECT_EQ(parsed.formulas[0].indication, "一切气不和心腹胀满");
    ASSERT_EQ(parsed.formulas[0].ingredients.size(), 4u);
    EXPECT_EQ(parsed.formulas[0].ingredients[2].note,
              "去皮各一两焙");  // a note across a blank line
    // One usage paragraph stands between the two groups of items and one after them. They are
    // joined, and the items of both groups are counted together.
    EXPECT_EQ(parsed.formulas[0].usage, "已上二味为末右同研匀炼蜜圆如梧桐子大");
    EXPECT_EQ(parsed.formulas[1].name, "丁沉煎圆");
    EXPECT_EQ(parsed.formulas[1].indication, "温中下气止呕");
    // 乙丑散 says that its use and its recipe are those of 甲子圓. It is counted as a cross-reference
    // and not as an entry without items.
    ASSERT_EQ(parsed.rejected.size(), 1u);
    EXPECT_EQ(parsed.rejected[0].reason, remedies::kCrossReference);
}

TEST(ParagraphLayout, ReadsTheChangesAmongTheItemsAndAUsageAtTheMarginBelowThem) {
    const std::string book =
        "　　甲子散治傷寒頭痛¶\n¶\n"
        "　　人參　　白术(各一兩)¶\n¶\n"
        "　　立春已後不加減立夏已後加¶\n¶\n"
        "　　茯苓(半兩)　甘草(八分)¶\n¶\n"
        "　　立冬已後並無加減¶\n"
        "右為細末毎服三錢水一盞¶\n"
        "煎服¶\n";
    const auto parsed = parse(book, remedies::Layout::Paragraphs);
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    // 茯苓 and 甘草 look like items, but they complete 立夏已後加 from the paragraph before, so two drugs
    // are left.
    EXPECT_EQ(parsed.formulas[0].ingredients.size(), 2u);
    EXPECT_EQ(parsed.formulas[0].modifications,
              std::vector<std::string>{
                  "立春已后不加减立夏已后加茯苓（半两）甘草（八分）立冬已后并无加减"});
    // 右為細末 begins in the middle of a paragraph, on a line at the margin right after a change. The
    // usage has to start there and not at the next indented line.
    EXPECT_EQ(parsed.formulas[0].usage, "右为细末每服三钱水一盏煎服");
}

TEST(ParagraphLayout, ReadsHeadingsWithShortNotesAndMethodsAsNoHeadings) {
    const std::string book =
        "　　治雜病(附脚氣)¶\n¶\n"
        "　　治灸瘡不發法(凡著灸療病歴春夏秋冬不較者灸炷雖然數足得瘡發膿所患即差)¶\n¶\n"
        "　　療急丸療心腹諸卒暴百病¶\n¶\n"
        "　　乾薑(炮一兩)　大黄(二兩)¶\n¶\n"
        "　　右件為末煉蜜為丸¶\n¶\n"
        "　　香蘇散治四時瘟疫¶\n¶\n"
        "　　香附子(炒)　甘草(炙兩)一¶\n¶\n"
        "　　右為粗末¶\n";
    const auto parsed = parse(book, remedies::Layout::Paragraphs);
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].name, "疗急丸");  // a real name that begins like an indication
    // The heading loses its short note. 治灸瘡不發法, which comes after it, tells a method in a long
    // note and does not replace it.
    EXPECT_EQ(parsed.formulas[0].section, "治杂病");
    ASSERT_EQ(parsed.formulas[1].ingredients.size(), 2u);  // the stray figure is no drug
    // The 一 printed after the closing bracket is put back at the end of the note.
    EXPECT_EQ(parsed.formulas[1].ingredients[1].note, "炙两一");
}

TEST(ClauseLayout, ReadsAFormulaAfterTheClauseThatPrescribesIt) {
    const std::string book =
        "　○太陽病脉證治第三¶\n"
        "　太陽病頭痛發熱汗出惡風者甲乙湯主¶\n"
        "　之¶\n"
        "　　　　　甲乙湯方(亦主嘔/逆)¶\n"
        "　　　　　　桂枝(三/兩)芍藥(三/兩)¶\n"
        "　　　右二味以水七升¶\n"
        "　　　　煮取三升¶\n"
        "　　　　　丙丁湯方¶\n"
        "　　　於甲乙湯方内加甘草二兩餘依前法¶\n";
    // In this book's text a clause stands one step in, a name five, items six and usage about
    // four, so the catalogue's indents are needed to read it.
    const auto parsed = parseAs(book, "KR3e0007");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].name, "甲乙汤");
    EXPECT_EQ(parsed.formulas[0].section, "太阳病脉证治第三");  // one step in, marked by ○
    // The clause ends before 甲乙湯主, whose 之 falls on the next line. The note after the name adds to
    // what is treated and is put behind the clause in brackets.
    EXPECT_EQ(parsed.formulas[0].indication, "太阳病头痛发热汗出恶风者（亦主呕逆）");
    EXPECT_EQ(parsed.formulas[0].ingredients.size(), 2u);
    EXPECT_EQ(parsed.formulas[0].usage, "右二味以水七升煮取三升");  // a step short, then deeper
    EXPECT_EQ(parsed.formulas[1].name, "丙丁汤");
    ASSERT_EQ(parsed.formulas[1].ingredients.size(), 1u);
    // The formula is told as a change of another and has no list. The text up to the amount
    // becomes a single item and 餘依前法 becomes the usage.
    EXPECT_EQ(parsed.formulas[1].ingredients[0].name, "于甲乙汤方内加甘草二两");
    EXPECT_EQ(parsed.formulas[1].usage, "余依前法");
}

// The clause that prescribes a formula is what it treats, however the book words and sets it.
TEST(ClauseLayout, ReadsWhatTheClauseThatPrescribesAFormulaTreats) {
    const struct {
        // Printed on failure, to tell which way of wording or setting the clause went wrong.
        const char* why;
        const char* bookId;
        // In the first text the clause says 葛根黄連黄芩湯 and the name line 葛根黄芩黄連湯. Commentary between
        // the two names the formula as well, partly at the margin like a clause, and must not be
        // taken for one.
        std::string book;
        // One entry for each formula in the order of the text. In the second book 當下之 ends the
        // clause above, so the first entry is 火邪者 alone; the other two come from clauses that say
        // 後湯 and name no formula.
        std::vector<std::string> indications;
    } cases[] = {
        {"commentary run on at the margin, one cell short of a clause's line; the clause names "
         "the drugs in another order",
         "KR3e0008",
         "辨太陽病脉證并治第六¶\n"
         "太陽病發熱汗出惡風脉緩者名爲中風也若其¶\n"
         "人脉浮緊發熱汗不出者不可與之也服之則厥¶\n"
         "逆筋惕肉瞤此爲逆也以真武湯救之可也若其¶\n"
         "人不嘔¶\n"
         "太陽病桂枝證醫反下之利遂不止脉促者表未¶\n"
         "解也喘而汗岀者葛根黄連黄芩湯主之¶\n"
         "　經曰不宜下而便攻之内虚熱入恊熱遂利桂¶\n"
         "枝證者邪在表也而反下之虚其膓胃爲熱所¶\n"
         "乘遂利不止與葛根黄芩黄連湯散表邪除裏¶\n"
         "熱¶\n"
         "葛根黄芩黄連湯方¶\n"
         "　　葛根(半斤)甘草(二兩炙)¶\n"
         "右二味以水八升煮取二升去滓分温再服¶\n",
         {"太阳病桂枝证医反下之利遂不止脉促者表未解也喘而汗出者"}},
        {"a name the name line shortens; the decoction below; a clause ended by 当下之",
         "KR3e0007",
         "　腹不滿其人言我滿為有瘀血○病者如熱状煩滿口¶\n"
         "　乾燥而渴其脉反無熱此為隂状是瘀血也當下之¶\n"
         "　火邪者桂枝去芍藥加蜀漆牡蠣龍骨捄逆湯主之¶\n"
         "　　　　　桂枝捄逆湯方¶\n"
         "　　　　　　桂枝(二两/去皮)甘草(三两/炙)¶\n"
         "　　　　右為末以水一斗二升先煮¶\n"
         "　吐血不止者後湯主之¶\n"
         "　　　　　栢葉湯¶\n"
         "　　　　　　栢葉　乾姜(各三/两)¶\n"
         "　　　　右三味以水五升¶\n"
         "　痛而閉者用後湯主之¶\n"
         "　　　　　厚朴三物湯方¶\n"
         "　　　　　　厚朴(八/两)大黄(四/两)¶\n"
         "　　　　右三味以水一斗二升¶\n",
         {"火邪者", "吐血不止者", "痛而闭者"}},
        {"what else it treats, up to the commentator's note",
         "KR3e0008",
         "蚘厥者其人當吐蚘令病者静而復時煩此爲藏寒¶\n"
         "蚘蚘厥者烏梅圓主之又主乆利方¶\n"
         "　藏厥者死陽氣絶也蚘厥雖厥而煩吐蚘已則¶\n"
         "　安蟲¶\n"
         "烏梅圓方¶\n"
         "　　烏梅(三百箇)細辛(六两)¶\n"
         "右二味異擣篩合治之¶\n",
         {"蛔厥者其人当吐蛔令病者静而复时烦此为藏寒蛔蛔厥者又主久利"}},
        {"a name one character longer (大乌头煎)",
         "KR3e0007",
         "　腹痛脉弦而緊其脉沉弦者大烏頭煎主之¶\n"
         "　　　　　烏頭煎方¶\n"
         "　　　　　　烏頭(大者/五枚)¶\n"
         "　　　　右以水三升煮取一升¶\n",
         {"腹痛脉弦而紧其脉沉弦者"}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseAs(c.book, c.bookId);
        std::vector<std::string> indications;
        for (const Formula& f : parsed.formulas) indications.push_back(f.indication);
        // Whole lists are compared, so a formula too many or too few fails as well. The case with
        // 又主乆利方 shows the cut in mid-clause: 烏梅圓主之 and 方 are removed and 又主久利 stays.
        EXPECT_EQ(indications, c.indications) << c.why << "; " << reasonsOf(parsed);
    }
}

TEST(ClauseLayout, CitesTheFormulasAppendedToAChapterUnderIt) {
    const std::string book =
        "　○肺痿肺癰欬嗽上氣病脉證治第七¶\n"
        "　欬而上氣甲乙湯主之¶\n"
        "　　　　　甲乙湯方¶\n"
        "　　　　　　桂枝(三/兩)芍藥(三/兩)¶\n"
        "　　　　右二味以水七升¶\n"
        "　　　附方¶\n"
        "　　　　　千金葦莖湯治欬有㣲熱¶\n"
        "　　　　　　葦莖(二/升)薏苡仁(半/升)¶\n"
        "　　　　右二味以水一斗¶\n";
    const auto parsed = parseAs(book, "KR3e0007");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].section, "肺痿肺痈咳嗽上气病脉证治第七");
    // 附方 is added below the chapter and does not replace it, unlike a topic that follows another
    // topic.
    EXPECT_EQ(parsed.formulas[1].section, "肺痿肺痈咳嗽上气病脉证治第七·附方");
}

TEST(ClauseLayout, ReadsAClauseThatNamesTheFormulaShortOfItsFirstCharacter) {
    const std::string book =
        "　卒嘔吐心下痞膈間有水眩悸者半夏加茯苓湯主之¶\n"
        "　　　　　小半夏加茯苓湯方¶\n"
        "　　　　　　半夏(一/升)生姜(半/斤)¶\n"
        "　　　右二味水七升¶\n"
        "　心中痞諸逆心懸痛桂枝生姜枳實湯主之¶\n"
        "　　　　　桂姜枳實湯方¶\n"
        "　　　　　　桂枝　生姜　枳實¶\n"
        "　　　右三味以水六升¶\n";
    const auto parsed = parseAs(book, "KR3e0007");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The clause leaves out the first character of 小半夏加茯苓湯, and what remains matches to the end,
    // so its signs are used.
    EXPECT_EQ(parsed.formulas[0].indication, "卒呕吐心下痞膈间有水眩悸者");
    // A shorter name shared with the clause's could be part of another: not taken.
    EXPECT_EQ(parsed.formulas[1].indication, "");
}

TEST(ClauseLayout, TellsTheUsageTheClauseAndTheCommentaryApartAtOneIndent) {
    // Usage and clauses both at the margin, commentary one step in, lines of twenty characters.
    const std::string book =
        "傷寒陽脉澁隂脉弦法當腹中急痛者先與甲乙湯不差¶\n"
        "者與丙丁湯主之¶\n"
        "　脉陽澁隂弦而腹中急痛者當作裏有虚寒治之與¶\n"
        "　甲乙湯温中散寒¶\n"
        "甲乙湯方¶\n"
        "　　桂枝(三兩去皮/味辛熱)甘草(三兩炙/味甘平)¶\n"
        "右二味以水七升煑取三升去滓内膠烊盡温服一升¶\n"
        "<pb:X_1b>¶\n"
        "　日三服¶\n"
        "少隂病得之一二日口中和其背惡寒者當灸之戊¶\n"
        "己湯主之¶\n"
        "戊己湯方¶\n"
        "　　附子(二枚/辛熱)¶\n"
        "右一味以水八升煮取三升去滓温服一升日三服¶\n";
    const auto parsed = parseAs(book, "KR3e0008");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The clause prescribes two formulas in turn. It is cut at the first, which is the one whose
    // name follows; 與 goes with the name and 先 is left.
    EXPECT_EQ(parsed.formulas[0].indication, "伤寒阳脉涩阴脉弦法当腹中急痛者先");
    EXPECT_EQ(parsed.formulas[0].usage,
              "右二味以水七升煮取三升去滓内胶烊尽温服一升日三服");  // on after the page
    // The prescribed name is split over the line end, 戊|己湯主之. It has to be put together before it
    // can be matched with the name line.
    EXPECT_EQ(parsed.formulas[1].indication, "少阴病得之一二日口中和其背恶寒者当灸之");
}

TEST(ClauseLayout, ReadsAnotherBooksNoteAndASourceLineAsNoPartOfTheFormula) {
    const std::string book =
        "　虚勞虚煩不得眠酸棗湯主之¶\n"
        "　　　　　酸棗湯方¶\n"
        "　　　　　　酸棗仁(二/升)甘草(一/两)○(深師有生/薑二两)¶\n"
        "　　　　右二味以水八升煮酸棗仁得六升內諸藥煮取¶\n"
        "　　　　三升分温三服¶\n"
        "　　　近効方¶\n"
        "　　　　　术附湯治風虚頭重¶\n"
        "　　　　　　白术(二/两)附子(一/枚)¶\n"
        "　　　　右二味剉¶\n";
    const auto parsed = parseAs(book, "KR3e0007");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].ingredients.size(), 2u);
    // The ○ sets the note apart from 甘草. It tells what another book has, so it becomes commentary
    // with its brackets, and 生姜 is not counted as an item.
    EXPECT_EQ(parsed.formulas[0].commentary, "（深师有生姜二两）");
    EXPECT_EQ(parsed.formulas[0].usage, "右二味以水八升煮酸枣仁得六升内诸药煮取三升分温三服");
    // 近効方 stands three steps in and ends in 方, but it is the source of what follows. It gives no
    // formula and does not become part of the name.
    EXPECT_EQ(parsed.formulas[1].name, "术附汤");
}

TEST(ClauseLayout, ReadsANameSetAStepInAndWhatItTreatsRunningOn) {
    const std::string book =
        "　其不差當去何師曰此結爲癥瘕名曰瘧母急治之宜¶\n"
        "　鱉甲煎丸¶\n"
        "　　　　　　鱉甲煎丸方¶\n"
        "　　　　　　　鱉甲(十二/分炙)烏扇(三分/燒)¶\n"
        "　　　　　右二味爲末¶\n"
        "　　　　五斗浸灰¶\n"
        "　　　　　侯氏黒散治大風四肢煩重心中惡寒不足¶\n"
        "　　　　　　者(外䑓治/風癲)¶\n"
        "　　　　　　　菊花(四十/分)白术(十/分)¶\n"
        "　　　　右二味杵爲散¶\n"
        "　　　　　風引湯除熱癱癎¶\n"
        "　　　　　　大黄　乾薑(各四/两)¶\n"
        "　　　　右二味杵¶\n";
    const auto parsed = parseAs(book, "KR3e0007");
    ASSERT_EQ(parsed.formulas.size(), 3u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].name, "鳖甲煎丸");
    // The second usage line stands one step further out than the first and still goes on with it.
    EXPECT_EQ(parsed.formulas[0].usage, "右二味为末五斗浸灰");
    EXPECT_EQ(parsed.formulas[1].name, "侯氏黑散");
    // The indication runs on to a line six steps in, the depth at which other formulas of this
    // book have their items. 者 completes it and the items begin one step deeper.
    EXPECT_EQ(parsed.formulas[1].indication, "大风四肢烦重心中恶寒不足者");
    EXPECT_EQ(parsed.formulas[1].commentary, "外台治风癫");  // another book's word
    EXPECT_EQ(parsed.formulas[1].ingredients[0].name, "菊花");
    EXPECT_EQ(parsed.formulas[2].name, "风引汤");
    // There is no 治 between the name and what the formula does. The name ends at 汤, and 除 stays
    // because it is part of the effect.
    EXPECT_EQ(parsed.formulas[2].indication, "除热瘫痫");
}

TEST(ClauseLayout, ReadsANameTwoStepsInAboveItsItemsAndANoteOfThreeColumns) {
    const std::string book =
        "　　三物備急丸方(見千金司空裴秀爲散用亦可先和成/汁乃傾口中令從齒間得入至良/驗)¶\n"
        "　　　　　　大黄(一/两)乾姜(一/两)¶\n"
        "　　　　右藥各湏精新先擣大黃乾姜爲末¶\n"
        "　　治傷寒令愈不復紫石寒食散方(見千/金翼)¶\n"
        "　　　　　　紫石英　白石英¶\n"
        "　　　　右十三味杵為散¶\n";
    const auto parsed = parseAs(book, "KR3e0007");
    // The second heading opens with the illness, 治傷寒令愈不復, and gives no formula in this test.
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].name, "三物备急丸");
    // The note has two slashes and so three columns, which are joined into one text in the order
    // printed.
    EXPECT_EQ(parsed.formulas[0].indication,
              "（见千金司空裴秀为散用亦可先和成汁乃倾口中令从齿间得入至良验）");
}

TEST(ClauseLayout, ReadsUsageThatCountsItsDrugs) {
    const std::string book =
        "傷寒下利不止者戊己湯主之¶\n"
        "戊己湯方¶\n"
        "　　赤石脂(一斤/碎)禹餘粮(一斤/碎)¶\n"
        "　本草云澁可去脫¶\n"
        "已上二味以水六升煑取二升去滓三服¶\n";
    const auto parsed = parseAs(book, "KR3e0008");
    ASSERT_EQ(parsed.formulas.size(), 1u) << reasonsOf(parsed);
    // 已上二味 at the margin opens the usage by counting the drugs, as 右二味 would.
    EXPECT_EQ(parsed.formulas[0].usage, "已上二味以水六升煮取二升去滓三服");
    // This line stands between the items and the usage and cites another book, so it must be added
    // to neither.
    EXPECT_EQ(parsed.formulas[0].commentary, "本草云涩可去脱");
    EXPECT_EQ(parsed.formulas[0].indication, "伤寒下利不止者");
}

}  // namespace

TEST(ClauseLayout, ReadsTheAppendedFormulasSetAStepInWithNotesAndProseOfTheirOwn) {
    const std::string book =
        "　　　附方¶\n"
        "　　　　　古今録驗續命湯治中風痱身體不能自收¶\n"
        "　　　　　口不能言冐昧不知痛處或拘急不得轉側¶\n"
        "(云與大續命同兼治婦人/産後去血者及老人小兒)¶\n"
        "　　　　　麻黄　桂枝　當歸¶\n"
        "　　　　　　甘草(各三/两)芎藭　杏仁(四十/枚)¶\n"
        "　　　　右六味以水一斗煮取四升當小汗薄覆脊憑¶\n"
        "　　　　几坐汗出則愈¶\n"
        "　　　　　　柴胡桂蔞湯治瘧寒多㣲有熱或但寒不熱¶\n"
        "(服一劑/如神)¶\n"
        "　　　　　　　柴胡(半/斤)桂枝(三两/去皮)¶\n"
        "　　　　　右二味以水一斗二升煮取六升¶\n"
        "　　　　　　千金葦莖湯治欬有㣲熱煩滿胸中甲錯是¶\n"
        "　　　　　　爲肺癰¶\n"
        "　　　　　　　葦莖(二/升)薏苡仁(半/升)¶\n"
        "　　　　右二味以水一斗先煮葦莖得五升¶\n"
        "　　　　　肘後獺肝散治冷劳又主鬼症一門相染¶\n"
        "　　　　　　獺肝一具炙乾末之水服方寸匕日三服¶\n";
    const auto parsed = parseAs(book, "KR3e0007");
    ASSERT_EQ(parsed.formulas.size(), 4u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].name, "古今录验续命汤");
    // Three drugs stand five steps in, at the depth of the name, and three stand six steps in.
    // Both lines count as items.
    EXPECT_EQ(parsed.formulas[0].ingredients.size(), 6u);
    EXPECT_EQ(parsed.formulas[0].indication,
              "中风痱身体不能自收口不能言冒昧不知痛处或拘急不得转侧");
    EXPECT_EQ(parsed.formulas[0].usage, "右六味以水一斗煮取四升当小汗薄覆脊凭几坐汗出则愈");
    // The note takes up a line of its own at the margin, after the indication. It stays out of the
    // indication and keeps its brackets as commentary.
    EXPECT_EQ(parsed.formulas[0].commentary, "（云与大续命同兼治妇人产后去血者及老人小儿）");
    EXPECT_EQ(parsed.formulas[1].name, "柴胡桂蒌汤");
    EXPECT_EQ(parsed.formulas[1].ingredients[0].name, "柴胡");
    EXPECT_EQ(parsed.formulas[2].name, "千金苇茎汤");
    // The indication goes on in a line at the name's own depth. 爲肺癰 has to join it and not start
    // another entry.
    EXPECT_EQ(parsed.formulas[2].indication, "咳有微热烦满胸中甲错是为肺痈");
    EXPECT_EQ(parsed.formulas[3].name, "肘后獭肝散");
    EXPECT_EQ(parsed.formulas[3].usage, "獭肝一具炙干末之水服方寸匕日三服");
    // The line stands at the items' depth and tells drug, dose and steps in one sentence. It is
    // kept whole as the usage, and the flag records that the usage was told as prose.
    EXPECT_TRUE(parsed.formulas[3].proseUsage);
}

TEST(ClauseLayout, EndsAUsageWhereAClauseRunsToItsPrescriptionAndReadsAFormulaOfOneDrug) {
    const std::string book =
        "太陽病項背強几几者桂枝加葛根湯主之¶\n"
        "桂枝加葛根湯主之方¶\n"
        "　　葛根(四两)雄黄(一两)芍藥(二两)甘草(二两)¶\n"
        "右四味以水一斗先煑葛根減二升去白沫内諸藥¶\n"
        "煑取三升去滓温服一升覆取㣲似汗¶\n"
        "太陽病桂枝證醫反下之利遂不止脉促者表未解¶\n"
        "也喘而汗岀者葛根黄連黄芩湯主之¶\n"
        "雄黄熏方¶\n"
        "右一味爲末筒瓦二枚合之燒向肛熏之¶\n"
        "雄黄散方¶\n"
        "　　甘草　雄黄　芍藥¶\n"
        "右三味杵爲散¶\n";
    const auto parsed = parseAs(book, "KR3e0008");
    ASSERT_EQ(parsed.formulas.size(), 3u) << reasonsOf(parsed);
    // The name line repeats 主之 before 方, and both are removed from the name.
    EXPECT_EQ(parsed.formulas[0].name, "桂枝加葛根汤");
    // Usage and clause both stand at the margin in this book. The usage has to stop at 似汗, because
    // the two lines below run to a prescription, 葛根黄連黄芩湯主之, and are a clause.
    EXPECT_EQ(parsed.formulas[0].usage,
              "右四味以水一斗先煮葛根减二升去白沫内诸药煮取三升去滓温服一升覆取微似汗");
    EXPECT_EQ(parsed.formulas[1].name, "雄黄熏方");
    // 右一味 counts one drug without naming it, and there is no list. The drug comes from the
    // formula's name, 雄黄熏方, and other formulas here list 雄黄 among their items.
    ASSERT_EQ(parsed.formulas[1].ingredients.size(), 1u);
    EXPECT_EQ(parsed.formulas[1].ingredients[0].name, "雄黄");
}

TEST(ClauseLayout, ReadsAClauseThatNamesTheFormulaWithinOneCharacterOrSendsTheReaderBelow) {
    const std::string book =
        "　太陽病其證備身體強几几然脉反沉遲此爲痓括樓¶\n"
        "　桂枝湯主之¶\n"
        "　　　　　括蔞桂枝湯方¶\n"
        "　　　　　　括蔞根(二/兩)桂枝(三/兩)¶\n"
        "　　　　右二味以水九升¶\n"
        "　太陽中熱者暍是也汗出惡寒身熱而渇白虎加人參¶\n"
        "　湯主之¶\n"
        "　　　　　白虎人參湯方¶\n"
        "　　　　　　知母(六/兩)石膏(一/斤)¶\n"
        "　　　　右二味以水一斗¶\n"
        "　百合病吐之後者用後方主之¶\n"
        "　　　　　百合雞子湯方¶\n"
        "　　　　　　百合(七/枚)雞子黃(一/枚)¶\n"
        "　　　　右二味以水二升¶\n"
        "　發汗後臍下悸者欲作賁豚茯苓桂枝甘草大棗湯主¶\n"
        "　之　茯苓桂枝甘草大棗湯方¶\n"
        "　　　　　　茯苓(半/斤)甘草(二两/炙)¶\n"
        "　　　　右四味以甘爛水一斗(甘爛水法/取水二斗)¶\n"
        "(置大盆内以杓揚之水上有/珠子五六十顆相逐取用之)¶\n"
        "　下血先血後便此近血也赤小豆散主之(方見孤/惑中)¶\n"
        "　心氣不足吐血衂血冝用後湯¶\n"
        "　　　　　瀉心湯方¶\n"
        "　　　　　　大黄(二/两)黄連(一/两)¶\n"
        "　　　　右三味以水三升¶\n"
        "　胸痹心中痞氣結在胸枳實薤白桂枝湯主之人參湯亦¶\n"
        "　主之¶\n"
        "　　　　　枳實薤白桂枝湯方¶\n"
        "　　　　　　枳實(四/枚)薤白(半/斤)¶\n"
        "　　　　右二味以水五升¶\n"
        "　　　　　人參湯方¶\n"
        "　　　　　　人參　甘草(各三/两)¶\n"
        "　　　　右二味以水八升¶\n"
        "　目赤如鳩眼若能食者膿已成也赤豆當歸散主之¶\n"
        "　　　　　赤小豆當歸散方¶\n"
        "　　　　　　赤小豆(三/升)當歸(十/两)¶\n"
        "　　　　右二味杵爲散¶\n";
    const auto parsed = parseAs(book, "KR3e0007");
    // Eight names are followed by items. The clause on 赤小豆散 just sends the reader elsewhere in a
    // note and adds no formula.
    ASSERT_EQ(parsed.formulas.size(), 8u) << reasonsOf(parsed);
    // The clause names no formula but says 後湯, so it belongs to the name that comes next. 冝用 is
    // cut with it.
    EXPECT_EQ(parsed.formulas[4].indication, "心气不足吐血衄血");
    EXPECT_EQ(parsed.formulas[5].indication, "胸痹心中痞气结在胸");
    // One clause prescribes two formulas, the second with 亦主之, so both receive the same signs. The
    // text ends before the first of the two names.
    EXPECT_EQ(parsed.formulas[6].indication, "胸痹心中痞气结在胸");
    // The clause leaves out 小 from the middle of the name, one character of difference, and still
    // counts as a match.
    EXPECT_EQ(parsed.formulas[7].indication, "目赤如鸠眼若能食者脓已成也");
    EXPECT_EQ(parsed.formulas[0].indication, "太阳病其证备身体强几几然脉反沉迟此为痓");
    // The name follows on the line that holds the last character of the clause, 之, after a space,
    // and not on a line of its own.
    EXPECT_EQ(parsed.formulas[3].name, "茯苓桂枝甘草大枣汤");
    EXPECT_EQ(parsed.formulas[3].indication, "发汗后脐下悸者欲作贲豚");
    // The note is closed at the line's end and opened again at the margin below. The result has
    // one pair of brackets around the joined text.
    EXPECT_EQ(parsed.formulas[3].usage,
              "右四味以甘烂水一斗（甘烂水法取水二斗置大盆内以杓扬之水上有珠子五六十颗相逐取用之）");
    EXPECT_EQ(parsed.formulas[1].indication, "太阳中热者暍是也汗出恶寒身热而渴");
    // 後方 stands for the name below, so 用後方主之 is cut and the signs remain.
    EXPECT_EQ(parsed.formulas[2].indication, "百合病吐之后者");
}

TEST(ClauseLayout, ReadsAFormulaToldAsAChangeOfAnotherOverItsFullLines) {
    const std::string book =
        "桂枝加厚朴杏子湯方¶\n"
        "　於桂枝湯方内加厚朴二兩杏仁五十箇去皮¶\n"
        "　尖餘依前法¶\n"
        "桂枝去芍藥湯方¶\n"
        "　於桂枝湯方内去芍藥餘依前法¶\n"
        "黄芩湯方¶\n"
        "　　黄芩(三/兩)芍藥(二/兩)甘草(二/兩)¶\n"
        "右三味以水一斗煑取三升去滓温服一升日再¶\n"
        "夜一服右三味以水一斗煑取三升去滓温服一¶\n";
    const auto parsed = parseAs(book, "KR3e0008");
    // The first two formulas are compared; 黄芩湯 follows them as an ordinary formula with a list and
    // full usage lines.
    ASSERT_GE(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    // The sentence goes on over the line end, 去皮|尖, and has to be joined before it is cut at 餘依前法.
    // What comes before the cut is one item, with the added drugs left inside it.
    EXPECT_EQ(drugsOf(parsed.formulas[0]),
              std::vector<std::string>{"于桂枝汤方内加厚朴二两杏仁五十个去皮尖"});
    EXPECT_EQ(parsed.formulas[0].usage, "余依前法");
    EXPECT_EQ(drugsOf(parsed.formulas[1]), std::vector<std::string>{"于桂枝汤方内去芍药"});
    EXPECT_EQ(parsed.formulas[1].usage, "余依前法");
}

TEST(ClauseLayout, ReadsTheChangesAfterTheUsageUpToTheNextClause) {
    const std::string book =
        "小柴胡湯方¶\n"
        "　　柴胡(半/斤)黄芩(三/兩)人參(三/兩)¶\n"
        "右三味以水一斗二升煑取六升去滓再煎取三¶\n"
        "升温服一升日三服¶\n"
        "　後加减法¶\n"
        "若胸中煩而不嘔去半夏人參加括蔞實一枚¶\n"
        "　胸中煩而不嘔熱聚而氣不逆也¶\n"
        "悸者加桂枝伍分¶\n"
        "血弱氣盡腠理開邪氣因入與正氣相搏結於脇¶\n"
        "下小柴胡湯主之¶\n"
        "黄芩湯方¶\n"
        "　　黄芩(三/兩)芍藥(二/兩)甘草(二/兩)¶\n"
        "右三味以水一斗煑取三升去滓温服一升日再¶\n"
        "夜一服若嘔者加半夏半升¶\n";
    const auto parsed = parseAs(book, "KR3e0008");
    ASSERT_EQ(parsed.formulas.size(), 2u) << reasonsOf(parsed);
    EXPECT_EQ(parsed.formulas[0].usage, "右三味以水一斗二升煮取六升去滓再煎取三升温服一升日三服");
    // The heading 後加减法 is dropped and the changes below it make one string. The commentary set one
    // step in is put in brackets at its place between them. 血弱氣盡 opens a clause that runs to
    // 小柴胡湯主之, so the changes end before it.
    EXPECT_EQ(
        parsed.formulas[0].modifications,
        std::vector<std::string>{
            "若胸中烦而不呕去半夏人参加栝蒌实一枚（胸中烦而不呕热聚而气不逆也）悸者加桂枝五分"});
    EXPECT_EQ(parsed.formulas[1].usage, "右三味以水一斗煮取三升去滓温服一升日再夜一服");
    // No heading announces this change. It starts in the middle of a usage line, at 若, right after
    // the last dose.
    EXPECT_EQ(parsed.formulas[1].modifications, std::vector<std::string>{"若呕者加半夏半升"});
}
