#include "app_fixture.h"
#include "debug_log.h"
#include "error_surface.h"
#include "net_errors.h"
#include "secure_store.h"
#include "settings.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

// The one error surface of the window: its queue, and the snackbar at the
// bottom of the real application root that shows it.
class TestCoreErrorSurface : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> m_app;

    ErrorSurface *surface() const { return ErrorSurface::instance(); }
    QQuickItem *snackbar() const { return m_app->find(QStringLiteral("errorSnackbar")); }
    bool snackbarShown() const { return snackbar() && snackbar()->isVisible() && snackbar()->opacity() > 0.99; }
    QString accessibleName(QQuickItem *item) const
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface ? iface->text(QAccessible::Name) : QString();
    }

private slots:
    void init()
    {
        surface()->clear();
        m_app = std::make_unique<AppFixture>();
        QVERIFY(m_app->start());
    }
    void cleanup()
    {
        m_app.reset();
        surface()->clear();
    }

    // One at a time, in order; the same sentence twice in a row is said once.
    void queueShowsOneAtATime()
    {
        QSignalSpy changed(surface(), &ErrorSurface::messageChanged);
        surface()->show(QStringLiteral("First"));
        surface()->show(QStringLiteral("First"));
        surface()->show(QStringLiteral("Second"));
        surface()->show(QStringLiteral("Second"));
        surface()->show(QStringLiteral("Third"));
        surface()->show(QString());
        QCOMPARE(surface()->message(), QStringLiteral("First"));
        QCOMPARE(surface()->waiting(), (QList<QString>{"Second", "Third"}));
        surface()->dismiss();
        QCOMPARE(surface()->message(), QStringLiteral("Second"));
        surface()->dismiss();
        surface()->dismiss();
        QVERIFY(surface()->message().isEmpty());
        surface()->dismiss();
        QCOMPARE(changed.size(), 4);
    }

    // A flood of different errors keeps the newest ones.
    void queueIsBounded()
    {
        surface()->show(QStringLiteral("shown"));
        for (int i = 0; i < ErrorSurface::maxWaiting + 3; ++i)
            surface()->show(QStringLiteral("error %1").arg(i));
        QCOMPARE(surface()->waiting().size(), ErrorSurface::maxWaiting);
        QCOMPARE(surface()->waiting().last(), QStringLiteral("error %1").arg(ErrorSurface::maxWaiting + 2));
        QCOMPARE(surface()->waiting().first(), QStringLiteral("error 3"));
    }

    // A report shows the sentence for a person and logs the detail.
    void reportShowsTheSentenceAndLogsTheDetail()
    {
        QStringList log;
        setDebugLogObserver([&log](const QString &line) { log << line; });
        surface()->report(TransportError(QStringLiteral("Connection refused")), u"Reloading the codes");
        setDebugLogObserver({});
        QCOMPARE(
            surface()->message(), QStringLiteral("Could not reach the server. Check your connection and try again."));
        QCOMPARE(log, QStringList{QStringLiteral("Reloading the codes failed: Connection refused")});
    }

    // The snackbar shows the message as plain text, is an alert for screen
    // readers, goes with its close button and after its time.
    void snackbarShowsTheQueue()
    {
        // Nothing of it shows before the first message.
        QVERIFY(!snackbarShown());
        surface()->show(QStringLiteral("<b>Not bold</b> & plain"));
        surface()->show(QStringLiteral("Next"));
        QTRY_VERIFY(snackbarShown());
        QQuickItem *text = m_app->find(QStringLiteral("errorSnackbarText"));
        QCOMPARE(text->property("text").toString(), QStringLiteral("<b>Not bold</b> & plain"));
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(accessibleName(snackbar()), QStringLiteral("<b>Not bold</b> & plain"));
        QCOMPARE(QAccessible::queryAccessibleInterface(snackbar())->role(), QAccessible::AlertMessage);
        // At the bottom of the window, inside it.
        const QRectF box = snackbar()->mapRectToScene(snackbar()->boundingRect());
        QVERIFY(box.bottom() <= m_app->view().height());
        QVERIFY(box.bottom() >= m_app->view().height() - 40);

        QQuickItem *close = AppFixture::findByAccessibleName(snackbar(), QStringLiteral("Dismiss"));
        QVERIFY(close);
        m_app->click(close);
        QTRY_COMPARE(text->property("text").toString(), QStringLiteral("Next"));

        // Its time runs out by itself.
        QQmlProperty::write(snackbar(), QStringLiteral("duration"), 200);
        surface()->show(QStringLiteral("Last"));
        m_app->click(close);
        QTRY_COMPARE(text->property("text").toString(), QStringLiteral("Last"));
        // The time stands still while the pointer rests on the bar.
        QTest::mouseMove(&m_app->view(), QPoint(5, 5));
        QTRY_VERIFY(!snackbar()->isVisible());
        QVERIFY(surface()->message().isEmpty());
    }

    // A store that cannot be used is said once, at the top of the window,
    // until dismissed; a store that works shows nothing of it.
    void storeProblemBanner()
    {
        QVERIFY(!m_app->findByAccessibleName(m_app->view().contentItem(), QStringLiteral("Dismiss")));
        m_app.reset();
        m_app = std::make_unique<AppFixture>();
        m_app->store().failWith = StoreError::Kind::NoBackend;
        QVERIFY(m_app->start());
        QTRY_VERIFY(!Settings::instance()->storeProblem().isEmpty());
        const QString expected = QStringLiteral("Settings and sign-ins cannot be kept on this computer. ")
            + Settings::instance()->storeProblem();
        QQuickItem *banner = nullptr;
        QTRY_VERIFY((banner = AppFixture::findByAccessibleName(m_app->view().contentItem(), expected)));
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(banner)->role(), QAccessible::AlertMessage);
        const QRectF box = banner->mapRectToScene(banner->boundingRect());
        QVERIFY(box.top() >= 0 && box.top() <= 40);

        QQuickItem *dismiss = AppFixture::findByAccessibleName(banner, QStringLiteral("Dismiss"));
        QVERIFY(dismiss);
        m_app->click(dismiss);
        QTRY_VERIFY(!banner->isVisible());
    }
};

QTEST_MAIN(TestCoreErrorSurface)
#include "tst_core_error_surface.moc"
