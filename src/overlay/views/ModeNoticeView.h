// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;

// The small capsule that tells the dictation mode changed; one element for assistive technology.
class ModeNoticeView final : public QWidget {
    Q_OBJECT

public:
    explicit ModeNoticeView(QWidget *parent = nullptr);

    void setText(const QString &text);
    void setTranslucent(bool translucent);
    // The capsule inside a view of the given bounds.
    static QRect capsuleRect(const QRect &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_translucent = false;
};
