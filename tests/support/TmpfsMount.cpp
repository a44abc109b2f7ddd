// SPDX-License-Identifier: MIT
#include "TmpfsMount.h"

#include "ReadOnlyBindMount.h"

#include <QFile>
#include <sys/mount.h>

TmpfsMount::TmpfsMount(QString folder, qint64 bytes)
    : m_folder(std::move(folder)) {
    // Takes the same precondition as the bind mount: root in a private mount namespace.
    if (!ReadOnlyBindMount::isPossible())
        return;
    // E.g. bytes 1048576 gives "size=1048576,mode=0755"; writes beyond that size fail for lack of
    // space.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    // The tmpfs hides the folder's earlier contents until it is unmounted.
    m_mounted = mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

TmpfsMount::~TmpfsMount() {
    if (m_mounted)
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}
