// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class InstallLocation;

// The state and texts of the page that asks to move the application out of its read-only place.
class InstallLocationGateModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool working READ isWorking NOTIFY changed)

public:
    InstallLocationGateModel(InstallLocation &location, std::function<void()> showInFileManager,
                             std::function<void()> quit, QObject *parent = nullptr);

    const QString &errorMessage() const { return m_errorMessage; }
    bool isWorking() const { return m_working; }
    QString explanation() const;
    QString primaryTitle() const;

    void primaryAction();
    void showInFinder() { m_showInFileManager(); }
    void quit() { m_quit(); }

signals:
    void changed();

private:
    InstallLocation &m_location;
    std::function<void()> m_showInFileManager;
    std::function<void()> m_quit;
    QString m_errorMessage;
    bool m_working = false;
};
