// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyboardLayout.h"

#include <QHash>

// A layout given as a table of characters; keys not in it (dead keys among them) have none.
class FakeKeyboardLayout final : public KeyboardLayout {
public:
    std::optional<QString> character(quint16 keyCode) override {
        const auto it = characters.constFind(keyCode);
        return it == characters.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    QString holdKeysym() override { return keysym; }

    QHash<quint16, QString> characters;
    QString keysym = QStringLiteral("Control_R");
};
