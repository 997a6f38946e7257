#include "error_surface.h"

#include "debug_log.h"
#include "qml_singleton.h"

#include <QCoreApplication>

ErrorSurface::ErrorSurface(QObject *parent)
    : QObject(parent)
{
}

ErrorSurface *ErrorSurface::instance()
{
    // Parented to whatever application object runs: qApp would claim it is a
    // QGuiApplication, which it is not in tests without a window.
    static ErrorSurface *surface = new ErrorSurface(QCoreApplication::instance());
    return surface;
}

ErrorSurface *ErrorSurface::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}

void ErrorSurface::report(const UserError &error, QStringView context)
{
    debugLog(context.isEmpty() ? QStringLiteral("Error: %1").arg(error.logText())
                               : QStringLiteral("%1 failed: %2").arg(context, error.logText()));
    show(error.userText());
}

void ErrorSurface::show(const QString &text)
{
    if (text.isEmpty())
        return;
    // A burst of the same failure (every card of a page, say) is said once.
    if (text == m_message || (!m_waiting.isEmpty() && m_waiting.last() == text))
        return;
    if (m_message.isEmpty()) {
        m_message = text;
        emit messageChanged();
        return;
    }
    if (m_waiting.size() >= maxWaiting)
        m_waiting.dequeue();
    m_waiting.enqueue(text);
}

void ErrorSurface::dismiss()
{
    if (m_message.isEmpty())
        return;
    m_message = m_waiting.isEmpty() ? QString() : m_waiting.dequeue();
    emit messageChanged();
}

void ErrorSurface::clear()
{
    m_waiting.clear();
    if (m_message.isEmpty())
        return;
    m_message.clear();
    emit messageChanged();
}
