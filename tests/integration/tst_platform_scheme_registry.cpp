// The URL scheme on Windows: what the application's registration leaves in
// the current user's registry hive, read back with the registry API as
// Windows reads it when a link is opened.

#include "scheme_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <windows.h>

#include <optional>

namespace {

const wchar_t kScheme[] = L"Software\\Classes\\vovaredu";
const wchar_t kCommand[] = L"Software\\Classes\\vovaredu\\shell\\open\\command";

// A string value of a key under HKEY_CURRENT_USER (nullptr: the default
// value), or nothing when the key or value is absent or not a string.
std::optional<QString> readString(const wchar_t *key, const wchar_t *name)
{
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY, &type, nullptr, &bytes) != ERROR_SUCCESS
        || type != REG_SZ)
        return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return QString::fromStdWString(value);
}

} // namespace

class TestPlatformSchemeRegistry : public QObject {
    Q_OBJECT

private slots:
    void init() { RegDeleteTreeW(HKEY_CURRENT_USER, kScheme); }
    void cleanupTestCase() { RegDeleteTreeW(HKEY_CURRENT_USER, kScheme); }

    // The command is the quoted executable, in Windows' own separators,
    // then the link as one quoted argument, whatever the path holds.
    void registersExecutable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("command");
        QTest::newRow("installed per user")
            << QStringLiteral("C:/Users/me/AppData/Local/Programs/Vesk Vovaredu/Vesk Vovaredu.exe")
            << QStringLiteral("\"C:\\Users\\me\\AppData\\Local\\Programs\\Vesk Vovaredu\\Vesk Vovaredu.exe\" \"%1\"");
        QTest::newRow("non-ASCII") << QStringLiteral("D:/Vésk Vøvarédu/维斯克/Vesk Vovaredu.exe")
                                   << QStringLiteral("\"D:\\Vésk Vøvarédu\\维斯克\\Vesk Vovaredu.exe\" \"%1\"");
        QTest::newRow("percent and ampersand") << QStringLiteral("C:/100% sure & more/vesk.exe")
                                               << QStringLiteral("\"C:\\100% sure & more\\vesk.exe\" \"%1\"");
        QTest::newRow("network share") << QStringLiteral("//server/apps/Vesk Vovaredu.exe")
                                       << QStringLiteral("\"\\\\server\\apps\\Vesk Vovaredu.exe\" \"%1\"");
    }
    void registersExecutable()
    {
        QFETCH(QString, path);
        QFETCH(QString, command);
        const auto registration = SchemeRegistration::forPlatform();
        QVERIFY(registration);
        QString error;
        QVERIFY2(registration->registerScheme(path, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(readString(kCommand, nullptr), std::optional<QString>(command));
        // Without "URL Protocol" Windows does not take the key for a scheme.
        QCOMPARE(readString(kScheme, L"URL Protocol"), std::optional<QString>(QString()));
    }

    // A later registration, from another place, replaces the earlier one.
    void laterRegistrationWins()
    {
        const auto registration = SchemeRegistration::forPlatform();
        QVERIFY(registration->registerScheme(QStringLiteral("C:/old place/Vesk Vovaredu.exe"), nullptr));
        QVERIFY(registration->registerScheme(QStringLiteral("C:/new place/Vesk Vovaredu.exe"), nullptr));
        QCOMPARE(readString(kCommand, nullptr),
            std::optional<QString>(QStringLiteral("\"C:\\new place\\Vesk Vovaredu.exe\" \"%1\"")));
    }

    // What start-up does: the running executable becomes the handler.
    void startUpRegistersRunningExecutable()
    {
        registerUrlScheme();
        const QString self = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        const std::optional<QString> stored = readString(kCommand, nullptr);
        QVERIFY(stored);
        QCOMPARE(stored->compare(u'"' + self + QStringLiteral("\" \"%1\""), Qt::CaseInsensitive), 0);
        QCOMPARE(SchemeRegistration::forPlatform()->runningExecutablePath().compare(self, Qt::CaseInsensitive), 0);
    }

    // A hive that refuses the write is reported, naming the key.
    void refusedWriteIsReported()
    {
        HKEY classes = nullptr;
        QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, kScheme, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &classes, nullptr),
            ERROR_SUCCESS);
        RegCloseKey(classes);
        // A volatile key cannot hold a lasting subkey: the command's key fails.
        QString error;
        QVERIFY(!SchemeRegistration::forPlatform()->registerScheme(QStringLiteral("C:/x/Vesk Vovaredu.exe"), &error));
        QVERIFY2(error.contains(QStringLiteral("shell\\open\\command")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestPlatformSchemeRegistry)
#include "tst_platform_scheme_registry.moc"
