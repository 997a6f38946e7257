// A stand-in for the Unity editor. It appends one JSON line to a record
// file for each start (its process id, arguments and working directory)
// and, started as the editor with VESK_FAKE_UNITY_CONNECT=1, connects to
// the SDK hand-off port as the SDK would and records the bytes it received.
//
// Environment:
//   VESK_FAKE_UNITY_RECORD       the record file (default: unity-record.jsonl beside the program)
//   VESK_FAKE_UNITY_CONNECT=1    the editor start connects to 127.0.0.1:9067
//   VESK_FAKE_UNITY_IMPORT_WAIT=1  the import run stays until it is killed (at most two minutes)
//   VESK_FAKE_UNITY_STAY=1       the editor start stays until it is killed (at most two minutes)
//   VESK_FAKE_UNITY_CHILD=1      the editor start first starts a helper process of its own, a copy
//                                of this program that records {"childOf": <editor's pid>} and stays
//                                until it is killed, as Unity's shader compilers and package
//                                server do
//   VESK_FAKE_UNITY_CHILD=own-group  the same, and the helper makes a process group of its own
//                                (POSIX only)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

QString recordPath()
{
    const QString fromEnvironment = qEnvironmentVariable("VESK_FAKE_UNITY_RECORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/unity-record.jsonl");
}

void record(QJsonObject entry)
{
    entry.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    QFile file(recordPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // One write per line, so that lines of several stand-ins do not mix.
    file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

const QString childSwitch = QStringLiteral("-veskFakeUnityChild");

// Until killed, for at most two minutes.
void stay()
{
    for (int i = 0; i < 1200; ++i)
        QThread::msleep(100);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    if (arguments.size() >= 2 && arguments.first() == childSwitch) {
#ifndef Q_OS_WIN
        if (arguments.size() == 3 && arguments.last() == QStringLiteral("own-group"))
            ::setpgid(0, 0);
#endif
        record({{QStringLiteral("childOf"), arguments.at(1).toLongLong()}});
        stay();
        return 0;
    }
    record({{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
        {QStringLiteral("workingDirectory"), QDir::currentPath()}});

    if (arguments.contains(QStringLiteral("-importPackage"))) {
        if (qEnvironmentVariable("VESK_FAKE_UNITY_IMPORT_WAIT") == QStringLiteral("1"))
            stay();
        return 0;
    }
    const bool editorStart
        = arguments.contains(QStringLiteral("-projectPath")) && arguments.contains(QStringLiteral("-batchmode"));
    if (!editorStart)
        return 0;
    // An ordinary child: it stays in the editor's process group, session
    // and job, as Unity's own helpers do.
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    const QString childKind = qEnvironmentVariable("VESK_FAKE_UNITY_CHILD");
    if (childKind == QStringLiteral("1") || childKind == QStringLiteral("own-group")) {
        QStringList childArguments{childSwitch, QString::number(QCoreApplication::applicationPid())};
        if (childKind == QStringLiteral("own-group"))
            childArguments << childKind;
        child.start(QCoreApplication::applicationFilePath(), childArguments);
        if (!child.waitForStarted(30000))
            record({{QStringLiteral("childFailed"), child.errorString()}});
    }
    const bool stays = qEnvironmentVariable("VESK_FAKE_UNITY_STAY") == QStringLiteral("1");
    if (qEnvironmentVariable("VESK_FAKE_UNITY_CONNECT") != QStringLiteral("1")) {
        if (stays)
            stay();
        return 0;
    }

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), 9067);
    if (!socket.waitForConnected(30000)) {
        record({{QStringLiteral("connectFailed"), socket.errorString()}});
        return 1;
    }
    QByteArray received;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        received += socket.readAll();
    received += socket.readAll();
    record({{QStringLiteral("receivedHex"), QString::fromLatin1(received.toHex())}});
    if (stays)
        stay();
    return 0;
}
