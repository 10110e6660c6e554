#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "alias_table.h"

namespace search {

// One statement and the texts bound to ?1, ?2...
struct Statement {
    std::string sql;
    std::vector<std::string> parameters;
};

// Each term with the forms that count for it: as typed, folded as the books are, and (once the
// user asks for them) its other names.
using Terms = std::vector<std::vector<std::string>>;

// What the other name of a listed word makes of one of the terms.
struct OtherForm {
    std::size_t term;
    std::string name;
};

// What a search runs: the rows of `data` that hold every term in one of its forms, or, for a
// keyword with LIKE's wildcards (or past the engine's limit on patterns), the plain LIKE of the
// keyword as typed.
struct SearchPlan {
    std::string keyword;  // as typed
    bool literal = true;  // false: the keyword keeps LIKE's meaning
    Terms terms;
    // The forms of the terms the other names make, none of them searched.
    std::vector<OtherForm> otherForms;
    Statement statement;
    // The index's query that counts what the other forms add beside the rows the statement
    // found (db::Connection::widerSearchCounts), where the index answers all of them; empty
    // where the engine counts them.
    std::string indexedNameCounts;
    // The forms to mark in a shown text; none for a keyword with wildcards.
    std::vector<std::string> highlighted;
};

// The other names the search did not include: how many more rows they find, and which of them.
struct OtherNames {
    int extraRows = 0;
    std::vector<std::string> names;  // each finds rows the search did not
    SearchPlan widened;              // the search with all of them
};

// Where the searches can run on this connection.
struct Engine {
    bool indexed = false;           // the search index belongs to the database
    std::size_t likeLimit = 50000;  // the longest LIKE pattern, in bytes
};

using Folding = std::function<std::string(const std::string&)>;

class SearchPlanner {
  public:
    SearchPlanner(Folding fold, const AliasTable& aliases);

    SearchPlan plan(const std::string& keyword, const Engine& engine) const;
    // How many rows the other names would add come as counts, one for all of them together and,
    // when there are several, one for each. Where the index does not count them, this statement
    // counts them, a row for each; none when the keyword has no other names or the index counts
    // them (empty SQL).
    Statement otherNameCounts(const SearchPlan& plan, const Engine& engine) const;
    // Reads those counts.
    OtherNames otherNames(const SearchPlan& plan, const Engine& engine,
                          const std::vector<int>& counts) const;

  private:
    std::vector<OtherForm> otherForms(const Terms& terms) const;
    SearchPlan withNames(const SearchPlan& plan, const Engine& engine) const;

    Folding fold_;
    const AliasTable& aliases_;
};

// The keyword's terms: split at spaces (ASCII and ideographic); a keyword of spaces alone is one
// term as it is.
std::vector<std::string> termsOf(const std::string& keyword);

}  // namespace search
