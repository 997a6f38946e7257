#include "debug_log.h"
#include "error_surface.h"
#include "net_errors.h"
#include "page_task.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Opens when the test says so; work waits on it.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Opens the gate and lets what waited on it run to its end.
void open(Gate &gate)
{
    emit gate.opened();
    QTest::qWait(5);
}

// Work that waits for the gate, then gives `value` or throws `error`.
QCoro::Task<int> waitThenGive(Gate *gate, int value, std::shared_ptr<std::exception_ptr> error = {})
{
    co_await qCoro(gate, &Gate::opened);
    if (error && *error)
        std::rethrow_exception(*error);
    co_return value;
}

// Progress work: records, after each gate, whether its run still counts.
QCoro::Task<> reportProgress(PageTask::Ticket ticket, Gate *first, Gate *second, QList<bool> *seen)
{
    co_await qCoro(first, &Gate::opened);
    seen->append(ticket.owner<QObject>() != nullptr);
    co_await qCoro(second, &Gate::opened);
    seen->append(ticket.current());
}

QCoro::Task<int> giveAtOnce(int value)
{
    co_return value;
}

// A page's state: what the work's results did to it.
class Page : public QObject {
public:
    PageTask work{this, QStringLiteral("Loading the page"), [this](bool on) { runningChanges << on; }};
    QList<int> results;
    QList<bool> runningChanges;
    QStringList failures;
};

} // namespace

// The one way pages start asynchronous work: results go only to the page
// and the run they belong to, and no exception is ever lost.
class TestCorePageTask : public QObject {
    Q_OBJECT

    QStringList m_log;

private slots:
    void init()
    {
        m_log.clear();
        setDebugLogObserver([this](const QString &line) { m_log << line; });
        ErrorSurface::instance()->clear();
    }
    void cleanup() { setDebugLogObserver({}); }

    void resultReachesTheLivingPage()
    {
        Page page;
        Gate gate;
        page.work.start(waitThenGive(&gate, 7), [&page](int value) { page.results << value; });
        QVERIFY(page.work.running());
        QCOMPARE(page.runningChanges, QList<bool>{true});
        open(gate);
        QCOMPARE(page.results, QList<int>{7});
        QVERIFY(!page.work.running());
        QCOMPARE(page.runningChanges, (QList<bool>{true, false}));
    }

    // Work that ends without waiting still goes busy and back, in order.
    void workThatEndsAtOnceSettles()
    {
        Page page;
        page.work.start(giveAtOnce(3), [&page](int value) { page.results << value; });
        QCOMPARE(page.results, QList<int>{3});
        QCOMPARE(page.runningChanges, (QList<bool>{true, false}));
    }

    void resultAfterThePageIsGoneIsDropped()
    {
        auto *page = new Page;
        QPointer<QObject> alive(page);
        Gate gate;
        bool called = false;
        page->work.start(waitThenGive(&gate, 1), [&called](int) { called = true; });
        delete page;
        QVERIFY(!alive);
        open(gate);
        QVERIFY(!called);
        QVERIFY(ErrorSurface::instance()->message().isEmpty());
    }

    // A refresh overtaken by a newer one: only the newer result counts, in
    // whichever order the answers come, and the page stays busy until the
    // newer one ends.
    void olderRunIsDroppedWhenANewerStarted_data()
    {
        QTest::addColumn<bool>("olderAnswersFirst");
        QTest::newRow("older answers first") << true;
        QTest::newRow("newer answers first") << false;
    }
    void olderRunIsDroppedWhenANewerStarted()
    {
        QFETCH(bool, olderAnswersFirst);
        Page page;
        Gate older;
        Gate newer;
        page.work.start(waitThenGive(&older, 1), [&page](int value) { page.results << value; });
        page.work.start(waitThenGive(&newer, 2), [&page](int value) { page.results << value; });
        if (olderAnswersFirst) {
            open(older);
            QVERIFY(page.work.running());
            open(newer);
        } else {
            open(newer);
            QVERIFY(!page.work.running());
            open(older);
        }
        QCOMPARE(page.results, QList<int>{2});
        QCOMPARE(page.runningChanges, (QList<bool>{true, false}));
    }

    // An exception nobody words reaches the error surface with its sentence
    // for a person, and the debug log with its detail.
    void exceptionReachesTheErrorSurface_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no answer") << 0 << "Could not reach the server. Check your connection and try again."
                                   << "Loading the page failed: Connection refused";
        QTest::newRow("unreadable answer") << 1 << "The server sent an answer that cannot be read."
                                           << "Loading the page failed: \"name\" is not a text";
        QTest::newRow("anything else") << 2 << "Something went wrong. Please try again."
                                       << "Loading the page failed: out of range";
    }
    void exceptionReachesTheErrorSurface()
    {
        QFETCH(int, which);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        const std::exception_ptr errors[]
            = {std::make_exception_ptr(TransportError(QStringLiteral("Connection refused"))),
                std::make_exception_ptr(KindError(QStringLiteral("\"name\" is not a text"))),
                std::make_exception_ptr(std::out_of_range("out of range"))};
        auto error = std::make_shared<std::exception_ptr>(errors[which]);

        Page page;
        Gate gate;
        QSignalSpy surfaced(ErrorSurface::instance(), &ErrorSurface::messageChanged);
        page.work.start(waitThenGive(&gate, 1, error), [&page](int value) { page.results << value; });
        open(gate);
        QVERIFY(page.results.isEmpty());
        QCOMPARE(ErrorSurface::instance()->message(), shown);
        QCOMPARE(surfaced.size(), 1);
        QCOMPARE(m_log, QStringList{logged});
        QCOMPARE(page.runningChanges, (QList<bool>{true, false}));
    }

    // A page that words the error itself gets it instead of the surface;
    // the log still has it.
    void pageWordsItsOwnError()
    {
        Page page;
        Gate gate;
        auto error = std::make_shared<std::exception_ptr>(
            std::make_exception_ptr(TransportError(QStringLiteral("Host unreachable"))));
        page.work.start(
            waitThenGive(&gate, 1, error), [](int) {},
            [&page](const UserError &failure) {
                page.failures << failure.userText();
                QCOMPARE(failure.kind(), UserError::Kind::Unreachable);
            });
        open(gate);
        QCOMPARE(page.failures, QStringList{"Could not reach the server. Check your connection and try again."});
        QVERIFY(ErrorSurface::instance()->message().isEmpty());
        QCOMPARE(m_log, QStringList{"Loading the page failed: Host unreachable"});
    }

    // A failure of a run nobody waits for any more is not shown, but it is
    // not lost either: the log says what happened.
    void staleFailureIsLoggedOnly()
    {
        auto *page = new Page;
        Gate gate;
        auto error = std::make_shared<std::exception_ptr>(
            std::make_exception_ptr(TransportError(QStringLiteral("Connection reset"))));
        page->work.start(waitThenGive(&gate, 1, error), [](int) {});
        delete page;
        open(gate);
        QVERIFY(ErrorSurface::instance()->message().isEmpty());
        QCOMPARE(m_log, QStringList{"Loading the page failed after its page moved on: Connection reset"});
    }

    // drop() makes every run so far stale and the page idle at once.
    void dropEndsTheWait()
    {
        Page page;
        Gate gate;
        page.work.start(waitThenGive(&gate, 5), [&page](int value) { page.results << value; });
        page.work.drop();
        QVERIFY(!page.work.running());
        open(gate);
        QVERIFY(page.results.isEmpty());
        QCOMPARE(page.runningChanges, (QList<bool>{true, false}));
    }

    // Work that shows progress reaches its page through the ticket while the
    // run is current, and not after.
    void ticketFollowsTheRun()
    {
        auto *page = new Page;
        Gate first;
        Gate second;
        QList<bool> seen;
        page->work.startTracked(
            [&](const PageTask::Ticket &ticket) { return reportProgress(ticket, &first, &second, &seen); }, [] {});
        open(first);
        delete page;
        open(second);
        QCOMPARE(seen, (QList<bool>{true, false}));
    }
};

QTEST_GUILESS_MAIN(TestCorePageTask)
#include "tst_core_page_task.moc"
