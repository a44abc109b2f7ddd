// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The names of the values in the shared suite (the settings every part of Quillora reads).
namespace SuiteKeys {

inline const QString accountName = QStringLiteral("macAccountName");
inline const QString backendBaseURL = QStringLiteral("quilloraBackendBaseURL");
inline const QString deepgramStreamingURL = QStringLiteral("deepgramStreamingURL");
inline const QString deviceID = QStringLiteral("quilloraDeviceID.v1");
inline const QString fnKeysym = QStringLiteral("linuxFnKeysym");
inline const QString googleAuthorizationURL = QStringLiteral("googleAuthorizationURL");
inline const QString googleClientID = QStringLiteral("googleClientID");
inline const QString modeSwitchHotkey = QStringLiteral("macModeSwitchHotkeyConfig");
inline const QString modeSwitchShortcutEnabled = QStringLiteral("macModeSwitchShortcutEnabled");
inline const QString monthlyWords = QStringLiteral("monthlyWordsQuillorad");
inline const QString monthlyWordsPeriod = QStringLiteral("monthlyWordsPeriodID");
inline const QString onboardingComplete = QStringLiteral("macOnboardingComplete");
inline const QString polishedHotkey = QStringLiteral("macPolishedHotkeyConfig");
inline const QString quilloraEnabled = QStringLiteral("macQuilloraEnabled");
inline const QString selectedLanguageCodes = QStringLiteral("selectedLanguageCodes");
inline const QString selectedLocale = QStringLiteral("selectedLocaleIdentifier");
inline const QString sonioxStreamingURL = QStringLiteral("sonioxStreamingURL");
inline const QString totalWords = QStringLiteral("totalWordsQuillorad");
inline const QString transcriptionProvider = QStringLiteral("transcriptionProvider");
inline const QString updateFeedURL = QStringLiteral("quilloraUpdateFeedURL");
inline const QString updaterLastCheckTime = QStringLiteral("linuxUpdaterLastCheckTime");
inline const QString usageOutbox = QStringLiteral("quilloraUsageOutbox.v1");
inline const QString userID = QStringLiteral("macAppleUserID");

} // namespace SuiteKeys
