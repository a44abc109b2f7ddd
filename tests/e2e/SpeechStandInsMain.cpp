// SPDX-License-Identifier: MIT
// The speech stand-ins for tests that run the real executable: the vendor and the language model on the
// ports the test session reserved, and the streaming endpoint on a free port. Points the settings of its
// config home at them (and marks onboarding complete with --onboarding-complete), then prints
// "streaming-url URL". Driven by one command a line on stdin:
//   recognise TEXT      the service recognised TEXT so far
//   finish TEXT         answers the next stream that ends with TEXT as its final text ("finished N")
//   skip-ended          streams that ended so far get no answer
//   model-reply TEXT    the next rewrite answers TEXT
//   fail-model          the next rewrite fails with status 500
//   speak TEXT          speaks TEXT into the virtual microphone ("spoke EXIT-CODE" when it has played)
// and reports, one a line: "stream N" (accepted), "audio N" (audio frames so far), "end-of-stream N",
// "model-request JSON" (the body the product server sent the model, on one line). Ends with stdin.
#include "SpeechStandIns.h"
#include "VirtualMicrophone.h"
#include "app/AppState.h"
#include "platform/SuiteKeys.h"
#include "platform/linux/QSettingsDefaults.h"
#include "settings/SharedConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void report(const QByteArray &line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

class Driver final : public QObject {
public:
    explicit Driver(SpeechStandIns &standIns)
        : m_standIns(standIns) {
        connect(&m_standIns.speech, &WebSocketStandIn::frameReceived, this, &Driver::frameReceived);
        connect(&m_standIns.model, &HttpStandIn::requestReceived, this, [this] {
            const QByteArray body = m_standIns.model.requests().last().body;
            report("model-request " + QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact));
        });
    }

    void readCommands() {
        char chunk[4096];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) {
            QCoreApplication::quit();
            return;
        }
        m_input.append(chunk, count);
        for (qsizetype end = m_input.indexOf('\n'); end >= 0; end = m_input.indexOf('\n')) {
            run(QString::fromUtf8(m_input.left(end)));
            m_input.remove(0, end + 1);
        }
    }

private:
    void run(const QString &line) {
        const QString command = line.section(u' ', 0, 0);
        const QString text = line.section(u' ', 1);
        if (command == u"recognise") {
            m_standIns.recognise(text);
        } else if (command == u"finish") {
            m_finishes.append(text);
            answerEndedStreams();
        } else if (command == u"skip-ended") {
            m_standIns.skipEndedStreams();
        } else if (command == u"model-reply") {
            m_standIns.model.enqueue({200, SpeechStandIns::modelReply(text)});
        } else if (command == u"fail-model") {
            m_standIns.model.enqueue({500, R"({"error":{"message":"overloaded"}})"});
        } else if (command == u"speak") {
            speak(text);
        } else {
            report("unknown-command " + line.toUtf8());
        }
    }

    void frameReceived() {
        if (m_standIns.streams() > m_streamsReported) {
            m_streamsReported = m_standIns.streams();
            report("stream " + QByteArray::number(m_streamsReported));
        }
        const WebSocketStandIn::Frame &frame = m_standIns.speech.frames().last();
        if (frame.binary)
            report("audio " + QByteArray::number(m_standIns.audioFrames()));
        else if (frame.data.isEmpty())
            report("end-of-stream " + QByteArray::number(m_standIns.endsOfStream()));
        answerEndedStreams();
    }

    void answerEndedStreams() {
        while (!m_finishes.isEmpty() && m_standIns.hasEndedStream()) {
            m_standIns.answerEndedStream(m_finishes.takeFirst());
            report("finished " + QByteArray::number(++m_answered));
        }
    }

    void speak(const QString &sentence) {
        const QString wav = VirtualMicrophone::synthesise(sentence, m_folder.path());
        if (wav.isEmpty()) {
            report("spoke -1");
            return;
        }
        QProcess *player = VirtualMicrophone::startPlaying(wav).release();
        player->setParent(this);
        connect(player, &QProcess::finished, this, [player](int exitCode, QProcess::ExitStatus status) {
            report("spoke " + QByteArray::number(status == QProcess::NormalExit ? exitCode : -1));
            player->deleteLater();
        });
        connect(player, &QProcess::errorOccurred, this, [player](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                report("spoke -1");
                player->deleteLater();
            }
        });
    }

    SpeechStandIns &m_standIns;
    QTemporaryDir m_folder;
    QByteArray m_input;
    QStringList m_finishes;
    qsizetype m_streamsReported = 0;
    qsizetype m_answered = 0;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    SpeechStandIns standIns;
    if (const QString missing = standIns.listen(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return 1;
    }
    const auto suite = QSettingsDefaults::suite(SharedConfig::suiteName);
    standIns.writeSettings(*suite, *QSettingsDefaults::standard());
    if (QCoreApplication::arguments().contains(QStringLiteral("--onboarding-complete")))
        suite->setBool(SuiteKeys::onboardingComplete, true);

    Driver driver(standIns);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &driver, &Driver::readCommands);
    report("streaming-url " + standIns.speech.url(QStringLiteral("/transcribe-websocket")).toEncoded());
    return QCoreApplication::exec();
}
