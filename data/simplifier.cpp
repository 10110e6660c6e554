#include "simplifier.h"

#include <opencc/opencc.h>

#include <fstream>
#include <stdexcept>

#include "mandoku_text.h"

namespace remedies {

Simplifier::Simplifier(const std::string& variantTable) {
    opencc_ = opencc_open("t2s.json");
    if (opencc_ == reinterpret_cast<opencc_t>(-1))
        throw std::runtime_error(std::string("cannot open OpenCC t2s: ") + opencc_error());
    std::ifstream in(variantTable);
    if (!in) throw std::runtime_error("cannot read " + variantTable);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab + 1);
        if (tab == std::string::npos || tab2 == std::string::npos)
            throw std::runtime_error("malformed line in " + variantTable + ": " + line);
        variants_[line.substr(0, tab)] = line.substr(tab + 1, tab2 - tab - 1);
    }
}

Simplifier::~Simplifier() { opencc_close(static_cast<opencc_t>(opencc_)); }

std::string Simplifier::operator()(const std::string& text) const {
    char* converted = opencc_convert_utf8(static_cast<opencc_t>(opencc_), text.data(), text.size());
    if (converted == nullptr) throw std::runtime_error(std::string("OpenCC failed: ") + opencc_error());
    std::string simplified(converted);
    opencc_convert_utf8_free(converted);
    // Words first (丼草), then single characters.
    for (const auto& [from, to] : variants_) {
        if (characters(from).size() < 2) continue;
        for (std::size_t at = 0; (at = simplified.find(from, at)) != std::string::npos; at += to.size())
            simplified.replace(at, from.size(), to);
    }
    std::string out;
    for (const std::string& c : characters(simplified)) {
        const auto found = variants_.find(c);
        out += found == variants_.end() ? c : found->second;
    }
    return out;
}

}  // namespace remedies
