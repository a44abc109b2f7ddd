// SPDX-License-Identifier: MIT
#include "app/LanguagePickerModel.h"

// m_shown is copied from m_languages, which is declared earlier and so is already set. With no
// query, every language is shown.
LanguagePickerModel::LanguagePickerModel(QList<SpeechLanguage> languages, QStringList selection,
                                         QObject *parent)
    : QAbstractListModel(parent)
    , m_languages(std::move(languages))
    , m_shown(m_languages)
    , m_selection(std::move(selection)) {
    // Without this, ["en","en"] would show "2 selected", and unchecking would remove both entries
    // while checking adds one.
    m_selection.removeDuplicates();
}

// An empty query returns the list unchanged. Otherwise an entry stays, in its original order, when
// its display name or its id contains the query, ignoring case.
QList<SpeechLanguage> LanguagePickerModel::filteredLanguages(const QList<SpeechLanguage> &languages,
                                                             const QString &query) {
    if (query.isEmpty())
        return languages;
    QList<SpeechLanguage> shown;
    for (const SpeechLanguage &language : languages) {
        if (language.displayName.contains(query, Qt::CaseInsensitive) ||
            language.id.contains(query, Qt::CaseInsensitive))
            shown.append(language);
    }
    return shown;
}

int LanguagePickerModel::rowCount(const QModelIndex &parent) const {
    // A flat list: any valid parent has no rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant LanguagePickerModel::data(const QModelIndex &index, int role) const {
    // Rejects invalid indexes and ones with a parent before m_shown.at is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SpeechLanguage &language = m_shown.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return language.displayName;
    case IdRole:
        return language.id;
    case Qt::CheckStateRole:
        // The check state is derived from the selection by id, so it survives filtering and
        // resets.
        return isSelected(language.id) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// Only check state can be written. The row is turned into an id, and any value other than Checked,
// PartiallyChecked included, deselects.
bool LanguagePickerModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    setSelected(m_shown.at(index.row()).id, value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags LanguagePickerModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row is enabled and checkable but not selectable.
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> LanguagePickerModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    // Keeps the default role names and adds the id as "languageId".
    names.insert(IdRole, "languageId");
    return names;
}

void LanguagePickerModel::setQuery(const QString &query) {
    if (query == m_query)
        return;
    // The shown rows change wholesale, so the model is reset. The selection is left alone, so
    // languages hidden by the search stay chosen.
    beginResetModel();
    m_query = query;
    m_shown = filteredLanguages(m_languages, m_query);
    endResetModel();
    emit queryChanged();
}

void LanguagePickerModel::setSelected(const QString &id, bool selected) {
    // No change means no signals; this also keeps an id from being appended twice.
    if (selected == isSelected(id))
        return;
    if (selected)
        m_selection.append(id);
    else
        m_selection.removeAll(id);
    // dataChanged is sent only when the language is among the shown rows. A hidden one still
    // changes the selection and emits selectionChanged.
    const auto row = std::find_if(m_shown.cbegin(), m_shown.cend(),
                                  [&](const SpeechLanguage &language) { return language.id == id; });
    if (row != m_shown.cend()) {
        const QModelIndex changed = index(int(row - m_shown.cbegin()));
        emit dataChanged(changed, changed, {Qt::CheckStateRole});
    }
    emit selectionChanged();
}

QString LanguagePickerModel::selectedCountText() const {
    // Counts the whole selection, including codes the catalogue does not offer.
    return QString::number(m_selection.size()) + QStringLiteral(" selected");
}
