/*
 * Splits UTF-8 text into characters, decodes them and checks that text is well formed. characters
 * and codePoint take the lead byte's word for the length, while isValidUtf8 tests every byte
 * itself, so their results are meaningful only for text that it accepts.
 */
#include "utf8_text.h"

namespace remedies {
namespace {

std::size_t sequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sequenceLength(static_cast<unsigned char>(text[i]));
        // substr stops at the end of the text, so a last character cut short comes out with the
        // bytes it has.
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            n = 2, value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            n = 3, value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            n = 4, value = lead & 0x07;
        } else {
            return false;
        }
        if (i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            value = (value << 6) | (c & 0x3F);
        }
        // Padded forms fail here: E0 80 80 decodes to 0, below 0x800. ED A0 80 gives 0xD800, a
        // surrogate.
        const char32_t smallest = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

char32_t codePoint(std::string_view character) {
    if (character.empty()) return 0;
    const auto lead = static_cast<unsigned char>(character[0]);
    const std::size_t n = sequenceLength(lead);
    // The lead byte keeps its payload bits and each later byte adds six: E4 B8 AD goes 0x4, 0x138,
    // 0x4E2D.
    char32_t value = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < n && k < character.size(); ++k)
        value = (value << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
    return value;
}

}  // namespace remedies
