/*
 * Builds the search planner from tables embedded as Qt resources. The character pipeline, the
 * alias table and the planner each live in a function-local static, made on the first call and
 * shared afterwards. If making one throws, it stays unmade and the next call tries again.
 */
#include "book_search.h"

#include <QFile>
#include <memory>
#include <stdexcept>

#include "simplifier.h"

namespace search {
namespace {

QByteArray resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return file.readAll();
}

// The books' own pipeline, from the tables the executable carries.
std::unique_ptr<remedies::Simplifier> bookCharacterPipeline() {
    const auto table = [](const char* name) {
        return resourceText(QStringLiteral(":/character_pipeline/") + QLatin1String(name))
            .toStdString();
    };
    return std::make_unique<remedies::Simplifier>(
        remedies::CharacterTableTexts{table("gaiji.tsv"), table("variants.tsv"),
                                      table("modern_forms.tsv"), table("allowed_characters.tsv")});
}

}  // namespace

const AliasTable& herbAliases() {
    static const AliasTable table(
        resourceText(QStringLiteral(":/search/aliases.tsv")).toStdString());
    return table;
}

std::string foldLikeTheBooks(const std::string& text) {
    // The one pipeline of the program, shared by every search.
    static const std::unique_ptr<remedies::Simplifier> pipeline = bookCharacterPipeline();
    return (*pipeline)(text);
}

const SearchPlanner& bookSearchPlanner() {
    // The call to herbAliases completes the alias table's static before the planner is
    // constructed, so at exit the planner is destroyed before the table it was given.
    static const SearchPlanner planner(foldLikeTheBooks, herbAliases());
    return planner;
}

}  // namespace search
