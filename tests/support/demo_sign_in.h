#pragma once

// Sign the seeded demo accounts in through the application's own account
// objects, against whatever servers this process points at (see
// SandboxProcess::useForApplication). Each is true when the sign-in went
// through; otherwise the reason is printed as a warning, so a failing
// QVERIFY still says why.

// The VRChat account without a second factor: signed in (VrcUser) without
// being asked for one.
[[nodiscard]] bool signInDemoUser();
// The creator account (User): the service answered 200.
[[nodiscard]] bool signInDemoCreator();
