// libatspi's headers pull in GLib, whose structs use Qt's keyword names.
#include <atspi/atspi.h>

#include "atspi_client.h"
#include "top_level_windows.h"

#include <QDeadlineTimer>
#include <QTest>

namespace Atspi {

// Owns one GLib reference to an accessible and drops it when destroyed. Copying is deleted because
// two owners would each release the same reference; nodes share one Object through a shared_ptr
// instead, so copying a Node costs no further reference.
struct Object {
    explicit Object(AtspiAccessible *object)
        : accessible(object)
    {
    }
    ~Object() { g_object_unref(accessible); }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    AtspiAccessible *accessible;
};

namespace {

// Takes the GError (if any) and gives its message.
QString take(GError *&error)
{
    // g_clear_error frees the error and sets the caller's pointer back to null. That is why the
    // pointer comes by reference: GLib expects a null error going into each call, and the callers
    // here reuse one variable for several.
    if (!error)
        return {};
    const QString message = QString::fromUtf8(error->message);
    g_clear_error(&error);
    return message;
}

QString takeText(gchar *text)
{
    // Copies the text and then frees the original, so it must only get strings the caller owns. A
    // null pointer is fine: it becomes an empty QString and g_free ignores it.
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

bool hasState(AtspiAccessible *accessible, AtspiStateType state)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    // Without a state set every state reads as false, so "not enabled" can also mean that the
    // application gave no answer.
    if (!states)
        return false;
    const bool on = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return on;
}

// One of the object's texts; empty when the application gives none.
QString ask(AtspiAccessible *accessible, gchar *(*get)(AtspiAccessible *, GError **))
{
    GError *error = nullptr;
    gchar *text = get(accessible, &error);
    // The message is dropped on purpose; the caller sees a failed read as an empty text.
    take(error);
    return takeText(text);
}

} // namespace

QString Node::name() const
{
    return m_object ? ask(m_object->accessible, atspi_accessible_get_name) : QString();
}

QString Node::description() const
{
    return m_object ? ask(m_object->accessible, atspi_accessible_get_description) : QString();
}

QString Node::role() const
{
    if (!m_object)
        return {};
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(m_object->accessible, &error);
    // The error has to be tested before the role is used, since the returned number alone does not
    // say whether the call failed.
    if (error) {
        take(error);
        return {};
    }
    return takeText(atspi_role_get_name(role));
}

// Asks for the count and then for each child by index, one request at a time. A child that cannot
// be fetched is skipped, so the list may be shorter than the count and a position in it need not
// be the child's index in the application.
QList<Node> Node::children() const
{
    QList<Node> out;
    if (!m_object)
        return out;
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(m_object->accessible, &error);
    if (error) {
        take(error);
        return out;
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(m_object->accessible, i, &error);
        take(error);
        // The new Object takes over the reference that came with the child.
        if (child)
            out.append(Node(std::make_shared<Object>(child)));
    }
    return out;
}

bool Node::showing() const
{
    return m_object && hasState(m_object->accessible, ATSPI_STATE_SHOWING);
}
bool Node::visible() const
{
    return m_object && hasState(m_object->accessible, ATSPI_STATE_VISIBLE);
}
bool Node::enabled() const
{
    return m_object && hasState(m_object->accessible, ATSPI_STATE_ENABLED);
}
bool Node::focused() const
{
    return m_object && hasState(m_object->accessible, ATSPI_STATE_FOCUSED);
}
bool Node::editable() const
{
    return m_object && hasState(m_object->accessible, ATSPI_STATE_EDITABLE);
}

QRect Node::extents() const
{
    if (!m_object)
        return {};
    AtspiComponent *component = atspi_accessible_get_component_iface(m_object->accessible);
    if (!component)
        return {};
    GError *error = nullptr;
    AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    take(error);
    g_object_unref(component);
    if (!rect)
        return {};
    // The numbers are copied into the QRect before the structure that holds them is freed.
    const QRect out(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return out;
}

QString Node::id() const
{
    if (!m_object)
        return {};
    const AtspiObject *object = ATSPI_OBJECT(m_object->accessible);
    // The path belongs to the object itself, so it is copied and, unlike the names above, not
    // freed.
    return QString::fromUtf8(object->path);
}

QStringList Node::actionNames() const
{
    QStringList out;
    if (!m_object)
        return out;
    AtspiAction *action = atspi_accessible_get_action_iface(m_object->accessible);
    if (!action)
        return out;
    GError *error = nullptr;
    const gint count = atspi_action_get_n_actions(action, &error);
    take(error);
    for (gint i = 0; i < count; ++i) {
        // A name that cannot be read still adds an empty entry. This keeps each position in the
        // list equal to the action's index, which doAction relies on.
        out << takeText(atspi_action_get_action_name(action, i, &error));
        take(error);
    }
    g_object_unref(action);
    return out;
}

bool Node::doFirstAction(QString *error) const
{
    const QStringList names = actionNames();
    if (names.isEmpty()) {
        if (error)
            *error = QStringLiteral("the object has no actions");
        return false;
    }
    return doAction(names.first(), error);
}

QString Node::text() const
{
    if (!m_object)
        return {};
    AtspiText *text = atspi_accessible_get_text_iface(m_object->accessible);
    if (!text)
        return {};
    GError *error = nullptr;
    const gint count = atspi_text_get_character_count(text, &error);
    take(error);
    QString out;
    // An empty object needs no second request; otherwise the range from 0 to count covers the
    // whole text.
    if (count > 0) {
        out = takeText(atspi_text_get_text(text, 0, count, &error));
        take(error);
    }
    g_object_unref(text);
    return out;
}

bool Node::click(QString *error) const
{
    const QRect area = extents();
    if (area.isEmpty()) {
        if (error)
            *error = QStringLiteral("the object has no area on the screen");
        return false;
    }
    if (!TopLevelWindows::click(area.center())) {
        if (error)
            *error = QStringLiteral("the X server took no click");
        return false;
    }
    return true;
}

bool Node::doAction(const QString &actionName, QString *error) const
{
    // Turns the name into the index AT-SPI wants: with the actions "SetFocus" and "Press", "Press"
    // gives 1. A null node has no names and so leaves here with -1, before m_object is used below.
    const qsizetype index = actionNames().indexOf(actionName);
    if (index < 0) {
        if (error)
            *error = QStringLiteral("the object has no action \"%1\"").arg(actionName);
        return false;
    }
    AtspiAction *action = atspi_accessible_get_action_iface(m_object->accessible);
    if (!action) {
        if (error)
            *error = QStringLiteral("the object has no actions");
        return false;
    }
    GError *gerror = nullptr;
    const bool done = atspi_action_do_action(action, gint(index), &gerror);
    // Taken whether or not the call succeeded, so that the error is freed in both cases; its
    // message is reported only on failure.
    const QString why = take(gerror);
    g_object_unref(action);
    if (!done && error)
        *error = why.isEmpty() ? QStringLiteral("the action was refused") : why;
    return done;
}

// Collects matches parent first, then goes on below each one, so a match inside another match is
// listed too. Each level asks the application for its children again, which makes a walk over a
// large tree slow.
QList<Node> Node::findAll(const std::function<bool(const Node &)> &match) const
{
    QList<Node> out;
    const std::function<void(const Node &)> walk = [&](const Node &node) {
        for (const Node &child : node.children()) {
            if (match(child))
                out.append(child);
            walk(child);
        }
    };
    walk(*this);
    return out;
}

Node Node::find(const QString &name, const QString &role) const
{
    // A std::function rather than a plain lambda, because the walk has to call itself by name.
    const std::function<Node(const Node &)> walk = [&](const Node &node) -> Node {
        for (const Node &child : node.children()) {
            if (child.name() == name && (role.isEmpty() || child.role() == role))
                return child;
            // A whole branch is searched before the next sibling is looked at, and the walk stops
            // at the first hit, so later branches are not requested.
            if (Node found = walk(child))
                return found;
        }
        return {};
    };
    return walk(*this);
}

Node Node::findShowing(const QString &name, const QString &role) const
{
    // The state is asked last, only for nodes whose name and role fit, which saves a request for
    // the others. Unlike find, this visits the whole subtree even after a match.
    const auto all = findAll([&](const Node &node) {
        return node.name() == name && (role.isEmpty() || node.role() == role) && node.showing();
    });
    return all.isEmpty() ? Node() : all.first();
}

QString Node::outline(int maxDepth) const
{
    QString out;
    const std::function<void(const Node &, int)> walk = [&](const Node &node, int depth) {
        QStringList states;
        if (node.showing())
            states << QStringLiteral("showing");
        if (!node.enabled())
            states << QStringLiteral("disabled");
        const QString description = node.description();
        // All values go into a single arg call, so a "%1" inside an accessible name is printed as
        // it stands and not filled in by a later value. Two spaces per level: a node at depth 2
        // starts after four.
        out += QStringLiteral("%1[%2] \"%3\"%4 %5\n")
                   .arg(QString(depth * 2, u' '), node.role(), node.name(),
                       description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(description), states.join(u','));
        // The limit counts levels below the starting node, so 0 prints that node alone.
        if (depth < maxDepth)
            for (const Node &child : node.children())
                walk(child, depth + 1);
    };
    if (m_object)
        walk(*this, 0);
    return out;
}

bool initialize(QString *error)
{
    static int result = -1;
    // Connects on the first call only; later calls repeat the stored result, and that includes a
    // stored failure.
    if (result < 0) {
        // The event loop of the test hands libatspi the application's
        // announcements, and libatspi would then answer from them: a name as
        // it was when its object was made, before any binding had run.
        qputenv("ATSPI_NO_CACHE", "1");
        // 0: connected now; 1: connected before.
        result = atspi_init();
        // A busy application (software rendering under Xvfb) may take a while to answer.
        atspi_set_timeout(15000, 30000);
    }
    if (result > 1 && error)
        *error = QStringLiteral("cannot reach the accessibility bus (atspi_init gave %1)").arg(result);
    return result <= 1;
}

namespace {

// Calls the visitor with each registered application until it returns false. The visitor receives
// the reference to the application and has to release it; only the desktop is released here. An
// entry that could not be fetched is skipped without ending the loop.
template<typename Visit> void forEachApplication(Visit &&visit)
{
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return;
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    take(error);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, &error);
        take(error);
        if (app && !visit(app))
            break;
    }
    g_object_unref(desktop);
}

} // namespace

Node application(const QString &name, qint64 processId)
{
    Node found;
    forEachApplication([&](AtspiAccessible *app) {
        // Wrapped before anything else, so the reference is released for applications that do not
        // match and kept by the Node for the one that does.
        auto object = std::make_shared<Object>(app);
        GError *error = nullptr;
        const QString appName = takeText(atspi_accessible_get_name(app, &error));
        take(error);
        const qint64 pid = atspi_accessible_get_process_id(app, &error);
        take(error);
        // A process id of 0 accepts any process. When several instances share the name, the first
        // one listed is taken.
        if (appName == name && (processId == 0 || pid == processId)) {
            found = Node(object);
            return false;
        }
        return true;
    });
    return found;
}

QStringList applicationNames()
{
    QStringList names;
    forEachApplication([&](AtspiAccessible *app) {
        GError *error = nullptr;
        const QString appName = takeText(atspi_accessible_get_name(app, &error));
        take(error);
        const qint64 pid = atspi_accessible_get_process_id(app, &error);
        take(error);
        names << QStringLiteral("%1 (pid %2)").arg(appName).arg(pid);
        // Nothing keeps the application here, so the reference handed over by forEachApplication
        // is given back directly.
        g_object_unref(app);
        return true;
    });
    return names;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int intervalMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Checks once more after the deadline, so a condition that came true during the last wait
        // still counts. The condition therefore runs at least once even with a timeout of 0, and
        // must bear being called repeatedly.
        if (deadline.hasExpired())
            return condition();
        QTest::qWait(intervalMs);
    }
    return true;
}

} // namespace Atspi
