#include "app_info.h"
#include "build_config.h"

#include <QCoreApplication>
#include <QTest>

class TestConfigAppInfo : public QObject {
    Q_OBJECT

private slots:
    void versionWithoutBuild_data()
    {
        QTest::addColumn<QString>("packaged");
        QTest::addColumn<QString>("version");
        QTest::newRow("with build") << "1.1.1+1"
                                    << "1.1.1";
        QTest::newRow("without build") << "2.0.0"
                                       << "2.0.0";
        QTest::newRow("cut at the first plus") << "1.0.0+2+3"
                                               << "1.0.0";
    }
    void versionWithoutBuild()
    {
        QFETCH(QString, packaged);
        QFETCH(QString, version);
        QCOMPARE(AppInfo::versionWithoutBuild(packaged), version);
    }

    // The packaged version is read before the first User-Agent is built, and
    // the User-Agent keeps its first value for the rest of the run.
    void userAgentCarriesThePackagedVersion()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.1.1+1"));
        AppInfo::readPackagedVersion();
        QCOMPARE(AppInfo::appVersion(), QStringLiteral("1.1.1"));
        const QString expected = QStringLiteral("VeskVovaredu/1.1.1 ") + QString::fromUtf8(BuildConfig::contactEmail);
        QCOMPARE(AppInfo::userAgent(), expected);

        AppInfo::setAppVersion(QStringLiteral("9.9.9"));
        QCOMPARE(AppInfo::userAgent(), expected);
    }

    void buildsPackagedVersionIsTheSourceOfTruth()
    {
        QCOMPARE(QString::fromUtf8(BuildConfig::packageVersion), QStringLiteral("1.1.1+1"));
    }
};

QTEST_GUILESS_MAIN(TestConfigAppInfo)
#include "tst_config_app_info.moc"
