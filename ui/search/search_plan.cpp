#include "search_plan.h"

#include <algorithm>
#include <utility>

#include "db/ngram_index.h"
#include "search_statements.h"

namespace search {
namespace {

constexpr char kIdeographicSpace[] = "\u3000";

void addOnce(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The index reads characters as LIKE does only in valid UTF-8, which every keyword typed is.
bool usesIndex(const Terms& terms, const Engine& engine) {
    return engine.indexed && std::all_of(terms.begin(), terms.end(), [](const auto& forms) {
               return std::all_of(forms.begin(), forms.end(),
                                  [](const std::string& f) { return db::isValidUtf8(f); });
           });
}

Statement statementFor(const Terms& terms, const Engine& engine) {
    return usesIndex(terms, engine) ? statements::indexed(terms)
                                    : statements::scanned(terms, engine.likeLimit);
}

std::vector<std::string> allForms(const Terms& terms) {
    std::vector<std::string> forms;
    for (const auto& term : terms)
        for (const std::string& form : term) addOnce(forms, form);
    return forms;
}

}  // namespace

std::vector<std::string> termsOf(const std::string& keyword) {
    std::vector<std::string> terms;
    std::string term;
    for (std::size_t at = 0; at <= keyword.size();) {
        const bool space = at < keyword.size() && keyword[at] == ' ';
        const bool wide = keyword.compare(at, 3, kIdeographicSpace) == 0;
        if (at == keyword.size() || space || wide) {
            if (!term.empty()) terms.push_back(std::exchange(term, {}));
            at += wide ? 3 : 1;
        } else {
            term += keyword[at++];
        }
    }
    // Spaces alone are searched as they are.
    if (terms.empty()) terms.push_back(keyword);
    return terms;
}

SearchPlanner::SearchPlanner(Folding fold, const AliasTable& aliases)
    : fold_(std::move(fold)), aliases_(aliases) {}

SearchPlan SearchPlanner::plan(const std::string& keyword, const Engine& engine) const {
    SearchPlan plan;
    plan.keyword = keyword;
    const std::string pattern = '%' + keyword + '%';
    // LIKE reads its pattern up to a NUL, so a keyword holding one keeps LIKE's meaning too.
    const bool wildcards = keyword.find_first_of(std::string_view("%_\0", 3)) != std::string::npos;
    if (wildcards || pattern.size() > engine.likeLimit) {
        plan.literal = false;
        plan.terms = {{keyword}};
        plan.statement = statements::like(pattern, engine.likeLimit);
        if (!wildcards) plan.highlighted = {keyword};
        return plan;
    }
    for (const std::string& term : termsOf(keyword)) {
        std::vector<std::string> forms{term};
        addOnce(forms, fold_(term));
        plan.terms.push_back(std::move(forms));
    }
    plan.statement = statementFor(plan.terms, engine);
    plan.highlighted = allForms(plan.terms);
    return plan;
}

std::vector<SearchPlanner::Candidate> SearchPlanner::candidates(const SearchPlan& plan) const {
    std::vector<Candidate> found;
    if (!plan.literal) return found;
    for (std::size_t t = 0; t < plan.terms.size(); ++t) {
        const auto& forms = plan.terms[t];
        for (const std::string& form : forms) {
            for (const std::string& other : aliases_.otherForms(form)) {
                const bool known = std::find(forms.begin(), forms.end(), other) != forms.end() ||
                                   std::any_of(found.begin(), found.end(), [&](const Candidate& c) {
                                       return c.term == t && c.name == other;
                                   });
                if (!known) found.push_back({t, other});
            }
        }
    }
    return found;
}

SearchPlan SearchPlanner::withNames(const SearchPlan& plan, const std::vector<Candidate>& names,
                                    const Engine& engine) const {
    SearchPlan widened = plan;
    for (const Candidate& c : names) addOnce(widened.terms[c.term], c.name);
    widened.statement = statementFor(widened.terms, engine);
    widened.highlighted = allForms(widened.terms);
    return widened;
}

Statement SearchPlanner::otherNameCounts(const SearchPlan& plan, const Engine& engine) const {
    const std::vector<Candidate> all = candidates(plan);
    if (all.empty()) return {};
    std::vector<Terms> widened{withNames(plan, all, engine).terms};
    // One name's own count is the count of them all.
    if (all.size() > 1)
        for (const Candidate& c : all) widened.push_back(withNames(plan, {c}, engine).terms);
    const bool indexed = std::all_of(widened.begin(), widened.end(),
                                     [&](const Terms& terms) { return usesIndex(terms, engine); });
    return indexed ? statements::indexedExtraCounts(widened, plan.terms)
                   : statements::scannedExtraCounts(widened, plan.terms, engine.likeLimit);
}

OtherNames SearchPlanner::otherNames(const SearchPlan& plan, const Engine& engine,
                                     const std::vector<int>& counts) const {
    const std::vector<Candidate> all = candidates(plan);
    OtherNames result;
    const std::size_t rows = all.size() > 1 ? all.size() + 1 : all.size();
    if (all.empty() || counts.size() != rows || counts[0] == 0) return result;
    result.extraRows = counts[0];
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all.size() == 1 || counts[i + 1] > 0) addOnce(result.names, all[i].name);
    result.widened = withNames(plan, all, engine);
    return result;
}

}  // namespace search
