#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// An error on its way to a person: the sentence the user reads, and the
// technical detail that goes to the debug log only. Model operations throw
// it (or a subclass, see net/net_errors.h); pages word it where the user
// acted or hand it to the error surface. The log text never carries
// secrets or fragments of an authenticated answer.
class UserError : public std::runtime_error {
public:
    // What went wrong, for a page that words some kinds its own way.
    enum class Kind {
        Refused, // a server or a rule said no; the text is the answer
        Unreachable, // no answer at all: connection, name lookup, TLS
        Unreadable, // an answer came that cannot be read
        Unexpected, // anything else
    };

    UserError(QString userText, QString logText, Kind kind = Kind::Refused)
        : std::runtime_error(logText.toStdString())
        , m_userText(std::move(userText))
        , m_logText(std::move(logText))
        , m_kind(kind)
    {
    }
    explicit UserError(const QString &userText)
        : UserError(userText, userText)
    {
    }

    QString userText() const { return m_userText; }
    QString logText() const { return m_logText; }
    Kind kind() const { return m_kind; }

    // Whatever a task threw, as a UserError: ours as they are, anything
    // else with a general sentence and its own text for the log.
    static UserError from(std::exception_ptr error);

private:
    QString m_userText;
    QString m_logText;
    Kind m_kind;
};
