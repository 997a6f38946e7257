#pragma once

// Signs the seeded demo account that has no second factor in through the
// application's own VrcUser, against whatever servers this process points at
// (see SandboxProcess::useForApplication). True when the sign-in went through
// without asking for a second factor and the user is signed in; otherwise
// the reason is printed as a warning, so a failing QVERIFY still says why.
[[nodiscard]] bool signInDemoUser();
