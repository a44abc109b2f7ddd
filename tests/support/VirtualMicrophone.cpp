// SPDX-License-Identifier: MIT
#include "VirtualMicrophone.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace {

// False when the program cannot start, runs longer than 60 seconds, crashes or exits with a code
// other than 0.
bool run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60 * 1000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

bool VirtualMicrophone::isAvailable() {
    // Only the variable's presence is checked, not whether the sound server answers.
    return !qEnvironmentVariableIsEmpty("PULSE_SERVER");
}

QString VirtualMicrophone::synthesise(const QString &sentence, const QString &folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("speech.wav"));
    // With -w espeak-ng writes the sentence to a WAV file rather than playing it; each call
    // overwrites speech.wav in `folder`, and a failure gives an empty path.
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, sentence}))
        return {};
    return path;
}

// RIFF chunks: "fmt " holds the byte rate at offset 8, "data" the samples.
double VirtualMicrophone::durationSeconds(const QString &wavPath) {
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wav = file.readAll();
    const auto little32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    quint32 byteRate = 0;
    // Chunks start after the 12-byte RIFF header; each has a 4-byte id and a 4-byte little-endian
    // size, then its body.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = little32(at + 4);
        // The fmt body starts at at+8, so its byte rate is at at+16 and needs bytes up to at+20.
        if (id == "fmt " && at + 20 <= wav.size())
            byteRate = little32(at + 16);
        if (id == "data" && byteRate > 0)
            return double(std::min<qsizetype>(size, wav.size() - at - 8)) / byteRate;
        // An odd-sized chunk is followed by one pad byte.
        at += 8 + qsizetype(size) + (size & 1);
    }
    // Also 0 when the file cannot be opened.
    return 0;
}

std::unique_ptr<QProcess> VirtualMicrophone::startPlaying(const QString &wavPath) {
    auto player = std::make_unique<QProcess>();
    // Returns without waiting for playback; the caller owns the process, which is returned even if
    // paplay fails to start.
    player->start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=10"), wavPath});
    return player;
}
