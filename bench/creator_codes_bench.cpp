// The page of one listing's codes with a hundred thousand codes, served by
// the local stand-in servers as the demo creator with the limit at "no
// limit". Prints, per run: the time from the last byte of the codes answer
// to the codes page's list being filled; from the press of "View" to the
// first frame that shows code cards on the listing's page; the card items
// alive then; and frame times while the list is scrolled from its top to its
// bottom. Peak memory at the end, what the process still holds once the
// listing's page and then the codes page have closed, and what fresh memory
// costs on the machine (the first run reads into memory the process never
// used before).
// Needs a display (xvfb-run).
//
//   bench_creator_codes [runs=3] [steps=600]
#include "app_fixture.h"
#include "avatar_codes_state.h"
#include "codes_screen_state.h"
#include "http_client.h"
#include "sandbox_process.h"
#include "user.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

namespace {

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Code cards that exist below `from`, shown or not.
int cardItems(QQuickItem *from)
{
    int count = from->objectName() == QLatin1String("codeCard") ? 1 : 0;
    for (QQuickItem *child : from->childItems())
        count += cardItems(child);
    return count;
}

bool waitFor(const std::function<bool()> &condition, int ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

double millis(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// What the system takes to hand out fresh memory on this machine, in ms per
// MiB: the first large list of a session is read into memory never used
// before, and on a virtual machine each new page can cost microseconds.
double freshMemoryCost()
{
    constexpr std::size_t size = std::size_t(64) << 20;
    void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return -1;
    auto *bytes = static_cast<volatile char *>(block);
    QElapsedTimer timer;
    timer.start();
    for (std::size_t at = 0; at < size; at += 4096)
        bytes[at] = 1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    munmap(block, size);
    return ms / 64.0;
}

// Lets closed pages and the objects they leave be deleted.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char *argv[])
{
    // Frames and the application's work on one thread, so a frame's time
    // stamp is taken where the cards are counted.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int steps = argc > 2 ? std::max(10, std::atoi(argv[2])) : 600;

    SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the stand-in servers did not start: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    sandbox.useForApplication();
    // The listing page asks for 1000 codes when it opens; that answer is held
    // back, so the scroll goes over the codes the page opened with.
    if (!sandbox.addFault({{"method", "GET"}, {"target", "/portal/codes?limit=1000"}, {"stall_ms", 600000},
            {"status", 503}, {"body", "[]"}, {"times", 1000}})) {
        std::fprintf(stderr, "the held-back answer could not be installed\n");
        return 1;
    }

    AppFixture fixture;
    const long residentBefore = residentKiB();
    if (!fixture.start())
        return 1;
    bool signedIn = false;
    QEventLoop signing;
    [&]() -> QCoro::Task<> {
        signedIn = co_await User::instance()->login(text(demo::kCreatorUsername), text(demo::kCreatorPassword)) == 200;
        signing.quit();
    }();
    if (!signedIn)
        signing.exec();
    if (!signedIn) {
        std::fprintf(stderr, "the demo creator could not sign in\n");
        return 1;
    }

    QQuickItem *rail = fixture.find(QStringLiteral("navigationRail"));
    QQuickItem *profile = AppFixture::findByAccessibleName(rail, QStringLiteral("Profile"));
    QQuickItem *codes = nullptr;
    if (!waitFor([&] {
            codes = AppFixture::findByAccessibleName(rail, QStringLiteral("Codes"));
            return codes && profile
                && codes->mapToScene(QPointF(0, 0)).y() >= profile->mapToScene(QPointF(0, profile->height())).y();
        })) {
        std::fprintf(stderr, "the rail has no Codes destination\n");
        return 1;
    }
    std::printf("window %dx%d; fresh memory costs %.2f ms per MiB here\n", fixture.view().width(),
        fixture.view().height(), freshMemoryCost());

    // The window shown and the creator signed in, before any codes page.
    settle();
    const long residentReady = residentKiB();
    std::vector<double> toList, toFrame, frames, still;
    for (int run = 1; run <= runs; ++run) {
        fixture.click(AppFixture::findByAccessibleName(rail, QStringLiteral("Home")));
        QTest::qWait(200);
        fixture.click(codes);
        CodesScreenState *state = nullptr;
        if (!waitFor([&] {
                QQuickItem *page = fixture.find(QStringLiteral("codesScreen"));
                state = page ? page->findChild<CodesScreenState *>() : nullptr;
                return state && !state->model()->loading() && state->model()->count() > 0;
            })) {
            std::fprintf(stderr, "run %d: the codes page did not load\n", run);
            return 1;
        }

        // "No limit", then the refresh a release of the slider starts.
        QElapsedTimer sinceAnswer;
        const auto answered = QObject::connect(
            &HttpClient::manager(), &QNetworkAccessManager::finished, &app, [&](QNetworkReply *reply) {
                if (reply->url().query() == QLatin1String("limit=0"))
                    sinceAnswer.start();
            });
        state->slide(1000);
        state->refresh();
        if (!waitFor([&] { return !state->model()->loading(); })) {
            std::fprintf(stderr, "run %d: the list did not arrive\n", run);
            return 1;
        }
        const double listed = millis(sinceAnswer);
        QObject::disconnect(answered);
        int row = -1;
        for (int i = 0; i < state->model()->count(); ++i)
            if (state->model()->listingAt(i).id == demo::kBulkListing)
                row = i;
        if (row < 0 || state->model()->listingAt(row).codes.size() != demo::kBulkCodeCount) {
            std::fprintf(stderr, "run %d: the listing does not hold every code\n", run);
            return 1;
        }

        // "View" on the listing's card, as a press would.
        QElapsedTimer sinceView;
        QEventLoop loop;
        int cards = 0;
        QQuickItem *listingPage = nullptr;
        const auto framed = QObject::connect(&fixture.view(), &QQuickWindow::frameSwapped, &loop, [&] {
            QQuickItem *top = fixture.topPage();
            if (top && top->objectName() == QLatin1String("avatarCodesScreen")
                && top->property("opacity").toReal() > 0) {
                cards = cardItems(top);
                if (cards > 0) {
                    listingPage = top;
                    loop.quit();
                }
            }
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        sinceView.start();
        QMetaObject::invokeMethod(fixture.find(QStringLiteral("codesScreen")), "openListing", Q_ARG(QVariant, row));
        loop.exec();
        QObject::disconnect(framed);
        if (!listingPage) {
            std::fprintf(stderr, "run %d: no code card was shown\n", run);
            return 1;
        }
        const double viewed = millis(sinceView);
        toList.push_back(listed);
        toFrame.push_back(viewed);

        // Top to bottom in even steps, one frame each.
        QQuickItem *list = nullptr;
        for (QQuickItem *item : listingPage->findChildren<QQuickItem *>())
            if (item->objectName() == QLatin1String("codeScroller"))
                list = item;
        waitFor([&] { return !QQmlProperty::read(fixture.pageStack(), QStringLiteral("busy")).toBool(); });
        const qreal top = list->property("originY").toReal() - list->property("topMargin").toReal();
        const qreal bottom = list->property("originY").toReal() + list->property("contentHeight").toReal()
            + list->property("bottomMargin").toReal() - list->height();
        // The renderer's floor: the same window redrawn without a move.
        std::vector<double> stillFrames;
        for (int i = 0; i < 60; ++i) {
            QElapsedTimer frame;
            QEventLoop wait;
            const auto swapped
                = QObject::connect(&fixture.view(), &QQuickWindow::frameSwapped, &wait, &QEventLoop::quit);
            frame.start();
            fixture.view().update();
            wait.exec();
            QObject::disconnect(swapped);
            stillFrames.push_back(millis(frame));
        }
        still.insert(still.end(), stillFrames.begin(), stillFrames.end());
        std::vector<double> runFrames;
        int mostCards = 0;
        for (int step = 0; step <= steps; ++step) {
            QElapsedTimer frame;
            QEventLoop wait;
            const auto swapped
                = QObject::connect(&fixture.view(), &QQuickWindow::frameSwapped, &wait, &QEventLoop::quit);
            frame.start();
            list->setProperty("contentY", top + (bottom - top) * step / steps);
            fixture.view().update();
            wait.exec();
            QObject::disconnect(swapped);
            runFrames.push_back(millis(frame));
            mostCards = std::max(mostCards, cardItems(listingPage));
        }
        frames.insert(frames.end(), runFrames.begin(), runFrames.end());
        std::printf("run %d: answer to list filled %.1f ms; View to first frame with cards %.1f ms (%d card items); "
                    "scroll over %d codes in %d frames: median %.2f ms, worst %.2f ms, most card items %d; "
                    "a redraw without a move: median %.2f ms; resident %.1f MiB\n",
            run, listed, viewed, cards, demo::kBulkCodeCount, steps + 1, percentile(runFrames, 0.5),
            percentile(runFrames, 1.0), mostCards, percentile(stillFrames, 0.5), double(residentKiB()) / 1024.0);

        fixture.click(AppFixture::findByAccessibleName(listingPage, QStringLiteral("Back")));
        waitFor(
            [&] { return fixture.topPage() && fixture.topPage()->objectName() != QLatin1String("avatarCodesScreen"); });
        settle();
        std::printf(
            "run %d: resident once the listing's page has closed %.1f MiB\n", run, double(residentKiB()) / 1024.0);
    }
    // Away from the codes page: it closes, and with it the lists it held.
    fixture.click(AppFixture::findByAccessibleName(rail, QStringLiteral("Home")));
    waitFor([&] { return !fixture.find(QStringLiteral("codesScreen")); });
    settle();
    const long residentClosed = residentKiB();
    // What of that is the allocator's free memory rather than live objects.
    malloc_trim(0);
    const long residentTrimmed = residentKiB();
    std::printf(
        "median of %d runs: answer to list filled %.1f ms, View to first frame %.1f ms, sum %.1f ms; "
        "frames median %.2f ms, 99th percentile %.2f ms, worst %.2f ms (redraw without a move: median %.2f ms, "
        "worst %.2f ms); resident before the window %.1f MiB, before the first codes page %.1f MiB, peak %.1f MiB, "
        "once the codes page has closed "
        "%.1f MiB (%.1f MiB once the allocator has returned its free memory)\n",
        runs, percentile(toList, 0.5), percentile(toFrame, 0.5), percentile(toList, 0.5) + percentile(toFrame, 0.5),
        percentile(frames, 0.5), percentile(frames, 0.99), percentile(frames, 1.0), percentile(still, 0.5),
        percentile(still, 1.0), double(residentBefore) / 1024.0, double(residentReady) / 1024.0,
        double(peakKiB()) / 1024.0, double(residentClosed) / 1024.0, double(residentTrimmed) / 1024.0);
    return 0;
}
