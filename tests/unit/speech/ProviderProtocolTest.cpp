// SPDX-License-Identifier: MIT
#include "speech/ProviderProtocol.h"
#include "FakeDefaultsStore.h"
#include "platform/SuiteKeys.h"
#include "speech/ProviderStreamState.h"
#include "speech/SpeechEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

using Provider = SharedConfig::TranscriptionProvider;

// Lets gtest print an outcome as kind(full | stable | message) when an EXPECT_EQ on outcomes
// fails. The names array is indexed by int(kind), so it assumes the kinds convert to 0, 1 and 2 in
// the order update, failed, finished.
void PrintTo(const ProviderOutcome &outcome, std::ostream *os) {
    static const char *const names[] = {"update", "failed", "finished"};
    *os << names[int(outcome.kind)] << "(" << outcome.full.toStdString() << " | "
        << outcome.stable.toStdString() << " | " << outcome.message.toStdString() << ")";
}

namespace {

using Outcomes = QList<ProviderOutcome>;

// Builds an expected update from UTF-8 literals. The first argument is the whole text shown so far
// and the second is the part that will not change any more.
ProviderOutcome update(const char *full, const char *stable) {
    return ProviderOutcome::update(QString::fromUtf8(full), QString::fromUtf8(stable));
}

// Builds an expected failure carrying the sentence the stream ends with.
ProviderOutcome failed(const char *message) {
    return ProviderOutcome::failed(QString::fromUtf8(message));
}

// One received message and what it must yield.
struct Step {
    // The raw text exactly as the socket would hand it over; it need not be valid JSON.
    const char *message;
    // An empty list means the message must be ignored, with no update, no failure and no finish.
    Outcomes expected;
};

// A named run of messages fed to one provider through a single shared state, so each step sees the
// text that the earlier steps built up.
struct Sequence {
    const char *name;
    Provider provider;
    std::vector<Step> steps;
};

// Each sequence starts from a fresh ProviderStreamState with only its provider set, so no text
// leaks between sequences. A mismatch names both the sequence and the offending message.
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
    // The first trace: "Hel" and "lo" are final and form the stable "Hello"; the non-final " wor"
    // is added only to the full text, "Hello wor". The next message drops that non-final part and
    // appends the final " world", giving "Hello world" for both texts; "<end>" adds nothing. Later
    // cases pin down further rules. A trailing blank is trimmed ("Hi " becomes "Hi"). A single
    // non-object in the token array discards the whole message. A numeric error_code of 1e20 is
    // printed as plain digits.
    const Sequence sequences[] = {
        {"final and non-final tokens build the full and the stable text",
         Provider::soniox,
         {{R"({"tokens":[{"text":"Hel","is_final":true},{"text":"lo","is_final":true},{"text":" wor","is_final":false}]})",
           {update("Hello wor", "Hello")}},
          {R"({"tokens":[{"text":" world","is_final":true},{"text":"<end>","is_final":true}]})",
           {update("Hello world", "Hello world")}}}},
        {"messages as the service sends them, with the members that are not read",
         Provider::soniox,
         {{R"({"tokens":[{"text":"Hel","start_ms":600,"end_ms":760,"confidence":0.97,"is_final":true,"language":"en"},)"
           R"({"text":"lo","start_ms":760,"end_ms":900,"confidence":0.98,"is_final":true,"language":"en"},)"
           R"({"text":" wor","start_ms":1000,"end_ms":1100,"confidence":0.62,"is_final":false,"language":"en"}],)"
           R"("final_audio_proc_ms":900,"total_audio_proc_ms":1200})",
           {update("Hello wor", "Hello")}},
          {R"({"tokens":[{"text":" world","start_ms":1000,"end_ms":1300,"confidence":0.95,"is_final":true,)"
           R"("language":"en"},{"text":"<end>","is_final":true}],"final_audio_proc_ms":1500,"total_audio_proc_ms":1500})",
           {update("Hello world", "Hello world")}},
          {R"({"tokens":[],"final_audio_proc_ms":1500,"total_audio_proc_ms":1500,"finished":true})",
           {update("Hello world", "Hello world"), ProviderOutcome::finished()}}}},
        {"an error as the service sends it",
         Provider::soniox,
         {{R"({"tokens":[],"final_audio_proc_ms":0,"total_audio_proc_ms":0,"error_code":401,)"
           R"("error_message":"Invalid API key."})",
           {failed("Invalid API key.")}}}},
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
    // Each sequence runs on its own, so a failure in one does not stop the rest from being
    // checked.
    for (const Sequence &sequence : sequences)
        runSequence(sequence);
}

// Results as the service sends them (its listen reference), with the members that are not read; in the
// first final "speech_final" is false, so reading it in place of "is_final" shows.
#define DEEPGRAM_RESULT(transcript, isFinal, speechFinal)                                                    \
    R"({"type":"Results","channel_index":[0,1],"duration":1.02,"start":0.0,"is_final":)" isFinal             \
    R"(,"speech_final":)" speechFinal R"(,"channel":{"alternatives":[{"transcript":")" transcript            \
    R"(","confidence":0.98,"languages":["en"],"words":[{"word":"hello","start":0.08,"end":0.4,)"             \
    R"("confidence":0.98,"punctuated_word":"Hello"}]}]},"metadata":{"request_id":"5d0ee6d4-1d1b-4f3e-9d3a-)" \
    R"(0b3e2b7c9a11","model_info":{"name":"general-nova-3","version":"2024-12-20.0","arch":"nova-3"},)"      \
    R"("model_uuid":"40bd3654-e622-47c4-a111-63a61b23bd5b"},"from_finalize":false})"

// For this provider, final transcripts are appended to the stable text with a single space, and
// the latest interim transcript follows that stable text in the full text. For example, after the
// final " hello there\t" is trimmed to "hello there", the interim "how" gives the full text "hello
// there how" while the stable text stays "hello there".
TEST(ProviderProtocol, DeepgramMessages) {
    const char *interimHello = DEEPGRAM_RESULT("hello", "false", "false");
    const char *finalHelloThere = DEEPGRAM_RESULT(" hello there\t", "true", "false");
    const char *interimHow = DEEPGRAM_RESULT("how", "false", "false");
    // The transcript is two spaces, which trim to nothing, so this final adds no segment but still
    // replaces the pending interim text.
    const char *finalEmpty = DEEPGRAM_RESULT("  ", "true", "true");
    const char *finalYes = DEEPGRAM_RESULT("yes", "true", "true");
    // A message whose type is not Results. The sequences below expect it to produce no outcome.
    const char *metadata =
        R"({"type":"Metadata","transaction_key":"deprecated","request_id":"5d0ee6d4-1d1b-4f3e-9d3a-0b3e2b7c9a11",)"
        R"("sha256":"1dbdfb4de1f4b2d8a3f7c1e1b0c1a7e9a3b8c2d1e0f9a8b7c6d5e4f3a2b1c0d9","created":"2026-07-01T10:00:00Z",)"
        R"("duration":3.5,"channels":1,"models":["40bd3654-e622-47c4-a111-63a61b23bd5b"]})";
    const char *speechStarted = R"({"type":"SpeechStarted","channel":[0,1],"timestamp":0.5})";
    const char *utteranceEnd = R"({"type":"UtteranceEnd","channel":[0,1],"last_word_end":2.4})";

    // A result with no object as its first alternative, or with a non-string transcript, yields
    // nothing. So does a message shaped for the other provider. A missing or non-Boolean is_final
    // makes a result interim, as in the case where "c" replaces "a" without becoming stable.
    const Sequence sequences[] = {
        {"interim and final results",
         Provider::deepgram,
         {{interimHello, {update("hello", "")}},
          {finalHelloThere, {update("hello there", "hello there")}},
          {interimHow, {update("hello there how", "hello there")}},
          {finalYes, {update("hello there yes", "hello there yes")}}}},
        {"an empty final clears the interim text and adds no segment",
         Provider::deepgram,
         {{interimHow, {update("how", "")}},
          {finalEmpty, {update("", "")}},
          {finalYes, {update("yes", "yes")}}}},
        {"the service's other messages change nothing",
         Provider::deepgram,
         {{interimHello, {update("hello", "")}},
          {metadata, {}},
          {speechStarted, {}},
          {utteranceEnd, {}},
          {R"({"channel":{"alternatives":[]},"is_final":true})", {}},
          {R"({"channel":{"alternatives":[{"transcript":5}]},"is_final":true})", {}},
          {R"({"channel":{"alternatives":["x"]},"is_final":true})", {}},
          {R"({"channel":[],"is_final":true})", {}},
          {R"({"tokens":[{"text":"x","is_final":true}],"finished":true})", {}},
          {"[]", {}},
          {interimHow, {update("how", "")}}}},
        {"is_final counts only as the Boolean true; only the first alternative is read",
         Provider::deepgram,
         {{R"({"channel":{"alternatives":[{"transcript":"a"},{"transcript":"b"}]},"is_final":"true"})",
           {update("a", "")}},
          {R"({"channel":{"alternatives":[{"transcript":"c"}]}})", {update("c", "")}}}},
    };
    // Same driver as the Soniox test; only the provider in each sequence differs.
    for (const Sequence &sequence : sequences)
        runSequence(sequence);
}

// Deeply nested brackets, a truncated document, bytes that are not valid UTF-8 with an embedded
// NUL, and a lone surrogate escape. Each must return without throwing under both providers; their
// outcomes are not checked.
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
            // A fresh state per input, so one bad input cannot leave state behind that shapes the
            // next.
            ProviderStreamState state;
            state.provider = provider;
            EXPECT_NO_THROW(ProviderProtocol::handleProviderMessage(state, input));
        }
    }

    ProviderStreamState state;
    state.provider = Provider::soniox;
    // 4 << 20 is 4,194,304 characters inside a single final token.
    const QString huge = QStringLiteral(R"({"tokens":[{"text":")") + QString(4 << 20, u'a') +
                         QStringLiteral(R"(","is_final":true}]})");
    const Outcomes outcomes = ProviderProtocol::handleProviderMessage(state, huge);
    ASSERT_EQ(outcomes.size(), 1);
    // The whole token must come through as stable text, so the parser imposes no length cap at
    // this size.
    EXPECT_EQ(outcomes.first().stable.size(), 4 << 20);
}

// The start request as the service's WebSocket reference describes it, for the key "tok" and the hints de
// and fr, written as it travels.
constexpr char documentedSonioxStartRequest[] = R"({
  "api_key": "tok",
  "model": "stt-rt-v5",
  "audio_format": "pcm_s16le",
  "sample_rate": 16000,
  "num_channels": 1,
  "language_hints": ["de", "fr"],
  "enable_language_identification": true,
  "enable_endpoint_detection": true,
  "context": {"terms": ["Quillora"]}
})";

// With the hints de and fr, the sent message must equal the recorded request member for member.
// With no hints, language_hints must be left out entirely rather than sent as an empty array.
// Every member sent must be listed in the table with the same JSON type.
TEST(ProviderProtocol, SonioxStartRequestAsDocumented) {
    // Every member the reference lists for the start request, with its JSON type.
    const QHash<QString, QJsonValue::Type> documented{
        {u"api_key"_qs, QJsonValue::String},
        {u"model"_qs, QJsonValue::String},
        {u"audio_format"_qs, QJsonValue::String},
        {u"sample_rate"_qs, QJsonValue::Double},
        {u"num_channels"_qs, QJsonValue::Double},
        {u"language_hints"_qs, QJsonValue::Array},
        {u"context"_qs, QJsonValue::Object},
        {u"enable_speaker_diarization"_qs, QJsonValue::Bool},
        {u"enable_language_identification"_qs, QJsonValue::Bool},
        {u"enable_endpoint_detection"_qs, QJsonValue::Bool},
        {u"client_reference_id"_qs, QJsonValue::String},
        {u"translation"_qs, QJsonValue::Object},
    };
    // The only member names accepted inside the context object.
    const QStringList documentedContext{u"general"_qs, u"text"_qs, u"terms"_qs, u"translation_terms"_qs};

    // fromJson yields an empty object when parsing fails, so the assertion below stops the test
    // before it compares against nothing.
    const QJsonObject recorded = QJsonDocument::fromJson(documentedSonioxStartRequest).object();
    ASSERT_FALSE(recorded.isEmpty());
    QJsonObject recordedWithoutHints = recorded;
    recordedWithoutHints.remove(u"language_hints"_qs);

    const QUrl endpoint(u"wss://stt-rt.soniox.com/transcribe-websocket"_qs);
    const struct {
        QStringList hints;
        QJsonObject expected;
    } cases[] = {{{u"de"_qs, u"fr"_qs}, recorded}, {{}, recordedWithoutHints}};
    for (const auto &c : cases) {
        // The result and its configurationMessage are both tested for presence before use. This
        // provider carries its settings in that first text message.
        const auto connection = ProviderProtocol::sonioxConnection(endpoint, u"tok"_qs, c.hints);
        ASSERT_TRUE(connection && connection->configurationMessage);
        EXPECT_EQ(connection->request.url(), endpoint);
        EXPECT_EQ(connection->request.rawHeader("Authorization"), "Bearer tok");
        // One compact text message.
        EXPECT_FALSE(connection->configurationMessage->contains(u'\n'));
        const QJsonObject sent = QJsonDocument::fromJson(connection->configurationMessage->toUtf8()).object();
        EXPECT_EQ(sent, c.expected) << connection->configurationMessage->toStdString();
        for (auto member = sent.begin(); member != sent.end(); ++member) {
            // value() returns Undefined for a name missing from the table, and no sent member can
            // have that type, so an unknown member always fails here.
            EXPECT_EQ(documented.value(member.key(), QJsonValue::Undefined), member.value().type())
                << "undocumented member or type: " << member.key().toStdString();
        }
        for (const QString &key : sent.value(u"context").toObject().keys())
            EXPECT_TRUE(documentedContext.contains(key))
                << "undocumented context member: " << key.toStdString();
    }
}

TEST(ProviderProtocol, SonioxEndpointThatCannotBeFormed) {
    // Rejected: an empty URL, an https scheme, a URL with no host, text that is not a URL, and
    // plain ws to any host that is not loopback, including a private address.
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

// This provider takes all settings in the query, in a fixed order, so no configuration message is
// sent. The request also carries a bearer token and a 60000 ms transfer timeout.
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

    // A blank locale becomes "multi", and surrounding whitespace is trimmed. Characters that form
    // syntax in a query are percent-encoded: "pt+BR" becomes "pt%2BBR", so the service does not
    // decode the plus as a blank.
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
    // An empty string means no closing message of its own for this provider.
    EXPECT_TRUE(ProviderProtocol::endOfStreamMessage(Provider::soniox).isEmpty());
}

// A stored value that is absent, empty or only blanks falls back to the production host, and a
// stored value is trimmed before use. An uppercase WS scheme or plain ws to a non-loopback address
// yields an empty QUrl, not the production host, so a rejected override never silently reaches
// production.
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
        // A fresh store per case; the same value goes under both keys so both accessors see the
        // same override.
        FakeDefaultsStore suite;
        if (c.stored) {
            suite.setString(SuiteKeys::sonioxStreamingURL, *c.stored);
            suite.setString(SuiteKeys::deepgramStreamingURL, *c.stored);
        }
        const SpeechEndpoints endpoints(suite);
        EXPECT_EQ(endpoints.sonioxStreamingURL(), c.expected.value_or(sonioxProduction));
        EXPECT_EQ(endpoints.deepgramStreamingURL(), c.expected.value_or(deepgramProduction));
    }
}
