// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class Keycap;

// The keycaps of one shortcut side by side, painted as one element that assistive technology reads by
// one text (the keys' long names), which is also the hover help.
class KeycapRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 5;

    explicit KeycapRow(QWidget *parent = nullptr);
    ~KeycapRow() override;
    Q_DISABLE_COPY_MOVE(KeycapRow)

    void set(const QStringList &labels, const QString &text);
    QStringList labels() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Never shown: they only paint into the row, so they are no elements of their own.
    std::vector<std::unique_ptr<Keycap>> m_keycaps;
};
