// SPDX-License-Identifier: MIT
#include "account/DeviceIdentity.h"
#include "FakeDefaultsStore.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString key = QStringLiteral("quilloraDeviceID.v1");

bool isLowerCaseUuid(const QString &text) {
    // A lower-case version-4 UUID in 8-4-4-4-12 form: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return pattern.match(text).hasMatch();
}

} // namespace

TEST(DeviceIdentity, DescriptionCarriesTheWireValues) {
    FakeDefaultsStore suite;
    const QMap<QString, QString> info = DeviceIdentity(suite).deviceInfo();
    // QMap keys come out sorted, so this checks that there are exactly these three keys.
    EXPECT_EQ(info.keys(),
              (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("platform")}));
    EXPECT_EQ(info.value(QStringLiteral("platform")), u"macos");
    EXPECT_EQ(info.value(QStringLiteral("name")), u"Mac");
    EXPECT_TRUE(isLowerCaseUuid(info.value(QStringLiteral("id"))));
    // A newly made id is written to the suite under key, so later runs reuse it.
    EXPECT_EQ(suite.stringValue(key), info.value(QStringLiteral("id")));
}

TEST(DeviceIdentity, StoredIdentifierIsKeptOnlyWhenItIsAUuid) {
    struct Case {
        QVariant stored;
        bool kept;
    };
    // Any hyphenated 8-4-4-4-12 hex string is kept as stored, whatever its case or version,
    // including the all-zero form. Anything else is replaced by a fresh lower-case v4 id: empty,
    // too short, trailing space or newline, braces, no hyphens, a non-hex digit, or a value that
    // is not a string.
    const Case cases[] = {
        {QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), true},
        {QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), true},
        {QStringLiteral("00000000-0000-0000-0000-000000000000"), true},
        {QString(), false},
        {QStringLiteral("not-a-uuid"), false},
        {QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c330"), false},
        {QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301 "), false},
        {QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301\n"), false},
        {QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"), false},
        {QStringLiteral("3f2504e04f8911d39a0c0305e82c3301"), false},
        {QStringLiteral("3g2504e0-4f89-11d3-9a0c-0305e82c3301"), false},
        {QVariant(qlonglong(42)), false},
        {QVariant(QByteArray("3f2504e0-4f89-11d3-9a0c-0305e82c3301")), false},
    };
    for (const Case &c : cases) {
        FakeDefaultsStore suite;
        suite.setObject(key, c.stored);
        const DeviceIdentity identity(suite);
        const QString first = identity.deviceInfo().value(QStringLiteral("id"));
        if (c.kept) {
            // Kept exactly, upper case included; it is not normalised.
            EXPECT_EQ(first, c.stored.toString());
        } else {
            EXPECT_TRUE(isLowerCaseUuid(first)) << first.toStdString();
            EXPECT_EQ(suite.stringValue(key), first);
        }
        // A second call on the same identity returns the same id, so a replaced value is made once
        // and not on every call.
        EXPECT_EQ(identity.deviceInfo().value(QStringLiteral("id")), first)
            << c.stored.toString().toStdString();
    }
}
