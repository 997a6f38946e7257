#include "await_result.h"
#include "login_form_state.h"
#include "net_errors.h"
#include "verify_state.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A sign-in whose outcome the test chooses and, when held, releases.
class FakeHandler : public LoginHandler {
    Q_OBJECT
public:
    enum class Outcome { Answer, Unreachable, Unreadable };

    QList<QPair<QString, QString>> calls;
    std::optional<QString> answer;
    Outcome outcome = Outcome::Answer;
    bool hold = false;

    QCoro::Task<> login(QString username, QString password) override
    {
        calls.append({username, password});
        // Read now: the test changes them for later attempts.
        const Outcome chosen = outcome;
        const std::optional<QString> given = answer;
        if (hold)
            co_await qCoro(this, &FakeHandler::released);
        if (chosen == Outcome::Unreachable)
            throw TransportError(QStringLiteral("Connection refused"));
        if (chosen == Outcome::Unreadable)
            throw JsonError(QStringLiteral("not JSON"));
        if (given)
            throw UserError(*given);
    }
    QString unreachableMessage() const override { return QStringLiteral("The fake server is away."); }

signals:
    void released();
};

// The rules behind the sign-in form and the second-factor dialog, without a
// window or a server.
class TestSigninFormState : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHandler> m_handler;
    std::unique_ptr<LoginFormState> m_form;

    // One attempt, waited for.
    void attempt()
    {
        m_form->submit();
        QTRY_VERIFY(!m_form->busy());
    }

    void fill(const QString &username, const QString &password)
    {
        m_form->setUsername(username);
        m_form->setPassword(password);
    }

private slots:
    void init()
    {
        m_handler = std::make_unique<FakeHandler>();
        m_form = std::make_unique<LoginFormState>();
        m_form->setHandler(m_handler.get());
    }

    void cleanup()
    {
        m_form.reset();
        m_handler.reset();
    }

    void emptyFieldsStopTheAttempt_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("no password") << "demo"
                                     << "";
        QTest::newRow("no username") << ""
                                     << "demo-pass";
    }
    void emptyFieldsStopTheAttempt()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        fill(username, password);

        QSignalSpy busy(m_form.get(), &LoginFormState::busyChanged);
        attempt();

        QVERIFY(m_handler->calls.isEmpty());
        QCOMPARE(m_form->usernameError(), username.isEmpty() ? LoginFormState::emptyField() : QString());
        QCOMPARE(m_form->passwordError(), password.isEmpty() ? LoginFormState::emptyField() : QString());
        // It went busy and back.
        QCOMPARE(busy.size(), 2);
        QVERIFY(!m_form->busy());
    }

    // The error of an attempt stands under both fields, stays while the
    // user types and goes when the next attempt starts.
    void errorStaysUntilTheNextSubmit()
    {
        fill(QStringLiteral("demo"), QStringLiteral("wrong"));
        m_handler->answer = QStringLiteral("Username and/or Password incorrect");
        attempt();

        QCOMPARE(m_handler->calls, (QList<QPair<QString, QString>>{{QStringLiteral("demo"), QStringLiteral("wrong")}}));
        QCOMPARE(m_form->error(), std::optional<QString>(QStringLiteral("Username and/or Password incorrect")));
        QCOMPARE(m_form->usernameError(), QStringLiteral("Username and/or Password incorrect"));
        QCOMPARE(m_form->passwordError(), QStringLiteral("Username and/or Password incorrect"));
        QVERIFY(!m_form->busy());

        m_form->setPassword(QStringLiteral("wrong-again"));
        m_form->setUsername(QString());
        QCOMPARE(m_form->usernameError(), QStringLiteral("Username and/or Password incorrect"));
        QCOMPARE(m_form->passwordError(), QStringLiteral("Username and/or Password incorrect"));

        m_form->setUsername(QStringLiteral("demo"));
        m_handler->answer.reset();
        m_handler->hold = true;
        m_form->submit();
        QVERIFY(m_form->busy());
        QVERIFY(!m_form->error());
        QCOMPARE(m_form->usernameError(), QString());
        QCOMPARE(m_form->passwordError(), QString());
        emit m_handler->released();
        QTRY_VERIFY(!m_form->busy());
        QCOMPARE(m_form->usernameError(), QString());
        // The texts are the user's: the form never clears them.
        QCOMPARE(m_form->username(), QStringLiteral("demo"));
        QCOMPARE(m_form->password(), QStringLiteral("wrong-again"));
    }

    // With the error set, an emptied field still says that it is empty.
    void emptyFieldWinsOverTheError()
    {
        QCOMPARE(LoginFormState::fieldError(QString(), QStringLiteral("Something went wrong")),
            LoginFormState::emptyField());
        QCOMPARE(LoginFormState::fieldError(QStringLiteral("x"), QStringLiteral("Something went wrong")),
            QStringLiteral("Something went wrong"));
        QCOMPARE(LoginFormState::fieldError(QStringLiteral("x"), std::nullopt), QString());
    }

    void failuresEndIdle_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unreachable") << int(FakeHandler::Outcome::Unreachable) << "The fake server is away.";
        QTest::newRow("unreadable answer")
            << int(FakeHandler::Outcome::Unreadable) << "The server sent an answer that cannot be read.";
    }
    void failuresEndIdle()
    {
        QFETCH(int, outcome);
        QFETCH(QString, problem);
        fill(QStringLiteral("demo"), QStringLiteral("demo-pass"));
        m_handler->outcome = FakeHandler::Outcome(outcome);

        attempt();
        QVERIFY(!m_form->busy());
        QCOMPARE(m_form->connectionProblem(), problem);
        QVERIFY(!m_form->error());
        QCOMPARE(m_form->usernameError(), QString());

        // The line goes when the next attempt starts.
        m_handler->outcome = FakeHandler::Outcome::Answer;
        m_handler->hold = true;
        m_form->submit();
        QCOMPARE(m_form->connectionProblem(), QString());
        emit m_handler->released();
        QTRY_VERIFY(!m_form->busy());
    }

    // A second submit while the first is under way starts a second attempt,
    // which overtakes the first: the form stays busy until it ends.
    void attemptsOverlap()
    {
        fill(QStringLiteral("demo"), QStringLiteral("demo-pass"));
        m_handler->hold = true;
        m_form->submit();
        QVERIFY(m_form->busy());
        m_form->submit();
        QCOMPARE(m_handler->calls.size(), 2);
        QVERIFY(m_form->busy());
        emit m_handler->released();
        QTRY_VERIFY(!m_form->busy());
    }

    void codeRules_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Field cannot be empty";
        QTest::newRow("five digits") << "12345"
                                     << "Field should only contain 6 numbers";
        QTest::newRow("seven digits") << "1234567"
                                      << "Field should only contain 6 numbers";
        QTest::newRow("short with a letter") << "12a4"
                                             << "Field should only contain 6 numbers";
        QTest::newRow("six with a letter") << "12a456"
                                           << "Field must only be whole numbers";
        QTest::newRow("six with a space") << "12 456"
                                          << "Field must only be whole numbers";
        QTest::newRow("sign") << "-12345"
                              << "Field must only be whole numbers";
        QTest::newRow("other digits") << QString::fromUtf8("１２３４５６") << "Field must only be whole numbers";
        QTest::newRow("six digits") << "123456"
                                    << "";
        QTest::newRow("leading zeros") << "000001"
                                       << "";
    }
    void codeRules()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QCOMPARE(VerifyState::validateCode(code), message);

        VerifyState state;
        state.setCode(code);
        QCOMPARE(state.validate(), message.isEmpty());
        QCOMPARE(state.codeError(), message);
    }

    void kindIsLowerCasedAndPicksThePrompt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("email");
        QTest::newRow("emailOtp") << "emailOtp"
                                  << "emailotp" << true;
        QTest::newRow("upper case") << "EMAILOTP"
                                    << "emailotp" << true;
        QTest::newRow("totp") << "totp"
                              << "totp" << false;
        QTest::newRow("otp") << "otp"
                             << "otp" << false;
    }
    void kindIsLowerCasedAndPicksThePrompt()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(bool, email);
        VerifyState state;
        state.setFactorKind(kind);
        QCOMPARE(state.factorKind(), stored);
        QCOMPARE(state.emailCode(), email);
        QCOMPARE(state.prompt(),
            email ? QStringLiteral("your verification code has been sent to your email")
                  : QStringLiteral("please input your authentication code "
                                   "from your selected app"));
    }
};

QTEST_GUILESS_MAIN(TestSigninFormState)
#include "tst_signin_form_state.moc"
