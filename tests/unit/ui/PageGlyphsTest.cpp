// SPDX-License-Identifier: MIT
// Runs with only the fonts the Debian package depends on (FONTCONFIG_FILE names their folders alone).
#include "PageGallery.h"
#include "ui/Keycap.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// What a widget shows in letters: its text, its placeholder, or (for the painted ones) its name.
QStringList shownTexts(QWidget &widget) {
    QStringList texts{widget.accessibleName()};
    if (auto *label = qobject_cast<QLabel *>(&widget))
        texts << label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(&widget))
        texts << button->text();
    if (auto *line = qobject_cast<QLineEdit *>(&widget))
        texts << line->text() << line->placeholderText();
    if (auto *editor = qobject_cast<QPlainTextEdit *>(&widget))
        texts << editor->toPlainText() << editor->placeholderText();
    if (auto *keycap = qobject_cast<Keycap *>(&widget))
        texts << keycap->label();
    return texts;
}

// The page and its widgets that the page shows.
QList<QWidget *> visibleWidgets(QWidget &root) {
    QList<QWidget *> visible{&root};
    for (QWidget *widget : root.findChildren<QWidget *>())
        if (widget->isVisibleTo(&root))
            visible << widget;
    return visible;
}

// "page: widget: 'text' lacks U+1F310" for each character that no installed font draws.
QStringList missingGlyphs(const QString &page, QWidget &root) {
    QStringList missing;
    for (QWidget *widget : visibleWidgets(root)) {
        const QFontMetrics metrics(widget->font());
        for (const QString &text : shownTexts(*widget)) {
            for (const char32_t character : text.toUcs4()) {
                if (character > 0x20 && !metrics.inFontUcs4(character))
                    missing << QStringLiteral("%1: %2: '%3' lacks U+%4")
                                   .arg(page, widget->objectName(), text)
                                   .arg(quint32(character), 4, 16, QLatin1Char('0'));
            }
        }
    }
    return missing;
}

// "page: widget: 'text' in DejaVu Math TeX Gyre" for each text that fontconfig draws in another family
// than the packaged sans font, which is what a desktop's "Sans Serif" and sans-serif give.
QStringList foreignFamilies(const QString &page, QWidget &root) {
    const QString sans = QStringLiteral("DejaVu Sans");
    QStringList foreign;
    for (QWidget *widget : visibleWidgets(root)) {
        const QString family = QFontInfo(widget->font()).family();
        for (const QString &text : shownTexts(*widget))
            if (!text.trimmed().isEmpty() && family != sans)
                foreign << QStringLiteral("%1: %2: '%3' in %4").arg(page, widget->objectName(), text, family);
    }
    return foreign;
}

} // namespace

TEST(PageGlyphsTest, EveryVisibleTextHasItsGlyphsInThePackagedFonts) {
    PageGallery gallery;
    for (const QString &name : PageGallery::pageNames()) {
        for (const int width : {520, 1060}) {
            std::unique_ptr<QWidget> page = gallery.show(name, width);
            const QStringList missing = missingGlyphs(name, *page);
            EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
        }
    }
}

TEST(PageGlyphsTest, EveryVisibleTextIsInThePackagedSansFont) {
    PageGallery gallery;
    for (const QString &name : PageGallery::pageNames()) {
        std::unique_ptr<QWidget> page = gallery.show(name, 1060);
        const QStringList foreign = foreignFamilies(name, *page);
        EXPECT_TRUE(foreign.isEmpty()) << foreign.join(u'\n').toStdString();
    }
}
