#pragma once

#include "app_fixture.h"
#include "sandbox_test.h"

#include <memory>

// The base of the page tests: the stand-in servers of SandboxTest and the
// application root in a window, pointed at them.
class SandboxedAppTest : public SandboxTest {
protected:
    // The root in a new window over a new in-memory secure store.
    void startApp();

    void click(QQuickItem *item) { m_app->click(item); }

    std::unique_ptr<AppFixture> m_app;
};
