// SPDX-License-Identifier: MIT
#pragma once

#include "HttpStandIn.h"
#include "WebSocketStandIn.h"

#include <QByteArray>
#include <QString>

class DefaultsStore;

// What the dictation road talks to besides the product server of the test session: the speech vendor that
// the server asks for temporary keys and the language model it rewrites with (both on the ports the session
// reserved for them), and the speech service's streaming endpoint, whose results the test sends.
class SpeechStandIns {
public:
    // Listens on all three; empty on success, else what is missing.
    QString listen();
    // Points the application's shared suite at the product server and the streaming endpoint, and turns
    // paste diagnostics on in its standard defaults.
    void writeSettings(DefaultsStore &suite, DefaultsStore &standard) const;

    // The speech service recognised `text` so far (not final yet).
    void recognise(const QString &text);
    // Waits for the end of the current stream that the application sends, then answers with the final
    // text and the service's end.
    bool finish(const QString &text);
    // Whether a stream ended that no final text answered yet.
    bool hasEndedStream() const { return endsOfStream() > m_finishedStreams; }
    // Answers the oldest such stream with `text` as its final text.
    void answerEndedStream(const QString &text);
    // Streams that ended without an answer (a start cut short) are not waited for by `finish`.
    void skipEndedStreams();
    // Streams the speech service has accepted so far.
    qsizetype streams() const { return speech.upgrades().size(); }
    qsizetype audioFrames() const;
    qsizetype endsOfStream() const;

    // A language model's answer whose message is `content`.
    static QByteArray modelReply(const QString &content);

    HttpStandIn vendor;
    HttpStandIn model;
    WebSocketStandIn speech;

private:
    qsizetype m_finishedStreams = 0;
};
