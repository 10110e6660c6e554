#pragma once

#include <string>
#include <vector>

#include "formula_parser.h"

namespace remedies {

struct Record {
    std::string name;     // simplified, before any variant number
    std::string title;    // unique
    std::string content;  // the name, then its sections
    std::string book;
    std::string sourceFile;  // where it was read, for review
    int firstLine = 0;
    int lastLine = 0;
};

// The record of a formula: the name, then only the sections the source has, in the order
// 来源, 异名, 组成, 用法, 主治, 方论.
Record makeRecord(const Formula& formula, const std::string& bookTitle,
                  const std::string& sourceFile);

// Numbers the names that occur more than once, 1, 2, … in book order.
void numberRepeatedTitles(std::vector<Record>& records);

}  // namespace remedies
