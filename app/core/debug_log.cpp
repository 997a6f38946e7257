#include "debug_log.h"

#include <cstdio>

namespace {
std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> f;
    return f;
}
} // namespace

void debugLog(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (observer())
        observer()(line);
}

void setDebugLogObserver(std::function<void(const QString &)> f)
{
    observer() = std::move(f);
}
