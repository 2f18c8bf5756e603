/*
 * Asks Qt for the system's zone id, replacing an empty one by UTC.
 */
#include "zone_name.h"

#include <QByteArray>
#include <QTimeZone>

namespace valdex {

std::string LocalZoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? std::string("UTC") : id.toStdString();
}

} // namespace valdex
