// SPDX-License-Identifier: MIT
#include "ReadOnlyBindMount.h"

#include <QFile>
#include <sys/mount.h>
#include <unistd.h>

ReadOnlyBindMount::ReadOnlyBindMount(QString folder)
    : m_folder(std::move(folder)) {
    // Unless the process is root in a private mount namespace, nothing is mounted and isMounted
    // stays false, so a test can check it and skip.
    if (!isPossible())
        return;
    const QByteArray path = QFile::encodeName(m_folder);
    // A bind mount cannot be made read-only in one call: the folder is first bound onto itself,
    // then that bind is remounted read-only.
    if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return;
    // Set as soon as the bind exists, so the destructor always undoes it.
    m_mounted = true;
    mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
}

ReadOnlyBindMount::~ReadOnlyBindMount() {
    // MNT_DETACH unmounts lazily, so the bind goes even if files under it are still open.
    if (m_mounted)
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool ReadOnlyBindMount::isPossible() {
    return geteuid() == 0 && qEnvironmentVariable("QUILLORA_PRIVATE_MOUNTS") == QStringLiteral("1");
}
