#pragma once

#include "formula_parser.h"

namespace remedies {

// Takes out of a formula's usage and of what it treats what belongs elsewhere: the book's changes
// to 【加减】, its commentary, cases, other books' words and praise to 【方论】, more that it
// treats to 【主治】, and the rules of taking it to the usage.
void separateSections(Formula& formula);

}  // namespace remedies
