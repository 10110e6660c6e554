/*
 * Turns tab-separated text into rows of fields that remember their line numbers. readTable only
 * loads the file's bytes and hands them to parseTable, which does all the splitting and checking,
 * with the path serving as the name in messages.
 */
#include "tsv_table.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace remedies {

std::vector<TableRow> readTable(const std::string& path, std::size_t minimumFields) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return parseTable(content.str(), path, minimumFields);
}

std::vector<TableRow> parseTable(std::string_view content, const std::string& name,
                                 std::size_t minimumFields) {
    const std::string& path = name;
    std::istringstream in{std::string(content)};
    std::vector<TableRow> rows;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Reading is binary, so a CRLF ending leaves its '\r' here. It goes before the empty test,
        // so a blank CRLF line is skipped too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        TableRow row{{}, number};
        // Empty fields are kept: "a\t\tb" gives "a", "", "b", and "a\t" gives "a", "".
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            row.fields.push_back(
                line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (row.fields.size() < minimumFields)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": expected " +
                                     std::to_string(minimumFields) + " tab-separated fields");
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace remedies
