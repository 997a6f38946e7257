#pragma once

#include "page_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The user's two settings: the Unity editors folder and the theme brightness.
// The values belong to the class and live for the whole run; the object only
// tells its watchers when they change.
class Settings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString editorsFolder READ editorsFolderText NOTIFY changed)
    Q_PROPERTY(bool hasEditorsFolder READ hasEditorsFolder NOTIFY changed)
    Q_PROPERTY(Brightness brightness READ brightnessValue NOTIFY changed)
    Q_PROPERTY(QString storeProblem READ storeProblem NOTIFY storeProblemChanged)

public:
    // Stored as the index into (dark, light).
    enum class Brightness { Dark = 0, Light = 1 };
    Q_ENUM(Brightness)

    static inline const QString editorsKey = QStringLiteral("unity-editors");
    static inline const QString brightnessKey = QStringLiteral("brightness");

    static Settings *instance();
    static Settings *create(QQmlEngine *, QJSEngine *);

    // Loads both values from the secure store. When the store cannot be
    // reached the defaults are used and storeProblem says why.
    static QCoro::Task<> read();

    static std::optional<QString> editorsFolder();
    static std::optional<Brightness> brightness();
    static QString defaultEditorsFolder();

    // The operating system's light/dark choice, as the UI toolkit reports it.
    static Brightness systemBrightness();
    static void setSystemBrightnessSource(std::function<Brightness()> source);

    // Parses a stored brightness; anything but "0" or "1" gives nothing.
    static std::optional<Brightness> parseBrightness(const QString &text);

    Q_INVOKABLE void setBrightness(Settings::Brightness value);
    Q_INVOKABLE void setEditors(const QString &folder);
    QCoro::Task<> resetLocation();

    // The settings page's actions: the folder the picker gave (a folder
    // that is no local path, or none, changes nothing), and the reset.
    Q_INVOKABLE void chooseEditorsFolder(const QUrl &folder);
    Q_INVOKABLE void resetEditorsFolder();

    QString editorsFolderText() const { return editorsFolder().value_or(QString()); }
    bool hasEditorsFolder() const { return editorsFolder().has_value(); }
    Brightness brightnessValue() const { return brightness().value_or(Brightness::Light); }
    QString storeProblem() const;

    // Forgets everything read; tests start each case from nothing.
    static void resetForTest();

signals:
    void changed();
    void storeProblemChanged();

private:
    explicit Settings(QObject *parent = nullptr);
    void persist(PageTask &saving, QString key, QString value);
    static void setStoreProblem(const QString &problem);

    // One save of each value at a time: a newer one overtakes an older.
    PageTask m_savingBrightness;
    PageTask m_savingEditors;
};
