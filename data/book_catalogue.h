#pragma once

#include "formula_parser.h"

namespace remedies {

struct Book {
    const char* id;
    const char* title;  // as the record's source gives it, simplified
    Layout layout;
    Indents indents;
};

// The books, in the order their records are numbered.
inline const Book kBooks[] = {
    {"KR3e0033", "太平惠民和剂局方", Layout::Paragraphs, {}},
    {"KR3e0008",
     "注解伤寒论",
     Layout::Clauses,
     {.name = 0, .ingredients = 2, .usage = 0, .clause = 0, .commentary = 1}},
    {"KR3e0007",
     "新编金匮要略方论",
     Layout::Clauses,
     {.name = 5, .ingredients = 6, .usage = 4, .clause = 1}},
    {"KR3e0032",
     "类证普济本事方",
     Layout::Siku,
     {.indicationsAbove = true, .commentaryAfterUsage = true}},
    {"KR3e0043", "济生方", Layout::Siku, {}},
    {"KR3e0067", "普济方", Layout::Siku, {}},
};

}  // namespace remedies
