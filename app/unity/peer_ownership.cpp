/*
 * Decides whether the client of an accepted loopback connection runs as this process's user. On
 * Windows isOwnUser passes both ends of the socket to a Win32 helper; on Linux it reads the
 * kernel's TCP table, has ownerInTcpTable find the uid on the client's row, and compares that with
 * its own. The text parsers below serve that search and answer malformed input with nullopt, so an
 * unclear table leads to a refusal, not to a guess.
 */
#include "unity/peer_ownership.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QtEndian>

#ifdef Q_OS_WIN
#include "windows/tcp_peer_owner.h"
#elif defined(Q_OS_LINUX)
#include <unistd.h>
#endif

namespace {

// "0100007F:236B": the address as the kernel prints its network-order word,
// the port in host order.
struct Endpoint {
    quint32 address = 0;
    quint16 port = 0;
};

// The digit count must match exactly. The callers ask for 8 and 4 digits, so the 32-bit value
// cannot overflow. "236B" builds up as 2, 35, 566, 9067.
std::optional<quint32> hexNumber(QByteArrayView text, qsizetype digits)
{
    if (text.size() != digits)
        return std::nullopt;
    quint32 value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<quint32>(digit);
    }
    return value;
}

std::optional<Endpoint> endpoint(QByteArrayView text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    const auto address = hexNumber(text.first(colon), 8);
    const auto port = hexNumber(text.sliced(colon + 1), 4);
    if (!address || !port)
        return std::nullopt;
    // Four hex digits are at most 0xFFFF, so the narrowing loses nothing.
    return Endpoint {*address, static_cast<quint16>(*port)};
}

std::optional<uint> decimal(QByteArrayView text)
{
    // Ten digits always fit 64 bits, so the range is checked once after the loop: 4294967296
    // passes here and is turned down there.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<quint64>(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<uint>(value);
}

// Whitespace-separated fields of one table row.
QList<QByteArrayView> fields(QByteArrayView line)
{
    // The fields are views into the caller's bytes, so the table must outlive this list.
    QList<QByteArrayView> out;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Trailing blanks leave start at the end of the line; without this test they would add an
        // empty field.
        if (i > start)
            out.append(line.sliced(start, i - start));
    }
    return out;
}

constexpr QByteArrayView established = "01";

} // namespace

std::optional<uint> PeerOwnership::ownerInTcpTable(
    QByteArrayView table, quint32 peerAddress, quint16 peerPort, quint32 serverAddress, quint16 serverPort)
{
    // The kernel prints the address word as it lies in memory, in network
    // order, read as a native number.
    const quint32 peerWord = qToBigEndian(peerAddress);
    const quint32 serverWord = qToBigEndian(serverAddress);
    std::optional<uint> owner;
    int matches = 0;
    qsizetype start = 0;
    while (start < table.size()) {
        qsizetype end = table.indexOf('\n', start);
        // A last row without a line feed runs to the end of the text.
        if (end < 0)
            end = table.size();
        const QList<QByteArrayView> row = fields(table.sliced(start, end - start));
        start = end + 1;
        // sl, local, remote, st, tx:rx, tr:when, retrnsmt, uid, ...; the
        // heading row fails the endpoint parse.
        if (row.size() < 8)
            continue;
        const auto local = endpoint(row[1]);
        const auto remote = endpoint(row[2]);
        if (!local || !remote || row[3] != established)
            continue;
        // The accepted socket has its own row with the two ends reversed. Taking the peer as the
        // local end selects the client's row, whose uid is the one asked for.
        if (local->address != peerWord || local->port != peerPort || remote->address != serverWord
            || remote->port != serverPort)
            continue;
        // Once the ends match, an unreadable uid ends the whole search instead of skipping the
        // row.
        const auto uid = decimal(row[7]);
        if (!uid)
            return std::nullopt;
        owner = uid;
        ++matches;
    }
    // Two live sockets cannot share both ends; a table that says so is not
    // trusted.
    return matches == 1 ? owner : std::nullopt;
}

bool PeerOwnership::isOwnUser(const QTcpSocket &socket)
{
    bool peerIsIpv4 = false;
    bool serverIsIpv4 = false;
    const quint32 peerAddress = socket.peerAddress().toIPv4Address(&peerIsIpv4);
    const quint32 serverAddress = socket.localAddress().toIPv4Address(&serverIsIpv4);
    if (!peerIsIpv4 || !serverIsIpv4)
        return false;
#ifdef Q_OS_WIN
    return vesk::win32::TcpPeerIsCurrentUser(peerAddress, socket.peerPort(), serverAddress, socket.localPort());
#elif defined(Q_OS_LINUX)
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray table = file.readAll();
    const auto owner = ownerInTcpTable(table, peerAddress, socket.peerPort(), serverAddress, socket.localPort());
    return owner && *owner == ::getuid();
#else
    // No way to tell here: nobody is answered.
    Q_UNUSED(peerAddress);
    Q_UNUSED(serverAddress);
    return false;
#endif
}
