#pragma once

#include <QByteArray>
#include <QString>

// The search index the executable carries (resource "ngram" of type "index") when it was built
// from exactly the database resource `databaseName` of type `databaseType`; empty otherwise, and
// searches then scan the texts. A stored index is not copied: the bytes are the executable's own
// pages, read in place.
QByteArray SearchIndexFor(const QString& databaseName, const QString& databaseType);
