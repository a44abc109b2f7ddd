// SPDX-License-Identifier: MIT
// The outside services of a dictation for a test that runs the real application as a process: the speech
// vendor's key endpoint and the language model on the ports the product server of the test session calls,
// and a streaming speech service on a free port. Prints "speech <url>" once all listen. Every stream that the
// application ends is answered with the final text TRANSCRIPT; every request to the model is appended to
// REPORT_DIR/model-requests.jsonl and answered with MODEL_REPLY.
// Usage: quillora_service_stand_ins REPORT_DIR TRANSCRIPT MODEL_REPLY
#include "CredentialRig.h"
#include "HttpStandIn.h"
#include "WebSocketStandIn.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray modelReply(const QString &content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), content}};
    return compact(
        {{QStringLiteral("choices"),
          QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}});
}

QString finalTokens(const QString &text) {
    const QJsonArray tokens{
        QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("is_final"), true}},
        QJsonObject{{QStringLiteral("text"), QStringLiteral("<fin>")}, {QStringLiteral("is_final"), true}}};
    return QString::fromUtf8(
        compact({{QStringLiteral("tokens"), tokens}, {QStringLiteral("finished"), true}}));
}

void append(const QString &path, const QByteArray &line) {
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: quillora_service_stand_ins REPORT_DIR TRANSCRIPT MODEL_REPLY\n");
        return 2;
    }
    const QString requests = arguments[1] + QStringLiteral("/model-requests.jsonl");
    const QString transcript = arguments[2];
    const QByteArray reply = modelReply(arguments[3]);

    HttpStandIn vendor;
    HttpStandIn model;
    WebSocketStandIn speech;
    if (!vendor.listen(quint16(qEnvironmentVariableIntValue("QUILLORA_TEST_SPEECH_VENDOR_PORT"))) ||
        !model.listen(quint16(qEnvironmentVariableIntValue("QUILLORA_TEST_MODEL_PORT"))) ||
        !speech.listen()) {
        std::fprintf(stderr, "a stand-in could not listen\n");
        return 1;
    }
    vendor.setResponder([](const HttpStandIn::Request &) -> HttpStandIn::Reply {
        return {200, CredentialRig::sonioxTemporaryKeyReply("acceptance-key")};
    });
    model.setResponder([&](const HttpStandIn::Request &request) -> HttpStandIn::Reply {
        append(requests, QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact));
        return {200, reply};
    });
    // The application ends its audio with an empty text frame.
    qsizetype answered = 0;
    QObject::connect(&speech, &WebSocketStandIn::frameReceived, &speech, [&] {
        qsizetype ends = 0;
        for (const WebSocketStandIn::Frame &frame : speech.frames())
            ends += !frame.binary && frame.data.isEmpty() ? 1 : 0;
        for (; answered < ends; ++answered)
            speech.sendText(finalTokens(transcript));
    });
    std::printf("speech %s\n",
                speech.url(QStringLiteral("/transcribe-websocket")).toString().toUtf8().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
