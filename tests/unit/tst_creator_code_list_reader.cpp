#include "code.h"
#include "code_list_reader.h"
#include "http_response.h"
#include "net_errors.h"
#include "off_thread.h"
#include "user_error.h"

#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <new>
#include <typeinfo>

// The largest single allocation made while counting, for the checks that
// room is taken only for what has been read. A sanitizer counts allocations
// itself, so there the count is left out.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_NO_ALLOCATION_COUNT
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_NO_ALLOCATION_COUNT
#endif
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> largestAllocation{0};
} // namespace

#ifndef VESK_NO_ALLOCATION_COUNT
namespace {
void *allocate(std::size_t size) noexcept
{
    if (counting.load(std::memory_order_relaxed)) {
        std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) { }
    }
    return std::malloc(size ? size : 1);
}
} // namespace

void *operator new(std::size_t size)
{
    if (void *block = allocate(size))
        return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    if (void *block = allocate(size))
        return block;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}
void operator delete(void *block) noexcept
{
    std::free(block);
}
void operator delete[](void *block) noexcept
{
    std::free(block);
}
void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void *block, const std::nothrow_t &) noexcept
{
    std::free(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    std::free(block);
}
#endif

namespace {

// The process's resident memory in bytes, where the system tells it.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// What a reader made of a text: the lists, or the error's kind and words.
struct Outcome {
    QList<AvatarCodeList> lists;
    QByteArray errorKind;
    QString errorText;
};

template<typename Read> Outcome outcomeOf(Read read)
{
    Outcome outcome;
    try {
        outcome.lists = read();
    } catch (const UserError &error) {
        outcome.errorKind = typeid(error).name();
        outcome.errorText = error.logText();
    }
    return outcome;
}

const QByteArray flat = R"({"id":7,"code":"AURORA-0005-FREE","created":"2024-03-01 10:00:00","used":false,"user":""})";

} // namespace

// The fast reader of the creator's code lists against the general parser
// and the record readers every other answer goes through: same records,
// same errors, same words.
class TestCreatorCodeListReader : public QObject {
    Q_OBJECT

private slots:
    void readsAsTheGeneralReader_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::newRow("no listings") << QByteArray("[]") << true;
        QTest::newRow("two listings") << QByteArray(R"([{"id":101,"name":"Aurora Fox","codes":[)" + flat + ","
            + R"({"id":8,"code":"B","created":"t","used":true,"user":"usr_1"}],"count":9},)"
            + R"({"id":102,"name":"Nimbus","codes":[],"count":0}])")
                                      << true;
        QTest::newRow("codes null keeps the count")
            << QByteArray(R"([{"id":101,"name":"A","codes":null,"count":7}])") << true;
        QTest::newRow("codes missing") << QByteArray(R"([{"id":101,"name":"A","count":0}])") << true;
        QTest::newRow("keys in another order, and keys unknown") << QByteArray(
            R"([{"count":1,"extra":{"deep":[1,2.5,null]},"codes":[{"user":"u","used":false,"created":"c","code":"C","id":3,"avatar":{}}],"name":"N","id":5}])")
                                                                 << true;
        QTest::newRow("a repeated key: the last counts")
            << QByteArray(R"([{"id":"x","id":101,"name":"A","count":1,"count":2}])") << true;
        QTest::newRow("a repeated key: the last is wrong")
            << QByteArray(R"([{"id":101,"id":"x","name":"A","count":1}])") << false;
        QTest::newRow("escaped key and texts")
            << QByteArray("[{\"\\u0069d\":1,\"name\":\"\\u00e4\\n\\\"\\u0000\\ud83d\\ude00\",\"count\":0}]") << true;
        QTest::newRow("-0 is an integer") << QByteArray(R"([{"id":-0,"name":"A","count":0}])") << true;
        QTest::newRow("largest integer") << QByteArray(R"([{"id":9223372036854775807,"name":"A","count":0}])") << true;
        QTest::newRow("integer above the signed range")
            << QByteArray(R"([{"id":9223372036854775808,"name":"A","count":0}])") << false;
        QTest::newRow("integer above 64 bits")
            << QByteArray(R"([{"id":18446744073709551616,"name":"A","count":0}])") << false;
        QTest::newRow("integer above 64 bits in an unknown key")
            << QByteArray(R"([{"id":1,"name":"A","count":0,"big":18446744073709551616}])") << true;
        QTest::newRow("a fraction") << QByteArray(R"([{"id":1.0,"name":"A","count":0}])") << false;
        QTest::newRow("an exponent") << QByteArray(R"([{"id":1,"name":"A","count":1e2}])") << false;
        QTest::newRow("a number out of range") << QByteArray(R"([{"id":1,"name":"A","count":1e400}])") << false;
        QTest::newRow("name null") << QByteArray(R"([{"id":1,"name":null,"count":0}])") << false;
        QTest::newRow("count missing") << QByteArray(R"([{"id":1,"name":"A","codes":[]}])") << false;
        QTest::newRow("codes an object") << QByteArray(R"([{"id":1,"name":"A","codes":{},"count":0}])") << false;
        QTest::newRow("a code's user null") << QByteArray(
            R"([{"id":1,"name":"A","codes":[{"id":7,"code":"X","created":"t","used":false,"user":null}],"count":1}])")
                                            << false;
        QTest::newRow("a code's used as a number") << QByteArray(
            R"([{"id":1,"name":"A","codes":[{"id":7,"code":"X","created":"t","used":0,"user":""}],"count":1}])")
                                                   << false;
        QTest::newRow("a bad code after good ones: codes before count")
            << QByteArray(R"([{"id":1,"name":"A","codes":[)" + flat + R"(,["X"]]}])") << false;
        QTest::newRow("a listing that is no object") << QByteArray(R"([{"id":1,"name":"A","count":0},3])") << false;
        QTest::newRow("an object, not a list") << QByteArray(R"({"listings":[]})") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[]") << true;
        QTest::newRow("trailing comma") << QByteArray(R"([{"id":1,"name":"A","count":0},])") << false;
        QTest::newRow("cut short") << QByteArray(R"([{"id":1,"name":"A")") << false;
        QTest::newRow("trailing text") << QByteArray("[] x") << false;
        QTest::newRow("empty") << QByteArray() << false;
        const int deepest = HttpResponse::maxNestingDepth;
        QTest::newRow("nested as deep as taken") << QByteArray(R"([{"id":1,"name":"A","count":0,"x":)"
            + QByteArray(deepest - 2, '[') + QByteArray(deepest - 2, ']') + "}]")
                                                 << true;
        QTest::newRow("nested one deeper") << QByteArray(R"([{"id":1,"name":"A","count":0,"x":)"
            + QByteArray(deepest - 1, '[') + QByteArray(deepest - 1, ']') + "}]")
                                           << false;
        QTest::newRow("nested far deeper") << QByteArray(100000, '[') + QByteArray(100000, ']') << false;
        QTest::newRow("lone surrogate escape") << QByteArray(R"([{"id":1,"name":"\ud800","count":0}])") << false;
    }
    void readsAsTheGeneralReader()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        const Outcome general = outcomeOf([&] { return AvatarCodeList::fromJsonList(HttpResponse::parseJson(json)); });
        const Outcome fast = outcomeOf([&] { return CodeListReader::read(json); });
        QCOMPARE(general.errorKind.isEmpty(), readable);
        QCOMPARE(fast.errorKind, general.errorKind);
        QCOMPARE(fast.errorText, general.errorText);
        QCOMPARE(fast.lists, general.lists);
    }

    // A second, smaller list after a large one is read from the kept
    // buffers without any of the first list showing through.
    void keptBuffersHoldNothingOver()
    {
        QByteArray large = R"([{"id":1,"name":"Large","codes":[)";
        for (int n = 0; n < 2000; ++n)
            large += (n ? "," : "") + QByteArray(flat).replace("\"id\":7", "\"id\":" + QByteArray::number(n));
        large += R"(],"count":2000}])";
        QCOMPARE(CodeListReader::read(large).first().codes.size(), 2000);
        const QList<AvatarCodeList> small = CodeListReader::read(R"([{"id":2,"name":"Small","count":0}])");
        QCOMPARE(small.size(), 1);
        QCOMPARE(small.first().name, QStringLiteral("Small"));
        QVERIFY(small.first().codes.isEmpty());
        QVERIFY_THROWS_EXCEPTION(JsonError, CodeListReader::read("[1"));
    }

    // An array's length is not taken on trust: its elements are checked
    // before room is made for them, so a long array of what are not codes
    // is refused without taking memory for its length.
    void refusesBeforeReserving_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("numbers") << QByteArray("0") << QByteArray("0");
        QTest::newRow("empty objects") << QByteArray("{}") << QByteArray("{}");
        QTest::newRow("a code, then codes without their user")
            << flat << QByteArray(R"({"id":1,"code":"","created":"","used":true})");
    }
    void refusesBeforeReserving()
    {
#ifdef VESK_NO_ALLOCATION_COUNT
        QSKIP("the sanitizer's allocator is not counted");
#endif
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, element);
        // Below the size whose buffers the reader keeps, so that the parser
        // itself allocates nothing while counting.
        const qsizetype elements = 700 * 1024 / (element.size() + 1);
        QByteArray json = R"([{"id":1,"name":"A","codes":[)" + first + QByteArray("," + element).repeated(elements)
            + R"(],"count":1}])";
        // Room behind, as the client leaves it, so that no copy is made.
        json.reserve(json.size() + HttpResponse::bodyReadAhead);
        // The parser's buffers made ready by a text as long.
        QVERIFY(CodeListReader::read("[" + QByteArray(json.size(), ' ') + "]").isEmpty());

        const Outcome general = outcomeOf([&] { return AvatarCodeList::fromJsonList(HttpResponse::parseJson(json)); });
        largestAllocation = 0;
        counting = true;
        const Outcome fast = outcomeOf([&] { return CodeListReader::read(json); });
        counting = false;
        QVERIFY(!general.errorKind.isEmpty());
        QCOMPARE(fast.errorKind, general.errorKind);
        QCOMPARE(fast.errorText, general.errorText);
        // A row for each element would be well over a megabyte.
        QVERIFY2(largestAllocation < 64 * 1024, qPrintable(QString::number(largestAllocation)));
    }

    // The buffers of a large text are given back once it is read, refused or
    // not: the text's own size is all that stays.
    void largeReadLeavesNoBuffers_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("objects");
        // Each larger than the last, so that buffers kept from one show in the next.
        QTest::newRow("listings that are empty objects") << QByteArray("[{}") << QByteArray("]") << 16000000;
        QTest::newRow("codes that are empty objects")
            << QByteArray(R"([{"id":1,"name":"A","codes":[{})") << QByteArray(R"(],"count":1}])") << 20000000;
    }
    void largeReadLeavesNoBuffers()
    {
#ifdef VESK_NO_ALLOCATION_COUNT
        QSKIP("the sanitizer keeps freed memory in quarantine");
#endif
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(int, objects);
        // Tens of megabytes: the parser's buffers for them come to hundreds.
        QByteArray json = head + QByteArray(",{}").repeated(objects) + tail;
        json.reserve(json.size() + HttpResponse::bodyReadAhead);
        const qint64 before = residentBytes();
        if (before < 0)
            QSKIP("this system does not tell the resident memory");
        const Outcome fast = outcomeOf([&] { return CodeListReader::read(json); });
        QCOMPARE(fast.errorKind, QByteArray(typeid(KindError).name()));
        const qint64 kept = residentBytes() - before;
        QVERIFY2(kept < 32 * 1024 * 1024, qPrintable(QStringLiteral("%1 MiB kept").arg(kept >> 20)));
    }

    // Work sent off the window's thread runs elsewhere, and its result or its
    // error comes back to the awaiting coroutine on the window's thread.
    void offThreadWorkReturnsAndThrowsHere()
    {
        QThread *const here = QThread::currentThread();
        QThread *ranOn = nullptr;
        QThread *resumedOn = nullptr;
        int value = 0;
        QString error;
        QEventLoop loop;
        // The work holds a value by copy, as reading an answer does.
        const QByteArray held(64, 'x');
        // Named: a coroutine lambda's captures live in the lambda object,
        // which must outlive the coroutine's suspensions.
        const auto run = [&]() -> QCoro::Task<> {
            auto work = offThread([&ranOn, held] {
                ranOn = QThread::currentThread();
                return int(held.size()) - 22;
            });
            value = co_await std::move(work);
            try {
                (void)co_await offThread([]() -> int { throw JsonError(QStringLiteral("not readable")); });
            } catch (const JsonError &thrown) {
                error = thrown.logText();
            }
            resumedOn = QThread::currentThread();
            loop.quit();
        };
        run();
        if (!resumedOn)
            loop.exec();
        QCOMPARE(value, 42);
        QVERIFY(ranOn && ranOn != here);
        QCOMPARE(error, QStringLiteral("not readable"));
        QCOMPARE(resumedOn, here);
        // Every copy the work made was released once.
        QVERIFY(held.isDetached());
    }
};

QTEST_GUILESS_MAIN(TestCreatorCodeListReader)
#include "tst_creator_code_list_reader.moc"
