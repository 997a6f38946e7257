#include "sandbox_test.h"

#include "demo_sign_in.h"

#include <QTest>

QString SandboxTest::text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

void SandboxTest::startSandbox()
{
    QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString()));
    m_sandbox.useForApplication();
}

void SandboxTest::signInDemoBuyer()
{
    QVERIFY(signInDemoUser());
}

void SandboxTest::signInDemoCreator()
{
    QVERIFY(::signInDemoCreator());
}
