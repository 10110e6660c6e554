// The builder's reader of a book file on any bytes: it reads the text or refuses it with an error
// that names the file and line, and never crashes or hangs. What it reads keeps its promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mandoku_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    try {
        const remedies::Juan juan = remedies::parseJuan(content, "book.txt");
        int last = 0;
        for (const remedies::SourceLine& line : juan.lines) {
            if (line.number <= last || line.text.empty() || line.text.starts_with("\u3000"))
                std::abort();
            if (line.text.find("\u00b6") != std::string::npos || !remedies::isValidUtf8(line.text))
                std::abort();
            last = line.number;
        }
    } catch (const remedies::BookFormatError& error) {
        if (!std::string_view(error.what()).starts_with("book.txt:")) std::abort();
    }
    return 0;
}
