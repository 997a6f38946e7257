#pragma once

#include "sandbox_process.h"

#include <QObject>
#include <QString>

#include <string_view>

// The base of the tests that talk to the stand-in servers through the
// application's own requests: it holds the servers and takes the steps
// those tests share. Each test still resets, in its own init() and
// cleanup(), the application-wide state it touches, so that none resets
// what it never used.
class SandboxTest : public QObject {
protected:
    // The stand-in servers' demo values (UTF-8) as the application's text.
    static QString text(std::string_view value);

    // From initTestCase(): the stand-in servers started, and this process's
    // requests pointed at them.
    void startSandbox();
    // The seeded buyer without a second factor, or the seeded creator,
    // signed in through the application's own account objects.
    void signInDemoBuyer();
    void signInDemoCreator();

    SandboxProcess m_sandbox;
};
