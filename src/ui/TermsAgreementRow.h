// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

// The consent checkbox of the sign-in page with the links to the terms and the privacy policy. The
// links are flat buttons drawn as links, so that assistive technology can press them.
class TermsAgreementRow final : public QWidget {
    Q_OBJECT

public:
    explicit TermsAgreementRow(QWidget *parent = nullptr);

    bool agreed() const;
    void setAgreed(bool agreed);

signals:
    void agreedChanged(bool agreed);
    void termsRequested();
    void privacyRequested();

private:
    QPushButton *makeLink(const QString &name, const QString &text);

    QCheckBox *m_checkBox;
};
