#pragma once

#include <vector>

#include "db/connection.h"
#include "search_plan.h"

namespace search {

// How many rows the other names of a search add, as SearchPlanner::otherNames reads them: by the
// index beside the rows the search just found, where it answers them, else by the engine. Empty
// when the keyword has no other names. Throws db::DatabaseError.
std::vector<int> countOtherNames(db::Connection& connection, const SearchPlanner& planner,
                                 const SearchPlan& plan, const Engine& engine);

}  // namespace search
