#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace db {

class NgramRows;

// Registers two table-valued functions over the rows of a search index on the connection; the
// rows outlive every statement of the connection.
//   ngram_search(query [, excluded]) → rowkey: the ascending keys of the rows whose texts hold
//       every term of `query` in one of its forms, as LIKE '%form%' finds it, less the rows that
//       `excluded` finds;
//   ngram_count(query [, excluded]) → total: how many rows that is.
// Longer forms are verified against the table's texts, so the rows are exactly LIKE's.
inline constexpr char kNgramSearch[] = "ngram_search";
inline constexpr char kNgramSearchResult[] = "rowkey";
inline constexpr char kNgramSearchQuery[] = "query";

void registerNgramSearch(sqlite3* db, NgramRows& rows);

// The query text for ngram_search: every term must be found, each in any of its forms (valid
// UTF-8 without wildcards; '%' and '_' are matched as themselves).
std::string encodeNgramSearch(const std::vector<std::vector<std::string>>& terms);

}  // namespace db
