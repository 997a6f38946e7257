#include "sandboxed_app_test.h"

#include <QTest>

void SandboxedAppTest::startApp()
{
    m_app = std::make_unique<AppFixture>();
    QVERIFY(m_app->start());
}
