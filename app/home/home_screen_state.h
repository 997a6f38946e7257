#pragma once

#include "page_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <optional>

// The home page's state: the version check and the addresses the page opens.
class HomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasLatestVersion READ hasLatestVersion NOTIFY latestVersionChanged)
    Q_PROPERTY(QString latestVersion READ latestVersionText NOTIFY latestVersionChanged)
    Q_PROPERTY(bool versionChecked READ versionChecked NOTIFY versionCheckFinished)
    Q_PROPERTY(QUrl downloadUrl READ downloadUrl CONSTANT)
    Q_PROPERTY(QUrl termsUrl READ termsUrl CONSTANT)
    Q_PROPERTY(QUrl kofiUrl READ kofiUrl CONSTANT)

public:
    explicit HomeScreenState(QObject *parent = nullptr);

    // The version the service reported when it differs from the installed
    // one; none means no notice.
    std::optional<QString> latestVersion() const { return m_latestVersion; }
    bool hasLatestVersion() const { return m_latestVersion.has_value(); }
    QString latestVersionText() const { return m_latestVersion.value_or(QString()); }
    // The check has ended, whatever its outcome.
    bool versionChecked() const { return m_versionChecked; }

    static QUrl downloadUrl();
    static QUrl termsUrl();
    static QUrl kofiUrl();

    // Reads the packaged version into appVersion, asks the service for the
    // current one and sets latestVersion when the two texts differ. A failed
    // request, or an answer without a text "version", shows nothing (the
    // debug log says why).
    Q_INVOKABLE void startVersionCheck();

    // The version text the service reports, if it reports one.
    static QCoro::Task<std::optional<QString>> reportedVersion();

signals:
    void latestVersionChanged();
    void versionCheckFinished();

private:
    std::optional<QString> m_latestVersion;
    bool m_versionChecked = false;
    PageTask m_versionCheck;
};
