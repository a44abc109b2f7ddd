// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>

class DefaultsStore;

// The description of this device that every sign-in sends to the server. The identifier is a UUID
// created once and kept in the shared suite; it is never rotated.
class DeviceIdentity final {
public:
    explicit DeviceIdentity(DefaultsStore &suite);

    // {"id": identifier, "platform": "macos", "name": "Mac"}; creates and stores the identifier when
    // the suite holds none or one that is not a UUID.
    QMap<QString, QString> deviceInfo() const;

private:
    QString identifier() const;

    DefaultsStore &m_suite;
};
