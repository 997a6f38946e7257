// Non-client scaling is switched on from WM_NCCREATE of a real window when
// the system library has the call, and skipped where it has not.

#include "non_client_scaling.h"
#include "win32_check.h"

#include <string>

using namespace vesk::win32;

namespace {

struct Creation {
    const wchar_t *library;
    NonClientScaling result;
    bool called;
};

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *creation = message == WM_NCCREATE
        ? static_cast<Creation *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams)
        : nullptr;
    if (creation) {
        creation->result = EnableNonClientScaling(window, creation->library);
        creation->called = true;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const char *name(NonClientScaling result)
{
    switch (result) {
    case NonClientScaling::Enabled:
        return "enabled";
    case NonClientScaling::Refused:
        return "refused";
    case NonClientScaling::Unavailable:
        break;
    }
    return "unavailable";
}

void testCreation()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VeskTestScaling";
    RegisterClassW(&windowClass);

    // Whether this system has the call decides what the default must do.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    const bool systemHasIt = GetProcAddress(user32, "EnableNonClientDpiScaling") != nullptr;
    check::note(std::string("this system ") + (systemHasIt ? "has" : "lacks") + " EnableNonClientDpiScaling");

    struct Row {
        const char *label;
        const wchar_t *library;
        bool available;
    };
    const Row rows[] = {
        {"User32.dll", L"User32.dll", systemHasIt},
        // Stand-ins for an older Windows whose user32 lacks the call.
        {"library without the call", L"kernel32.dll", false},
        {"library that does not exist", L"vesk-no-such-library.dll", false},
    };
    for (const Row &row : rows) {
        const std::string label = std::string("scaling with ") + row.label;
        Creation creation{row.library, NonClientScaling::Unavailable, false};
        HWND window = CreateWindowExW(0, L"VeskTestScaling", L"Vesk Vovaredu", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
            nullptr, nullptr, GetModuleHandleW(nullptr), &creation);
        check::that(window != nullptr, label + ": window still created");
        check::that(creation.called, label + ": ran in WM_NCCREATE");
        check::that((creation.result != NonClientScaling::Unavailable) == row.available,
            label + (row.available ? ": call made" : ": skipped"), std::string("got ") + name(creation.result));
        if (window)
            DestroyWindow(window);
    }
}

// The library is loaded for the call only, so a process that had not loaded
// it before does not keep it.
void testLibraryReleased()
{
    const wchar_t *library = L"dwmapi.dll";
    if (GetModuleHandleW(library)) {
        check::note("SKIP: dwmapi.dll already loaded; release not checked");
        return;
    }
    HWND window = CreateWindowExW(0, L"VeskTestScaling", L"Vesk Vovaredu", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Outside WM_NCCREATE, with a library that lacks the call: nothing to do.
    check::that(
        EnableNonClientScaling(window, library) == NonClientScaling::Unavailable, "library without the call: skipped");
    check::that(GetModuleHandleW(library) == nullptr, "library released afterwards");
    DestroyWindow(window);
}

} // namespace

int main()
{
    testCreation();
    testLibraryReleased();
    return check::finish();
}
