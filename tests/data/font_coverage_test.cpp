// Every character of the built database is drawn by the font the window uses, not as a box.
#include <sqlite3.h>

#include <QApplication>
#include <QFontInfo>
#include <QRawFont>
#include <QSet>
#include <QtTest>

#include "skin.h"

// Gathers the distinct code points of the titles and contents first, then asks the font about each
// one once.
class FontCoverageTest : public QObject {
    Q_OBJECT
  private slots:
    void everyCharacterHasAGlyph() {
        // Built before the application font is read and kept alive through the test, so what it
        // sets up is in place.
        const Skin skin;
        const QFont font = QApplication::font();
        // A raw font is one physical font, so a glyph borrowed from a fallback font does not count
        // as support.
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
        QVERIFY2(raw.isValid(), qPrintable(QFontInfo(font).family()));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(BUILT_DATABASE, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "Select 标题 || 内容 from data", -1, &stmt, nullptr);
        QSet<char32_t> seen;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (char32_t c :
                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                     .toUcs4())
                seen.insert(c);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        QStringList missing;
        for (char32_t c : seen)
            if (!raw.supportsCharacter(c)) missing << QString::fromUcs4(&c, 1);
        // Without this floor, a query that returned nothing would leave no missing characters and
        // pass.
        QVERIFY2(seen.size() > 3000, "the database holds the books' characters");
        QVERIFY2(missing.isEmpty(),
                 qPrintable(raw.familyName() + QStringLiteral(" lacks ") + missing.join(u' ')));
    }
};

QTEST_MAIN(FontCoverageTest)
#include "font_coverage_test.moc"
