#include "vrc_code_state.h"

#include "core/error_surface.h"
#include "core/qml_singleton.h"

#include <QGuiApplication>

VrcCodeState::VrcCodeState(QObject *parent)
    : QObject(parent)
    , m_model(new CodeListModel(this))
    , m_reload(this, QStringLiteral("Reloading the redeemed codes"), [this](bool on) { m_model->setLoading(on); })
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
    m_model->setItems(std::move(codes));
    emit changed();
}

std::optional<VrcCode> VrcCodeState::find(const QString &code) const
{
    for (const VrcCode &record : m_model->items())
        if (record.code == code)
            return record;
    return std::nullopt;
}

QVariantMap VrcCodeState::toQml(const VrcCode &record)
{
    return {{QStringLiteral("code"), record.code}, {QStringLiteral("used"), record.used},
        {QStringLiteral("avatarName"), record.avatar.name}, {QStringLiteral("avatarId"), record.avatar.id}};
}

QVariant VrcCodeState::findFromQml(const QString &code) const
{
    const auto record = find(code);
    return record ? QVariant(toQml(*record)) : QVariant::fromValue(nullptr);
}

void VrcCodeState::reload()
{
    m_reload.start(
        VrcCode::myCodes(), [this](QList<VrcCode> codes) { setCodes(std::move(codes)); },
        [](const UserError &error) {
            // Nothing readable came back: the list shown stays, and the user
            // learns why it was not refreshed.
            ErrorSurface::instance()->show(error.userText());
        });
}
