// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/FormattedText.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The latest-dictation card: the last delivered text and the copy button's state. A new card starts
// with nothing copied and no failure.
class CopyLatestModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasOutput READ hasOutput NOTIFY changed)
    Q_PROPERTY(QString plainText READ plainText NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)

public:
    struct Inputs {
        std::function<std::optional<FormattedText>()> lastOutput;
        // Writes the pasteboard only; true when it took the text.
        std::function<bool(const QString &plainText, const QString &html)> copyToClipboard;
    };

    explicit CopyLatestModel(Inputs inputs, QObject *parent = nullptr);

    bool hasOutput() const { return m_output.has_value(); }
    QString plainText() const { return m_output ? m_output->plainText : QString(); }
    QString buttonTitle() const;

public slots:
    void copy();
    // Re-reads the latest output; a changed text resets the button.
    void outputChanged();

signals:
    void changed();

private:
    Inputs m_inputs;
    std::optional<FormattedText> m_output;
    std::optional<QString> m_copiedText;
    bool m_copyFailed = false;
};
