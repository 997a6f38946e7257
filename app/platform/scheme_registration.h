#pragma once

#include <QString>

#include <memory>

// Makes the running executable the current user's handler of the vovaredu
// URL scheme, so that a clicked link starts it with the link as its first
// argument. Written at every start; the last start wins.
class SchemeRegistration {
public:
    virtual ~SchemeRegistration() = default;

    // Points the scheme at executablePath. On failure returns false and, if
    // error is given, says what could not be written and why.
    virtual bool registerScheme(const QString &executablePath, QString *error) = 0;

    // The running executable's full path with links resolved.
    virtual QString runningExecutablePath() const = 0;

    // The registration of this platform, or none where the scheme is
    // declared by other means.
    static std::unique_ptr<SchemeRegistration> forPlatform();
};

// Registers the scheme for the running executable. A failure is printed on
// the debug log and otherwise ignored: start-up goes on without the scheme.
void registerUrlScheme();
