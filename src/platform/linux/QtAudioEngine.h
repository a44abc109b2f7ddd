// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioEngine.h"

#include <QThread>
#include <atomic>

class QMediaDevices;

// Capture from the default input through Qt Multimedia (PulseAudio or PipeWire). The capture stream
// lives on an audio thread of its own, where the tap runs; a capture stream is bound to one device, so
// a new default input is opened at the next prepare or start.
class QtAudioEngine final : public AudioEngine {
    Q_OBJECT

public:
    explicit QtAudioEngine(QObject *parent = nullptr);
    ~QtAudioEngine() override;
    Q_DISABLE_COPY_MOVE(QtAudioEngine)

    AudioFormat inputFormat() override;
    std::unique_ptr<AudioConverter> makeConverter(const AudioFormat &from, const AudioFormat &to) override;
    void installTap(quint32 bufferFrames, const AudioFormat &format, Tap tap) override;
    void removeTap() override;
    void prepare() override;
    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void reset() override;

private:
    class Capture;

    void onAudioThread(const std::function<void()> &work);

    QThread m_thread;
    Capture *m_capture;
    QMediaDevices *m_devices;
    std::atomic_bool m_running = false;
};
