#include "avatar_edit_state.h"

#include "error_surface.h"
#include "image_cache_factory.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

struct TagChoice {
    AvatarTags tag;
    // The untranslated text: the macro only marks it for translation, and tagChoices translates it
    // when asked.
    const char *label;
};

// The order the page lists them in.
constexpr std::array<TagChoice, 5> tagLabels{{
    {AvatarTags::nsfw, QT_TRANSLATE_NOOP("AvatarEditState", "Sexually Suggestive")},
    {AvatarTags::adultThemes, QT_TRANSLATE_NOOP("AvatarEditState", "Adult Language and Themes")},
    {AvatarTags::graphicViolence, QT_TRANSLATE_NOOP("AvatarEditState", "Graphic Violence")},
    {AvatarTags::gore, QT_TRANSLATE_NOOP("AvatarEditState", "Excessive Gore")},
    {AvatarTags::horror, QT_TRANSLATE_NOOP("AvatarEditState", "Extreme Horror")},
}};

// Guards the cast of a number from the page. The listed values are 1 to 5, so 0 (`empty`) cannot
// be ticked.
bool listedTag(int tag)
{
    return std::any_of(tagLabels.begin(), tagLabels.end(), [tag](const TagChoice &c) { return int(c.tag) == tag; });
}

} // namespace

AvatarEditState::AvatarEditState(QObject *parent)
    : QObject(parent)
    , m_stores{new StoreSection(QStringLiteral("gumroad"), tr("Gumroad"), this),
          new StoreSection(QStringLiteral("shopify"), tr("Shopify"), this),
          new StoreSection(QStringLiteral("jinxxy"), tr("Jinxxy"), this)}
    , m_save(this, QStringLiteral("Saving the avatar details"),
          [this](bool on) {
              m_saving = on;
              emit savingChanged();
          })
    , m_thumbnail(this, QStringLiteral("Uploading the thumbnail"), [this](bool on) { setUploading(on); })
{
}

bool AvatarEditState::open(AvatarListModel *listings, qint64 avatarId)
{
    // Looked up before anything is changed, so a failed open leaves the form as it was.
    const auto found = listings ? listings->listing(avatarId) : std::nullopt;
    if (!found)
        return false;
    m_listings = listings;
    m_record = *found;
    setName(m_record.name);
    setUrl(m_record.url);
    store(QStringLiteral("gumroad"))->fill(m_record.gumroad, m_record.variantsOf(QStringLiteral("gumroad")));
    store(QStringLiteral("shopify"))->fill(m_record.shopify, m_record.variantsOf(QStringLiteral("shopify")));
    store(QStringLiteral("jinxxy"))->fill(m_record.jinxxy, m_record.variantsOf(QStringLiteral("jinxxy")));
    // Platform and tags are read straight from the record, which has just been replaced, so their
    // signals are sent without comparing.
    emit platformChanged();
    emit tagsChanged();
    // Last, so that a handler finds the whole form filled; it also announces the new avatarId.
    emit opened();
    return true;
}

void AvatarEditState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

void AvatarEditState::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
}

void AvatarEditState::setPlatform(int platform)
{
    if (platform < 0 || platform > 2 || platform == int(m_record.platform))
        return;
    m_record.platform = PlatformType(platform);
    share();
    emit platformChanged();
}

QList<int> AvatarEditState::tags() const
{
    QList<int> out;
    for (const AvatarTags tag : m_record.tags)
        out.append(int(tag));
    return out;
}

QVariantList AvatarEditState::tagChoices() const
{
    QVariantList choices;
    for (const TagChoice &choice : tagLabels)
        choices.append(
            QVariantMap{{QStringLiteral("tag"), int(choice.tag)}, {QStringLiteral("label"), tr(choice.label)}});
    return choices;
}

// Null for an unknown key. The callers here use the result unchecked, so their keys must match
// those made in the constructor.
StoreSection *AvatarEditState::store(const QString &key) const
{
    for (StoreSection *section : m_stores)
        if (section->key() == key)
            return section;
    return nullptr;
}

bool AvatarEditState::hasTag(int tag) const
{
    return m_record.tags.contains(AvatarTags(tag));
}

void AvatarEditState::setTag(int tag, bool ticked)
{
    // A tag already in the wanted state stops here, so ticking it twice does not add it twice.
    if (!listedTag(tag) || hasTag(tag) == ticked)
        return;
    // With gore held, ticking nsfw gives gore, nsfw. Unticking removes every copy, as a listing
    // from the service may repeat a tag.
    if (ticked)
        m_record.tags.append(AvatarTags(tag));
    else
        m_record.tags.removeAll(AvatarTags(tag));
    share();
    emit tagsChanged();
}

void AvatarEditState::applyUpdate()
{
    // A second press during a save is ignored, and the record stays as it was.
    if (m_saving)
        return;
    m_record.name = m_name;
    m_record.url = m_url;
    m_record.gumroad = store(QStringLiteral("gumroad"))->productId();
    m_record.shopify = store(QStringLiteral("shopify"))->productId();
    m_record.jinxxy = store(QStringLiteral("jinxxy"))->productId();
    // All three stores get an entry, even those the listing did not have before.
    for (const StoreSection *section : m_stores)
        m_record.setVariants(section->key(), section->savedVariants());
    // Shared before the answer is known, so the list shows the typed values even if the save then
    // fails.
    share();
    // The form keeps what was typed either way; only the outcome is told.
    m_save.start(
        m_record.update(),
        [this](bool stored) {
            if (stored)
                emit saved();
            else
                ErrorSurface::instance()->show(tr("The avatar details were not saved. Try again."));
        },
        [](const UserError &error) {
            ErrorSurface::instance()->show(tr("The avatar details were not saved.") + u' ' + error.userText());
        });
}

void AvatarEditState::chooseThumbnail(const QUrl &file)
{
    // An empty address does nothing, without a message; any other address that is not a local file
    // is refused.
    if (file.isLocalFile())
        uploadThumbnail(file.toLocalFile());
    else if (!file.isEmpty())
        emit imageRefused(tr("The chosen file could not be read as an image."));
}

void AvatarEditState::uploadThumbnail(const QString &path)
{
    const QString unreadable = tr("The chosen file could not be read as an image.");
    const QString tooLarge = tr("The chosen file is too large for a thumbnail.");
    // Read once: the bytes that are checked and decoded are the bytes sent,
    // whatever becomes of the file meanwhile.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit imageRefused(unreadable);
        return;
    }
    if (!file.isSequential() && file.size() > maxThumbnailBytes) {
        emit imageRefused(tooLarge);
        return;
    }
    QByteArray bytes;
    if (!file.isSequential())
        bytes.reserve(qsizetype(file.size()));
    // In pieces, so that a file that grows, or has no size, is still cut
    // off at the bound.
    constexpr qint64 pieceBytes = 1024 * 1024;
    while (bytes.size() <= maxThumbnailBytes) {
        const QByteArray piece = file.read(std::min(pieceBytes, maxThumbnailBytes + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes.append(piece);
    }
    if (bytes.size() > maxThumbnailBytes) {
        emit imageRefused(tooLarge);
        return;
    }
    if (file.error() != QFileDevice::NoError) {
        emit imageRefused(unreadable);
        return;
    }
    file.close();

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size from the header when the format gives it, so that an image
    // of the wrong size is refused without decoding it.
    QSize size = reader.size();
    QImage image;
    if (!size.isValid()) {
        image = reader.read();
        if (image.isNull()) {
            emit imageRefused(unreadable);
            return;
        }
        size = image.size();
    }
    if (size != QSize(thumbnailWidth, thumbnailHeight)) {
        emit imageRefused(tr("Image needs to be 1200 pixels wide by 900 pixel high"));
        return;
    }
    if (image.isNull() && reader.read().isNull()) {
        emit imageRefused(unreadable);
        return;
    }
    buffer.close();
    m_thumbnail.start(
        Avatar::uploadThumbnail(m_record.id, std::move(bytes)), [this](bool uploaded) { thumbnailSent(uploaded, {}); },
        [this](const UserError &error) { thumbnailSent(false, error.userText()); });
}

void AvatarEditState::thumbnailSent(bool uploaded, const QString &reason)
{
    // A refusal comes without a reason and shows the sentence alone; an error adds its own text.
    if (!uploaded) {
        const QString text = tr("The thumbnail was not uploaded.");
        ErrorSurface::instance()->show(reason.isEmpty() ? text : text + u' ' + reason);
    }
    // Every cached copy goes, so that the address without a timestamp is
    // fetched again once the fresh one has been asked for.
    ImageCacheFactory::clear();
    setUploading(false);
    showThumbnail(true);
    // With this object as context, the timer's call is dropped if the page's state is destroyed
    // first.
    QTimer::singleShot(freshThumbnailMs, this, [this] { showThumbnail(false); });
}

void AvatarEditState::share()
{
    // The guarded pointer is null before open() and once the list is gone; then only this page's
    // record holds the change.
    if (m_listings)
        m_listings->update(m_record);
}

void AvatarEditState::setUploading(bool uploading)
{
    // Both the task and thumbnailSent turn the flag off; whichever comes second emits nothing.
    if (uploading == m_uploading)
        return;
    m_uploading = uploading;
    emit uploadingChanged();
}

void AvatarEditState::showThumbnail(bool fresh)
{
    // Signals even when the flag stays the same, as when another upload ends while the fresh image
    // is still shown.
    m_freshThumbnail = fresh;
    emit thumbnailReplaced();
}
