#pragma once

#include <QString>

// What the first status panel says after a listing and after a search.
QString listingStatus(int count);
QString searchStatus(const QString& keyword, int count);
