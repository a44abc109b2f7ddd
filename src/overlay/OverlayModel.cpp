// SPDX-License-Identifier: MIT
#include "overlay/OverlayModel.h"

OverlayModel::OverlayModel(QObject *parent)
    : QObject(parent) {}

void OverlayModel::setState(const OverlayState &state) {
    // Each setter returns early on an equal value, so its change signal fires only on a real
    // change and the card view, which refreshes on every one of these signals, is not rebuilt for
    // nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void OverlayModel::setText(const QString &text) {
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void OverlayModel::setMode(DictationMode mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void OverlayModel::setEditing(bool editing) {
    if (m_isEditing == editing)
        return;
    m_isEditing = editing;
    emit isEditingChanged();
}
