#include "book_search.h"

#include <QFile>
#include <QTemporaryFile>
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

// The pipeline reads its tables from files: each is handed over through a private temporary
// copy that is gone again once the pipeline has read it.
std::unique_ptr<remedies::Simplifier> bookCharacterPipeline() {
    QTemporaryFile variants;
    if (!variants.open() ||
        variants.write(resourceText(QStringLiteral(":/character_pipeline/variants.tsv"))) < 0 ||
        !variants.flush())
        throw std::runtime_error("cannot hand the variant table over: " +
                                 variants.errorString().toStdString());
    return std::make_unique<remedies::Simplifier>(
        QFile::encodeName(variants.fileName()).toStdString());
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
    static const SearchPlanner planner(foldLikeTheBooks, herbAliases());
    return planner;
}

}  // namespace search
