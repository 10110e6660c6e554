#pragma once

#include <string>

#include "search_plan.h"

// Every statement the listing and the search run, in one place.
namespace search::statements {

inline constexpr char kListAll[] = "Select * from data";

// The rows of `data` holding every term in one of its forms: through the search index, or by
// reading every text.
Statement indexed(const Terms& terms);
Statement scanned(const Terms& terms, std::size_t likeLimit);
// The plain LIKE of a pattern, as typed: the engine's own below its limit, ours above.
Statement like(const std::string& pattern, std::size_t likeLimit);

// The index's query of how many rows each of `added` (the forms it adds to each term of
// `shown`) finds beyond those of `shown`.
std::string indexedExtraCounts(const Terms& shown, const std::vector<Terms>& added);
// One row for each of `widened`: how many rows it finds that `shown` does not.
Statement scannedExtraCounts(const std::vector<Terms>& widened, const Terms& shown,
                             std::size_t likeLimit);

}  // namespace search::statements
