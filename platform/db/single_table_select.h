#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace db {

// What the text of a SELECT shows about where its result rows come from, read without the
// engine. Only one shape is recognised, and only when every token is understood:
//   SELECT [ALL | DISTINCT] terms FROM [schema.]table [[AS] alias] [WHERE …] [ORDER BY …] [LIMIT …]
// with no compound operator, join, grouping or window anywhere outside parentheses. Every
// result row of such a statement is made from one row of that one table, whatever the WHERE
// holds. Anything else is not recognised, which only costs speed, never a wrong value.
struct SingleTableSelect {
    std::string schema;  // as written, unquoted; empty when not written
    std::string table;   // unquoted
    // Every result term is *, table.*, or a column name: no expression, no sub-select.
    bool plainColumns = false;
    bool renamesColumns = false;  // some term carries an alias
    bool distinct = false;
    // After the table comes at most a WHERE clause: no ORDER BY, no LIMIT.
    bool filterOnly = false;
    // Nothing at all after the table: the rows are all of the table's.
    bool wholeTable = false;
    // The whole WHERE clause, when it is exactly
    //   column IN (SELECT result FROM source WHERE argument = ?N)
    // with bare names and a numbered parameter, and nothing follows it.
    struct KeyInSelect {
        std::string column, result, source, argument;
        int parameter = 0;
    };
    std::optional<KeyInSelect> whereKeyIn;
    // Where the FROM clause starts: a statement with other result columns and the same rows can
    // be made by putting them in front of this.
    std::size_t fromOffset = 0;
};

std::optional<SingleTableSelect> readSingleTableSelect(std::string_view sql);

}  // namespace db
