/*
 * Pins the exact output of three text builders that need no window: the status line, a remedy's
 * displayed text and the web address that carries the version. Where a table is used, the failing
 * input is printed with the mismatch.
 */
#include <gtest/gtest.h>

#include "link_address.h"
#include "remedy_text.h"
#include "status_texts.h"

namespace {

TEST(StatusTexts, SayTheCounts) {
    EXPECT_EQ(listingStatus(8019), QStringLiteral("共8019条信息"));
    EXPECT_EQ(searchStatus(QStringLiteral("人参"), 0),
              QStringLiteral("关于人参的信息,共搜索到0条"));
}

TEST(RemedyText, OneSectionPerLine) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"N【来源】A【组成】B", "N\r\n【来源】A\r\n【组成】B"},
        {"N【支持】#X", "N\r\n【支持】X"},
        {"【来源】A", "\r\n【来源】A"},
        {"", ""},
        {"只有名字没有分段", "只有名字没有分段"},
        {"N【【】", "N\r\n【\r\n【】"},
        {"#a#b#", "ab"},
    };
    // A break goes before a 【 even when nothing precedes it, and # is dropped: "#a#b#" becomes
    // "ab".
    for (const auto& c : cases)
        EXPECT_EQ(remedyDisplayText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown))
            << c.stored;
}

TEST(LinkAddress, TheVersionChangesOnlyTheQueryValue) {
    const struct {
        const char* version;
        const char* address;
    } cases[] = {
        {"1.0.20100330", "http://www.ombrelin.example/?qq=Tosvarin1.0.20100330"},
        {"", "http://www.ombrelin.example/?qq=Tosvarin"},
        {"1 #frag/../x&y=z",
         "http://www.ombrelin.example/?qq=Tosvarin1%20%23frag%2F..%2Fx%26y%3Dz"},
        {"@evil.example:80/", "http://www.ombrelin.example/?qq=Tosvarin%40evil.example%3A80%2F"},
        {"版本", "http://www.ombrelin.example/?qq=Tosvarin%E7%89%88%E6%9C%AC"},
    };
    for (const auto& c : cases) {
        const QUrl url =
            linkAddress(QStringLiteral("www.ombrelin.example"), QString::fromUtf8(c.version));
        // The whole address shows the escaping, such as @ as %40; the checks after it show that
        // the version stays inside the query.
        EXPECT_EQ(url.toEncoded(), QByteArray(c.address)) << c.version;
        EXPECT_EQ(url.host(), QStringLiteral("www.ombrelin.example"));
        EXPECT_EQ(url.path(), QStringLiteral("/"));
        EXPECT_FALSE(url.hasFragment());
    }
}

}  // namespace
