// The byte search that verifies the index's candidates, against the standard library's.
#include "db/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// A small alphabet makes near misses everywhere, across every boundary of the sixteen places
// tried at once and in the tail after them.
TEST(ByteSearch, findsWhatTheStandardFindFinds) {
    std::mt19937 random(1231);
    const std::string alphabet = "ab\xE4\xB8\x80";
    for (int n = 0; n < 20000; ++n) {
        std::string text(random() % 70, ' '), sought(1 + random() % 20, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        for (char& c : sought) c = alphabet[random() % alphabet.size()];
        if (random() % 2 && text.size() >= sought.size())
            text.replace(random() % (text.size() - sought.size() + 1), sought.size(), sought);
        EXPECT_EQ(db::holdsBytes(text, sought), text.find(sought) != std::string::npos)
            << text << " / " << sought;
    }
}

TEST(ByteSearch, findsCjkAtTheStartTheEndAndAcrossSixteenBytes) {
    const std::string text = "黄芪一两当归二两，右为末每服三钱水一盏入生姜半分";
    for (const char* sought : {"黄芪", "黄", "生姜半分", "分", "二两，右为末每服", "末每服三"})
        EXPECT_TRUE(db::holdsBytes(text, sought)) << sought;
    for (const char* sought : {"黄耆", "分分", "钱水一盏入生姜半分。", "\xFF"})
        EXPECT_FALSE(db::holdsBytes(text, sought)) << sought;
}

}  // namespace
