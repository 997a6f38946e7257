#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// How a link of our scheme becomes a page.
namespace AppRoutes {

// The link's full text with its first 15 characters cut off: the scheme,
// "://" and a four-character host. Nothing for a shorter link.
std::optional<QString> routeName(const QUrl &link);

// The code of a "/upload/<code>" route; nothing when the name opens no page.
std::optional<QString> uploadCode(const QString &routeName);

} // namespace AppRoutes
