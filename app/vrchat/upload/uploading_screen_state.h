#pragma once

#include "page_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

// The state behind the uploading page: runs one upload of a redeemed code
// from the upload details to the created avatar and says how far it got.
//
// The run starts once the page has set its inputs. It outlives the page if
// need be: while the page is gone nothing is shown, a refused finish no
// longer stops it, the Android transfer is skipped and nothing is closed.
// A failure that raises (lost connection, unreadable answer, a request the
// upload operations refuse to send) keeps the last progress text and adds
// the `stopped` line, so the page can still be left with "Exit".
class UploadingScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString avatarName READ avatarName WRITE setAvatarName NOTIFY inputsChanged)
    Q_PROPERTY(qint64 avatarId READ avatarId WRITE setAvatarId NOTIFY inputsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY inputsChanged)
    Q_PROPERTY(bool pageShown READ pageShown WRITE setPageShown NOTIFY inputsChanged)
    // One signal for everything shown: emitting it is the page's redraw.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool error READ error NOTIFY changed)
    Q_PROPERTY(QString stopped READ stopped NOTIFY changed)

public:
    explicit UploadingScreenState(QObject *parent = nullptr);

    QString avatarName() const { return m_avatarName; }
    void setAvatarName(const QString &name);
    qint64 avatarId() const { return m_avatarId; }
    void setAvatarId(qint64 id);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    // The view clears it when the page leaves the stack.
    bool pageShown() const { return m_pageShown; }
    void setPageShown(bool shown);

    QString statusText() const { return m_statusText; }
    bool error() const { return m_error; }
    // Empty unless the run ended by raising: why it stopped, in plain words.
    QString stopped() const { return m_stopped; }

    // Starts the run once; later calls do nothing.
    Q_INVOKABLE void start();

    // The run itself, on behalf of the ticket's owner, which may go at any
    // await; the code text is copied because the page's copy goes with it.
    static QCoro::Task<> run(PageTask::Ticket ticket, QString code);

    void classBegin() override { }
    void componentComplete() override { start(); }

signals:
    void inputsChanged();
    void changed();
    // The upload succeeded and the code list is fresh: the view pops the page.
    void closeRequested();

private:
    static bool shown(const PageTask::Ticket &ticket);
    // Sets the text and redraws; with `failed` also shows "Exit".
    void show(const QString &text, bool failed = false);
    // Sets the text only: it appears with the next redraw.
    void storeQuietly(const QString &text) { m_statusText = text; }
    void showStopped(const QString &reason);

    QString m_avatarName;
    qint64 m_avatarId = -1;
    QString m_code;
    bool m_pageShown = true;
    bool m_started = false;

    QString m_statusText = tr("Obtaining details");
    bool m_error = false;
    QString m_stopped;
    PageTask m_run;
};
