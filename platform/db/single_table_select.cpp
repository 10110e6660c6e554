/*
 * Decides from the text alone whether a statement is a SELECT from one table, and notes which of
 * its features matter to a caller that wants to rewrite it. The text is first cut into tokens,
 * which are then read once from left to right: the result terms, the FROM, the table with its
 * alias, and the clauses after it. A shape that is not recognised gives an empty result instead of
 * a guess. Names are not looked up, so whether the table or its columns exist is for the caller to
 * find out.
 */
#include "single_table_select.h"

#include <strings.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace db {
namespace {

// The text is a view into the caller's SQL, so tokens must not outlive it.
struct Token {
    enum class Kind { Word, QuotedName, Literal, Variable, Punct };
    Kind kind;
    std::string_view text;  // a quoted name without its quotes, escapes still doubled
    std::size_t offset;
    char closingQuote = 0;  // for a quoted name: the quote whose doubling is an escape
};

// Bytes from 0x80 up count as letters, which keeps UTF-8 names whole. The parameter is unsigned
// because a plain char may be negative there.
bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

// Splits the text into tokens up to its end or the first ';'. Empty when a string, a quoted
// name or a comment is left open, so that nothing half-read is ever trusted.
std::optional<std::vector<Token>> tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    // The end of a run closed by `quote`, where a doubled quote stands for itself.
    auto closeQuoted = [&](std::size_t from, char quote,
                           bool doubling) -> std::optional<std::size_t> {
        for (std::size_t j = from; j < n; ++j) {
            if (sql[j] != quote) continue;
            // In 'it''s' the pair in the middle is stepped over and the run ends at the last
            // quote.
            if (doubling && j + 1 < n && sql[j + 1] == quote) {
                ++j;
                continue;
            }
            return j;
        }
        return std::nullopt;
    };
    while (i < n) {
        const auto c = static_cast<unsigned char>(sql[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            // A line comment may end with the text, unlike a block comment, which must be closed.
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? n : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            const std::size_t end = sql.find("*/", i + 2);
            if (end == std::string_view::npos) return std::nullopt;
            i = end + 2;
        } else if (c == '\'') {
            const auto end = closeQuoted(i + 1, '\'', true);
            if (!end) return std::nullopt;
            tokens.push_back({Token::Kind::Literal, sql.substr(i, *end + 1 - i), i});
            i = *end + 1;
        } else if (c == '"' || c == '`' || c == '[') {
            const char quote = c == '[' ? ']' : static_cast<char>(c);
            // Brackets know no doubling: the name ends at the first ']'. The zero stored as its
            // closing quote tells unquoted to take the text as it is.
            const auto end = closeQuoted(i + 1, quote, c != '[');
            if (!end) return std::nullopt;
            tokens.push_back({Token::Kind::QuotedName, sql.substr(i + 1, *end - i - 1), i,
                              c == '[' ? '\0' : quote});
            i = *end + 1;
        } else if ((c >= '0' && c <= '9') ||
                   (c == '.' && i + 1 < n && sql[i + 1] >= '0' && sql[i + 1] <= '9')) {
            // Takes suffixes and exponents along, so 0x1F and 1.5e3 are one token each. A signed
            // exponent is split: 1e+5 gives 1e, + and 5.
            std::size_t j = i + 1;
            while (j < n && (isWordByte(sql[j]) || sql[j] == '.')) ++j;
            tokens.push_back({Token::Kind::Literal, sql.substr(i, j - i), i});
            i = j;
        } else if (c == '?' || c == ':' || c == '@' || c == '$') {
            // This branch must come before the one for words, since '$' is a word byte too.
            std::size_t j = i + 1;
            while (j < n && isWordByte(sql[j])) ++j;
            tokens.push_back({Token::Kind::Variable, sql.substr(i, j - i), i});
            i = j;
        } else if (isWordByte(c)) {
            std::size_t j = i + 1;
            while (j < n && isWordByte(sql[j])) ++j;
            // x'…' is a blob literal, not a name followed by a string.
            if (j == i + 1 && (c == 'x' || c == 'X') && j < n && sql[j] == '\'') {
                const auto end = closeQuoted(j + 1, '\'', true);
                if (!end) return std::nullopt;
                tokens.push_back({Token::Kind::Literal, sql.substr(i, *end + 1 - i), i});
                i = *end + 1;
                continue;
            }
            tokens.push_back({Token::Kind::Word, sql.substr(i, j - i), i});
            i = j;
        } else if (c == ';') {
            break;
        } else {
            // Operators are cut into single bytes, so <= becomes two tokens.
            tokens.push_back({Token::Kind::Punct, sql.substr(i, 1), i});
            ++i;
        }
    }
    return tokens;
}

// A quoted name never matches, so a column called "from" is not taken for the keyword. The sizes
// are compared first because the token's text has no terminating zero.
bool isWord(const Token& token, const char* keyword) {
    return token.kind == Token::Kind::Word && token.text.size() == std::strlen(keyword) &&
           strncasecmp(token.text.data(), keyword, token.text.size()) == 0;
}

bool isPunct(const Token& token, char c) {
    return token.kind == Token::Kind::Punct && token.text[0] == c;
}

// Keywords pass as names here; where one would be mistaken for a name, the caller has to test for
// it first.
bool isName(const Token& token) {
    return token.kind == Token::Kind::Word || token.kind == Token::Kind::QuotedName;
}

// A closing quote inside the text is the first of a pair, or tokenize would have ended the name
// there. It is copied and its twin skipped: a""b becomes a"b.
std::string unquoted(const Token& token) {
    if (token.closingQuote == 0) return std::string(token.text);
    std::string name;
    for (std::size_t i = 0; i < token.text.size(); ++i) {
        name += token.text[i];
        if (token.text[i] == token.closingQuote) ++i;
    }
    return name;
}

// What a result term is: plain for a column or a star, renamed when something follows the column's
// name.
struct Term {
    bool plain = false;
    bool renamed = false;
};

// name | name.name | name.name.name, optionally renamed; or * | name.* | name.name.*
Term readTerm(const std::vector<Token>& term) {
    std::size_t i = 0;
    const std::size_t n = term.size();
    for (int part = 0; part < 3 && i < n; ++part) {
        // A star must be the term's last token, as it cannot be renamed.
        if (isPunct(term[i], '*')) return {i + 1 == n, false};
        if (!isName(term[i])) return {};
        ++i;
        if (i < n && isPunct(term[i], '.')) {
            ++i;
            continue;
        }
        break;
    }
    // Catches a name that stops at a dot, and one of too many parts: a.b.c.d leaves the loop after
    // the third dot.
    if (i == 0 || isPunct(term[i - 1], '.')) return {};
    if (i == n) return {true, false};
    if (isWord(term[i], "AS")) ++i;
    // Exactly one name may remain. For a + b two tokens are left, so the term is not plain.
    return {i + 1 == n && isName(term[i]), true};
}

// The numbered parameter ?N, N from 1 up; 0 for any other variable.
int parameterNumber(const Token& token) {
    if (token.kind != Token::Kind::Variable || token.text.size() < 2 || token.text[0] != '?')
        return 0;
    int number = 0;
    const char* end = token.text.data() + token.text.size();
    const auto [stop, error] = std::from_chars(token.text.data() + 1, end, number);
    return error == std::errc() && stop == end && number > 0 ? number : 0;
}

// WHERE column IN ( SELECT result FROM source WHERE argument = ?N ), from `at` to the end.
std::optional<SingleTableSelect::KeyInSelect> readKeyIn(const std::vector<Token>& t,
                                                        std::size_t at) {
    // The pattern has exactly 13 tokens, so a further condition, an ORDER BY or a name with its
    // schema rules it out. The test also makes w[0] to w[12] valid. It needs at to be no greater
    // than the number of tokens, or the subtraction would wrap.
    if (t.size() - at != 13) return std::nullopt;
    const Token* w = t.data() + at;
    const int parameter = parameterNumber(w[11]);
    if (!isWord(w[0], "WHERE") || !isName(w[1]) || !isWord(w[2], "IN") || !isPunct(w[3], '(') ||
        !isWord(w[4], "SELECT") || !isName(w[5]) || !isWord(w[6], "FROM") || !isName(w[7]) ||
        !isWord(w[8], "WHERE") || !isName(w[9]) || !isPunct(w[10], '=') || parameter == 0 ||
        !isPunct(w[12], ')'))
        return std::nullopt;
    return SingleTableSelect::KeyInSelect{unquoted(w[1]), unquoted(w[5]), unquoted(w[7]),
                                          unquoted(w[9]), parameter};
}

}  // namespace

std::optional<SingleTableSelect> readSingleTableSelect(std::string_view sql) {
    const std::optional<std::vector<Token>> tokens = tokenize(sql);
    if (!tokens) return std::nullopt;
    const std::vector<Token>& t = *tokens;
    const std::size_t n = t.size();
    std::size_t i = 0;
    // Statements that start otherwise, such as WITH or VALUES, end here.
    if (n == 0 || !isWord(t[i++], "SELECT")) return std::nullopt;

    SingleTableSelect shape;
    if (i < n && isWord(t[i], "DISTINCT")) {
        shape.distinct = true;
        ++i;
    } else if (i < n && isWord(t[i], "ALL")) {
        ++i;
    }

    // The result terms, up to the FROM that stands outside every parenthesis.
    shape.plainColumns = true;
    std::vector<Token> term;
    int depth = 0;
    for (;; ++i) {
        if (i == n) return std::nullopt;
        // Commas and FROMs inside parentheses belong to the term: max(a, b), c is two terms, and a
        // sub-select's FROM does not end the list.
        const bool outside = depth == 0;
        if (outside && (isPunct(t[i], ',') || isWord(t[i], "FROM"))) {
            if (term.empty()) return std::nullopt;
            const Term read = readTerm(term);
            // One term that is no plain column settles this for the whole list, but the reading
            // goes on, as the rest of the shape still holds.
            shape.plainColumns = shape.plainColumns && read.plain;
            shape.renamesColumns = shape.renamesColumns || read.renamed;
            term.clear();
            if (isWord(t[i], "FROM")) break;
            continue;
        }
        if (isPunct(t[i], '(')) ++depth;
        if (isPunct(t[i], ')') && --depth < 0) return std::nullopt;
        term.push_back(t[i]);
    }
    // A byte offset into the caller's text, from which the statement can be cut and given another
    // result list.
    shape.fromOffset = t[i++].offset;

    // One table, perhaps with its schema and an alias.
    if (i == n || !isName(t[i])) return std::nullopt;
    shape.table = unquoted(t[i++]);
    if (i < n && isPunct(t[i], '.')) {
        if (++i == n || !isName(t[i])) return std::nullopt;
        // The name before the dot was the schema, so it moves over and the table's name is read
        // after it.
        shape.schema = std::move(shape.table);
        shape.table = unquoted(t[i++]);
    }
    auto isClause = [&](std::size_t at) {
        return isWord(t[at], "WHERE") || isWord(t[at], "ORDER") || isWord(t[at], "LIMIT");
    };
    if (i < n && isWord(t[i], "AS")) {
        if (++i == n || !isName(t[i])) return std::nullopt;
        ++i;
    } else if (i < n && isName(t[i]) && !isClause(i)) {
        // An alias without AS. A clause keyword is a name as well and must not be swallowed as
        // one.
        ++i;
    }
    // Turns away joins, lists of tables and table functions. In FROM a JOIN b the word JOIN is
    // taken for the alias, and the reading then fails at b.
    if (i < n && !isClause(i)) return std::nullopt;
    // Nothing follows the table, so every one of its rows is in the result.
    shape.wholeTable = i == n;
    shape.whereKeyIn = readKeyIn(t, i);

    // The rest may filter, order and limit the rows, but never bring in other rows.
    shape.filterOnly = true;
    depth = 0;
    for (; i < n; ++i) {
        if (isPunct(t[i], '(')) ++depth;
        if (isPunct(t[i], ')') && --depth < 0) return std::nullopt;
        // A sub-select in parentheses may group or combine as it likes, since it only helps to
        // choose among the table's rows. Outside them the same keywords would make rows that are
        // not the table's own.
        if (depth > 0) continue;
        for (const char* keyword : {"UNION", "INTERSECT", "EXCEPT", "GROUP", "HAVING", "WINDOW"})
            if (isWord(t[i], keyword)) return std::nullopt;
        // ORDER and LIMIT keep the shape but clear the flag: WHERE a > 1 leaves it true, WHERE a >
        // 1 LIMIT 5 does not.
        if (isWord(t[i], "ORDER") || isWord(t[i], "LIMIT")) shape.filterOnly = false;
    }
    // A parenthesis left open means the clauses were not read to their end, so nothing is
    // reported.
    if (depth != 0) return std::nullopt;
    return shape;
}

}  // namespace db
