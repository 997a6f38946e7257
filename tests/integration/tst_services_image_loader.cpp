// The QML engine's image loader, as the pages use it (an Image of the
// engine that the application's cache factory serves), against a loopback
// server that answers as a server should not: its requests keep the rules of
// every other request.

#include "http_request.h"
#include "image_cache_factory.h"
#include "misbehaving_server.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

enum Status { Null, Ready, Loading, Error }; // Image.status

QByteArray png()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

} // namespace

class TestServicesImageLoader : public QObject {
    Q_OBJECT

    QQmlEngine m_engine;

    // An Image of the engine showing `url`, as a page's would.
    std::unique_ptr<QObject> image(const QByteArray &url)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nImage { cache: false }", QUrl());
        std::unique_ptr<QObject> item(component.create());
        if (item)
            item->setProperty("source", QUrl(QString::fromLatin1(url)));
        return item;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        ImageCacheFactory::install(m_engine);
    }
    void init() { ImageCacheFactory::clear(); }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<bool>("holdOpen");
        QTest::addColumn<int>("status");
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
        const qint64 image = png().size();
        QTest::newRow("an image is shown") << ok + "Content-Length: " + QByteArray::number(image) + "\r\n"
                                           << image << false << int(Ready);
        QTest::newRow("a redirect is not followed")
            << QByteArray("HTTP/1.1 302 Found\r\nLocation: /elsewhere.png\r\nContent-Length: 0\r\n") << qint64(0)
            << false << int(Error);
        // Far past the bound, and then its end: read whole, it would decode.
        QTest::newRow("a body past the bound is cut off") << ok << qint64(128) * 1024 * 1024 << false << int(Error);
        QTest::newRow("a length above the bound, and nothing after it")
            << ok + "Content-Length: " + QByteArray::number(HttpRequest::defaultMaxAnswerBytes + 1) + "\r\n"
            << qint64(0) << true << int(Error);
        QTest::newRow("no answer: the inactivity time-out ends it") << QByteArray() << qint64(0) << true << int(Error);
    }
    void answers()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, bodyBytes);
        QFETCH(bool, holdOpen);
        QFETCH(int, status);
        MisbehavingServer server;
        QVERIFY(server.start());
        // The image's bytes, repeated: what a body past the bound brings is
        // not noise that fails to decode by itself.
        server.answer("/thumbnail.png", {head, bodyBytes, png(), holdOpen});
        server.answer("/elsewhere.png",
            {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(png().size())
                    + "\r\n",
                png().size(), png(), false});

        const std::unique_ptr<QObject> shown = image(server.url("/thumbnail.png"));
        QVERIFY(shown);
        // Longer than the inactivity time-out, which is all that ends a
        // server that never answers.
        const int guard = int(HttpRequest::defaultInactivity.count()) * 2;
        QTRY_VERIFY_WITH_TIMEOUT(shown->property("status").toInt() != Loading, guard);
        QCOMPARE(shown->property("status").toInt(), status);
        QCOMPARE(server.requested(), QList<QByteArray>{"/thumbnail.png"});
#ifndef Q_OS_WIN
        // Under Wine the server learns of the client's close late and holds
        // more than the system's own buffers: what it sent tells nothing there.
        QVERIFY2(server.bodyBytesSent() <= MisbehavingServer::mostSentWithin(HttpRequest::defaultMaxAnswerBytes),
            qPrintable(QString::number(server.bodyBytesSent())));
#endif
    }

    // An engine that goes while its images still load, or just after they
    // came, takes their requests with it, as a closing window does.
    void engineGoesWhileImagesLoad()
    {
        MisbehavingServer server;
        QVERIFY(server.start());
        server.answer("/thumbnail.png?0", {QByteArray(), 0, png(), true});
        for (const char *path : {"/thumbnail.png?1", "/thumbnail.png?2"}) {
            server.answer(path,
                {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(png().size())
                        + "\r\n",
                    png().size(), png(), false});
        }
        auto engine = std::make_unique<QQmlEngine>();
        ImageCacheFactory::install(*engine);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nItem { Repeater { model: 3; Image { cache: false; source: "
                          "\""
                + server.url("/thumbnail.png") + "?\" + index } } }",
            QUrl());
        std::unique_ptr<QObject> page(component.create());
        QVERIFY(page);
        QTRY_COMPARE(server.requested().size(), 3);
        page.reset();
        engine.reset();
        QTRY_COMPARE(server.closedConnections(), 3);
    }
};

QTEST_MAIN(TestServicesImageLoader)
#include "tst_services_image_loader.moc"
