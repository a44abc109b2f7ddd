// SPDX-License-Identifier: MIT
#include "ui/LanguagePickerSheet.h"
#include "app/LanguagePickerModel.h"
#include "overlay/views/BrandFonts.h"
#include "overlay/views/ColorConversion.h"
#include "style/BrandPalette.h"
#include "ui/MacActionButton.h"
#include "ui/MacInputField.h"
#include "ui/PlainLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int rowPixelSize = 14;
constexpr qreal bodySize = 13;
constexpr qreal captionSize = 10;

QLabel *slateText(const QString &name, qreal pixelSize, const QString &text) {
    QLabel *label = makePlainLabel(name, pixelSize, QFont::Normal, toQColor(brandSlate()));
    label->setText(text);
    return label;
}

QPalette lightPalette() {
    QPalette colors;
    const QColor canvas = toQColor(brandCanvas());
    const QColor ink = toQColor(brandInk());
    colors.setColor(QPalette::Window, canvas);
    colors.setColor(QPalette::WindowText, ink);
    colors.setColor(QPalette::Base, Qt::white);
    colors.setColor(QPalette::Text, ink);
    colors.setColor(QPalette::ButtonText, ink);
    return colors;
}

} // namespace

LanguagePickerSheet::LanguagePickerSheet(const QList<SpeechLanguage> &languages, const QStringList &selection,
                                         QWidget *parent)
    : QDialog(parent)
    , m_model(new LanguagePickerModel(languages, selection, this)) {
    setObjectName(QStringLiteral("languagePicker"));
    setWindowTitle(QStringLiteral("Select language"));
    setAccessibleName(QStringLiteral("Select language"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setPalette(lightPalette());
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto *title = makePlainLabel(QStringLiteral("pickerTitle"), 22, QFont::DemiBold, toQColor(brandInk()));
    title->setText(QStringLiteral("Select language"));
    layout->addWidget(title);
    layout->addWidget(slateText(QStringLiteral("pickerHint"), bodySize,
                                QStringLiteral("Select at least one language for better accuracy.")));

    m_search = new MacInputField;
    m_search->setObjectName(QStringLiteral("languageSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search languages"));
    m_search->setAccessibleName(QStringLiteral("Search languages"));
    layout->addSpacing(6);
    layout->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, m_model, &LanguagePickerModel::setQuery);

    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("languageList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    rows->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 8, 0, 8);
    m_rowsLayout->setSpacing(14);
    m_rowsLayout->addStretch(1);
    m_list->setWidget(rows);
    m_list->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_list, 1);

    m_empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(
        slateText(QStringLiteral("noLanguages"), bodySize, LanguagePickerModel::emptyResultText()));
    emptyLayout->addStretch(1);
    layout->addWidget(m_empty, 1);

    m_count = slateText(QStringLiteral("languageCount"), captionSize, QString());
    layout->addWidget(m_count);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new MacActionButton(QStringLiteral("Cancel"), false);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_done = new MacActionButton(QStringLiteral("Done"), true);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_model->canApply())
            accept();
    });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);

    connect(m_model, &QAbstractItemModel::modelReset, this, &LanguagePickerSheet::rebuildRows);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                for (int row = from.row(); row <= to.row(); ++row)
                    refreshRow(row);
            });
    connect(m_model, &LanguagePickerModel::selectionChanged, this, &LanguagePickerSheet::refreshSelection);
    rebuildRows();
    refreshSelection();
    m_search->setFocus();
}

QStringList LanguagePickerSheet::selection() const {
    return m_model->selection();
}

void LanguagePickerSheet::rebuildRows() {
    qDeleteAll(m_rows);
    m_rows.clear();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString name = m_model->data(m_model->index(row)).toString();
        auto *box = new QCheckBox(name);
        box->setFont(systemFont(rowPixelSize, QFont::Normal));
        box->setAccessibleName(name);
        connect(box, &QCheckBox::toggled, this, [this, row](bool on) {
            m_model->setData(m_model->index(row), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        });
        m_rowsLayout->insertWidget(row, box);
        m_rows.append(box);
        refreshRow(row);
    }
    const bool empty = m_model->isEmptyResult();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
}

void LanguagePickerSheet::refreshRow(int row) {
    if (row < 0 || row >= m_rows.size())
        return;
    const bool on =
        m_model->data(m_model->index(row), Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    QSignalBlocker quiet(m_rows[row]);
    m_rows[row]->setChecked(on);
}

void LanguagePickerSheet::refreshSelection() {
    m_count->setText(m_model->selectedCountText());
    m_done->setEnabled(m_model->canApply());
}
