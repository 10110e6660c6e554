#pragma once

#include <vector>

#include "db/connection.h"
#include "search_plan.h"

namespace search {

// How many rows the other names of a search add, as SearchPlanner::otherNames reads them: taken
// from the pass of the search itself where the index answered it (free right after it ran), else
// counted by the engine. Empty when the keyword has no other names. Throws db::DatabaseError.
std::vector<int> countOtherNames(db::Connection& connection, const SearchPlanner& planner,
                                 const SearchPlan& plan, const Engine& engine);

}  // namespace search
