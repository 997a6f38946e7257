// What a request holds while its server goes on sending: a loopback server
// streams 4 GiB, once without a length and once announcing it, against the
// default 4 MiB bound. Prints, per case, the process's peak resident memory
// beside the same process before the request, what the server got to send
// before the client closed, and how the request ended. Each case runs in a
// process of its own, since the peak only grows. "busy" keeps the thread that
// reads busy for 8 ms of every 10, as a window that draws does.
//
//   bench_answer_bound
#include "http_client.h"
#include "misbehaving_server.h"
#include "net_errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

constexpr qint64 streamed = qint64(4) << 30;

int runCase(const QString &kind, bool busy)
{
    MisbehavingServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QByteArray head = kind == QLatin1String("announced")
        ? "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(streamed) + "\r\n"
        : QByteArray("HTTP/1.1 200 OK\r\n");
    server.answer("/stream", {head, streamed});
    // The client's own pieces are in place before the baseline is taken.
    HttpClient::manager();
    const double before = peakMiB();

    QTimer load;
    if (busy) {
        QObject::connect(&load, &QTimer::timeout, [] {
            QElapsedTimer spin;
            spin.start();
            while (spin.elapsed() < 8) { }
        });
        load.start(10);
    }
    QString outcome = QStringLiteral("an answer");
    bool ended = false;
    [&]() -> QCoro::Task<> {
        try {
            const HttpResponse answer
                = co_await HttpClient::send(HttpRequest::get(QUrl(QString::fromLatin1(server.url("/stream")))));
            outcome = QStringLiteral("an answer of %1 bytes").arg(answer.body.size());
        } catch (const AnswerTooLargeError &) {
            outcome = QStringLiteral("refused as too large");
        } catch (const NetError &error) {
            outcome = error.message();
        }
        ended = true;
        QCoreApplication::quit();
    }();
    if (!ended)
        QCoreApplication::exec();
    load.stop();
    std::printf("%-10s %-5s peak resident %.1f MiB (%.1f MiB before the request); the server sent %.1f MiB; %s\n",
        qPrintable(kind), busy ? "busy" : "idle", peakMiB(), before, double(server.bodyBytesSent()) / 1048576.0,
        qPrintable(outcome));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--case"))
        return runCase(args.at(2), args.at(3) == QLatin1String("busy"));

    std::printf("bound %lld bytes, %lld bytes streamed\n", HttpRequest::defaultMaxAnswerBytes, streamed);
    for (const char *kind : {"no-length", "announced"}) {
        for (const char *load : {"idle", "busy"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case"), QString::fromLatin1(kind), QString::fromLatin1(load)});
            child.waitForFinished(-1);
            if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                return 1;
        }
    }
    return 0;
}
