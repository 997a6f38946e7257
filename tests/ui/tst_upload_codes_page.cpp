#include "await_result.h"
#include "build_config.h"
#include "code_link_state.h"
#include "error_surface.h"
#include "sandboxed_app_test.h"
#include "secure_store.h"
#include "upload_screen_state.h"
#include "url_recorder.h"
#include "vrc_code_state.h"
#include "vrc_user.h"

#include <QPointer>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

// The upload page with its redeem sheet, and the publishing page of one code,
// in the real application root against the stand-in servers.
class TestUploadCodesPage : public SandboxedAppTest {
    Q_OBJECT

    int depth() const { return m_app->depth(); }
    QQuickItem *top() const { return m_app->topPage(); }
    QQuickItem *onTop(const QString &name) const { return AppFixture::findByAccessibleName(top(), name); }
    QQuickItem *inWindow(const QString &name) const { return m_app->findInWindow(name); }
    QQuickItem *uploadPage() const { return m_app->find(QStringLiteral("uploadScreen")); }
    UploadScreenState *formState() const
    {
        return uploadPage() ? uploadPage()->findChild<UploadScreenState *>() : nullptr;
    }
    QObject *redeemSheet() const
    {
        return uploadPage() ? uploadPage()->findChild<QObject *>(QStringLiteral("redeemSheet")) : nullptr;
    }
    QQuickItem *redeemField() const { return m_app->find(QStringLiteral("redeemField")); }

    QList<SandboxRequest> requestsTo(QStringView prefix) { return m_sandbox.requestsUnder(prefix); }

    void signIn()
    {
        signInDemoBuyer();
        VrcUser::instance()->setLoaded();
    }

    // Signs in and shows the upload page; it reloads the list on its own,
    // once.
    void openUploadPage(bool everyCard = true)
    {
        signIn();
        QQuickItem *destination = nullptr;
        QTRY_VERIFY((destination = m_app->find(QStringLiteral("navigationRail")))
            && (destination = AppFixture::findByAccessibleName(destination, QStringLiteral("Upload"))));
        QVERIFY(m_sandbox.clearRequests());
        click(destination);
        QTRY_VERIFY(AppFixture::shown(uploadPage()));
        QTRY_COMPARE(requestsTo(u"/codes").size(), 1);
        QTRY_VERIFY(!refresher()->property("refreshing").toBool());
        // The list builds its cards with the next frames.
        if (everyCard)
            QTRY_COMPARE(cards().size(), VrcCodeState::instance()->codes().size());
        else
            QTRY_VERIFY(!cards().isEmpty());
    }

    QQuickItem *refresher() const { return m_app->find(QStringLiteral("uploadRefresh")); }

    void openOption(const QString &name)
    {
        QQuickItem *options = m_app->find(QStringLiteral("uploadOptions"));
        QVERIFY(options);
        if (!QQmlProperty::read(options, QStringLiteral("open")).toBool())
            click(qvariant_cast<QQuickItem *>(QQmlProperty::read(options, QStringLiteral("mainButton"))));
        QQuickItem *option = nullptr;
        QTRY_VERIFY((option = AppFixture::findByAccessibleName(options, name)) && AppFixture::shown(option));
        click(option);
    }

    void openRedeemSheet()
    {
        openOption(QStringLiteral("Redeem code"));
        QTRY_VERIFY(redeemSheet()->property("opened").toBool());
    }

    void typeCode(const QString &code)
    {
        QQuickItem *input = qvariant_cast<QQuickItem *>(QQmlProperty::read(redeemField(), QStringLiteral("input")));
        QVERIFY(input);
        input->forceActiveFocus();
        QQmlProperty::write(redeemField(), QStringLiteral("text"), QString());
        for (const QChar c : code)
            QTest::keyClick(&m_app->view(), c.toLatin1());
        QCOMPARE(QQmlProperty::read(redeemField(), QStringLiteral("text")).toString(), code);
    }

    // The cards the list has built, in reading order of their places.
    QList<QQuickItem *> cards() const
    {
        return m_app->gridCards(QStringLiteral("codeScroller"),
            [](QQuickItem *item) { return item->property("code").isValid() && item->isVisible(); });
    }
    QQuickItem *cardFor(const QString &code) const
    {
        for (QQuickItem *card : cards())
            if (QQmlProperty::read(card, QStringLiteral("code")).toMap().value(QStringLiteral("code")) == code)
                return card;
        return nullptr;
    }

    // Opens the publishing page from the code's card.
    void openPublishPage(const QString &code, const QString &avatarName)
    {
        QQuickItem *card = cardFor(code);
        QVERIFY(card);
        QCOMPARE(QQmlProperty::read(card, QStringLiteral("name")).toString(), avatarName);
        click(card);
        QTRY_COMPARE(depth(), 2);
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
        QCOMPARE(top()->objectName(), QStringLiteral("publishScreen"));
    }

    CodeLinkState *linkState() const { return top() ? top()->findChild<CodeLinkState *>() : nullptr; }

private slots:
    void initTestCase() { startSandbox(); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        VrcUser::instance()->resetForTest();
        VrcCodeState::instance()->setCodes({});
        startApp();
    }

    void cleanup() { m_app.reset(); }

    void cleanupTestCase() { awaitResult(SecureStore::instance().remove(VrcUser::cookieKey)); }

    // Shown after its first frame, the page loads the codes and shows one
    // 400-wide card per code, in the service's order.
    void showsTheCodesAsCards()
    {
        openUploadPage();
        const QList<VrcCode> codes = VrcCodeState::instance()->codes();
        QVERIFY(!codes.isEmpty());
        QVERIFY(!AppFixture::shown(m_app->find(QStringLiteral("noCodes"))));
        const QList<QQuickItem *> shownCards = cards();
        QCOMPARE(shownCards.size(), codes.size());
        for (qsizetype i = 0; i < codes.size(); ++i) {
            QQuickItem *card = shownCards[i];
            QVERIFY2(AppFixture::shown(card), qPrintable(codes[i].code));
            QCOMPARE(QQmlProperty::read(card, QStringLiteral("code")).toMap().value(QStringLiteral("code")).toString(),
                codes[i].code);
            QCOMPARE(QQmlProperty::read(card, QStringLiteral("name")).toString(), codes[i].avatar.name);
            QCOMPARE(card->width(), 400.0);
            const QString sign = codes[i].used ? QStringLiteral("Code used") : QStringLiteral("Ready to upload");
            QVERIFY2(AppFixture::findByAccessibleName(card, sign), qPrintable(codes[i].code));
        }
        // Rows wrap: the window is too narrow for all of them side by side.
        QVERIFY(shownCards.last()->mapToScene(QPointF(0, 0)).y() > shownCards.first()->mapToScene(QPointF(0, 0)).y());
    }

    // An empty list, a refused list and a list that never came all show the
    // hint; the page cannot be pulled, and "Refresh" still reloads it.
    void emptyListCannotBePulledButRefreshes_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("no codes") << QByteArray(R"({"status":200,"body":"[]","content_type":"application/json"})");
        QTest::newRow("refused") << QByteArray(R"({"status":500,"body":"{}"})");
        QTest::newRow("connection lost") << QByteArray(R"({"drop":true})");
    }
    void emptyListCannotBePulledButRefreshes()
    {
        QFETCH(QByteArray, fault);
        auto rule = nlohmann::ordered_json::parse(fault.toStdString());
        rule["method"] = "POST";
        rule["target"] = "/codes";
        QVERIFY(m_sandbox.addFault(rule));
        openUploadPage();
        QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("noCodes"))));
        QVERIFY(VrcCodeState::instance()->codes().isEmpty());
        QVERIFY(AppFixture::shown(AppFixture::findByAccessibleName(uploadPage(), QStringLiteral("No codes!"))));
        QVERIFY(AppFixture::findByAccessibleName(uploadPage(), QStringLiteral("check your email junk/spam")));

        QVERIFY(m_sandbox.clearRequests());
        m_app->pullDown(m_app->find(QStringLiteral("noCodes")), 10, 300);
        QTest::qWait(300);
        QVERIFY(!refresher()->property("refreshing").toBool());
        QCOMPARE(requestsTo(u"/codes").size(), 0);

        openOption(QStringLiteral("Refresh"));
        QTRY_COMPARE(requestsTo(u"/codes").size(), 1);
        QTRY_VERIFY(!VrcCodeState::instance()->codes().isEmpty());
        QTRY_VERIFY(!AppFixture::shown(m_app->find(QStringLiteral("noCodes"))));
    }

    // A reload that gets no answer keeps the cards shown and says why on
    // the error surface; a refusal empties the list.
    void failedReloadKeepsTheCards_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("message");
        QTest::newRow("connection lost") << QByteArray(R"({"drop":true})") << true
                                         << "Could not reach the server. Check your connection and try again.";
        QTest::newRow("unreadable answer") << QByteArray::fromStdString(nlohmann::ordered_json{{"status", 200},
            {"body", R"([{"id":1}])"}, {"content_type", "application/json"}}.dump())
                                           << true << "The server sent an answer that cannot be read.";
        QTest::newRow("refused") << QByteArray(R"({"status":500,"body":"{}"})") << false << "";
    }
    void failedReloadKeepsTheCards()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, kept);
        QFETCH(QString, message);
        ErrorSurface::instance()->clear();
        openUploadPage();
        const qsizetype shownBefore = cards().size();
        QVERIFY(shownBefore > 0);
        auto rule = nlohmann::ordered_json::parse(fault.toStdString());
        rule["method"] = "POST";
        rule["target"] = "/codes";
        QVERIFY(m_sandbox.addFault(rule));

        openOption(QStringLiteral("Refresh"));
        QTRY_VERIFY(!refresher()->property("refreshing").toBool());
        if (kept) {
            QTest::qWait(100);
            QCOMPARE(cards().size(), shownBefore);
            QTRY_COMPARE(ErrorSurface::instance()->message(), message);
        } else {
            QTRY_VERIFY(cards().isEmpty());
            QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("noCodes"))));
            QVERIFY(ErrorSurface::instance()->message().isEmpty());
        }
        ErrorSurface::instance()->clear();
    }

    // A list with codes is pulled down to reload it.
    void pullingTheListReloads()
    {
        openUploadPage();
        QVERIFY(m_sandbox.clearRequests());
        m_app->pullDown(m_app->find(QStringLiteral("codeScroller")), 10, 300);
        QTRY_COMPARE(requestsTo(u"/codes").size(), 1);
    }

    // "Field cannot be empty", and nothing is sent.
    void emptyFieldIsNotSent()
    {
        openUploadPage();
        openRedeemSheet();
        QVERIFY(m_sandbox.clearRequests());
        click(inWindow(QStringLiteral("Redeem")));
        QTRY_COMPARE(formState()->errorText(), QStringLiteral("Field cannot be empty"));
        QCOMPARE(QQmlProperty::read(redeemField(), QStringLiteral("errorText")).toString(),
            QStringLiteral("Field cannot be empty"));
        QTest::qWait(200);
        QCOMPARE(requestsTo(u"/redeem").size(), 0);
        QVERIFY(redeemSheet()->property("opened").toBool());
    }

    // A refused code leaves "Unable to redeem code" under the field; the next
    // attempt clears it before its request leaves.
    void failedMessageClearsBeforeTheNextAttempt()
    {
        openUploadPage();
        openRedeemSheet();
        typeCode(QStringLiteral("NO-SUCH-CODE"));
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        QTRY_COMPARE(formState()->errorText(), QStringLiteral("Unable to redeem code"));
        QVERIFY(formState()->redeemFailed());
        QVERIFY(redeemSheet()->property("opened").toBool());
        QCOMPARE(QQmlProperty::read(redeemField(), QStringLiteral("text")).toString(), QStringLiteral("NO-SUCH-CODE"));

        QStringList seen;
        connect(formState(), &UploadScreenState::changed, this, [&] { seen << formState()->errorText(); });
        typeCode(QStringLiteral("STILL-NO-CODE"));
        QVERIFY(m_sandbox.clearRequests());
        click(inWindow(QStringLiteral("Redeem")));
        // Cleared at once, while the request is still out.
        QCOMPARE(formState()->errorText(), QString());
        QCOMPARE(seen.value(0), QString());
        QTRY_COMPARE(formState()->errorText(), QStringLiteral("Unable to redeem code"));
        QCOMPARE(requestsTo(u"/redeem/").size(), 1);
        QVERIFY(requestsTo(u"/redeem/").first().path.endsWith(u"STILL-NO-CODE"));
    }

    // A taken code empties the field, closes the sheet and reloads the list,
    // which now holds its card.
    void redeemedCodeClosesAndReloads()
    {
        openUploadPage();
        const int before = int(VrcCodeState::instance()->codes().size());
        openRedeemSheet();
        typeCode(text(demo::kPcFreeCode));
        QVERIFY(m_sandbox.clearRequests());
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        QTRY_VERIFY(!redeemSheet()->property("visible").toBool());
        QCOMPARE(QQmlProperty::read(redeemField(), QStringLiteral("text")).toString(), QString());
        QTRY_COMPARE(requestsTo(u"/codes").size(), 1);
        QTRY_COMPARE(int(VrcCodeState::instance()->codes().size()), before + 1);
        QVERIFY(VrcCodeState::instance()->find(text(demo::kPcFreeCode)));
        QCOMPARE(formState()->errorText(), QString());
    }

    // The sheet's size bound and its "Close".
    void sheetIsBoundedAndCloses()
    {
        openUploadPage();
        openRedeemSheet();
        auto *sheet = redeemSheet();
        QVERIFY(sheet->property("width").toReal() <= 600);
        QVERIFY(sheet->property("height").toReal() <= 150);
        click(inWindow(QStringLiteral("Redeem")));
        QTRY_VERIFY(!formState()->errorText().isEmpty());
        QVERIFY(sheet->property("height").toReal() <= 150);
        click(inWindow(QStringLiteral("Close")));
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // A long list builds only the cards in and near the view; scrolled to
    // its end, the last code's card is there.
    void longListBuildsOnlyTheCardsInView()
    {
        auto codes = nlohmann::ordered_json::array();
        for (int i = 0; i < 300; ++i)
            codes.push_back(
                {{"id", 5000 + i}, {"code", "LONG-" + std::to_string(i)}, {"created", "2026-01-01T00:00:00.000Z"},
                    {"used", false}, {"avatar", {{"name", "Avatar " + std::to_string(i)}, {"id", 101}}}});
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/codes"}, {"status", 200},
            {"content_type", "application/json"}, {"body", codes.dump()}, {"times", 5}}));
        openUploadPage(false);
        QCOMPARE(VrcCodeState::instance()->codes().size(), 300);
        const qsizetype built = cards().size();
        QVERIFY2(built >= 4 && built <= 12, qPrintable(QString::number(built)));

        QQuickItem *grid = m_app->find(QStringLiteral("codeScroller"));
        QVERIFY(QMetaObject::invokeMethod(grid, "positionViewAtEnd"));
        QTRY_VERIFY(cardFor(QStringLiteral("LONG-299")));
        QTRY_VERIFY(!cardFor(QStringLiteral("LONG-0")));
        QVERIFY(cards().size() <= 12);
    }

    // A reload that brings the same codes back with one of them used
    // changes that card in place: no card is built anew.
    void reloadChangesOnlyTheChangedCard()
    {
        openUploadPage();
        QList<QPointer<QQuickItem>> before;
        for (QQuickItem *card : cards())
            before << card;
        const QString code = text(demo::kPcRedeemedCode);
        QVERIFY(AppFixture::findByAccessibleName(cardFor(code), QStringLiteral("Ready to upload")));

        auto answer = nlohmann::ordered_json::array();
        for (const VrcCode &record : VrcCodeState::instance()->codes())
            answer.push_back({{"id", 1}, {"code", record.code.toStdString()}, {"created", "2026-01-01T00:00:00.000Z"},
                {"used", record.used || record.code == code},
                {"avatar", {{"name", record.avatar.name.toStdString()}, {"id", record.avatar.id}}}});
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/codes"}, {"status", 200},
            {"content_type", "application/json"}, {"body", answer.dump()}}));
        openOption(QStringLiteral("Refresh"));
        QTRY_VERIFY(AppFixture::findByAccessibleName(cardFor(code), QStringLiteral("Code used")));

        QCOMPARE(cards().size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            QVERIFY2(before[i], qPrintable(QStringLiteral("card %1 was rebuilt").arg(i)));
            QCOMPARE(before[i].data(), cards()[i]);
        }
    }

    // Tab reaches the cards, scrolling each into view, and Enter opens the
    // focused card's page.
    void keyboardOpensACard()
    {
        openUploadPage();
        const QList<QQuickItem *> all = cards();
        QVERIFY(all.size() >= 4);
        QQuickItem *last = all.last();
        for (int presses = 0; presses < 40 && !last->hasActiveFocus(); ++presses)
            QTest::keyClick(&m_app->view(), Qt::Key_Tab);
        QVERIFY(last->hasActiveFocus());
        // The focused card is inside the visible part of the list.
        QQuickItem *scroller = m_app->find(QStringLiteral("codeScroller"));
        const QRectF onScreen = last->mapRectToItem(scroller, QRectF(0, 0, last->width(), last->height()));
        QVERIFY2(QRectF(0, 0, scroller->width(), scroller->height()).contains(onScreen),
            qPrintable(QStringLiteral("card at %1,%2").arg(onScreen.x()).arg(onScreen.y())));
        const QString code
            = QQmlProperty::read(last, QStringLiteral("code")).toMap().value(QStringLiteral("code")).toString();
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        QTRY_COMPARE(depth(), 2);
        QCOMPARE(QQmlProperty::read(top(), QStringLiteral("code")).toString(), code);
    }

    // The publishing page of an unused code: title, code field, and "Start
    // upload" following the agreement checkbox.
    void startUploadFollowsTheCheckbox()
    {
        openUploadPage();
        const QString code = text(demo::kMultiRedeemedCode);
        openPublishPage(code, QStringLiteral("Nebula Dragon"));
        QTRY_VERIFY(!linkState()->loading());
        QCOMPARE(QQmlProperty::read(top(), QStringLiteral("title")).toString(),
            QStringLiteral("Nebula Dragon by ") + linkState()->creator());
        QVERIFY(linkState()->creator() != QStringLiteral("..."));
        QVERIFY(!AppFixture::shown(m_app->find(QStringLiteral("detailsProgress"))));
        QCOMPARE(QQmlProperty::read(m_app->find(QStringLiteral("codeField")), QStringLiteral("text")).toString(), code);
        QCOMPARE(m_app->find(QStringLiteral("publishThumbnail"))->width(), 450.0);

        QQuickItem *start = onTop(QStringLiteral("Start upload"));
        QQuickItem *box = m_app->find(QStringLiteral("agreeCheckBox"));
        QVERIFY(AppFixture::shown(start) && AppFixture::shown(box));
        QVERIFY(AppFixture::shown(onTop(QStringLiteral("Terms of service"))));
        QVERIFY(!onTop(QStringLiteral("Avatar has been uploaded")));
        QVERIFY(!start->isEnabled());
        click(box);
        QTRY_VERIFY(start->isEnabled());
        click(box);
        QTRY_VERIFY(!start->isEnabled());
        click(box);
        QTRY_VERIFY(start->isEnabled());

        // The link opens VRChat's legal page in the browser.
        UrlRecorder urls;
        click(onTop(QStringLiteral("Terms of service")));
        QTRY_COMPARE(urls.opened, QList<QUrl>{QUrl(QString::fromUtf8(BuildConfig::vrchatLegalUrl))});
    }

    // A used code: "Avatar has been uploaded" and neither the checkbox nor
    // "Start upload".
    void usedCodeShowsItIsUploaded()
    {
        openUploadPage();
        openPublishPage(text(demo::kUsedCode), QStringLiteral("Aurora Fox"));
        QTRY_VERIFY(!linkState()->loading());
        QVERIFY(AppFixture::shown(onTop(QStringLiteral("Avatar has been uploaded"))));
        QVERIFY(!AppFixture::shown(m_app->find(QStringLiteral("agreeCheckBox"))));
        QVERIFY(!AppFixture::shown(m_app->find(QStringLiteral("startUpload"))));
    }

    // While the details are on their way a progress indicator stands over
    // the page; a refused lookup offers "Return", which leaves the page and
    // reloads the list.
    void failedDetailsOfferReturn()
    {
        openUploadPage();
        const QString code = text(demo::kPcRedeemedCode);
        QVERIFY(m_sandbox.addFault(
            {{"method", "GET"}, {"target", "/link/avatar/" + code.toStdString()}, {"status", 500}, {"body", "{}"}}));
        openPublishPage(code, QStringLiteral("Aurora Fox"));
        QQuickItem *back = nullptr;
        QTRY_VERIFY((back = inWindow(QStringLiteral("Return"))) && AppFixture::shown(back));
        QVERIFY(AppFixture::shown(inWindow(QStringLiteral("Failed to obtain avatar details"))));
        QVERIFY(linkState()->loading());
        QVERIFY(AppFixture::shown(m_app->find(QStringLiteral("detailsProgress"))));
        QVERIFY(m_sandbox.clearRequests());
        click(back);
        QTRY_COMPARE(depth(), 1);
        QTRY_COMPARE(requestsTo(u"/codes").size(), 1);
    }

    // The page follows the list: it closes itself when its code leaves, and
    // the back action reloads the list too.
    void closesWhenTheCodeLeavesTheList_data()
    {
        QTest::addColumn<bool>("codeLeaves");
        QTest::newRow("code leaves the list") << true;
        QTest::newRow("back action") << false;
    }
    void closesWhenTheCodeLeavesTheList()
    {
        QFETCH(bool, codeLeaves);
        openUploadPage();
        const QString code = text(demo::kPcRedeemedCode);
        openPublishPage(code, QStringLiteral("Aurora Fox"));
        QTRY_VERIFY(!linkState()->loading());
        QVERIFY(m_sandbox.clearRequests());
        if (codeLeaves) {
            QList<VrcCode> rest = VrcCodeState::instance()->codes();
            rest.removeIf([&](const VrcCode &record) { return record.code == code; });
            VrcCodeState::instance()->setCodes(rest);
        } else {
            QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        }
        QTRY_COMPARE(depth(), 1);
        QTRY_COMPARE(requestsTo(u"/codes").size(), 1);
    }

    // Ticked and started, the run uploads the avatar and returns to the
    // page, which now shows the code as used.
    void startedUploadReturnsToAUsedCode()
    {
        openUploadPage();
        const QString code = text(demo::kPcRedeemedCode);
        openPublishPage(code, QStringLiteral("Aurora Fox"));
        QTRY_VERIFY(!linkState()->loading());
        click(m_app->find(QStringLiteral("agreeCheckBox")));
        QQuickItem *start = onTop(QStringLiteral("Start upload"));
        QTRY_VERIFY(start->isEnabled());
        click(start);
        QTRY_COMPARE(depth(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(depth() == 2, 30000);
        QCOMPARE(top()->objectName(), QStringLiteral("publishScreen"));
        QTRY_VERIFY(AppFixture::shown(onTop(QStringLiteral("Avatar has been uploaded"))));
        QVERIFY(VrcCodeState::instance()->find(code)->used);
        QVERIFY(!AppFixture::shown(m_app->find(QStringLiteral("startUpload"))));
    }
};

QTEST_MAIN(TestUploadCodesPage)
#include "tst_upload_codes_page.moc"
