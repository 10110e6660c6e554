#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <new>

#include "db/unbounded_like.h"

// Allocation fails on demand, so that a function of ours meets the failure while the engine calls
// it. The engine allocates with malloc and is not affected.
namespace {
thread_local bool failAllocation = false;
}

void* operator new(std::size_t size) {
    if (failAllocation) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(EngineCallback, AFailureInsideOurFunctionBecomesTheStatementsError) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    db::registerUnboundedLike(db);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT unbounded_like(?1, ?2)", -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(stmt, 1, "%草%", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "甘草汤", -1, SQLITE_STATIC);

    failAllocation = true;
    const int failed = sqlite3_step(stmt);
    failAllocation = false;
    EXPECT_EQ(failed, SQLITE_NOMEM);
    EXPECT_STREQ(sqlite3_errmsg(db), "out of memory");

    // The statement and the connection go on as before.
    sqlite3_reset(stmt);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sqlite3_errmsg(db);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace
