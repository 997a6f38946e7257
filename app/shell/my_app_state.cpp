#include "my_app_state.h"

#include "app_routes.h"
#include "debug_log.h"
#include "deep_link_receiver.h"
#include "global_theme.h"
#include "settings.h"

MyAppState::MyAppState(QObject *parent)
    : QObject(parent)
{
    connect(Settings::instance(), &Settings::changed, this, &GlobalTheme::init);
}

MyAppState::~MyAppState()
{
    if (m_linkSubscription) {
        disconnect(m_linkSubscription);
        DeepLinkReceiver::instance()->unsubscribe();
    }
}

void MyAppState::setPageStack(QQuickItem *stack)
{
    if (m_pageStack == stack)
        return;
    m_pageStack = stack;
    emit pageStackChanged();
}

void MyAppState::initDeepLinks()
{
    if (m_linkSubscription)
        return;
    DeepLinkReceiver *receiver = DeepLinkReceiver::instance();
    m_linkSubscription = connect(receiver, &DeepLinkReceiver::linkReceived, this, [this](const QUrl &link) {
        // Not debugging left behind: every link is announced on the debug
        // console, in this form, before it is handled (also one that opens
        // nothing), so that whoever follows a link from a browser or a
        // script can see that it arrived. The tests of links read this line.
        debugLog(QStringLiteral("test: ") + link.toString(QUrl::FullyEncoded));
        openAppLink(link);
    });
    receiver->subscribe();
}

void MyAppState::openAppLink(const QUrl &link)
{
    if (!m_pageStack)
        return;
    const auto name = AppRoutes::routeName(link);
    if (!name)
        return;
    if (const auto code = AppRoutes::uploadCode(*name))
        emit uploadPageRequested(*code);
}
