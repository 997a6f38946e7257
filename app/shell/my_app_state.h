#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// The root's state: subscribes to incoming links, turns each into a route on
// the root page stack, and rebuilds the theme when the settings change.
class MyAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *pageStack READ pageStack WRITE setPageStack NOTIFY pageStackChanged)

public:
    explicit MyAppState(QObject *parent = nullptr);
    ~MyAppState() override;

    QQuickItem *pageStack() const { return m_pageStack; }
    void setPageStack(QQuickItem *stack);

    // Subscribes to the link stream; called once when the root is complete.
    Q_INVOKABLE void initDeepLinks();
    void openAppLink(const QUrl &link);

signals:
    void pageStackChanged();
    // The root pushes the quick-upload page for this code.
    void uploadPageRequested(const QString &code);

private:
    QPointer<QQuickItem> m_pageStack;
    QMetaObject::Connection m_linkSubscription;
};
