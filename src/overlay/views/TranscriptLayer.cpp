// SPDX-License-Identifier: MIT
#include "overlay/views/TranscriptLayer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Keeps the stock widget report, but while the layer's hidden flag is set it adds the invisible
// state and reports zero children, no child at any index and no child under any point, so the
// placeholder and editor inside cannot be reached through the layer.
class TranscriptLayerAccessible final : public QAccessibleWidget {
public:
    explicit TranscriptLayerAccessible(TranscriptLayer *layer)
        : QAccessibleWidget(layer) {}

    QAccessible::State state() const override {
        QAccessible::State result = QAccessibleWidget::state();
        if (layer()->isHiddenFromAccessibility())
            result.invisible = true;
        return result;
    }
    int childCount() const override {
        return layer()->isHiddenFromAccessibility() ? 0 : QAccessibleWidget::childCount();
    }
    QAccessibleInterface *child(int index) const override {
        return layer()->isHiddenFromAccessibility() ? nullptr : QAccessibleWidget::child(index);
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        return layer()->isHiddenFromAccessibility() ? nullptr : QAccessibleWidget::childAt(x, y);
    }

private:
    TranscriptLayer *layer() const { return static_cast<TranscriptLayer *>(widget()); }
};

// Qt asks each installed factory for an interface; this one answers only for objects whose class
// name is exactly TranscriptLayer's and returns null for every other class, leaving those to Qt's
// other factories.
QAccessibleInterface *transcriptLayerAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String(TranscriptLayer::staticMetaObject.className()))
        return new TranscriptLayerAccessible(static_cast<TranscriptLayer *>(object));
    return nullptr;
}

} // namespace

TranscriptLayer::TranscriptLayer(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("transcriptLayer"));
    // The function-local static runs the lambda once per process, so building several layers
    // installs the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(transcriptLayerAccessible);
        return true;
    }();
    Q_UNUSED(installed)
}

void TranscriptLayer::setHiddenFromAccessibility(bool hidden) {
    // An unchanged flag sends no notifications.
    if (m_hiddenFromAccessibility == hidden)
        return;
    m_hiddenFromAccessibility = hidden;
    // With no assistive client active only the flag changes; interfaces created later read it
    // through state() and childCount().
    if (!QAccessible::isActive())
        return;
    // Two notifications: a state change naming the invisible bit, then a reorder so clients
    // re-read the child list, now empty or back again.
    QAccessible::State changed;
    changed.invisible = true;
    QAccessibleStateChangeEvent visibility(this, changed);
    QAccessible::updateAccessibility(&visibility);
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}
