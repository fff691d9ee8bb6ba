#include "platform/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace sorv::platform {

std::string dataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return {};
    }
    const QString path = base + "/Sorv";
    if (!QDir().mkpath(path)) {
        return {};
    }
    return path.toStdString();
}

} // namespace sorv::platform
