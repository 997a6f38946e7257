#include "avatars_screen_state.h"
#include "await_result.h"
#include "error_surface.h"
#include "fake_unity_editors.h"
#include "native_folder_dialog.h"
#include "recording_process_runner.h"
#include "sandboxed_app_test.h"
#include "sdk_package.h"
#include "settings.h"
#include "unity_controller.h"
#include "unity_launch_state.h"
#include "unity_model.h"
#include "user.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QUrl>

// A statically linked QML plugin has to be referenced from the executable, or the linker may drop
// it and its QML module cannot be loaded.
Q_IMPORT_QML_PLUGIN(VeskPlugin)

namespace {

// QStringLiteral accepts only a string literal, so the macro must expand to a quoted string.
const QString standIn = QStringLiteral(VESK_FAKE_UNITY);
// This string is both what init() installs and the exact name the tests expect in the editor list.
const QString version = QStringLiteral("2022.3.22f1");

} // namespace

// The avatars page's Unity half in the real window, as the demo creator,
// with the stand-in editor in a temporary editors folder and a process
// runner that never ends a real process.
class TestUnityAvatarsPage : public SandboxedAppTest {
    Q_OBJECT

    std::unique_ptr<FakeUnityEditors> m_editors;
    // A plain pointer to what install() returned; it is set anew for each test and this class does
    // not delete it.
    RecordingProcessRunner *m_runner = nullptr;

    QQuickItem *page() const { return m_app->find(QStringLiteral("avatarsScreen")); }
    // Looked up on each call instead of being stored, because the state belongs to a page that is
    // replaced with each window. Gives null while there is no page.
    UnityLaunchState *launch() const { return page() ? page()->findChild<UnityLaunchState *>() : nullptr; }
    QQuickItem *overlay() const { return m_app->find(QStringLiteral("openingUnityOverlay")); }
    QObject *projectPicker() const
    {
        // The picker is searched for as a QObject because it is a dialog and not an item in the
        // page's visual tree.
        return page() ? page()->findChild<QObject *>(QStringLiteral("projectFolderPicker")) : nullptr;
    }
    int downloads()
    {
        // Counts the requests since the last clearRequests(), which openAvatarsPage() calls at its
        // end.
        int count = 0;
        // The comparison gives a bool, which adds 1 for a package download and 0 for another path.
        for (const SandboxRequest &request : m_sandbox.requests())
            count += request.path == QLatin1String("/sdk/download/latest");
        return count;
    }

    // The "Prepare SDK" button of the listing's card.
    QQuickItem *prepareButton(const QString &listingName) const
    {
        // The search starts at the listing's own card, since the button's name alone would not
        // tell which listing it belongs to. Null when either is not found, so callers can poll.
        QQuickItem *card = AppFixture::findByAccessibleName(page(), listingName);
        return card ? AppFixture::findByAccessibleName(card, QStringLiteral("Prepare SDK")) : nullptr;
    }

    void openAvatarsPage()
    {
        signInDemoCreator();
        QQuickItem *destination = nullptr;
        QTRY_VERIFY((destination = m_app->find(QStringLiteral("navigationRail")))
            && (destination = AppFixture::findByAccessibleName(destination, QStringLiteral("Avatars"))));
        m_app->click(destination);
        QTRY_VERIFY(AppFixture::shown(page()));
        QTRY_VERIFY(AppFixture::shown(prepareButton(QStringLiteral("Quest Kitsune"))));
        QVERIFY(m_sandbox.clearRequests());
    }

    // Chooses an item of a drop-down by keyboard, as a person would.
    void chooseByKeyboard(const QString &objectName, int steps)
    {
        // A failed check in a helper normally returns from the helper only, so the calling test
        // goes on to its next line.
        QQuickItem *choice = m_app->find(objectName);
        QVERIFY(choice);
        // Key events go to the focused item, so the keys below must not be sent before the
        // drop-down has the focus.
        choice->forceActiveFocus();
        QTRY_VERIFY(choice->hasActiveFocus());
        // The sign of the count gives the direction: 2 presses Down twice, -1 presses Up once, and
        // 0 presses nothing.
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(&m_app->view(), steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }

private slots:
    void initTestCase() { startSandbox(); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        User::instance()->resetForTest();
        UnityModel::resetForTest();
        ErrorSurface::instance()->clear();
        m_runner = RecordingProcessRunner::install();
        m_editors = std::make_unique<FakeUnityEditors>(standIn);
        QVERIFY(m_editors->isValid());
        QVERIFY(!m_editors->install(version).isEmpty());
        startApp();
        Settings::instance()->setEditors(m_editors->folder());
    }

    void cleanup()
    {
        // The window goes first, so its objects no longer exist when the editors folder is removed
        // and the shared state is reset.
        m_app.reset();
        m_editors.reset();
        User::instance()->resetForTest();
        UnityModel::resetForTest();
        ErrorSurface::instance()->clear();
        // Only prepareSdkJourney() sets this variable. It is removed here because cleanup() also
        // runs after a failed test, which would have left its own function early.
        qunsetenv("VESK_FAKE_UNITY_CONNECT");
    }

    // With no editor chosen, or the empty first item chosen again, "Prepare
    // SDK" only changes the listing the next SDK receives.
    void withoutAnEditorOnlyTheListingChanges_data()
    {
        // The second row leaves the same empty selection as the first, but reaches it by choosing
        // an editor and taking the choice back.
        QTest::addColumn<bool>("choseAndCleared");
        QTest::newRow("none chosen") << false;
        QTest::newRow("chosen, then the empty item") << true;
    }
    void withoutAnEditorOnlyTheListingChanges()
    {
        QFETCH(bool, choseAndCleared);
        openAvatarsPage();
        QTRY_COMPARE(launch()->editorNames(), QStringList{version});
        if (choseAndCleared) {
            // The empty item stands first, so one step down lands on the only installed version
            // and one step up returns to the empty item.
            chooseByKeyboard(QStringLiteral("unityVersionChoice"), 1);
            QTRY_COMPARE(launch()->selectedEditor(), version);
            chooseByKeyboard(QStringLiteral("unityVersionChoice"), -1);
            QTRY_COMPARE(launch()->selectedEditor(), QString());
        }
        m_app->click(prepareButton(QStringLiteral("Quest Kitsune")));
        QTRY_COMPARE(UnityModel::selectedAvatarId(), std::optional<qint64>(demo::kAndroidListing));
        // The message ends in a line break and the listing's id, so the id stands alone on the
        // last line.
        QVERIFY(UnityController::handOffMessage().endsWith("\n" + QByteArray::number(demo::kAndroidListing)));
        // An absence cannot be polled for, so a wrongly started download or launch gets 200 ms to
        // show itself.
        QTest::qWait(200);
        QCOMPARE(downloads(), 0);
        QVERIFY(!projectPicker()->property("visible").toBool());
        QVERIFY(!AppFixture::shown(overlay()));
        // Reads the runner's record: not even a request to end processes may have been made.
        QVERIFY(m_runner->calls.isEmpty());
    }

    // A cancelled project picker leaves the overlay hidden and nothing started.
    void cancelledProjectPickerStartsNothing()
    {
        openAvatarsPage();
        QTRY_COMPARE(launch()->editorNames(), QStringList{version});
        chooseByKeyboard(QStringLiteral("unityVersionChoice"), 1);
        QTRY_COMPARE(launch()->selectedEditor(), version);
        // With an editor selected the same button goes further than in the test above and asks for
        // a project folder.
        m_app->click(prepareButton(QStringLiteral("Aurora Fox")));
        QTRY_VERIFY(projectPicker()->property("visible").toBool());
        QCOMPARE(projectPicker()->property("title").toString(), QStringLiteral("Unity Project Folder"));
        // Compared without waiting: by the time the picker is visible, the package request has
        // already been made.
        QCOMPARE(downloads(), 1);
        // The platform's own dialog cannot be clicked from here, so the cancel is delivered
        // through the picker's reject method.
        QVERIFY(QMetaObject::invokeMethod(projectPicker(), "reject"));
        QTRY_VERIFY(!projectPicker()->property("visible").toBool());
        // Leaves time for a launch that should not follow the cancel.
        QTest::qWait(200);
        QVERIFY(!UnityModel::isOpen());
        QVERIFY(!AppFixture::shown(overlay()));
        QVERIFY(m_runner->calls.isEmpty());
    }

    // "Manually download Vovaredu SDK" from the help dialog: the folder
    // picker, then one of the two sheets, which says how it went.
    void manualDownloadSaysHowItWent_data()
    {
        QTest::addColumn<QString>("answer"); // the picker's answer, or the service refusing
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << "folder"
                               << "sdkDownloadedSheet"
                               << "Successfully downloaded SDK";
        QTest::newRow("picker cancelled") << "cancel"
                                          << "sdkDownloadFailedSheet"
                                          << "Failed to downloaded SDK";
        QTest::newRow("service refused") << "refused"
                                         << "sdkDownloadFailedSheet"
                                         << "Failed to downloaded SDK";
    }
    void manualDownloadSaysHowItWent()
    {
        QFETCH(QString, answer);
        QFETCH(QString, sheet);
        QFETCH(QString, message);
        openAvatarsPage();
        m_app->click(AppFixture::findByAccessibleName(page(), QStringLiteral("SDK Help")));
        auto *help = page()->findChild<QObject *>(QStringLiteral("sdkHelpDialog"));
        QVERIFY(help);
        QTRY_VERIFY(help->property("opened").toBool());
        m_app->click(m_app->findInWindow(QStringLiteral("Manually download Vovaredu SDK")));
        auto *picker = page()->findChild<QObject *>(QStringLiteral("downloadFolderPicker"));
        QVERIFY(picker);
        QTRY_VERIFY(picker->property("visible").toBool());
        QCOMPARE(picker->property("title").toString(), QStringLiteral("Download folder"));

        QTemporaryDir folder;
        const QString target = folder.filePath(SdkPackage::downloadName);
        if (answer == u"cancel") {
            QVERIFY(QMetaObject::invokeMethod(picker, "reject"));
        } else {
            if (answer == u"refused")
                QVERIFY(m_sandbox.addFault(nlohmann::ordered_json{{"method", "GET"}, {"target", "/sdk/download/latest"},
                    {"status", 500}, {"body", "{}"}, {"content_type", "application/json"}}));
#ifdef Q_OS_WIN
            // The native picker is answered in its own window.
            QVERIFY(NativeFolderDialog::answer(folder.path(), 20000));
#else
            // The picker's own window is the platform's; its answer is given here.
            QVERIFY(picker->setProperty("selectedFolder", QUrl::fromLocalFile(folder.path())));
            QVERIFY(QMetaObject::invokeMethod(picker, "accept"));
#endif
        }
        auto *shownSheet = page()->findChild<QObject *>(sheet);
        QVERIFY(shownSheet);
        QTRY_VERIFY(shownSheet->property("opened").toBool());
        QVERIFY(m_app->findInWindow(message));
        const QString other = sheet == u"sdkDownloadedSheet" ? QStringLiteral("sdkDownloadFailedSheet")
                                                             : QStringLiteral("sdkDownloadedSheet");
        QVERIFY(!page()->findChild<QObject *>(other)->property("visible").toBool());
        QVERIFY(!launch()->downloading());
        if (answer == u"folder")
            QVERIFY(QFileInfo(target).size() > qint64(demo::kSdkLibraryBytes));
        else
            QVERIFY(!QFile::exists(target));
        QCOMPARE(downloads(), answer == u"cancel" ? 0 : 1);
    }

    // The whole round: the package is fetched, imported into the chosen
    // project, the editor started on it for Android, and its SDK connects
    // back for the listing, which takes the overlay down.
    void prepareSdkJourney()
    {
        qputenv("VESK_FAKE_UNITY_CONNECT", "1");
        openAvatarsPage();
        QTRY_VERIFY(UnityController::serverListening());
        QTRY_COMPARE(launch()->editorNames(), QStringList{version});
        chooseByKeyboard(QStringLiteral("unityVersionChoice"), 1);
        chooseByKeyboard(QStringLiteral("buildTargetChoice"), 2);
        QTRY_COMPARE(launch()->buildTarget(), QStringLiteral("android"));
        m_app->click(prepareButton(QStringLiteral("Quest Kitsune")));
        QTRY_VERIFY(projectPicker()->property("visible").toBool());
        const QString project = m_editors->makeProject(QStringLiteral("My Avatar"));
        // The picker's own window is the platform's; its answer is given here.
        QVERIFY(QMetaObject::invokeMethod(projectPicker(), "reject"));
        launch()->launchIn(QUrl::fromLocalFile(project));
        QTRY_VERIFY(AppFixture::shown(overlay()));

        QTRY_COMPARE(m_editors->starts().size(), 2);
        const QJsonObject import = m_editors->starts().at(0);
        const QJsonObject start = m_editors->starts().at(1);
        const QStringList importArguments = import.value(QStringLiteral("arguments")).toVariant().toStringList();
        QCOMPARE(importArguments.size(), 7);
        QCOMPARE(importArguments.at(0), QStringLiteral("-importPackage"));
        QVERIFY(importArguments.at(1).contains(QStringLiteral("vesk_sdk-")));
        QCOMPARE(importArguments.mid(2),
            (QStringList{QStringLiteral("-projectPath"), QStringLiteral("-quit"), QStringLiteral("-batchMode"),
                QStringLiteral("-buildTarget"), QStringLiteral("android")}));
        QCOMPARE(start.value(QStringLiteral("arguments")).toVariant().toStringList(),
            (QStringList{QStringLiteral("-projectPath"), QStringLiteral("-batchmode"), QStringLiteral("-buildTarget"),
                QStringLiteral("android")}));
        QCOMPARE(QDir(start.value(QStringLiteral("workingDirectory")).toString()).canonicalPath(),
            QDir(project).canonicalPath());

        QTRY_VERIFY(UnityModel::isConnected());
        QTRY_VERIFY(!AppFixture::shown(overlay()));
        // What the stand-in's SDK received: the hand-off message for this
        // listing (compared, never printed: it holds the API key).
        QByteArray received;
        QTRY_VERIFY([&] {
            for (const QJsonObject &entry : m_editors->records())
                if (entry.contains(QStringLiteral("receivedHex")))
                    received = QByteArray::fromHex(entry.value(QStringLiteral("receivedHex")).toString().toLatin1());
            return !received.isEmpty();
        }());
        QVERIFY(received.endsWith("\n" + QByteArray::number(demo::kAndroidListing)));
        QVERIFY(received == UnityController::handOffMessage());
    }

    // "Close Unity" ends the editors the runner started and the overlay
    // goes away once that is over.
    void closeUnityTakesTheOverlayDown()
    {
        openAvatarsPage();
        UnityModel::instance()->setOpen();
        QTRY_VERIFY(AppFixture::shown(overlay()));
        m_app->click(AppFixture::findByAccessibleName(overlay(), QStringLiteral("Close Unity")));
        QTRY_VERIFY(!AppFixture::shown(overlay()));
        QCOMPARE(m_runner->calls.size(), 1);
        QVERIFY(m_runner->calls.first().ending);
        QVERIFY(!UnityModel::isOpen());
    }
};

// Supplies main() with the application object and runs the private slots as tests. The moc file is
// included after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUnityAvatarsPage)
#include "tst_unity_avatars_page.moc"
