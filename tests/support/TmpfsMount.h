// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A small, fresh tmpfs on a folder for as long as the object lives, so that tests can fill a disk.
// Only inside a mount namespace of the test's own (tests/support/private-mounts), as root.
class TmpfsMount final {
public:
    TmpfsMount(QString folder, qint64 bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};
