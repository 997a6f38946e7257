/*
 * Declares the registry-based registration for Windows builds alone; QtGlobal comes first because
 * it defines the macro tested below.
 */
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "scheme_registration.h"

// The scheme's keys under HKEY_CURRENT_USER\Software\Classes.
class WindowsSchemeRegistration final : public SchemeRegistration {
public:
    bool registerScheme(const QString &executablePath, QString *error) override;
    QString runningExecutablePath() const override;
};

#endif // Q_OS_WIN
