#include "sandboxed_app_test.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

void SandboxedAppTest::startApp()
{
    m_app = std::make_unique<AppFixture>();
    QVERIFY(m_app->start());
}

void SandboxedAppTest::type(QQuickItem *field, const QString &value)
{
    click(field);
    QTRY_VERIFY(field->hasActiveFocus());
    m_app->typeText(value);
}

QString SandboxedAppTest::description(QQuickItem *item)
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Description) : QStringLiteral("<missing>");
}

QString SandboxedAppTest::passwordDescription(const QString &error)
{
    return error.isEmpty() ? QStringLiteral("Password") : QStringLiteral("Password. ") + error;
}
