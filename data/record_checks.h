#pragma once

#include <optional>
#include <string>

#include "remedy_record.h"
#include "simplifier.h"

namespace remedies {

// What every record the rules keep must hold; a record that breaks one is a fault of the rules
// and fails the build. Returns the broken rule, or nothing.
std::optional<std::string> brokenInvariant(const Record& record, const Simplifier& characters);

}  // namespace remedies
