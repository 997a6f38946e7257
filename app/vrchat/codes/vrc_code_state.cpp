#include "vrc_code_state.h"

#include "qml_singleton.h"

#include <QCoreApplication>

VrcCodeState::VrcCodeState(QObject *parent)
    : QObject(parent)
    , m_model(new CodeListModel(this))
    , m_reload(this, QStringLiteral("Reloading the redeemed codes"), [this](bool on) { m_model->setLoading(on); })
{
}

VrcCodeState *VrcCodeState::instance()
{
    // Parented to whatever application object runs: qApp would claim it is a
    // QGuiApplication, which it is not in tests without a window.
    static VrcCodeState *state = new VrcCodeState(QCoreApplication::instance());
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

QVariant VrcCodeState::findFromQml(const QString &code) const
{
    const auto row = m_model->find(code);
    return row ? QVariant(m_model->get(*row)) : QVariant::fromValue(nullptr);
}

void VrcCodeState::reload()
{
    // An answer that cannot be had keeps the list shown; the error surface
    // says why.
    m_reload.start(VrcCode::myCodes(), [this](QList<VrcCode> codes) { setCodes(std::move(codes)); });
}
