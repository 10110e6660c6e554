#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace db {

class NgramIndex;

// The rows of one connection's search index for a query of ngram_search (see ngram_search.h):
// the index's lists, verified against the table's texts where a form is longer than its grams.
// The texts are read where they lie in the database file, the engine only reading those the
// index cannot place. Kept for the life of the connection, so that the rows of the forms searched
// last are at hand for the widened search after a count of other names.
class NgramRows {
  public:
    using Keys = std::vector<std::uint32_t>;

    // The index belongs to the file `db` has open, whose bytes are `databaseFile`; all of them
    // outlive this object.
    NgramRows(sqlite3* db, const NgramIndex& index, std::span<const std::byte> databaseFile);
    ~NgramRows();
    NgramRows(const NgramRows&) = delete;
    NgramRows& operator=(const NgramRows&) = delete;

    const NgramIndex& index() const { return index_; }

    // Ascending keys of the rows that hold every term of `query` in one of its forms (its wider
    // searches play no part), valid until the next search. Throws DatabaseError naming
    // ngram_search for a malformed query.
    const Keys& rowsOf(std::string_view query);
    // How many more rows than `query`'s terms find each of its wider searches finds, in their
    // order. Where the search that ran last searched the same terms, its rows are the ones
    // counted beside, without a search of them anew.
    std::vector<std::int64_t> widerCounts(std::string_view query);

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
    const NgramIndex& index_;
};

}  // namespace db
