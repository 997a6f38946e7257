#include "app_config.h"
#include "debug_log.h"
#include "image_cache_factory.h"
#include "main_screen_state.h"
#include "sandboxed_app_test.h"
#include "url_recorder.h"

#include <functional>
#include <QColor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

// The discovery page in the real application root, against the sandbox.
class TestDiscoveryPage : public SandboxedAppTest {
    Q_OBJECT

    UrlRecorder m_urls;

    const QStringList m_seeded{QStringLiteral("Aurora Fox"), QStringLiteral("Nebula Dragon"),
        QStringLiteral("Moss Golem"), QStringLiteral("Tide Serpent")};

    QQuickItem *page() const { return m_app->find(QStringLiteral("discoveryScreen")); }
    QObject *state() const { return page() ? page()->findChild<QObject *>(QStringLiteral("discoveryState")) : nullptr; }
    QQuickItem *refresher() const { return m_app->find(QStringLiteral("discoveryRefresh")); }
    bool refreshing() const { return refresher() && refresher()->property("refreshing").toBool(); }

    void click(QQuickItem *item, std::optional<QPointF> at = std::nullopt)
    {
        QVERIFY(item);
        const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
    }

    void choose(const QString &destination)
    {
        QQuickItem *rail = m_app->find(QStringLiteral("navigationRail"));
        QVERIFY(rail);
        click(AppFixture::findByAccessibleName(rail, destination));
    }

    // What the page asked the service for, oldest first.
    QList<QByteArray> discoverTargets()
    {
        QList<QByteArray> targets;
        for (const SandboxRequest &request : m_sandbox.requests()) {
            if (request.path == QLatin1String("/discover"))
                targets << request.target;
        }
        return targets;
    }

    QQuickItem *card(const QString &name) const
    {
        return page() ? AppFixture::findByAccessibleName(page(), name) : nullptr;
    }

    // The names of the shown cards, in reading order of their places.
    QStringList cardsInPlace() const
    {
        QList<QPair<QPointF, QString>> placed;
        for (const QString &name : m_seeded + QStringList{QStringLiteral("Zed"), QStringLiteral("Amy")}) {
            if (QQuickItem *item = card(name))
                placed.append({item->mapToScene(QPointF(0, 0)), name});
        }
        std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) {
            return qFuzzyCompare(a.first.y(), b.first.y()) ? a.first.x() < b.first.x() : a.first.y() < b.first.y();
        });
        QStringList names;
        for (const auto &entry : placed)
            names << entry.second;
        return names;
    }

    // Opens the page and waits for its first load.
    void openLoaded()
    {
        choose(QStringLiteral("Discovery"));
        QTRY_VERIFY(page());
        QTRY_COMPARE(cardsInPlace(), m_seeded);
        QTRY_VERIFY(!refreshing());
    }

    QQuickItem *option(const QString &name)
    {
        QQuickItem *found = AppFixture::findByAccessibleName(page(), name);
        if (!found) {
            click(AppFixture::findByAccessibleName(page(), QStringLiteral("Show options")));
            QTest::qWait(150);
            found = AppFixture::findByAccessibleName(page(), name);
        }
        return found;
    }

    void refreshByOption()
    {
        click(option(QStringLiteral("Refresh avatars")));
        QVERIFY(refreshing());
    }

    std::unique_ptr<QQuickItem> avatarImage(int id, bool fresh)
    {
        QQmlComponent component(m_app->view().engine());
        component.setData(QStringLiteral("import Vesk\nAvatarImage { width: 400; avatarId: %1; fresh: %2 }")
                              .arg(id)
                              .arg(fresh ? "true" : "false")
                              .toUtf8(),
            QUrl());
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item)
            qWarning() << component.errors();
        else
            item->setParentItem(m_app->root());
        return std::unique_ptr<QQuickItem>(item);
    }

private slots:
    void initTestCase()
    {
#ifdef __GLIBC__
        // Freed memory is overwritten, so that a late answer touching a page
        // that is gone crashes here instead of passing unnoticed.
        mallopt(M_PERTURB, 0xA5);
#endif
        // Thumbnails are cached under the test's own folder, not the user's.
        QStandardPaths::setTestModeEnabled(true);
        startSandbox();
    }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        // Every case fetches its thumbnails anew.
        QDir(ImageCacheFactory::cacheDirectory()).removeRecursively();
        m_urls.opened.clear();
        startApp();
    }

    void cleanup()
    {
        m_app.reset();
    }

    // The page loads the list once, by itself, and shows the entries as
    // 300 x 300 cards in the service's order, each row centred.
    void firstShowLoadsTheSeededCards()
    {
        QVERIFY(m_sandbox.clearRequests());
        openLoaded();
        QCOMPARE(discoverTargets(), QList<QByteArray>{"/discover"});

        QQuickItem *shown = page();
        const qreal left = shown->mapToScene(QPointF(0, 0)).x();
        const qreal right = left + shown->width();
        QMap<int, QPair<qreal, qreal>> rows; // top -> (leftmost, rightmost)
        for (const QString &name : m_seeded) {
            QQuickItem *item = card(name);
            QCOMPARE(item->width(), 300.0);
            QCOMPARE(item->height(), 300.0);
            const QPointF at = item->mapToScene(QPointF(0, 0));
            auto &row = rows[qRound(at.y())];
            row.first = row.first == 0 ? at.x() : std::min(row.first, at.x());
            row.second = std::max(row.second, at.x() + item->width());
        }
        QVERIFY2(rows.size() >= 2, "four cards wrap into rows at this width");
        for (const auto &[leftmost, rightmost] : rows)
            QVERIFY(qAbs((leftmost - left) - (right - rightmost)) <= 1);

        // Nothing more is asked for while the page stays.
        QTest::qWait(300);
        QCOMPARE(discoverTargets().size(), 1);
    }

    // Toggling changes the button and the next refresh, and sends nothing.
    void shuffleTogglesTheNextRefresh()
    {
        openLoaded();
        QVERIFY(m_sandbox.clearRequests());

        QQuickItem *toggle = option(QStringLiteral("Toggle shuffle"));
        QVERIFY(toggle);
        const QColor red(QStringLiteral("#F44336"));
        const QColor green(QStringLiteral("#4CAF50"));
        QCOMPARE(toggle->property("containerColor").value<QColor>(), red);

        click(toggle);
        QCOMPARE(toggle->property("containerColor").value<QColor>(), green);
        QCOMPARE(state()->property("shuffle").toBool(), true);
        QTest::qWait(300);
        QVERIFY(discoverTargets().isEmpty());
        QVERIFY(!refreshing());

        refreshByOption();
        QTRY_COMPARE(discoverTargets(), QList<QByteArray>{"/discover?random"});
        QTRY_VERIFY(!refreshing());
        QCOMPARE(cardsInPlace().size(), m_seeded.size());

        click(toggle);
        QCOMPARE(toggle->property("containerColor").value<QColor>(), red);
        refreshByOption();
        QTRY_COMPARE(discoverTargets(), (QList<QByteArray>{"/discover?random", "/discover"}));
        QTRY_COMPARE(cardsInPlace(), m_seeded);
    }

    void tapOnACard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("opens");
        QTest::newRow("store address") << "Aurora Fox"
                                       << "https://vovaredu.example/store/aurora-fox";
        QTest::newRow("another store address") << "Nebula Dragon"
                                               << "https://vovaredu.example/store/nebula-dragon";
        QTest::newRow("empty address") << "Moss Golem"
                                       << "";
        QTest::newRow("null address") << "Tide Serpent"
                                      << "";
    }
    void tapOnACard()
    {
        QFETCH(QString, name);
        QFETCH(QString, opens);
        openLoaded();

        QQuickItem *shown = card(name);
        QVERIFY(shown);
        // Without a code every card shows the outward arrow.
        QQuickItem *action = shown->findChild<QQuickItem *>(QStringLiteral("actionButton"));
        QVERIFY(action);
        QCOMPARE(action->property("iconName").toString(), QStringLiteral("open_in_new"));

        // The sign's own press does nothing and does not reach the card.
        click(action);
        QTest::qWait(100);
        QVERIFY(m_urls.opened.isEmpty());

        click(shown, QPointF(shown->width() / 2, shown->height() / 2));
        QTest::qWait(100);
        if (opens.isEmpty())
            QVERIFY(m_urls.opened.isEmpty());
        else
            QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(opens)});
    }

    // An answer that is not a list of objects ends the refresh; the cards of
    // the last good refresh stay.
    void unreadableAnswerKeepsTheCards_data()
    {
        QTest::addColumn<QByteArray>("fault");
        const auto serve = [](const char *body) {
            return QByteArray::fromStdString(Json{{"target", "/discover"}, {"status", 200}, {"body", body}}.dump());
        };
        QTest::newRow("object") << serve(R"({"name":"Zed","id":1})");
        QTest::newRow("number in the list") << serve(R"([{"name":"Zed","id":1},2])");
        QTest::newRow("not JSON") << serve("Service Unavailable");
        QTest::newRow("dropped connection")
            << QByteArray::fromStdString(Json{{"target", "/discover"}, {"drop", true}}.dump());
    }
    void unreadableAnswerKeepsTheCards()
    {
        QFETCH(QByteArray, fault);
        openLoaded();
        QVERIFY(m_sandbox.clearRequests());
        QVERIFY(m_sandbox.addFault(Json::parse(fault.toStdString())));

        refreshByOption();
        QTRY_VERIFY(!refreshing());
        const auto targets = discoverTargets();
        QVERIFY(!targets.isEmpty());
        QVERIFY(std::all_of(targets.begin(), targets.end(), [](const QByteArray &t) { return t == "/discover"; }));
        QCOMPARE(cardsInPlace(), m_seeded);
    }

    // A failed status gives an empty list: no cards until a refresh works.
    void failedStatusEmptiesThePage()
    {
        openLoaded();
        QVERIFY(
            m_sandbox.addFault(Json{{"target", "/discover"}, {"status", 503}, {"body", R"([{"name":"Zed","id":1}])"}}));
        refreshByOption();
        QTRY_VERIFY(!refreshing());
        QTRY_VERIFY(cardsInPlace().isEmpty());
        QCOMPARE(state()->property("model").value<QObject *>()->property("count").toInt(), 0);

        refreshByOption();
        QTRY_COMPARE(cardsInPlace(), m_seeded);
    }

    // Entries the service adds or reorders show as they come; an entry that
    // cannot be shown (no text name, no integer id) is left out.
    void showsTheServiceListAsItComes()
    {
        openLoaded();
        QVERIFY(m_sandbox.addFault(Json{{"target", "/discover"}, {"status", 200},
            {"body",
                R"([{"name":"Zed","id":101,"url":"http://127.0.0.1/zed"},)"
                R"({"name":5,"id":102},{"name":"Broken","id":"103"},)"
                R"({"name":"Amy","id":104,"url":7}])"}}));
        refreshByOption();
        QTRY_COMPARE(cardsInPlace(), (QStringList{QStringLiteral("Zed"), QStringLiteral("Amy")}));
        QVERIFY(!card(QStringLiteral("Broken")));

        // A "url" that is not text counts as none.
        click(card(QStringLiteral("Amy")));
        QTest::qWait(100);
        QVERIFY(m_urls.opened.isEmpty());
        click(card(QStringLiteral("Zed")));
        QTRY_COMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/zed"))});
    }

    // A name with markup is shown as the text it is: nothing is styled and
    // no image it names is fetched.
    void markupInANameIsPlainText()
    {
        openLoaded();
        const QString name
            = QStringLiteral("<img src='%1/tracker.png'><b>Zed</b>").arg(m_sandbox.serviceUrl().toString());
        QVERIFY(m_sandbox.addFault(Json{{"target", "/discover"}, {"status", 200},
            {"body", Json::array({Json{{"name", name.toStdString()}, {"id", 101}}}).dump()}}));
        refreshByOption();
        QQuickItem *shown = nullptr;
        QTRY_VERIFY((shown = card(name)));
        QTRY_VERIFY(!refreshing());

        QList<QQuickItem *> texts;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->inherits("QQuickText") && item->property("text").toString() == name)
                texts << item;
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(shown);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts[0]->property("textFormat").toInt(), int(Qt::PlainText));
        QTest::qWait(300);
        for (const SandboxRequest &request : m_sandbox.requests())
            QVERIFY2(!request.path.contains(QLatin1String("tracker")), qPrintable(request.path));
    }

    // A card's address comes from the service: only a web address with a
    // host is opened; anything else does nothing when tapped.
    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://store.example/zed" << true;
        QTest::newRow("http in capitals") << "HTTP://store.example/zed" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("share") << "smb://fileserver/share" << false;
        QTest::newRow("mail") << "mailto:someone@example.org" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///zed" << false;
        QTest::newRow("no scheme") << "store.example/zed" << false;
    }
    void onlyWebAddressesOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        openLoaded();
        QVERIFY(m_sandbox.addFault(Json{{"target", "/discover"}, {"status", 200},
            {"body", Json::array({Json{{"name", "Zed"}, {"id", 101}, {"url", url.toStdString()}}}).dump()}}));
        refreshByOption();
        QTRY_COMPARE(cardsInPlace(), QStringList{QStringLiteral("Zed")});
        QTRY_VERIFY(!refreshing());

        QStringList log;
        setDebugLogObserver([&log](const QString &line) { log << line; });
        click(card(QStringLiteral("Zed")));
        QTest::qWait(150);
        setDebugLogObserver({});
        if (opens) {
            QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(url)});
            QVERIFY(log.isEmpty());
        } else {
            QVERIFY(m_urls.opened.isEmpty());
            QCOMPARE(log.size(), 1);
            QVERIFY(log[0].startsWith(QStringLiteral("Not opened: only web addresses")));
        }
    }

    // Leaving the page while a refresh waits for its answer: the answer is
    // dropped with the page, and a new page loads on its own.
    void leavingDropsTheLateAnswer()
    {
        openLoaded();
        QVERIFY(m_sandbox.clearRequests());
        QPointer<QObject> shownState = state();
        QVERIFY(shownState);
        QSignalSpy finished(shownState.data(), SIGNAL(refreshFinished()));

        // Refresh, then Home, with no event handled in between (a click
        // handles events, and a loopback answer is quick): the request is
        // on its way and the page is gone before anything else runs.
        QVERIFY(QMetaObject::invokeMethod(refresher(), "show"));
        QVERIFY(refreshing());
        auto *navigation = m_app->find(QStringLiteral("mainScreen"))->findChild<MainScreenState *>();
        QVERIFY(navigation);
        navigation->setSelectedIndex(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shownState);

        QTRY_COMPARE(discoverTargets().size(), 1);
        QTest::qWait(300);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!page());

        // Coming back builds a new page that loads by itself.
        QVERIFY(m_sandbox.clearRequests());
        openLoaded();
        QCOMPARE(discoverTargets(), QList<QByteArray>{"/discover"});
    }

    void thumbnailAddresses()
    {
        const QString base = m_sandbox.cdnUrl().toString() + QStringLiteral("/vovaredu/avatar/101/thumbnail.png");

        auto cached = avatarImage(101, false);
        QVERIFY(cached);
        QCOMPARE(cached->property("source").toUrl().toString(), base);

        // Two fresh copies of the same thumbnail a second apart.
        auto first = avatarImage(101, true);
        QTest::qWait(1000);
        auto second = avatarImage(101, true);
        QVERIFY(first && second);
        const QRegularExpression fresh(
            QStringLiteral("^") + QRegularExpression::escape(base) + QStringLiteral("\\?timestamp=(\\d+)$"));
        const auto a = fresh.match(first->property("source").toUrl().toString());
        const auto b = fresh.match(second->property("source").toUrl().toString());
        QVERIFY2(a.hasMatch(), qPrintable(first->property("source").toUrl().toString()));
        QVERIFY(b.hasMatch());
        QVERIFY(b.captured(1).toLongLong() - a.captured(1).toLongLong() >= 1000);
        QVERIFY(qAbs(a.captured(1).toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60000);

        // Both were fetched, each under its own address.
        QTRY_COMPARE(second->property("status").toInt(), 1 /* Image.Ready */);
        QList<QByteArray> targets;
        for (const auto &request : m_sandbox.requests())
            targets << request.target;
        QVERIFY(targets.contains("/cdn/vovaredu/avatar/101/thumbnail.png?timestamp=" + a.captured(1).toUtf8()));
        QVERIFY(targets.contains("/cdn/vovaredu/avatar/101/thumbnail.png?timestamp=" + b.captured(1).toUtf8()));
    }

    void thumbnailStates_data()
    {
        QTest::addColumn<int>("avatarId");
        QTest::addColumn<bool>("loads");
        QTest::newRow("seeded thumbnail") << 101 << true;
        QTest::newRow("no such thumbnail") << 987654 << false;
    }
    void thumbnailStates()
    {
        QFETCH(int, avatarId);
        QFETCH(bool, loads);
        auto image = avatarImage(avatarId, false);
        QVERIFY(image);
        // A 4:3 box.
        QCOMPARE(image->height(), 300.0);

        QTRY_VERIFY(image->property("status").toInt() == 1 || image->property("status").toInt() == 3);
        auto *thumbnail = image->findChild<QQuickItem *>(QStringLiteral("thumbnail"));
        auto *unavailable = image->findChild<QQuickItem *>(QStringLiteral("thumbnailUnavailable"));
        auto *progress = image->findChild<QQuickItem *>(QStringLiteral("thumbnailProgress"));
        QVERIFY(thumbnail && unavailable && progress);
        QCOMPARE(image->property("status").toInt(), loads ? 1 /* Ready */ : 3 /* Error */);
        QCOMPARE(thumbnail->isVisible(), loads);
        QCOMPARE(unavailable->isVisible(), !loads);
        QCOMPARE(unavailable->property("name").toString(), QStringLiteral("image_not_supported_outlined"));
        QVERIFY(!progress->isVisible());
    }

    // A card whose thumbnail cannot be loaded shows the sign and still works.
    void cardWithoutThumbnailStillWorks()
    {
        QVERIFY(m_sandbox.addFault(
            Json{{"target", "/cdn/vovaredu/avatar/101/thumbnail.png"}, {"status", 404}, {"times", 5}}));
        openLoaded();
        QQuickItem *shown = card(QStringLiteral("Aurora Fox"));
        auto *image = shown->findChild<QQuickItem *>(QStringLiteral("avatarImage"));
        QVERIFY(image);
        QTRY_COMPARE(image->property("status").toInt(), 3 /* Error */);
        QVERIFY(image->findChild<QQuickItem *>(QStringLiteral("thumbnailUnavailable"))->isVisible());

        // The others load theirs.
        auto *other = card(QStringLiteral("Nebula Dragon"))->findChild<QQuickItem *>(QStringLiteral("avatarImage"));
        QTRY_COMPARE(other->property("status").toInt(), 1 /* Ready */);

        click(shown);
        QTRY_COMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://vovaredu.example/store/aurora-fox"))});
    }
};

QTEST_MAIN(TestDiscoveryPage)
#include "tst_discovery_page.moc"
