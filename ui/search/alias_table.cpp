/*
 * Parses the alias table into two maps, one for names that may stand anywhere and one for endings,
 * and rewrites search terms with them. The constructor gathers the other names of each word, then
 * links all members of a group to one another, so a lookup is a single map access. otherForms cuts
 * a term into pieces and multiplies out the choices for each.
 */
#include "alias_table.h"

#include <algorithm>
#include <stdexcept>

namespace search {
namespace {

constexpr std::size_t kMostForms = 32;  // a keyword full of listed names stays a short search

void addOnce(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

AliasTable::AliasTable(std::string_view tsv) {
    std::map<std::string, std::vector<std::string>> groups[2];  // anywhere, at the end
    int number = 0;
    while (!tsv.empty()) {
        const std::size_t eol = tsv.find('\n');
        std::string_view line = tsv.substr(0, eol);
        // The last line may lack a newline. Then eol is npos, and eol + 1 would wrap to 0, remove
        // nothing and loop forever.
        tsv.remove_prefix(eol == std::string_view::npos ? tsv.size() : eol + 1);
        // Counted before blank lines and "#" comments are skipped, so the number in an error is
        // the line's place in the table.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t tab = line.find('\t');
        const std::size_t tab2 = tab == std::string_view::npos ? tab : line.find('\t', tab + 1);
        std::string word(line.substr(0, tab));
        std::string other(tab == std::string_view::npos ? std::string_view()
                                                        : line.substr(tab + 1, tab2 - tab - 1));
        const bool end = word.starts_with('~');
        // Required are two different names, a third field that is not empty, and "~" before both
        // names or neither; "~" alone is no word.
        if (tab2 == std::string_view::npos || tab2 + 1 >= line.size() || word.empty() ||
            other.empty() || word == other || end != other.starts_with('~') ||
            (end && word.size() == 1))
            throw std::runtime_error("aliases.tsv line " + std::to_string(number) +
                                     ": a word, its other name and the source, tab-separated");
        if (end) {
            word.erase(0, 1);
            other.erase(0, 1);
        }
        addOnce(groups[end ? 1 : 0][word], other);
    }
    for (int end = 0; end < 2; ++end) {
        auto& names = end ? atEnd_ : anywhere_;
        for (const auto& [word, others] : groups[end]) {
            std::vector<std::string> group = others;
            group.insert(group.begin(), word);
            // A word A with other names B and C gives A: B, C; B: A, C; and C: A, B. A name that
            // occurs in several groups collects from each of them.
            for (const std::string& member : group)
                for (const std::string& name : group)
                    if (name != member) addOnce(names[member].others, name);
        }
    }
}

std::vector<std::string> AliasTable::otherNames(const std::string& name) const {
    const auto found = anywhere_.find(name);
    return found == anywhere_.end() ? std::vector<std::string>() : found->second.others;
}

std::vector<std::string> AliasTable::otherForms(const std::string& term) const {
    // Cut the term into pieces: listed names (the longest at each place) and the text between.
    struct Piece {
        std::string text;
        const Names* names = nullptr;
    };
    std::vector<Piece> pieces;
    std::size_t endName = term.size();
    const Names* endNames = nullptr;
    for (const auto& [name, names] : atEnd_) {
        // The term must be longer than the ending: a term that is nothing but the ending is left
        // to the search for names anywhere.
        if (term.size() > name.size() && term.ends_with(name)) {
            endName = term.size() - name.size();
            endNames = &names;
        }
    }
    for (std::size_t at = 0; at < endName;) {
        std::size_t longest = 0;
        const Names* names = nullptr;
        // Names with the same first byte stand together in the map, right after that byte alone,
        // so the scan starts there and stops at the first name with a different one.
        for (auto it = anywhere_.upper_bound(term.substr(at, 1)); it != anywhere_.end(); ++it) {
            if (it->first.compare(0, 1, term, at, 1) != 0) break;
            if (it->first.size() > longest && at + it->first.size() <= endName &&
                term.compare(at, it->first.size(), it->first) == 0) {
                longest = it->first.size();
                names = &it->second;
            }
        }
        if (names == nullptr) {
            if (pieces.empty() || pieces.back().names) pieces.push_back({});
            // Text outside the listed names is gathered byte by byte into one piece. Stepping
            // through a UTF-8 character is harmless, as a continuation byte never equals the first
            // byte of a name.
            pieces.back().text += term[at++];
            continue;
        }
        pieces.push_back({term.substr(at, longest), names});
        at += longest;
    }
    if (endNames) pieces.push_back({term.substr(endName), endNames});

    // One empty form to begin with, so that the first piece has something to extend. 黄芪 with the
    // other name 黄耆 gives two forms, and the plain piece 建中汤 is then added to both.
    std::vector<std::string> forms{std::string()};
    for (const Piece& piece : pieces) {
        std::vector<std::string> next;
        for (const std::string& form : forms) {
            // The term's own text is added whatever the count, so no form is lost halfway;
            // kMostForms limits only the replacements.
            next.push_back(form + piece.text);
            if (piece.names)
                for (const std::string& other : piece.names->others)
                    if (next.size() < kMostForms) next.push_back(form + other);
        }
        forms = std::move(next);
    }
    // The unchanged term is among the forms and is taken out; a term without listed names
    // therefore gives an empty list.
    std::erase(forms, term);
    return forms;
}

}  // namespace search
