// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AudioBuffer.h"
#include "platform/AudioEngine.h"

#include <QList>

// An audio engine whose buffers the test hands in on the calling thread. Unless a converter factory
// is set, its converters pass 16-bit mono samples through unchanged (up to the capacity they are
// given) and record each capacity.
class FakeAudioEngine final : public AudioEngine {
    Q_OBJECT

public:
    AudioFormat inputFormat() override;
    std::unique_ptr<AudioConverter> makeConverter(const AudioFormat &from, const AudioFormat &to) override;
    void installTap(quint32 bufferFrames, const AudioFormat &format, Tap tap) override;
    void removeTap() override { m_tap = nullptr; }
    void prepare() override { ++prepareCount; }
    std::optional<QString> start() override;
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    void reset() override {}

    bool hasTap() const { return bool(m_tap); }
    // Hands `buffer` to the tap as the audio thread would; false when no tap is installed.
    bool deliver(const AudioBuffer &buffer);
    // A buffer of `frames` frames of one repeated sample in `format`.
    static AudioBuffer buffer(const AudioFormat &format, qint64 frames, qint16 sample);

    AudioFormat format{16000.0, 1, AudioFormat::SampleType::int16, QByteArrayLiteral("fake-microphone")};
    std::optional<QString> startFailure;
    bool converterUnavailable = false;
    // Makes the converters instead of the pass-through ones, when set.
    std::function<std::unique_ptr<AudioConverter>(const AudioFormat &, const AudioFormat &)> converterFactory;

    int inputFormatReads = 0;
    int prepareCount = 0;
    int convertersMade = 0;
    quint32 tapBufferFrames = 0;
    QList<quint32> capacities;

private:
    Tap m_tap;
    bool m_running = false;
};
