// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// One release of an appcast with its Linux download.
struct AppcastItem {
    QString version;
    QString shortVersion; // empty when the feed gives none
    QUrl downloadPage;    // the item's link, else the download itself; empty when neither is trusted
    QUrl url;
    qint64 length = -1;   // -1 when absent or not a whole number
    QByteArray signature; // the Ed25519 signature, decoded from base64
};

// Reads an RSS appcast: channel items whose enclosure carries os="linux", with the version, short
// version and Ed25519 signature as attributes of the appcast namespace (or the version as elements
// of the item). Attributes are matched by local name, whatever prefix the feed binds.
class AppcastReader final {
public:
    struct Result {
        std::optional<AppcastItem> newest; // the Linux item with the highest version
        QString error;                     // not empty when the feed is malformed
    };

    static Result read(const QByteArray &xml);
};
