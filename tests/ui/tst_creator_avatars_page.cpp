#include "avatar_edit_state.h"
#include "avatars_screen_state.h"
#include "await_result.h"
#include "error_surface.h"
#include "image_cache_factory.h"
#include "sandboxed_app_test.h"
#include "user.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <atomic>
#include <functional>
#include <QtQml/qqmlextensionplugin.h>
#include <thread>

#ifdef Q_OS_LINUX
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

namespace {

QByteArray png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A JSON text as it reads; anything else as JSON.
QString textOf(const Json &value)
{
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// The PNG with one more chunk after its header: an ancillary chunk of
// `padding` zero bytes that decoders skip, so the image stays 1200 by 900
// whatever the file's size.
QByteArray paddedPng(const QByteArray &image, qint64 padding)
{
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    QByteArray chunk(8 + padding + 4, '\0');
    const quint32 length = quint32(padding);
    for (int i = 0; i < 4; ++i)
        chunk[i] = char(length >> (24 - 8 * i));
    chunk.replace(4, 4, "vpAd");
    quint32 crc = 0xFFFFFFFFu;
    for (qint64 i = 4; i < 8 + padding; ++i)
        crc = table[(crc ^ quint8(chunk[i])) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        chunk[8 + padding + i] = char(crc >> (24 - 8 * i));
    // The signature (8 bytes) and the header chunk (25) come first.
    return image.left(33) + chunk + image.mid(33);
}

#ifdef Q_OS_LINUX
// The bytes this process has read so far, from any file or socket.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}
#endif

#ifdef Q_OS_LINUX
// A file that is replaced, as by a rename over it, the moment it is first
// opened: whoever opens it again reads `replacement`.
class SwappedOnOpen {
public:
    SwappedOnOpen(QString path, const QByteArray &first, QByteArray replacement)
        : m_path(std::move(path))
    {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(first) != first.size())
            return;
        file.close();
        m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_watch < 0 || ::inotify_add_watch(m_watch, QFile::encodeName(m_path).constData(), IN_OPEN) < 0)
            return;
        m_ready = true;
        m_watcher = std::thread([this, replacement = std::move(replacement)] {
            while (!m_stop) {
                pollfd ready{m_watch, POLLIN, 0};
                if (::poll(&ready, 1, 20) <= 0)
                    continue;
                alignas(inotify_event) char events[4096];
                if (::read(m_watch, events, sizeof events) <= 0)
                    continue;
                QFile next(m_path + QStringLiteral(".next"));
                if (next.open(QIODevice::WriteOnly) && next.write(replacement) == replacement.size()) {
                    next.close();
                    m_swapped = ::rename(QFile::encodeName(next.fileName()).constData(),
                                    QFile::encodeName(m_path).constData())
                        == 0;
                }
                return;
            }
        });
    }
    ~SwappedOnOpen()
    {
        m_stop = true;
        if (m_watcher.joinable())
            m_watcher.join();
        if (m_watch >= 0)
            ::close(m_watch);
    }
    bool ready() const { return m_ready; }
    bool swapped() const { return m_swapped; }

private:
    QString m_path;
    int m_watch = -1;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_swapped{false};
    std::thread m_watcher;
};
#endif

// Close enough to tell one image from another under a hover shade.
bool sameColour(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) <= 30 && qAbs(a.green() - b.green()) <= 30 && qAbs(a.blue() - b.blue()) <= 30;
}

} // namespace

// The creator's avatars page and the edit page of one listing, in the real
// application root against the stand-in servers, as the demo creator.
class TestCreatorAvatarsPage : public SandboxedAppTest {
    Q_OBJECT

    QTemporaryDir m_files;

    int depth() const { return m_app->depth(); }
    QQuickItem *top() const { return m_app->topPage(); }
    QQuickItem *onTop(const QString &name) const { return AppFixture::findByAccessibleName(top(), name); }
    QQuickItem *avatarsPage() const { return m_app->find(QStringLiteral("avatarsScreen")); }
    AvatarsScreenState *avatarsState() const
    {
        return avatarsPage() ? avatarsPage()->findChild<AvatarsScreenState *>() : nullptr;
    }
    AvatarEditState *editState() const { return top() ? top()->findChild<AvatarEditState *>() : nullptr; }
    QQuickItem *editPage() const
    {
        return top() && top()->objectName() == QLatin1String("avatarEditScreen") ? top() : nullptr;
    }
    // Scrolls the edit page, as the wheel would, until `item` is in view,
    // then clicks it.
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QQuickItem *scroller = editPage() ? itemNamed(editPage(), QStringLiteral("avatarEditScroller")) : nullptr;
        if (scroller && !scroller->isAncestorOf(item))
            scroller = nullptr;
        // Scrolled again while sections open and the content grows.
        const auto inView = [&] {
            if (!scroller)
                return true;
            auto *content = qvariant_cast<QQuickItem *>(scroller->property("contentItem"));
            const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
            const qreal contentY = scroller->property("contentY").toReal();
            if (top >= contentY && top + item->height() <= contentY + scroller->height())
                return true;
            const qreal most = qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height());
            scroller->setProperty("contentY", qBound(0.0, top - scroller->height() / 3, most));
            return false;
        };
        QTRY_VERIFY(inView() && AppFixture::reachable(item));
        m_app->click(item);
    }

    QList<SandboxRequest> requests(const QByteArray &method, QStringView path)
    {
        QList<SandboxRequest> out;
        for (const SandboxRequest &request : m_sandbox.requests())
            if (request.method == method && request.path == path)
                out << request;
        return out;
    }

    Json listingOnServer(int id)
    {
        const Json state = m_sandbox.state();
        for (const auto &listing : state["service"]["listings"])
            if (listing["id"] == id)
                return listing;
        return Json();
    }

    // Signs the demo creator in and shows the avatars page, which loads the
    // listings once.
    void openAvatarsPage(bool everyCard = true)
    {
        signInDemoCreator();
        QQuickItem *destination = nullptr;
        QTRY_VERIFY((destination = m_app->find(QStringLiteral("navigationRail")))
            && (destination = AppFixture::findByAccessibleName(destination, QStringLiteral("Avatars"))));
        QVERIFY(m_sandbox.clearRequests());
        click(destination);
        QTRY_VERIFY(AppFixture::shown(avatarsPage()));
        QTRY_COMPARE(requests("GET", u"/avatars").size(), 1);
        QTRY_VERIFY(!avatarsState()->model()->loading());
        if (everyCard)
            QTRY_COMPARE(cards().size(), avatarsState()->model()->count());
    }

    // The cards the list has built, in reading order.
    QList<QQuickItem *> cards() const
    {
        return m_app->gridCards(QStringLiteral("avatarScroller"),
            [](QQuickItem *item) { return item->objectName() == QLatin1String("avatarCard"); });
    }
    QQuickItem *cardFor(const QString &name) const
    {
        for (QQuickItem *card : cards())
            if (AppFixture::findByAccessibleName(card, name))
                return card;
        return nullptr;
    }

    void openOption(const QString &name)
    {
        QQuickItem *options = m_app->find(QStringLiteral("avatarsOptions"));
        QVERIFY(options);
        if (!QQmlProperty::read(options, QStringLiteral("open")).toBool())
            click(qvariant_cast<QQuickItem *>(QQmlProperty::read(options, QStringLiteral("mainButton"))));
        QQuickItem *option = nullptr;
        QTRY_VERIFY((option = AppFixture::findByAccessibleName(options, name)) && AppFixture::shown(option));
        click(option);
    }

    // Presses "Edit" on the listing's card and waits for its edit page.
    void openEditPage(const QString &name)
    {
        // A page that was just closed covers the list until it has gone.
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
        QQuickItem *card = cardFor(name);
        QVERIFY2(card, qPrintable(name));
        click(AppFixture::findByAccessibleName(card, QStringLiteral("Edit")));
        QTRY_VERIFY(editPage());
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
        QCOMPARE(depth(), 2);
    }

    QString title() const { return QQmlProperty::read(top(), QStringLiteral("title")).toString(); }

    void typeText(const QString &value)
    {
        for (const QChar c : value)
            QTest::keyClick(&m_app->view(), c.toLatin1());
    }

    // Replaces a text field's text by typing, as a person would.
    void retype(QQuickItem *input, const QString &value)
    {
        QVERIFY(input);
        input->forceActiveFocus();
        QVERIFY(input->hasActiveFocus());
        QVERIFY(QMetaObject::invokeMethod(input, "selectAll"));
        QTest::keyClick(&m_app->view(), Qt::Key_Backspace);
        typeText(value);
        QCOMPARE(input->property("text").toString(), value);
    }

    // The first item with this object name in the visual tree below `from`;
    // views and repeaters make their items visual children only.
    static QQuickItem *itemNamed(QQuickItem *from, const QString &name)
    {
        for (QQuickItem *child : from ? from->childItems() : QList<QQuickItem *>()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = itemNamed(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *storeCard(const QString &key) const { return itemNamed(top(), QStringLiteral("store_") + key); }
    // Opens the store's section and waits for its content.
    void expand(const QString &key, const QString &title)
    {
        QQuickItem *card = storeCard(key);
        QVERIFY(card);
        click(AppFixture::findByAccessibleName(card, title));
        QQuickItem *id = nullptr;
        QTRY_VERIFY(AppFixture::shown(id = AppFixture::findByAccessibleName(card, QStringLiteral("Id"))));
        // The section opens over a quarter of a second, and the cards below
        // it move out of its way only after each step; until it is fully
        // open, a press on its lower part can land on the next card.
        QQuickItem *section = id->parentItem();
        while (section && section != card && !section->clip())
            section = section->parentItem();
        QVERIFY(section && section != card);
        QTRY_COMPARE(section->opacity(), 1.0);
        QSignalSpy drawn(&m_app->view(), &QQuickWindow::frameSwapped);
        m_app->view().update();
        QTRY_VERIFY(drawn.count() > 0);
    }
    QQuickItem *everyVariantSwitch(const QString &key) const
    {
        return AppFixture::findByAccessibleName(storeCard(key), QStringLiteral("Trigger on every product variant?"));
    }
    // The store's variant fields' inputs, in field order.
    QList<QQuickItem *> variantInputs(const QString &key) const
    {
        QList<QQuickItem *> out;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (child->objectName() == QLatin1String("variantField") && AppFixture::shown(child))
                    out << qvariant_cast<QQuickItem *>(QQmlProperty::read(child, QStringLiteral("input")));
                collect(child);
            }
        };
        if (QQuickItem *card = storeCard(key))
            collect(card);
        std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return out;
    }

    void save()
    {
        QVERIFY(m_sandbox.clearRequests());
        click(onTop(QStringLiteral("Save avatar details")));
    }
    // The listing body of the one store the page sent.
    Json sentListing()
    {
        const auto stored = requests("POST", u"/avatars");
        if (stored.size() != 1)
            return Json();
        return Json::parse(stored[0].body.toStdString());
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return file.fileName();
    }

    QQuickItem *thumbnail() const { return itemNamed(top(), QStringLiteral("editThumbnail")); }
    // The colour in the middle of the edit page's thumbnail as drawn.
    QColor thumbnailColour()
    {
        QQuickItem *image = thumbnail();
        if (!image)
            return {};
        const QPointF centre = image->mapToScene(QPointF(image->width() / 2, image->height() / 2));
        return m_app->view().grabWindow().pixelColor(centre.toPoint());
    }
    QObject *imageErrorDialog() const
    {
        return top() ? top()->findChild<QObject *>(QStringLiteral("imageErrorDialog")) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        startSandbox();
    }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        User::instance()->resetForTest();
        ErrorSurface::instance()->clear();
        // Thumbnails an earlier test uploaded are not on the reset servers.
        ImageCacheFactory::clear();
        startApp();
    }

    void cleanup()
    {
        m_app.reset();
        User::instance()->resetForTest();
        ErrorSurface::instance()->clear();
    }

    // One card per listing, in the service's order, with its id, its name
    // and "Edit".
    void showsTheListingsAsCards()
    {
        openAvatarsPage();
        const QList<QQuickItem *> shownCards = cards();
        const QStringList names{QStringLiteral("Aurora Fox"), QStringLiteral("Quest Kitsune"),
            QStringLiteral("Nebula Dragon"), QStringLiteral("Pixel Bunny"), QStringLiteral("Crystal Moth")};
        const QList<int> ids{demo::kPcListing, demo::kAndroidListing, demo::kMultiplatformListing,
            demo::kCodelessListing, demo::kBulkListing};
        QCOMPARE(shownCards.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QQuickItem *card = shownCards[i];
            QVERIFY2(AppFixture::shown(AppFixture::findByAccessibleName(card, QStringLiteral("Id: %1").arg(ids[i]))),
                qPrintable(names[i]));
            QVERIFY(AppFixture::shown(AppFixture::findByAccessibleName(card, names[i])));
            QVERIFY(AppFixture::shown(AppFixture::findByAccessibleName(card, QStringLiteral("Edit"))));
            QVERIFY(card->width() >= 500);
        }
        QVERIFY(!AppFixture::shown(m_app->find(QStringLiteral("noAvatars"))));
        // Another creator's listing is not among them.
        QVERIFY(!cardFor(QStringLiteral("Moss Golem")));
    }

    // No listings, or none the service would give, show the hint.
    void noListingsShowTheHint_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("no listings") << 200;
        QTest::newRow("refused") << 500;
    }
    void noListingsShowTheHint()
    {
        QFETCH(int, status);
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/avatars"}, {"status", status}, {"body", "[]"},
            {"content_type", "application/json"}}));
        openAvatarsPage();
        QTRY_VERIFY(AppFixture::shown(m_app->find(QStringLiteral("noAvatars"))));
        QVERIFY(cards().isEmpty());
        QVERIFY(AppFixture::shown(AppFixture::findByAccessibleName(avatarsPage(), QStringLiteral("No avatars!"))));
        QVERIFY(AppFixture::shown(
            AppFixture::findByAccessibleName(avatarsPage(), QStringLiteral("Create a avatar record via the '"))));
        QVERIFY(AppFixture::shown(AppFixture::findByAccessibleName(avatarsPage(), QStringLiteral("' buttons"))));

        // "Refresh" loads the list again, which now has the listings.
        QVERIFY(m_sandbox.clearRequests());
        openOption(QStringLiteral("Refresh"));
        QTRY_COMPARE(requests("GET", u"/avatars").size(), 1);
        QTRY_COMPARE(cards().size(), 5);
        QVERIFY(!AppFixture::shown(m_app->find(QStringLiteral("noAvatars"))));
    }

    // Pulling the list down reloads it, and an empty page is pulled like a
    // full one: its note lies inside the list.
    void pullingReloads_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("no listings") << true;
        QTest::newRow("listings") << false;
    }
    void pullingReloads()
    {
        QFETCH(bool, empty);
        if (empty)
            QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/avatars"}, {"status", 200}, {"body", "[]"},
                {"content_type", "application/json"}}));
        openAvatarsPage();
        QCOMPARE(AppFixture::shown(m_app->find(QStringLiteral("noAvatars"))), empty);
        QVERIFY(m_sandbox.clearRequests());
        m_app->pullDown(m_app->find(QStringLiteral("avatarsRefresh")), 40, 300);
        QTRY_COMPARE(requests("GET", u"/avatars").size(), 1);
        QTRY_VERIFY(!avatarsState()->model()->loading());
        QTRY_COMPARE(cards().size(), 5);
        QVERIFY(!AppFixture::shown(m_app->find(QStringLiteral("noAvatars"))));
    }

    // "Create avatar" asks first; "Yes" creates a listing and its card
    // appears, "No" sends nothing.
    void createAvatarAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("created");
        QTest::newRow("yes") << "Yes" << true;
        QTest::newRow("no") << "No" << false;
    }
    void createAvatarAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, created);
        openAvatarsPage();
        QVERIFY(m_sandbox.clearRequests());
        openOption(QStringLiteral("Create avatar"));
        QObject *dialog = avatarsPage()->findChild<QObject *>(QStringLiteral("createAvatarDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(m_app->findInWindow(QStringLiteral("Create New Avatar?")));
        QCOMPARE(dialog->property("text").toString(),
            QStringLiteral("Do you wish to create a new avatar record for the service?"));
        click(m_app->findInWindow(answer));
        QTRY_VERIFY(!dialog->property("visible").toBool());

        if (created) {
            QTRY_COMPARE(requests("PUT", u"/avatars").size(), 1);
            QTRY_COMPARE(cards().size(), 6);
            const auto newCard = cardFor(QStringLiteral("New avatar"));
            QVERIFY(newCard);
            const auto listings = avatarsState()->model()->items();
            QCOMPARE(listings.last().name, QStringLiteral("New avatar"));
            QVERIFY(AppFixture::findByAccessibleName(newCard, QStringLiteral("Id: %1").arg(listings.last().id)));
            // Reloaded after the creation.
            const auto all = m_sandbox.requests();
            QCOMPARE(all.last().method, QByteArray("GET"));
            QCOMPARE(all.last().path, QStringLiteral("/avatars"));
        } else {
            QTest::qWait(300);
            QVERIFY(m_sandbox.requests().isEmpty());
            QCOMPARE(cards().size(), 5);
        }
    }

    // The name and the tags are edited and saved; the page closes, the list
    // reloads with the new name, and the edit page opens with the change.
    void editedListingIsSavedAndShown()
    {
        openAvatarsPage();
        openEditPage(QStringLiteral("Aurora Fox"));
        QCOMPARE(title(), QStringLiteral("Editing Avatar Aurora Fox"));

        // The title follows the Name field as it is typed.
        QQuickItem *name = onTop(QStringLiteral("Name"));
        QVERIFY(name);
        name->forceActiveFocus();
        QTest::keyClick(&m_app->view(), Qt::Key_End);
        typeText(QStringLiteral(" II"));
        QCOMPARE(title(), QStringLiteral("Editing Avatar Aurora Fox II"));
        QTest::keyClick(&m_app->view(), Qt::Key_Backspace);
        QCOMPARE(title(), QStringLiteral("Editing Avatar Aurora Fox I"));
        retype(name, QStringLiteral("Aurora Vixen"));
        QCOMPARE(title(), QStringLiteral("Editing Avatar Aurora Vixen"));

        // The tags are listed in the page's order and ticked in any.
        const QStringList labels{QStringLiteral("Sexually Suggestive"), QStringLiteral("Adult Language and Themes"),
            QStringLiteral("Graphic Violence"), QStringLiteral("Excessive Gore"), QStringLiteral("Extreme Horror")};
        qreal lastY = -1;
        for (const QString &label : labels) {
            QQuickItem *box = onTop(label);
            QVERIFY2(AppFixture::shown(box), qPrintable(label));
            QVERIFY(!box->property("checked").toBool());
            QVERIFY(box->mapToScene({0, 0}).y() > lastY);
            lastY = box->mapToScene({0, 0}).y();
        }
        click(onTop(QStringLiteral("Extreme Horror")));
        click(onTop(QStringLiteral("Sexually Suggestive")));
        QTRY_VERIFY(onTop(QStringLiteral("Extreme Horror"))->property("checked").toBool());

        save();
        QTRY_COMPARE(depth(), 1);
        const Json sent = sentListing();
        QCOMPARE(textOf(sent["name"]), QStringLiteral("Aurora Vixen"));
        QCOMPARE(sent["tags"].dump(), R"(["content_horror","content_sex"])");
        QCOMPARE(textOf(listingOnServer(demo::kPcListing)["name"]), QStringLiteral("Aurora Vixen"));

        // The avatars page reloads on its own and shows the new name.
        QTRY_COMPARE(requests("GET", u"/avatars").size(), 1);
        QTRY_VERIFY(cardFor(QStringLiteral("Aurora Vixen")));
        QVERIFY(!cardFor(QStringLiteral("Aurora Fox")));

        openEditPage(QStringLiteral("Aurora Vixen"));
        QCOMPARE(title(), QStringLiteral("Editing Avatar Aurora Vixen"));
        QVERIFY(onTop(QStringLiteral("Extreme Horror"))->property("checked").toBool());
        QVERIFY(onTop(QStringLiteral("Sexually Suggestive"))->property("checked").toBool());
        QVERIFY(!onTop(QStringLiteral("Excessive Gore"))->property("checked").toBool());
    }

    // A store with ["default"] opens with its switch on and its variants
    // hidden; saved with the switch on it sends ["default"] whatever the
    // hidden field holds.
    void everyVariantSwitch()
    {
        openAvatarsPage();
        openEditPage(QStringLiteral("Aurora Fox"));
        expand(QStringLiteral("gumroad"), QStringLiteral("Gumroad"));
        QQuickItem *every = everyVariantSwitch(QStringLiteral("gumroad"));
        QVERIFY(AppFixture::shown(every));
        QVERIFY(every->property("checked").toBool());
        QTRY_VERIFY(
            !AppFixture::findByAccessibleName(storeCard(QStringLiteral("gumroad")), QStringLiteral("Variants:")));
        QCOMPARE(QQmlProperty::read(onTop(QStringLiteral("Id")), QStringLiteral("text")).toString(),
            QStringLiteral("aurorafox"));

        // Off: the one field holds "default"; changed there and hidden again.
        click(every);
        QTRY_VERIFY(AppFixture::shown(
            AppFixture::findByAccessibleName(storeCard(QStringLiteral("gumroad")), QStringLiteral("Variants:"))));
        QList<QQuickItem *> inputs = variantInputs(QStringLiteral("gumroad"));
        QCOMPARE(inputs.size(), 1);
        QCOMPARE(inputs[0]->property("text").toString(), QStringLiteral("default"));
        retype(inputs[0], QStringLiteral("gv-7"));
        click(every);
        QTRY_VERIFY(
            !AppFixture::findByAccessibleName(storeCard(QStringLiteral("gumroad")), QStringLiteral("Variants:")));

        save();
        QTRY_COMPARE(depth(), 1);
        const Json sent = sentListing();
        QCOMPARE(sent["variants"]["gumroad"].dump(), R"(["default"])");
        QCOMPARE(listingOnServer(demo::kPcListing)["variants"].dump(),
            R"({"gumroad":["default"],"shopify":[],"jinxxy":[]})");
    }

    // Variant fields are added and removed; empty ones are left out and the
    // rest keep their order. A store turned off with no ids saves [].
    void emptyVariantFieldsAreLeftOut()
    {
        openAvatarsPage();
        openEditPage(QStringLiteral("Quest Kitsune"));
        expand(QStringLiteral("shopify"), QStringLiteral("Shopify"));
        QVERIFY(!everyVariantSwitch(QStringLiteral("shopify"))->property("checked").toBool());
        QList<QQuickItem *> inputs = variantInputs(QStringLiteral("shopify"));
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(inputs[0]->property("text").toString(), QStringLiteral("44001"));
        QCOMPARE(inputs[1]->property("text").toString(), QStringLiteral("44002"));

        QQuickItem *add
            = AppFixture::findByAccessibleName(storeCard(QStringLiteral("shopify")), QStringLiteral("Add variant"));
        click(add);
        QTRY_COMPARE(variantInputs(QStringLiteral("shopify")).size(), 3);
        click(add);
        QTRY_COMPARE(variantInputs(QStringLiteral("shopify")).size(), 4);
        inputs = variantInputs(QStringLiteral("shopify"));
        retype(inputs[3], QStringLiteral("44003"));
        retype(inputs[0], QString());
        // The second field goes.
        QQuickItem *secondRow = inputs[1]->parentItem()->parentItem();
        click(AppFixture::findByAccessibleName(secondRow, QStringLiteral("Remove variant")));
        QTRY_COMPARE(variantInputs(QStringLiteral("shopify")).size(), 3);
        inputs = variantInputs(QStringLiteral("shopify"));
        QCOMPARE(inputs[0]->property("text").toString(), QString());
        QCOMPARE(inputs[1]->property("text").toString(), QString());
        QCOMPARE(inputs[2]->property("text").toString(), QStringLiteral("44003"));

        // Jinxxy holds ["default"]; turned off and emptied, it saves [].
        expand(QStringLiteral("jinxxy"), QStringLiteral("Jinxxy"));
        click(everyVariantSwitch(QStringLiteral("jinxxy")));
        QTRY_COMPARE(variantInputs(QStringLiteral("jinxxy")).size(), 1);
        retype(variantInputs(QStringLiteral("jinxxy"))[0], QString());

        save();
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(sentListing()["variants"].dump(), R"({"shopify":["44003"],"jinxxy":[],"gumroad":[]})");
    }

    // A store the service refuses, or that gets no answer, keeps the page
    // and every typed value, and says it was not saved.
    void failedSaveKeepsValues_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QByteArray(R"({"status":500,"body":"{}"})")
                                 << "The avatar details were not saved. Try again.";
        QTest::newRow("connection lost")
            << QByteArray(R"({"drop":true})")
            << "The avatar details were not saved. Could not reach the server. Check your connection and try again.";
    }
    void failedSaveKeepsValues()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        openAvatarsPage();
        openEditPage(QStringLiteral("Nebula Dragon"));
        retype(onTop(QStringLiteral("Name")), QStringLiteral("Nebula Wyrm"));
        retype(onTop(QStringLiteral("Store page url")), QStringLiteral("https://vovaredu.example/store/wyrm"));
        expand(QStringLiteral("shopify"), QStringLiteral("Shopify"));
        retype(AppFixture::findByAccessibleName(storeCard(QStringLiteral("shopify")), QStringLiteral("Id")),
            QStringLiteral("9990001"));
        auto rule = Json::parse(fault.toStdString());
        rule["method"] = "POST";
        rule["target"] = "/avatars";
        QVERIFY(m_sandbox.addFault(rule));

        save();
        QTRY_COMPARE(ErrorSurface::instance()->message(), message);
        QTRY_VERIFY(AppFixture::shown(m_app->findInWindow(message)));
        QTRY_VERIFY(!editState()->saving());
        QCOMPARE(depth(), 2);
        QCOMPARE(title(), QStringLiteral("Editing Avatar Nebula Wyrm"));
        QCOMPARE(onTop(QStringLiteral("Name"))->property("text").toString(), QStringLiteral("Nebula Wyrm"));
        QCOMPARE(onTop(QStringLiteral("Store page url"))->property("text").toString(),
            QStringLiteral("https://vovaredu.example/store/wyrm"));
        QCOMPARE(AppFixture::findByAccessibleName(storeCard(QStringLiteral("shopify")), QStringLiteral("Id"))
                     ->property("text")
                     .toString(),
            QStringLiteral("9990001"));
        QCOMPARE(textOf(listingOnServer(demo::kMultiplatformListing)["name"]), QStringLiteral("Nebula Dragon"));

        // The next save goes through with the same values.
        ErrorSurface::instance()->clear();
        save();
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(textOf(listingOnServer(demo::kMultiplatformListing)["name"]), QStringLiteral("Nebula Wyrm"));
        QCOMPARE(textOf(sentListing()["shopify"]), QStringLiteral("9990001"));
    }

    // Platform and tag changes reach the avatars page's record at once; left
    // without saving, nothing is sent.
    void leavingWithoutSavingSendsNothing()
    {
        openAvatarsPage();
        openEditPage(QStringLiteral("Nebula Dragon"));
        QQuickItem *platform = itemNamed(top(), QStringLiteral("platformChoice"));
        QVERIFY(AppFixture::shown(platform));
        QCOMPARE(platform->property("currentText").toString(), QStringLiteral("Multiplatform"));
        QVERIFY(onTop(QStringLiteral("Excessive Gore"))->property("checked").toBool());
        QVERIFY(onTop(QStringLiteral("Adult Language and Themes"))->property("checked").toBool());

        // The drop-down steps through its entries with the arrow keys.
        platform->forceActiveFocus();
        QTest::keyClick(&m_app->view(), Qt::Key_Up);
        QCOMPARE(platform->property("currentText").toString(), QStringLiteral("Android"));
        QTRY_COMPARE(editState()->platform(), int(PlatformType::Android));
        click(onTop(QStringLiteral("Excessive Gore")));
        QTRY_VERIFY(!onTop(QStringLiteral("Excessive Gore"))->property("checked").toBool());
        retype(onTop(QStringLiteral("Name")), QStringLiteral("Not kept"));

        QVERIFY(m_sandbox.clearRequests());
        click(onTop(QStringLiteral("Back")));
        QTRY_COMPARE(depth(), 1);
        const auto record = avatarsState()->model()->listing(demo::kMultiplatformListing);
        QVERIFY(record);
        QCOMPARE(record->platform, PlatformType::Android);
        QCOMPARE(record->tags, QList<AvatarTags>{AvatarTags::adultThemes});
        QCOMPARE(record->name, QStringLiteral("Nebula Dragon"));
        QTest::qWait(200);
        QVERIFY(requests("POST", u"/avatars").isEmpty());
    }

    // Only a 1200 by 900 image is sent. It goes as the part "thumbnail" of
    // type image/png; the thumbnail is fetched fresh, then from its usual
    // address again, which now gives the new image.
    void thumbnailSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("sent");
        QTest::newRow("1200x900") << 1200 << 900 << true;
        QTest::newRow("1201x900") << 1201 << 900 << false;
        QTest::newRow("900x1200") << 900 << 1200 << false;
    }
    void thumbnailSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, sent);
        openAvatarsPage();
        openEditPage(QStringLiteral("Aurora Fox"));
        QTRY_COMPARE(thumbnail()->property("status").toInt(), 1); // Image.Ready
        const QColor before = thumbnailColour();
        const QColor colour(0x20, 0xC0, 0x40);
        QVERIFY(!sameColour(before, colour));
        const QByteArray bytes = png(width, height, colour);
        const QString path = writeFile(QStringLiteral("thumbnail.png"), bytes);
        QVERIFY(!path.isEmpty());

        QStringList sources;
        connect(editState(), &AvatarEditState::thumbnailReplaced, this, [&] {
            if (thumbnail())
                sources << thumbnail()->property("source").toUrl().toString();
        });
        QVERIFY(m_sandbox.clearRequests());
        editState()->uploadThumbnail(path);

        if (!sent) {
            QObject *dialog = imageErrorDialog();
            QTRY_VERIFY(dialog->property("opened").toBool());
            QVERIFY(m_app->findInWindow(QStringLiteral("Image error")));
            QVERIFY(m_app->findInWindow(QStringLiteral("Image needs to be 1200 pixels wide by 900 pixel high")));
            QTest::qWait(200);
            QVERIFY(m_sandbox.requests().isEmpty());
            QVERIFY(!editState()->uploading());
            QTest::keyClick(&m_app->view(), Qt::Key_Escape);
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QCOMPARE(depth(), 2);
            return;
        }
        QVERIFY(editState()->uploading());
        QTRY_VERIFY(!editState()->uploading());
        QTRY_COMPARE(sources.size(), 2);
        QVERIFY2(sources[0].contains(QStringLiteral("?timestamp=")), qPrintable(sources[0]));
        QVERIFY2(sources[1].endsWith(QStringLiteral("/vovaredu/avatar/101/thumbnail.png")), qPrintable(sources[1]));
        QTRY_COMPARE(thumbnail()->property("status").toInt(), 1);
        QTRY_VERIFY(sameColour(thumbnailColour(), colour));
        QVERIFY(ErrorSurface::instance()->message().isEmpty());

        const auto uploads = requests("POST", u"/portal/upload/thumbnail/101");
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads[0].headerValues("x-api-session"), QList<QByteArray>{User::instance()->session().toUtf8()});
        QVERIFY(uploads[0].body.contains("Content-Disposition: form-data; name=\"thumbnail\""));
        QVERIFY(uploads[0].body.contains("Content-Type: image/png\r\n"));
        QVERIFY(uploads[0].body.contains(bytes));
        QCOMPARE(textOf(listingOnServer(demo::kPcListing)["thumbnailMd5"]),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        // The usual address was asked for again after the upload: no cached
        // copy stood in for it.
        const auto plain = [this] {
            for (const SandboxRequest &request : m_sandbox.requests())
                if (request.method == "GET" && request.target == "/cdn/vovaredu/avatar/101/thumbnail.png")
                    return true;
            return false;
        };
        QTRY_VERIFY(plain());
    }

    // A tap on the thumbnail asks for a PNG file.
    void thumbnailTapOpensThePicker()
    {
        openAvatarsPage();
        openEditPage(QStringLiteral("Aurora Fox"));
        QObject *picker = top()->findChild<QObject *>(QStringLiteral("thumbnailPicker"));
        QVERIFY(picker);
        QVERIFY(!picker->property("visible").toBool());
        click(onTop(QStringLiteral("Upload Thumbnail")));
        QTRY_VERIFY(picker->property("visible").toBool());
        QCOMPARE(picker->property("title").toString(), QStringLiteral("Thumbnail (1200x900)"));
        QCOMPARE(picker->property("nameFilters").toStringList(), QStringList{QStringLiteral("PNG images (*.png)")});
        QVERIFY(QMetaObject::invokeMethod(picker, "reject"));
        QTRY_VERIFY(!picker->property("visible").toBool());
    }

    // A file that cannot be read as an image gets the dialog with its own
    // sentence, and nothing is sent.
    void unreadableFileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::newRow("text") << QByteArray("not an image at all") << true;
        QTest::newRow("cut short") << png(1200, 900, Qt::blue).left(60) << true;
        QTest::newRow("missing") << QByteArray() << false;
    }
    void unreadableFileIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        openAvatarsPage();
        openEditPage(QStringLiteral("Aurora Fox"));
        const QString path
            = exists ? writeFile(QStringLiteral("broken.png"), bytes) : m_files.filePath(QStringLiteral("none.png"));
        QVERIFY(!path.isEmpty());
        QVERIFY(m_sandbox.clearRequests());
        editState()->uploadThumbnail(path);
        QObject *dialog = imageErrorDialog();
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(m_app->findInWindow(QStringLiteral("Image error")));
        QVERIFY(m_app->findInWindow(QStringLiteral("The chosen file could not be read as an image.")));
        QTest::qWait(200);
        QVERIFY(m_sandbox.requests().isEmpty());
        QVERIFY(!editState()->uploading());
    }

    // The image is read once: what is uploaded is what was checked and
    // decoded, even when the file gives other bytes when opened again.
    void uploadSendsTheCheckedBytes()
    {
#ifndef Q_OS_LINUX
        QSKIP("the file is swapped the moment it is opened through inotify, which only Linux has");
#else
        openAvatarsPage();
        openEditPage(QStringLiteral("Aurora Fox"));
        QTRY_COMPARE(thumbnail()->property("status").toInt(), 1);
        const QColor checked(0x20, 0xC0, 0x40);
        const QByteArray first = png(1200, 900, checked);
        // What a second read would find: an image that never passes the check.
        const QByteArray replacement = png(900, 1200, Qt::red);
        const QString path = m_files.filePath(QStringLiteral("swapped.png"));
        SwappedOnOpen file(path, first, replacement);
        QVERIFY(file.ready());
        QVERIFY(m_sandbox.clearRequests());

        editState()->uploadThumbnail(path);
        QVERIFY(editState()->uploading());
        QTRY_VERIFY(file.swapped());
        QTRY_VERIFY(!editState()->uploading());

        const auto uploads = requests("POST", u"/portal/upload/thumbnail/101");
        QCOMPARE(uploads.size(), 1);
        QVERIFY(uploads[0].body.contains(first));
        QVERIFY(!uploads[0].body.contains(replacement));
        QCOMPARE(textOf(listingOnServer(demo::kPcListing)["thumbnailMd5"]),
            QString::fromLatin1(QCryptographicHash::hash(first, QCryptographicHash::Md5).toHex()));
        QTRY_COMPARE(thumbnail()->property("status").toInt(), 1);
        QTRY_VERIFY(sameColour(thumbnailColour(), checked));
        QVERIFY(!imageErrorDialog()->property("visible").toBool());
#endif
    }

    // A file far larger than any thumbnail gets the dialog without being
    // read, even when its header says 1200 by 900.
    void oversizedFileIsRefusedUnread()
    {
        openAvatarsPage();
        openEditPage(QStringLiteral("Aurora Fox"));
        const QByteArray image = paddedPng(png(1200, 900, Qt::yellow), qint64(40) * 1024 * 1024);
        QCOMPARE(QImage::fromData(image).size(), QSize(1200, 900));
        const QString path = writeFile(QStringLiteral("huge.png"), image);
        QVERIFY(!path.isEmpty());
        QVERIFY(m_sandbox.clearRequests());
#ifdef Q_OS_LINUX
        const qint64 readBefore = bytesRead();
        QVERIFY(readBefore >= 0);
#endif

        editState()->uploadThumbnail(path);
        QObject *dialog = imageErrorDialog();
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(m_app->findInWindow(QStringLiteral("Image error")));
        QVERIFY(m_app->findInWindow(QStringLiteral("The chosen file is too large for a thumbnail.")));
#ifdef Q_OS_LINUX
        const qint64 read = bytesRead() - readBefore;
        QVERIFY2(read < 4 * 1024 * 1024, qPrintable(QString::number(read)));
#endif
        QTest::qWait(200);
        QVERIFY(m_sandbox.requests().isEmpty());
        QVERIFY(!editState()->uploading());
    }

    // An upload the service refuses, or that gets no answer, says the
    // thumbnail was not uploaded; the old image stays.
    void failedThumbnailUpload_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QByteArray(R"({"status":400,"body":"{}"})") << "The thumbnail was not uploaded.";
        QTest::newRow("connection lost")
            << QByteArray(R"({"drop":true})")
            << "The thumbnail was not uploaded. Could not reach the server. Check your connection and try again.";
    }
    void failedThumbnailUpload()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        openAvatarsPage();
        openEditPage(QStringLiteral("Aurora Fox"));
        QTRY_COMPARE(thumbnail()->property("status").toInt(), 1);
        const QColor before = thumbnailColour();
        const Json md5 = listingOnServer(demo::kPcListing)["thumbnailMd5"];
        auto rule = Json::parse(fault.toStdString());
        rule["method"] = "POST";
        rule["target"] = "/portal/upload/thumbnail/101";
        QVERIFY(m_sandbox.addFault(rule));

        editState()->uploadThumbnail(writeFile(QStringLiteral("good.png"), png(1200, 900, Qt::magenta)));
        QTRY_COMPARE(ErrorSurface::instance()->message(), message);
        QTRY_VERIFY(!editState()->uploading());
        QTRY_VERIFY(!editState()->freshThumbnail());
        QTRY_COMPARE(thumbnail()->property("status").toInt(), 1);
        QTRY_VERIFY(sameColour(thumbnailColour(), before));
        QCOMPARE(listingOnServer(demo::kPcListing)["thumbnailMd5"].dump(), md5.dump());
        QVERIFY(!imageErrorDialog()->property("visible").toBool());
    }
};

QTEST_MAIN(TestCreatorAvatarsPage)
#include "tst_creator_avatars_page.moc"
