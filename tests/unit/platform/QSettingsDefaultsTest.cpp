// SPDX-License-Identifier: MIT
#include "platform/linux/QSettingsDefaults.h"

#include "Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

TEST(QSettingsDefaults, ValuesSurviveTheFileRoundTrip) {
    auto suite = QSettingsDefaults::suite(QStringLiteral("group.app.quillora.shared"));
    // The suite's file is its group name plus .ini inside a quillora folder.
    EXPECT_TRUE(suite->filePath().endsWith(QStringLiteral("/quillora/group.app.quillora.shared.ini")));
    suite->setBool(QStringLiteral("flag"), true);
    // -9000000000 does not fit in 32 bits, so this checks that the full 64-bit value survives the
    // text file.
    suite->setInteger(QStringLiteral("count"), -9000000000LL);
    // An empty list, a one-element list and a list whose element holds a comma must each come back
    // as written, without "a,b" being split into two.
    suite->setStringList(QStringLiteral("empty"), {});
    suite->setStringList(QStringLiteral("one"), {QStringLiteral("de")});
    suite->setStringList(QStringLiteral("two"), {QStringLiteral("a,b"), QStringLiteral("c")});
    // The length 15 covers the 13 JSON characters, an embedded NUL and x, so the stored data must
    // not stop at the NUL.
    suite->setData(QStringLiteral("data"), QByteArray("{\"kind\":\"fn\"}\0x", 15));
    suite->setInteger(QStringLiteral("total"), 1);
    // setObjects writes several keys in one call, and total is overwritten from 1 to 12.
    suite->setObjects({{QStringLiteral("total"), QVariant(qlonglong(12))},
                       {QStringLiteral("period"), QVariant(QStringLiteral("2026-12"))}});

    // A second store over the same file sees every value, as another process would.
    QSettingsDefaults other(suite->filePath());
    EXPECT_TRUE(other.boolValue(QStringLiteral("flag")));
    EXPECT_EQ(other.integerValue(QStringLiteral("count")), -9000000000LL);
    EXPECT_EQ(other.stringListValue(QStringLiteral("empty")), QStringList{});
    EXPECT_EQ(other.stringListValue(QStringLiteral("one")), QStringList{QStringLiteral("de")});
    EXPECT_EQ(other.stringListValue(QStringLiteral("two")),
              (QStringList{QStringLiteral("a,b"), QStringLiteral("c")}));
    EXPECT_EQ(other.dataValue(QStringLiteral("data")), QByteArray("{\"kind\":\"fn\"}\0x", 15));
    // The value from setObjects wins over the earlier setInteger, since it was written later.
    EXPECT_EQ(other.integerValue(QStringLiteral("total")), 12);
    EXPECT_EQ(other.stringValue(QStringLiteral("period")), QStringLiteral("2026-12"));
    // A removal through the second store is seen at once by the first, since both work on the same
    // file.
    other.removeObject(QStringLiteral("flag"));
    EXPECT_FALSE(suite->contains(QStringLiteral("flag")));
}

TEST(QSettingsDefaults, HandWrittenValuesReadThroughConversion) {
    auto standard = QSettingsDefaults::standard();
    QFile file(standard->filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Every value is written as raw text, the way a person would edit the file, so nothing carries
    // a type.
    file.write("[General]\nyes=YES\nno=nonsense\nnumber=42 words\ntext=hello\nlist=de, fr\n"
               "huge=99999999999999999999\nhugeWithWords=99999999999999999999 words\n"
               "hugeNegative=-99999999999999999999\nhugeFraction=99999999999999999999.5\nlargest="
               "9223372036854775807\n");
    file.close();

    // YES is taken as true regardless of case, while an unrecognised word and a missing key both
    // read as false.
    EXPECT_TRUE(standard->boolValue(QStringLiteral("yes")));
    EXPECT_FALSE(standard->boolValue(QStringLiteral("no")));
    EXPECT_FALSE(standard->boolValue(QStringLiteral("missing")));
    // The leading number is taken from "42 words", and text with no digits at all gives 0.
    EXPECT_EQ(standard->integerValue(QStringLiteral("number")), 42);
    EXPECT_EQ(standard->integerValue(QStringLiteral("text")), 0);
    const struct {
        const char *key;
        qint64 expected;
    } counters[] = {
        {"huge", std::numeric_limits<qint64>::max()},
        {"hugeWithWords", std::numeric_limits<qint64>::max()},
        {"hugeNegative", std::numeric_limits<qint64>::min()},
        {"hugeFraction", std::numeric_limits<qint64>::max()},
        {"largest", std::numeric_limits<qint64>::max()},
    };
    // Numbers outside qint64 saturate instead of wrapping: 99999999999999999999 gives the maximum
    // with or without trailing words or a fraction, its negative gives the minimum, and
    // 9223372036854775807 is exactly the maximum.
    for (const auto &c : counters)
        EXPECT_EQ(standard->integerValue(QString::fromLatin1(c.key)), c.expected) << c.key;
    // The comma splits the value, and the space after it is dropped, giving de and fr.
    EXPECT_EQ(standard->stringListValue(QStringLiteral("list")),
              (QStringList{QStringLiteral("de"), QStringLiteral("fr")}));
    // A plain word is neither a list nor data, so both reads come back empty.
    EXPECT_FALSE(standard->stringListValue(QStringLiteral("text")));
    EXPECT_FALSE(standard->dataValue(QStringLiteral("text")));
}

TEST(QSettingsDefaults, HandlersHearOfWritesByAnotherProcess) {
    auto standard = QSettingsDefaults::standard();
    int changes = 0;
    // The returned id is what removeChangeHandler takes later.
    const int handler = standard->addChangeHandler([&] { ++changes; });

    // Another process writing through its own settings object replaces the file.
    QSettingsDefaults(standard->filePath()).setBool(QStringLiteral("macPasteDiagnosticsEnabled"), true);
    // The handler is reached through the event loop rather than inside setBool, so the test waits
    // for it.
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    EXPECT_TRUE(standard->boolValue(QStringLiteral("macPasteDiagnosticsEnabled")));

    // A hand edit rewrites it in place.
    const int before = changes;
    QFile file(standard->filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\nmacPasteDiagnosticsEnabled=false\n");
    file.close();
    ASSERT_TRUE(waitUntil([&] { return changes > before; }));
    EXPECT_FALSE(standard->boolValue(QStringLiteral("macPasteDiagnosticsEnabled")));

    // After removal, even a write by this same store must not reach the handler; processEvents
    // lets any queued notice run before the count is compared.
    standard->removeChangeHandler(handler);
    const int removed = changes;
    standard->setBool(QStringLiteral("other"), true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, removed);
}

TEST(QSettingsDefaults, BoolsWrittenBeforeARestartStillReadAsBools) {
    auto standard = QSettingsDefaults::standard();
    standard->setBool(QStringLiteral("off"), false);
    standard->setBool(QStringLiteral("on"), true);
    standard->setString(QStringLiteral("word"), QStringLiteral("yes"));
    standard->setString(QStringLiteral("capitals"), QStringLiteral("FALSE"));
    standard->setInteger(QStringLiteral("number"), 0);

    // The next process reads the file without the types this one wrote. Qt keeps what it wrote cached per
    // path, so the file is read under another path.
    const QString restarted = standard->filePath() + QStringLiteral(".restarted.ini");
    // QFile::copy does not overwrite an existing file, so a copy left from an earlier run is
    // removed first.
    QFile::remove(restarted);
    ASSERT_TRUE(QFile::copy(standard->filePath(), restarted));
    const QSettingsDefaults next(restarted);
    // Read back from the file, a bool comes back as a QString, so boolObject has to convert the
    // text.
    EXPECT_EQ(next.object(QStringLiteral("off")).typeId(), QMetaType::QString);
    EXPECT_EQ(next.boolObject(QStringLiteral("off")), false);
    EXPECT_EQ(next.boolObject(QStringLiteral("on")), true);
    // Only the text that setBool writes counts as a bool, so a hand-set yes, FALSE in capitals,
    // the integer 0 and a missing key all give nullopt.
    for (const char *key : {"word", "capitals", "number", "missing"})
        EXPECT_EQ(next.boolObject(QString::fromLatin1(key)), std::nullopt) << key;
    // In the writing process they are Bools anyway.
    EXPECT_EQ(standard->boolObject(QStringLiteral("off")), false);
}

// Another process creating the file while a read runs: later reads still see what it wrote.
TEST(QSettingsDefaults, AFileCreatedDuringAReadIsReadAfterwards) {
    auto standard = QSettingsDefaults::standard();
    const QString path = standard->filePath();
    const QString key = QStringLiteral("macPasteDiagnosticsEnabled");
    // The new content is written under a side name and then renamed over the path, so a read can
    // only find the file missing or complete.
    const QString next = path + QStringLiteral(".new");
    // Many rounds raise the chance that the rename lands in the middle of a read.
    for (int round = 0; round < 500; ++round) {
        QFile::remove(path);
        // Each round starts with the file gone, which reads as false.
        ASSERT_FALSE(standard->boolValue(key));
        QFile file(next);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nmacPasteDiagnosticsEnabled=true\n");
        file.close();
        std::atomic<bool> written = false;
        std::thread writer([&] {
            std::rename(qPrintable(next), qPrintable(path));
            written = true;
        });
        // Reads keep running while the rename happens, so some of them overlap it.
        while (!written)
            standard->boolValue(key);
        writer.join();
        // Once the writer has joined, the next read must see true even if a read during the rename
        // found the file missing.
        ASSERT_TRUE(standard->boolValue(key)) << "round " << round;
    }
}

// The files hold the account's e-mail, the device id and the usage outbox. Under the usual umask a new
// folder would be 0755 and a new file 0644; one left that way by an earlier version is closed as well.
TEST(QSettingsDefaults, FolderAndFilesAreTheOwnersAlone) {
    const QFile::Permissions ownerFile = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions ownerFolder = ownerFile | QFile::ExeOwner;
    const QFile::Permissions openFile = ownerFile | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions openFolder =
        ownerFolder | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const auto ownerBits = [](const QString &path) {
        // The User bits repeat the bits of whichever class applies to the current user, so they
        // are masked off to compare only the owner, group and other bits.
        return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    // Each kind of write is run, because each may create or rewrite the file and every one must
    // leave it owner-only.
    const auto writeEach = [](QSettingsDefaults &store) {
        store.setBool(QStringLiteral("flag"), true);
        store.setObjects({{QStringLiteral("total"), QVariant(qlonglong(3))}});
        store.removeObject(QStringLiteral("flag"));
    };

    const auto fresh = {QSettingsDefaults::suite(QStringLiteral("group.app.quillora.shared")),
                        QSettingsDefaults::standard()};
    const QString folder = QFileInfo(QSettingsDefaults::standard()->filePath()).absolutePath();
    EXPECT_EQ(ownerBits(folder), ownerFolder);
    for (const auto &store : fresh) {
        writeEach(*store);
        EXPECT_EQ(ownerBits(store->filePath()), ownerFile) << qPrintable(store->filePath());
    }

    // The folder and files are opened to the usual umask modes, as an earlier version would have
    // left them.
    ASSERT_TRUE(QFile::setPermissions(folder, openFolder));
    for (const auto &store : fresh)
        ASSERT_TRUE(QFile::setPermissions(store->filePath(), openFile));
    const auto reopened = {QSettingsDefaults::suite(QStringLiteral("group.app.quillora.shared")),
                           QSettingsDefaults::standard()};
    // The folder is closed again just by creating the stores, before any write.
    EXPECT_EQ(ownerBits(folder), ownerFolder);
    for (const auto &store : reopened) {
        store->setBool(QStringLiteral("flag"), true);
        // A single setBool is enough to close the file again.
        EXPECT_EQ(ownerBits(store->filePath()), ownerFile) << qPrintable(store->filePath());
    }
}
