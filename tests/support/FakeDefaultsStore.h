// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DefaultsStore.h"

#include <QHash>

// An in-memory defaults domain; values keep the exact type they were written with. Every write
// notifies the change handlers at once, as another process's write would, later, in the real store.
class FakeDefaultsStore final : public DefaultsStore {
public:
    QVariant object(const QString &key) const override { return m_values.value(key); }
    void setObject(const QString &key, const QVariant &value) override {
        m_values.insert(key, value);
        notifyChange();
    }
    void removeObject(const QString &key) override {
        m_values.remove(key);
        notifyChange();
    }

    const QHash<QString, QVariant> &values() const { return m_values; }

private:
    QHash<QString, QVariant> m_values;
};
