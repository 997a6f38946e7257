#include "secret_prompt.h"

bool SecretPrompt::listen(QDBusConnection bus, const QString &service, const QString &path)
{
    // The receiver's destruction ends the subscription.
    return bus.connect(service, path, interfaceName, QStringLiteral("Completed"), this,
        SLOT(completed(bool, QDBusVariant)));
}

void SecretPrompt::completed(bool dismissed, const QDBusVariant &result)
{
    if (m_done)
        return;
    m_done = true;
    m_dismissed = dismissed;
    m_result = result;
    emit done();
}
