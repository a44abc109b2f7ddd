// SPDX-License-Identifier: MIT
#pragma once

#include "DiagnosticsLogOverFakes.h"
#include "FakeAccessibilityTrust.h"
#include "FakeDefaultsStore.h"
#include "FakeKeychain.h"
#include "FakeMicrophoneAuthorization.h"
#include "FakeOverlayPanel.h"
#include "FakeOwnWindows.h"
#include "FakeSessionInserter.h"
#include "FakeSessionRewriter.h"
#include "FakeSessionScreenReader.h"
#include "FakeSessionTranscriber.h"
#include "FakeSessionUsageRecorder.h"
#include "FakeWorkspace.h"
#include "TestEnvironment.h"
#include "VirtualClock.h"
#include "account/KeychainStore.h"
#include "dictation/DictationController.h"
#include "dictation/MacPermissions.h"
#include "overlay/OverlayController.h"
#include "platform/BundleInfo.h"

// A dictation controller over fakes, signed in, with the microphone allowed and an editor in front.
struct DictationRig {
    DictationRig() {
        microphone.currentStatus = MicrophoneAuthorization::Status::Authorized;
        workspace.frontmost = editor;
        keychain.keychainSave(QStringLiteral("sessionToken"), QStringLiteral("token-1"));
    }
    // Answers what the fakes still hold, so that no rewriting task stays suspended past the test.
    ~DictationRig() {
        for (const auto &capture : screen.captures)
            capture.completion(QString());
        for (const auto &request : rewriter.requests)
            if (!request->reply && !request->error)
                request->answer(QString());
    }

    // Press, let the queued start run and the microphone stream.
    void listen(SharedConfig::DictationMode mode) {
        controller.beginSession(mode);
        clock.runPending();
        transcriber.reportStart();
    }
    void recognize(const QString &text) { transcriber.handlers.onTranscription(text); }
    // The usage records, once the main queue has run the record tasks that were started.
    const QList<FakeSessionUsageRecorder::Record> &usageRecords() {
        clock.runPending();
        return usage.records;
    }
    // Release and let the transcriber end its stream.
    void release(std::exception_ptr error = nullptr) {
        controller.endSession();
        transcriber.reportStop(error);
    }

    const RunningApplication editor{77, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    VirtualClock clock;
    DiagnosticsLogOverFakes diagnostics{clock, TestEnvironment::home() + QStringLiteral("/logs")};
    FakeMicrophoneAuthorization microphone;
    FakeAccessibilityTrust trust;
    FakeWorkspace workspace;
    MacPermissions permissions{microphone, trust, workspace, BundleInfo{}};
    FakeKeychain keychainBackend;
    KeychainStore keychain{keychainBackend};
    FakeDefaultsStore suite;
    SharedConfig config{suite, clock};
    FakeOwnWindows ownWindows;
    OverlayModel model;
    FakeOverlayPanel *panel = nullptr;
    OverlayController overlay{model, clock, diagnostics.log, [this](OverlayModel &) {
                                  auto made = std::make_unique<FakeOverlayPanel>();
                                  panel = made.get();
                                  return made;
                              }};
    FakeSessionTranscriber transcriber;
    FakeSessionRewriter rewriter;
    FakeSessionScreenReader screen;
    FakeSessionInserter inserter;
    FakeSessionUsageRecorder usage;
    DictationController controller{{clock, permissions, keychain, config, workspace, ownWindows,
                                    diagnostics.log, overlay, transcriber, rewriter, screen, inserter,
                                    usage}};
};
