#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace warmup {

// A configuration that cannot be read is the toolkit's to meet and report: it reads it again
// itself when it looks up its first font.
FontConfiguration::FontConfiguration() : reading_([] { FcInit(); }) {}

FontConfiguration::~FontConfiguration() { finish(); }

void FontConfiguration::finish() {
    if (reading_.joinable()) reading_.join();
}

}  // namespace warmup
