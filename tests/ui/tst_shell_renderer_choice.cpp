#include "host_process.h"
#include "renderer_choice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTest>

#include <optional>

using RendererChoice::Kind;

Q_DECLARE_METATYPE(RendererChoice::Kind)

namespace {

const QString probe = HostProcess::executable();
// A program that is no probe: any use of it would leave nothing kept.
const QString noProbe = QStringLiteral("/nonexistent/vesk-probe");

QByteArray kept()
{
    QFile file(RendererChoice::cachePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void keep(const QByteArray &word)
{
    QFile::remove(RendererChoice::cachePath());
    if (word.isEmpty())
        return;
    QSaveFile file(RendererChoice::cachePath());
    QVERIFY(QDir().mkpath(QFileInfo(RendererChoice::cachePath()).path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(word);
    QVERIFY(file.commit());
}

} // namespace

// The window's renderer: the software one where OpenGL is a software
// rasterizer, learnt from a real child process of the real executable on
// this display (Xvfb's OpenGL is Mesa's llvmpipe) and kept for later starts.
class TestShellRendererChoice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("QT_QUICK_BACKEND");
        qunsetenv("QSG_RHI_BACKEND");
    }

    void cleanup()
    {
        QQuickWindow::setSceneGraphBackend(QString());
        QFile::remove(RendererChoice::cachePath());
        qunsetenv("QT_QUICK_BACKEND");
    }

    void classify_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("Mesa llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << Kind::Software;
        QTest::newRow("Gallium llvmpipe")
            << QByteArray("Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)") << Kind::Software;
        QTest::newRow("softpipe") << QByteArray("Gallium 0.4 on softpipe") << Kind::Software;
        QTest::newRow("old swrast") << QByteArray("Software Rasterizer") << Kind::Software;
        QTest::newRow("Windows without a driver") << QByteArray("GDI Generic") << Kind::Software;
        QTest::newRow("Windows basic driver") << QByteArray("D3D12 (Microsoft Basic Render Driver)") << Kind::Software;
        QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << Kind::Hardware;
        QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce RTX 3060/PCIe/SSE2") << Kind::Hardware;
        QTest::newRow("virtual GPU") << QByteArray("virgl (ANGLE (NVIDIA))") << Kind::Hardware;
        QTest::newRow("nothing") << QByteArray("  ") << Kind::Unknown;
    }
    void classify()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(Kind, kind);
        QCOMPARE(RendererChoice::classify(renderer), kind);
    }

    // The executable's probe names this display's OpenGL.
    void probeNamesTheOpenGl()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(RendererChoice::probeVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(probe, {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QByteArray answer = child.readAllStandardOutput().trimmed();
        QVERIFY2(RendererChoice::classify(answer) == Kind::Software, answer.constData());
    }

    // What the start chooses from what is kept, and what it keeps.
    void choiceBeforeTheWindow_data()
    {
        QTest::addColumn<QByteArray>("keptBefore");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("userBackend");
        QTest::addColumn<QString>("backend"); // the scene graph backend requested
        QTest::addColumn<QByteArray>("keptAfter");
        QTest::newRow("first start asks the probe")
            << QByteArray() << probe << QByteArray() << "software" << QByteArray("software\n");
        QTest::newRow("kept software, no probe")
            << QByteArray("software\n") << noProbe << QByteArray() << "software" << QByteArray("software\n");
        QTest::newRow("kept hardware, no probe")
            << QByteArray("hardware\n") << noProbe << QByteArray() << "" << QByteArray("hardware\n");
        QTest::newRow("unreadable kept answer asks again")
            << QByteArray("rubbish") << probe << QByteArray() << "software" << QByteArray("software\n");
        QTest::newRow("no probe: default, nothing kept")
            << QByteArray() << noProbe << QByteArray() << "" << QByteArray("(none)");
        QTest::newRow("the user's choice wins")
            << QByteArray() << probe << QByteArray("opengl") << "opengl" << QByteArray("(none)");
    }
    void choiceBeforeTheWindow()
    {
        QFETCH(QByteArray, keptBefore);
        QFETCH(QString, program);
        QFETCH(QByteArray, userBackend);
        QFETCH(QString, backend);
        QFETCH(QByteArray, keptAfter);
        keep(keptBefore);
        if (!userBackend.isEmpty()) {
            qputenv("QT_QUICK_BACKEND", userBackend);
            QQuickWindow::setSceneGraphBackend(QString::fromLatin1(userBackend));
        }
        RendererChoice::applyBeforeWindow(program);
        QCOMPARE(QQuickWindow::sceneGraphBackend(), backend);
        QCOMPARE(kept(), keptAfter);
    }

    // Later starts ask again in the background and keep what changed.
    void refreshKeepsTheNewAnswer()
    {
        keep("hardware\n");
        std::optional<Kind> found;
        RendererChoice::refreshInBackground(probe, [&found](Kind kind) { found = kind; });
        QTRY_VERIFY_WITH_TIMEOUT(found.has_value(), 30000);
        QCOMPARE(*found, Kind::Software);
        QCOMPARE(kept(), QByteArray("software\n"));

        found.reset();
        RendererChoice::refreshInBackground(noProbe, [&found](Kind kind) { found = kind; });
        QTRY_VERIFY_WITH_TIMEOUT(found.has_value(), 30000);
        QCOMPARE(*found, Kind::Unknown);
        QCOMPARE(kept(), QByteArray("software\n"));
    }
};

QTEST_MAIN(TestShellRendererChoice)
#include "tst_shell_renderer_choice.moc"
