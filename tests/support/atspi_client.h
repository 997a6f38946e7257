#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Reads and drives the accessibility tree of another process over AT-SPI,
// the way a screen reader does. The application must expose its tree: Qt
// does so with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in its environment.
//
// Nothing is cached on this side: every read asks the application, so a
// value is never older than the call that returned it.
namespace Atspi {

struct Object;

// One accessible object of the application; null when none was found or the
// object has gone away.
class Node {
public:
    Node() = default;

    bool isNull() const { return !m_object; }
    explicit operator bool() const { return !isNull(); }

    QString name() const;
    QString description() const;
    // AT-SPI's role name, e.g. "push button", "panel", "page tab".
    QString role() const;
    QList<Node> children() const;

    // States as AT-SPI reports them; all false for an object that has gone.
    bool showing() const;
    bool visible() const;
    bool enabled() const;
    // For keyboard audits: has the keyboard focus now (Qt reports every
    // item on the way to the focused one as focused, so the deepest is the
    // one that has it), text that can be typed into.
    bool focused() const;
    bool editable() const;

    // Where the object lies on the screen, in device pixels; empty when it
    // has no on-screen component.
    QRect extents() const;
    // The application's name for the object (its path on the bus): two
    // nodes are the same object exactly when their ids are equal.
    QString id() const;

    QStringList actionNames() const;
    // Performs the first action (a button's "Press"); false with `error`
    // when the object has none or the application refused.
    bool doFirstAction(QString *error = nullptr) const;
    // Performs the action of this name (Qt lists "SetFocus" first on some
    // objects, "Press" after it).
    bool doAction(const QString &actionName, QString *error = nullptr) const;

    // The object's text (a field's contents, a label's words); empty for one
    // without text.
    QString text() const;
    // A real left click in the middle of the object, through the X server.
    bool click(QString *error = nullptr) const;

    // Depth first, in tree order: the first descendant (not this object)
    // with this name and, when given, this role.
    Node find(const QString &name, const QString &role = {}) const;
    // Same, among descendants that are showing.
    Node findShowing(const QString &name, const QString &role = {}) const;
    QList<Node> findAll(const std::function<bool(const Node &)> &match) const;

    // An indented outline of the subtree: role, name and states, for
    // failure messages.
    QString outline(int maxDepth = 40) const;

private:
    friend Node application(const QString &, qint64);
    explicit Node(std::shared_ptr<Object> object)
        : m_object(std::move(object))
    {
    }
    std::shared_ptr<Object> m_object;
};

// Connects to the session's accessibility bus (started on demand through the
// session bus). False, with `error`, when there is none.
bool initialize(QString *error = nullptr);

// The running application registered under this name; with a process id
// only that process's. Null when it is not (yet) registered.
Node application(const QString &name, qint64 processId = 0);

// Names of every registered application, for failure messages.
QStringList applicationNames();

// Polls `condition` (running the caller's event loop in between) until it
// holds or `timeoutMs` has passed; gives its last value.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int intervalMs = 200);

} // namespace Atspi
