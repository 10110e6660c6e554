#include "search_plan.h"

#include <algorithm>
#include <span>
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

// The forms each count of other names adds to the terms: all of them, then, when there are
// several, each on its own (one name's own count is the count of them all).
std::vector<Terms> addedForms(const SearchPlan& plan) {
    std::vector<Terms> added;
    const auto add = [&](std::span<const OtherForm> forms) {
        Terms extra(plan.terms.size());
        for (const OtherForm& f : forms) addOnce(extra[f.term], f.name);
        added.push_back(std::move(extra));
    };
    const std::vector<OtherForm>& all = plan.otherForms;
    if (all.empty()) return added;
    add(all);
    if (all.size() > 1)
        for (const OtherForm& f : all) add({&f, 1});
    return added;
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
    plan.highlighted = allForms(plan.terms);
    plan.otherForms = otherForms(plan.terms);
    if (!usesIndex(plan.terms, engine)) {
        plan.statement = statements::scanned(plan.terms, engine.likeLimit);
        return plan;
    }
    plan.statement = statements::indexed(plan.terms);
    const std::vector<Terms> added = addedForms(plan);
    if (!added.empty() && std::all_of(added.begin(), added.end(),
                                      [&](const Terms& forms) { return usesIndex(forms, engine); }))
        plan.indexedNameCounts = statements::indexedExtraCounts(plan.terms, added);
    return plan;
}

std::vector<OtherForm> SearchPlanner::otherForms(const Terms& terms) const {
    std::vector<OtherForm> found;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        const auto& forms = terms[t];
        for (const std::string& form : forms) {
            for (const std::string& other : aliases_.otherForms(form)) {
                const bool known = std::find(forms.begin(), forms.end(), other) != forms.end() ||
                                   std::any_of(found.begin(), found.end(), [&](const OtherForm& f) {
                                       return f.term == t && f.name == other;
                                   });
                if (!known) found.push_back({t, other});
            }
        }
    }
    return found;
}

SearchPlan SearchPlanner::withNames(const SearchPlan& plan, const Engine& engine) const {
    SearchPlan widened = plan;
    for (const OtherForm& f : plan.otherForms) addOnce(widened.terms[f.term], f.name);
    widened.otherForms.clear();
    widened.indexedNameCounts.clear();
    widened.statement = statementFor(widened.terms, engine);
    widened.highlighted = allForms(widened.terms);
    return widened;
}

Statement SearchPlanner::otherNameCounts(const SearchPlan& plan, const Engine& engine) const {
    if (!plan.indexedNameCounts.empty() || plan.otherForms.empty()) return {};
    std::vector<Terms> widened;
    for (const Terms& added : addedForms(plan)) {
        Terms terms = plan.terms;
        for (std::size_t t = 0; t < terms.size(); ++t)
            for (const std::string& form : added[t]) addOnce(terms[t], form);
        widened.push_back(std::move(terms));
    }
    return statements::scannedExtraCounts(widened, plan.terms, engine.likeLimit);
}

OtherNames SearchPlanner::otherNames(const SearchPlan& plan, const Engine& engine,
                                     const std::vector<int>& counts) const {
    const std::vector<OtherForm>& all = plan.otherForms;
    OtherNames result;
    const std::size_t rows = all.size() > 1 ? all.size() + 1 : all.size();
    if (all.empty() || counts.size() != rows || counts[0] == 0) return result;
    result.extraRows = counts[0];
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all.size() == 1 || counts[i + 1] > 0) addOnce(result.names, all[i].name);
    result.widened = withNames(plan, engine);
    return result;
}

}  // namespace search
