#include <gtest/gtest.h>

#include "link_address.h"
#include "remedy_text.h"
#include "status_texts.h"

namespace {

TEST(StatusTexts, SayTheCounts) {
    EXPECT_EQ(listingStatus(8019), QStringLiteral("共8019条信息"));
    EXPECT_EQ(searchStatus(QStringLiteral("人参"), 0), QStringLiteral("关于人参的信息,共搜索到0条"));
}

}  // namespace
