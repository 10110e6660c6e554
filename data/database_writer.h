#pragma once

#include <string>
#include <vector>

#include "remedy_record.h"

namespace remedies {

// Writes the records as table data (编号 from 1 in order) into a new SQLite file at `output`,
// through a partial file renamed at the end, and `output`.sources: where each record was read.
void writeDatabase(const std::vector<Record>& records, const std::string& output);

}  // namespace remedies
