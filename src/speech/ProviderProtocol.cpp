// SPDX-License-Identifier: MIT
#include "speech/ProviderProtocol.h"

#include "platform/DecimalText.h"
#include "speech/ProviderStreamState.h"
#include "speech/SpeechEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// The same word is sent as the Soniox context term and as the Deepgram keyterm.
const QString productTerm = QStringLiteral("Quillora");

QByteArray bearer(const QString &token) {
    return QByteArrayLiteral("Bearer ") + token.toUtf8();
}

// Built once on first use. Tokens whose text is exactly one of these are skipped when assembling
// Soniox text.
const QSet<QString> &controlTokens() {
    static const QSet<QString> tokens{QStringLiteral("<end>"), QStringLiteral("<fin>")};
    return tokens;
}

// Only spaces and tabs: line breaks the service sends are part of the text.
QString trimSpacesAndTabs(const QString &text) {
    // Example: " \thello\n " becomes "hello\n"; the trailing line break stays.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// An empty array passes, so Deepgram checks for emptiness itself, and a Soniox message with an
// empty token list still yields an update.
bool isArrayOfObjects(const QJsonValue &value) {
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValue &element) { return element.isObject(); });
}

// The error code as the service sent it: numbers in decimal, strings verbatim, anything else as JSON.
QString codeText(const QJsonValue &code) {
    if (code.isString())
        return code.toString();
    if (code.isDouble())
        return DecimalText::fromDouble(code.toDouble());
    // QJsonDocument holds only arrays or objects, so the value is wrapped in a one-element array
    // and the brackets are cut off: `true` serialises as "[true]" and becomes "true".
    const QJsonArray wrapper{code};
    const QByteArray json = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The key travels on the connection: plain ws:// only to this machine.
bool isWebSocketURL(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == u"wss" || (scheme == u"ws" && SpeechEndpoints::isLoopbackHost(url.host())));
}

} // namespace

// The token is also carried inside this first message. `language_hints` is left out entirely when
// there are no hints, rather than sent as an empty array.
QJsonObject ProviderProtocol::sonioxConfiguration(const QString &token, const QStringList &languageHints) {
    QJsonObject configuration{
        {QStringLiteral("api_key"), token},
        {QStringLiteral("model"), QStringLiteral("stt-rt-v5")},
        {QStringLiteral("audio_format"), QStringLiteral("pcm_s16le")},
        {QStringLiteral("sample_rate"), 16000},
        {QStringLiteral("num_channels"), 1},
        {QStringLiteral("enable_language_identification"), true},
        {QStringLiteral("enable_endpoint_detection"), true},
        {QStringLiteral("context"), QJsonObject{{QStringLiteral("terms"), QJsonArray{productTerm}}}},
    };
    if (!languageHints.isEmpty())
        configuration.insert(QStringLiteral("language_hints"), QJsonArray::fromStringList(languageHints));
    return configuration;
}

std::optional<ProviderProtocol::Connection>
ProviderProtocol::sonioxConnection(const QUrl &endpoint, const QString &token,
                                   const QStringList &languageHints) {
    // The endpoint is checked before any request is built, so an unusable URL yields no connection
    // at all.
    if (!isWebSocketURL(endpoint))
        return std::nullopt;
    QNetworkRequest request(endpoint);
    // The key also travels on the upgrade request: the service refuses connections that carry it
    // only inside the configuration message.
    request.setRawHeader(QByteArrayLiteral("Authorization"), bearer(token));
    // Serialised compactly; the socket layer sends it as a text message once the connection is
    // open.
    const QByteArray configuration =
        QJsonDocument(sonioxConfiguration(token, languageHints)).toJson(QJsonDocument::Compact);
    return Connection{request, QString::fromUtf8(configuration)};
}

// A locale that is empty after trimming asks for "multi". Names are plain ASCII and are not
// encoded; each value goes through toPercentEncoding, so "pt+BR" goes out as "pt%2BBR".
QUrl ProviderProtocol::deepgramURL(const QUrl &endpoint, const QString &localeIdentifier) {
    const QString language = localeIdentifier.trimmed();
    const std::pair<QString, QString> items[] = {
        {QStringLiteral("encoding"), QStringLiteral("linear16")},
        {QStringLiteral("sample_rate"), QStringLiteral("16000")},
        {QStringLiteral("channels"), QStringLiteral("1")},
        {QStringLiteral("model"), QStringLiteral("nova-3")},
        {QStringLiteral("interim_results"), QStringLiteral("true")},
        {QStringLiteral("smart_format"), QStringLiteral("true")},
        {QStringLiteral("punctuate"), QStringLiteral("true")},
        {QStringLiteral("language"), language.isEmpty() ? QStringLiteral("multi") : language},
        {QStringLiteral("keyterm"), productTerm},
    };
    // Every value fully percent-encoded: the service reads a bare "+" as a space ("pt+BR").
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url = endpoint;
    // StrictMode so QUrl takes the query as the encoded text built above.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

ProviderProtocol::Connection ProviderProtocol::deepgramConnection(const QUrl &endpoint, const QString &token,
                                                                  const QString &localeIdentifier) {
    // Deepgram takes no configuration message: every setting rides in the URL query, so the
    // connection's message stays empty.
    QNetworkRequest request(deepgramURL(endpoint, localeIdentifier));
    request.setTransferTimeout(60 * 1000);
    request.setRawHeader(QByteArrayLiteral("Authorization"), bearer(token));
    return Connection{request, std::nullopt};
}

// Deepgram gets a CloseStream message; Soniox gets an empty string.
QString ProviderProtocol::endOfStreamMessage(SharedConfig::TranscriptionProvider provider) {
    if (provider == SharedConfig::TranscriptionProvider::deepgram)
        return QStringLiteral(R"({"type":"CloseStream"})");
    return QString();
}

QList<ProviderOutcome> ProviderProtocol::handleProviderMessage(ProviderStreamState &state,
                                                               const QString &text) {
    // Parse errors and documents that are arrays yield no outcomes and leave `state` untouched.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    // The service is chosen by `state.provider`, never by the message content.
    if (state.provider == SharedConfig::TranscriptionProvider::deepgram)
        return handleDeepgramMessage(state, document.object());
    return handleSonioxMessage(state, document.object());
}

QList<ProviderOutcome> ProviderProtocol::handleSonioxMessage(ProviderStreamState &state,
                                                             const QJsonObject &message) {
    // An `error_code` member ends the stream even when tokens are present. The service's message
    // is preferred; otherwise the code is quoted, e.g. a string code "bad" gives "Speech error
    // (bad).".
    if (message.contains(u"error_code")) {
        const QJsonValue text = message.value(u"error_message");
        if (text.isString())
            return {ProviderOutcome::failed(text.toString())};
        return {ProviderOutcome::failed(QStringLiteral("Speech error (") +
                                        codeText(message.value(u"error_code")) + QStringLiteral(")."))};
    }

    QList<ProviderOutcome> outcomes;
    const QJsonValue tokens = message.value(u"tokens");
    // If any element of `tokens` is not an object, the whole list is ignored and no update is
    // produced.
    if (isArrayOfObjects(tokens)) {
        QString nonFinal;
        // Final texts are added to `state` for good; non-final ones count only for this message.
        // Example: final text "Hello", token {" wor", is_final:false} gives full "Hello wor" and
        // stable "Hello". Only JSON `true` marks a token final; 1 or "true" do not.
        for (const QJsonValue &value : tokens.toArray()) {
            const QJsonObject token = value.toObject();
            const QJsonValue text = token.value(u"text");
            if (!text.isString() || text.toString().isEmpty() || controlTokens().contains(text.toString()))
                continue;
            if (token.value(u"is_final") == QJsonValue(true))
                state.sonioxFinalText += text.toString();
            else
                nonFinal += text.toString();
        }
        // Emitted even when every token was filtered out, so the current texts are republished
        // unchanged.
        outcomes.append(ProviderOutcome::update(trimSpacesAndTabs(state.sonioxFinalText + nonFinal),
                                                trimSpacesAndTabs(state.sonioxFinalText)));
    }
    // Placed after the update so the last text is published before the teardown it asks for.
    if (message.value(u"finished") == QJsonValue(true))
        outcomes.append(ProviderOutcome::finished());
    return outcomes;
}

QList<ProviderOutcome> ProviderProtocol::handleDeepgramMessage(ProviderStreamState &state,
                                                               const QJsonObject &message) {
    // Messages without a `channel` object yield nothing.
    const QJsonValue channel = message.value(u"channel");
    if (!channel.isObject())
        return {};
    const QJsonValue alternatives = channel.toObject().value(u"alternatives");
    if (!isArrayOfObjects(alternatives) || alternatives.toArray().isEmpty())
        return {};
    // Only the first alternative is read.
    const QJsonValue transcript = alternatives.toArray().first().toObject().value(u"transcript");
    if (!transcript.isString())
        return {};

    const QString text = trimSpacesAndTabs(transcript.toString());
    // A final result appends its non-empty text and always clears the interim text; a non-final
    // one replaces the interim text. An empty final result still emits an update with the segments
    // unchanged.
    if (message.value(u"is_final") == QJsonValue(true)) {
        if (!text.isEmpty())
            state.finalizedSegments.append(text);
        state.interimText.clear();
    } else {
        state.interimText = text;
    }

    // Segments are joined with single spaces. Example: segments ["Hello", "there"], interim "wor"
    // give full "Hello there wor" and stable "Hello there".
    const QString stable = state.finalizedSegments.join(u' ');
    QStringList parts = state.finalizedSegments;
    if (!state.interimText.isEmpty())
        parts.append(state.interimText);
    return {ProviderOutcome::update(parts.join(u' '), stable)};
}
