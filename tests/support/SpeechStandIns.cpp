// SPDX-License-Identifier: MIT
#include "SpeechStandIns.h"

#include "CredentialRig.h"
#include "TestServerAccounts.h"
#include "Wait.h"
#include "platform/DefaultsStore.h"
#include "platform/SuiteKeys.h"
#include "speech/SpeechEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Builds one result message, e.g. ("hi", false) gives {"tokens":[{"is_final":false,"text":"hi"}]};
// when final, a final "<fin>" token follows the text and "finished":true is added.
QString tokensMessage(const QString &text, bool final) {
    QJsonArray tokens{QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("is_final"), final}}};
    QJsonObject message;
    if (final) {
        tokens.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("<fin>")},
                                  {QStringLiteral("is_final"), true}});
        message.insert(QStringLiteral("finished"), true);
    }
    message.insert(QStringLiteral("tokens"), tokens);
    // Sent as one compact line of JSON in a text frame.
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

} // namespace

QString SpeechStandIns::listen() {
    if (!vendor.listen(quint16(qEnvironmentVariableIntValue("QUILLORA_TEST_SPEECH_VENDOR_PORT"))) ||
        !model.listen(quint16(qEnvironmentVariableIntValue("QUILLORA_TEST_MODEL_PORT"))) || !speech.listen())
        return QStringLiteral("a stand-in could not listen");
    // Every request to the vendor, whatever its path, gets status 200 and a temporary key.
    vendor.setResponder([](const HttpStandIn::Request &) -> HttpStandIn::Reply {
        return {200, CredentialRig::sonioxTemporaryKeyReply("rig-key")};
    });
    return {};
}

void SpeechStandIns::writeSettings(DefaultsStore &suite, DefaultsStore &standard) const {
    suite.setString(QStringLiteral("quilloraBackendBaseURL"), TestServerAccounts::serverURL().toString());
    suite.setString(QStringLiteral("transcriptionProvider"), QStringLiteral("soniox"));
    suite.setString(SuiteKeys::sonioxStreamingURL,
                    speech.url(QStringLiteral("/transcribe-websocket")).toString());
    standard.setBool(QStringLiteral("macPasteDiagnosticsEnabled"), true);
}

void SpeechStandIns::recognise(const QString &text) {
    speech.sendText(tokensMessage(text, false));
}

bool SpeechStandIns::finish(const QString &text) {
    // A bounded wait; when no unanswered end of stream arrives, nothing is sent and the result is
    // false.
    if (!waitUntil([&] { return hasEndedStream(); }, 10))
        return false;
    answerEndedStream(text);
    return true;
}

void SpeechStandIns::answerEndedStream(const QString &text) {
    // Counted before sending, so hasEndedStream turns false for this stream at once.
    ++m_finishedStreams;
    speech.sendText(tokensMessage(text, true));
}

void SpeechStandIns::skipEndedStreams() {
    // Marks every end seen so far as answered, so later calls to finish wait only for newer
    // streams.
    m_finishedStreams = endsOfStream();
}

// The client ends each stream with an empty text frame.
qsizetype SpeechStandIns::endsOfStream() const {
    // Counts over the frames of all streams so far, e.g. binary, binary, empty text gives two
    // audio frames and one end.
    qsizetype ends = 0;
    for (const WebSocketStandIn::Frame &frame : speech.frames())
        ends += !frame.binary && frame.data.isEmpty() ? 1 : 0;
    return ends;
}

qsizetype SpeechStandIns::audioFrames() const {
    // Every binary frame is audio, whichever stream it came in.
    qsizetype count = 0;
    for (const WebSocketStandIn::Frame &frame : speech.frames())
        count += frame.binary ? 1 : 0;
    return count;
}

// The reply is {"choices":[{"index":0,"message":{"content":…,"role":"assistant"}}]}, with keys in
// the sorted order QJsonObject keeps.
QByteArray SpeechStandIns::modelReply(const QString &content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}};
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}
