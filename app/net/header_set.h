#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Request headers in insertion order, names exactly as they are sent.
using HeaderSet = QList<QPair<QString, QString>>;

namespace Headers {

inline void set(HeaderSet &headers, const QString &name, const QString &value)
{
    for (auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

inline void remove(HeaderSet &headers, const QString &name)
{
    headers.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace Headers
