#include "debug_log.h"
#include "platform_plugins.h"

#include <QTest>

#include <stdexcept>

class TestShellPlatformPlugins : public QObject {
    Q_OBJECT

private slots:
    void failingPluginIsReportedAndOthersStillRegister()
    {
        QStringList log;
        setDebugLogObserver([&](const QString &line) { log.append(line); });
        QStringList registered;
        registerPlatformPlugins({
            {QStringLiteral("secure_store"), [&] { registered << QStringLiteral("secure_store"); }},
            {QStringLiteral("package_info"), [] { throw std::runtime_error("no version block"); }},
            {QStringLiteral("standard_folders"), [&] { registered << QStringLiteral("standard_folders"); }},
            {QStringLiteral("url_launcher"), [&] { registered << QStringLiteral("url_launcher"); }},
        });
        setDebugLogObserver({});

        QCOMPARE(registered, (QStringList{"secure_store", "standard_folders", "url_launcher"}));
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().startsWith(QStringLiteral("`package_info` threw an error: no version block.")),
            qPrintable(log.first()));
        QVERIFY(log.first().contains(QStringLiteral("may not function as expected")));
    }
};

QTEST_GUILESS_MAIN(TestShellPlatformPlugins)
#include "tst_shell_platform_plugins.moc"
