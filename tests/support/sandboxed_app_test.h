#pragma once

#include "app_fixture.h"
#include "sandbox_test.h"

#include <QString>

#include <memory>

// The base of the page tests: the stand-in servers of SandboxTest and the
// application root in a window, pointed at them.
class SandboxedAppTest : public SandboxTest {
protected:
    // The root in a new window over a new in-memory secure store.
    void startApp();

    void click(QQuickItem *item) { m_app->click(item); }
    // Clicks the field and types into it once it has the focus.
    void type(QQuickItem *field, const QString &value);

    // The accessible description of an item ("<missing>" without one).
    static QString description(QQuickItem *item);
    // A masked field says what it is in its description, ahead of any error:
    // Qt Quick gives it no accessible name.
    static QString passwordDescription(const QString &error);

    std::unique_ptr<AppFixture> m_app;
};
