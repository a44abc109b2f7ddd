// SPDX-License-Identifier: MIT
#include "app/CopyLatestModel.h"

CopyLatestModel::CopyLatestModel(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_output(m_inputs.lastOutput()) {}

QString CopyLatestModel::buttonTitle() const {
    if (m_copyFailed)
        return QStringLiteral("Couldn't copy. Try again.");
    if (m_copiedText && m_output && *m_copiedText == m_output->plainText)
        return QStringLiteral("Copied");
    return QStringLiteral("Copy latest dictation");
}

void CopyLatestModel::copy() {
    m_copyFailed = !m_output || !m_inputs.copyToClipboard(m_output->plainText, m_output->html);
    if (!m_copyFailed)
        m_copiedText = m_output->plainText;
    emit changed();
}

void CopyLatestModel::outputChanged() {
    std::optional<FormattedText> output = m_inputs.lastOutput();
    const bool textChanged =
        plainText() != (output ? output->plainText : QString()) || m_output.has_value() != output.has_value();
    m_output = std::move(output);
    if (!textChanged)
        return;
    m_copyFailed = false;
    m_copiedText.reset();
    emit changed();
}
