// SPDX-License-Identifier: MIT
#include "overlay/OverlayPresentation.h"
#include "overlay/OverlayModel.h"

namespace {

using Kind = OverlayState::Kind;

QString screenAwarenessText(bool on) {
    return on ? QStringLiteral("Screen awareness on") : QStringLiteral("Screen awareness off");
}

// Editing overrides the state's title only once listening stops; while still listening the title
// stays "Listening".
QString titleFor(const OverlayState &state, bool isEditing, bool listening) {
    if (isEditing && !listening)
        return QStringLiteral("Review transcript");
    switch (state.kind) {
    case Kind::message:
        return state.message;
    case Kind::modeChanged:
        return screenAwarenessText(state.screenAware);
    case Kind::preparing:
        return QStringLiteral("Connecting…");
    case Kind::processing:
        return QStringLiteral("Working…");
    case Kind::listening:
    case Kind::promptListening:
        break;
    }
    return QStringLiteral("Listening");
}

// Editing wins over the state, with a different hint depending on whether speech is still coming
// in; otherwise only preparing and processing have hints of their own.
QString hintFor(const OverlayState &state, bool isEditing, bool listening) {
    if (isEditing && listening)
        return QStringLiteral("Your corrections stay as you speak.");
    if (isEditing)
        return QStringLiteral("Review your words, then click Done.");
    if (state.kind == Kind::preparing)
        return QStringLiteral("Connecting your microphone…");
    if (state.kind == Kind::processing)
        return QStringLiteral("Your text will be inserted as soon as it’s ready.");
    return QStringLiteral("Release to insert · Click words to correct");
}

} // namespace

OverlayPresentation OverlayPresentation::of(const OverlayState &state, bool isEditing,
                                            SharedConfig::DictationMode mode, bool textIsEmpty) {
    OverlayPresentation p;
    // Both listening kinds count; the flag drives the meter, the mode badge and whether the editor
    // accepts input.
    p.listening = state.kind == Kind::listening || state.kind == Kind::promptListening;
    // Busy never holds while editing, so a user reviewing text during processing keeps a
    // clickable, undimmed transcript.
    p.busy = !isEditing && (state.kind == Kind::preparing || state.kind == Kind::processing);
    p.title = titleFor(state, isEditing, p.listening);
    p.hint = hintFor(state, isEditing, p.listening);
    // A placeholder appears only over empty text and never behind the spinner; outside listening
    // it repeats the title, e.g. an empty transcript in modeChanged(true) shows "Screen awareness
    // on".
    if (textIsEmpty && !p.busy)
        p.placeholder = p.listening ? QStringLiteral("Your words appear here…") : p.title;
    p.showsStopButton = p.listening || state.kind == Kind::preparing || isEditing;
    p.editable = p.listening || isEditing;
    p.showsModeBadge = p.listening && !isEditing;
    const bool raw = mode == SharedConfig::DictationMode::raw;
    p.modeBadgeSymbol = raw ? QStringLiteral("waveform") : QStringLiteral("macwindow");
    p.modeBadgeHelp = raw ? QStringLiteral("Speech to text") : screenAwarenessText(true);
    // Only a message state hides the footer.
    p.footerVisible = state.kind != Kind::message;
    p.showsDone = isEditing;
    // Only preparing has its own label; every other kind gets the processing label, which is seen
    // only while busy.
    p.processingLabel = state.kind == Kind::preparing ? QStringLiteral("Getting ready to listen")
                                                      : QStringLiteral("Processing your words");
    p.noticeText = screenAwarenessText(state.screenAware);
    return p;
}

OverlayPresentation OverlayPresentation::of(const OverlayModel &model) {
    return of(model.state(), model.isEditing(), model.mode(), model.text().isEmpty());
}
