#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/connection_string.h"
#include "db/query.h"
#include "search_plan.h"

namespace search_testing {

// The keys of the rows the engine's own LIKE finds for the pattern: the oracle.
inline std::vector<std::string> likeRows(sqlite3* db, const std::string& pattern) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "Select 编号 from data where 标题 like ?1 or 内容 like ?1", -1, &stmt,
                       nullptr);
    sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    std::vector<std::string> keys;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return keys;
}

// The keys of the rows a statement finds through our data layer, in its order.
inline std::vector<std::string> rowsOf(db::Query& query, const search::Statement& statement) {
    query.close();
    query.setSql(statement.sql);
    for (std::size_t i = 0; i < statement.parameters.size(); ++i)
        query.bindText(static_cast<int>(i) + 1, statement.parameters[i]);
    query.open();
    std::vector<std::string> keys;
    for (int row = 0; row < query.recordCount(); ++row) keys.push_back(query.fieldText(row, 0));
    return keys;
}

}  // namespace search_testing
