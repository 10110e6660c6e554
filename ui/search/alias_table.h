#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// The other names of a herb (data/aliases.tsv): lines of word, other name, and the source or
// reason for the pair. A word and its other names are one group; each member's other names are
// the rest of its groups. A word written "~丸" stands at the end of a formula name only.
class AliasTable {
  public:
    // Throws std::runtime_error naming the line when the table is malformed.
    explicit AliasTable(std::string_view tsv);

    // The other names of one name, in the order the table lists them.
    std::vector<std::string> otherNames(const std::string& name) const;
    // The keyword term with each listed name inside it replaced by its other names (every
    // combination, the term itself left out): 黄芪建中汤 → 黄耆建中汤, 苏合香丸 → 苏合香圆.
    std::vector<std::string> otherForms(const std::string& term) const;

  private:
    struct Names {
        std::vector<std::string> others;
    };
    void link(const std::string& a, const std::string& b);

    std::map<std::string, Names> anywhere_;
    std::map<std::string, Names> atEnd_;
};

}  // namespace search
