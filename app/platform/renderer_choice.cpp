#include "renderer_choice.h"

#include "debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#if QT_CONFIG(opengl)
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#endif

#include <array>
#include <memory>
#include <utility>

namespace RendererChoice {
namespace {

// Long enough for a cold driver load; a probe that hangs must not hold the
// start for longer.
constexpr int probeTimeoutMs = 5000;
// The probe's answer is one short line.
constexpr qint64 maxAnswerBytes = 1024;

QByteArray kindName(Kind kind)
{
    switch (kind) {
    case Kind::Hardware:
        return "hardware";
    case Kind::Software:
        return "software";
    case Kind::Unknown:
        break;
    }
    return "unknown";
}

// A missing file, an unreadable one and an unexpected word all come back as Unknown, which makes
// applyBeforeWindow() probe again.
Kind readKept()
{
    QFile file(cachePath());
    if (!file.open(QIODevice::ReadOnly))
        return Kind::Unknown;
    const QByteArray word = file.read(64).trimmed();
    if (word == "hardware")
        return Kind::Hardware;
    if (word == "software")
        return Kind::Software;
    return Kind::Unknown;
}

void keep(Kind kind)
{
    // A probe without an answer must not wipe out an earlier one, and an unchanged answer needs no
    // write.
    if (kind == Kind::Unknown || kind == readKept())
        return;
    const QString path = cachePath();
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile replaces the old file only on commit(), so a failed write leaves the earlier
    // answer whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(kindName(kind) + '\n') < 0 || !file.commit())
        debugLog(QStringLiteral("The renderer choice could not be kept in %1.").arg(path));
}

// The probe is this executable with the probe variable; its errors reach
// our standard error, its answer our pipe.
void prepareProbe(QProcess &probe)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(probeVariable), QStringLiteral("1"));
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

Kind answerOf(QProcess &probe)
{
    // A crash, a kill or a non-zero exit counts as no answer, whatever was printed.
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return Kind::Unknown;
    const QByteArray answer = probe.read(maxAnswerBytes).trimmed();
    return answer.isEmpty() ? Kind::Unknown : classify(answer);
}

bool chosenByUser()
{
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

} // namespace

// Matches markers as case-sensitive substrings, since names carry details: "llvmpipe (256 bits)"
// is Software, a blank name Unknown, and a name without a marker Hardware.
Kind classify(QByteArrayView glRenderer)
{
    // Mesa's rasterizers, and what Windows offers without a display driver.
    static constexpr std::array<QByteArrayView, 6> software{
        "llvmpipe", "softpipe", "swrast", "Software Rasterizer", "GDI Generic", "Microsoft Basic Render Driver"};
    if (glRenderer.trimmed().isEmpty())
        return Kind::Unknown;
    const QByteArray name = glRenderer.toByteArray();
    for (const QByteArrayView marker : software)
        if (name.contains(marker))
            return Kind::Software;
    return Kind::Hardware;
}

QString probeOpenGl()
{
#if QT_CONFIG(opengl)
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current, as the string belongs to the context.
    const QString renderer = name ? QString::fromUtf8(name) : QString();
    context.doneCurrent();
    return renderer;
#else
    return {};
#endif
}

QString cachePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/renderer");
}

Kind applyBeforeWindow(const QString &probeProgram)
{
    if (chosenByUser())
        return Kind::Unknown;
    Kind kind = readKept();
    if (kind == Kind::Unknown) {
        QProcess probe;
        prepareProbe(probe);
        probe.start(probeProgram, {});
        if (probe.waitForFinished(probeTimeoutMs)) {
            kind = answerOf(probe);
            keep(kind);
        } else {
            // Also reached when the program could not be started. No kind is kept here, and the
            // short wait lets the killed child end before the QProcess is destroyed.
            probe.kill();
            probe.waitForFinished(1000);
            debugLog(QStringLiteral("The renderer probe did not answer; the window uses the default renderer."));
        }
    }
    // Has to happen before the first window, when Qt Quick settles its graphics API; Unknown
    // leaves the default.
    if (kind == Kind::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return kind;
}

void refreshInBackground(const QString &probeProgram, std::function<void(Kind)> done)
{
    if (chosenByUser())
        return;
    auto *probe = new QProcess(QCoreApplication::instance());
    prepareProbe(*probe);
    // Both handlers hold a copy of finish but share this one function, which is emptied before it
    // is called, so done runs at most once.
    auto settle = std::make_shared<std::function<void(Kind)>>(std::move(done));
    const auto finish = [probe, settle](Kind kind) {
        keep(kind);
        probe->deleteLater();
        if (*settle)
            std::exchange(*settle, {})(kind);
    };
    QObject::connect(probe, &QProcess::finished, probe, [probe, finish] { finish(answerOf(*probe)); });
    // Only a failed start is settled here, because finished is not emitted for it; a crash or kill
    // does emit finished.
    QObject::connect(probe, &QProcess::errorOccurred, probe, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(Kind::Unknown);
    });
    // A probe that hangs is ended; its answer is then no answer.
    QTimer::singleShot(probeTimeoutMs, probe, [probe] { probe->kill(); });
    // Started last, so that a failure to start finds its handler connected.
    probe->start(probeProgram, {});
}

} // namespace RendererChoice
