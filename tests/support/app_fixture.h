#pragma once

#include "memory_secure_store.h"

#include <QQuickItem>
#include <QQuickView>

#include <functional>
#include <memory>

// The application root in a real window, as start-up builds it, over an
// in-memory secure store the test can fill beforehand.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    // Reads the settings from the store and loads the root; false when the
    // root has errors.
    bool start();

    QQuickView &view() { return *m_view; }
    QQuickItem *root() const { return m_view->rootObject(); }
    MemorySecureStore &store() { return *m_store; }

    // The first item below the root with this object name.
    QQuickItem *find(const QString &objectName) const;
    // The first item below `from` whose accessible name is this.
    static QQuickItem *findByAccessibleName(QQuickItem *from, const QString &name);
    // The item exists and neither it nor any ancestor is hidden or fully
    // transparent.
    static bool shown(QQuickItem *item);
    // A press in the middle of the item reaches it: no ancestor that clips
    // its children (a section still opening, a list scrolled past it) cuts
    // that point off.
    static bool reachable(QQuickItem *item);
    // The cards a grid of the pages (CardGrid, by its grid's object name)
    // has built in its visible cells, in reading order: the items directly
    // in each cell for which `isCard` holds.
    QList<QQuickItem *> gridCards(const QString &gridName, const std::function<bool(QQuickItem *)> &isCard) const;
    // Anywhere in the window, the overlay of sheets and dialogs included.
    QQuickItem *findInWindow(const QString &name) const;

    // The root page stack, how many pages it holds, and the one on top.
    QQuickItem *pageStack() const;
    int depth() const;
    QQuickItem *topPage() const;

    // A left click in the middle of `item`, through the window, once the
    // click can reach it.
    void click(QQuickItem *item);
    // Each character as a key press and release to whatever has the focus.
    void typeText(const QString &text);
    // A slow drag down `area` with the mouse, from `fromTop` below its top
    // edge, as a person pulls a list to refresh; waits for the list of a
    // refresh indicator to spring back, since a press before would stop it.
    void pullDown(QQuickItem *area, qreal fromTop, int distance);

private:
    MemorySecureStore *m_store = nullptr;
    std::unique_ptr<QQuickView> m_view;
};
