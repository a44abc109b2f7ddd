// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

// The microphone's audio level, 0 … 1, as the transcriber reports it. Main thread only.
class VoiceActivityModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)

public:
    explicit VoiceActivityModel(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(VoiceActivityModel)

    double level() const { return m_level; }
    void setLevel(double level);

signals:
    void levelChanged();

private:
    double m_level = 0;
};
