// SPDX-License-Identifier: MIT
#include "platform/DesktopWording.h"
#include "platform/EnumText.h"

#include <QFile>
#include <QMetaEnum>
#include <QSet>
#include <gtest/gtest.h>

// docs/wording.md lists every Linux text by its name; the table and the code must say the same.
TEST(DesktopWordingTest, DocsTableMatchesTheCode) {
    // QUILLORA_SOURCE_DIR is pasted in front of the literal, so it must expand to a string
    // literal, and the test reads the table in the source tree.
    QFile table(QStringLiteral(QUILLORA_SOURCE_DIR "/docs/wording.md"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly | QIODevice::Text));
    QSet<QString> listed;
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        // Only rows whose first cell starts with a backticked name are checked, so the header, the
        // separator row and any prose are skipped.
        if (!line.startsWith(u"| `"))
            continue;
        // Dropping the outer pipes of the trimmed row must leave exactly three cells: the name, a
        // middle cell that is not checked, and the text compared with the code.
        const QStringList cells = line.mid(1, line.size() - 2).split(u'|');
        ASSERT_EQ(cells.size(), 3) << line.toStdString();
        const QString name = cells[0].trimmed().remove(u'`');
        const auto text = EnumText::fromString<DesktopWording::Text>(name);
        ASSERT_TRUE(text) << "no text named " << name.toStdString();
        EXPECT_EQ(DesktopWording::text(*text), cells[2].trimmed()) << name.toStdString();
        listed.insert(name);
    }
    // The reverse check makes each enum key need a row in the table, so adding a text without
    // documenting it fails.
    const QMetaEnum texts = QMetaEnum::fromType<DesktopWording::Text>();
    for (int i = 0; i < texts.keyCount(); ++i)
        EXPECT_TRUE(listed.contains(QString::fromLatin1(texts.key(i))))
            << texts.key(i) << " is not in the table";
}
