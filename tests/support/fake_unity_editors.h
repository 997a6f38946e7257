#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// A Unity editors folder in a temporary place, holding copies of the
// stand-in editor (fake_unity/) as <folder>/<version>/Editor/Unity (Unity.exe
// on Windows), and the
// record file the copies write to (VESK_FAKE_UNITY_RECORD is pointed at it
// for this object's life).
class FakeUnityEditors {
public:
    // `standIn` is the built stand-in program.
    explicit FakeUnityEditors(QString standIn);
    // Kills the stand-ins still running.
    ~FakeUnityEditors();

    bool isValid() const { return m_dir.isValid(); }
    // The editors folder.
    QString folder() const;
    // Installs the stand-in as the editor `version`; gives its program path,
    // or an empty text when the copy failed.
    QString install(const QString &version);
    // A new project folder outside the editors folder.
    QString makeProject(const QString &name);

    // The record's entries in the order written.
    QList<QJsonObject> records() const;
    // The entries that record a start (arguments and working directory).
    QList<QJsonObject> starts() const;
    // The entries of the helper processes the stand-ins started
    // (VESK_FAKE_UNITY_CHILD).
    QList<QJsonObject> children() const;
    // Kills every recorded stand-in and helper that still runs; gives how
    // many were signalled.
    int killAll() const;

    // The process runs and has not ended (a zombie has).
    static bool isRunning(qint64 pid);

private:
    QString m_standIn;
    QTemporaryDir m_dir;
};
