#include "other_name_counts.h"

#include <string>

#include "db/query.h"

namespace search {

std::vector<int> countOtherNames(db::Connection& connection, const SearchPlanner& planner,
                                 const SearchPlan& plan, const Engine& engine) {
    std::vector<int> counts;
    if (!plan.indexedNameCounts.empty()) {
        for (const std::int64_t count : connection.widerSearchCounts(plan.indexedNameCounts))
            counts.push_back(static_cast<int>(count));
        return counts;
    }
    const Statement statement = planner.otherNameCounts(plan, engine);
    if (statement.sql.empty()) return counts;
    db::Query count(connection);
    count.setSql(statement.sql);
    for (std::size_t i = 0; i < statement.parameters.size(); ++i)
        count.bindText(static_cast<int>(i) + 1, statement.parameters[i]);
    count.open();
    for (int row = 0; row < count.recordCount(); ++row)
        counts.push_back(std::stoi(count.fieldText(row, 0)));
    return counts;
}

}  // namespace search
