#pragma once

#include "user_error.h"

#include <QObject>
#include <QQueue>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The one place of the window where errors that have no place of their own
// appear: a queue of messages that the snackbar at the bottom of the window
// shows one at a time. Every report also goes to the debug log.
class ErrorSurface : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The message on screen; empty when none is.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    // Messages waiting behind the one shown; older ones give way beyond it.
    static constexpr int maxWaiting = 4;

    static ErrorSurface *instance();
    static ErrorSurface *create(QQmlEngine *, QJSEngine *);

    QString message() const { return m_message; }
    QList<QString> waiting() const { return m_waiting; }

    // Logs the error's detail and shows its sentence.
    void report(const UserError &error, QStringView context = {});
    // Shows a sentence a page wrote itself.
    Q_INVOKABLE void show(const QString &text);
    // The shown message is done (its time is up or the user closed it):
    // the next one, if any, takes its place.
    Q_INVOKABLE void dismiss();
    // Nothing shown, nothing waiting; tests only.
    void clear();

signals:
    void messageChanged();

private:
    explicit ErrorSurface(QObject *parent = nullptr);

    QString m_message;
    QQueue<QString> m_waiting;
};
