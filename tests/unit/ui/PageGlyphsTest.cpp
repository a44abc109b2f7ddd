// SPDX-License-Identifier: MIT
// Runs with only the fonts the Debian package depends on (FONTCONFIG_FILE names their folders alone).
#include "PageGallery.h"
#include "ui/Keycap.h"

#include <QAbstractButton>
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

// "page: widget: 'text' lacks U+1F310" for each character that no installed font draws.
QStringList missingGlyphs(const QString &page, QWidget &root) {
    QStringList missing;
    QList<QWidget *> widgets = root.findChildren<QWidget *>();
    widgets.prepend(&root);
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(&root) && widget != &root)
            continue;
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
