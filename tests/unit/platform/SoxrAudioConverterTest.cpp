// SPDX-License-Identifier: MIT
#include "platform/linux/SoxrAudioConverter.h"
#include "platform/AudioBuffer.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using SampleType = AudioFormat::SampleType;

const AudioFormat output{16000.0, 1, SampleType::int16, {}};

void writeSample(char *at, SampleType type, double value) {
    switch (type) {
    case SampleType::uint8:
        *reinterpret_cast<quint8 *>(at) = quint8(std::lround(value * 127.0 + 128.0));
        break;
    case SampleType::int16:
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767.0)), at);
        break;
    case SampleType::int32:
        qToLittleEndian<qint32>(qint32(std::lround(value * 2147483647.0)), at);
        break;
    case SampleType::float32: {
        const float sample = float(value);
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case SampleType::unknown:
        break;
    }
}

// `seconds` of a 440 Hz sine of amplitude 0.5; the second channel, if any, is multiplied by `otherChannel`.
QByteArray sine(const AudioFormat &format, double seconds, double otherChannel) {
    const qint64 frames = qint64(format.sampleRate * seconds);
    QByteArray data(frames * format.bytesPerFrame(), 0);
    for (qint64 frame = 0; frame < frames; ++frame) {
        const double value = 0.5 * std::sin(2 * std::numbers::pi * 440.0 * double(frame) / format.sampleRate);
        for (int channel = 0; channel < format.channelCount; ++channel)
            writeSample(data.data() + (frame * format.channelCount + channel) * format.bytesPerSample(),
                        format.sampleType, channel == 0 ? value : value * otherChannel);
    }
    return data;
}

// Feeds the signal in capture-sized blocks and returns everything the converter produced.
QByteArray convertInBlocks(SoxrAudioConverter &converter, const AudioFormat &format, const QByteArray &data) {
    QByteArray converted;
    const qsizetype block = 2048 * format.bytesPerFrame();
    for (qsizetype at = 0; at < data.size(); at += block) {
        const AudioBuffer buffer{format, data.mid(at, block)};
        const auto out =
            converter.convert(buffer, quint32(buffer.frameCount() * 16000.0 / format.sampleRate) + 1024);
        EXPECT_TRUE(out);
        if (out)
            converted += *out;
    }
    return converted;
}

double rms(const QByteArray &pcm) {
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

} // namespace

TEST(SoxrAudioConverter, AnyInputBecomesSixteenKilohertzMono) {
    const AudioFormat inputs[] = {
        {8000.0, 1, SampleType::uint8, {}},    {44100.0, 2, SampleType::int16, {}},
        {16000.0, 1, SampleType::int32, {}},   {48000.0, 2, SampleType::float32, {}},
        {96000.0, 6, SampleType::float32, {}},
    };
    for (const AudioFormat &input : inputs) {
        const auto converter = SoxrAudioConverter::create(input, output);
        ASSERT_TRUE(converter) << input.sampleRate;
        const QByteArray converted = convertInBlocks(*converter, input, sine(input, 1.0, 1.0));
        // One second in, one second out, less the filter delay (a few tens of milliseconds).
        EXPECT_NEAR(double(converted.size()) / 2, 16000.0, 16000.0 * 0.05) << input.sampleRate;
        // A sine of amplitude 0.5 keeps its level.
        EXPECT_NEAR(rms(converted), 0.5 / std::sqrt(2.0) * 32767.0, 0.05 * 32767.0) << input.sampleRate;
    }
}

TEST(SoxrAudioConverter, ChannelsAreAveraged) {
    const AudioFormat stereo{48000.0, 2, SampleType::int16, {}};
    const auto converter = SoxrAudioConverter::create(stereo, output);
    ASSERT_TRUE(converter);
    // Opposite channels cancel out.
    EXPECT_LT(rms(convertInBlocks(*converter, stereo, sine(stereo, 0.5, -1.0))), 50.0);
}

TEST(SoxrAudioConverter, RefusesWhatItCannotConvert) {
    EXPECT_FALSE(SoxrAudioConverter::create({0.0, 2, SampleType::int16, {}}, output));
    EXPECT_FALSE(SoxrAudioConverter::create({48000.0, 0, SampleType::int16, {}}, output));
    EXPECT_FALSE(SoxrAudioConverter::create({48000.0, 2, SampleType::unknown, {}}, output));
    EXPECT_FALSE(
        SoxrAudioConverter::create({48000.0, 2, SampleType::int16, {}}, {16000.0, 2, SampleType::int16, {}}));

    const AudioFormat stereo{48000.0, 2, SampleType::int16, {}};
    const auto converter = SoxrAudioConverter::create(stereo, output);
    ASSERT_TRUE(converter);
    // A buffer in another layout than the converter was made for is dropped.
    EXPECT_FALSE(converter->convert({{48000.0, 1, SampleType::float32, {}}, QByteArray(4096, 0)}, 2048));
}

// A capture starts with one short fragment: its sound must come out at once, not with the next block,
// and every later block gives its share, not a burst now and then.
TEST(SoxrAudioConverter, FirstTwentyMillisecondsGiveSoundAndEveryBlockItsShare) {
    for (const double rate : {44100.0, 48000.0}) {
        const AudioFormat input{rate, 2, SampleType::float32, {}};
        const auto converter = SoxrAudioConverter::create(input, output);
        ASSERT_TRUE(converter) << rate;
        const QByteArray signal = sine(input, 0.5, 1.0);
        const qsizetype first = qsizetype(rate * 0.02) * input.bytesPerFrame();
        const auto opening = converter->convert({input, signal.first(first)}, 2048);
        ASSERT_TRUE(opening) << rate;
        EXPECT_GT(opening->size(), 0) << rate;
        const qsizetype block = 2048 * input.bytesPerFrame();
        const double share = 2048 * 16000.0 / rate;
        for (qsizetype at = first; at + block <= signal.size(); at += block) {
            const auto out = converter->convert({input, signal.mid(at, block)}, 2048);
            ASSERT_TRUE(out) << rate;
            EXPECT_NEAR(double(out->size()) / 2, share, 2.0) << rate << " at " << at;
        }
    }
}
