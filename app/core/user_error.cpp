/*
 * Sorts a captured exception by rethrowing it: the handler that catches it picks the user's
 * sentence, the log text and the kind.
 */
#include "user_error.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

UserError UserError::from(std::exception_ptr error)
{
    try {
        // The pointer must not be null. Handlers go from narrow to wide: UserError and the JSON
        // exceptions are std::exceptions too, so the general one placed first would take both.
        std::rethrow_exception(error);
    } catch (const UserError &known) {
        return known;
    } catch (const nlohmann::json::exception &json) {
        return UserError(QCoreApplication::translate("UserError", "The server sent an answer that cannot be read."),
            QString::fromUtf8(json.what()), Kind::Unreadable);
    } catch (const std::exception &other) {
        return UserError(QCoreApplication::translate("UserError", "Something went wrong. Please try again."),
            QString::fromUtf8(other.what()), Kind::Unexpected);
    } catch (...) {
        return UserError(QCoreApplication::translate("UserError", "Something went wrong. Please try again."),
            QStringLiteral("an exception that is not a std::exception"), Kind::Unexpected);
    }
}
