// SPDX-License-Identifier: MIT
// Every page at the widths the window allows, measured: nothing wider than what shows it, no text cut
// off, no widget over another. The screenshots at 1060 pixels are kept for people to look at.
#include "PageGallery.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

bool shown(const QWidget &widget, const QWidget &page) {
    return (&widget == &page || widget.isVisibleTo(&page)) && !widget.size().isEmpty();
}

// What shows `widget`: the viewport of the nearest scroll area it scrolls in, else the page itself.
QWidget &viewportOf(QWidget &widget, QWidget &page) {
    for (QWidget *parent = widget.parentWidget(); parent && parent != &page;
         parent = parent->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
        if (area && area->viewport() == parent)
            return *parent;
    }
    return page;
}

QString where(const QWidget &widget) {
    QString path;
    for (const QWidget *w = &widget; w; w = w->parentWidget())
        path.prepend(u'/' + (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName()));
    return path;
}

// The text of a label or button that does not fit its room.
bool cutOff(const QWidget &widget) {
    if (auto *label = qobject_cast<const QLabel *>(&widget)) {
        if (label->text().isEmpty() || label->textFormat() != Qt::PlainText)
            return false;
        const QRect room = label->contentsRect();
        if (label->wordWrap())
            return label->heightForWidth(label->width()) > label->height();
        return label->fontMetrics().horizontalAdvance(label->text()) > room.width();
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(&widget); button && !button->text().isEmpty())
        return button->width() < button->minimumSizeHint().width();
    return false;
}

QStringList faults(QWidget &page) {
    QStringList found;
    QList<QWidget *> widgets = page.findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!shown(*widget, page) || widget->isWindow() || qobject_cast<QScrollBar *>(widget))
            continue;
        QWidget &viewport = viewportOf(*widget, page);
        const QRect onViewport(widget->mapTo(&viewport, QPoint(0, 0)), widget->size());
        if (onViewport.left() < 0 || onViewport.right() >= viewport.width())
            found << QStringLiteral("%1 spans x %2..%3 of %4")
                         .arg(where(*widget))
                         .arg(onViewport.left())
                         .arg(onViewport.right())
                         .arg(viewport.width());
        if (cutOff(*widget))
            found << QStringLiteral("%1 cuts its text off").arg(where(*widget));
    }
    widgets.prepend(&page);
    for (QWidget *parent : widgets) {
        QList<QWidget *> children;
        for (QObject *child : parent->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && !w->isWindow() && shown(*w, page))
                children << w;
        }
        for (qsizetype i = 0; i < children.size(); ++i)
            for (qsizetype j = i + 1; j < children.size(); ++j)
                if (children[i]->geometry().intersects(children[j]->geometry()))
                    found << QStringLiteral("%1 overlaps %2").arg(where(*children[i]), where(*children[j]));
    }
    return found;
}

} // namespace

TEST(PageGeometryTest, EveryPageFitsEveryWidth) {
    const QString screenshots = QStringLiteral(QUILLORA_SCREENSHOT_DIR);
    QDir().mkpath(screenshots);
    PageGallery gallery;
    for (const QString &name : PageGallery::pageNames()) {
        for (const int width : {520, 700, 819, 820, 1060}) {
            std::unique_ptr<QWidget> page = gallery.show(name, width);
            const QStringList found = faults(*page);
            EXPECT_TRUE(found.isEmpty()) << name.toStdString() << " at " << width << ":\n"
                                         << found.join(u'\n').toStdString();
            if (width == 1060)
                page->grab().save(screenshots + u'/' + name + QStringLiteral(".png"));
        }
    }
}
