#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace db {

class NgramRows;

// Registers a table-valued function over the rows of a search index on the connection; the rows
// outlive every statement of the connection.
//   ngram_search(query) → rowkey: the ascending keys of the rows whose texts hold every term of
//       `query` in one of its forms, as LIKE '%form%' finds it.
// Longer forms are verified against the table's texts, so the rows are exactly LIKE's.
inline constexpr char kNgramSearch[] = "ngram_search";
inline constexpr char kNgramSearchResult[] = "rowkey";
inline constexpr char kNgramSearchQuery[] = "query";

void registerNgramSearch(sqlite3* db, NgramRows& rows);

using NgramTerms = std::vector<std::vector<std::string>>;

// The query text for ngram_search: every term must be found, each in any of its forms (valid
// UTF-8 without wildcards; '%' and '_' are matched as themselves). Each of `wider` holds forms to
// add to the terms, one list for each term (empty to add none): the search itself ignores them,
// and NgramRows::widerCounts counts how many more rows each of those wider searches would find.
std::string encodeNgramSearch(const NgramTerms& terms, const std::vector<NgramTerms>& wider = {});

}  // namespace db
