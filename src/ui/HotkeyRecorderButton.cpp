// SPDX-License-Identifier: MIT
#include "ui/HotkeyRecorderButton.h"

#include "app/HotkeyRecorder.h"
#include "style/MacStyleColors.h"
#include "ui/MacActionButton.h"
#include "ui/PlainLabel.h"
#include "ui/ViewText.h"

#include <QBoxLayout>
#include <QLabel>

HotkeyRecorderButton::HotkeyRecorderButton(HotkeyRecorder &recorder, QWidget *parent)
    : QWidget(parent)
    , m_recorder(recorder)
    , m_record(new MacActionButton(QString(), false))
    , m_message(makePlainLabel(QStringLiteral("recorderMessage"), ViewText::caption, QFont::Normal,
                               ViewText::systemOrange())) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_record->setObjectName(QStringLiteral("recordButton"));
    connect(m_record, &QPushButton::clicked, &m_recorder, &HotkeyRecorder::startRecording);
    row->addWidget(m_record);
    if (m_recorder.showsGlobeOption()) {
        m_globe = new QPushButton(m_recorder.globeOptionTitle());
        m_globe->setObjectName(QStringLiteral("globeButton"));
        m_globe->setFlat(true);
        m_globe->setAccessibleName(m_globe->text());
        connect(m_globe, &QPushButton::clicked, &m_recorder, &HotkeyRecorder::chooseGlobe);
        row->addWidget(m_globe);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(m_message);
    connect(&m_recorder, &HotkeyRecorder::recordingChanged, this, &HotkeyRecorderButton::refresh);
    connect(&m_recorder, &HotkeyRecorder::titleChanged, this, &HotkeyRecorderButton::refresh);
    connect(&m_recorder, &HotkeyRecorder::validationMessageChanged, this, &HotkeyRecorderButton::refresh);
    refresh();
}

void HotkeyRecorderButton::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_recorder.finishRecording();
}

void HotkeyRecorderButton::refresh() {
    m_record->setText(m_recorder.title());
    m_record->setAccessibleName(m_recorder.title());
    m_record->setToolTip(m_recorder.helpText());
    m_record->setSymbol(m_recorder.symbolName());
    m_record->setTint(m_recorder.isRecording() ? std::optional<RgbColor>(makeStyleColor(255, 59, 48))
                                               : std::optional<RgbColor>(macAccent()));
    m_message->setText(m_recorder.validationMessage());
    m_message->setAccessibleName(m_recorder.validationMessage());
    m_message->setVisible(!m_recorder.validationMessage().isEmpty());
}
