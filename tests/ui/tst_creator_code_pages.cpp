#include "avatar_codes_state.h"
#include "await_result.h"
#include "codes_screen_state.h"
#include "error_surface.h"
#include "sandboxed_app_test.h"
#include "user.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>

// The QML module is linked in as a static plugin; without this reference the linker may drop it
// and the QML import would fail.
Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

// The creator's code pages in the real application root against the
// stand-in servers, as the demo creator, driven by accessible names.
class TestCreatorCodePages : public SandboxedAppTest {
    Q_OBJECT

    QQuickItem *top() const { return m_app->topPage(); }
    QQuickItem *named(QQuickItem *from, const QString &name) const
    {
        return AppFixture::findByAccessibleName(from, name);
    }
    QQuickItem *codesPage() const { return m_app->find(QStringLiteral("codesScreen")); }
    CodesScreenState *codesState() const
    {
        return codesPage() ? codesPage()->findChild<CodesScreenState *>() : nullptr;
    }
    bool topIs(const char *objectName) const { return top() && top()->objectName() == QLatin1String(objectName); }
    AvatarCodesState *listingState() const
    {
        return topIs("avatarCodesScreen") ? top()->findChild<AvatarCodesState *>() : nullptr;
    }
    QString title() const { return QQmlProperty::read(top(), QStringLiteral("title")).toString(); }
    bool stackSettled() const { return !QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool(); }

    // Compares the path alone, without the query: "/portal/codes?limit=50" is found under
    // "/portal/codes". Tests that care about the limit compare `target` as well. Covers what was
    // logged since the last clearRequests().
    QList<SandboxRequest> requests(const QByteArray &method, QStringView path)
    {
        QList<SandboxRequest> out;
        for (const SandboxRequest &request : m_sandbox.requests())
            if (request.method == method && request.path == path)
                out << request;
        return out;
    }

    // Asks the server anew on each call, so it can be retried inside QTRY_VERIFY. An unknown code
    // also gives false: "not used" alone does not prove that the code exists.
    bool usedOnServer(const QString &code)
    {
        const Json state = m_sandbox.state();
        for (const auto &entry : state["service"]["codes"])
            if (entry["code"] == code.toStdString())
                return entry["used"].get<bool>();
        return false;
    }

    // Signs the demo creator in and shows the codes page, which loads once.
    void openCodesPage(bool withListings = true)
    {
        signInDemoCreator();
        QQuickItem *destination = nullptr;
        QTRY_VERIFY((destination = m_app->find(QStringLiteral("navigationRail")))
            && (destination = named(destination, QStringLiteral("Codes"))));
        QVERIFY(m_sandbox.clearRequests());
        // The rail lays its new destinations out after building them: until
        // then they lie on top of each other.
        QQuickItem *profile = named(m_app->find(QStringLiteral("navigationRail")), QStringLiteral("Profile"));
        QVERIFY(profile);
        QTRY_VERIFY(
            destination->mapToScene(QPointF(0, 0)).y() >= profile->mapToScene(QPointF(0, profile->height())).y());
        m_app->click(destination);
        QTRY_VERIFY(AppFixture::shown(codesPage()));
        QTRY_COMPARE(requests("GET", u"/portal/codes").size(), 1);
        QCOMPARE(requests("GET", u"/portal/codes").first().target, QByteArray("/portal/codes?limit=50"));
        QTRY_VERIFY(codesState() && !codesState()->model()->loading());
        if (withListings)
            QTRY_VERIFY(listingCard(QStringLiteral("Aurora Fox")));
    }

    // Once the pages stand still, as a person waits to pull.
    void pullDown(QQuickItem *area, qreal fromTop, int distance)
    {
        QTRY_VERIFY(stackSettled());
        m_app->pullDown(area, fromTop, distance);
    }

    // Goes from the view's content item to its cells and from each cell to the card inside. Hidden
    // cells are skipped, since a view can keep delegates it no longer shows. A match is any
    // accessible name within the card, and a listing whose delegate is not built gives null, as
    // does a missing grid.
    QQuickItem *listingCard(const QString &name) const
    {
        QQuickItem *grid = m_app->find(QStringLiteral("codeListingScroller"));
        auto *content = grid ? qvariant_cast<QQuickItem *>(grid->property("contentItem")) : nullptr;
        for (QQuickItem *cell : content ? content->childItems() : QList<QQuickItem *>())
            for (QQuickItem *item : cell->childItems())
                if (item->objectName() == QLatin1String("codeListingCard") && cell->isVisible() && named(item, name))
                    return item;
        return nullptr;
    }

    // The card of a code on the listing page.
    QQuickItem *codeCard(const QString &code) const
    {
        // The list is looked up only with the listing page on top; otherwise the empty child list
        // below leads to null.
        QQuickItem *list = topIs("avatarCodesScreen") ? m_app->find(QStringLiteral("codeScroller")) : nullptr;
        auto *content = list ? qvariant_cast<QQuickItem *>(list->property("contentItem")) : nullptr;
        for (QQuickItem *cell : content ? content->childItems() : QList<QQuickItem *>())
            for (QQuickItem *item : cell->childItems())
                if (item->objectName() == QLatin1String("codeCard") && cell->isVisible() && named(item, code))
                    return item;
        return nullptr;
    }

    // A null item fails here instead of reaching click(). The caller finds the item before the
    // wait for the stack, so it has to be one that outlives a running transition.
    void press(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY(stackSettled());
        m_app->click(item);
    }

    // Sends one key per character to the window, so the wanted field must already have the focus.
    // Only Latin-1 text can be typed this way.
    void typeText(const QString &value)
    {
        for (const QChar c : value)
            QTest::keyClick(&m_app->view(), c.toLatin1());
    }

    // Types into the search bar and submits, as a person would.
    void search(const QString &code)
    {
        QQuickItem *field = named(codesPage(), QStringLiteral("Code"));
        QVERIFY(field);
        press(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Selecting all and deleting empties the field, so a second search on the same page does
        // not append to the first code.
        QVERIFY(QMetaObject::invokeMethod(field, "selectAll"));
        QTest::keyClick(&m_app->view(), Qt::Key_Backspace);
        typeText(code);
        QCOMPARE(field->property("text").toString(), code);
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
    }

    // The page is already on top while it is still sliding in, hence the second wait.
    void waitForCodePage()
    {
        QTRY_VERIFY(topIs("lookupCodeScreen"));
        QTRY_VERIFY(stackSettled());
    }

    // On the code page: the state words and which button may be pressed.
    void checkUsed(bool used)
    {
        // Only the word is waited for. The buttons are compared right after it without a retry, so
        // they have to change together with the word.
        QTRY_VERIFY(AppFixture::shown(named(top(), used ? QStringLiteral("Used") : QStringLiteral("Unused"))));
        QQuickItem *use = named(top(), QStringLiteral("Use"));
        QQuickItem *reset = named(top(), QStringLiteral("Reset"));
        QVERIFY(use && reset);
        QCOMPARE(use->isEnabled(), !used);
        QCOMPARE(reset->isEnabled(), used);
    }

    void back()
    {
        // Needed although press() waits too: top() is evaluated before press() is entered and must
        // already name the settled page.
        QTRY_VERIFY(stackSettled());
        press(named(top(), QStringLiteral("Back")));
        QTRY_VERIFY(stackSettled());
    }

    void openListing(const QString &name)
    {
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = listingCard(name)));
        press(named(card, QStringLiteral("View")));
        QTRY_VERIFY(topIs("avatarCodesScreen"));
        QTRY_VERIFY(stackSettled());
        // One listing can hold very many codes, so this wait gets a minute instead of the default
        // five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(listingState() && !listingState()->model()->loading(), 60000);
    }

private slots:
    void initTestCase() { startSandbox(); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        User::instance()->resetForTest();
        ErrorSurface::instance()->clear();
        startApp();
    }

    void cleanup()
    {
        // The root goes first, so no page is alive to react when the user and the error are reset.
        // This also runs after a failed test.
        m_app.reset();
        User::instance()->resetForTest();
        ErrorSurface::instance()->clear();
    }

    // The whole round: look a code up, use it, reset it, make a new code and
    // find it in its listing's list.
    void creatorJourney()
    {
        openCodesPage();
        const QString free = text(demo::kPcFreeCode);
        search(free);
        waitForCodePage();
        QCOMPARE(title().left(4), QStringLiteral("Id: "));
        QVERIFY(AppFixture::shown(named(top(), QStringLiteral("Avatar: Aurora Fox"))));
        QVERIFY(AppFixture::shown(named(top(), QStringLiteral("Code"))));
        QVERIFY(AppFixture::shown(named(top(), QStringLiteral("User"))));
        checkUsed(false);

        press(named(top(), QStringLiteral("Use")));
        checkUsed(true);
        QTRY_VERIFY(usedOnServer(free));
        press(named(top(), QStringLiteral("Reset")));
        checkUsed(false);
        QTRY_VERIFY(!usedOnServer(free));

        // Leaving the code page refreshes the codes page.
        QVERIFY(m_sandbox.clearRequests());
        back();
        QTRY_COMPARE(requests("GET", u"/portal/codes").size(), 1);

        QQuickItem *bunny = listingCard(QStringLiteral("Pixel Bunny"));
        QVERIFY(bunny);
        QVERIFY(AppFixture::shown(named(bunny, QStringLiteral("0"))));
        press(named(bunny, QStringLiteral("New Code")));
        waitForCodePage();
        QVERIFY(AppFixture::shown(named(top(), QStringLiteral("Avatar: Pixel Bunny"))));
        QObject *codeField = top()->findChild<QObject *>(QStringLiteral("codeField"));
        QVERIFY(codeField);
        const QString made = codeField->property("text").toString();
        QVERIFY(!made.isEmpty());
        back();
        QTRY_VERIFY((bunny = listingCard(QStringLiteral("Pixel Bunny")))
            && AppFixture::shown(named(bunny, QStringLiteral("1"))));

        openListing(QStringLiteral("Pixel Bunny"));
        QCOMPARE(title(), QStringLiteral("Pixel Bunny's Codes"));
        QTRY_VERIFY(AppFixture::shown(codeCard(made)));
        QVERIFY(AppFixture::shown(named(codeCard(made), QStringLiteral("Unused"))));
    }

    // A code the service does not know, or a text that is no code, shows the
    // sheet; an answer without a listing name says the listing is unknown.
    void lookupWithoutAnswer()
    {
        openCodesPage();
        search(QStringLiteral("NO-SUCH-CODE"));
        QObject *sheet = codesPage()->findChild<QObject *>(QStringLiteral("lookupFailedSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(topIs("codesScreen") || !topIs("lookupCodeScreen"));
        QTRY_VERIFY(!sheet->property("visible").toBool() || QMetaObject::invokeMethod(sheet, "close"));
        QTRY_VERIFY(!sheet->property("visible").toBool());

        const Json nameless{{"avatar", {{"name", nullptr}}},
            {"code",
                {{"id", 5}, {"code", "AURORA-0005-FREE"}, {"created", "2024-03-01 10:00:00"}, {"used", false},
                    {"user", ""}}}};
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/portal/code/"}, {"match", "prefix"},
            {"status", 200}, {"body", nameless.dump()}, {"content_type", "application/json"}}));
        search(text(demo::kPcFreeCode));
        waitForCodePage();
        QVERIFY(AppFixture::shown(named(top(), QStringLiteral("Avatar: unknown listing"))));
        QCOMPARE(title(), QStringLiteral("Id: 5"));
    }

    // A refused "Use" puts the flag back and says so.
    void refusedUseIsUndone()
    {
        openCodesPage();
        search(text(demo::kPcFreeCode));
        waitForCodePage();
        QVERIFY(m_sandbox.addFault(Json{{"method", "POST"}, {"target", "/portal/codes"}, {"status", 500},
            {"body", "{}"}, {"content_type", "application/json"}}));
        press(named(top(), QStringLiteral("Use")));
        // The page said "Unused" before the press as well. Waiting for the request first keeps the
        // next check from passing on that earlier state.
        QTRY_COMPARE(requests("POST", u"/portal/codes").size(), 1);
        checkUsed(false);
        QTRY_COMPARE(ErrorSurface::instance()->message(), QStringLiteral("The change was not saved."));
        QVERIFY(!usedOnServer(text(demo::kPcFreeCode)));
    }

    // "Use" on a code opened from its listing: back on the listing, the card
    // says "Used" at once, and the listing is fetched again.
    void useShowsOnTheListing()
    {
        openCodesPage();
        openListing(QStringLiteral("Aurora Fox"));
        const QString free = text(demo::kPcFreeCode);
        QTRY_VERIFY(codeCard(free));
        QVERIFY(AppFixture::shown(named(codeCard(free), QStringLiteral("Unused"))));
        QVERIFY(!named(codeCard(free), QStringLiteral("Reset"))->isEnabled());
        press(named(codeCard(free), QStringLiteral("View")));
        waitForCodePage();
        QVERIFY(AppFixture::shown(named(top(), QStringLiteral("Avatar: Aurora Fox"))));
        press(named(top(), QStringLiteral("Use")));
        // The change must be stored before the listing's requests are made to fail.
        QTRY_VERIFY(usedOnServer(free));
        // The listing's own refresh is held back (and then refused): what the
        // card says until then is the code page's change.
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/portal/codes"}, {"match", "prefix"},
            {"stall_ms", 1500}, {"status", 500}, {"body", "[]"}, {"content_type", "application/json"}}));
        QVERIFY(m_sandbox.clearRequests());
        back();
        QVERIFY(topIs("avatarCodesScreen"));
        // From here to the "Reset" check nothing is retried: these lines must run within the 1500
        // ms stall, while the old listing is still loading.
        QVERIFY(listingState()->model()->loading());
        QVERIFY(AppFixture::shown(named(codeCard(free), QStringLiteral("Used"))));
        QVERIFY(named(codeCard(free), QStringLiteral("Reset"))->isEnabled());
        QTRY_VERIFY(!requests("GET", u"/portal/codes").isEmpty());
        QCOMPARE(requests("GET", u"/portal/codes").first().target, QByteArray("/portal/codes?limit=50"));
        // A refused refresh keeps the listing as shown.
        QTRY_VERIFY(!listingState()->model()->loading());
        QVERIFY(AppFixture::shown(named(codeCard(free), QStringLiteral("Used"))));
    }

    // A listing without codes says so.
    void listingWithoutCodes()
    {
        openCodesPage();
        openListing(QStringLiteral("Pixel Bunny"));
        QTRY_VERIFY(AppFixture::shown(named(top(), QStringLiteral("No generated codes!"))));
        QVERIFY(AppFixture::shown(named(top(), QStringLiteral("Go generate some on the previous page"))));
        // Neither codes nor the button for them.
        QVERIFY(!named(top(), QStringLiteral("Reset all codes")));
        QCOMPARE(listingState()->model()->count(), 0);
        QVERIFY(!codeCard(text(demo::kUsedCode)));
    }

    // Pulling down reloads the codes page, with or without listings to show:
    // the empty page's note lies inside the list.
    void pullingReloadsTheCodesPage_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("no listings") << true;
        QTest::newRow("listings") << false;
    }
    void pullingReloadsTheCodesPage()
    {
        QFETCH(bool, empty);
        if (empty)
            QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/portal/codes?limit=50"}, {"status", 200},
                {"body", "[]"}, {"content_type", "application/json"}}));
        openCodesPage(!empty);
        QCOMPARE(AppFixture::shown(named(codesPage(), QStringLiteral("No avatars exist!"))), empty);
        QVERIFY(m_sandbox.clearRequests());
        // Under the search bar, which lies over the top of the page.
        QQuickItem *searchBar = m_app->find(QStringLiteral("codeSearchBar"));
        QVERIFY(searchBar);
        pullDown(m_app->find(QStringLiteral("codesRefresh")), searchBar->y() + searchBar->height() + 40, 300);
        QTRY_COMPARE(requests("GET", u"/portal/codes").size(), 1);
        QTRY_VERIFY(!codesState()->model()->loading());
        QTRY_VERIFY(listingCard(QStringLiteral("Aurora Fox")));
        QVERIFY(!AppFixture::shown(named(codesPage(), QStringLiteral("No avatars exist!"))));
    }

    // The same on a listing's page, with codes (Aurora Fox) or without
    // (Pixel Bunny).
    void pullingReloadsAListingsPage_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no codes") << QStringLiteral("Pixel Bunny") << true;
        QTest::newRow("codes") << QStringLiteral("Aurora Fox") << false;
    }
    void pullingReloadsAListingsPage()
    {
        QFETCH(QString, listing);
        QFETCH(bool, empty);
        openCodesPage();
        openListing(listing);
        QCOMPARE(AppFixture::shown(named(top(), QStringLiteral("No generated codes!"))), empty);
        QVERIFY(m_sandbox.clearRequests());
        pullDown(top()->findChild<QQuickItem *>(QStringLiteral("avatarCodesRefresh")), 40, 300);
        QTRY_COMPARE(requests("GET", u"/portal/codes").size(), 1);
        QTRY_VERIFY(!listingState()->model()->loading());
        QCOMPARE(AppFixture::shown(named(top(), QStringLiteral("No generated codes!"))), empty);
    }

    // The slider at its end: "∞", the codes page asks for no limit, its
    // listing page for 1000.
    void sliderToTheEnd()
    {
        openCodesPage();
        QQuickItem *slider = m_app->find(QStringLiteral("limitSlider"));
        QVERIFY(AppFixture::shown(slider));
        QVERIFY(m_sandbox.clearRequests());
        const QPoint start = slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2)).toPoint();
        // One pixel inside the right edge, so the release still falls on the slider.
        const QPoint end = slider->mapToScene(QPointF(slider->width() - 1, slider->height() / 2)).toPoint();
        QTest::mousePress(&m_app->view(), Qt::LeftButton, {}, start);
        // Ten even steps make this a drag instead of a jump. From x 100 to 199, the first step is
        // 99 / 10, rounded to 10, so the pointer moves to 110.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(&m_app->view(), start + (end - start) * step / 10);
        QTest::mouseRelease(&m_app->view(), Qt::LeftButton, {}, end);
        QTRY_COMPARE(codesState()->limitText(), QStringLiteral("∞"));
        QCOMPARE(QQmlProperty::read(m_app->find(QStringLiteral("limitField")), QStringLiteral("text")).toString(),
            QStringLiteral("∞"));
        // The drag passes through many values, yet one request is expected for all of it, and that
        // one carries the final limit.
        QTRY_COMPARE(requests("GET", u"/portal/codes").size(), 1);
        QCOMPARE(requests("GET", u"/portal/codes").first().target, QByteArray("/portal/codes?limit=0"));
        // Every code of every listing, a hundred thousand in one of them.
        QTRY_VERIFY_WITH_TIMEOUT(!codesState()->model()->loading(), 60000);

        // Drops the codes page's request, so the single one counted next is the listing page's
        // own.
        QVERIFY(m_sandbox.clearRequests());
        openListing(QStringLiteral("Aurora Fox"));
        QTRY_COMPARE(requests("GET", u"/portal/codes").size(), 1);
        QCOMPARE(requests("GET", u"/portal/codes").first().target, QByteArray("/portal/codes?limit=1000"));
    }

    // Typing in the limit field: a number refreshes at once and the field
    // keeps what was typed, or says "∞"; anything else changes nothing.
    void typedLimit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("target"); // empty: nothing sent
        QTest::newRow("0") << "0"
                           << "0" << QByteArray("/portal/codes?limit=1");
        QTest::newRow("2000") << "2000"
                              << "∞" << QByteArray("/portal/codes?limit=0");
        QTest::newRow("not a number") << "x"
                                      << "x" << QByteArray();
    }
    void typedLimit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QByteArray, target);
        openCodesPage();
        QQuickItem *limit = m_app->find(QStringLiteral("limitField"));
        QVERIFY(AppFixture::shown(limit));
        auto *input = qvariant_cast<QQuickItem *>(QQmlProperty::read(limit, QStringLiteral("input")));
        QVERIFY(input);
        press(input);
        QTRY_VERIFY(input->hasActiveFocus());
        QVERIFY(QMetaObject::invokeMethod(input, "selectAll"));
        QTest::keyClick(&m_app->view(), Qt::Key_Backspace);
        QVERIFY(m_sandbox.clearRequests());
        typeText(typed);
        QTRY_COMPARE(input->property("text").toString(), field);
        if (target.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(requests("GET", u"/portal/codes").isEmpty());
            QCOMPARE(codesState()->limit(), 50.0);
            return;
        }
        // Every key refreshes ("2", "20", …) and the requests may travel on
        // parallel connections, so they can arrive in any order: look for
        // the last key's request among them.
        const auto sentTargets = [this] {
            QList<QByteArray> targets;
            for (const auto &request : requests("GET", u"/portal/codes"))
                targets.append(request.target);
            return targets;
        };
        QTRY_VERIFY2(sentTargets().contains(target), sentTargets().join(' ').constData());
    }

    // Failed "New Code" and "Reset all codes" are said, never silent.
    void failuresAreSaid()
    {
        openCodesPage();
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/generate/"}, {"match", "prefix"},
            {"status", 500}, {"body", "{}"}, {"content_type", "application/json"}}));
        press(named(listingCard(QStringLiteral("Aurora Fox")), QStringLiteral("New Code")));
        QTRY_COMPARE(ErrorSurface::instance()->message(), QStringLiteral("No new code was made. Try again."));
        QVERIFY(topIs("codesScreen") || !topIs("lookupCodeScreen"));
        ErrorSurface::instance()->clear();

        openListing(QStringLiteral("Aurora Fox"));
        // Only the POST is refused; a GET on the same path is still answered, which the refresh
        // below relies on.
        QVERIFY(m_sandbox.addFault(Json{{"method", "POST"}, {"target", "/portal/codes"}, {"status", 500},
            {"body", "{}"}, {"content_type", "application/json"}}));
        // Drops the fetch made when the listing opened, so a GET found later is the refresh after
        // the failed reset.
        QVERIFY(m_sandbox.clearRequests());
        press(named(top(), QStringLiteral("Reset all codes")));
        QTRY_COMPARE(ErrorSurface::instance()->message(), QStringLiteral("The codes were not reset. Try again."));
        // The refresh that follows shows the service's state.
        QTRY_VERIFY(!requests("GET", u"/portal/codes").isEmpty());
        // A reset that had gone through would have turned this card to "Unused".
        QVERIFY(AppFixture::shown(named(codeCard(text(demo::kUsedCode)), QStringLiteral("Used"))));
    }
};

// Runs the private slots as tests; the helpers above are not slots and so are not run by
// themselves. The class is declared in a .cpp file, so its moc output is included below.
QTEST_MAIN(TestCreatorCodePages)
#include "tst_creator_code_pages.moc"
