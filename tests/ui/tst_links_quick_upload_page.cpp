#include "await_result.h"
#include "code_link_state.h"
#include "debug_log.h"
#include "deep_link_receiver.h"
#include "global_theme.h"
#include "sandboxed_app_test.h"
#include "secure_store.h"
#include "vrc_code_state.h"
#include "vrc_user.h"

#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

namespace {

// Whether the item and all its ancestors are shown.
bool shown(QQuickItem *item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

} // namespace

// The quick-upload page that a link opens, in the real application root,
// against the stand-in servers.
class TestLinksQuickUploadPage : public SandboxedAppTest {
    Q_OBJECT

    QStringList m_log;

    int depth() const { return m_app->depth(); }
    QQuickItem *top() const { return m_app->topPage(); }
    QQuickItem *onTop(const QString &name) const { return AppFixture::findByAccessibleName(top(), name); }
    QQuickItem *inWindow(const QString &name) const { return m_app->findInWindow(name); }
    CodeLinkState *linkState() const { return top() ? top()->findChild<CodeLinkState *>() : nullptr; }

    void openLink(const QString &code)
    {
        QVERIFY(DeepLinkReceiver::instance()->deliver(QStringLiteral("vovaredu://open/upload/") + code));
        QTRY_COMPARE(depth(), 2);
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
        QVERIFY(linkState());
    }

    QList<SandboxRequest> requestsTo(QStringView prefix) { return m_sandbox.requestsUnder(prefix); }

private slots:
    void initTestCase() { startSandbox(); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        VrcUser::instance()->resetForTest();
        VrcCodeState::instance()->setCodes({});
        m_log.clear();
        setDebugLogObserver([this](const QString &line) { m_log << line; });
        startApp();
    }

    void cleanup()
    {
        m_app.reset();
        setDebugLogObserver({});
        DeepLinkReceiver::instance()->unsubscribe();
    }

    void cleanupTestCase() { awaitResult(SecureStore::instance().remove(VrcUser::cookieKey)); }

    // During the start-up restore only a progress indicator shows; then the
    // signed-in form or the sign-in page.
    void restoreShowsProgressFirst_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }
    void restoreShowsProgressFirst()
    {
        QFETCH(bool, signedIn);
        VrcUser::instance()->resetForTest();
        openLink(text(demo::kMultiFreeCode));
        QVERIFY(!VrcUser::instance()->loaded());
        QVERIFY(shown(m_app->find(QStringLiteral("restoreProgress"))));
        QVERIFY(!shown(onTop(QStringLiteral("Redeem and upload"))));
        QVERIFY(!top()->findChild<QQuickItem *>(QStringLiteral("profileUserScreen")));

        if (signedIn)
            signInDemoBuyer();
        VrcUser::instance()->setLoaded();
        QTRY_VERIFY(!shown(m_app->find(QStringLiteral("restoreProgress"))));
        QCOMPARE(shown(onTop(QStringLiteral("Redeem and upload"))), signedIn);
        QCOMPARE(shown(onTop(QStringLiteral("Demo Uploader"))), signedIn);
        QCOMPARE(QQmlProperty::read(top(), QStringLiteral("title")).toString(),
            signedIn ? QStringLiteral("Quick upload") : QString());
        // The sign-in page stands in place of the form.
        QCOMPARE(shown(top()->findChild<QQuickItem *>(QStringLiteral("profileUserScreen"))), !signedIn);
    }

    // The details' status alone on a log line; the button needs both the
    // listing id and the name.
    void detailsDecideTheButton_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("as served") << QByteArray() << true;
        QTest::newRow("no name") << QByteArray(R"({"avatar":{"id":103,"creator":"x"}})") << false;
        QTest::newRow("no id") << QByteArray(R"({"avatar":{"name":"Nebula Dragon"}})") << false;
        QTest::newRow("no avatar") << QByteArray(R"({"code":"x"})") << false;
    }
    void detailsDecideTheButton()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, enabled);
        const QString code = text(demo::kMultiFreeCode);
        if (!body.isEmpty())
            QVERIFY(m_sandbox.addFault({{"method", "GET"}, {"target", "/link/avatar/" + code.toStdString()},
                {"status", 200}, {"body", body.toStdString()}, {"content_type", "application/json"}}));
        signInDemoBuyer();
        VrcUser::instance()->setLoaded();
        openLink(code);
        QTRY_VERIFY(!linkState()->loading());
        QVERIFY(m_log.contains(QStringLiteral("200")));
        QQuickItem *button = onTop(QStringLiteral("Redeem and upload"));
        QVERIFY(shown(button));
        QCOMPARE(button->isEnabled(), enabled);
        QVERIFY(!shown(m_app->find(QStringLiteral("avatarDetailsFailedDialog"))));
    }

    void failedLookupOffersReturn()
    {
        signInDemoBuyer();
        VrcUser::instance()->setLoaded();
        openLink(QStringLiteral("NO-SUCH-CODE"));
        QTRY_VERIFY(linkState()->failed());
        QVERIFY(m_log.contains(QStringLiteral("404")));
        QQuickItem *back = nullptr;
        QTRY_VERIFY((back = inWindow(QStringLiteral("Return"))) && shown(back));
        QVERIFY(shown(inWindow(QStringLiteral("Failed to obtain avatar details"))));
        QVERIFY(!onTop(QStringLiteral("Redeem and upload"))->isEnabled());
        click(back);
        QTRY_COMPARE(depth(), 1);
    }

    // A link carries its code percent-encoded; the code reaches the service
    // encoded once, as one segment, not twice.
    void encodedCodeIsLookedUpAsItIs()
    {
        signInDemoBuyer();
        VrcUser::instance()->setLoaded();
        QVERIFY(m_sandbox.clearRequests());
        openLink(QStringLiteral("SP%2FEC%3FIA%23L%26%C3%A4-0008"));
        QTRY_VERIFY(!linkState()->loading() || linkState()->failed());
        QVERIFY(!linkState()->failed());
        const auto lookups = m_sandbox.requestsUnder(u"/link/avatar/");
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups[0].target, QByteArray("/link/avatar/SP%2FEC%3FIA%23L%26%C3%A4-0008"));
    }

    // A used code: a refused redemption tells the user; an accepted one
    // shows nothing. Neither starts an upload.
    void usedCode_data()
    {
        QTest::addColumn<bool>("redeemAccepted");
        QTest::newRow("redemption refused") << false;
        QTest::newRow("redemption accepted") << true;
    }
    void usedCode()
    {
        QFETCH(bool, redeemAccepted);
        const QString code = text(demo::kUsedCode);
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/redeem/" + code.toStdString()},
            {"status", redeemAccepted ? 200 : 400}, {"body", "{}"}, {"content_type", "application/json"}}));
        signInDemoBuyer();
        VrcUser::instance()->setLoaded();
        openLink(code);
        QTRY_VERIFY(!linkState()->loading());
        QSignalSpy failed(linkState(), &CodeLinkState::processFailed);
        QSignalSpy upload(linkState(), &CodeLinkState::uploadRequested);
        QVERIFY(m_sandbox.clearRequests());
        click(onTop(QStringLiteral("Redeem and upload")));
        QTRY_COMPARE(requestsTo(u"/codes").size(), 1);
        QTRY_VERIFY(!linkState()->busy());
        QCOMPARE(requestsTo(u"/redeem/").size(), 1);
        QCOMPARE(failed.size(), redeemAccepted ? 0 : 1);
        QCOMPARE(upload.size(), 0);
        auto *sheet = m_app->view().rootObject()->findChild<QObject *>(QStringLiteral("processFailedSheet"));
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->property("visible").toBool(), !redeemAccepted);
        if (!redeemAccepted) {
            QTRY_VERIFY(shown(inWindow(QStringLiteral("Unable to process upload"))));
            QTRY_COMPARE(sheet->property("color").value<QColor>(), GlobalTheme::instance()->scheme().errorContainer);
        }
        QCOMPARE(depth(), 2);
        // The shared list is not touched.
        QVERIFY(VrcCodeState::instance()->codes().isEmpty());
    }

    // A free code is redeemed and uploaded; when the run returns, the link
    // page has closed too.
    void freeCodeRedeemsUploadsAndCloses()
    {
        const QString code = text(demo::kAndroidFreeCode);
        signInDemoBuyer();
        VrcUser::instance()->setLoaded();
        openLink(code);
        QTRY_VERIFY(linkState()->canUpload());
        QSignalSpy upload(linkState(), &CodeLinkState::uploadRequested);
        click(onTop(QStringLiteral("Redeem and upload")));
        QTRY_COMPARE(upload.size(), 1);
        QCOMPARE(upload[0][2].toString(), code);
        QCOMPARE(upload[0][1].toLongLong(), qint64(demo::kAndroidListing));
        QTRY_COMPARE(depth(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(depth() != 3, 30000);
        QTRY_COMPARE(depth(), 1);
    }
};

QTEST_MAIN(TestLinksQuickUploadPage)
#include "tst_links_quick_upload_page.moc"
