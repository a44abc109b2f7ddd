// SPDX-License-Identifier: MIT
#pragma once

#include "app/SpeechLanguage.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

// The picker's working copy of the chosen languages and the list it shows: the offered languages
// whose name or code contains the search text, each with a check state. Nothing is stored here; the
// caller applies `selection` when the user confirms.
class LanguagePickerModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCountText READ selectedCountText NOTIFY selectionChanged)
    Q_PROPERTY(bool canApply READ canApply NOTIFY selectionChanged)
    Q_PROPERTY(bool isEmptyResult READ isEmptyResult NOTIFY queryChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1 };

    // `selection` is the coordinator's choice when the picker comes on screen; codes the catalogue
    // does not offer are kept, counted and applied again.
    LanguagePickerModel(QList<SpeechLanguage> languages, QStringList selection, QObject *parent = nullptr);

    // The entries whose name, then code, contains `query` (case-insensitive, used as typed), in order.
    static QList<SpeechLanguage> filteredLanguages(const QList<SpeechLanguage> &languages,
                                                   const QString &query);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    const QStringList &selection() const { return m_selection; }
    bool isSelected(const QString &id) const { return m_selection.contains(id); }
    void setSelected(const QString &id, bool selected);
    // The whole selection's size, whatever the search hides: "3 selected".
    QString selectedCountText() const;
    // "Done" stores no empty choice.
    bool canApply() const { return !m_selection.isEmpty(); }
    bool isEmptyResult() const { return m_shown.isEmpty(); }

    static QString emptyResultText() { return QStringLiteral("No languages found. Try another search."); }

signals:
    void queryChanged();
    void selectionChanged();

private:
    const QList<SpeechLanguage> m_languages;
    QList<SpeechLanguage> m_shown;
    QStringList m_selection;
    QString m_query;
};
