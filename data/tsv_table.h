#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace remedies {

struct TableRow {
    std::vector<std::string> fields;
    int line = 0;  // 1-based, for messages
};

// The rows of a reviewed TSV table; '#' lines are comments. A row with fewer than
// `minimumFields` fields is an error naming the file and line.
std::vector<TableRow> readTable(const std::string& path, std::size_t minimumFields);
// The same from a table's text; `name` names it in messages.
std::vector<TableRow> parseTable(std::string_view content, const std::string& name,
                                 std::size_t minimumFields);

}  // namespace remedies
