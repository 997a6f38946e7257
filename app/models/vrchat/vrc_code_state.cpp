/*
 * Holds one process-wide list of codes for C++ and QML. reloadCodes fetches the list and passes it
 * to setCodes, which replaces the old one whole and emits changed. The QML functions read the same
 * list but hand out maps in place of records.
 */
#include "vrc_code_state.h"

#include "net/net_errors.h"
#include "qml_singleton.h"
#include <QGuiApplication>
#include <QVariantMap>

VrcCodeState::VrcCodeState(QObject *parent)
    : QObject(parent)
{
}

VrcCodeState *VrcCodeState::instance()
{
    static VrcCodeState *state = new VrcCodeState(qApp);
    return state;
}

VrcCodeState *VrcCodeState::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}

void VrcCodeState::setCodes(QList<VrcCode> codes)
{
    m_codes = std::move(codes);
    emit changed();
}

std::optional<VrcCode> VrcCodeState::find(const QString &code) const
{
    // The first match wins and is returned as a copy, so it stays valid after a reload replaces
    // the list.
    for (const VrcCode &record : m_codes)
        if (record.code == code)
            return record;
    return std::nullopt;
}

QVariantMap VrcCodeState::toQml(const VrcCode &record)
{
    // The nested avatar is flattened: its name and id become avatarName and avatarId beside the
    // code.
    return {{QStringLiteral("code"), record.code}, {QStringLiteral("used"), record.used},
        {QStringLiteral("avatarName"), record.avatar.name}, {QStringLiteral("avatarId"), record.avatar.id}};
}

QVariantList VrcCodeState::codesForQml() const
{
    QVariantList list;
    list.reserve(m_codes.size());
    for (const VrcCode &record : m_codes)
        list.append(toQml(record));
    return list;
}

QVariant VrcCodeState::findFromQml(const QString &code) const
{
    const auto record = find(code);
    // An unknown code reaches QML as null, so a script can test for it before reading members.
    return record ? QVariant(toQml(*record)) : QVariant::fromValue(nullptr);
}

QCoro::Task<> VrcCodeState::reloadCodes()
{
    // Declared outside the try, so it is still empty after a failure and both outcomes go through
    // setCodes.
    QList<VrcCode> codes;
    try {
        codes = co_await VrcCode::myCodes();
    } catch (const NetError &) {
        // Nothing readable came back: the list is emptied, as for a refusal.
    }
    // The list is replaced first, so a slot on reloadFinished reads the new codes.
    setCodes(std::move(codes));
    emit reloadFinished();
}

void VrcCodeState::reload()
{
    // The state is process-wide, so the run may outlive the page that asked.
    reloadCodes();
}
