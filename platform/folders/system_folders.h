#pragma once

#include <QString>

namespace folders {

enum class SpecialFolder {
    // The user's private runtime folder (mode 0700), never one shared with other users.
    Runtime,
};

// The folder's path without a trailing separator; empty when the system has none usable.
QString specialFolderPath(SpecialFolder folder);

}  // namespace folders
