#include "system_folders.h"

#include <QStandardPaths>

namespace folders {

QString specialFolderPath(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::Runtime:
            return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    return {};
}

}  // namespace folders
