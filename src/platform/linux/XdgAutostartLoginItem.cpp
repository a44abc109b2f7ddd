// SPDX-License-Identifier: MIT
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The same name is used in the user and system folders, because an XDG autostart entry in the user
// folder replaces a system entry of the same name.
const QString entryName = QStringLiteral("quillora.desktop");

// Characters that make the Desktop Entry specification quote an argument.
bool needsQuoting(QChar c) {
    return QStringView(u" \t\n\"'\\><~|&;$*?#()`").contains(c);
}

// Escapes of a string value: \s \n \t \r \\.
QString escapeValue(const QString &text) {
    QString result;
    // Spaces stay as they are: needsQuoting has already wrapped any argument containing one in
    // double quotes.
    for (const QChar c : text) {
        if (c == u'\\')
            result += QStringLiteral("\\\\");
        else if (c == u'\n')
            result += QStringLiteral("\\n");
        else if (c == u'\t')
            result += QStringLiteral("\\t");
        else if (c == u'\r')
            result += QStringLiteral("\\r");
        else
            result += c;
    }
    return result;
}

QString unescapeValue(const QString &text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone trailing backslash is kept. An unknown escape yields its character, so "\;"
        // becomes ";" and "\\" becomes "\".
        if (text.at(i) != u'\\' || i + 1 == text.size()) {
            result += text.at(i);
            continue;
        }
        const QChar next = text.at(++i);
        result += next == u's'   ? QChar(u' ')
                  : next == u'n' ? QChar(u'\n')
                  : next == u't' ? QChar(u'\t')
                  : next == u'r' ? QChar(u'\r')
                                 : next;
    }
    return result;
}

// The key/value pairs of the [Desktop Entry] group.
QHash<QString, QString> desktopEntry(const QString &path) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inEntry = false;
    // Lines outside the group, comments, and lines without a key before '=' are skipped. A
    // repeated key keeps the last value, and localized keys such as Name[de] stay separate keys.
    // An unreadable file gives an empty hash.
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || line.startsWith(u'#') || equals <= 0)
            continue;
        values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString program, QString userFolder, QStringList systemFolders)
    : m_program(std::move(program))
    , m_userFolder(std::move(userFolder))
    , m_systemFolders(std::move(systemFolders)) {}

QString XdgAutostartLoginItem::userAutostartFolder() {
    // GenericConfigLocation is $XDG_CONFIG_HOME, or ~/.config when that is unset.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QStringList XdgAutostartLoginItem::systemAutostartFolders() {
    // Unset or empty means /etc/xdg, and empty parts are skipped. "/a::/b" gives "/a/autostart"
    // and "/b/autostart".
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    QStringList folders;
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/autostart");
    return folders;
}

QString XdgAutostartLoginItem::entryPath() const {
    return m_userFolder + u'/' + entryName;
}

QString XdgAutostartLoginItem::execValue(const QString &program) {
    QString argument;
    bool quote = false;
    for (const QChar c : program) {
        // Any character that needs quoting quotes the whole path. This includes the four that get
        // a backslash, so those backslashes always end up inside quotes.
        quote = quote || needsQuoting(c);
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            argument += u'\\';
        argument += c;
        // A literal percent sign is doubled: single ones are field codes.
        if (c == u'%')
            argument += u'%';
    }
    if (quote)
        argument = u'"' + argument + u'"';
    // Traced for "/x$y": '$' forces quotes and gains a backslash, giving "/x\$y" in quotes.
    // escapeValue then doubles that backslash for the file. "/a%b" becomes /a%%b without quotes.
    return escapeValue(argument);
}

std::optional<QString> XdgAutostartLoginItem::programOfExec(const QString &exec) {
    // Undoes escapeValue first, then reads the first argument as execValue wrote it. Inside quotes
    // a backslash takes the next character literally, and an unquoted space ends the program, so
    // arguments are ignored.
    const QString value = unescapeValue(exec);
    QString program;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted && c == u'\\' && i + 1 < value.size()) {
            program += value.at(++i);
        } else if (!quoted && c == u' ') {
            break;
        } else if (c == u'%' && i + 1 < value.size() && value.at(i + 1) == u'%') {
            program += u'%';
            ++i;
        } else {
            program += c;
        }
    }
    // An unbalanced quote or an empty program, including a missing Exec key, yields nothing.
    if (quoted || program.isEmpty())
        return std::nullopt;
    return program;
}

LoginItemService::Status XdgAutostartLoginItem::status() {
    // Only the user entry is read. A Hidden or GNOME-disabled entry counts as not registered,
    // while an unparsable Exec or a path that is not an executable file counts as not found.
    if (!QFileInfo::exists(entryPath()))
        return Status::notRegistered;
    const QHash<QString, QString> entry = desktopEntry(entryPath());
    if (entry.value(QStringLiteral("Hidden")) == QStringLiteral("true") ||
        entry.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QStringLiteral("false"))
        return Status::notRegistered;
    const std::optional<QString> program = programOfExec(entry.value(QStringLiteral("Exec")));
    if (!program)
        return Status::notFound;
    const QFileInfo info(*program);
    return info.isFile() && info.isExecutable() ? Status::enabled : Status::notFound;
}

// Returns an error message, or nothing on success. QSaveFile writes to a temporary file and
// replaces the entry only on commit, so a failed write leaves the previous entry intact.
std::optional<QString> XdgAutostartLoginItem::writeEntry(const QStringList &lines) {
    if (!QDir().mkpath(m_userFolder))
        return QStringLiteral("The folder “%1” could not be created.").arg(m_userFolder);
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0 ||
        !file.commit())
        return QStringLiteral("“%1” could not be written: %2").arg(entryPath(), file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgAutostartLoginItem::registerItem() {
    // Overwrites any existing user entry, including a hidden one left by unregisterItem.
    return writeEntry({QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                       QStringLiteral("Name=Quillora"), QStringLiteral("Comment=Push-to-talk dictation"),
                       QStringLiteral("Exec=") + execValue(m_program), QStringLiteral("Terminal=false"),
                       QStringLiteral("X-GNOME-Autostart-enabled=true")});
}

std::optional<QString> XdgAutostartLoginItem::unregisterItem() {
    // An entry of the same name in a system folder would start the program anyway: hide it instead.
    for (const QString &folder : m_systemFolders) {
        if (QFileInfo::exists(folder + u'/' + entryName))
            return writeEntry({QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                               QStringLiteral("Name=Quillora"), QStringLiteral("Hidden=true")});
    }
    QFile entry(entryPath());
    // An entry that is already absent counts as success.
    if (entry.exists() && !entry.remove())
        return QStringLiteral("“%1” could not be removed: %2").arg(entryPath(), entry.errorString());
    return std::nullopt;
}
