// SPDX-License-Identifier: MIT
#pragma once

#include "app/SpeechLanguage.h"

#include <QList>
#include <QObject>
#include <QStringList>

class AppState;
class SharedConfig;

// The two option cards of the language choice: automatic detection or a chosen set of languages.
// It mirrors the coordinator's `selectedLanguages`; every choice the user makes is announced with
// `selectedLanguagesEdited` for the coordinator, then persisted through the settings store.
class LanguageChoicesModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList selectedLanguages READ selectedLanguages WRITE setSelectedLanguages NOTIFY changed)
    Q_PROPERTY(bool automaticSelected READ automaticSelected NOTIFY changed)
    Q_PROPERTY(QString selectedNames READ selectedNames NOTIFY changed)

public:
    enum class Option { automatic, chosen };
    struct Card {
        QString symbol;
        QString title;
        QString detail;
        QString value;
        bool selected = false;

        // How assistive technology reads the card: one element.
        QString accessibleName() const;
    };

    LanguageChoicesModel(QList<SpeechLanguage> languages, QStringList selectedLanguages,
                         const SharedConfig &config, QObject *parent = nullptr);
    // Bound to the coordinator: its languages and choice, to which the user's choices go back.
    LanguageChoicesModel(AppState &state, const SharedConfig &config, QObject *parent = nullptr);

    const QList<SpeechLanguage> &languages() const { return m_languages; }
    const QStringList &selectedLanguages() const { return m_selected; }
    // The same codes in another order change nothing.
    void setSelectedLanguages(const QStringList &codes);

    bool automaticSelected() const { return m_selected.isEmpty(); }
    // The names of the chosen languages that the catalogue knows, in its order, joined by ", ".
    QString selectedNames() const;
    Card card(Option option) const;

    // The automatic card's action: clears the choice at once.
    void chooseAutomatic();
    // The picker's "Done".
    void applyLanguageSelection(const QStringList &selection);

signals:
    void changed();
    // The user changed the choice; the coordinator takes it over.
    void selectedLanguagesEdited(const QStringList &codes);

private:
    void choose(const QStringList &codes);

    const QList<SpeechLanguage> m_languages;
    QStringList m_selected;
    const SharedConfig &m_config;
};
