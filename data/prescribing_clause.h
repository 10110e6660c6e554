#pragma once

#include <string>
#include <vector>

#include "formula_parser.h"
#include "line_shape.h"
#include "mandoku_text.h"

// Where a book sets each formula after the clause that prescribes it (伤寒论, 金匮要略, and the
// books that copy them): what the clause says the formula treats.
namespace remedies {

bool beginsAUsage(const std::string& text);
bool endsAUsage(const std::string& text);
bool continuesAClause(const SourceLine& above, const Indents& indents, const LineShape& shape);
std::string lastClause(std::string text);
bool prescribes(const SourceLine& line);

// What the clause above `nameLine` that prescribes the formula `name` says it treats, or
// nothing where no clause at the clause's indent prescribes it.
std::string indicationOfItsClause(const std::vector<SourceLine>& lines, std::size_t nameLine,
                                  const Indents& indents, const std::string& name,
                                  const LineShape& shape);

}  // namespace remedies
