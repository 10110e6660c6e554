#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace warmup {

// A configuration that cannot be read is the toolkit's to meet and report: it reads it again
// itself when it looks up its first font.
BackgroundTask readFontConfiguration() {
    return BackgroundTask([] { FcInit(); });
}

}  // namespace warmup
