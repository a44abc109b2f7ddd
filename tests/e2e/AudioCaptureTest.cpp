// SPDX-License-Identifier: MIT
// The capture stream of the real audio engine on the test session's PulseAudio: the blocks its tap
// hands out.
#include "VirtualMicrophone.h"
#include "Wait.h"
#include "platform/AudioBuffer.h"
#include "platform/linux/QtAudioEngine.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <mutex>

namespace {

constexpr quint32 tapFrames = 2048;

} // namespace

// The first block leaves after one short fragment of the stream, not after a whole tap block, so that
// the first sound is on its way at once; every later block has the tap's size.
TEST(AudioCaptureTest, FirstBlockIsOneShortFragmentAndTheRestHaveTheTapsSize) {
    ASSERT_TRUE(VirtualMicrophone::isAvailable())
        << "PULSE_SERVER is not set: run the tests through scripts/test";
    // Something playing with a short latency keeps the virtual microphone ticking as a sound card does.
    QProcess silence;
    silence.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--latency-msec=10"),
                                            QStringLiteral("/dev/zero")});
    ASSERT_TRUE(silence.waitForStarted());

    QtAudioEngine engine;
    const AudioFormat format = engine.inputFormat();
    ASSERT_GT(format.sampleRate, 0);
    std::mutex mutex;
    QList<qint64> blocks;
    engine.installTap(tapFrames, format, [&](const AudioBuffer &buffer) {
        const std::lock_guard lock(mutex);
        blocks.append(buffer.frameCount());
    });
    for (int capture = 0; capture < 2; ++capture) {
        {
            const std::lock_guard lock(mutex);
            blocks.clear();
        }
        ASSERT_EQ(engine.start(), std::nullopt);
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::lock_guard lock(mutex);
                return blocks.size() >= 4;
            },
            10));
        engine.stop();
        const std::lock_guard lock(mutex);
        ASSERT_GE(blocks.size(), 4) << "capture " << capture;
        EXPECT_GT(blocks.first(), 0) << "capture " << capture;
        EXPECT_LE(blocks.first(), qint64(format.sampleRate * 0.02)) << "capture " << capture;
        for (qsizetype i = 1; i < blocks.size(); ++i)
            EXPECT_EQ(blocks[i], tapFrames) << "capture " << capture << ", block " << i;
    }
    engine.removeTap();
    silence.kill();
    silence.waitForFinished();
}
