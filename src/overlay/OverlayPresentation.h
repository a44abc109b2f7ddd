// SPDX-License-Identifier: MIT
#pragma once

#include "overlay/OverlayState.h"
#include "settings/SharedConfig.h"

#include <QString>

class OverlayModel;

// What the overlay card shows for one moment of the model: its texts, which parts are present and
// which are dimmed. The views only lay out what this decides.
struct OverlayPresentation {
    bool listening = false;
    // Preparing or processing while the user is not editing: the transcript is dimmed behind a spinner.
    bool busy = false;
    QString title;
    QString hint;
    // Shown over the empty transcript; empty when none is.
    QString placeholder;
    bool showsStopButton = false;
    bool editable = false;
    bool showsModeBadge = false;
    QString modeBadgeSymbol;
    QString modeBadgeHelp;
    bool footerVisible = true;
    bool showsDone = false;
    QString processingLabel;
    // The mode notice's text.
    QString noticeText;

    static OverlayPresentation of(const OverlayState &state, bool isEditing, SharedConfig::DictationMode mode,
                                  bool textIsEmpty);
    static OverlayPresentation of(const OverlayModel &model);
};
