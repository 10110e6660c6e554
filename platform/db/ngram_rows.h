#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace db {

class NgramIndex;

// The rows of one connection's search index for a query of ngram_search (see ngram_search.h):
// the index's lists, verified against the table's texts where a form is longer than its grams.
// Kept for the life of the connection, so that the rows of the forms searched last are at hand
// for the count of other names and the widened search after it.
class NgramRows {
  public:
    using Keys = std::vector<std::uint32_t>;

    // The index belongs to the file `db` has open, and both outlive this object.
    NgramRows(sqlite3* db, const NgramIndex& index);
    ~NgramRows();
    NgramRows(const NgramRows&) = delete;
    NgramRows& operator=(const NgramRows&) = delete;

    const NgramIndex& index() const { return index_; }

    // Ascending keys of the rows that hold every term of `query` in one of its forms. Throws
    // DatabaseError naming ngram_search for a malformed query.
    Keys rowsOf(std::string_view query);
    // The same, less the rows that `excluded` finds.
    Keys rowsOutside(std::string_view query, std::string_view excluded);

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
    const NgramIndex& index_;
};

}  // namespace db
