/*
 * Turns UTF-8 text into its plain simplified spelling by passing one string through a chain of
 * const steps, each working on the result of the step before. The lookup tables come in as file
 * paths or as texts; both forms become the same row lists and fill the same maps, which calls then
 * just read. Calls still write to shared state, namely the GBK cache, the tally and the iconv
 * descriptor, so one instance needs one caller at a time. ICU and OpenCC failures are thrown as
 * std::runtime_error, while a code or character without a replacement is marked or left in place.
 */
#include "simplifier.h"

#include <iconv.h>
#include <opencc/opencc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "tsv_table.h"
#include "utf8_text.h"

namespace remedies {

// Owns both C handles for the life of a Simplifier. Copying is deleted because a second copy would
// close the same handles again.
struct Simplifier::OpenCC {
    opencc_t handle;
    iconv_t gbk;
    OpenCC() : handle(opencc_open("t2s.json")), gbk(iconv_open("GBK", "UTF-8")) {
        // Both libraries report a failed open as -1 cast to the handle type, so a test for null
        // would miss the failure.
        if (handle == reinterpret_cast<opencc_t>(-1))
            throw std::runtime_error(std::string("cannot open OpenCC t2s: ") + opencc_error());
        if (gbk == reinterpret_cast<iconv_t>(-1)) {
            // A constructor that throws never reaches its destructor, so the OpenCC handle has to
            // be closed by hand here.
            opencc_close(handle);
            throw std::runtime_error("cannot open the GBK converter");
        }
    }
    ~OpenCC() {
        opencc_close(handle);
        iconv_close(gbk);
    }
    OpenCC(const OpenCC&) = delete;
    OpenCC& operator=(const OpenCC&) = delete;
};

namespace {

struct ConvertedText {
    char* text;
    ~ConvertedText() { opencc_convert_utf8_free(text); }
};

std::u16string utf16Of(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Sizing call: with no buffer ICU just reports the length and leaves a buffer overflow error
    // in status. ICU functions return at once when status already holds an error, so it must be
    // reset before the real call.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    // Malformed input is caught here, since the second call meets the same bytes. The buffer has
    // no room for a terminating zero; ICU answers that with a warning, which U_FAILURE does not
    // count.
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("not UTF-8: ") + u_errorName(status));
    return out;
}

std::string utf8Of(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("cannot write UTF-8: ") + u_errorName(status));
    return out;
}

// A code, as it stands in the books: "&KR0797;" or a composed glyph "[病-丙+(穩-禾)]".
std::size_t codeEnd(std::string_view text, std::size_t at) {
    // The result is the offset just past the closing sign: "&KR0797;" at offset 0 gives 8. npos
    // means that no code starts here, or that it is never closed.
    if (text.substr(at, 3) == "&KR") {
        const std::size_t end = text.find(';', at);
        return end == std::string_view::npos ? std::string_view::npos : end + 1;
    }
    if (text[at] == '[') {
        const std::size_t end = text.find(']', at);
        return end == std::string_view::npos ? std::string_view::npos : end + 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string nfc(std::string_view text) {
    const UNormalizer2* normalizer = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    normalizer = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("no NFC normaliser: ") + u_errorName(status));
    const std::u16string in = utf16Of(text);
    if (unorm2_isNormalized(normalizer, in.data(), static_cast<int32_t>(in.size()), &status))
        return std::string(text);
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_normalize(normalizer, in.data(), static_cast<int32_t>(in.size()),
                                            nullptr, 0, &status);
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(normalizer, in.data(), static_cast<int32_t>(in.size()), out.data(), length,
                     &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("NFC failed: ") + u_errorName(status));
    return utf8Of(out);
}

CharacterTables CharacterTables::inFolder(const std::string& folder) {
    return {folder + "/gaiji.tsv", folder + "/variants.tsv", folder + "/modern_forms.tsv",
            folder + "/allowed_characters.tsv"};
}

struct Simplifier::Rows {
    std::vector<TableRow> gaiji, variants, modernForms, allowed;
};

namespace {

// An empty path stands for a table that is not used and gives no rows. The variants table does not
// go through here; its path is handed straight to readTable.
std::vector<TableRow> rowsOf(const std::string& path, std::size_t fields) {
    return path.empty() ? std::vector<TableRow>{} : readTable(path, fields);
}

}  // namespace

Simplifier::Simplifier(const CharacterTables& tables)
    : Simplifier(Rows{rowsOf(tables.gaiji, 2), readTable(tables.variants, 2),
                      rowsOf(tables.modernForms, 2), rowsOf(tables.allowed, 1)}) {}

Simplifier::Simplifier(const CharacterTableTexts& tables)
    : Simplifier(Rows{parseTable(tables.gaiji, "gaiji.tsv", 2),
                      parseTable(tables.variants, "variants.tsv", 2),
                      parseTable(tables.modernForms, "modern_forms.tsv", 2),
                      parseTable(tables.allowed, "allowed_characters.tsv", 1)}) {}

Simplifier::Simplifier(const Rows& rows) : opencc_(std::make_unique<OpenCC>()) {
    // A bare name is wrapped to look as it does in the text, so KR0797 is stored as "&KR0797;";
    // composed glyphs are stored as written. When a code occurs twice, the later row wins.
    for (const TableRow& row : rows.gaiji)
        gaiji_[row.fields[0].starts_with("KR") ? "&" + row.fields[0] + ";" : row.fields[0]] =
            row.fields[1];
    for (const TableRow& row : rows.variants) {
        const std::vector<std::string> from = characters(row.fields[0]);
        if (from.size() > 1)
            wordVariants_[from.front()].emplace_back(row.fields[0], row.fields[1]);
        else
            charVariants_[row.fields[0]] = row.fields[1];
    }
    // applyVariants takes the first candidate that matches, so this order is what makes the
    // longest word win. Sizes are in bytes.
    for (auto& [first, words] : wordVariants_)
        std::sort(words.begin(), words.end(),
                  [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const TableRow& row : rows.modernForms) modernForms_[row.fields[0]] = row.fields[1];
    for (const TableRow& row : rows.allowed) allowed_[row.fields[0]] = {};
}

// Defined here because unique_ptr needs the complete OpenCC type to destroy it, and the header
// just declares that type.
Simplifier::~Simplifier() = default;

std::string Simplifier::replaceCodes(std::string_view text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end =
            (text[i] == '&' || text[i] == '[') ? codeEnd(text, i) : std::string_view::npos;
        if (end == std::string_view::npos) {
            // Copying byte by byte cannot split a character by mistake: "&" and "[" are ASCII and
            // never occur inside a multi-byte UTF-8 sequence. An unclosed code passes through
            // unchanged this way.
            out += text[i++];
            continue;
        }
        const std::string code(text.substr(i, end - i));
        const auto found = gaiji_.find(code);
        // A row with an empty second field counts as unresolved, just like a code without a row.
        if (found != gaiji_.end() && !found->second.empty()) {
            out += found->second;
        } else {
            out += "□";
            ++tally_.unresolvedCodes[code];
        }
        i = end;
    }
    return out;
}

std::string Simplifier::openccT2s(const std::string& text) const {
    const ConvertedText converted{opencc_convert_utf8(opencc_->handle, text.data(), text.size())};
    if (converted.text == nullptr)
        throw std::runtime_error(std::string("OpenCC failed: ") + opencc_error());
    // The return value copies the buffer into a std::string before the destructor of converted
    // frees it.
    return converted.text;
}

std::string Simplifier::applyVariants(const std::string& text) const {
    // One pass, the longest word first: a word row also keeps its characters from the single
    // rows (沈存中 stays a surname while 沈 alone is 沉).
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // A UTF-8 character has at most four bytes, so this window holds the whole next one
        // without splitting the rest of the text each time.
        const std::string c = characters(std::string_view(text).substr(at, 4)).front();
        const auto words = wordVariants_.find(c);
        const std::pair<std::string, std::string>* word = nullptr;
        if (words != wordVariants_.end())
            for (const auto& candidate : words->second)
                if (text.compare(at, candidate.first.size(), candidate.first) == 0) {
                    word = &candidate;
                    break;
                }
        if (word != nullptr) {
            // The replacement goes to out and at moves past the matched source, so replaced text
            // is never looked up again.
            out += word->second;
            at += word->first.size();
            continue;
        }
        const auto found = charVariants_.find(c);
        out += found == charVariants_.end() ? c : found->second;
        at += c.size();
    }
    return out;
}

bool Simplifier::inGbk(std::string_view character) const {
    // One character, as the pipeline asks: its lead byte tells its length.
    const auto lead = character.empty() ? 0u : static_cast<unsigned char>(character.front());
    const std::size_t expected = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const bool single = !character.empty() && character.size() == expected;
    const char32_t point = single ? codePoint(character) : 0;
    // Just a single character has a code point to index the cache with; other input goes to iconv
    // each time.
    if (single && point < gbkCache_.size() && gbkCache_[point] != 0) return gbkCache_[point] == 1;
    std::string key(character);
    char buffer[8];
    char* in = key.data();
    std::size_t inLeft = key.size();
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    // Puts the shared descriptor back in its initial state, so that a failed conversion before
    // this one cannot affect the answer.
    iconv(opencc_->gbk, nullptr, nullptr, nullptr, nullptr);
    const bool ok =
        iconv(opencc_->gbk, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
        inLeft == 0;
    if (single && point < gbkCache_.size()) gbkCache_[point] = ok ? 1 : 2;
    return ok;
}

bool Simplifier::isPlain(std::string_view character) const {
    return inGbk(character) || allowed_.find(character) != allowed_.end();
}

std::string Simplifier::applyGbkRule(const std::string& converted,
                                     const std::string& original) const {
    const std::vector<std::string> out = characters(converted);
    const std::vector<std::string> before = characters(original);
    // t2s keeps the number of characters, so position i of its output comes from position i of
    // its input; where it did not, the book's own character cannot be found and is not guessed.
    const bool aligned = out.size() == before.size();
    std::string result;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string& c = out[i];
        // Characters of one or two bytes, those below U+0800, pass unchecked; Chinese characters
        // take at least three.
        if (c.size() < 3 || isPlain(c)) {
            result += c;
            continue;
        }
        const auto modern = modernForms_.find(c);
        // The row decides: a filled second field replaces the character, an empty one asks for the
        // book's own, which must itself be in GBK. Without a row the character stays as it is,
        // even if the original would fit.
        if (modern != modernForms_.end() && !modern->second.empty()) {
            result += modern->second;
        } else if (modern != modernForms_.end() && aligned && inGbk(before[i])) {
            result += before[i];
            ++tally_.keptBookCharacters[before[i]];
        } else {
            result += c;  // left for the record checks to refuse
        }
    }
    return result;
}

std::string Simplifier::operator()(std::string_view text) const {
    // Codes go first because t2s could change the characters inside a bracketed notation, which
    // would then no longer match its key in gaiji_.
    const std::string normalised = nfc(replaceCodes(text));
    // The comparison text is the normalised one, not the raw input: there "&KR0797;" is already
    // one character instead of eight, so positions can line up.
    return applyGbkRule(applyVariants(openccT2s(normalised)), normalised);
}

}  // namespace remedies
