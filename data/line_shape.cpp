#include "line_shape.h"

#include <algorithm>
#include <map>

#include "text_pieces.h"

namespace remedies {

int cells(const SourceLine& line) {
    int n = line.indent;
    const std::string& t = line.text;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '(') {
            const std::size_t close = std::min(t.find(')', i), t.size());
            const std::string inner = t.substr(i + 1, close - i - 1);
            const std::size_t slash = inner.find('/');
            n += slash == std::string::npos
                     ? (length(inner) + 1) / 2
                     : std::max(length(inner.substr(0, slash)), length(inner.substr(slash + 1)));
            i = close + 1;
        } else {
            const auto c = static_cast<unsigned char>(t[i]);
            i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ++n;
        }
    }
    return n;
}

LineShape::LineShape(const std::vector<SourceLine>& lines) {
    std::map<int, int> lengths;
    for (const SourceLine& line : lines)
        if (cells(line) >= 12) ++lengths[cells(line)];
    for (const auto& [cellCount, times] : lengths)
        if (full_ == 0 || times > lengths[full_]) full_ = cellCount;
    // Too few lines to tell: the column of the Siku editions.
    if (full_ == 0 || lengths[full_] < 3) full_ = 21;
}

bool isJuanMark(const std::string& text) {
    const std::string first = text.substr(0, text.find("\u3000"));
    const std::size_t at = first.rfind("卷");
    if (at == std::string::npos || at == 0 || length(first.substr(0, at)) > 12) return false;
    const std::vector<std::string> tail =
        characters(first.substr(at + std::string_view("卷").size()));
    static const std::string kNumerals = "〇一二三四五六七八九十百上中下之首末";
    return !tail.empty() && std::all_of(tail.begin(), tail.end(), [](const std::string& c) {
        return kNumerals.find(c) != std::string::npos;
    });
}

namespace {

// 辨发汗吐下后脉证并治第二十三此第十卷: a chapter of the treatise on cold damage, named to its
// number; what follows is the editor's word.
std::string chapterTitleOf(const std::string& text) {
    const std::size_t chapter = text.find("并治第");
    if (!text.starts_with("辨") || chapter == std::string::npos) return {};
    const std::vector<std::string> chars = characters(text.substr(chapter));
    std::size_t end = 3;
    while (end < chars.size() &&
           std::string_view("一二三四五六七八九十").find(chars[end]) != std::string_view::npos)
        ++end;
    std::string title = text.substr(0, chapter);
    for (std::size_t c = 0; c < end && c < chars.size(); ++c) title += chars[c];
    return title;
}

}  // namespace

std::string headingText(const std::string& text) {
    if (std::string chapter = chapterTitleOf(text); !chapter.empty()) return chapter;
    // A 门 may share its line with the author: 诸风门　　明　周王朱橚　撰.
    const std::string words = text.ends_with("撰") ? text.substr(0, text.find("\u3000")) : text;
    std::string heading = withoutSpaces(words.substr(0, words.find('(')));
    // 风腰脚疼痛附(论/): the 附 of 附论 printed before the note.
    if (heading.ends_with("附") && words.find("(论") != std::string::npos)
        heading.erase(heading.size() - std::string_view("附").size());
    return heading;
}

namespace {

// Short, alone on its line, with at most a (论) note: what a heading looks like.
bool looksLikeHeading(const SourceLine& line) {
    const std::string& t = line.text;
    const std::size_t open = t.find('(');
    if (open != std::string::npos) {
        // (附论/), (论/), and once (附/)论 with the 论 outside the note.
        const std::size_t close = t.rfind(')');
        const std::string after = close == std::string::npos ? std::string() : t.substr(close + 1);
        const std::string note = noteText(t.substr(open)) + after;
        // …or what the topic takes in besides: 丁疮(附热疮).
        const bool takesIn = note.starts_with("附") && length(note) <= 6 && after.empty();
        // …or says the edition lost its formulas: 劳瘵(方缺).
        const bool lost = note == "方缺" && after.empty();
        if (!takesIn && !lost &&
            (note.find("论") == std::string::npos || length(note) > 4 ||
             !(after.empty() || after == "论")))
            return false;
    }
    const std::string chapter = chapterTitleOf(t);
    const std::string words = chapter.empty() ? t.substr(0, open) : chapter;
    const int n = length(words);
    // 辨阴阳易差后劳复病证并治第十四: a chapter's title runs longer.
    constexpr int kLongestWords = 14, kLongestChapter = 20;
    return n >= 1 && n <= (chapter.empty() ? kLongestWords : kLongestChapter) &&
           words.find("\u3000") == std::string::npos &&
           !startsWithAny(words, {"右", "上为", "上件", "已上", "以上"});
}

// A topic that no mark sets apart is short, unless it follows another heading.
constexpr int kLongestTopic = 12;
constexpr int kLongestHeading = 14;

// Words of a usage's steps, which no topic holds.
bool namesAStep(const std::string& text) {
    if (startsWithAny(text, {"用", "以", "取"})) return true;
    for (std::string_view word : {"服", "煎", "煮", "之", "取", "调", "为末", "去滓", "合", "令",
                                  "著", "即", "便", "须", "欲"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

// A line at the margin that reads as a formula's name: what stands below it is its own, unless
// it sends the reader elsewhere (方见…).
bool mayNameAFormula(const SourceLine& line) {
    return line.indent == 0 && line.text.find("见") == std::string::npos &&
           namingProblem(formulaNameOf(splitNameLine(line.text).name)) == nullptr;
}

}  // namespace

std::vector<HeadingLevel> headingsOf(const std::vector<SourceLine>& lines, const LineShape& shape) {
    std::vector<HeadingLevel> out(lines.size(), HeadingLevel::None);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.starts_with("钦定四库全书") || isJuanMark(lines[i].text)) {
            out[i] = HeadingLevel::Title;
            continue;
        }
        SourceLine line = lines[i];
        if (line.text.ends_with("撰")) line.text = headingText(line.text);
        // 鼻中生息肉(论/) set one step in, over its treatise at the margin: a topic still.
        const bool treatiseOneStepIn =
            line.indent == 1 && i + 1 < lines.size() && lines[i + 1].indent == 0 &&
            (line.text.ends_with("(论/)") || line.text.ends_with("(附论/)"));
        if ((line.indent < 2 && !treatiseOneStepIn) || !looksLikeHeading(line)) continue;
        const SourceLine* previous = i > 0 ? &lines[i - 1] : nullptr;
        const bool afterAHeading = previous == nullptr || out[i - 1] != HeadingLevel::None;
        // A heading follows the end of something: a paragraph that stopped short, or a heading.
        const bool afterAnEnd =
            afterAHeading ||
            (previous->indent <= 1 && !shape.isFull(*previous) && !mayNameAFormula(*previous));
        const std::string text = headingText(line.text);
        // 方 and 论 under a topic say what follows; 又方 and a lone 治 are no topics.
        if ((text == "方" || text == "论" || text == "论附") && afterAnEnd) {
            out[i] = HeadingLevel::Marker;
            continue;
        }
        // A topic of one character has its (论) or 方 right below it (喘, then 方), or its treatise
        // opening at the margin (湿, then 论曰…).
        const bool treatiseBelow =
            i + 1 < lines.size() && lines[i + 1].indent == 0 &&
            lines[i + 1].text.starts_with("论曰") &&
            (i == 0 || (lines[i - 1].indent <= 1 && !mayNameAFormula(lines[i - 1])));
        const bool markedBelow = i + 1 < lines.size() && (headingText(lines[i + 1].text) == "方" ||
                                                          headingText(lines[i + 1].text) == "论");
        // …and a caption over pages of figures (五发形图, then pages without text) or a line
        // that sends the reader elsewhere (方见…门…类) is no topic either.
        const bool captionOfFigures = text.ends_with("图") && line.indent >= 3 &&
                                      i + 1 < lines.size() && lines[i + 1].number - line.number > 2;
        if ((length(text) < 2 && line.text.find('(') == std::string::npos && !markedBelow &&
             !treatiseBelow) ||
            text == "又方" || text == "一方" || captionOfFigures || text.starts_with("方见"))
            continue;
        // …and opens something: commentary or a formula at the margin, a deeper heading, 方. A
        // 门, a topic with its (论), one whose name says 论, or one that 方 follows is a heading
        // wherever it stands; a short line before the margin is one only after an end (or, three
        // steps in, after a usage or commentary that happened to fill its column), and only if
        // it is no step of a usage (取…煮食之).
        const SourceLine* next = i + 1 < lines.size() ? &lines[i + 1] : nullptr;
        const bool opensTheMargin = next == nullptr || next->indent == 0;
        // …and so is one over the treatise that opens 论曰 (大便, though 便 is a step's word).
        const bool marked = text.ends_with("门") || line.text.find('(') != std::string::npos ||
                            !chapterTitleOf(line.text).empty() || treatiseBelow ||
                            (text.ends_with("论") && length(text) >= 3 && opensTheMargin);
        // Three steps in, a topic may well hold a step's word (痈疽大小便不通), but a line that
        // ends as a step does (临卧煎竹叶汤下) is still the usage going on.
        const bool endsAStep = text.ends_with("下") || text.ends_with("服") ||
                               text.ends_with("之") || text.ends_with("调");
        if (!marked && (line.indent < 3 || endsAStep) && namesAStep(text)) continue;
        const bool strong = marked || treatiseBelow ||
                            (next != nullptr && next->indent >= 2 && looksLikeHeading(*next) &&
                             (next->indent > line.indent || headingText(next->text) == "方" ||
                              headingText(next->text) == "论"));
        // Three steps in, a topic may also follow a usage told as prose two steps in.
        // …its last line may close on a note (…服(千金翼方…)) where the topic's treatise opens
        // right below (夫肾候于耳…).
        const bool treatiseOpensBelow =
            next != nullptr && next->indent == 0 && startsWithAny(next->text, {"夫", "论曰"});
        const bool proseAbove =
            previous != nullptr && previous->indent == 2 && !shape.isFull(*previous) &&
            (previous->text.find('(') == std::string::npos || treatiseOpensBelow) &&
            previous->text.find("\u3000") == std::string::npos;
        const bool ended = afterAnEnd || (line.indent >= 3 && previous != nullptr &&
                                          (previous->indent <= 1 || proseAbove));
        const bool weak =
            ended && opensTheMargin &&
            length(text) <= (afterAHeading || line.indent >= 3 ? kLongestHeading : kLongestTopic);
        // A 门 holds topics, whatever its indent; the books set a topic two or three steps in.
        // Right under the juan's title, two steps in and over a deeper topic, stands the juan's 门
        // even where the book does not call it one (婴儿诸疝诸虫 over 诸疝).
        // So is one of figures there (五运六气图).
        const bool doorOfTheJuan =
            line.indent == 2 && i > 0 && out[i - 1] == HeadingLevel::Title &&
            !lines[i - 1].text.starts_with("钦定四库全书") && next != nullptr &&
            ((next->indent > line.indent && looksLikeHeading(*next)) || text.ends_with("图"));
        // A 门 set three steps in is a topic of the 门 above it (风脚门 in 脚气门).
        const bool door = text.ends_with("门") && line.indent <= 2;
        if (strong || weak || doorOfTheJuan)
            out[i] = door || doorOfTheJuan ? HeadingLevel::Outer : HeadingLevel::Inner;
    }
    return out;
}

void HeadingChain::take(HeadingLevel level, const SourceLine& line) {
    switch (level) {
        case HeadingLevel::Title:
            if (line.text.starts_with("钦定四库全书")) outer_ = above_, inner_.clear();
            break;
        case HeadingLevel::Outer:
            outer_ = above_ = headingText(line.text);
            inner_.clear();
            break;
        case HeadingLevel::Inner:
            inner_ = headingText(line.text);
            // 脾实热咽喉不利附论, 时气余热不退论, 喉痹论 printed full size: the topic, and the
            // treatise it comes with.
            // (下部疮总论 is a topic of its own: the general treatise.)
            for (std::string_view treatise : {"附论", "论"})
                if (inner_.ends_with(treatise) && length(inner_) >= length(treatise) + 2 &&
                    !inner_.ends_with("总论")) {
                    inner_.erase(inner_.size() - treatise.size());
                    break;
                }
            break;
        case HeadingLevel::Marker:
        case HeadingLevel::None:
            break;
    }
}

std::string lastDoorOf(const std::vector<SourceLine>& lines, const std::string& doorAbove) {
    const std::vector<HeadingLevel> levels = headingsOf(lines, LineShape(lines));
    HeadingChain chain(doorAbove);
    for (std::size_t i = 0; i < lines.size(); ++i) chain.take(levels[i], lines[i]);
    return chain.door();
}

std::string juanOfTitle(const std::string& text) {
    if (!isJuanMark(text)) return {};
    const std::string first = text.substr(0, text.find("\u3000"));
    return first.substr(first.rfind("卷"));
}

std::string HeadingChain::text() const {
    if (outer_.empty()) return inner_;
    return inner_.empty() ? outer_ : outer_ + "·" + inner_;
}

}  // namespace remedies
