// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <utility>

// A user-defaults domain: typed values under string keys. Values may have been written by hand or by
// another program, so every typed read converts what it finds the way the store always has: a wrong
// type never fails, it reads as the converted value or as absent.
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;

    // The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant object(const QString &key) const = 0;
    virtual void setObject(const QString &key, const QVariant &value) = 0;
    virtual void removeObject(const QString &key) = 0;
    // Several values in one write of the domain, in order.
    virtual void setObjects(const QList<std::pair<QString, QVariant>> &values);

    bool contains(const QString &key) const { return object(key).isValid(); }

    // false when absent; strings starting with Y, y, T, t or a digit 1-9 (after blanks and sign) are true.
    bool boolValue(const QString &key) const;
    // The stored value when it is a Bool, else none. Settings files keep no types, so a Bool written
    // before a restart reads back as text: exactly "true" and "false" count as Bools too.
    std::optional<bool> boolObject(const QString &key) const;
    // 0 when absent or not a number; strings are read up to their first non-digit.
    qint64 integerValue(const QString &key) const;
    // Strings and numbers; anything else is absent.
    std::optional<QString> stringValue(const QString &key) const;
    // A list of strings; a list with a non-string element is absent.
    std::optional<QStringList> stringListValue(const QString &key) const;
    // Only data values; strings are not data.
    std::optional<QByteArray> dataValue(const QString &key) const;

    void setBool(const QString &key, bool value) { setObject(key, QVariant(value)); }
    void setInteger(const QString &key, qint64 value) { setObject(key, QVariant(qlonglong(value))); }
    void setString(const QString &key, const QString &value) { setObject(key, QVariant(value)); }
    void setStringList(const QString &key, const QStringList &value);
    void setData(const QString &key, const QByteArray &value) { setObject(key, QVariant(value)); }

    // `changed` is called on the store's thread after the domain may have changed, through this store
    // or by another process, until the handler is removed. Returns the handler's identifier.
    int addChangeHandler(std::function<void()> changed);
    void removeChangeHandler(int handler);

protected:
    void notifyChange() const;
    // Called before the first handler is added; stores that other processes may write start watching.
    virtual void watchForChanges() {}

private:
    std::map<int, std::function<void()>> m_changeHandlers;
    int m_nextChangeHandler = 0;
};
