#pragma once

#include "search_plan.h"

namespace search {

// The search planner of this program: keywords folded through the books' own character pipeline,
// other names from the reviewed alias table. Built on first use (the pipeline's dictionaries take
// a moment to load) and kept for the life of the program. Throws std::runtime_error naming the
// cause when a table cannot be read.
const SearchPlanner& bookSearchPlanner();

// A text folded through the books' own character pipeline, as the planner folds a keyword.
std::string foldLikeTheBooks(const std::string& text);

// The alias table the program carries.
const AliasTable& herbAliases();

}  // namespace search
