#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// The stream of incoming links of our scheme. Links come from the
// application's own arguments at a first start and from the single-instance
// hand-off afterwards. They are held until the root subscribes, so a link
// that started the application opens its page once the page stack exists.
class DeepLinkReceiver : public QObject {
    Q_OBJECT

public:
    static inline const QString scheme = QStringLiteral("vovaredu");

    static DeepLinkReceiver *instance();

    // True for an absolute link of our scheme.
    static bool isOurLink(const QString &text);

    // Takes the links among the application's arguments.
    void takeArguments(const QStringList &arguments);

    // Queues or emits one link; links of other schemes are refused.
    bool deliver(const QString &text);

    // Starts the stream: held links are emitted on the next turn of the
    // event loop, later ones as they arrive.
    void subscribe();
    void unsubscribe();

signals:
    void linkReceived(const QUrl &link);

private:
    explicit DeepLinkReceiver(QObject *parent = nullptr);
    void flush();

    QList<QUrl> m_pending;
    bool m_subscribed = false;
};
