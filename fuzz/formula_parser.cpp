// The builder's layouts on any book text that the reader accepts: each reads it without crashing,
// and every formula it keeps has a name, a usage (or the book gives none after its items), a
// composition, and lines in the book's order.
#include "formula_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "mandoku_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto layout = static_cast<remedies::Layout>(data[0] % 3);
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    remedies::Juan juan;
    try {
        juan = remedies::parseJuan(content, "book.txt");
    } catch (const remedies::BookFormatError&) {
        return 0;
    }
    remedies::FormulaParser parser;
    parser.learn(juan);
    const remedies::Indents indents = layout == remedies::Layout::Clauses
                                          ? remedies::Indents{.name = 0,
                                                              .ingredients = 2,
                                                              .usage = 0,
                                                              .clause = 0,
                                                              .commentary = 1}
                                          : remedies::Indents{};
    std::vector<remedies::Formula> formulas;
    std::vector<remedies::Rejection> rejected;
    parser.parse(juan, layout, indents, formulas, rejected);
    for (const remedies::Formula& formula : formulas) {
        if (formula.name.empty() ||
            (formula.usage.empty() && !formula.proseUsage && !formula.usageNotGiven))
            std::abort();
        if (formula.ingredients.empty() && !formula.proseUsage) std::abort();
        if (formula.lastLine < formula.firstLine) std::abort();
    }
    return 0;
}
