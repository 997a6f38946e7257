// The upload page with a large list of redeemed codes, served by the local
// stand-in servers: for each opening of the page, the time from the last byte
// of the codes answer to the first frame that shows cards, how many card
// items exist then, and the process's memory. Needs a display (xvfb-run).
//
//   bench_codes_page [runs=5] [codes=10000]
#include "app_fixture.h"
#include "demo_sign_in.h"
#include "http_client.h"
#include "sandbox_process.h"
#include "vrc_code_state.h"
#include "vrc_user.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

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

bool isCard(const QObject *item)
{
    for (const QMetaObject *meta = item->metaObject(); meta; meta = meta->superClass())
        if (QByteArrayView(meta->className()).startsWith("AvatarDiscoveryCard"))
            return true;
    return false;
}

// Card items that exist below `from`, shown or not.
int cardItems(QQuickItem *from)
{
    int count = isCard(from) ? 1 : 0;
    for (QQuickItem *child : from->childItems())
        count += cardItems(child);
    return count;
}

nlohmann::ordered_json codes(int count)
{
    auto list = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) {
        char code[32];
        std::snprintf(code, sizeof code, "BENCH-%05d", i);
        list.push_back({{"id", 100000 + i}, {"code", code}, {"created", "2026-01-01T00:00:00.000Z"},
            {"used", i % 3 == 0}, {"avatar", {{"name", "Avatar " + std::to_string(i)}, {"id", 101 + i % 3}}}});
    }
    return list;
}

} // namespace

int main(int argc, char *argv[])
{
    // Frames and the application's work on one thread, so a frame's time
    // stamp is taken where the cards are counted.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;

    SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fprintf(stderr, "the stand-in servers did not start: %s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    sandbox.useForApplication();

    AppFixture fixture;
    if (!signInDemoUser())
        return 1;
    VrcUser::instance()->setLoaded();
    // Every codes request of the run gets the large list.
    const std::string body = codes(count).dump();
    if (!sandbox.addFault({{"method", "POST"}, {"target", "/codes"}, {"status", 200}, {"body", body},
            {"content_type", "application/json"}, {"times", 1000}})) {
        std::fprintf(stderr, "the large list could not be installed\n");
        return 1;
    }
    const long residentBefore = residentKiB();
    if (!fixture.start())
        return 1;
    std::printf("%d codes, %zu bytes of JSON; window %dx%d\n", count, body.size(), fixture.view().width(),
        fixture.view().height());

    QQuickItem *rail = fixture.find(QStringLiteral("navigationRail"));
    QQuickItem *home = AppFixture::findByAccessibleName(rail, QStringLiteral("Home"));
    QQuickItem *upload = AppFixture::findByAccessibleName(rail, QStringLiteral("Upload"));
    if (!home || !upload) {
        std::fprintf(stderr, "the rail has no Home or Upload destination\n");
        return 1;
    }

    std::vector<double> times;
    for (int run = 1; run <= runs; ++run) {
        // The page's reload may still be settling after the frame that
        // ended the last run.
        for (int i = 0; i < 1000 && VrcCodeState::instance()->model()->loading(); ++i)
            QTest::qWait(10);
        fixture.click(home);
        QTest::qWait(200);
        // Each opening fills the list from nothing, as the first one does.
        VrcCodeState::instance()->setCodes({});

        QElapsedTimer sinceClick;
        double answeredAt = -1;
        double filledAt = -1;
        QElapsedTimer sinceAnswer;
        QEventLoop loop;
        int cards = 0;
        double listed = -1;
        // Parsing the answer and filling the list, before any card.
        const auto stored = QObject::connect(VrcCodeState::instance(), &VrcCodeState::changed, &loop, [&] {
            if (filledAt < 0)
                filledAt = double(sinceClick.nsecsElapsed()) / 1e6;
            if (sinceAnswer.isValid() && listed < 0)
                listed = double(sinceAnswer.nsecsElapsed()) / 1e6;
        });
        const auto answered = QObject::connect(
            &HttpClient::manager(), &QNetworkAccessManager::finished, &loop, [&](QNetworkReply *reply) {
                if (reply->url().path() == QLatin1String("/codes")) {
                    answeredAt = double(sinceClick.nsecsElapsed()) / 1e6;
                    sinceAnswer.start();
                }
            });
        const auto framed = QObject::connect(&fixture.view(), &QQuickWindow::frameSwapped, &loop, [&] {
            if (!sinceAnswer.isValid())
                return;
            // Only the page now shown counts: the one left may not be
            // deleted yet.
            auto *page = qvariant_cast<QQuickItem *>(fixture.find(QStringLiteral("mainPage"))->property("item"));
            cards = page && page->objectName() == QLatin1String("uploadScreen") ? cardItems(page) : 0;
            if (cards > 0)
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        sandbox.clearRequests();
        const int before = int(VrcCodeState::instance()->codes().size());
        sinceClick.start();
        fixture.click(upload);
        loop.exec();
        std::printf("  click to: answer %.1f, list filled %.1f, frame %.1f ms; requests %d; codes before %d\n",
            answeredAt, filledAt, double(sinceClick.nsecsElapsed()) / 1e6, int(sandbox.requestsUnder(u"/codes").size()),
            before);
        QObject::disconnect(answered);
        QObject::disconnect(framed);
        QObject::disconnect(stored);
        if (cards == 0) {
            std::fprintf(stderr, "run %d: no card was shown\n", run);
            return 1;
        }
        const double ms = double(sinceAnswer.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        std::printf("run %d: answer to first frame with cards %.1f ms (list filled after %.1f ms); card items %d; "
                    "resident %.1f MiB\n",
            run, ms, listed, cards, double(residentKiB()) / 1024.0);
    }
    std::sort(times.begin(), times.end());
    std::printf("median of %d runs: %.1f ms (min %.1f, max %.1f); resident before the window %.1f MiB, peak %.1f MiB\n",
        runs, times[times.size() / 2], times.front(), times.back(), double(residentBefore) / 1024.0,
        double(peakKiB()) / 1024.0);
    return 0;
}
