#include "app_config.h"

#include <QTest>

class TestConfigAddresses : public QObject {
    Q_OBJECT

private slots:
    void baseUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");

        QTest::newRow("https host") << "https://api.example.org" << true << "https://api.example.org";
        QTest::newRow("https with path and slash")
            << "https://api.vrchat.cloud/api/1/" << true << "https://api.vrchat.cloud/api/1";
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true << "http://127.0.0.1:8080";
        QTest::newRow("http loopback range") << "http://127.5.6.7:1" << true << "http://127.5.6.7:1";
        QTest::newRow("http localhost") << "http://localhost:9000/api/1" << true << "http://localhost:9000/api/1";
        QTest::newRow("http loopback v6") << "http://[::1]:9000" << true << "http://[::1]:9000";
        QTest::newRow("http remote host") << "http://api.example.org" << false << "";
        QTest::newRow("http private address") << "http://192.168.1.10:8080" << false << "";
        QTest::newRow("http host named like loopback") << "http://127.0.0.1.example.org" << false << "";
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false << "";
        QTest::newRow("no host") << "https:///path" << false << "";
        QTest::newRow("not a url") << "api.example.org" << false << "";
        QTest::newRow("credentials") << "https://user:pw@api.example.org" << false << "";
        QTest::newRow("query") << "https://api.example.org?x=1" << false << "";
    }
    void baseUrl()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, result);

        QString error;
        const auto url = AppConfig::checkBaseUrl(text, &error);
        QCOMPARE(url.has_value(), accepted);
        if (accepted)
            QCOMPARE(url->toString(), result);
        else
            QVERIFY2(error.contains(text), qPrintable(error));
    }

    // An accepted address passes again unchanged, as sent; noncharacters
    // and percent-encodings in its path stay as given.
    void checkSettles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("noncharacter") << QStringLiteral("https://api.example.org/a") + QChar(0xFFFF)
                + QStringLiteral("//") << QByteArray("https://api.example.org/a%EF%BF%BF");
        QTest::newRow("encoded noncharacter")
            << QStringLiteral("http://[::1]:9/%EF%BF%BF/x%2F/") << QByteArray("http://[::1]:9/%EF%BF%BF/x%2F");
        QTest::newRow("replacement character")
            << QStringLiteral("https://h.example/") + QChar(0xFFFD) << QByteArray("https://h.example/%EF%BF%BD");
    }
    void checkSettles()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QString error;
        const auto url = AppConfig::checkBaseUrl(text, &error);
        QVERIFY2(url, qPrintable(error));
        QCOMPARE(url->toEncoded(), encoded);
        const auto again = AppConfig::checkBaseUrl(url->toString(QUrl::FullyEncoded), &error);
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(again->toEncoded(), encoded);
    }

    void overridesReplaceBuiltInAddresses()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("VESK_SERVICE_API_URL"), QStringLiteral("http://127.0.0.1:4000"));
        env.insert(QStringLiteral("VESK_VRCHAT_API_URL"), QStringLiteral("http://127.0.0.1:4000/api/1/"));
        QString error;
        const auto config = AppConfig::load(env, &error, true);
        QVERIFY2(config, qPrintable(error));
        QCOMPARE(config->serviceApiUrl.toString(), QStringLiteral("http://127.0.0.1:4000"));
        QCOMPARE(config->vrchatApiUrl.toString(), QStringLiteral("http://127.0.0.1:4000/api/1"));
        QCOMPARE(config->thumbnailCdnUrl.scheme(), QStringLiteral("https"));
    }

    // A build that takes no overrides keeps its own addresses, whatever the
    // environment says, and names what it did not take.
    void buildWithoutOverridesKeepsItsAddresses()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("VESK_SERVICE_API_URL"), QStringLiteral("http://127.0.0.1:4000"));
        env.insert(QStringLiteral("VESK_THUMBNAIL_CDN_URL"), QStringLiteral("http://cdn.example.org"));
        QString error;
        QStringList ignored;
        const auto config = AppConfig::load(env, &error, false, &ignored);
        QVERIFY2(config, qPrintable(error));
        QCOMPARE(config->serviceApiUrl.toString(), QString::fromUtf8(BuildConfig::serviceApiUrl));
        QCOMPARE(config->thumbnailCdnUrl.toString(), QString::fromUtf8(BuildConfig::thumbnailCdnUrl));
        QCOMPARE(
            ignored, (QStringList{QStringLiteral("VESK_SERVICE_API_URL"), QStringLiteral("VESK_THUMBNAIL_CDN_URL")}));
    }

    void refusedOverrideNamesTheVariable()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("VESK_THUMBNAIL_CDN_URL"), QStringLiteral("http://cdn.example.org"));
        QString error;
        QVERIFY(!AppConfig::load(env, &error, true));
        QVERIFY2(error.startsWith(QStringLiteral("VESK_THUMBNAIL_CDN_URL:")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("loopback")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestConfigAddresses)
#include "tst_config_addresses.moc"
