#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace db {

class NgramIndex;

// Registers two table-valued functions over `index` on the connection; the index outlives it.
//   ngram_search(query [, excluded]) → rowkey: the ascending keys of the rows whose texts hold
//       every term of `query` in one of its forms, as LIKE '%form%' finds it, less the rows that
//       `excluded` finds;
//   ngram_count(query [, excluded]) → total: how many rows that is.
// Longer forms are verified against the table's texts, so the rows are exactly LIKE's.
void registerNgramSearch(sqlite3* db, const NgramIndex& index);

// The query text for ngram_search: every term must be found, each in any of its forms (valid
// UTF-8 without wildcards; '%' and '_' are matched as themselves).
std::string encodeNgramSearch(const std::vector<std::vector<std::string>>& terms);

}  // namespace db
