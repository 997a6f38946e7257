#include "profile_creator_screen_state.h"

#include "address.h"
#include "app_config.h"
#include "build_config.h"
#include "url_launcher.h"
#include "user.h"

ProfileCreatorScreenState::ProfileCreatorScreenState(QObject *parent)
    : QObject(parent)
    , m_signIn(new CreatorSignIn(this))
    , m_save(this, QStringLiteral("Saving the creator account"), [this](bool on) { setSaving(on); })
{
    connect(m_signIn, &CreatorSignIn::signedIn, this, &ProfileCreatorScreenState::refill);
    // A session restored (or begun elsewhere) while the page is open fills
    // the form too; later changes leave the texts being edited alone.
    connect(User::instance(), &User::changed, this, [this] {
        if (User::instance()->signedIn() != m_filledSignedIn)
            refill();
    });
    refill();
}

void ProfileCreatorScreenState::setField(QString &field, const QString &text)
{
    // Equal text ends here, so a binding that writes back what it just read causes no further
    // signal.
    if (field == text)
        return;
    field = text;
    emit fieldsChanged();
}

void ProfileCreatorScreenState::setUsername(const QString &text)
{
    setField(m_username, text);
}

void ProfileCreatorScreenState::setEmail(const QString &text)
{
    setField(m_email, text);
}

void ProfileCreatorScreenState::setGumroad(const QString &text)
{
    setField(m_gumroad, text);
}

void ProfileCreatorScreenState::setShopify(const QString &text)
{
    setField(m_shopify, text);
}

void ProfileCreatorScreenState::setKeyRevealed(bool revealed)
{
    if (revealed == m_keyRevealed)
        return;
    m_keyRevealed = revealed;
    emit keyRevealedChanged();
}

QString ProfileCreatorScreenState::shownApiKey() const
{
    // A hidden key of four UTF-16 units gives four bullets, an empty one an empty text.
    return m_keyRevealed ? m_apiKey : QString(m_apiKey.size(), QChar(0x2022));
}

void ProfileCreatorScreenState::refill()
{
    const User *user = User::instance();
    m_filledSignedIn = user->signedIn();
    m_username = user->username();
    m_email = user->email();
    m_gumroad = user->gumroad();
    m_shopify = user->shopify();
    m_apiKey = user->apiKey();
    m_keyRevealed = false;
    emit fieldsChanged();
    emit keyRevealedChanged();
}

void ProfileCreatorScreenState::save()
{
    // User::update leaves empty texts out, so clearing a field and saving does not erase it at the
    // service. A refusal shows the general sentence alone; a thrown error adds its own after it.
    m_save.start(
        User::instance()->update(m_username, m_email, m_gumroad, m_shopify),
        [this](bool accepted) {
            if (accepted)
                emit saved();
            else
                emit saveFailed(notSaved());
        },
        [this](const UserError &error) { emit saveFailed(notSaved() + u' ' + error.userText()); });
}

void ProfileCreatorScreenState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

QUrl ProfileCreatorScreenState::gumroadAuthorizeUrl()
{
    const QString serviceUrl = AppConfig::current().serviceApiUrl.toString(QUrl::FullyEncoded);
    return Address(QUrl(QString::fromUtf8(BuildConfig::gumroadAuthorizeUrl)))
        .query(u"client_id", QString::fromUtf8(BuildConfig::gumroadClientId))
        .query(u"redirect_uri", serviceUrl + QStringLiteral("/oauth/gumroad"))
        .query(u"scope", QStringLiteral("view_profile"))
        .url();
}

void ProfileCreatorScreenState::openGumroad() const
{
    UrlLauncher().openOrReport(gumroadAuthorizeUrl());
}
