// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaEnum>
#include <QString>
#include <optional>

// Turns an enumeration registered with Q_ENUM or Q_ENUM_NS into the string it is stored and sent as (the
// name of its case) and back, so that no enumeration needs a hand-written pair of conversions.
class EnumText final {
public:
    template <typename Enum> static QString toString(Enum value) {
        return QString::fromLatin1(metaEnum<Enum>().valueToKey(static_cast<int>(value)));
    }

    // Accepts exactly a case name: no other spelling, no surrounding space, no qualified name.
    template <typename Enum> static std::optional<Enum> fromString(const QString &text) {
        const QMetaEnum meta = metaEnum<Enum>();
        for (int i = 0; i < meta.keyCount(); ++i) {
            if (text == QLatin1StringView(meta.key(i)))
                return static_cast<Enum>(meta.value(i));
        }
        return std::nullopt;
    }

private:
    template <typename Enum> static QMetaEnum metaEnum() {
        static_assert(QtPrivate::IsQEnumHelper<Enum>::Value,
                      "register the enumeration with Q_ENUM or Q_ENUM_NS");
        return QMetaEnum::fromType<Enum>();
    }
};
