// What reading a large code list leaves behind: the resident memory of the
// process before, at the peak and after a read of a 255 MB answer, read off
// the window's thread as the codes page reads it. Two answers, both refused:
// listings that are empty objects, and one listing whose codes are. A third,
// a valid list of a hundred thousand codes, is read and its records dropped.
// Each runs in a process of its own, since the peak only grows.
//
//   bench_code_list_memory
#include "code_list_reader.h"
#include "net_errors.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return double(std::stol(line.substr(6))) / 1024.0;
    return 0;
}

constexpr qsizetype answerBytes = 255 * 1000 * 1000;

QByteArray answer(const QString &kind)
{
    QByteArray text;
    if (kind == QLatin1String("codes")) {
        // A hundred thousand codes of the size the service sends.
        text = R"([{"id":1,"name":"Bulk","codes":[)";
        for (int i = 0; i < 100000; ++i) {
            text += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(100000 + i) + R"(,"code":"BULK-)"
                + QByteArray::number(i).rightJustified(6, '0')
                + R"(-CODE","created":"2026-01-01T00:00:00.000Z","used":)" + (i % 3 ? "false" : "true") + R"(,"user":")"
                + (i % 3 ? "" : "usr_0123456789") + "\"}";
        }
        text += R"(],"count":100000}])";
    } else {
        const QByteArray head = kind == QLatin1String("listings") ? "[" : R"([{"id":1,"name":"A","codes":[)";
        const QByteArray tail = kind == QLatin1String("listings") ? "{}]" : R"({}],"count":1}])";
        text.reserve(answerBytes + 64);
        text += head;
        const qsizetype objects = (answerBytes - head.size() - tail.size()) / 3;
        for (qsizetype i = 0; i < objects; ++i)
            text += "{},";
        text += tail;
    }
    // Room behind, as the client leaves it.
    text.reserve(text.size() + 64);
    return text;
}

int runCase(const QString &kind)
{
    const double start = residentMiB();
    QByteArray text = answer(kind);
    const double megabytes = double(text.size()) / 1e6;
    const double withText = residentMiB();
    QString outcome;
    QtConcurrent::run([&] {
        try {
            const QList<AvatarCodeList> lists = CodeListReader::read(text);
            outcome = QStringLiteral("read, %1 codes").arg(lists.isEmpty() ? 0 : lists.first().codes.size());
        } catch (const NetError &error) {
            outcome = QStringLiteral("refused: ") + error.message();
        }
    }).waitForFinished();
    const double afterRead = residentMiB();
    text = QByteArray();
    const double end = residentMiB();
    std::printf("%-9s %.1f MB of text: resident %.1f MiB at the start, %.1f MiB with the text, peak %.1f MiB, "
                "%.1f MiB after the read, %.1f MiB once the text is gone too; %s\n",
        qPrintable(kind), megabytes, start, withText, peakMiB(), afterRead, end, qPrintable(outcome.left(100)));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--case"))
        return runCase(args.at(2));
    for (const char *kind : {"listings", "in-codes", "codes"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), QString::fromLatin1(kind)});
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
