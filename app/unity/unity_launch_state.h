#pragma once

#include "page_task.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

#include <optional>

// The avatars page's Unity half: the editors to choose from, the build
// target, "Prepare SDK" (the listing for the SDK, the package download, the
// project folder, the launch) and the manual download of the package. The
// connection flags themselves are UnityModel's and outlive the page.
class UnityLaunchState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList editorNames READ editorNames NOTIFY editorNamesChanged)
    Q_PROPERTY(QString selectedEditor READ selectedEditor WRITE setSelectedEditor NOTIFY selectionChanged)
    Q_PROPERTY(QString buildTarget READ buildTarget WRITE setBuildTarget NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList buildTargets READ buildTargets CONSTANT)
    Q_PROPERTY(QString commandText READ commandText CONSTANT)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadChanged)
    // 0..1 while the size is known, -1 while it is not.
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadChanged)

public:
    explicit UnityLaunchState(QObject *parent = nullptr);

    QStringList editorNames() const { return m_editorNames; }
    QString selectedEditor() const { return m_selectedEditor; }
    void setSelectedEditor(const QString &name);
    QString buildTarget() const { return m_buildTarget; }
    void setBuildTarget(const QString &target);
    // Label and value of each target Unity is offered.
    static QVariantList buildTargets();
    static QString commandText() { return QStringLiteral("-batchmode"); }
    bool downloading() const { return m_downloading; }
    double downloadProgress() const { return m_progress; }

    // The editors under the editors folder; none when it cannot be listed.
    Q_INVOKABLE void loadEditors();
    // "Prepare SDK" on a listing's card. The listing becomes the one the
    // next SDK receives; with an editor chosen, the package is fetched and
    // projectFolderWanted asks for the project.
    Q_INVOKABLE void prepare(qint64 avatarId);
    // The project folder the picker gave: the launch begins (an empty or
    // non-local folder: as a cancel).
    Q_INVOKABLE void launchIn(const QUrl &projectFolder);
    // The manual download into the folder the picker gave (none: cancelled);
    // manualDownloadFinished says how it went.
    Q_INVOKABLE void downloadTo(const QUrl &folder);
    // "Close Unity".
    Q_INVOKABLE void closeUnity();

signals:
    void editorNamesChanged();
    void selectionChanged();
    void downloadChanged();
    void projectFolderWanted();
    void manualDownloadFinished(bool succeeded);

private:
    void setDownloading(bool downloading, double progress = -1);
    // Download progress as the HTTP client reports it, while this state lives.
    std::function<void(qint64, qint64)> progressReporter();

    QStringList m_editorNames;
    QString m_selectedEditor;
    QString m_buildTarget;
    bool m_downloading = false;
    double m_progress = -1;
    std::optional<QString> m_package;

    PageTask m_editors;
    PageTask m_download;
    PageTask m_launch;
    PageTask m_manual;
};
