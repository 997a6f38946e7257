#include "uploading_screen_state.h"

#include "debug_log.h"
#include "net_errors.h"
#include "upload_avatar.h"
#include "vrc_code.h"
#include "vrc_code_state.h"

#include <exception>
#include <optional>

namespace {

bool shownPage(const PageTask::Ticket &ticket)
{
    const auto *page = ticket.owner<UploadingScreenState>();
    return page && page->pageShown();
}

// What the page says when one object's transfer fails.
struct TransferTexts {
    QString fileStart;
    QString fileUpload;
    QString signatureStart;
    QString signatureUpload;
};

// VRChat start, relay start/upload/finish, VRChat finish, for the file part
// and then the signature part of one created file version. Gives the failure
// text, or nothing when both parts went through. Bundles are started as part 1
// and finished with the relay's entity tags; the thumbnail never sends tags.
// With the page gone a refused finish no longer stops anything: only a failed
// start does.
QCoro::Task<std::optional<QString>> transfer(PageTask::Ticket page, qint64 uploadId, VrcAvatar avatar, VrcFile file,
    VeskUploadType fileObject, VeskUploadType signatureObject, TransferTexts texts)
{
    const bool bundle = file.mimeType == FileExtension::avatar;
    const UploadType fileType = bundle ? UploadType::asset : UploadType::image;

    // Every awaited result goes into a named local first: temporaries that
    // live across a suspension are fragile with GCC 12's coroutines.
    const std::optional<int> partNumber = bundle ? std::optional<int>(1) : std::nullopt;
    const std::optional<QString> fileUrl = co_await UploadAvatar::startUpload(file, fileType, partNumber);
    if (!fileUrl || fileUrl->isEmpty())
        co_return texts.fileStart;
    std::optional<QStringList> fileTags = co_await UploadAvatar::veskUpload(uploadId, *fileUrl, avatar, fileObject);
    if (!bundle)
        fileTags.reset();
    const bool fileFinished = co_await UploadAvatar::finishUpload(file, fileType, fileTags);
    if (!fileFinished && shownPage(page))
        co_return texts.fileUpload;

    const std::optional<QString> signatureUrl = co_await UploadAvatar::startUpload(file, UploadType::rsync);
    if (!signatureUrl || signatureUrl->isEmpty())
        co_return texts.signatureStart;
    std::optional<QStringList> signatureTags
        = co_await UploadAvatar::veskUpload(uploadId, *signatureUrl, avatar, signatureObject);
    if (!bundle)
        signatureTags.reset();
    const bool signatureFinished = co_await UploadAvatar::finishUpload(file, UploadType::rsync, signatureTags);
    if (!signatureFinished && shownPage(page))
        co_return texts.signatureUpload;
    co_return std::nullopt;
}

} // namespace

UploadingScreenState::UploadingScreenState(QObject *parent)
    : QObject(parent)
    , m_run(this, tr("Uploading the avatar"))
{
}

bool UploadingScreenState::shown(const PageTask::Ticket &ticket)
{
    return shownPage(ticket);
}

void UploadingScreenState::setAvatarName(const QString &name)
{
    if (name == m_avatarName)
        return;
    m_avatarName = name;
    emit inputsChanged();
}

void UploadingScreenState::setAvatarId(qint64 id)
{
    if (id == m_avatarId)
        return;
    m_avatarId = id;
    emit inputsChanged();
}

void UploadingScreenState::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit inputsChanged();
}

void UploadingScreenState::setPageShown(bool shown)
{
    if (shown == m_pageShown)
        return;
    m_pageShown = shown;
    emit inputsChanged();
}

void UploadingScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    // Runs on by itself; the page follows it through `changed`. The run
    // words its own failures on the page.
    const QString code = m_code;
    m_run.startTracked([code](const PageTask::Ticket &ticket) { return run(ticket, code); }, [] {});
}

void UploadingScreenState::show(const QString &text, bool failed)
{
    m_statusText = text;
    m_error = m_error || failed;
    emit changed();
}

void UploadingScreenState::showStopped(const QString &reason)
{
    m_stopped = reason;
    m_error = true;
    emit changed();
}

QCoro::Task<> UploadingScreenState::run(PageTask::Ticket page, QString code)
{
    const auto status = [&page](const QString &text, bool failed = false) {
        if (shown(page))
            page.owner<UploadingScreenState>()->show(text, failed);
    };
    QString reason;
    try {
        const auto details = co_await UploadAvatar::obtainDetails(code);
        if (!details) {
            status(tr("Failed to obtain avatar details"), true);
            co_return;
        }
        UploadRecords records = UploadRecords::fromDetails(*details);
        status(tr("Creating file records"));

        // Thumbnail. Without its file record the PC bundle is skipped as well.
        bool withPcBundle = true;
        const bool thumbnailCreated = co_await UploadAvatar::createFile(records.thumbnail);
        if (thumbnailCreated) {
            // Not drawn now; the next redraw shows it.
            if (shown(page))
                page.owner<UploadingScreenState>()->storeQuietly(tr("Creating thumbnail file record"));
            const bool versioned = co_await UploadAvatar::createFileVersion(records.thumbnail);
            if (versioned) {
                status(tr("Uploading thumbnail"));
                const TransferTexts texts{tr("Failed to begin thumbnail upload"), tr("Failed to upload thumbnail"),
                    tr("Failed to begin thumbnail signature upload"), tr("Failed to upload thumbnail signature")};
                const auto failure = co_await transfer(page, records.uploadId, records.avatar, records.thumbnail,
                    VeskUploadType::image, VeskUploadType::imageSignature, texts);
                if (failure) {
                    status(*failure, true);
                    co_return;
                }
            }
        } else {
            withPcBundle = false;
        }

        bool pcCreated = false;
        if (withPcBundle && records.pcBundle)
            pcCreated = co_await UploadAvatar::createFile(*records.pcBundle);
        if (pcCreated) {
            status(tr("Creating asset bundle file record"));
            const bool versioned = co_await UploadAvatar::createFileVersion(*records.pcBundle);
            if (versioned) {
                status(tr("Uploading asset bundle"));
                const TransferTexts texts{tr("Failed to start asset bundle upload"),
                    tr("Failed to upload asset bundle"), tr("Failed to start asset bundle signature upload"),
                    tr("Failed to upload asset bundle signature")};
                const auto failure = co_await transfer(page, records.uploadId, records.avatar, *records.pcBundle,
                    VeskUploadType::avatar, VeskUploadType::avatarSignature, texts);
                if (failure) {
                    status(*failure, true);
                    co_return;
                }
            }
        }

        bool androidCreated = false;
        if (records.androidBundle)
            androidCreated = co_await UploadAvatar::createFile(*records.androidBundle);
        if (androidCreated) {
            status(tr("Creating android asset bundle file record"));
            const bool versioned = co_await UploadAvatar::createFileVersion(*records.androidBundle);
            // With the page gone the Android transfer is not started.
            if (versioned && shown(page)) {
                status(tr("Uploading android asset bundle"));
                const TransferTexts texts{tr("Failed to start android asset bundle upload"),
                    tr("Failed to upload android asset bundle"),
                    tr("Failed to start android asset bundle signature upload"),
                    tr("Failed to upload android asset bundle signature")};
                const auto failure = co_await transfer(page, records.uploadId, records.avatar, *records.androidBundle,
                    VeskUploadType::android, VeskUploadType::androidSignature, texts);
                if (failure) {
                    status(*failure, true);
                    co_return;
                }
            }
        }

        status(tr("Creating avatar"));
        if (!records.pcBundle && !records.androidBundle) {
            status(tr("Failed to create avatar, broken assets"), true);
            co_return;
        }
        const UploadAvatar::CreateResult created = co_await UploadAvatar::createAvatar(
            records.avatar, records.pcBundle, records.thumbnail, records.androidBundle);
        switch (created) {
        case UploadAvatar::CreateResult::Created:
            break;
        case UploadAvatar::CreateResult::Refused:
            status(tr("Failed to create avatar"), true);
            co_return;
        case UploadAvatar::CreateResult::BrokenAssets:
            // Details of a PC or Multiplatform avatar that hold only an
            // Android bundle: the create request would have nothing to name.
            status(tr("Failed to create avatar, broken assets"), true);
            co_return;
        }

        if (records.avatar.platform == qint64(PlatformType::Multiplatform)) {
            status(tr("Applying android avatar"));
            if (!records.androidBundle)
                throw UploadError(QStringLiteral("multiplatform avatar without android asset"));
            const bool updated = co_await UploadAvatar::updateAvatar(records.avatar, *records.androidBundle);
            if (!updated) {
                status(tr("Failed to apply android avatar"), true);
                co_return;
            }
        }

        if (!shown(page))
            co_return;
        // The code is used now; the list the other pages show says so. The
        // avatar is uploaded whatever this gives: a list that cannot be had
        // leaves the old one and the run still ends as a success.
        try {
            QList<VrcCode> codes = co_await VrcCode::myCodes();
            VrcCodeState::instance()->setCodes(std::move(codes));
        } catch (const NetError &e) {
            debugLog(QStringLiteral("The upload is done; reading the codes after it failed: ") + e.logText());
        }
        if (shown(page))
            emit page.owner<UploadingScreenState>()->closeRequested();
        co_return;
    } catch (const TransportError &e) {
        debugLog(QStringLiteral("Upload stopped: ") + e.message());
        reason = tr("The upload stopped: the connection to the server was lost.");
    } catch (const NetError &e) {
        debugLog(QStringLiteral("Upload stopped: ") + e.message());
        reason = tr("The upload stopped: an answer from the server could not be read.");
    } catch (const UploadError &e) {
        debugLog(QStringLiteral("Upload stopped: ") + e.message());
        reason = tr("The upload stopped: the avatar's files are incomplete.");
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("Upload stopped: ") + QString::fromUtf8(e.what()));
        reason = tr("The upload stopped because of an unexpected error.");
    }
    // The last progress text stays; the page says why it stopped and can be left.
    if (shown(page))
        page.owner<UploadingScreenState>()->showStopped(reason);
}
