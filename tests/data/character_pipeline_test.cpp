#include <gtest/gtest.h>

#include <string>

#include "simplifier.h"

namespace {

const remedies::Simplifier& pipeline() {
    static const remedies::Simplifier simplify(remedies::CharacterTables::inFolder(FIXTURES));
    return simplify;
}

TEST(CharacterPipeline, TurnsTheBooksCharactersIntoPlainSimplifiedOnes) {
    const struct {
        const char* book;
        const char* plain;
    } cases[] = {
        {"當歸湯", "当归汤"},           // OpenCC t2s
        {"栝&KR0001;根", "栝蒌根"},     // a code, then t2s
        {"&KR0002;蟲", "□虫"},          // a code with no counterpart
        {"[病-丙+(穩-禾)]疹", "瘾疹"},  // a composed glyph
        {"&KR9999;", "□"},              // a code the table lacks
        {"丼草丼水", "甘草井水"},       // words before characters
        {"碙砂", "硇砂"},               // outside GBK: the modern form
        {"芎藭", "芎藭"},               // outside GBK without one: the book's own
        {"㕮咀", "㕮咀"},               // no GBK spelling, allowed
        {"\xef\xa4\x87甲", "龟甲"},     // U+F907, a compatibility ideograph: NFC first
    };
    for (const auto& c : cases) EXPECT_EQ(pipeline()(c.book), c.plain) << c.book;
}

TEST(CharacterPipeline, CountsWhatItCouldNotMakePlain) {
    const remedies::Simplifier simplify(remedies::CharacterTables::inFolder(FIXTURES));
    simplify("&KR0002;芎藭&KR0002;");
    EXPECT_EQ(simplify.tally().unresolvedCodes.at("&KR0002;"), 2);
    EXPECT_EQ(simplify.tally().keptBookCharacters.at("藭"), 1);
}

TEST(CharacterPipeline, KnowsWhatTheWindowMayShow) {
    EXPECT_TRUE(pipeline().isPlain("汤"));
    EXPECT_TRUE(pipeline().isPlain("㕮"));
    EXPECT_FALSE(pipeline().isPlain("\xf0\xa5\x90\xbb"));
}

}  // namespace
