#include "local_listener.h"

#include "pipe_owner.h"

#include <QLocalSocket>
#include <QWinEventNotifier>

#include <utility>

// One pipe instance waiting for its client.
struct LocalListener::Instance {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    std::unique_ptr<QWinEventNotifier> notifier;

    ~Instance()
    {
        notifier.reset();
        if (pipe != INVALID_HANDLE_VALUE) {
            // A wait still pending writes to `overlapped` as it ends, which
            // must be before that goes.
            DWORD ignored = 0;
            if (CancelIoEx(pipe, &overlapped))
                GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
            CloseHandle(pipe);
        }
        if (event)
            CloseHandle(event);
    }
};

namespace {

// Instances waiting at once, so that starts close together never find the
// pipe busy.
constexpr int waitingInstances = 4;

// A notifier whose own signal is running goes once that is over; until then
// it must not watch its event, which closes with its instance.
void retire(std::unique_ptr<QWinEventNotifier> notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

} // namespace

LocalListener::LocalListener(QObject *parent)
    : QObject(parent)
{
}

LocalListener::~LocalListener()
{
    closeInstances();
}

bool LocalListener::listen(const QString &name)
{
    if (!m_instances.empty())
        return true;
    m_path = L"\\\\.\\pipe\\" + name.toStdWString();
    for (int i = 0; i < waitingInstances; ++i) {
        if (!addInstance(i == 0)) {
            closeInstances();
            return false;
        }
    }
    return true;
}

bool LocalListener::addInstance(bool first)
{
    auto instance = std::make_unique<Instance>();
    instance->pipe = vesk::win32::CreateUserPipeInstance(m_path.c_str(), first);
    if (instance->pipe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        m_error = first && error == ERROR_ACCESS_DENIED
            ? QStringLiteral("another program already uses the name of its pipe")
            : qt_error_string(int(error));
        return false;
    }
    instance->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!instance->event) {
        m_error = qt_error_string(int(GetLastError()));
        return false;
    }
    instance->overlapped.hEvent = instance->event;
    bool alreadyConnected = false;
    if (!ConnectNamedPipe(instance->pipe, &instance->overlapped)) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED) {
            alreadyConnected = true;
        } else if (error != ERROR_IO_PENDING) {
            m_error = qt_error_string(int(error));
            return false;
        }
    }
    Instance *raw = instance.get();
    m_instances.push_back(std::move(instance));
    if (alreadyConnected) {
        // A client that came between the instance's creation and the wait.
        takeConnection(raw);
        return true;
    }
    raw->notifier = std::make_unique<QWinEventNotifier>(raw->event);
    connect(raw->notifier.get(), &QWinEventNotifier::activated, this, [this, raw] { instanceSignalled(raw); });
    return true;
}

void LocalListener::instanceSignalled(Instance *instance)
{
    DWORD ignored = 0;
    if (GetOverlappedResult(instance->pipe, &instance->overlapped, &ignored, FALSE)) {
        takeConnection(instance);
        return;
    }
    if (GetLastError() == ERROR_IO_INCOMPLETE)
        return;
    // The wait itself failed (a client that left at once, say): this
    // instance is done with, and a fresh one waits in its place.
    for (auto it = m_instances.begin(); it != m_instances.end(); ++it) {
        if (it->get() == instance) {
            std::unique_ptr<Instance> done = std::move(*it);
            m_instances.erase(it);
            retire(std::move(done->notifier));
            break;
        }
    }
    addInstance(false);
}

void LocalListener::takeConnection(Instance *instance)
{
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (auto it = m_instances.begin(); it != m_instances.end(); ++it) {
        if (it->get() == instance) {
            std::unique_ptr<Instance> taken = std::move(*it);
            m_instances.erase(it);
            pipe = std::exchange(taken->pipe, INVALID_HANDLE_VALUE);
            retire(std::move(taken->notifier));
            break;
        }
    }
    // A new instance waits before this one is handed on, so that the name
    // never goes while we listen and nobody else can take it.
    addInstance(false);
    if (pipe == INVALID_HANDLE_VALUE)
        return;
    auto *socket = new QLocalSocket(this);
    // The pipe's access list admits this user alone, and only local clients.
    if (!socket->setSocketDescriptor(qintptr(pipe))) {
        delete socket;
        CloseHandle(pipe);
        return;
    }
    emit connected(socket);
}

void LocalListener::closeInstances()
{
    m_instances.clear();
}

bool LocalListener::peerIsThisUser(const QLocalSocket &socket)
{
    const qintptr handle = socket.socketDescriptor();
    return handle != -1 && handle != 0 && vesk::win32::PipeServerHasCurrentUser(reinterpret_cast<HANDLE>(handle));
}
