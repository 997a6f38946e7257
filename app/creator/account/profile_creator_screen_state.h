#pragma once

#include "creator_sign_in.h"
#include "page_task.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// The creator profile page: the texts of its account fields, whether the
// API key is shown in clear, the sign-in behind its form and the save.
//
// The fields are taken from the User when the page opens and again after a
// sign-in through its form; account fetches and saves while the page is open
// leave what the creator is typing alone.
class ProfileCreatorScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString gumroad READ gumroad WRITE setGumroad NOTIFY fieldsChanged)
    Q_PROPERTY(QString shopify READ shopify WRITE setShopify NOTIFY fieldsChanged)
    Q_PROPERTY(QString apiKey READ apiKey NOTIFY fieldsChanged)
    Q_PROPERTY(bool keyRevealed READ keyRevealed WRITE setKeyRevealed NOTIFY keyRevealedChanged)
    // The key as the field shows it: one "•" for each character until revealed.
    Q_PROPERTY(QString shownApiKey READ shownApiKey NOTIFY keyRevealedChanged)
    Q_PROPERTY(CreatorSignIn *signIn READ signIn CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    static QString notSaved() { return tr("Your changes were not saved."); }

    explicit ProfileCreatorScreenState(QObject *parent = nullptr);

    QString username() const { return m_username; }
    void setUsername(const QString &text);
    QString email() const { return m_email; }
    void setEmail(const QString &text);
    QString gumroad() const { return m_gumroad; }
    void setGumroad(const QString &text);
    QString shopify() const { return m_shopify; }
    void setShopify(const QString &text);
    QString apiKey() const { return m_apiKey; }
    bool keyRevealed() const { return m_keyRevealed; }
    void setKeyRevealed(bool revealed);
    QString shownApiKey() const;
    CreatorSignIn *signIn() const { return m_signIn; }
    bool saving() const { return m_saving; }

    // Takes the five fields from the User.
    void refill();

    // Sends the four editable texts; `saved` follows when the service took
    // them, `saveFailed` with the sentence to show otherwise. The texts stay
    // as typed either way.
    Q_INVOKABLE void save();

    // Gumroad's authorize page for this application, with the service's
    // address to return to.
    static QUrl gumroadAuthorizeUrl();
    Q_INVOKABLE void openGumroad() const;

signals:
    void fieldsChanged();
    void keyRevealedChanged();
    void savingChanged();
    void saved();
    void saveFailed(const QString &message);

private:
    void setField(QString &field, const QString &text);
    void setSaving(bool saving);

    QString m_username;
    QString m_email;
    QString m_gumroad;
    QString m_shopify;
    QString m_apiKey;
    bool m_keyRevealed = false;
    bool m_filledSignedIn = false;
    bool m_saving = false;
    CreatorSignIn *m_signIn;
    PageTask m_save;
};
