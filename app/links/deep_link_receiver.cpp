#include "deep_link_receiver.h"

#include <QCoreApplication>
#include <QTimer>

DeepLinkReceiver::DeepLinkReceiver(QObject *parent)
    : QObject(parent)
{
}

DeepLinkReceiver *DeepLinkReceiver::instance()
{
    static DeepLinkReceiver *receiver = new DeepLinkReceiver(QCoreApplication::instance());
    return receiver;
}

bool DeepLinkReceiver::isOurLink(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

void DeepLinkReceiver::takeArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (isOurLink(argument))
            deliver(argument);
    }
}

bool DeepLinkReceiver::deliver(const QString &text)
{
    if (!isOurLink(text))
        return false;
    m_pending.append(QUrl(text, QUrl::StrictMode));
    if (m_subscribed)
        flush();
    return true;
}

void DeepLinkReceiver::subscribe()
{
    m_subscribed = true;
    // The subscriber finishes setting up before the first link reaches it.
    QTimer::singleShot(0, this, &DeepLinkReceiver::flush);
}

void DeepLinkReceiver::unsubscribe()
{
    m_subscribed = false;
}

void DeepLinkReceiver::flush()
{
    while (m_subscribed && !m_pending.isEmpty())
        emit linkReceived(m_pending.takeFirst());
}
