/*
 * Identifies the machine by the first of two files under a root that yields a line with text in
 * it.
 */
#include "platform/linux/MachineSerial.h"

#include <QFile>

namespace sorv::platform {

namespace {

std::optional<std::string> firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Trimming before the search drops leading blank lines, so "\n AB12 \n" gives "AB12".
    const QByteArray text = file.read(4096).trimmed();
    const qsizetype end = text.indexOf('\n');
    const QByteArray line = (end < 0 ? text : text.left(end)).trimmed();
    if (line.isEmpty()) {
        return std::nullopt;
    }
    return line.toStdString();
}

} // namespace

std::optional<std::string> machineSerialNumber(const std::string& root) {
    QString base = QString::fromStdString(root);
    // "/" becomes an empty base, so the paths below start with a single slash.
    while (base.endsWith('/')) {
        base.chop(1);
    }
    if (auto serial = firstLine(base + "/sys/class/dmi/id/product_serial")) {
        return serial;
    }
    return firstLine(base + "/etc/machine-id");
}

} // namespace sorv::platform
