// SPDX-License-Identifier: MIT
#include "app/LanguageChoicesModel.h"

#include "app/AppState.h"
#include "settings/SharedConfig.h"

#include <QSet>

// Joins title, detail and value only, e.g. "Detect automatically, Any language, no setup., All
// languages". The symbol and the selected flag are not read.
QString LanguageChoicesModel::Card::accessibleName() const {
    return QStringList{title, detail, value}.join(QStringLiteral(", "));
}

LanguageChoicesModel::LanguageChoicesModel(QList<SpeechLanguage> languages, QStringList selectedLanguages,
                                           const SharedConfig &config, QObject *parent)
    : QObject(parent)
    , m_languages(std::move(languages))
    , m_selected(std::move(selectedLanguages))
    , m_config(config) {}

namespace {

// The coordinator keeps a set; its codes in a stable order.
QStringList sortedCodes(const QSet<QString> &codes) {
    // QSet iterates in no fixed order, so sorting makes equal sets give equal lists.
    QStringList list(codes.cbegin(), codes.cend());
    list.sort();
    return list;
}

} // namespace

// Delegates with the state's languages and its sorted selection, then links both ways. State
// changes come in through setSelectedLanguages, and user edits go back to the state as a set, so
// their order is lost there.
LanguageChoicesModel::LanguageChoicesModel(AppState &state, const SharedConfig &config, QObject *parent)
    : LanguageChoicesModel(state.languages(), sortedCodes(state.selectedLanguages()), config, parent) {
    connect(&state, &AppState::selectedLanguagesChanged, this,
            [this, &state] { setSelectedLanguages(sortedCodes(state.selectedLanguages())); });
    connect(this, &LanguageChoicesModel::selectedLanguagesEdited, &state, [&state](const QStringList &codes) {
        state.setSelectedLanguages(QSet<QString>(codes.cbegin(), codes.cend()));
    });
}

void LanguageChoicesModel::setSelectedLanguages(const QStringList &codes) {
    // Compared as sets, so ["de","en"] against ["en","de"] returns early with no signal. A choice
    // echoed back by the state after choose has already stored it ends here too.
    if (QSet<QString>(codes.cbegin(), codes.cend()) == QSet<QString>(m_selected.cbegin(), m_selected.cend()))
        return;
    m_selected = codes;
    emit changed();
}

// Walks the catalogue, not the selection, so names follow catalogue order and codes the catalogue
// lacks are skipped. An empty selection gives an empty string.
QString LanguageChoicesModel::selectedNames() const {
    QStringList names;
    for (const SpeechLanguage &language : m_languages) {
        if (m_selected.contains(language.id))
            names.append(language.displayName);
    }
    return names.join(QStringLiteral(", "));
}

LanguageChoicesModel::Card LanguageChoicesModel::card(Option option) const {
    if (option == Option::automatic) {
        return {QStringLiteral("globe"), QStringLiteral("Detect automatically"),
                QStringLiteral("Any language, no setup."), QStringLiteral("All languages"),
                automaticSelected()};
    }
    // The chosen card is selected exactly when the automatic one is not. Its value falls back to
    // "Choose one or more" whenever no selected code has a known name.
    const QString names = selectedNames();
    return {QStringLiteral("waveform"), QStringLiteral("Select language"),
            QStringLiteral("For better accuracy."),
            names.isEmpty() ? QStringLiteral("Choose one or more") : names, !automaticSelected()};
}

void LanguageChoicesModel::chooseAutomatic() {
    // An empty list is what automaticSelected treats as automatic.
    choose({});
}

void LanguageChoicesModel::applyLanguageSelection(const QStringList &selection) {
    choose(selection);
}

// The local copy is updated first, so the state's echo of the edit finds the same set and stops.
// Then the coordinator is told, and last the codes are persisted.
void LanguageChoicesModel::choose(const QStringList &codes) {
    setSelectedLanguages(codes);
    emit selectedLanguagesEdited(codes);
    m_config.setSelectedLanguageCodes(codes);
}
