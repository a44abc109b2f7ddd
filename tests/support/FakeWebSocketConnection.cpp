// SPDX-License-Identifier: MIT
#include "FakeWebSocketConnection.h"

QList<QByteArray> FakeWebSocketConnection::binaryFrames() const {
    QList<QByteArray> frames;
    for (const QVariant &message : sent) {
        if (message.typeId() == QMetaType::QByteArray)
            frames.append(message.toByteArray());
    }
    return frames;
}

QStringList FakeWebSocketConnection::textMessages() const {
    QStringList texts;
    for (const QVariant &message : sent) {
        if (message.typeId() == QMetaType::QString)
            texts.append(message.toString());
    }
    return texts;
}
