#include "atspi_client.h"
#include "await_result.h"
#include "sandbox_process.h"
#include "screen_reader_app.h"
#include "secure_store.h"
#include "top_level_windows.h"
#include "user.h"
#include "vrc_user.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <functional>

namespace {

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Roles of the things a person presses, ticks, chooses or types into.
// `parent` is the object that holds it, when known.
bool isControl(const Atspi::Node &node, const QString &role, const Atspi::Node &parent = {})
{
    static const QSet<QString> pressable{QStringLiteral("push button"), QStringLiteral("toggle button"),
        QStringLiteral("check box"), QStringLiteral("radio button"), QStringLiteral("switch"),
        QStringLiteral("combo box"), QStringLiteral("slider"), QStringLiteral("spin button"), QStringLiteral("link"),
        QStringLiteral("menu item"), QStringLiteral("check menu item"), QStringLiteral("radio menu item"),
        QStringLiteral("entry"), QStringLiteral("password text")};
    if (pressable.contains(role))
        return true;
    // The text inside a drop-down is typed into only when the drop-down
    // says it is editable; otherwise it shows the choice and is disabled.
    if (role == QStringLiteral("text"))
        return node.editable() && !(parent.role() == QStringLiteral("combo box") && !parent.editable());
    // A page reports itself as a tab too (Qt 6.4's Page); a tab that can be
    // pressed is a control.
    if (role == QStringLiteral("list item") || role == QStringLiteral("page tab"))
        return node.actionNames().contains(QStringLiteral("Press"));
    return false;
}

// One visit of the keyboard focus during a round of Tab presses.
struct Stop {
    Atspi::Node node;
    QString id;
    QString role;
    QString name;
    QRect rect;
    bool inRail = false;
    // Where the stop before this one lay when this one took the focus: a
    // list scrolls as the focus moves, so both are read at the same moment.
    QRect previousRect;
};

QString describe(const Stop &stop)
{
    return QStringLiteral("[%1] \"%2\" at %3,%4 %5x%6")
        .arg(stop.role, stop.name)
        .arg(stop.rect.x())
        .arg(stop.rect.y())
        .arg(stop.rect.width())
        .arg(stop.rect.height());
}

// Reading order, as a sighted user reads the page: rows from the top, and
// within a row from the left. Two objects share a row when either one's
// middle lies within the other's height.
bool readsBefore(const QRect &a, const QRect &b)
{
    const int tolerance = 4;
    const bool sameRow = (a.center().y() >= b.top() && a.center().y() <= b.bottom())
        || (b.center().y() >= a.top() && b.center().y() <= a.bottom());
    if (sameRow)
        return a.left() <= b.left() + tolerance;
    return a.center().y() < b.center().y();
}

} // namespace

// Walks every page a signed-in buyer and creator reach in the real executable
// and checks what a keyboard and screen-reader user meets there: every
// control has a role and a name, Tab reaches every enabled control, and the
// focus moves in reading order. Everything is read over AT-SPI and every key
// is a real key event on the window, so the test sees what such a user sees.
// Qt counts what lies outside the window (below a page's fold) as not
// showing: such controls are checked once Tab has scrolled them in, as
// stops of the round.
class TestAccessibilityAudit : public QObject {
    Q_OBJECT

    SandboxProcess m_sandbox;
    ScreenReaderApp m_app{m_sandbox};
    Atspi::Node m_root;
    unsigned long m_window = 0;

    Atspi::Node showing(const QString &name, const QString &role = {}) const
    {
        return m_root ? m_root.findShowing(name, role) : Atspi::Node();
    }

    // Depth first over what is showing only: hidden pages and closed
    // popups keep their objects, and a user meets none of them.
    using Visit = std::function<void(const Atspi::Node &node, int depth, const Atspi::Node &parent)>;
    void walkShowing(const Atspi::Node &node, int depth, const Visit &visit) const
    {
        for (const Atspi::Node &child : node.children()) {
            if (!child.showing())
                continue;
            visit(child, depth + 1, node);
            walkShowing(child, depth + 1, visit);
        }
    }

    // The object that has the keyboard focus. Qt marks each focus scope on
    // the way to it as focused too, so the deepest focused object wins.
    Atspi::Node focusedNode() const
    {
        Atspi::Node best;
        int bestDepth = -1;
        walkShowing(m_root, 0, [&](const Atspi::Node &node, int depth, const Atspi::Node &) {
            if (depth > bestDepth && node.focused()) {
                best = node;
                bestDepth = depth;
            }
        });
        return best;
    }

    // "role|name" as the rows write a node.
    static std::pair<QString, QString> split(const QString &spec)
    {
        return {spec.section(u'|', 0, 0), spec.section(u'|', 1)};
    }

    bool waitForEnabled(const QString &roleAndName, Atspi::Node *found = nullptr)
    {
        const auto [role, name] = split(roleAndName);
        Atspi::Node node;
        const bool ok = Atspi::waitUntil(
            [&] {
                node = showing(name, role);
                return node && node.enabled();
            },
            60000, 250);
        if (found)
            *found = node;
        return ok;
    }

    // Until nothing is loading and the node stays where it is between two
    // looks (a page that is pushed slides into place).
    bool waitUntilSettled(const Atspi::Node &landmark)
    {
        QRect last;
        return Atspi::waitUntil(
            [&] {
                const bool loading = showing(QStringLiteral("Refreshing"), QStringLiteral("progress bar"))
                    || showing(QStringLiteral("Loading"), QStringLiteral("progress bar"));
                const QRect now = landmark.extents();
                const bool still = !now.isEmpty() && now == last;
                last = now;
                return !loading && still;
            },
            60000, 300);
    }

    // The open dialog or sheet, if any: it holds the keyboard while it is
    // open (all of them are modal), so it is what a user meets.
    Atspi::Node openDialog() const
    {
        Atspi::Node found;
        walkShowing(m_root, 0, [&](const Atspi::Node &node, int, const Atspi::Node &) {
            if (node.role() == QStringLiteral("dialog"))
                found = node;
        });
        return found;
    }

    // Back to the rail and its pages, the way a user leaves dialogs (Escape)
    // and pushed pages.
    bool backToMainScreen()
    {
        return Atspi::waitUntil(
            [&] {
                if (openDialog()) {
                    TopLevelWindows::typeKey(m_window, QStringLiteral("Escape"));
                    return false;
                }
                if (showing(QStringLiteral("Navigation")))
                    return true;
                for (const QString &name : {QStringLiteral("Back"), QStringLiteral("Close")})
                    if (const Atspi::Node button = showing(name, QStringLiteral("push button"))) {
                        button.doAction(QStringLiteral("Press"));
                        break;
                    }
                return false;
            },
            30000, 500);
    }

    // A link opened from outside, as a browser opens it: a second start of
    // the executable hands it to the running one and ends.
    bool openLink(const QString &link)
    {
        QProcess second;
        second.setProcessEnvironment(m_app.environment());
        second.start(ScreenReaderApp::executable(), {link});
        if (!second.waitForFinished(60000)) {
            second.kill();
            second.waitForFinished(5000);
            return false;
        }
        return second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    }

    // QtTest cuts a long failure message short: the page's outline and
    // what the application printed follow it on their own.
    void printDiagnostics()
    {
        qInfo().noquote() << "--- application output ---\n" + QString::fromUtf8(m_app.printed());
        if (m_root)
            qInfo().noquote() << "--- the page's accessibility tree ---\n" + m_root.outline();
    }

private slots:
    void initTestCase()
    {
        const QString missing = m_app.missingPrerequisite();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString()));
        m_sandbox.useForApplication();

        // Both sign-ins as earlier sessions leave them in the keyring, so
        // the buyer's and the creator's pages are all there.
        VrcUser *buyer = VrcUser::instance();
        const auto login = awaitResult(buyer->login(text(demo::kPlainUsername), text(demo::kPlainPassword)));
        QVERIFY(!login.error && !login.factorKind && buyer->signedIn());
        QVERIFY(awaitResult(SecureStore::instance().contains(VrcUser::cookieKey)));
        User *creator = User::instance();
        QCOMPARE(awaitResult(creator->login(text(demo::kCreatorUsername), text(demo::kCreatorPassword))), 200);
        awaitResult(creator->save());
        QVERIFY(awaitResult(SecureStore::instance().contains(User::sessionKey)));

        QVERIFY2(m_app.start(), "the application never showed up on the accessibility bus");
        m_root = m_app.tree();
        // Both sides' destinations once the stored sessions are taken up.
        const bool bothSides
            = waitForEnabled(QStringLiteral("page tab|Upload")) && waitForEnabled(QStringLiteral("page tab|Avatars"));
        if (!bothSides)
            printDiagnostics();
        QVERIFY2(bothSides, "the destinations of both sign-ins never showed");
        QVERIFY(Atspi::waitUntil(
            [&] {
                const auto window = TopLevelWindows::findByTitle(ScreenReaderApp::name);
                m_window = window && window->viewable ? window->id : 0;
                return m_window != 0;
            },
            30000));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            printDiagnostics();
    }

    void cleanupTestCase()
    {
        if (m_app.close() != 0)
            m_app.stop();
        m_root = {};
        // The keyring is the session's own, but what the test left must not
        // meet a later test in it.
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
        awaitResult(SecureStore::instance().remove(User::sessionKey));
        QVERIFY(!awaitResult(SecureStore::instance().contains(VrcUser::cookieKey)));
        QVERIFY(!awaitResult(SecureStore::instance().contains(User::sessionKey)));
    }

    void page_data()
    {
        // How to get there from the rail, as "press role|name", "wait
        // role|name" or "link address"; then the node that tells the page is
        // there. Codes are those of the demo accounts (see sandbox/README.md).
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("landmark");
        // Controls that are disabled on arrival, as "role|name" (all of
        // them) or "role|name|count". Qt 6.4 does not tell a disabled Qt
        // Quick control over AT-SPI, and Tab rightly passes it by; the rows
        // say which, and the test checks that exactly those are passed by.
        QTest::addColumn<QStringList>("unavailable");

        const QString codes = QStringLiteral("press page tab|Codes");
        const QString avatars = QStringLiteral("press page tab|Avatars");
        const QString upload = QStringLiteral("press page tab|Upload");
        const QString profile = QStringLiteral("press page tab|Profile");
        const QString discovery = QStringLiteral("press page tab|Discovery");
        const QString options = QStringLiteral("press push button|Show options");
        const auto row = [](const char *name, const QStringList &steps, const char *landmark,
                             const QStringList &unavailable = {}) {
            QTest::newRow(name) << steps << QString::fromUtf8(landmark) << unavailable;
        };

        row("home", {QStringLiteral("press page tab|Home")}, "push button|Support me on Ko-fi");
        row("settings",
            {QStringLiteral("press page tab|Home"), QStringLiteral("wait push button|Support me on Ko-fi"),
                QStringLiteral("press push button|Settings")},
            "combo box|Brightness");
        row("discovery", {discovery}, "push button|Aurora Fox");
        row("discovery options", {discovery, QStringLiteral("wait push button|Aurora Fox"), options},
            "push button|Refresh avatars");
        row("upload", {upload}, "push button|Quest Kitsune");
        row("upload options", {upload, QStringLiteral("wait push button|Quest Kitsune"), options},
            "push button|Redeem code");
        // Until the terms are agreed to.
        row("publish",
            {upload, QStringLiteral("wait push button|Quest Kitsune"),
                QStringLiteral("press push button|Quest Kitsune")},
            "check box|You agree to Vrchats Terms of service", {QStringLiteral("push button|Start upload")});
        row("profile", {profile}, "push button|Creator Login");
        row("vrchat account",
            {profile, QStringLiteral("wait push button|VRC Login"), QStringLiteral("press push button|VRC Login")},
            "push button|Logout");
        row("creator account",
            {profile, QStringLiteral("wait push button|Creator Login"),
                QStringLiteral("press push button|Creator Login")},
            "push button|View Gumroad products");
        row("codes", {codes}, "push button|New Code");
        // Aurora Fox's codes: only the used one can be reset.
        row("listing codes",
            {codes, QStringLiteral("wait push button|New Code"), QStringLiteral("press push button|View")},
            "push button|Reset all codes", {QStringLiteral("push button|Reset|3")});
        // Its newest code, unused: "Use" and not "Reset".
        row("code lookup",
            {codes, QStringLiteral("wait push button|New Code"), QStringLiteral("press push button|View"),
                QStringLiteral("wait push button|Reset all codes"), QStringLiteral("press push button|View")},
            "push button|Use", {QStringLiteral("push button|Reset")});
        row("avatars", {avatars}, "push button|Prepare SDK");
        row("avatars options", {avatars, QStringLiteral("wait push button|Prepare SDK"), options},
            "push button|Create avatar");
        row("redeem sheet",
            {upload, QStringLiteral("wait push button|Quest Kitsune"), options,
                QStringLiteral("press push button|Redeem code")},
            "push button|Redeem");
        row("create avatar dialog",
            {avatars, QStringLiteral("wait push button|Prepare SDK"), options,
                QStringLiteral("press push button|Create avatar")},
            "push button|No");
        row("sdk help dialog",
            {avatars, QStringLiteral("wait push button|Prepare SDK"), QStringLiteral("press push button|SDK Help")},
            "push button|Manually download Vovaredu SDK");
        row("avatar edit", {avatars, QStringLiteral("wait push button|Edit"), QStringLiteral("press push button|Edit")},
            "push button|Save avatar details");
        // A link from outside, handed to the running instance.
        row("quick upload", {QStringLiteral("link vovaredu://open/upload/") + text(demo::kAndroidFreeCode)},
            "push button|Redeem and upload");
    }

    void page()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, landmark);
        QFETCH(QStringList, unavailable);

        QVERIFY2(backToMainScreen(), "cannot leave the pages opened before");
        for (const QString &step : steps) {
            const QString kind = step.section(u' ', 0, 0);
            const QString what = step.section(u' ', 1);
            if (kind == QStringLiteral("link")) {
                QVERIFY2(openLink(what), qPrintable(what));
                continue;
            }
            Atspi::Node node;
            QVERIFY2(waitForEnabled(what, &node), qPrintable(QStringLiteral("no enabled %1").arg(what)));
            if (kind == QStringLiteral("press")) {
                QString error;
                const bool pressed = node.actionNames().contains(QStringLiteral("Press"))
                    ? node.doAction(QStringLiteral("Press"), &error)
                    : node.doFirstAction(&error);
                QVERIFY2(pressed, qPrintable(what + QStringLiteral(": ") + error));
            }
        }
        Atspi::Node mark;
        QVERIFY2(waitForEnabled(landmark, &mark), qPrintable(QStringLiteral("no enabled %1").arg(landmark)));
        QVERIFY2(waitUntilSettled(mark), "the page does not settle");

        // Every control in sight, and that each says what it is.
        const Atspi::Node dialog = openDialog();
        const Atspi::Node scope = dialog ? dialog : m_root;
        QList<Atspi::Node> controls;
        QStringList unnamed;
        walkShowing(scope, 0, [&](const Atspi::Node &node, int, const Atspi::Node &parent) {
            const QString role = node.role();
            if (!isControl(node, role, parent))
                return;
            controls << node;
            if (role.isEmpty() || node.name().trimmed().isEmpty()) {
                const QRect at = node.extents();
                unnamed << QStringLiteral("[%1] at %2,%3 %4x%5")
                               .arg(role)
                               .arg(at.x())
                               .arg(at.y())
                               .arg(at.width())
                               .arg(at.height());
            }
        });
        QVERIFY2(!controls.isEmpty(), "no controls at all");
        QVERIFY2(
            unnamed.isEmpty(), qPrintable(QStringLiteral("controls without a name:\n  %1").arg(unnamed.join(u"\n  "))));

        // Tab around the page (or the open dialog) once. The rail, when
        // there is one, is a block of its own beside the page.
        QHash<QString, Atspi::Node> expected;
        for (const Atspi::Node &node : controls)
            if (node.enabled())
                expected.insert(node.id(), node);
        const Atspi::Node rail
            = dialog ? Atspi::Node() : showing(QStringLiteral("Navigation"), QStringLiteral("page tab list"));
        const QRect railRect = rail ? rail.extents() : QRect();

        QList<Stop> round;
        Atspi::Node current = focusedNode();
        const int bound = 2 * int(expected.size()) + 10;
        bool closed = false;
        for (int press = 0; press < bound && !closed; ++press) {
            const QString before = current.id();
            QVERIFY2(
                TopLevelWindows::typeKey(m_window, QStringLiteral("Tab")), "the X server takes no XTest key events");
            // The key goes through the X server and the application's event
            // loop; the focus has moved once the tree says so.
            const bool moved = Atspi::waitUntil(
                [&] {
                    current = focusedNode();
                    return current && current.id() != before;
                },
                10000, 50);
            QVERIFY2(moved,
                qPrintable(QStringLiteral("Tab does not move the focus on from %1 (after %2 presses)")
                               .arg(round.isEmpty() ? QStringLiteral("where it starts") : describe(round.last()))
                               .arg(press + 1)));
            Stop stop;
            stop.node = current;
            stop.id = current.id();
            stop.role = current.role();
            stop.name = current.name();
            stop.rect = current.extents();
            stop.inRail = railRect.contains(stop.rect.center());
            if (!round.isEmpty())
                stop.previousRect = round.last().node.extents();
            if (!round.isEmpty() && stop.id == round.first().id) {
                // Back at the start: the step into it closes the round.
                round.first().previousRect = stop.previousRect;
                round.first().rect = stop.rect;
                closed = true;
            } else {
                round << stop;
            }
        }
        QStringList visited;
        for (const Stop &stop : round)
            visited << describe(stop);
        const QString order = QStringLiteral("Tab order:\n  ") + visited.join(u"\n  ");
        qInfo().noquote() << order;
        QVERIFY2(closed,
            qPrintable(QStringLiteral("Tab did not come round to the first control within %1 presses").arg(bound)));

        // Every enabled control is on the way, and every stop is a control
        // a screen reader can name.
        QStringList missing, strange, outside;
        // Everything the dialog holds, shown or scrolled away.
        QSet<QString> inDialog;
        if (dialog)
            for (const Atspi::Node &node : dialog.findAll([](const Atspi::Node &) { return true; }))
                inDialog.insert(node.id());
        for (const Stop &stop : round) {
            expected.remove(stop.id);
            // Read-only text (a key shown on focus) may take the focus too.
            const bool control = isControl(stop.node, stop.role) || stop.role == QStringLiteral("text");
            if (!control || stop.name.trimmed().isEmpty())
                strange << describe(stop);
            if (dialog && !inDialog.contains(stop.id))
                outside << describe(stop);
        }
        // Those the row names as disabled: exactly so many are passed by.
        for (const QString &entry : unavailable) {
            const QString role = entry.section(u'|', 0, 0);
            const QString name = entry.section(u'|', 1, 1);
            const auto matches = [&](const Atspi::Node &node) { return node.role() == role && node.name() == name; };
            const qsizetype all = std::count_if(controls.begin(), controls.end(), matches);
            const qsizetype wanted = entry.count(u'|') > 1 ? entry.section(u'|', 2).toInt() : all;
            qsizetype passedBy = 0;
            for (auto it = expected.begin(); it != expected.end();) {
                if (matches(it.value())) {
                    ++passedBy;
                    it = expected.erase(it);
                } else {
                    ++it;
                }
            }
            QVERIFY2(all > 0 && passedBy == wanted,
                qPrintable(QStringLiteral("%1: %2 of %3 passed by, %4 expected")
                               .arg(entry)
                               .arg(passedBy)
                               .arg(all)
                               .arg(wanted)));
        }
        for (const Atspi::Node &node : std::as_const(expected)) {
            const Stop shape{node, node.id(), node.role(), node.name(), node.extents(), false, {}};
            missing << describe(shape);
        }
        QVERIFY2(
            missing.isEmpty(), qPrintable(QStringLiteral("not reached with Tab:\n  %1").arg(missing.join(u"\n  "))));
        QVERIFY2(outside.isEmpty(),
            qPrintable(QStringLiteral("Tab leaves the open dialog for:\n  %1").arg(outside.join(u"\n  "))));
        QVERIFY2(strange.isEmpty(),
            qPrintable(QStringLiteral("Tab stops on what is no named control:\n  %1").arg(strange.join(u"\n  "))));

        // Reading order. The rail and the page are each one unbroken run of
        // the round; within a run every step goes forward. A page alone may
        // step back once: where the round wraps from its end to its start.
        int blockChanges = 0;
        QStringList backwards;
        const bool twoBlocks = std::any_of(round.begin(), round.end(), [](const Stop &s) { return s.inRail; })
            && std::any_of(round.begin(), round.end(), [](const Stop &s) { return !s.inRail; });
        for (qsizetype i = 0; i < round.size(); ++i) {
            const Stop &from = round[(i + round.size() - 1) % round.size()];
            const Stop &to = round[i];
            if (from.inRail != to.inRail) {
                ++blockChanges;
                continue;
            }
            // A stop that has gone meanwhile (a reused list cell) says nothing.
            if (to.previousRect.isEmpty() || to.rect.isEmpty())
                continue;
            if (!readsBefore(to.previousRect, to.rect))
                backwards << describe(from) + QStringLiteral("  ->  ") + describe(to);
        }
        if (twoBlocks) {
            QVERIFY2(blockChanges == 2,
                qPrintable(
                    QStringLiteral("the focus leaves the rail or the page %1 times in one round").arg(blockChanges)));
            QVERIFY2(backwards.isEmpty(),
                qPrintable(QStringLiteral("Tab goes against reading order:\n  %1").arg(backwards.join(u"\n  "))));
        } else {
            QVERIFY2(backwards.size() <= 1,
                qPrintable(QStringLiteral("Tab goes against reading order:\n  %1").arg(backwards.join(u"\n  "))));
        }
    }
};

int main(int argc, char *argv[])
{
    // Only the application under test draws on the display, and only it is
    // on the accessibility bus.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestAccessibilityAudit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility_audit.moc"
