// SPDX-License-Identifier: MIT
#include "overlay/VoiceActivityModel.h"

VoiceActivityModel::VoiceActivityModel(QObject *parent)
    : QObject(parent) {}

void VoiceActivityModel::setLevel(double level) {
    // Every report is published, also an equal one: the meter redraws its static frame per level.
    m_level = level;
    emit levelChanged();
}
