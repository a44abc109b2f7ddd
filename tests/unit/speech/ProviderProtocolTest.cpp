// SPDX-License-Identifier: MIT
#include "ProviderProtocol.h"
#include "FakeDefaultsStore.h"
#include "ProviderStreamState.h"
#include "SpeechEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

using Provider = SharedConfig::TranscriptionProvider;

void PrintTo(const ProviderOutcome &outcome, std::ostream *os) {
    static const char *const names[] = {"update", "failed", "finished"};
    *os << names[int(outcome.kind)] << "(" << outcome.full.toStdString() << " | "
        << outcome.stable.toStdString() << " | " << outcome.message.toStdString() << ")";
}

namespace {

using Outcomes = QList<ProviderOutcome>;

ProviderOutcome update(const char *full, const char *stable) {
    return ProviderOutcome::update(QString::fromUtf8(full), QString::fromUtf8(stable));
}

ProviderOutcome failed(const char *message) {
    return ProviderOutcome::failed(QString::fromUtf8(message));
}

// One received message and what it must yield.
struct Step {
    const char *message;
    Outcomes expected;
};

struct Sequence {
    const char *name;
    Provider provider;
    std::vector<Step> steps;
};

void runSequence(const Sequence &sequence) {
    ProviderStreamState state;
    state.provider = sequence.provider;
    for (const Step &step : sequence.steps) {
        const Outcomes outcomes =
            ProviderProtocol::handleProviderMessage(state, QString::fromUtf8(step.message));
        EXPECT_EQ(outcomes, step.expected) << sequence.name << ": " << step.message;
    }
}

} // namespace

TEST(ProviderProtocol, SonioxMessages) {
    const Sequence sequences[] = {
        {"final and non-final tokens build the full and the stable text",
         Provider::soniox,
         {{R"({"tokens":[{"text":"Hel","is_final":true},{"text":"lo","is_final":true},{"text":" wor","is_final":false}]})",
           {update("Hello wor", "Hello")}},
          {R"({"tokens":[{"text":" world","is_final":true},{"text":"<end>","is_final":true}]})",
           {update("Hello world", "Hello world")}}}},
        {"control tokens never reach a text",
         Provider::soniox,
         {{R"({"tokens":[{"text":"<fin>","is_final":true},{"text":"<end>"},{"text":"Hi","is_final":true}]})",
           {update("Hi", "Hi")}},
          {R"({"tokens":[{"text":"<fin>"}]})", {update("Hi", "Hi")}}}},
        {"tokens without a usable text are skipped; is_final must be the Boolean true",
         Provider::soniox,
         {{R"({"tokens":[{"is_final":true},{"text":"","is_final":true},{"text":7,"is_final":true},)"
           R"({"text":"a","is_final":"true"},{"text":"b","is_final":1}]})",
           {update("ab", "")}}}},
        {"an empty token array still updates",
         Provider::soniox,
         {{R"({"tokens":[{"text":"Hi ","is_final":true}]})", {update("Hi", "Hi")}},
          {R"({"tokens":[]})", {update("Hi", "Hi")}}}},
        {"only spaces and tabs are trimmed",
         Provider::soniox,
         {{R"({"tokens":[{"text":" \t Line\n","is_final":true},{"text":"next \t"}]})",
           {update("Line\nnext", "Line\n")}}}},
        {"a token array holding a non-object is not read",
         Provider::soniox,
         {{R"({"tokens":[{"text":"a","is_final":true},"b"]})", {}}, {R"({"tokens":{"text":"a"}})", {}}}},
        {"tokens and finished: the update comes first",
         Provider::soniox,
         {{R"({"tokens":[{"text":"Done.","is_final":true}],"finished":true})",
           {update("Done.", "Done."), ProviderOutcome::finished()}},
          {R"({"finished":true})", {ProviderOutcome::finished()}},
          {R"({"finished":"true"})", {}}}},
        {"errors end the stream and read nothing else",
         Provider::soniox,
         {{R"({"error_code":401,"error_message":"Invalid API key.","tokens":[{"text":"x","is_final":true}]})",
           {failed("Invalid API key.")}},
          {R"({"error_code":503})", {failed("Speech error (503).")}},
          {R"({"error_code":"busy","error_message":42})", {failed("Speech error (busy).")}},
          {R"({"error_code":null})", {failed("Speech error (null).")}},
          {R"({"error_code":2.5})", {failed("Speech error (2.5).")}},
          {R"({"error_code":1e20})", {failed("Speech error (100000000000000000000).")}},
          {R"({"tokens":[{"text":"y"}]})", {update("y", "")}}}},
        {"what is not a JSON object is ignored",
         Provider::soniox,
         {{"", {}}, {"not json", {}}, {R"([{"finished":true}])", {}}, {"42", {}}, {R"({"tokens":)", {}}}},
    };
    for (const Sequence &sequence : sequences)
        runSequence(sequence);
}

TEST(ProviderProtocol, DeepgramMessages) {
    const auto result = [](const char *transcript, bool final) {
        return QJsonDocument(QJsonObject{
                                 {QStringLiteral("is_final"), final},
                                 {QStringLiteral("channel"),
                                  QJsonObject{{QStringLiteral("alternatives"),
                                               QJsonArray{QJsonObject{{QStringLiteral("transcript"),
                                                                       QString::fromUtf8(transcript)}}}}}},
                             })
            .toJson(QJsonDocument::Compact);
    };
    const QByteArray interimHello = result("hello", false);
    const QByteArray finalHelloThere = result(" hello there\t", true);
    const QByteArray interimHow = result("how", false);
    const QByteArray finalEmpty = result("  ", true);
    const QByteArray finalYes = result("yes", true);

    const Sequence sequences[] = {
        {"interim and final results",
         Provider::deepgram,
         {{interimHello.constData(), {update("hello", "")}},
          {finalHelloThere.constData(), {update("hello there", "hello there")}},
          {interimHow.constData(), {update("hello there how", "hello there")}},
          {finalYes.constData(), {update("hello there yes", "hello there yes")}}}},
        {"an empty final clears the interim text and adds no segment",
         Provider::deepgram,
         {{interimHow.constData(), {update("how", "")}},
          {finalEmpty.constData(), {update("", "")}},
          {finalYes.constData(), {update("yes", "yes")}}}},
        {"messages of other shapes change nothing",
         Provider::deepgram,
         {{interimHello.constData(), {update("hello", "")}},
          {R"({"type":"Metadata","request_id":"x"})", {}},
          {R"({"channel":{"alternatives":[]},"is_final":true})", {}},
          {R"({"channel":{"alternatives":[{"transcript":5}]},"is_final":true})", {}},
          {R"({"channel":{"alternatives":["x"]},"is_final":true})", {}},
          {R"({"channel":[],"is_final":true})", {}},
          {R"({"tokens":[{"text":"x","is_final":true}],"finished":true})", {}},
          {"[]", {}},
          {interimHow.constData(), {update("how", "")}}}},
        {"is_final counts only as the Boolean true; only the first alternative is read",
         Provider::deepgram,
         {{R"({"channel":{"alternatives":[{"transcript":"a"},{"transcript":"b"}]},"is_final":"true"})",
           {update("a", "")}},
          {R"({"channel":{"alternatives":[{"transcript":"c"}]}})", {update("c", "")}}}},
    };
    for (const Sequence &sequence : sequences)
        runSequence(sequence);
}

TEST(ProviderProtocol, HostileInputIsIgnored) {
    const QString inputs[] = {
        QString(200000, u'['),
        QStringLiteral(R"({"tokens":)") + QString(100000, u'[') + QStringLiteral("{}"),
        QStringLiteral(R"({"error_code":)") + QString(5000, u'[') + QString(5000, u']') + u'}',
        QString::fromUtf8("\xff\xfe\x00{\"tokens\":[]}", 16),
        QStringLiteral(R"({"tokens":[{"text":"\ud800","is_final":true}]})"),
    };
    for (const Provider provider : {Provider::soniox, Provider::deepgram}) {
        for (const QString &input : inputs) {
            ProviderStreamState state;
            state.provider = provider;
            EXPECT_NO_THROW(ProviderProtocol::handleProviderMessage(state, input));
        }
    }

    ProviderStreamState state;
    state.provider = Provider::soniox;
    const QString huge = QStringLiteral(R"({"tokens":[{"text":")") + QString(4 << 20, u'a') +
                         QStringLiteral(R"(","is_final":true}]})");
    const Outcomes outcomes = ProviderProtocol::handleProviderMessage(state, huge);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.first().stable.size(), 4 << 20);
}

TEST(ProviderProtocol, SonioxConfiguration) {
    const QJsonObject base{
        {QStringLiteral("api_key"), QStringLiteral("tok")},
        {QStringLiteral("model"), QStringLiteral("stt-rt-v5")},
        {QStringLiteral("audio_format"), QStringLiteral("pcm_s16le")},
        {QStringLiteral("sample_rate"), 16000},
        {QStringLiteral("num_channels"), 1},
        {QStringLiteral("enable_language_identification"), true},
        {QStringLiteral("enable_endpoint_detection"), true},
        {QStringLiteral("context"),
         QJsonObject{{QStringLiteral("terms"), QJsonArray{QStringLiteral("Quillora")}}}},
    };
    QJsonObject withHints = base;
    withHints.insert(QStringLiteral("language_hints"),
                     QJsonArray{QStringLiteral("de"), QStringLiteral("fr")});

    EXPECT_EQ(ProviderProtocol::sonioxConfiguration(QStringLiteral("tok"), {}), base);
    EXPECT_EQ(ProviderProtocol::sonioxConfiguration(QStringLiteral("tok"),
                                                    {QStringLiteral("de"), QStringLiteral("fr")}),
              withHints);

    const auto connection = ProviderProtocol::sonioxConnection(
        QUrl(QStringLiteral("wss://stt-rt.soniox.com/transcribe-websocket")), QStringLiteral("tok"), {});
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->request.url(),
              QUrl(QStringLiteral("wss://stt-rt.soniox.com/transcribe-websocket")));
    EXPECT_EQ(connection->request.rawHeader("Authorization"), "Bearer tok");
    ASSERT_TRUE(connection->configurationMessage);
    EXPECT_FALSE(connection->configurationMessage->contains(u'\n'));
    EXPECT_EQ(QJsonDocument::fromJson(connection->configurationMessage->toUtf8()).object(), base);
}

TEST(ProviderProtocol, SonioxEndpointThatCannotBeFormed) {
    for (const char *endpoint :
         {"", "https://stt-rt.soniox.com/transcribe-websocket", "wss:///no-host", "not a url",
          "ws://stt-rt.soniox.com/transcribe-websocket", "ws://192.168.1.20:9000/x"}) {
        EXPECT_FALSE(
            ProviderProtocol::sonioxConnection(QUrl(QString::fromUtf8(endpoint)), QStringLiteral("t"), {}))
            << endpoint;
    }
    for (const char *endpoint : {"ws://127.0.0.1:9000/x", "ws://localhost:9000/x", "ws://[::1]:9000/x"}) {
        EXPECT_TRUE(
            ProviderProtocol::sonioxConnection(QUrl(QString::fromUtf8(endpoint)), QStringLiteral("t"), {}))
            << endpoint;
    }
}

TEST(ProviderProtocol, DeepgramRequest) {
    const QUrl endpoint(QStringLiteral("wss://api.deepgram.com/v1/listen"));
    const auto connection =
        ProviderProtocol::deepgramConnection(endpoint, QStringLiteral("dg-token"), QStringLiteral("multi"));
    EXPECT_EQ(connection.request.url().toString(),
              u"wss://api.deepgram.com/v1/listen?encoding=linear16&sample_rate=16000&channels=1&model=nova-3"
              u"&interim_results=true&smart_format=true&punctuate=true&language=multi&keyterm=Quillora");
    EXPECT_EQ(connection.request.rawHeader("Authorization"), "Bearer dg-token");
    EXPECT_EQ(connection.request.transferTimeout(), 60000);
    EXPECT_FALSE(connection.configurationMessage);

    const struct {
        const char *locale;
        const char *language;
    } cases[] = {{"multi", "multi"},
                 {"", "multi"},
                 {" \t\n", "multi"},
                 {"de", "de"},
                 {" pt-BR \n", "pt-BR"},
                 {"pt+BR", "pt%2BBR"},
                 {"x&y=z #", "x%26y%3Dz%20%23"}};
    for (const auto &c : cases) {
        // As the bytes on the wire: the service decodes them as a form would ("+" is a blank).
        const QByteArray encoded =
            ProviderProtocol::deepgramURL(endpoint, QString::fromUtf8(c.locale)).toEncoded();
        EXPECT_TRUE(encoded.contains("&language=" + QByteArray(c.language) + "&keyterm="))
            << c.locale << encoded.constData();
    }

    // An overriding endpoint keeps its host and path; our query replaces whatever it carried.
    const QUrl local =
        ProviderProtocol::deepgramURL(QUrl(QStringLiteral("ws://127.0.0.1:7000/listen?x=1")), u"de"_qs);
    EXPECT_EQ(local.toString(QUrl::RemoveQuery), u"ws://127.0.0.1:7000/listen");
    EXPECT_FALSE(QUrlQuery(local).hasQueryItem(QStringLiteral("x")));
}

TEST(ProviderProtocol, EndOfStreamMessages) {
    EXPECT_EQ(ProviderProtocol::endOfStreamMessage(Provider::deepgram), u"{\"type\":\"CloseStream\"}");
    EXPECT_TRUE(ProviderProtocol::endOfStreamMessage(Provider::soniox).isEmpty());
}

TEST(SpeechEndpoints, ProductionHostsUnlessOverridden) {
    const QUrl sonioxProduction(QStringLiteral("wss://stt-rt.soniox.com/transcribe-websocket"));
    const QUrl deepgramProduction(QStringLiteral("wss://api.deepgram.com/v1/listen"));
    const struct {
        std::optional<QString> stored;
        std::optional<QUrl> expected; // none: the production host
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("  "), std::nullopt},
        {QStringLiteral("ws://127.0.0.1:4100/stream"), QUrl(QStringLiteral("ws://127.0.0.1:4100/stream"))},
        {QStringLiteral(" wss://staging.example.com/rt "),
         QUrl(QStringLiteral("wss://staging.example.com/rt"))},
        {QStringLiteral("ws://localhost:4100/stream"), QUrl(QStringLiteral("ws://localhost:4100/stream"))},
        {QStringLiteral("WS://staging.example.com/rt"), QUrl()},
        {QStringLiteral("ws://10.0.0.5:4100/stream"), QUrl()},
    };
    for (const auto &c : cases) {
        FakeDefaultsStore suite;
        if (c.stored) {
            suite.setString(SpeechEndpoints::sonioxKey, *c.stored);
            suite.setString(SpeechEndpoints::deepgramKey, *c.stored);
        }
        const SpeechEndpoints endpoints(suite);
        EXPECT_EQ(endpoints.sonioxStreamingURL(), c.expected.value_or(sonioxProduction));
        EXPECT_EQ(endpoints.deepgramStreamingURL(), c.expected.value_or(deepgramProduction));
    }
}
