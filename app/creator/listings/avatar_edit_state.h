#pragma once

#include "avatar.h"
#include "avatar_list_model.h"
#include "page_task.h"
#include "store_section.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

// The avatar edit page's state: the form of one listing, its save, and the
// thumbnail upload.
//
// The listing is the one the avatars page holds. The platform and the tags
// change that record at once; the name, the store page, the product ids and
// the variants reach it only when saved. Leaving without saving therefore
// keeps platform and tag changes in the avatars page's list until it
// reloads.
class AvatarEditState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 avatarId READ avatarId NOTIFY opened)
    // The Name field; the page's title follows it.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    // The index of a PlatformType member.
    Q_PROPERTY(int platform READ platform WRITE setPlatform NOTIFY platformChanged)
    // The ticked tags, as AvatarTags indexes, in the order they were ticked.
    Q_PROPERTY(QList<int> tags READ tags NOTIFY tagsChanged)
    // Every tag a listing may carry, in the page's order: {tag, label}.
    Q_PROPERTY(QVariantList tagChoices READ tagChoices CONSTANT)
    // Gumroad, Shopify and Jinxxy, in that order.
    Q_PROPERTY(QQmlListProperty<StoreSection> stores READ storeList CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    // The thumbnail is to be fetched past every cached copy.
    Q_PROPERTY(bool freshThumbnail READ freshThumbnail NOTIFY thumbnailReplaced)

public:
    // How long a fresh thumbnail is shown before the view goes back to the
    // cached address, which by then holds the new image.
    static constexpr int freshThumbnailMs = 50;
    static constexpr int thumbnailWidth = 1200;
    static constexpr int thumbnailHeight = 900;
    // The largest file taken as a thumbnail. A 1200 by 900 PNG holds at
    // most about 8.7 MB of pixels (16-bit RGBA, not compressed); the rest is
    // room for colour profiles and text chunks, and the bound keeps a wrong
    // pick (a video, a disk image) from being read whole.
    static constexpr qint64 maxThumbnailBytes = qint64(32) * 1024 * 1024;

    explicit AvatarEditState(QObject *parent = nullptr);

    // Fills the form from the listing with this id in `listings`; false when
    // the list does not hold it.
    Q_INVOKABLE bool open(AvatarListModel *listings, qint64 avatarId);

    qint64 avatarId() const { return m_record.id; }
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString url() const { return m_url; }
    void setUrl(const QString &url);
    int platform() const { return int(m_record.platform); }
    void setPlatform(int platform);
    QList<int> tags() const;
    QVariantList tagChoices() const;
    QQmlListProperty<StoreSection> storeList() { return {this, &m_stores}; }
    const QList<StoreSection *> &stores() const { return m_stores; }
    StoreSection *store(const QString &key) const;
    bool saving() const { return m_saving; }
    bool uploading() const { return m_uploading; }
    bool freshThumbnail() const { return m_freshThumbnail; }

    // The listing as this page holds it.
    const Avatar &record() const { return m_record; }

    Q_INVOKABLE bool hasTag(int tag) const;
    // Ticking appends the tag, unticking removes it.
    Q_INVOKABLE void setTag(int tag, bool ticked);

    // Copies the form into the listing and stores it. Emits saved() when
    // the service took it; otherwise the form stays as typed and the error
    // surface says the details were not saved.
    Q_INVOKABLE void applyUpdate();

    // The file the picker gave.
    Q_INVOKABLE void chooseThumbnail(const QUrl &file);
    // Sends the PNG at `path` as the listing's thumbnail when it is exactly
    // 1200 by 900 pixels and no larger than maxThumbnailBytes; otherwise
    // emits imageRefused with the reason and sends nothing. The file is read
    // once: the bytes checked are the bytes sent. Once the request has ended, whatever its outcome, the
    // thumbnail is shown fresh and, shortly after, from the cache again; an
    // upload that did not go through is reported on the error surface.
    Q_INVOKABLE void uploadThumbnail(const QString &path);

signals:
    void opened();
    void nameChanged();
    void urlChanged();
    void platformChanged();
    void tagsChanged();
    void savingChanged();
    void uploadingChanged();
    void thumbnailReplaced();
    // The service stored the listing.
    void saved();
    // The chosen file cannot be the thumbnail; `text` says why.
    void imageRefused(const QString &text);

private:
    // Puts the record back into the avatars page's list.
    void share();
    void setUploading(bool uploading);
    void showThumbnail(bool fresh);
    void thumbnailSent(bool uploaded, const QString &reason);

    QPointer<AvatarListModel> m_listings;
    Avatar m_record;
    QString m_name;
    QString m_url;
    QList<StoreSection *> m_stores;
    bool m_saving = false;
    bool m_uploading = false;
    bool m_freshThumbnail = false;
    PageTask m_save;
    PageTask m_thumbnail;
};
