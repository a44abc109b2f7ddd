// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class ActivityStatsView;
class CopyLatestModel;
class DashboardModel;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SymbolLabel;

// The page of a user who is signed in, set up and holds both permissions: one scrolling column of the
// header, the activity figures, the settings, languages and latest-dictation cards, the system card, the
// account row and the version. It owns its models, so nothing of it outlives the page.
class DashboardView final : public QWidget {
    Q_OBJECT

public:
    // `settings` and `languages` are the contents of their cards; either may be missing.
    DashboardView(DashboardModel *model, CopyLatestModel *copyModel, QWidget *settings, QWidget *languages,
                  QWidget *parent = nullptr);

    bool isWide() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *header();
    QWidget *settingsCard(QWidget *content);
    QWidget *languageCard(QWidget *content);
    QWidget *accountRow();
    void refresh();
    void applyWidth();

    DashboardModel *m_model;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    SymbolLabel *m_status;
    ActivityStatsView *m_stats;
    QWidget *m_accountRow = nullptr;
    QLabel *m_accountText = nullptr;
};
