// COM for the window's thread, against Wine's ole32: the thread is in a
// single-threaded apartment while the object lives and leaves it afterwards.

#include "com_apartment.h"
#include "win32_check.h"

#include <objbase.h>

#include <memory>
#include <string>

using namespace vesk::win32;

namespace {

// Which apartment the thread is in, probed by asking for the other kind.
enum class Apartment { None, SingleThreaded, Multithreaded };

const char *name(Apartment apartment)
{
    switch (apartment) {
    case Apartment::SingleThreaded:
        return "single-threaded";
    case Apartment::Multithreaded:
        return "multithreaded";
    case Apartment::None:
        break;
    }
    return "none";
}

Apartment current()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT status = CoGetApartmentType(&type, &qualifier);
    if (status == CO_E_NOTINITIALIZED)
        return Apartment::None;
    if (FAILED(status))
        return Apartment::None;
    if (type == APTTYPE_STA || type == APTTYPE_MAINSTA)
        return Apartment::SingleThreaded;
    // An implicit multithreaded apartment counts as none of our doing.
    return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? Apartment::None : Apartment::Multithreaded;
}

void testLifetime()
{
    check::that(current() == Apartment::None, "no apartment before", name(current()));
    {
        ComApartment apartment;
        check::that(apartment.initialised(), "initialised");
        check::that(current() == Apartment::SingleThreaded, "single-threaded while it lives", name(current()));
        // The multithreaded kind is refused while the thread is in this one.
        const HRESULT other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        check::that(other == RPC_E_CHANGED_MODE, "multithreaded refused meanwhile");
        if (SUCCEEDED(other))
            CoUninitialize();
    }
    check::that(current() == Apartment::None, "left when it ends", name(current()));
}

void testNesting()
{
    auto outer = std::make_unique<ComApartment>();
    {
        ComApartment inner;
        check::that(inner.initialised(), "nested: inner counts one more use");
    }
    check::that(current() == Apartment::SingleThreaded, "nested: outer still holds the apartment", name(current()));
    outer.reset();
    check::that(current() == Apartment::None, "nested: left after the outer ends", name(current()));
}

// A thread that is already multithreaded keeps that, and nothing is undone.
DWORD WINAPI multithreadedThread(void *)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = true;
    {
        ComApartment apartment;
        ok = !apartment.initialised();
    }
    ok = ok && current() == Apartment::Multithreaded;
    CoUninitialize();
    return ok ? 0 : 1;
}

void testAlreadyMultithreaded()
{
    HANDLE thread = CreateThread(nullptr, 0, multithreadedThread, nullptr, 0, nullptr);
    WaitForSingleObject(thread, 30000);
    DWORD exitCode = 2;
    GetExitCodeThread(thread, &exitCode);
    CloseHandle(thread);
    check::that(exitCode == 0, "multithreaded thread: not initialised and left as it was",
        "thread exit " + std::to_string(exitCode));
}

} // namespace

int main()
{
    testLifetime();
    testNesting();
    testAlreadyMultithreaded();
    return check::finish();
}
