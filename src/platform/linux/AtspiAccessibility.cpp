// SPDX-License-Identifier: MIT
#include "platform/linux/AtspiAccessibility.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <atspi/atspi-constants.h>
#include <cmath>

namespace {

// libatspi's own default for a call without a messaging timeout of its own. Finding an application (the
// registry's list, the bus's process of a name) always uses it: those calls go to the bus services, not to
// the application, and a short default set for probing applications must not make them fail.
constexpr double defaultMessagingTimeout = 0.8;
// A capture never uses more characters than this, so no call asks for more: a huge document or a
// terminal's scrollback is never transferred whole.
constexpr int textLimit = 12000;
// Finding the focused element without the Collection interface walks the active window, no further
// than a capture would.
constexpr int focusSearchVisits = 2500;
constexpr qint64 focusSearchMilliseconds = 800;
constexpr int childrenListedAtOnce = 64;
// The desktop's applications and an application's windows are looked through no further than this.
constexpr int topLevelsLookedAt = 2500;

const QString accessibleInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);
const QString textInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_TEXT);
const QString collectionInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION);
const QString rootPath = QStringLiteral(ATSPI_DBUS_PATH_ROOT);
const QString nullPath = QStringLiteral(ATSPI_DBUS_PATH_NULL);
const QString registryService = QStringLiteral(ATSPI_DBUS_NAME_REGISTRY);

AccessibilityValue failed(int error) {
    return {error, {}, {}, {}};
}

AccessibilityValue stringValue(const QString &text) {
    return {AccessibilityError::success, text, {}, {}};
}

bool hasState(quint64 states, int state) {
    return (states >> state) & 1u;
}

int errorOf(const QString &name) {
    static const QHash<QString, int> errors{
        {QStringLiteral("org.freedesktop.DBus.Error.NoReply"), AccessibilityError::cannotComplete},
        {QStringLiteral("org.freedesktop.DBus.Error.Timeout"), AccessibilityError::cannotComplete},
        {QStringLiteral("org.freedesktop.DBus.Error.TimedOut"), AccessibilityError::cannotComplete},
        {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), AccessibilityError::invalidElement},
        {QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"), AccessibilityError::invalidElement},
        {QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), AccessibilityError::invalidElement},
        {QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), AccessibilityError::invalidElement},
        {QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
         AccessibilityError::attributeUnsupported},
        {QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
         AccessibilityError::attributeUnsupported},
        {QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
         AccessibilityError::attributeUnsupported},
        {QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), AccessibilityError::attributeUnsupported},
        {QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), AccessibilityError::attributeUnsupported},
    };
    return errors.value(name, AccessibilityError::failure);
}

using Reference = std::pair<QString, QString>; // bus name, object path

// "a(so)": the references AT-SPI gives for children and matches.
QList<Reference> referencesOf(const QVariant &value) {
    QList<Reference> references;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return references;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"a(so)")
        return references;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        if (!service.isEmpty() && path.path() != nullPath)
            references.append({service, path.path()});
    }
    argument.endArray();
    return references;
}

// "(so)": one reference.
std::optional<Reference> referenceOf(const QVariant &value) {
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"(so)")
        return std::nullopt;
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    if (service.isEmpty() || path.path() == nullPath)
        return std::nullopt;
    return Reference{service, path.path()};
}

} // namespace

// An object of another application: its bus name and path, and the messaging timeout of its calls,
// handed on to the elements read from it. A child of a large container is known first by its index
// only, and asked for its path when it is first read.
class AtspiElement final : public AccessibilityElement {
public:
    static constexpr int unknownRole = -1;
    static constexpr int unknownInterfaces = -1;
    static constexpr int hasText = 1;
    static constexpr int hasCollection = 2;

    AtspiElement(QString service, QString path, double timeout, bool systemWide = false)
        : systemWide(systemWide)
        , timeout(timeout)
        , m_service(std::move(service))
        , m_path(std::move(path)) {}
    AtspiElement(QString service, QString parentPath, int index, double timeout)
        : systemWide(false)
        , timeout(timeout)
        , m_service(std::move(service))
        , m_parentPath(std::move(parentPath))
        , m_index(index) {}

    bool isEqual(const AccessibilityElement &other) const override {
        const auto *element = dynamic_cast<const AtspiElement *>(&other);
        if (!element || element->systemWide != systemWide)
            return false;
        const auto [service, path] = reference();
        const auto [otherService, otherPath] = element->reference();
        if (!path.isEmpty() && !otherPath.isEmpty())
            return service == otherService && path == otherPath;
        return service == otherService && m_parentPath == element->m_parentPath &&
               m_index == element->m_index;
    }

    // Bus name and path; the path is empty while a child known by its index is not resolved yet.
    std::pair<QString, QString> reference() const {
        std::lock_guard lock(m_mutex);
        return {m_service, m_path};
    }
    bool needsResolving() const {
        std::lock_guard lock(m_mutex);
        return m_path.isEmpty() && m_index >= 0;
    }
    std::pair<QString, int> parent() const { return {m_parentPath, m_index}; }
    void resolve(const QString &service, const QString &path) const {
        std::lock_guard lock(m_mutex);
        m_service = service;
        m_path = path;
    }

    const bool systemWide;
    std::atomic<double> timeout;
    // An object keeps its role and its interfaces; the walk asks for them for every element.
    mutable std::atomic<int> role{unknownRole};
    mutable std::atomic<int> interfaces{unknownInterfaces};

private:
    mutable std::mutex m_mutex;
    mutable QString m_service;
    mutable QString m_path;
    const QString m_parentPath;
    const int m_index = -1;
};

AtspiAccessibility::AtspiAccessibility()
    : m_defaultTimeout(defaultMessagingTimeout)
    , m_systemWide(std::make_shared<AtspiElement>(registryService, rootPath, defaultMessagingTimeout, true)) {
}

AtspiAccessibility::~AtspiAccessibility() {
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

std::optional<QDBusConnection> AtspiAccessibility::bus() {
    std::lock_guard lock(m_mutex);
    if (!m_connectionName.isEmpty()) {
        QDBusConnection connection(m_connectionName);
        if (connection.isConnected())
            return connection;
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_connectionName.clear();
        m_processes.clear();
    }
    // The accessibility bus is a bus of its own; the session bus tells where it is (org.a11y.Bus).
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        QDBusMessage request =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(request, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        address = reply.arguments().constFirst().toString();
    }
    static std::atomic<int> connections{0};
    const QString name = QStringLiteral("quillora-atspi-%1").arg(++connections);
    QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return std::nullopt;
    }
    m_connectionName = name;
    return connection;
}

AtspiAccessibility::Reply AtspiAccessibility::send(QDBusMessage message, double timeout) {
    const std::optional<QDBusConnection> connection = bus();
    if (!connection)
        return {AccessibilityError::apiDisabled, {}};
    const int milliseconds = std::max(1, int(std::lround(timeout * 1000)));
    const QDBusMessage reply = connection->call(message, QDBus::Block, milliseconds);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {AccessibilityError::success, reply.arguments()};
    return {errorOf(reply.errorName()), {}};
}

AtspiAccessibility::Reply AtspiAccessibility::call(const AtspiElement &element, const QString &interface,
                                                   const QString &method, const QList<QVariant> &arguments) {
    if (element.needsResolving() && !resolve(element))
        return {AccessibilityError::invalidElement, {}};
    const auto [service, path] = element.reference();
    if (service.isEmpty())
        return {AccessibilityError::invalidElement, {}};
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return send(message, element.timeout);
}

bool AtspiAccessibility::resolve(const AtspiElement &element) {
    const auto [service, unresolved] = element.reference();
    const auto [parentPath, index] = element.parent();
    QDBusMessage message = QDBusMessage::createMethodCall(service, parentPath, accessibleInterface,
                                                          QStringLiteral("GetChildAtIndex"));
    message.setArguments({index});
    const Reply reply = send(message, element.timeout);
    if (reply.error != AccessibilityError::success || reply.arguments.isEmpty())
        return false;
    const std::optional<Reference> reference = referenceOf(reply.arguments.constFirst());
    if (!reference)
        return false;
    element.resolve(reference->first, reference->second);
    return true;
}

AtspiAccessibility::Reply AtspiAccessibility::property(const AtspiElement &element, const QString &interface,
                                                       const QString &name) {
    Reply reply = call(element, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                       {interface, name});
    if (reply.error == AccessibilityError::success && !reply.arguments.isEmpty())
        reply.arguments = {reply.arguments.constFirst().value<QDBusVariant>().variant()};
    return reply;
}

std::optional<qint64> AtspiAccessibility::processOf(const QString &service) {
    {
        std::lock_guard lock(m_mutex);
        const auto known = m_processes.constFind(service);
        if (known != m_processes.constEnd())
            return *known;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    message.setArguments({service});
    const Reply reply = send(message, defaultMessagingTimeout);
    if (reply.error != AccessibilityError::success || reply.arguments.isEmpty())
        return std::nullopt;
    const qint64 processId = reply.arguments.constFirst().toLongLong();
    // Unique bus names are never reused, so the answer holds for as long as the name exists.
    std::lock_guard lock(m_mutex);
    m_processes.insert(service, processId);
    return processId;
}

AccessibilityElementRef AtspiAccessibility::systemWideElement() {
    return m_systemWide;
}

AccessibilityElementRef AtspiAccessibility::applicationElement(qint64 processId) {
    const Reply reply = send(QDBusMessage::createMethodCall(registryService, rootPath, accessibleInterface,
                                                            QStringLiteral("GetChildren")),
                             defaultMessagingTimeout);
    if (reply.error == AccessibilityError::success && !reply.arguments.isEmpty()) {
        for (const auto &[service, path] : referencesOf(reply.arguments.constFirst()))
            if (processOf(service) == processId)
                return std::make_shared<AtspiElement>(service, path, m_defaultTimeout);
    }
    // As for an application that does not answer: an element whose every read fails.
    return std::make_shared<AtspiElement>(QString(), rootPath, m_defaultTimeout);
}

AccessibilityValue AtspiAccessibility::attribute(const AccessibilityElementRef &element,
                                                 const QString &name) {
    const auto *atspi = dynamic_cast<const AtspiElement *>(element.get());
    if (!atspi)
        return failed(AccessibilityError::illegalArgument);
    return atspi->systemWide ? systemWideAttribute(name) : elementAttribute(*atspi, name);
}

AccessibilityValue AtspiAccessibility::elementAttribute(const AtspiElement &element, const QString &name) {
    if (name == u"AXTitle")
        return stringProperty(element, QStringLiteral("Name"));
    if (name == u"AXDescription")
        return stringProperty(element, QStringLiteral("Description"));
    if (name == u"AXRole")
        return roleName(element);
    if (name == u"AXSubrole")
        return subrole(element);
    if (name == u"AXValue")
        return text(element);
    if (name == u"AXSelectedText")
        return selectedText(element);
    if (name == u"AXPlaceholderValue")
        return placeholder(element);
    if (name == u"AXEnabled")
        return stateFlag(element, ATSPI_STATE_ENABLED);
    if (name == u"AXFocused")
        return stateFlag(element, ATSPI_STATE_FOCUSED);
    if (name == u"AXFocusedWindow" || name == u"AXMainWindow")
        return activeWindow(element);
    if (name == u"AXFocusedUIElement")
        return focusedElement(element);
    return failed(AccessibilityError::attributeUnsupported);
}

AccessibilityValue AtspiAccessibility::systemWideAttribute(const QString &name) {
    if (name != u"AXFocusedApplication" && name != u"AXFocusedUIElement")
        return failed(AccessibilityError::attributeUnsupported);
    const auto &registry = static_cast<const AtspiElement &>(*m_systemWide);
    const AccessibilityValue applications = childrenOf(registry, topLevelsLookedAt);
    if (applications.error != AccessibilityError::success)
        return applications;
    for (const AccessibilityElementRef &application : applications.elements) {
        const auto &candidate = static_cast<const AtspiElement &>(*application);
        if (activeWindow(candidate).element)
            return name == u"AXFocusedApplication"
                       ? AccessibilityValue{AccessibilityError::success, {}, application, {}}
                       : focusedElement(candidate);
    }
    return failed(AccessibilityError::noValue);
}

AccessibilityValue AtspiAccessibility::stringProperty(const AtspiElement &element, const QString &name) {
    const Reply reply = property(element, accessibleInterface, name);
    if (reply.error != AccessibilityError::success)
        return failed(reply.error);
    return stringValue(reply.arguments.value(0).toString());
}

AccessibilityValue AtspiAccessibility::roleName(const AtspiElement &element) {
    const Reply reply = call(element, accessibleInterface, QStringLiteral("GetRoleName"));
    if (reply.error != AccessibilityError::success)
        return failed(reply.error);
    return stringValue(reply.arguments.value(0).toString());
}

int AtspiAccessibility::role(const AtspiElement &element) {
    const int known = element.role;
    if (known != AtspiElement::unknownRole)
        return known;
    const Reply reply = call(element, accessibleInterface, QStringLiteral("GetRole"));
    if (reply.error != AccessibilityError::success || reply.arguments.isEmpty())
        return AtspiElement::unknownRole;
    const int role = int(reply.arguments.constFirst().toUInt());
    element.role = role;
    return role;
}

int AtspiAccessibility::interfaces(const AtspiElement &element) {
    const int known = element.interfaces;
    if (known != AtspiElement::unknownInterfaces)
        return known;
    const Reply reply = call(element, accessibleInterface, QStringLiteral("GetInterfaces"));
    if (reply.error != AccessibilityError::success || reply.arguments.isEmpty())
        return 0;
    const QStringList names = reply.arguments.constFirst().toStringList();
    const int interfaces = (names.contains(textInterface) ? AtspiElement::hasText : 0) |
                           (names.contains(collectionInterface) ? AtspiElement::hasCollection : 0);
    element.interfaces = interfaces;
    return interfaces;
}

// An element whose role cannot be read might be a password field, so it counts as one.
bool AtspiAccessibility::isSecure(const AtspiElement &element) {
    const int role = this->role(element);
    return role == AtspiElement::unknownRole || role == ATSPI_ROLE_PASSWORD_TEXT;
}

AccessibilityValue AtspiAccessibility::subrole(const AtspiElement &element) {
    if (isSecure(element))
        return stringValue(QStringLiteral("AXSecureTextField"));
    return failed(AccessibilityError::noValue);
}

AccessibilityValue AtspiAccessibility::text(const AtspiElement &element) {
    if (isSecure(element))
        return failed(AccessibilityError::noValue);
    // Asked only of objects that have the interface: some toolkits do not check before they answer.
    if (!(interfaces(element) & AtspiElement::hasText))
        return failed(AccessibilityError::attributeUnsupported);
    // The length first: some toolkits read past the end of their text when asked for more.
    const Reply count = property(element, textInterface, QStringLiteral("CharacterCount"));
    if (count.error != AccessibilityError::success)
        return failed(count.error);
    return textRange(element, 0, count.arguments.value(0).toInt());
}

AccessibilityValue AtspiAccessibility::selectedText(const AtspiElement &element) {
    if (isSecure(element))
        return failed(AccessibilityError::noValue);
    if (!(interfaces(element) & AtspiElement::hasText))
        return failed(AccessibilityError::attributeUnsupported);
    const Reply selections = call(element, textInterface, QStringLiteral("GetNSelections"));
    if (selections.error != AccessibilityError::success)
        return failed(selections.error);
    if (selections.arguments.value(0).toInt() < 1)
        return failed(AccessibilityError::noValue);
    const Reply range = call(element, textInterface, QStringLiteral("GetSelection"), {0});
    if (range.error != AccessibilityError::success || range.arguments.size() < 2)
        return failed(range.error == AccessibilityError::success ? AccessibilityError::failure : range.error);
    const int start = range.arguments[0].toInt();
    const int end = range.arguments[1].toInt();
    if (start < 0 || end <= start)
        return failed(AccessibilityError::noValue);
    return textRange(element, start, end);
}

AccessibilityValue AtspiAccessibility::textRange(const AtspiElement &element, int start, int end) {
    // In 64 bits: an application may report a selection that starts near the largest int.
    end = int(std::min<qint64>(end, qint64(start) + textLimit));
    if (end <= start)
        return stringValue(QString());
    const Reply reply = call(element, textInterface, QStringLiteral("GetText"), {start, end});
    if (reply.error != AccessibilityError::success)
        return failed(reply.error);
    return stringValue(reply.arguments.value(0).toString());
}

AccessibilityValue AtspiAccessibility::placeholder(const AtspiElement &element) {
    const Reply reply = call(element, accessibleInterface, QStringLiteral("GetAttributes"));
    if (reply.error != AccessibilityError::success)
        return failed(reply.error);
    const auto attributes = qdbus_cast<QMap<QString, QString>>(reply.arguments.value(0));
    const auto placeholder = attributes.constFind(QStringLiteral("placeholder-text"));
    if (placeholder == attributes.constEnd())
        return failed(AccessibilityError::noValue);
    return stringValue(*placeholder);
}

AccessibilityElementRef AtspiAccessibility::child(const AtspiElement &parent, const QString &service,
                                                  const QString &path) const {
    return std::make_shared<AtspiElement>(service, path, parent.timeout);
}

AccessibilityValue AtspiAccessibility::children(const AccessibilityElementRef &element, int limit) {
    const auto *atspi = dynamic_cast<const AtspiElement *>(element.get());
    if (!atspi)
        return failed(AccessibilityError::illegalArgument);
    if (atspi->systemWide)
        return failed(AccessibilityError::attributeUnsupported);
    return childrenOf(*atspi, limit);
}

AccessibilityValue AtspiAccessibility::childrenOf(const AtspiElement &element, int limit) {
    AccessibilityValue value{AccessibilityError::success, {}, {}, {}};
    if (limit <= 0)
        return value;
    const Reply count = property(element, accessibleInterface, QStringLiteral("ChildCount"));
    if (count.error != AccessibilityError::success)
        return failed(count.error);
    const int children = count.arguments.value(0).toInt();
    if (children <= 0)
        return value;
    // A toolkit takes longer than a messaging timeout to list thousands of children at once, so a
    // large container's children are asked for one by one, as the reading reaches them.
    if (children > childrenListedAtOnce) {
        const auto [service, path] = element.reference();
        for (int index = 0; index < std::min(children, limit); ++index)
            value.elements.append(
                std::make_shared<AtspiElement>(service, path, index, element.timeout.load()));
        return value;
    }
    const Reply reply = call(element, accessibleInterface, QStringLiteral("GetChildren"));
    if (reply.error != AccessibilityError::success)
        return failed(reply.error);
    for (const auto &[service, path] : referencesOf(reply.arguments.value(0)).mid(0, limit))
        value.elements.append(child(element, service, path));
    return value;
}

std::optional<quint64> AtspiAccessibility::states(const AtspiElement &element) {
    const Reply reply = call(element, accessibleInterface, QStringLiteral("GetState"));
    if (reply.error != AccessibilityError::success || reply.arguments.isEmpty())
        return std::nullopt;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments.constFirst());
    if (words.size() != 2)
        return std::nullopt;
    return quint64(words[0]) | (quint64(words[1]) << 32);
}

AccessibilityValue AtspiAccessibility::stateFlag(const AtspiElement &element, int state) {
    const std::optional<quint64> set = states(element);
    if (!set)
        return failed(AccessibilityError::cannotComplete);
    return {AccessibilityError::success, hasState(*set, state), {}, {}};
}

AccessibilityValue AtspiAccessibility::activeWindow(const AtspiElement &application) {
    const AccessibilityValue windows = childrenOf(application, topLevelsLookedAt);
    if (windows.error != AccessibilityError::success)
        return windows;
    for (const AccessibilityElementRef &window : windows.elements) {
        const std::optional<quint64> set = states(static_cast<const AtspiElement &>(*window));
        if (set && hasState(*set, ATSPI_STATE_ACTIVE))
            return {AccessibilityError::success, {}, window, {}};
    }
    return failed(AccessibilityError::noValue);
}

AccessibilityValue AtspiAccessibility::focusedElement(const AtspiElement &application) {
    const AccessibilityValue window = activeWindow(application);
    if (!window.element)
        return window;
    const auto &frame = static_cast<const AtspiElement &>(*window.element);
    if (interfaces(frame) & AtspiElement::hasCollection)
        return focusedByCollection(frame);
    return focusedBySearch(frame);
}

// One request when the toolkit implements the Collection interface (GTK does): the first element
// under the window whose states include FOCUSED.
AccessibilityValue AtspiAccessibility::focusedByCollection(const AtspiElement &window) {
    const int matchAll = ATSPI_Collection_MATCH_ALL;
    QDBusArgument rule;
    rule.beginStructure();
    rule << QList<int>{int(1u << ATSPI_STATE_FOCUSED), 0} << matchAll;
    rule << QMap<QString, QString>() << matchAll;
    rule << QList<int>() << matchAll;
    rule << QStringList() << matchAll;
    rule << false;
    rule.endStructure();
    const Reply reply =
        call(window, collectionInterface, QStringLiteral("GetMatches"),
             {QVariant::fromValue(rule), uint(ATSPI_Collection_SORT_ORDER_CANONICAL), 1, true});
    if (reply.error != AccessibilityError::success)
        return failed(reply.error);
    const QList<Reference> matches = referencesOf(reply.arguments.value(0));
    if (matches.isEmpty())
        return failed(AccessibilityError::noValue);
    return {AccessibilityError::success, {}, child(window, matches[0].first, matches[0].second), {}};
}

// Depth first through the showing part of the window, within the bounds of a capture.
AccessibilityValue AtspiAccessibility::focusedBySearch(const AtspiElement &window) {
    QElapsedTimer elapsed;
    elapsed.start();
    const auto [service, path] = window.reference();
    QList<AccessibilityElementRef> pending{child(window, service, path)};
    int visits = 0;
    while (!pending.isEmpty() && visits < focusSearchVisits && elapsed.elapsed() < focusSearchMilliseconds) {
        const AccessibilityElementRef candidate = pending.takeLast();
        const auto &element = static_cast<const AtspiElement &>(*candidate);
        ++visits;
        const std::optional<quint64> set = states(element);
        if (!set)
            continue;
        if (hasState(*set, ATSPI_STATE_FOCUSED))
            return {AccessibilityError::success, {}, candidate, {}};
        if (visits > 1 && !hasState(*set, ATSPI_STATE_SHOWING))
            continue;
        const int left = focusSearchVisits - visits;
        const QList<AccessibilityElementRef> below = childrenOf(element, left).elements;
        for (auto it = below.crbegin(); it != below.crend(); ++it)
            pending.append(*it);
        // What lies deeper in the stack than the visits left would never be reached.
        if (pending.size() > left)
            pending.remove(0, pending.size() - left);
    }
    return failed(AccessibilityError::noValue);
}

int AtspiAccessibility::setAttribute(const AccessibilityElementRef &, const QString &, const QVariant &) {
    // The attributes written elsewhere ask an application to build its tree; AT-SPI toolkits build it
    // when the accessibility bus is on.
    return AccessibilityError::attributeUnsupported;
}

int AtspiAccessibility::processId(const AccessibilityElementRef &element, qint64 &processId) {
    const auto *atspi = dynamic_cast<const AtspiElement *>(element.get());
    if (!atspi || atspi->systemWide)
        return AccessibilityError::illegalArgument;
    if (atspi->needsResolving() && !resolve(*atspi))
        return AccessibilityError::invalidElement;
    const QString service = atspi->reference().first;
    if (service.isEmpty())
        return AccessibilityError::invalidElement;
    const std::optional<qint64> process = processOf(service);
    if (!process)
        return AccessibilityError::invalidElement;
    processId = *process;
    return AccessibilityError::success;
}

void AtspiAccessibility::setMessagingTimeout(const AccessibilityElementRef &element, double seconds) {
    auto *atspi = dynamic_cast<AtspiElement *>(element.get());
    if (!atspi)
        return;
    // As on the system-wide element of other platforms: zero or less restores the default, and the
    // system-wide element's timeout is the default of every element made afterwards.
    if (atspi->systemWide) {
        m_defaultTimeout = seconds > 0 ? seconds : defaultMessagingTimeout;
        atspi->timeout = m_defaultTimeout.load();
        return;
    }
    atspi->timeout = seconds > 0 ? seconds : m_defaultTimeout.load();
}
