#include "peer_ownership.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QtEndian>

#ifdef Q_OS_WIN
#include "windows/tcp_peer_owner.h"
#elif defined(Q_OS_LINUX)
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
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

// /proc/net/tcp6 prints ::ffff:a.b.c.d as its four words: zero, zero,
// 0000FFFF in network order, then the IPv4 word.
constexpr QByteArrayView mappedPrefix = "0000000000000000FFFF0000";

std::optional<Endpoint> endpoint(QByteArrayView text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return std::nullopt;
    QByteArrayView addressText = text.first(colon);
    if (addressText.size() == 32) {
        if (addressText.first(mappedPrefix.size()).compare(mappedPrefix, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        addressText = addressText.sliced(mappedPrefix.size());
    }
    const auto address = hexNumber(addressText, 8);
    const auto port = hexNumber(text.sliced(colon + 1), 4);
    if (!address || !port)
        return std::nullopt;
    return Endpoint{*address, static_cast<quint16>(*port)};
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

#ifdef Q_OS_LINUX

// One question to the kernel's socket tables over NETLINK_SOCK_DIAG: either
// the one socket with an exact address and port pair, or the sockets that
// listen on one port. The answer is bounded in size and time.
class SocketDiag {
public:
    enum class Status { Found, NotFound, Unavailable };

    struct Row {
        quint8 family = 0;
        quint8 state = 0;
        quint16 sourcePort = 0; // host order
        quint16 destinationPort = 0;
        quint32 source[4] = {}; // network order, as the kernel gives them
        quint32 destination[4] = {};
        uint uid = 0;
        quint64 inode = 0;
    };

    SocketDiag()
        : m_fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
        if (m_fd < 0)
            return;
        // The kernel answers at once; a wait this long means it will not.
        const timeval limit{2, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    SocketDiag(const SocketDiag &) = delete;
    SocketDiag &operator=(const SocketDiag &) = delete;
    ~SocketDiag()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The established TCP socket whose own end is source:sourcePort and
    // whose other end is destination:destinationPort. For AF_INET6 the
    // IPv4 addresses are asked as v4-mapped ones.
    Status exact(int family, quint32 source, quint16 sourcePort, quint32 destination, quint16 destinationPort, Row &row)
    {
        inet_diag_req_v2 request{};
        request.sdiag_family = static_cast<quint8>(family);
        request.sdiag_protocol = IPPROTO_TCP;
        request.idiag_states = 1u << TCP_ESTABLISHED;
        request.id.idiag_sport = qToBigEndian(sourcePort);
        request.id.idiag_dport = qToBigEndian(destinationPort);
        setAddress(request.id.idiag_src, family, source);
        setAddress(request.id.idiag_dst, family, destination);
        request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        std::vector<Row> rows;
        const Status status = ask(request, false, rows);
        if (status != Status::Found)
            return status;
        row = rows.front();
        return Status::Found;
    }

    // Every socket of `family` that listens on `port`.
    Status listening(int family, quint16 port, std::vector<Row> &rows)
    {
        inet_diag_req_v2 request{};
        request.sdiag_family = static_cast<quint8>(family);
        request.sdiag_protocol = IPPROTO_TCP;
        request.idiag_states = 1u << TCP_LISTEN;
        // The kernel filters a dump by the source port when one is given.
        request.id.idiag_sport = qToBigEndian(port);
        request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        return ask(request, true, rows);
    }

    // Both forms of an IPv4 address in a row: plain, or v4-mapped in an
    // IPv6 row.
    static bool isAddress(const quint32 (&words)[4], quint8 family, quint32 address)
    {
        const quint32 word = qToBigEndian(address);
        if (family == AF_INET)
            return words[0] == word;
        return family == AF_INET6 && words[0] == 0 && words[1] == 0 && words[2] == qToBigEndian(quint32(0xFFFF))
            && words[3] == word;
    }

private:
    static void setAddress(__be32 (&words)[4], int family, quint32 address)
    {
        if (family == AF_INET) {
            words[0] = qToBigEndian(address);
            return;
        }
        words[2] = qToBigEndian(quint32(0xFFFF));
        words[3] = qToBigEndian(address);
    }

    // Rows beyond these are not wanted: a port has a handful of listeners.
    static constexpr size_t maxRows = 1024;
    static constexpr int maxReads = 256;

    Status ask(const inet_diag_req_v2 &request, bool dump, std::vector<Row> &rows)
    {
        if (m_fd < 0)
            return Status::Unavailable;
        struct {
            nlmsghdr header;
            inet_diag_req_v2 body;
        } message{};
        const quint32 sequence = ++m_sequence;
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = static_cast<__u16>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
        message.header.nlmsg_seq = sequence;
        message.body = request;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(m_fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
            != static_cast<ssize_t>(sizeof message))
            return Status::Unavailable;

        alignas(nlmsghdr) char buffer[16384];
        for (int read = 0; read < maxReads; ++read) {
            sockaddr_nl from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got
                = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return Status::Unavailable;
            // Only the kernel speaks for the tables.
            if (fromSize != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0)
                continue;
            int length = static_cast<int>(got);
            for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, length);
                 header = NLMSG_NEXT(header, length)) {
                if (header->nlmsg_seq != sequence)
                    continue;
                if (header->nlmsg_type == NLMSG_DONE)
                    return rows.empty() ? Status::NotFound : Status::Found;
                if (header->nlmsg_type == NLMSG_ERROR) {
                    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                        return Status::Unavailable;
                    const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
                    return error->error == -ENOENT ? Status::NotFound : Status::Unavailable;
                }
                if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY
                    || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    return Status::Unavailable;
                inet_diag_msg diag;
                std::memcpy(&diag, NLMSG_DATA(header), sizeof diag);
                if (rows.size() >= maxRows)
                    return Status::Unavailable;
                Row row;
                row.family = diag.idiag_family;
                row.state = diag.idiag_state;
                row.sourcePort = qFromBigEndian(diag.id.idiag_sport);
                row.destinationPort = qFromBigEndian(diag.id.idiag_dport);
                std::memcpy(row.source, diag.id.idiag_src, sizeof row.source);
                std::memcpy(row.destination, diag.id.idiag_dst, sizeof row.destination);
                row.uid = diag.idiag_uid;
                row.inode = diag.idiag_inode;
                rows.push_back(row);
                // One socket is one message, without an end marker.
                if (!dump)
                    return Status::Found;
            }
        }
        return Status::Unavailable;
    }

    int m_fd = -1;
    quint32 m_sequence = 0;
};

// The client's socket of an accepted connection, from the kernel: its uid.
// Unavailable when sock_diag cannot answer here (a kernel without it).
SocketDiag::Status diagOwner(const PeerOwnership::Connection &c, uint &uid)
{
    SocketDiag diag;
    bool askedAny = false;
    // An IPv4 lookup finds an IPv6 client on the v4-mapped address too; the
    // IPv6 one is asked as well for kernels that keep them apart.
    for (const int family : {AF_INET, AF_INET6}) {
        SocketDiag::Row row;
        const SocketDiag::Status status
            = diag.exact(family, c.peerAddress, c.peerPort, c.serverAddress, c.serverPort, row);
        if (status == SocketDiag::Status::Unavailable)
            continue;
        askedAny = true;
        if (status == SocketDiag::Status::NotFound)
            continue;
        if (row.state != TCP_ESTABLISHED || row.sourcePort != c.peerPort || row.destinationPort != c.serverPort
            || !SocketDiag::isAddress(row.source, row.family, c.peerAddress)
            || !SocketDiag::isAddress(row.destination, row.family, c.serverAddress))
            return SocketDiag::Status::NotFound;
        uid = row.uid;
        return SocketDiag::Status::Found;
    }
    if (!askedAny)
        return SocketDiag::Status::Unavailable;
    // No client socket: either it has gone, or this kernel's tables cannot
    // be asked for one socket. Our own side of the connection tells which.
    SocketDiag::Row ours;
    if (diag.exact(AF_INET, c.serverAddress, c.serverPort, c.peerAddress, c.peerPort, ours)
        == SocketDiag::Status::Found)
        return SocketDiag::Status::NotFound;
    return SocketDiag::Status::Unavailable;
}

// The tables as text, where sock_diag cannot answer: read whole, so kept to
// the rare kernel without it. Bounded all the same.
std::optional<uint> tableOwner(const PeerOwnership::Connection &c)
{
    constexpr qint64 maxTable = 64 * 1024 * 1024;
    std::optional<uint> owner;
    int found = 0;
    for (const QString &path : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray table = file.read(maxTable);
        if (const auto uid
            = PeerOwnership::ownerInTcpTable(table, c.peerAddress, c.peerPort, c.serverAddress, c.serverPort)) {
            owner = uid;
            ++found;
        }
    }
    return found == 1 ? owner : std::nullopt;
}

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &other) const { return device == other.device && inode == other.inode; }
};

std::optional<FileId> fileId(const QByteArray &path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// Whether the socket with this inode is held by a process of this user that
// runs this program (the same executable file). Only this user's processes
// are looked into.
bool heldByThisProgram(quint64 socketInode)
{
    const std::optional<FileId> ourProgram = fileId(QByteArrayLiteral("/proc/self/exe"));
    if (!ourProgram)
        return false;
    const QByteArray target = "socket:[" + QByteArray::number(socketInode) + ']';
    const uid_t us = ::getuid();
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : processes) {
        bool isNumber = false;
        name.toUInt(&isNumber);
        if (!isNumber)
            continue;
        const QByteArray base = "/proc/" + name.toLatin1();
        struct stat info;
        if (::stat(base.constData(), &info) != 0 || info.st_uid != us)
            continue;
        const QStringList fds
            = QDir(QString::fromLatin1(base + "/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            char link[64];
            const QByteArray fdPath = base + "/fd/" + fd.toLatin1();
            const ssize_t size = ::readlink(fdPath.constData(), link, sizeof link);
            if (size <= 0 || size >= static_cast<ssize_t>(sizeof link) || QByteArrayView(link, size) != target)
                continue;
            return fileId(base + "/exe") == ourProgram;
        }
    }
    return false;
}

PeerOwnership::Holder diagPortHolder(quint16 port)
{
    SocketDiag diag;
    std::vector<SocketDiag::Row> rows;
    for (const int family : {AF_INET, AF_INET6}) {
        std::vector<SocketDiag::Row> found;
        if (diag.listening(family, port, found) == SocketDiag::Status::Unavailable)
            return PeerOwnership::Holder::Other;
        rows.insert(rows.end(), found.begin(), found.end());
    }
    bool any = false;
    for (const SocketDiag::Row &row : rows) {
        if (row.state != TCP_LISTEN || row.sourcePort != port)
            continue;
        any = true;
        if (row.uid != ::getuid() || !heldByThisProgram(row.inode))
            return PeerOwnership::Holder::Other;
    }
    return any ? PeerOwnership::Holder::ThisProgram : PeerOwnership::Holder::Nobody;
}

#endif // Q_OS_LINUX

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

PeerOwnership::Connection PeerOwnership::Connection::of(const QTcpSocket &socket)
{
    Connection c;
    bool peerIsIpv4 = false;
    bool serverIsIpv4 = false;
    c.peerAddress = socket.peerAddress().toIPv4Address(&peerIsIpv4);
    c.serverAddress = socket.localAddress().toIPv4Address(&serverIsIpv4);
    c.peerPort = socket.peerPort();
    c.serverPort = socket.localPort();
    c.valid = peerIsIpv4 && serverIsIpv4;
    return c;
}

bool PeerOwnership::isOwnUser(const Connection &c)
{
    if (!c.valid)
        return false;
#ifdef Q_OS_WIN
    return vesk::win32::TcpPeerIsCurrentUser(c.peerAddress, c.peerPort, c.serverAddress, c.serverPort);
#elif defined(Q_OS_LINUX)
    uint uid = 0;
    switch (diagOwner(c, uid)) {
    case SocketDiag::Status::Found:
        return uid == ::getuid();
    case SocketDiag::Status::NotFound:
        return false;
    case SocketDiag::Status::Unavailable:
        break;
    }
    const std::optional<uint> owner = tableOwner(c);
    return owner && *owner == ::getuid();
#else
    // No way to tell here: nobody is answered.
    return false;
#endif
}

PeerOwnership::Holder PeerOwnership::portHolder(quint16 port)
{
#ifdef Q_OS_WIN
    bool readable = false;
    const std::vector<unsigned long> owners = vesk::win32::TcpListenerOwnerPids(port, readable);
    if (!readable)
        return Holder::Other;
    if (owners.empty())
        return Holder::Nobody;
    for (const unsigned long pid : owners) {
        if (!vesk::win32::ProcessIsThisProgram(pid))
            return Holder::Other;
    }
    return Holder::ThisProgram;
#elif defined(Q_OS_LINUX)
    return diagPortHolder(port);
#else
    Q_UNUSED(port);
    return Holder::Other;
#endif
}
