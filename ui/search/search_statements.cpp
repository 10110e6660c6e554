#include "search_statements.h"

#include "db/ngram_search.h"

namespace search::statements {
namespace {

constexpr char kSelectAll[] = "Select * from data where ";
constexpr char kInIndex[] = "编号 in (select rowkey from ngram_search where query = ?";

std::string placeholder(std::size_t number) {
    std::string name = std::to_string(number);
    name.insert(name.begin(), '?');
    return name;
}

// One form: the engine's LIKE below its limit on patterns, ours above it.
std::string formClause(std::size_t number, const std::string& pattern, std::size_t likeLimit) {
    const std::string p = placeholder(number);
    return pattern.size() <= likeLimit
               ? "标题 like " + p + " or 内容 like " + p
               : "unbounded_like(" + p + ", 标题) or unbounded_like(" + p + ", 内容)";
}

// Every term in one of its forms, its patterns appended to `parameters`.
std::string scanPredicate(const Terms& terms, std::size_t likeLimit,
                          std::vector<std::string>& parameters) {
    std::string predicate;
    for (const auto& forms : terms) {
        std::string clause;
        for (const std::string& form : forms) {
            parameters.push_back('%' + form + '%');
            if (!clause.empty()) clause += " or ";
            clause += formClause(parameters.size(), parameters.back(), likeLimit);
        }
        if (!predicate.empty()) predicate += " and ";
        predicate += terms.size() > 1 ? "(" + clause + ")" : clause;
    }
    return predicate;
}

}  // namespace

Statement indexed(const Terms& terms) {
    return {std::string(kSelectAll) + kInIndex + "1)", {db::encodeNgramSearch(terms)}};
}

std::string indexedExtraCounts(const Terms& shown, const std::vector<Terms>& added) {
    return db::encodeNgramSearch(shown, added);
}

Statement scanned(const Terms& terms, std::size_t likeLimit) {
    Statement statement;
    statement.sql = kSelectAll + scanPredicate(terms, likeLimit, statement.parameters);
    return statement;
}

Statement like(const std::string& pattern, std::size_t likeLimit) {
    return {kSelectAll + formClause(1, pattern, likeLimit), {pattern}};
}

Statement scannedExtraCounts(const std::vector<Terms>& widened, const Terms& shown,
                             std::size_t likeLimit) {
    Statement statement;
    for (const Terms& terms : widened) {
        const std::string all = scanPredicate(terms, likeLimit, statement.parameters);
        const std::string already = scanPredicate(shown, likeLimit, statement.parameters);
        if (!statement.sql.empty()) statement.sql += " union all ";
        statement.sql += "Select count(*) from data where (" + all + ") and not (" + already + ")";
    }
    return statement;
}

}  // namespace search::statements
