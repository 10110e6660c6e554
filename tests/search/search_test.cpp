// The search plan on the real database: folded forms, all terms, other names, and where the
// matches stand in a shown text.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>

#include "book_search.h"
#include "db/statement.h"
#include "match_ranges.h"
#include "other_name_counts.h"
#include "search_fixture.h"

using namespace search_testing;

namespace {

// Keys sort by their number, since as text "10" would come before "9": {"2", "10"} and {"9", "10"}
// give {"2", "9", "10"}. The sort also puts equal keys side by side, which std::unique needs to
// drop them. A key that is not a number makes std::stoll throw.
std::vector<std::string> unionOf(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end(), [](const std::string& x, const std::string& y) {
        return std::stoll(x) < std::stoll(y);
    });
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

// Keeps the order of `a` and does not sort, so `a` must already stand in the order the search is
// expected to give.
std::vector<std::string> intersectionOf(const std::vector<std::string>& a,
                                        const std::vector<std::string>& b) {
    std::vector<std::string> both;
    for (const std::string& key : a)
        if (std::find(b.begin(), b.end(), key) != b.end()) both.push_back(key);
    return both;
}

// The built database with the index built beside it, as the program carries them.
class BuiltSearch : public ::testing::Test {
  protected:
    // The index is read once for the suite, and the string lives until the last test is over, so
    // the span each SetUp hands to its connection stays valid throughout the test.
    static void SetUpTestSuite() {
        std::ifstream in(BUILT_SEARCH_INDEX, std::ios::binary);
        index_ =
            new std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void TearDownTestSuite() { delete index_; }
    void SetUp() override {
        connection_.setConnectionString("Data Source=" + db::quoteConnectionValue(BUILT_DATABASE));
        connection_.setSearchIndex(std::as_bytes(std::span(index_->data(), index_->size())));
        engine_ = {true, connection_.likePatternLimit()};
    }
    std::vector<std::string> like(const std::string& form) {
        return likeRows(connection_.handle(), '%' + form + '%');
    }
    // As the handler counts them: right after the search itself.
    std::vector<int> countsOf(const search::SearchPlan& plan, const search::Engine& engine) {
        // The keys are dropped: the run itself is wanted, so that counting starts from the same
        // last search whatever the test ran before.
        rowsOf(query_, plan.statement);
        return search::countOtherNames(connection_, planner_, plan, engine);
    }
    // Shares query_ with countsOf, so each call replaces the search that ran last. Inside the
    // class the plain name `search` means this method, while `search::` still names the namespace.
    std::vector<std::string> search(const std::string& keyword) {
        return rowsOf(query_, planner_.plan(keyword, engine_).statement);
    }

    static inline std::string* index_ = nullptr;
    db::Connection connection_;
    // Declared after connection_, so it is built on a finished connection and destroyed before it.
    db::Query query_{connection_};
    search::Engine engine_;
    const search::SearchPlanner& planner_ = search::bookSearchPlanner();
};

// The last form of a term is the folded one. 乾 alone folds to 干 but 乾坤 stays as it is; there both
// LIKE lists are the same and unionOf reduces them to one.
TEST_F(BuiltSearch, aTraditionalKeywordFindsItsTypedAndItsFoldedForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"當歸", "当归"}, {"黃芪", "黄芪"}, {"桂枝湯", "桂枝汤"}, {"乾", "干"}, {"乾坤", "乾坤"}};
    for (const auto& [typed, folded] : cases) {
        const search::SearchPlan plan = planner_.plan(typed, engine_);
        ASSERT_EQ(plan.terms.size(), 1u);
        EXPECT_EQ(plan.terms[0].back(), folded) << typed;
        EXPECT_EQ(search(typed), unionOf(like(typed), like(folded))) << typed;
    }
    // Two empty lists would also compare equal above, so one keyword must really find rows.
    EXPECT_FALSE(search("當歸").empty());
    EXPECT_EQ(planner_.plan("当归", engine_).terms, (search::Terms{{"当归"}}));
}

TEST_F(BuiltSearch, termsBetweenSpacesMustAllBeFound) {
    EXPECT_EQ(search("黄芪 当归"), intersectionOf(like("黄芪"), like("当归")));
    // The separators here are a full-width space, two plain spaces and a trailing one; none of
    // them may add an empty term.
    EXPECT_EQ(search("桂枝　芍药  甘草 "),
              intersectionOf(intersectionOf(like("桂枝"), like("芍药")), like("甘草")));
    // Forms of one term widen the result, terms narrow it: the union is taken within each term,
    // then the intersection across them.
    EXPECT_EQ(search("黃芪 當歸"), intersectionOf(unionOf(like("黃芪"), like("黄芪")),
                                                  unionOf(like("當歸"), like("当归"))));
    EXPECT_FALSE(search("黄芪 当归").empty());
}

TEST_F(BuiltSearch, theOtherNamesCountWhatTheirFormsFindBeyondTheRowsShown) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"黄芪", {"黄耆"}},
        {"瓜蒌", {"栝楼", "栝蒌", "瓜楼"}},
        {"山药", {"薯蓣", "署预"}},
        {"黄芪建中汤", {"黄耆建中汤"}},
        {"苏合香丸", {"苏合香圆"}}};
    for (const auto& [keyword, others] : cases) {
        const search::SearchPlan plan = planner_.plan(keyword, engine_);
        const search::OtherNames found =
            planner_.otherNames(plan, engine_, countsOf(plan, engine_));
        std::vector<std::string> all = like(keyword);
        std::vector<std::string> contributing;
        for (const std::string& other : others) {
            all = unionOf(all, like(other));
            // Each name is measured against the keyword's rows alone, not the running union. If
            // the keyword finds {1, 2} and two other names both find {3}, both names are listed
            // but extraRows is 1.
            if (unionOf(like(keyword), like(other)).size() > like(keyword).size())
                contributing.push_back(other);
        }
        EXPECT_EQ(found.extraRows, static_cast<int>(all.size() - like(keyword).size())) << keyword;
        EXPECT_EQ(found.names, contributing) << keyword;
        if (found.extraRows > 0) {
            EXPECT_EQ(rowsOf(query_, found.widened.statement), all) << keyword;
        }
    }
}

TEST_F(BuiltSearch, theScanGivesWhatTheIndexGives) {
    const search::Engine scan{false, engine_.likeLimit};
    // Other names beside other terms are counted from the index's lists alone where each term
    // has one form the index answers exactly: two or three lists, the widened term anywhere.
    for (const char* keyword :
         {"黄芪 当归", "當歸", "芪", "苏合香丸", "当归 黄芪 甘草", "人参 山药", "瓜蒌 甘草",
          "黃芪 當歸", "汤 黄芪", "瓜蒌", "山药", "黃芪建中湯"}) {
        // Both sides run on the same query_, which works in either order because rowsOf copies the
        // keys out before returning.
        EXPECT_EQ(rowsOf(query_, planner_.plan(keyword, scan).statement), search(keyword))
            << keyword;
        const search::SearchPlan indexed = planner_.plan(keyword, engine_),
                                 scanned = planner_.plan(keyword, scan);
        EXPECT_EQ(countsOf(indexed, engine_), countsOf(scanned, scan)) << keyword;
    }
}

TEST_F(BuiltSearch, theOtherNamesAreCountedAlikeWhateverRanBefore) {
    // Counted beside the rows of the search that just ran, or, after another search, beside its
    // own rows found anew.
    for (const char* keyword : {"黄芪", "瓜蒌", "黄芪 当归", "苏合香丸"}) {
        const search::SearchPlan plan = planner_.plan(keyword, engine_);
        const std::vector<int> afterItsSearch = countsOf(plan, engine_);
        // Without this, counts that were empty every time would pass the comparisons below.
        EXPECT_FALSE(afterItsSearch.empty()) << keyword;
        search("当归");
        EXPECT_EQ(search::countOtherNames(connection_, planner_, plan, engine_), afterItsSearch)
            << keyword;
        // Counted a second time with no search in between, so a count must not disturb what the
        // next one relies on.
        EXPECT_EQ(search::countOtherNames(connection_, planner_, plan, engine_), afterItsSearch)
            << keyword;
    }
}

// Stored text must already be in folded form: a character that folding replaces would be missed by
// a keyword typed in its folded form.
TEST_F(BuiltSearch, foldingAStoredTextChangesNothing) {
    db::Statement rows(connection_.handle(), "SELECT 标题, 内容 FROM data");
    int changed = 0;
    while (rows.step()) {
        for (int c = 0; c < 2; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), c));
            // The counter goes up only for a text that differs, and goes on past the five that are
            // printed: eight changed texts give five messages and a final count of 8.
            if (text != nullptr && search::foldLikeTheBooks(text) != text && ++changed <= 5)
                ADD_FAILURE() << "folding changes " << text;
        }
    }
    EXPECT_EQ(changed, 0);
}

TEST(AliasTable, eachListedNameInsideTheTermIsReplacedByItsOtherNames) {
    const search::AliasTable& aliases = search::herbAliases();
    using Forms = std::vector<std::string>;
    EXPECT_EQ(aliases.otherForms("黄芪建中汤"), Forms{"黄耆建中汤"});
    EXPECT_EQ(aliases.otherForms("黄耆"), Forms{"黄芪"});
    EXPECT_EQ(aliases.otherForms("苏合香丸"), Forms{"苏合香圆"});
    EXPECT_EQ(aliases.otherForms("丸"), Forms{});  // a formula name, not the word alone
    EXPECT_EQ(aliases.otherForms("瓜蒌"), (Forms{"栝楼", "栝蒌", "瓜楼"}));
    // Any name of a group leads to all the others, in the table's order with the typed one left
    // out.
    EXPECT_EQ(aliases.otherForms("栝楼"), (Forms{"瓜蒌", "栝蒌", "瓜楼"}));
    // 黄芪 has 2 names, 瓜蒌 4 and the ending 丸 2, so 2 × 4 × 2 = 16 combinations, less the typed one,
    // leave 15. The last place varies fastest, and each place starts with the name as typed.
    EXPECT_EQ(aliases.otherForms("黄芪瓜蒌丸"),
              (Forms{"黄芪瓜蒌圆", "黄芪栝楼丸", "黄芪栝楼圆", "黄芪栝蒌丸", "黄芪栝蒌圆",
                     "黄芪瓜楼丸", "黄芪瓜楼圆", "黄耆瓜蒌丸", "黄耆瓜蒌圆", "黄耆栝楼丸",
                     "黄耆栝楼圆", "黄耆栝蒌丸", "黄耆栝蒌圆", "黄耆瓜楼丸", "黄耆瓜楼圆"}));
    EXPECT_EQ(aliases.otherForms("当归"), Forms{});
}

TEST(AliasTable, differentHerbsAreNeverMerged) {
    const search::AliasTable& aliases = search::herbAliases();
    const std::pair<const char*, const char*> apart[] = {
        {"枳实", "枳壳"},     {"赤芍", "白芍"},     {"苍术", "白术"},   {"羌活", "独活"},
        {"干姜", "生姜"},     {"桂枝", "肉桂"},     {"川乌", "草乌"},   {"青皮", "陈皮"},
        {"生地黄", "熟地黄"}, {"白豆蔻", "肉豆蔻"}, {"麻黄", "麻黄根"}, {"川贝母", "浙贝母"},
        {"天冬", "麦冬"},     {"黄芩", "黄连"},     {"人参", "党参"},   {"龙脑薄荷", "冰片"},
        {"火麻仁", "胡麻仁"}, {"南沙参", "北沙参"}, {"白芍", "芍药"},   {"橘红", "陈皮"}};
    for (const auto& [a, b] : apart) {
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
            // Looks for the other herb anywhere in the form, not just for equality, so a longer
            // name containing it fails too. A herb without other forms passes with nothing to
            // check.
            for (const std::string& form : aliases.otherForms(from))
                EXPECT_EQ(form.find(to), std::string::npos) << from << " → " << form;
        }
    }
}

TEST(AliasTable, aMalformedLineIsRefusedWithItsNumber) {
    // In turn: two fields instead of three, both names run together in one field, a ~ on one side
    // only, and a name paired with itself.
    for (const char* table :
         {"黄芪\t黄耆\n", "黄芪黄耆\t来源\n", "~丸\t圆\t来源\n", "黄芪\t黄芪\t同名\n"}) {
        try {
            search::AliasTable{std::string("# comment\n") + table};
            ADD_FAILURE() << table;
        } catch (const std::runtime_error& failure) {
            EXPECT_NE(std::string(failure.what()).find("line 2"), std::string::npos)
                << failure.what();
        }
    }
}

TEST(Terms, spacesSplitAKeywordAndSpacesAloneAreOneTerm) {
    using Terms = std::vector<std::string>;
    EXPECT_EQ(search::termsOf("黄芪 当归"), (Terms{"黄芪", "当归"}));
    EXPECT_EQ(search::termsOf("  黄芪　　当归 "), (Terms{"黄芪", "当归"}));
    EXPECT_EQ(search::termsOf("黄芪"), Terms{"黄芪"});
    // A keyword of spaces alone is kept exactly as typed, so the list of terms is not empty.
    EXPECT_EQ(search::termsOf(" "), Terms{" "});
    EXPECT_EQ(search::termsOf("　 "), Terms{"　 "});
}

TEST(MatchRanges, everyOccurrenceAsLaidOutOverlappingOnesToo) {
    using Ranges = QList<search::TextRange>;
    // Laid out: "黄芪汤\n【组成】黄芪\n【主治】虚黄芪"
    const QString text = QStringLiteral("黄芪汤【组成】黄芪【主治】虚黄芪");
    EXPECT_EQ(search::matchRanges(text, {QStringLiteral("黄芪")}),
              (Ranges{{0, 2}, {8, 2}, {16, 2}}));
    // Positions count the inserted breaks: 组成 starts at 4 in the stored text and at 5 once a break
    // stands before 【组成】.
    EXPECT_EQ(search::matchRanges(text, {QStringLiteral("组成")}), (Ranges{{5, 2}}));
    EXPECT_EQ(search::matchRanges(text, {QStringLiteral("汤【组")}),
              (Ranges{{2, 4}}));  // across the break
    EXPECT_EQ(search::matchRanges(QStringLiteral("AaAa"), {QStringLiteral("aa")}),
              (Ranges{{0, 2}, {1, 2}, {2, 2}}));
    // The break before 【 adds one place and the dropped # takes one away, so 网 stays at 6.
    EXPECT_EQ(search::matchRanges(QStringLiteral("甲【支持】#网 x"), {QStringLiteral("网")}),
              (Ranges{{6, 1}}));
    // Laid out this is "甲\n【支持】网": the three characters searched for cover only two shown ones,
    // from 5 on.
    EXPECT_EQ(search::matchRanges(QStringLiteral("甲【支持】#网"), {QStringLiteral("】#网")}),
              (Ranges{{5, 2}}));
    // Ranges come sorted by start, not by the order of the terms, and the 芪 inside 黄芪 keeps a
    // range of its own instead of being merged.
    EXPECT_EQ(search::matchRanges(text, {QStringLiteral("芪"), QStringLiteral("黄芪")}),
              (Ranges{{0, 2}, {1, 1}, {8, 2}, {9, 1}, {16, 2}, {17, 1}}));
    EXPECT_EQ(search::matchRanges(QStringLiteral("É"), {QStringLiteral("é")}),
              Ranges{});  // ASCII only, as LIKE
    EXPECT_EQ(search::matchRanges(text, {}), Ranges{});
}

}  // namespace
