#include "app_routes.h"

#include <QTest>

class TestLinksRoutes : public QObject {
    Q_OBJECT

private slots:
    void linkToCode_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("code");

        QTest::newRow("four-character host") << "vovaredu://open/upload/AB12-CD34" << true << "AB12-CD34";
        QTest::newRow("other four-character host") << "vovaredu://abcd/upload/xyz" << true << "xyz";
        QTest::newRow("three-character host") << "vovaredu://ope/upload/AB12" << false << "";
        QTest::newRow("five-character host") << "vovaredu://opens/upload/AB12" << false << "";
        QTest::newRow("code followed by a query")
            << "vovaredu://open/upload/AB12?ref=mail&x=1" << true << "AB12?ref=mail&x=1";
        QTest::newRow("upload alone") << "vovaredu://open/upload" << false << "";
        QTest::newRow("upload with slash and nothing after") << "vovaredu://open/upload/" << false << "";
        QTest::newRow("other route") << "vovaredu://open/profile/AB12" << false << "";
        QTest::newRow("shorter than the cut") << "vovaredu://op" << false << "";
        QTest::newRow("code with percent escape") << "vovaredu://open/upload/a%20b" << true << "a b";
        QTest::newRow("code with encoded delimiters") << "vovaredu://open/upload/SP%2FEC%3FIA%23L%26%C3%A4-0008" << true
                                                      << QString::fromUtf8("SP/EC?IA#L&ä-0008");
        QTest::newRow("percent sign itself") << "vovaredu://open/upload/100%2525" << true << "100%25";
    }
    void linkToCode()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QFETCH(QString, code);

        const auto name = AppRoutes::routeName(QUrl(link, QUrl::StrictMode));
        const auto result = name ? AppRoutes::uploadCode(*name) : std::nullopt;
        QCOMPARE(result.has_value(), opens);
        if (opens)
            QCOMPARE(*result, code);
    }

    void routeNameCutsFifteenCharacters()
    {
        const auto name = AppRoutes::routeName(QUrl(QStringLiteral("vovaredu://open/upload/X")));
        QVERIFY(name);
        QCOMPARE(*name, QStringLiteral("/upload/X"));
    }
};

QTEST_GUILESS_MAIN(TestLinksRoutes)
#include "tst_links_routes.moc"
