#include "main_screen_state.h"
#include "session_restore.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<> later(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

QStringList labels(const QList<MainScreenState::Destination> &list)
{
    QStringList out;
    for (const auto &d : list)
        out << d.label;
    return out;
}

// Restore steps that record what ran, each finishing on a later turn.
struct RecordingSteps {
    QStringList events;
    bool cookieFound = true;
    bool creatorFound = true;
    bool loginThrows = false;
    bool loadThrows = false;
    std::chrono::milliseconds creatorDelay = 1ms;

    SessionRestore steps()
    {
        SessionRestore s;
        s.creatorLoad = [this]() -> QCoro::Task<bool> {
            events << "creator.load";
            co_await later(creatorDelay);
            co_return creatorFound;
        };
        s.creatorGet = [this]() -> QCoro::Task<bool> {
            co_await later(1ms);
            events << "creator.get";
            co_return true;
        };
        s.vrcLoad = [this]() -> QCoro::Task<bool> {
            events << "vrc.load";
            co_await later(1ms);
            if (loadThrows)
                throw std::runtime_error("store locked");
            co_return cookieFound;
        };
        s.vrcLogin = [this]() -> QCoro::Task<> {
            co_await later(1ms);
            events << "vrc.login";
            if (loginThrows)
                throw std::runtime_error("connection refused");
        };
        s.fetchCodes = [this]() -> QCoro::Task<> {
            co_await later(1ms);
            events << "codes";
        };
        s.setLoaded = [this] { events << "loaded"; };
        return s;
    }

    QStringList vrchatEvents() const
    {
        QStringList out;
        for (const QString &e : events)
            if (!e.startsWith(QLatin1String("creator")))
                out << e;
        return out;
    }
};

} // namespace

class TestNavigationState : public QObject {
    Q_OBJECT

private slots:
    void destinations_data()
    {
        QTest::addColumn<bool>("vrchat");
        QTest::addColumn<bool>("creator");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nobody") << false << false << QStringList{"Home", "Discovery", "Profile"};
        QTest::newRow("vrchat only") << true << false << QStringList{"Home", "Discovery", "Profile", "Upload"};
        QTest::newRow("creator only") << false << true
                                      << QStringList{"Home", "Discovery", "Profile", "Codes", "Avatars"};
        QTest::newRow("both") << true << true
                              << QStringList{"Home", "Discovery", "Profile", "Upload", "Codes", "Avatars"};
    }
    void destinations()
    {
        QFETCH(bool, vrchat);
        QFETCH(bool, creator);
        QFETCH(QStringList, expected);
        QCOMPARE(labels(MainScreenState::destinationsFor(vrchat, creator)), expected);
    }

    // A sign-in that lands while Codes is shown inserts Upload before it; the
    // index stays and the rail shows what now sits there.
    void insertedDestinationKeepsTheIndex()
    {
        MainScreenState state;
        state.applySignIns(false, true);
        state.setSelectedIndex(3);
        QCOMPARE(state.selectedKey(), QStringLiteral("codes"));

        QSignalSpy keySpy(&state, &MainScreenState::selectedKeyChanged);
        state.applySignIns(true, true);
        QCOMPARE(state.selectedIndex(), 3);
        QCOMPARE(state.selectedKey(), QStringLiteral("upload"));
        QCOMPARE(keySpy.count(), 1);
        QCOMPARE(labels(state.destinations()).indexOf("Codes"), 4);
        QCOMPARE(labels(state.destinations()).indexOf("Avatars"), 5);
    }

    // Sign-outs happen on the Profile page (index 2), which every state has;
    // an index past the end is still clamped rather than left dangling.
    void signOutKeepsAValidIndex()
    {
        MainScreenState state;
        state.applySignIns(true, true);
        state.setSelectedIndex(2);
        state.applySignIns(false, false);
        QCOMPARE(state.selectedKey(), QStringLiteral("profile"));

        state.applySignIns(true, true);
        state.setSelectedIndex(5);
        state.applySignIns(false, false);
        QCOMPARE(state.selectedIndex(), 2);
    }

    void outOfRangeSelectionIsIgnored()
    {
        MainScreenState state;
        state.applySignIns(false, false);
        state.setSelectedIndex(1);
        state.setSelectedIndex(7);
        state.setSelectedIndex(-1);
        QCOMPARE(state.selectedIndex(), 1);
    }

    void restoreOrder_data()
    {
        QTest::addColumn<bool>("cookieFound");
        QTest::addColumn<bool>("loginThrows");
        QTest::addColumn<bool>("loadThrows");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("stored cookie") << true << false << false
                                       << QStringList{"vrc.load", "vrc.login", "codes", "loaded"};
        QTest::newRow("no cookie") << false << false << false << QStringList{"vrc.load", "loaded"};
        QTest::newRow("sign-in fails, codes still fetched")
            << true << true << false << QStringList{"vrc.load", "vrc.login", "codes", "loaded"};
        QTest::newRow("store fails, still loaded") << true << false << true << QStringList{"vrc.load", "loaded"};
    }
    void restoreOrder()
    {
        QFETCH(bool, cookieFound);
        QFETCH(bool, loginThrows);
        QFETCH(bool, loadThrows);
        QFETCH(QStringList, expected);

        RecordingSteps rec;
        rec.cookieFound = cookieFound;
        rec.loginThrows = loginThrows;
        rec.loadThrows = loadThrows;
        rec.steps().start();
        QTRY_VERIFY(rec.events.contains("loaded"));
        QTest::qWait(20);
        QCOMPARE(rec.vrchatEvents(), expected);
    }

    // Neither restore waits for the other: the VRChat side finishes while the
    // creator's load is still pending.
    void restoresRunSideBySide()
    {
        RecordingSteps rec;
        rec.creatorDelay = 200ms;
        rec.steps().start();
        QTRY_VERIFY(rec.events.contains("loaded"));
        QVERIFY(!rec.events.contains("creator.get"));
        QCOMPARE(rec.events.first(), QStringLiteral("creator.load"));
        QTRY_VERIFY(rec.events.contains("creator.get"));
    }

    void creatorWithoutStoredSessionIsNotFetched()
    {
        RecordingSteps rec;
        rec.creatorFound = false;
        rec.steps().start();
        QTRY_VERIFY(rec.events.contains("loaded"));
        QTest::qWait(20);
        QVERIFY(rec.events.contains("creator.load"));
        QVERIFY(!rec.events.contains("creator.get"));
    }

    void restoreRunsOnce()
    {
        RecordingSteps rec;
        MainScreenState::setRestoreSteps(rec.steps());
        MainScreenState state;
        state.restore();
        state.restore();
        QTRY_VERIFY(rec.events.contains("loaded"));
        QTest::qWait(20);
        QCOMPARE(rec.events.count("vrc.load"), 1);
    }
};

QTEST_MAIN(TestNavigationState)
#include "tst_navigation_state.moc"
