#include "avatar_codes_state.h"
#include "avatars_screen_state.h"
#include "await_result.h"
#include "code_link_state.h"
#include "codes_screen_state.h"
#include "deep_link_receiver.h"
#include "error_surface.h"
#include "global_theme.h"
#include "sandboxed_app_test.h"
#include "secure_store.h"
#include "settings.h"
#include "unity_model.h"
#include "uploading_screen_state.h"
#include "user.h"
#include "vrc_code.h"
#include "vrc_code_state.h"
#include "vrc_user.h"

#include <QAccessible>
#include <QDir>
#include <QFontInfo>
#include <QMutex>
#include <QQmlProperty>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <optional>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

namespace {

// Warnings the QML engine printed (they name a qrc: file), collected while
// the previous handler still prints everything.
QMutex warningsLock;
QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type >= QtWarningMsg && message.contains(u"qrc:/")) {
        QMutexLocker lock(&warningsLock);
        qmlWarnings << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

bool visibleInTree(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() <= 0)
            return false;
    return true;
}

// What a person would see as broken in any shown item below `from`: text
// drawn in another font than the bundled one, an icon that did not load.
void findFaults(QQuickItem *from, QStringList &faults, QStringList &elided)
{
    for (QQuickItem *item : from->childItems()) {
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
            const QString shown = item->property("text").toString();
            if (!shown.trimmed().isEmpty() && item->width() > 0) {
                const QString family = QFontInfo(item->property("font").value<QFont>()).family();
                if (!family.startsWith(u"Montserrat"))
                    faults << QStringLiteral("\"%1\" in %2").arg(shown.left(30), family);
                if (item->property("truncated").toBool())
                    elided << shown.left(30);
            }
        } else if (item->inherits("QQuickImageBase")) {
            // A named icon (or picture) that is not Ready is a blank square.
            const QUrl source = item->property("source").toUrl();
            const int status = item->property("status").toInt();
            if (!source.isEmpty() && source.scheme() == u"qrc" && status != 1 /* Ready */)
                faults << QStringLiteral("image %1 status %2").arg(source.toString()).arg(status);
        }
        findFaults(item, faults, elided);
    }
}

// Text that a clipping item other than a scrolling list cuts off: a list
// cuts what scrolls out of it on purpose, a box around text never should.
void findCutText(QQuickItem *from, std::optional<QRectF> clip, QStringList &faults)
{
    for (QQuickItem *item : from->childItems()) {
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        const QRectF shape = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        std::optional<QRectF> inner = clip;
        if (item->inherits("QQuickFlickable"))
            continue; // what scrolls is checked by the pages' own tests
        if (item->clip())
            inner = clip ? clip->intersected(shape) : shape;
        if (inner && (item->inherits("QQuickText") || item->inherits("QQuickTextInput"))
            && !item->property("text").toString().trimmed().isEmpty() && item->width() > 0
            && !inner->adjusted(-1, -1, 1, 1).contains(shape))
            faults << QStringLiteral("\"%1\" is cut off").arg(item->property("text").toString().left(30));
        findCutText(item, inner, faults);
    }
}

// Every shown popup (dialog, sheet) in the window's overlay has a size, and
// what it holds that a screen reader would name lies on it, not beside it.
void findStrayPopups(QQuickItem *root, QStringList &faults)
{
    QQuickItem *overlay = nullptr;
    for (QQuickItem *child : root->childItems())
        if (child->inherits("QQuickOverlay"))
            overlay = child;
    if (!overlay)
        return;
    for (QQuickItem *popup : overlay->childItems()) {
        if (!popup->inherits("QQuickPopupItem") || !visibleInTree(popup))
            continue;
        const QRectF area = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height())).adjusted(-1, -1, 1, 1);
        if (popup->width() < 1 || popup->height() < 1)
            faults << QStringLiteral("a popup laid out %1x%2").arg(popup->width()).arg(popup->height());
        QList<QQuickItem *> pending = popup->childItems();
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            if (!item->isVisible() || item->opacity() <= 0)
                continue;
            pending << item->childItems();
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
            const QString name = iface ? iface->text(QAccessible::Name) : QString();
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (!name.isEmpty() && item->width() > 0 && !area.contains(centre))
                faults << QStringLiteral("\"%1\" lies outside its popup").arg(name.left(30));
        }
    }
}

} // namespace

// Every page, sheet and dialog of the application in the real window
// against the stand-in servers, in both brightnesses: each is the page
// expected, finished loading, drawn without QML warnings, in Montserrat, with
// its icons, its dialogs and sheets around what they hold, and saved as
// <page>-<light|dark>.png in VESK_SCREENSHOT_DIR (default: "gallery" in the
// working folder) for a person to compare the Windows build's pictures with
// the Linux build's.
class TestPageGallery : public SandboxedAppTest {
    Q_OBJECT

    bool m_dark = false;

    QQuickItem *top() const { return m_app->topPage(); }
    QQuickItem *onTop(const QString &name) const { return AppFixture::findByAccessibleName(top(), name); }
    QQuickItem *inWindow(const QString &name) const { return m_app->findInWindow(name); }
    QQuickItem *rail() const { return m_app->find(QStringLiteral("navigationRail")); }
    bool stackSettled() const { return !QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool(); }

    void settle()
    {
        QTRY_VERIFY(stackSettled());
        // Cross-fades, sheets sliding in, refresh indicators folding away.
        QTest::qWait(700);
    }

    void go(const QString &destination)
    {
        QQuickItem *item = nullptr;
        QTRY_VERIFY2((item = AppFixture::findByAccessibleName(rail(), destination)), qPrintable(destination));
        // New destinations are laid out a frame after they are made.
        QTest::qWait(100);
        click(item);
    }

    void type(QQuickItem *field, const QString &value)
    {
        QVERIFY(field);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        m_app->typeText(value);
    }

    // Checks what the window shows and saves it; `expected` must be shown
    // somewhere in the window.
    void shoot(const QString &name, const QString &expected)
    {
        QQuickItem *key = inWindow(expected);
        QVERIFY2(key && visibleInTree(key), qPrintable(name + QStringLiteral(": no \"") + expected + u'"'));

        QStringList faults;
        QStringList elided;
        findFaults(m_app->view().contentItem(), faults, elided);
        findStrayPopups(m_app->view().contentItem(), faults);
        findCutText(m_app->view().contentItem(), std::nullopt, faults);
        QVERIFY2(faults.isEmpty(), qPrintable(name + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
        {
            QMutexLocker lock(&warningsLock);
            QVERIFY2(qmlWarnings.isEmpty(), qPrintable(name + QStringLiteral(": ") + qmlWarnings.join(u'\n')));
        }
        if (!elided.isEmpty())
            qInfo().noquote() << name << "elides:" << elided.join(QStringLiteral(" | "));

        const QImage shot = m_app->view().grabWindow();
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), m_app->view().size() * m_app->view().devicePixelRatio());
        QString dir = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::current().filePath(QStringLiteral("gallery"));
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(shot.save(QStringLiteral("%1/%2-%3.png").arg(dir, name, m_dark ? u"dark" : u"light")));
    }

    void signInBuyer()
    {
        signInDemoBuyer();
        VrcUser::instance()->setLoaded();
    }

    void openProfile()
    {
        go(QStringLiteral("Profile"));
        QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("profileScreen"))));
        settle();
    }

    void openVrcSignIn()
    {
        openProfile();
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("VRC Login")));
        QTRY_COMPARE(top()->objectName(), QStringLiteral("profileUserScreen"));
        settle();
    }

    QQuickItem *avatarsPage() const { return m_app->find(QStringLiteral("avatarsScreen")); }

    void openAvatars(bool withListings = true)
    {
        signInDemoCreator();
        go(QStringLiteral("Avatars"));
        QTRY_VERIFY(AppFixture::shown(avatarsPage()));
        auto *state = avatarsPage()->findChild<AvatarsScreenState *>();
        QVERIFY(state);
        QTRY_VERIFY(!state->model()->loading());
        if (withListings)
            QTRY_VERIFY(AppFixture::findByAccessibleName(avatarsPage(), QStringLiteral("Edit")));
        settle();
    }

    QQuickItem *codesPage() const { return m_app->find(QStringLiteral("codesScreen")); }

    void openCodes(bool withListings = true)
    {
        signInDemoCreator();
        go(QStringLiteral("Codes"));
        QTRY_VERIFY(AppFixture::shown(codesPage()));
        auto *state = codesPage()->findChild<CodesScreenState *>();
        QVERIFY(state);
        QTRY_VERIFY(!state->model()->loading());
        if (withListings)
            QTRY_VERIFY(AppFixture::findByAccessibleName(codesPage(), QStringLiteral("Aurora Fox")));
        settle();
    }

    void openListingCodes(const QString &listing)
    {
        QQuickItem *card = AppFixture::findByAccessibleName(codesPage(), listing);
        QVERIFY(card);
        click(AppFixture::findByAccessibleName(card, QStringLiteral("View")));
        QTRY_COMPARE(top()->objectName(), QStringLiteral("avatarCodesScreen"));
        auto *state = top()->findChild<AvatarCodesState *>();
        QVERIFY(state);
        QTRY_VERIFY_WITH_TIMEOUT(!state->model()->loading(), 30000);
        settle();
    }

    void openPopup(QObject *popup)
    {
        QVERIFY(popup);
        QVERIFY(QMetaObject::invokeMethod(popup, "open"));
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::qWait(400);
    }

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(collectWarnings);
        startSandbox();
    }

    void cleanupTestCase()
    {
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
        qInstallMessageHandler(previousHandler);
    }

    void init()
    {
        QFETCH_GLOBAL(bool, dark);
        m_dark = dark;
        QVERIFY(m_sandbox.reset());
        VrcUser::instance()->resetForTest();
        User::instance()->resetForTest();
        VrcCodeState::instance()->setCodes({});
        UnityModel::resetForTest();
        ErrorSurface::instance()->clear();
        {
            QMutexLocker lock(&warningsLock);
            qmlWarnings.clear();
        }
        m_app = std::make_unique<AppFixture>();
        m_app->store().values.insert(Settings::brightnessKey, dark ? QStringLiteral("0") : QStringLiteral("1"));
        QVERIFY(m_app->start());
        QCOMPARE(GlobalTheme::instance()->property("dark").toBool(), dark);
    }

    void cleanup()
    {
        m_app.reset();
        VrcUser::instance()->resetForTest();
        User::instance()->resetForTest();
        UnityModel::resetForTest();
        ErrorSurface::instance()->clear();
        DeepLinkReceiver::instance()->unsubscribe();
    }

    void home()
    {
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = m_app->find(QStringLiteral("homeScreen"))));
        QTRY_VERIFY(page->findChild<QObject *>(QStringLiteral("homeState"))->property("versionChecked").toBool());
        settle();
        shoot(QStringLiteral("home"), QStringLiteral("Support me on Ko-fi"));

        // The error snackbar at the foot of the page.
        ErrorSurface::instance()->show(
            QStringLiteral("Could not reach the server. Check your connection and try again."));
        QQuickItem *snackbar = m_app->find(QStringLiteral("errorSnackbar"));
        QTRY_VERIFY(snackbar && snackbar->isVisible() && snackbar->opacity() > 0.99);
        shoot(QStringLiteral("snackbar"), QStringLiteral("Dismiss"));
    }

    void settings()
    {
        click(AppFixture::findByAccessibleName(m_app->find(QStringLiteral("homeScreen")), QStringLiteral("Settings")));
        QTRY_COMPARE(top()->objectName(), QStringLiteral("settingsScreen"));
        settle();
        shoot(QStringLiteral("settings"), QStringLiteral("Brightness"));
    }

    void signInPages()
    {
        openProfile();
        shoot(QStringLiteral("profile"), QStringLiteral("Creator Login"));
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("VRC Login")));
        QTRY_COMPARE(top()->objectName(), QStringLiteral("profileUserScreen"));
        settle();
        shoot(QStringLiteral("vrc-sign-in"), QStringLiteral("Username or email"));

        // A refused password, said under the fields.
        type(onTop(QStringLiteral("Username or email")), text(demo::kPlainUsername));
        type(onTop(QStringLiteral("Password")), QStringLiteral("wrong-pass"));
        click(onTop(QStringLiteral("Login")));
        QTRY_VERIFY(
            onTop(QStringLiteral("Login"))->isEnabled() && !m_sandbox.requestsUnder(u"/api/1/auth/user").isEmpty());
        settle();
        shoot(QStringLiteral("vrc-sign-in-refused"), QStringLiteral("Login"));
    }

    void secondFactor_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::newRow("email") << text(demo::kEmailUsername) << text(demo::kEmailPassword)
                               << QStringLiteral("second-factor-email");
        QTest::newRow("app") << text(demo::kTotpUsername) << text(demo::kTotpPassword)
                             << QStringLiteral("second-factor-app");
    }
    void secondFactor()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, name);
        openVrcSignIn();
        type(onTop(QStringLiteral("Username or email")), username);
        type(onTop(QStringLiteral("Password")), password);
        click(onTop(QStringLiteral("Login")));
        QTRY_VERIFY(inWindow(QStringLiteral("Vrc Verification")));
        QTRY_VERIFY(inWindow(QStringLiteral("Verify")));
        settle();
        shoot(name, QStringLiteral("Code"));
    }

    void signedInProfile()
    {
        signInBuyer();
        openVrcSignIn();
        QTRY_VERIFY(onTop(QStringLiteral("Logged in as: ") + text(demo::kPlainDisplayName)));
        settle();
        shoot(QStringLiteral("vrc-profile"), QStringLiteral("Logout"));
    }

    void discovery()
    {
        go(QStringLiteral("Discovery"));
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = m_app->find(QStringLiteral("discoveryScreen"))));
        for (const QString &name : {QStringLiteral("Aurora Fox"), QStringLiteral("Nebula Dragon")}) {
            QQuickItem *card = nullptr;
            QTRY_VERIFY((card = AppFixture::findByAccessibleName(page, name)));
            auto *image = card->findChild<QQuickItem *>(QStringLiteral("avatarImage"));
            QVERIFY(image);
            QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Ready */, 15000);
        }
        QTRY_VERIFY(!m_app->find(QStringLiteral("discoveryRefresh"))->property("refreshing").toBool());
        settle();
        shoot(QStringLiteral("discovery"), QStringLiteral("Moss Golem"));
        click(AppFixture::findByAccessibleName(page, QStringLiteral("Show options")));
        QTRY_VERIFY(AppFixture::findByAccessibleName(page, QStringLiteral("Toggle shuffle")));
        QTest::qWait(400);
        shoot(QStringLiteral("discovery-options"), QStringLiteral("Toggle shuffle"));
    }

    void upload()
    {
        signInBuyer();
        go(QStringLiteral("Upload"));
        QQuickItem *page = nullptr;
        QTRY_VERIFY(AppFixture::shown(page = m_app->find(QStringLiteral("uploadScreen"))));
        QTRY_VERIFY(!VrcCodeState::instance()->codes().isEmpty());
        QTRY_VERIFY(!m_app->find(QStringLiteral("uploadRefresh"))->property("refreshing").toBool());
        settle();
        shoot(QStringLiteral("upload"), QStringLiteral("Nebula Dragon"));

        QQuickItem *options = m_app->find(QStringLiteral("uploadOptions"));
        QVERIFY(options);
        click(qvariant_cast<QQuickItem *>(QQmlProperty::read(options, QStringLiteral("mainButton"))));
        QQuickItem *redeem = nullptr;
        QTRY_VERIFY((redeem = AppFixture::findByAccessibleName(options, QStringLiteral("Redeem code")))
            && AppFixture::shown(redeem));
        QTest::qWait(400);
        shoot(QStringLiteral("upload-options"), QStringLiteral("Redeem code"));
        click(redeem);
        QObject *sheet = page->findChild<QObject *>(QStringLiteral("redeemSheet"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTest::qWait(400);
        shoot(QStringLiteral("upload-redeem"), QStringLiteral("Redeem"));
    }

    void uploadEmpty()
    {
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/codes"}, {"status", 200}, {"body", "[]"},
            {"content_type", "application/json"}}));
        signInBuyer();
        go(QStringLiteral("Upload"));
        QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("noCodes"))));
        settle();
        shoot(QStringLiteral("upload-empty"), QStringLiteral("No codes!"));
    }

    void publish()
    {
        signInBuyer();
        go(QStringLiteral("Upload"));
        QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("uploadScreen"))));
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = AppFixture::findByAccessibleName(
                         m_app->find(QStringLiteral("uploadScreen")), QStringLiteral("Nebula Dragon"))));
        settle();
        click(card);
        QTRY_COMPARE(top()->objectName(), QStringLiteral("publishScreen"));
        auto *link = top()->findChild<CodeLinkState *>();
        QVERIFY(link);
        QTRY_VERIFY(!link->loading());
        settle();
        shoot(QStringLiteral("publish"), QStringLiteral("Start upload"));
    }

    void uploading_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("in progress") << false;
        QTest::newRow("failed") << true;
    }
    void uploading()
    {
        QFETCH(bool, fails);
        // The bundle's upload hangs, so the progress is seen; or the avatar
        // is refused, so the page shows why and the way out.
        if (fails)
            QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/api/1/avatars"}, {"status", 500},
                {"body", "{}"}, {"content_type", "application/json"}}));
        else
            QVERIFY(m_sandbox.addFault({{"method", "PUT"}, {"target", "/storage/"}, {"match", "prefix"},
                {"status", 500}, {"body", "{}"}, {"stall_ms", 8000}}));
        signInBuyer();
        VrcCodeState::instance()->setCodes(awaitResult(VrcCode::myCodes()));
        QVariant opened;
        QVERIFY(QMetaObject::invokeMethod(m_app->root(), "openUploadPage", Q_RETURN_ARG(QVariant, opened),
            Q_ARG(QVariant, QStringLiteral("Aurora Fox")), Q_ARG(QVariant, demo::kPcListing),
            Q_ARG(QVariant, text(demo::kPcRedeemedCode))));
        auto *page = qobject_cast<QQuickItem *>(opened.value<QObject *>());
        QVERIFY(page);
        auto *state = page->findChild<UploadingScreenState *>();
        QVERIFY(state);
        if (fails) {
            QTRY_VERIFY_WITH_TIMEOUT(inWindow(QStringLiteral("Exit")), 30000);
            settle();
            shoot(QStringLiteral("uploading-failed"), QStringLiteral("Failed to create avatar"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(state->statusText().startsWith(u"Uploading"), 20000);
            QTest::qWait(700);
            QVERIFY(state->statusText().startsWith(u"Uploading"));
            shoot(QStringLiteral("uploading"), QStringLiteral("Uploading Aurora Fox"));
        }
    }

    void linkUpload_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("found") << text(demo::kMultiFreeCode) << QStringLiteral("link-upload")
                               << QStringLiteral("Redeem and upload");
        QTest::newRow("unknown") << QStringLiteral("NO-SUCH-CODE") << QStringLiteral("link-upload-failed")
                                 << QStringLiteral("Failed to obtain avatar details");
    }
    void linkUpload()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        signInBuyer();
        QVERIFY(DeepLinkReceiver::instance()->deliver(QStringLiteral("vovaredu://open/upload/") + code));
        QTRY_COMPARE(m_app->depth(), 2);
        auto *link = top()->findChild<CodeLinkState *>();
        QVERIFY(link);
        QTRY_VERIFY(!link->loading() || link->failed());
        QTRY_VERIFY(inWindow(expected));
        settle();
        shoot(name, expected);
    }

    void creatorSignIn()
    {
        openProfile();
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("Creator Login")));
        QTRY_COMPARE(top()->objectName(), QStringLiteral("creatorLoginPage"));
        settle();
        shoot(QStringLiteral("creator-sign-in"), QStringLiteral("Username or email"));
        // Signed in while the page is open, as a restored session is: the
        // form fills with the account.
        signInDemoCreator();
        QTRY_VERIFY(onTop(QStringLiteral("Save")));
        QTRY_COMPARE(onTop(QStringLiteral("Username"))->property("text").toString(), text(demo::kCreatorUsername));
        QCOMPARE(onTop(QStringLiteral("Gumroad"))->property("text").toString(), QStringLiteral("gum_demo_creator"));
        settle();
        shoot(QStringLiteral("creator-account"), QStringLiteral("Api key"));
    }

    void avatars()
    {
        openAvatars();
        shoot(QStringLiteral("avatars"), QStringLiteral("Prepare SDK"));

        click(AppFixture::findByAccessibleName(avatarsPage(), QStringLiteral("SDK Help")));
        QObject *help = avatarsPage()->findChild<QObject *>(QStringLiteral("sdkHelpDialog"));
        QVERIFY(help);
        QTRY_VERIFY(help->property("opened").toBool());
        QTest::qWait(400);
        shoot(QStringLiteral("sdk-help"), QStringLiteral("Manually download Vovaredu SDK"));

        // The command copied: the sheet that says so.
        QQuickItem *command = m_app->view().contentItem()->findChild<QQuickItem *>(QStringLiteral("commandField"));
        QVERIFY(command);
        click(command);
        QTRY_VERIFY(inWindow(QStringLiteral("Copied to clipboard")));
        QTest::qWait(500);
        shoot(QStringLiteral("sdk-help-copied"), QStringLiteral("Copied to clipboard"));
    }

    void sdkSheets_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("downloaded") << QStringLiteral("sdkDownloadedSheet") << QStringLiteral("sdk-downloaded")
                                    << QStringLiteral("Successfully downloaded SDK");
        QTest::newRow("failed") << QStringLiteral("sdkDownloadFailedSheet") << QStringLiteral("sdk-download-failed")
                                << QStringLiteral("Failed to downloaded SDK");
    }
    void sdkSheets()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        openAvatars();
        openPopup(avatarsPage()->findChild<QObject *>(sheet));
        shoot(name, expected);
    }

    void openingUnity()
    {
        openAvatars();
        UnityModel::instance()->setOpen();
        QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("openingUnityOverlay"))));
        QTest::qWait(300);
        shoot(QStringLiteral("opening-unity"), QStringLiteral("Close Unity"));
    }

    void createAvatarDialog()
    {
        openAvatars();
        openPopup(avatarsPage()->findChild<QObject *>(QStringLiteral("createAvatarDialog")));
        shoot(QStringLiteral("create-avatar-dialog"), QStringLiteral("Create New Avatar?"));
    }

    void avatarsEmpty()
    {
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/avatars"}, {"status", 200}, {"body", "[]"},
            {"content_type", "application/json"}}));
        openAvatars(false);
        QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("noAvatars"))));
        settle();
        shoot(QStringLiteral("avatars-empty"), QStringLiteral("No avatars!"));
    }

    void avatarEdit()
    {
        openAvatars();
        click(AppFixture::findByAccessibleName(avatarsPage(), QStringLiteral("Edit")));
        QTRY_COMPARE(top()->objectName(), QStringLiteral("avatarEditScreen"));
        settle();
        shoot(QStringLiteral("avatar-edit"), QStringLiteral("Save avatar details"));
        for (const QString &store : {QStringLiteral("Gumroad"), QStringLiteral("Shopify"), QStringLiteral("Jinxxy")}) {
            QQuickItem *header = onTop(store);
            QVERIFY2(header, qPrintable(store));
            QMetaObject::invokeMethod(header, "clicked");
        }
        settle();
        QQuickItem *scroller = m_app->find(QStringLiteral("avatarEditScroller"));
        QVERIFY(scroller);
        scroller->setProperty("contentY", qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
        QTest::qWait(300);
        shoot(QStringLiteral("avatar-edit-stores"), QStringLiteral("Trigger on every product variant?"));
    }

    void codes()
    {
        openCodes();
        shoot(QStringLiteral("codes"), QStringLiteral("Aurora Fox"));
        openListingCodes(QStringLiteral("Aurora Fox"));
        shoot(QStringLiteral("listing-codes"), QStringLiteral("Reset all codes"));
        click(onTop(QStringLiteral("Back")));
        settle();
        openListingCodes(QStringLiteral("Pixel Bunny"));
        shoot(QStringLiteral("listing-codes-empty"), QStringLiteral("No generated codes!"));
    }

    void codesEmpty()
    {
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/portal/codes?limit=50"}, {"status", 200},
            {"body", "[]"}, {"content_type", "application/json"}}));
        openCodes(false);
        QTRY_VERIFY(
            AppFixture::shown(AppFixture::findByAccessibleName(codesPage(), QStringLiteral("No avatars exist!"))));
        settle();
        shoot(QStringLiteral("codes-empty"), QStringLiteral("No avatars exist!"));
    }

    void codeLookup_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("found") << text(demo::kUsedCode) << QStringLiteral("code-lookup")
                               << QStringLiteral("Avatar: Aurora Fox");
        QTest::newRow("unknown") << QStringLiteral("NO-SUCH-CODE") << QStringLiteral("code-lookup-failed") << QString();
    }
    void codeLookup()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        openCodes();
        QQuickItem *field = AppFixture::findByAccessibleName(codesPage(), QStringLiteral("Code"));
        QVERIFY(field);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (const QChar c : code)
            QTest::keyClick(&m_app->view(), c.toLatin1());
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        if (expected.isEmpty()) {
            QObject *sheet = codesPage()->findChild<QObject *>(QStringLiteral("lookupFailedSheet"));
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->property("opened").toBool());
            QTest::qWait(400);
            shoot(name, QStringLiteral("Failed to obtain code information"));
        } else {
            QTRY_COMPARE(top()->objectName(), QStringLiteral("lookupCodeScreen"));
            QTRY_VERIFY(AppFixture::shown(onTop(QStringLiteral("Used"))));
            settle();
            shoot(name, expected);
        }
    }
};

QTEST_MAIN(TestPageGallery)
#include "tst_page_gallery.moc"
