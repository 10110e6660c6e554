#pragma once

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Owns one prepared statement; the connection outlives it.
class Statement {
  public:
    Statement(sqlite3* connection, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }

    // True while a row is ready; false once the statement is done. Throws with the engine's
    // message.
    bool step();
    void reset();
    void bindText(int index, std::string_view text);
    void bindInt64(int index, long long value);

  private:
    void check(int rc) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace db
