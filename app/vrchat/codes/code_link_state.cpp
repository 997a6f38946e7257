#include "code_link_state.h"

#include "avatar_link.h"
#include "build_config.h"
#include "debug_log.h"
#include "net_errors.h"
#include "vrc_code.h"

CodeLinkState::CodeLinkState(QObject *parent)
    : QObject(parent)
    , m_lookup(this, QStringLiteral("Looking up the code's avatar"))
    , m_redemption(this, QStringLiteral("Redeeming the code"))
{
}

void CodeLinkState::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    emit changed();
}

void CodeLinkState::setLogStatus(bool on)
{
    if (m_logStatus == on)
        return;
    m_logStatus = on;
    emit changed();
}

QUrl CodeLinkState::vrchatLegalUrl()
{
    return QUrl(QString::fromUtf8(BuildConfig::vrchatLegalUrl));
}

void CodeLinkState::start()
{
    // A lookup that gets no readable answer is a refused one: the page's
    // dialog says the details could not be had.
    m_lookup.start(
        AvatarLink::lookup(m_code), [this](AvatarLink link) { showDetails(link); },
        [this](const UserError &) { showDetails(AvatarLink{}); });
}

void CodeLinkState::showDetails(const AvatarLink &link)
{
    if (m_logStatus && link.status != 0)
        debugLog(QString::number(link.status));
    if (!link.ok()) {
        m_failed = true;
        emit changed();
        return;
    }
    const AvatarLink::Shown shown = AvatarLink::shown(*link.details);
    if (shown.avatarId)
        m_avatarId = QVariant(*shown.avatarId);
    if (shown.avatarName)
        m_avatarName = *shown.avatarName;
    if (shown.creator)
        m_creator = *shown.creator;
    m_loading = false;
    emit changed();
}

QCoro::Task<CodeLinkState::Redemption> CodeLinkState::redeemAndFind(QString code)
{
    Redemption result;
    // Either step may fail without an answer; the other still tells what
    // can be done, so each failure is logged and the run goes on.
    try {
        result.redeemed = co_await VrcCode::redeem(code);
    } catch (const NetError &error) {
        debugLog(QStringLiteral("Redeeming the code failed: ") + error.logText());
    }
    // The service's list as it is now; the shared list is left alone.
    QList<VrcCode> codes;
    try {
        codes = co_await VrcCode::myCodes();
    } catch (const NetError &error) {
        debugLog(QStringLiteral("Reading the redeemed codes failed: ") + error.logText());
    }
    for (const VrcCode &entry : codes) {
        if (entry.code == code) {
            result.record = entry;
            break;
        }
    }
    co_return result;
}

void CodeLinkState::redeemAndUpload()
{
    if (m_busy || !canUpload())
        return;
    m_busy = true;
    emit changed();
    m_redemption.start(
        redeemAndFind(m_code), [this](Redemption redemption) { finishRedemption(redemption); },
        [this](const UserError &) { finishRedemption(Redemption{}); });
}

void CodeLinkState::finishRedemption(const Redemption &redemption)
{
    m_busy = false;
    emit changed();
    if (redemption.record && !redemption.record->used) {
        emit uploadRequested(m_avatarName.toString(), m_avatarId.toLongLong(), redemption.record->code);
        return;
    }
    // The page's sheet says that nothing could be uploaded.
    if (!redemption.redeemed)
        emit processFailed();
}
