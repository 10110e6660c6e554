#pragma once

#include <string>
#include <vector>

#include "formula_parser.h"
#include "mandoku_text.h"
#include "simplifier.h"

// Small books of our own, in the books' format, read as the builder reads them: through the
// character pipeline with the reviewed tables of the source tree, then the layout's rules.
namespace parse_fixture {

inline const remedies::Simplifier& simplifier() {
    static const remedies::Simplifier simplify(remedies::CharacterTables::inFolder(DATA_TABLES));
    return simplify;
}

inline remedies::Juan simplified(const std::string& text) {
    remedies::Juan juan = remedies::parseJuan("#+PROPERTY: JUAN 3\n" + text);
    for (remedies::SourceLine& line : juan.lines) line.text = simplifier()(line.text);
    return juan;
}

struct Parsed {
    std::vector<remedies::Formula> formulas;
    std::vector<remedies::Rejection> rejected;
};

inline Parsed parse(const std::string& text, remedies::Layout layout = remedies::Layout::Siku,
                    remedies::Indents indents = {}) {
    const remedies::Juan juan = simplified(text);
    remedies::FormulaParser parser;
    parser.learn(juan);
    Parsed out;
    parser.parse(juan, layout, indents, out.formulas, out.rejected);
    return out;
}

}  // namespace parse_fixture
