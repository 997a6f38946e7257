#include "vrc_code_state.h"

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
    for (const VrcCode &record : m_codes)
        if (record.code == code)
            return record;
    return std::nullopt;
}

QVariantMap VrcCodeState::toQml(const VrcCode &record)
{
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
    return record ? QVariant(toQml(*record)) : QVariant::fromValue(nullptr);
}

QCoro::QmlTask VrcCodeState::fetchCodesFromQml()
{
    return []() -> QCoro::Task<QVariant> {
        QVariantList list;
        for (const VrcCode &record : co_await VrcCode::myCodes())
            list.append(toQml(record));
        co_return list;
    }();
}

QCoro::QmlTask VrcCodeState::refreshFromQml()
{
    // The state is process-wide, so the coroutine may outlive any page.
    return []() -> QCoro::Task<QVariant> {
        instance()->setCodes(co_await VrcCode::myCodes());
        co_return QVariant(true);
    }();
}

QCoro::QmlTask VrcCodeState::redeemFromQml(const QString &code)
{
    return VrcCode::redeem(code);
}
