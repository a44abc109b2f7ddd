// SPDX-License-Identifier: MIT
#include "updates/AppcastReader.h"

#include "updates/UpdateSecurity.h"
#include "updates/UpdateVersion.h"

#include <QXmlStreamReader>

namespace {

// Collects one item's values before deciding on a release. The item-level version, short version
// and link serve as fallbacks for the enclosure.
struct ItemFields {
    QString version;
    QString shortVersion;
    QUrl link;
    std::optional<AppcastItem> linuxEnclosure;
};

// Attributes are matched by local name, so any namespace prefix works. Unknown attributes are
// ignored. A length that fails to parse or is negative becomes -1: "abc" and "-5" both give -1,
// and " 1024 " is trimmed to 1024.
AppcastItem readEnclosure(const QXmlStreamAttributes &attributes) {
    AppcastItem enclosure;
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString().trimmed();
        if (name == u"url")
            enclosure.url = QUrl(value, QUrl::StrictMode);
        else if (name == u"length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            enclosure.length = ok && length >= 0 ? length : -1;
        } else if (name == u"version")
            enclosure.version = value;
        else if (name == u"shortVersionString")
            enclosure.shortVersion = value;
        else if (name == u"edSignature")
            enclosure.signature = QByteArray::fromBase64(value.toLatin1());
    }
    return enclosure;
}

// The first os attribute decides the answer. An enclosure without one does not count as Linux.
bool isLinuxEnclosure(const QXmlStreamAttributes &attributes) {
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == u"os")
            return attribute.value() == u"linux";
    }
    return false;
}

// Reads the item whose start element was just read; the reader ends on its end element.
ItemFields readItem(QXmlStreamReader &xml) {
    ItemFields fields;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"enclosure" && isLinuxEnclosure(xml.attributes())) {
            fields.linuxEnclosure = readEnclosure(xml.attributes());
            // Skipping moves the reader to the enclosure's end element, so the loop goes on with
            // the next sibling. If an item has several Linux enclosures, the last one read wins.
            xml.skipCurrentElement();
        } else if (name == u"version")
            fields.version = xml.readElementText().trimmed();
        else if (name == u"shortVersionString")
            fields.shortVersion = xml.readElementText().trimmed();
        else if (name == u"link")
            fields.link = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
        else
            xml.skipCurrentElement();
    }
    return fields;
}

// Enclosure values come first, and the item's own are used only where the enclosure's are empty.
// For example, an empty version attribute and an item version of 42 give 42. An item without a
// version, or without a valid absolute URL, yields nothing.
std::optional<AppcastItem> releaseOf(const ItemFields &fields) {
    if (!fields.linuxEnclosure)
        return std::nullopt;
    AppcastItem item = *fields.linuxEnclosure;
    if (item.version.isEmpty())
        item.version = fields.version;
    if (item.shortVersion.isEmpty())
        item.shortVersion = fields.shortVersion;
    // The page goes to the browser, so only an address the updater itself would fetch.
    if (isTrustedUpdateURL(fields.link))
        item.downloadPage = fields.link;
    else if (isTrustedUpdateURL(item.url))
        item.downloadPage = item.url;
    if (item.version.isEmpty() || !item.url.isValid() || item.url.isRelative())
        return std::nullopt;
    return item;
}

} // namespace

// Visits every channel under rss and every item in each channel. An item replaces the newest only
// when its version compares strictly greater, so among equal versions the first one read stays.
AppcastReader::Result AppcastReader::read(const QByteArray &bytes) {
    const QString malformed = QStringLiteral("The update feed is malformed.");
    QXmlStreamReader xml(bytes);
    // Empty bytes, or a first element other than rss, count as malformed.
    if (!xml.readNextStartElement() || xml.name() != u"rss")
        return {std::nullopt, malformed};
    Result result;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"channel") {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() != u"item") {
                xml.skipCurrentElement();
                continue;
            }
            const std::optional<AppcastItem> item = releaseOf(readItem(xml));
            if (item && (!result.newest || compareUpdateVersions(item->version, result.newest->version) > 0))
                result.newest = item;
        }
    }
    // Checked after the loops because readNextStartElement also returns false on an error, ending
    // them early. Any error discards the items found so far.
    if (xml.hasError())
        return {std::nullopt, malformed};
    return result;
}
