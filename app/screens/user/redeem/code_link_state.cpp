/*
 * Looks up the avatar behind a code and, on request, redeems the code and hands it on for upload.
 * The lookup either stores the avatar's details or marks the state as failed. Redeeming is
 * followed by a fresh fetch of the user's codes, and that list, more than the redeem answer,
 * decides whether the upload is requested.
 */
#include "code_link_state.h"

#include "build_config.h"
#include "debug_log.h"
#include "models/vrchat/avatar_link.h"
#include "models/vrchat/vrc_code.h"
#include "net/net_errors.h"

#include <QCoro/QCoroTask>
#include <QPointer>

// The tasks take a guarded pointer and their own copies of the inputs, as the state can be
// destroyed or given another code while they are suspended. After each await the pointer is
// checked before a member is used.
struct CodeLinkTasks {
    static QCoro::Task<> lookup(QPointer<CodeLinkState> state, QString code, bool logStatus)
    {
        AvatarLink link;
        try {
            link = co_await AvatarLink::lookup(code);
        } catch (const NetError &) {
            // No answer to read: the same as a refused lookup.
            link = AvatarLink{};
        }
        if (logStatus && link.status != 0)
            debugLog(QString::number(link.status));
        if (!state)
            co_return;
        if (!link.ok()) {
            state->m_failed = true;
            emit state->changed();
            co_return;
        }
        const AvatarLink::Json &details = *link.details;
        const auto avatar = details.find("avatar");
        // Each member is taken by itself and just when it has the expected type. An id sent as the
        // text "12" leaves m_avatarId as it was, while a proper name beside it is still stored.
        if (avatar != details.end() && avatar->is_object()) {
            if (const auto id = avatar->find("id"); id != avatar->end() && id->is_number_integer())
                state->m_avatarId = QVariant(qint64(id->get<std::int64_t>()));
            if (const auto name = avatar->find("name"); name != avatar->end() && name->is_string())
                state->m_avatarName = QString::fromStdString(name->get<std::string>());
            if (const auto creator = avatar->find("creator"); creator != avatar->end() && creator->is_string())
                state->m_creator = QString::fromStdString(creator->get<std::string>());
        }
        state->m_loading = false;
        emit state->changed();
    }

    static QCoro::Task<> redeemAndUpload(QPointer<CodeLinkState> state, QString code)
    {
        // Stays false when the request throws. The list is fetched even so, since a code found
        // there unused can be uploaded whatever the redeem call gave.
        bool redeemed = false;
        try {
            redeemed = co_await VrcCode::redeem(code);
        } catch (const NetError &) {
        }
        if (!state)
            co_return;
        // The service's list as it is now; the shared list is left alone.
        QList<VrcCode> codes;
        try {
            codes = co_await VrcCode::myCodes();
        } catch (const NetError &) {
        }
        if (!state)
            co_return;
        // Busy ends before the outcome is signalled, so a directly connected handler already sees
        // the idle state.
        state->m_busy = false;
        emit state->changed();
        std::optional<VrcCode> record;
        for (const VrcCode &entry : codes) {
            if (entry.code == code) {
                record = entry;
                break;
            }
        }
        if (record && !record->used) {
            emit state->uploadRequested(state->m_avatarName.toString(), state->m_avatarId.toLongLong(), record->code);
            co_return;
        }
        if (!redeemed)
            emit state->processFailed();
    }
};

CodeLinkState::CodeLinkState(QObject *parent)
    : QObject(parent)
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
    CodeLinkTasks::lookup(this, m_code, m_logStatus);
}

void CodeLinkState::redeemAndUpload()
{
    if (m_busy || !canUpload())
        return;
    // Set before the task is called, because a QCoro task runs at once up to its first suspension.
    // Setting it afterwards could overwrite the false of a task that had already finished.
    m_busy = true;
    emit changed();
    CodeLinkTasks::redeemAndUpload(this, m_code);
}
