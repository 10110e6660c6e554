#pragma once

#include <QString>
#include <QStringList>

// What the first status panel says after a listing and after a search.
QString listingStatus(int count);
QString searchStatus(const QString& keyword, int count);
// After a search that took in the keyword's other names as well.
QString widenedSearchStatus(const QString& keyword, const QStringList& otherNames, int count);
// What the second panel offers: the rows the other names would add, and under which names.
QString otherNamesHint(int extraRows, const QStringList& otherNames);
