// The connection string reader on any text: it answers or throws DatabaseError, nothing else;
// and any value, quoted, reads back as itself beside other settings.
#include "db/connection_string.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/database_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)db::connectionValue(text, "Data Source");
    } catch (const db::DatabaseError&) {
    }
    const std::string written =
        "Mode=Read; Data Source=" + db::quoteConnectionValue(text) + ";Other=x";
    if (db::connectionValue(written, "data source") != text) std::abort();
    if (db::connectionValue(written, "Other") != "x") std::abort();
    return 0;
}
