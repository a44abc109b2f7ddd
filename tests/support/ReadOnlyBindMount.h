// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Makes a folder read-only for as long as the object lives, by binding it onto itself read-only. Root
// ignores permission bits, so this is how tests make writes fail. Only inside a mount namespace of the
// test's own (tests/support/private-mounts), never in the machine's.
class ReadOnlyBindMount final {
public:
    explicit ReadOnlyBindMount(QString folder);
    ~ReadOnlyBindMount();
    ReadOnlyBindMount(const ReadOnlyBindMount &) = delete;
    ReadOnlyBindMount &operator=(const ReadOnlyBindMount &) = delete;

    // Whether this process runs as root in a mount namespace of its own.
    static bool isPossible();
    bool isMounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};
