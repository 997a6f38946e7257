#include "memory_secure_store.h"
#include "settings.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Brightness = Settings::Brightness;
Q_DECLARE_METATYPE(StoreError::Kind)

namespace {

// QCoro::waitFor never returns when the awaited task throws, so the task is
// settled inside a coroutine: a stray exception fails the test instead of
// hanging it.
struct Outcome {
    bool finished = false;
    QString thrown;
};

QCoro::Task<Outcome> settle(QCoro::Task<> task)
{
    Outcome outcome;
    try {
        co_await std::move(task);
        outcome.finished = true;
    } catch (const std::exception &error) {
        outcome.thrown = QString::fromUtf8(error.what());
    } catch (...) {
        outcome.thrown = QStringLiteral("an exception that is not std::exception");
    }
    co_return outcome;
}

#define RUN_WITHOUT_THROWING(task)                                                                                     \
    do {                                                                                                               \
        const Outcome outcome_ = QCoro::waitFor(settle(task));                                                         \
        QVERIFY2(outcome_.thrown.isEmpty(), qPrintable(outcome_.thrown));                                              \
        QVERIFY(outcome_.finished);                                                                                    \
    } while (false)

Brightness opposite(Brightness value)
{
    return value == Brightness::Light ? Brightness::Dark : Brightness::Light;
}

} // namespace

class TstSettings : public QObject {
    Q_OBJECT

private:
    MemorySecureStore *m_store = nullptr;
    Brightness m_system = Brightness::Light;

private slots:
    void init()
    {
        auto store = std::make_unique<MemorySecureStore>();
        m_store = store.get();
        SecureStore::setInstance(std::move(store));
        Settings::resetForTest();
        m_system = Brightness::Light;
        Settings::setSystemBrightnessSource([this] { return m_system; });
    }

    void cleanup()
    {
        // Setters save in the background; let those saves end before the
        // next case replaces the store they write to.
        QTest::qWait(20);
    }

    void readLoadsStoredValuesOrDefaults_data()
    {
        QTest::addColumn<QVariant>("storedEditors"); // invalid: key absent
        QTest::addColumn<QVariant>("storedBrightness"); // invalid: key absent
        QTest::addColumn<Brightness>("system");
        QTest::addColumn<QVariant>("expectedEditors"); // invalid: the default folder
        QTest::addColumn<Brightness>("expectedBrightness");

        const QVariant absent;
        const auto light = Brightness::Light;
        const auto dark = Brightness::Dark;

        QTest::newRow("empty store, system light") << absent << absent << light << absent << light;
        QTest::newRow("empty store, system dark") << absent << absent << dark << absent << dark;
        QTest::newRow("stored 1 over a dark system") << absent << QVariant("1") << dark << absent << light;
        QTest::newRow("stored 0 over a light system") << absent << QVariant("0") << light << absent << dark;

        // Only the indexes of (dark, light) count; every other text falls back
        // to the system's choice, whichever it is.
        for (const char *text : {"x", "7", "-1", "", "1.0", "0x1", "2147483649", "\uff11"}) {
            for (const Brightness system : {light, dark}) {
                QTest::addRow("stored \"%s\", system %s", text, system == light ? "light" : "dark")
                    << absent << QVariant(QString::fromUtf8(text)) << system << absent << system;
            }
        }
        // Still decimal whole numbers: blanks around the digits (a hand-edited
        // entry), a sign and leading zeros are accepted.
        QTest::newRow("stored \" 1 \"") << absent << QVariant(" 1 ") << dark << absent << light;
        QTest::newRow("stored \"01\"") << absent << QVariant("01") << dark << absent << light;
        QTest::newRow("stored \"+0\"") << absent << QVariant("+0") << light << absent << dark;

        QTest::newRow("stored folder kept as is") << QVariant("D:/Unity Editors/Grüße 東京/") << absent << dark
                                                  << QVariant("D:/Unity Editors/Grüße 東京/") << dark;
        QTest::newRow("stored empty folder is still a stored folder")
            << QVariant("") << absent << light << QVariant("") << light;
        QTest::newRow("both stored") << QVariant("/opt/unity") << QVariant("0") << light << QVariant("/opt/unity")
                                     << dark;
    }

    void readLoadsStoredValuesOrDefaults()
    {
        QFETCH(QVariant, storedEditors);
        QFETCH(QVariant, storedBrightness);
        QFETCH(Brightness, system);
        QFETCH(QVariant, expectedEditors);
        QFETCH(Brightness, expectedBrightness);

        if (storedEditors.isValid())
            m_store->values.insert(Settings::editorsKey, storedEditors.toString());
        if (storedBrightness.isValid())
            m_store->values.insert(Settings::brightnessKey, storedBrightness.toString());
        const auto storedBefore = m_store->values;
        m_system = system;

        QVERIFY(!Settings::editorsFolder());
        QVERIFY(!Settings::brightness());
        RUN_WITHOUT_THROWING(Settings::read());

        QCOMPARE(Settings::editorsFolder(),
            std::optional<QString>(
                expectedEditors.isValid() ? expectedEditors.toString() : Settings::defaultEditorsFolder()));
        QCOMPARE(Settings::brightness(), std::optional<Brightness>(expectedBrightness));
        QVERIFY(Settings::instance()->storeProblem().isEmpty());
        // Reading never writes: a default must not turn into a stored choice.
        QCOMPARE(m_store->values, storedBefore);
    }

    void systemBrightnessIsAskedWhenReadRuns()
    {
        m_system = Brightness::Dark;
        RUN_WITHOUT_THROWING(Settings::read());
        QCOMPARE(Settings::brightness(), std::optional<Brightness>(Brightness::Dark));

        // A later change of the system does not override the value read.
        m_system = Brightness::Light;
        QCOMPARE(Settings::brightness(), std::optional<Brightness>(Brightness::Dark));
    }

    void resetLocationDeletesTheFolderBeforeNotifying()
    {
        m_store->values.insert(Settings::editorsKey, QStringLiteral("E:/Editors"));
        m_store->values.insert(Settings::brightnessKey, QStringLiteral("0"));
        RUN_WITHOUT_THROWING(Settings::read());
        QCOMPARE(Settings::editorsFolder(), std::optional<QString>(QStringLiteral("E:/Editors")));

        Settings *settings = Settings::instance();
        struct Seen {
            bool folderNone;
            bool keyStored;
        };
        QList<Seen> seen;
        const auto connection = connect(settings, &Settings::changed, this, [&] {
            seen.append({!Settings::editorsFolder().has_value(), m_store->values.contains(Settings::editorsKey)});
        });

        auto task = settings->resetLocation();
        // The value is gone at once, but watchers wait for the store.
        QVERIFY(!Settings::editorsFolder());
        QVERIFY(!settings->hasEditorsFolder());
        QVERIFY(seen.isEmpty());
        RUN_WITHOUT_THROWING(std::move(task));
        disconnect(connection);

        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.first().folderNone);
        QVERIFY2(!seen.first().keyStored, "watchers were told before the deletion finished");
        QVERIFY(!m_store->values.contains(Settings::editorsKey));
        QCOMPARE(m_store->values.value(Settings::brightnessKey), QStringLiteral("0"));
        QVERIFY(settings->storeProblem().isEmpty());

        // The next start finds no stored folder and uses the default again.
        Settings::resetForTest();
        RUN_WITHOUT_THROWING(Settings::read());
        QCOMPARE(Settings::editorsFolder(), std::optional<QString>(Settings::defaultEditorsFolder()));
        QCOMPARE(Settings::brightness(), std::optional<Brightness>(Brightness::Dark));
    }

    void resetLocationWithoutAStoredFolder()
    {
        RUN_WITHOUT_THROWING(Settings::read());
        QSignalSpy changed(Settings::instance(), &Settings::changed);
        RUN_WITHOUT_THROWING(Settings::instance()->resetLocation());
        QVERIFY(!Settings::editorsFolder());
        QCOMPARE(changed.count(), 1);
        QVERIFY(Settings::instance()->storeProblem().isEmpty());
    }

    void resetLocationWithAFailingStore()
    {
        m_store->values.insert(Settings::editorsKey, QStringLiteral("E:/Editors"));
        RUN_WITHOUT_THROWING(Settings::read());
        m_store->failWith = StoreError::Kind::AccessDenied;

        Settings *settings = Settings::instance();
        QSignalSpy changed(settings, &Settings::changed);
        QSignalSpy problem(settings, &Settings::storeProblemChanged);
        RUN_WITHOUT_THROWING(settings->resetLocation());

        QVERIFY(!Settings::editorsFolder());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(problem.count(), 1);
        QCOMPARE(settings->storeProblem(), QStringLiteral("The secure store is not reachable."));
    }

    void setBrightnessNotifiesAndSaves_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Brightness>("system");
        QTest::addColumn<Brightness>("chosen");
        QTest::addColumn<QString>("expectedStored");

        QTest::newRow("light to dark") << QVariant("1") << Brightness::Light << Brightness::Dark << "0";
        QTest::newRow("dark to light") << QVariant("0") << Brightness::Dark << Brightness::Light << "1";
        QTest::newRow("same light again") << QVariant("1") << Brightness::Dark << Brightness::Light << "1";
        QTest::newRow("same dark again") << QVariant("0") << Brightness::Light << Brightness::Dark << "0";
        // Equal to the system's choice in memory, but not stored until chosen.
        QTest::newRow("system light chosen") << QVariant() << Brightness::Light << Brightness::Light << "1";
        QTest::newRow("system dark chosen") << QVariant() << Brightness::Dark << Brightness::Dark << "0";
    }

    void setBrightnessNotifiesAndSaves()
    {
        QFETCH(QVariant, stored);
        QFETCH(Brightness, system);
        QFETCH(Brightness, chosen);
        QFETCH(QString, expectedStored);

        if (stored.isValid())
            m_store->values.insert(Settings::brightnessKey, stored.toString());
        m_system = system;
        RUN_WITHOUT_THROWING(Settings::read());

        Settings *settings = Settings::instance();
        QSignalSpy changed(settings, &Settings::changed);
        settings->setBrightness(chosen);
        // In effect and announced at once, before the store has answered.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Settings::brightness(), std::optional<Brightness>(chosen));
        QCOMPARE(settings->brightnessValue(), chosen);

        QTRY_COMPARE(m_store->values.value(Settings::brightnessKey), expectedStored);
        QVERIFY(settings->storeProblem().isEmpty());

        // And a new start reads the choice back even against the system.
        Settings::resetForTest();
        m_system = opposite(chosen);
        RUN_WITHOUT_THROWING(Settings::read());
        QCOMPARE(Settings::brightness(), std::optional<Brightness>(chosen));
    }

    void setEditorsNotifiesAndSaves_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("chosen");

        QTest::newRow("first choice") << QVariant() << "/home/me/Unity Editors/Grüße";
        QTest::newRow("replaces a stored folder") << QVariant("C:/Old") << "D:/Unity/Hub/Editor";
        QTest::newRow("same folder again") << QVariant("C:/Same") << "C:/Same";
    }

    void setEditorsNotifiesAndSaves()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, chosen);

        if (stored.isValid())
            m_store->values.insert(Settings::editorsKey, stored.toString());
        RUN_WITHOUT_THROWING(Settings::read());

        Settings *settings = Settings::instance();
        QSignalSpy changed(settings, &Settings::changed);
        settings->setEditors(chosen);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Settings::editorsFolder(), std::optional<QString>(chosen));
        QCOMPARE(settings->editorsFolderText(), chosen);

        QTRY_COMPARE(m_store->values.value(Settings::editorsKey), chosen);

        Settings::resetForTest();
        RUN_WITHOUT_THROWING(Settings::read());
        QCOMPARE(Settings::editorsFolder(), std::optional<QString>(chosen));
    }

    void setEditorsAfterResetLocation()
    {
        m_store->values.insert(Settings::editorsKey, QStringLiteral("C:/Old"));
        RUN_WITHOUT_THROWING(Settings::read());
        RUN_WITHOUT_THROWING(Settings::instance()->resetLocation());
        QVERIFY(!Settings::instance()->hasEditorsFolder());

        Settings::instance()->setEditors(QStringLiteral("C:/New"));
        QVERIFY(Settings::instance()->hasEditorsFolder());
        QTRY_COMPARE(m_store->values.value(Settings::editorsKey), QStringLiteral("C:/New"));
    }

    void readWithAFailingStoreUsesDefaults_data()
    {
        QTest::addColumn<StoreError::Kind>("kind");
        QTest::addColumn<Brightness>("system");

        QTest::newRow("no backend, system dark") << StoreError::Kind::NoBackend << Brightness::Dark;
        QTest::newRow("access denied, system light") << StoreError::Kind::AccessDenied << Brightness::Light;
        QTest::newRow("other, system dark") << StoreError::Kind::Other << Brightness::Dark;
    }

    void readWithAFailingStoreUsesDefaults()
    {
        QFETCH(StoreError::Kind, kind);
        QFETCH(Brightness, system);

        // What is stored cannot be reached, so it must not show up.
        m_store->values.insert(Settings::editorsKey, QStringLiteral("E:/Editors"));
        m_store->values.insert(Settings::brightnessKey, QString::number(static_cast<int>(opposite(system))));
        m_store->failWith = kind;
        m_system = system;

        Settings *settings = Settings::instance();
        QSignalSpy problem(settings, &Settings::storeProblemChanged);
        RUN_WITHOUT_THROWING(Settings::read());

        QCOMPARE(Settings::editorsFolder(), std::optional<QString>(Settings::defaultEditorsFolder()));
        QCOMPARE(Settings::brightness(), std::optional<Brightness>(system));
        QCOMPARE(settings->storeProblem(), QStringLiteral("The secure store is not reachable."));
        QCOMPARE(problem.count(), 1);
    }

    void setterWithAFailingStore_data()
    {
        QTest::addColumn<bool>("brightness"); // else the editors folder

        QTest::newRow("setBrightness") << true;
        QTest::newRow("setEditors") << false;
    }

    void setterWithAFailingStore()
    {
        QFETCH(bool, brightness);

        m_store->values.insert(Settings::editorsKey, QStringLiteral("E:/Editors"));
        m_store->values.insert(Settings::brightnessKey, QStringLiteral("1"));
        RUN_WITHOUT_THROWING(Settings::read());
        const auto storedBefore = m_store->values;
        m_store->failWith = StoreError::Kind::Other;

        Settings *settings = Settings::instance();
        QSignalSpy changed(settings, &Settings::changed);
        try {
            if (brightness)
                settings->setBrightness(Brightness::Dark);
            else
                settings->setEditors(QStringLiteral("F:/Elsewhere"));
        } catch (...) {
            QFAIL("a setter threw");
        }

        // The choice holds for this run even though it cannot be kept.
        QCOMPARE(changed.count(), 1);
        if (brightness)
            QCOMPARE(Settings::brightness(), std::optional<Brightness>(Brightness::Dark));
        else
            QCOMPARE(Settings::editorsFolder(), std::optional<QString>(QStringLiteral("F:/Elsewhere")));
        QTRY_COMPARE(settings->storeProblem(), QStringLiteral("The secure store is not reachable."));
        QCOMPARE(m_store->values, storedBefore);
    }
};

QTEST_MAIN(TstSettings)
#include "tst_settings_values.moc"
