// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DefaultsStore.h"

#include <memory>

class QFileSystemWatcher;

// A defaults domain kept as an INI file under $XDG_CONFIG_HOME/quillora/. Every operation opens the
// file anew, so values written by another process are seen at the next read; change handlers hear of
// such writes through a watch on the file and its folder (replacing the file changes the folder).
class QSettingsDefaults final : public DefaultsStore {
public:
    explicit QSettingsDefaults(QString filePath);
    ~QSettingsDefaults() override;

    // The app-group suite by name, or the standard defaults when the suite's folder cannot be used.
    static std::unique_ptr<QSettingsDefaults> suite(const QString &suiteName);
    static std::unique_ptr<QSettingsDefaults> standard();

    QVariant object(const QString &key) const override;
    void setObject(const QString &key, const QVariant &value) override;
    void removeObject(const QString &key) override;
    void setObjects(const QList<std::pair<QString, QVariant>> &values) override;

    const QString &filePath() const { return m_filePath; }

protected:
    void watchForChanges() override;

private:
    void rewatch();

    QString m_filePath;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};
