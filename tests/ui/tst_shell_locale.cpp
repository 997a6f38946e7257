// Numbers and dates in the window on a system set to another language: the
// application formats them as English (United States) does, everywhere.

#include "app_fixture.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlContext>
#include <QQmlExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

class TestShellLocale : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> m_app;

    QString evaluate(const QString &expression)
    {
        QQmlExpression evaluated(qmlContext(m_app->root()), m_app->root(), expression);
        const QVariant value = evaluated.evaluate();
        if (evaluated.hasError())
            return QStringLiteral("error: ") + evaluated.error().toString();
        return value.toString();
    }

private slots:
    void initTestCase()
    {
#ifndef Q_OS_WIN
        // The premise: Qt reads the system's language from the environment
        // set in main() (on Windows it comes from the user's settings).
        QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
#endif
        m_app = std::make_unique<AppFixture>();
        QVERIFY(m_app->start());
    }

    void cleanupTestCase()
    {
        m_app.reset();
    }

    void formattedAsInTheUnitedStates_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("the locale's name") << "Qt.locale().name"
                                           << "en_US";
        QTest::newRow("a number") << "Number(1234567.5).toLocaleString(Qt.locale(), 'f', 1)"
                                  << "1,234,567.5";
        QTest::newRow("a number, default locale") << "Number(1234.5).toLocaleString()"
                                                  << "1,234.5";
        QTest::newRow("a short date") << "new Date(2027, 0, 2).toLocaleDateString(Qt.locale(), Locale.ShortFormat)"
                                      << "1/2/27";
        QTest::newRow("a long date") << "Qt.formatDate(new Date(2027, 0, 2), Qt.locale(), Locale.LongFormat)"
                                     << "Saturday, January 2, 2027";
        QTest::newRow("a control's locale")
            << "Qt.createQmlObject('import QtQuick.Controls; Control {}', this).locale.name"
            << "en_US";
    }
    void formattedAsInTheUnitedStates()
    {
        QFETCH(QString, expression);
        QFETCH(QString, formatted);
        QCOMPARE(evaluate(expression), formatted);
    }

    void formattedAsInTheUnitedStatesInCode()
    {
        QCOMPARE(QLocale().toString(1234567.5, 'f', 1), QStringLiteral("1,234,567.5"));
        QCOMPARE(QLocale().toString(QDate(2027, 1, 2), QLocale::ShortFormat), QStringLiteral("1/2/27"));
    }
};

int main(int argc, char *argv[])
{
    // A system set to German, which writes 1.234,5 and 02.01.27.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QGuiApplication app(argc, argv);
    TestShellLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell_locale.moc"
