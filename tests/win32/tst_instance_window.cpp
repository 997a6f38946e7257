// A second start finds the running instance's window by class and exact
// title and brings it forward, run against real windows under Wine: the
// search in this process, the raise from a separate one as in real use.

#include "instance_window.h"
#include "win32_check.h"

#include <string>
#include <vector>

using namespace vesk::win32;

namespace {

// These names are used to create the windows and are also passed to the second process on its
// command line. The title contains a blank, so it has to be quoted there.
constexpr wchar_t kClass[] = L"VeskTestInstanceWindow";
constexpr wchar_t kOtherClass[] = L"VeskTestOtherWindow";
constexpr wchar_t kTitle[] = L"Vesk Vovaredu";

// Has to run before the first makeWindow call, because a window cannot be created from an
// unregistered class. The child process skips it, as it only looks for windows.
void registerClasses()
{
    for (const wchar_t *name : {kClass, kOtherClass}) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name;
        RegisterClassW(&windowClass);
    }
}

// A style of 0 selects WS_OVERLAPPEDWINDOW. That does not include WS_VISIBLE, so such a window
// stays hidden until ShowWindow is called.
HWND makeWindow(const wchar_t *windowClass, const wchar_t *title, HWND parent = nullptr, DWORD style = 0)
{
    return CreateWindowExW(0, windowClass, title, style ? style : WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, parent,
        nullptr, GetModuleHandleW(nullptr), nullptr);
}

std::string describe(HWND window)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<void *>(window));
    return buffer;
}

// All rows search the same set of windows, so each expects one particular handle or null. The
// target is then destroyed, which leaves only the child and message-only windows with both the
// right class and the right title.
void testSearch()
{
    // Near misses first, so that a search that stops at the first loose match
    // would return one of them.
    HWND lowerCase = makeWindow(kClass, L"vesk vovaredu");
    HWND longer = makeWindow(kClass, L"Vesk Vovaredu 2");
    HWND otherClass = makeWindow(kOtherClass, kTitle);
    HWND child = makeWindow(kClass, kTitle, otherClass, WS_CHILD | WS_VISIBLE);
    HWND messageOnly = makeWindow(kClass, kTitle, HWND_MESSAGE, WS_OVERLAPPED);
    HWND target = makeWindow(kClass, kTitle);
    check::that(lowerCase && longer && otherClass && child && messageOnly && target, "search: windows created");

    struct Row {
        const char *label;
        const wchar_t *windowClass;
        const wchar_t *title;
        HWND expected;
    };
    // The second row expects the lower-case window and not the target, which requires a
    // case-sensitive comparison. FindWindowW alone ignores case and could return either of them.
    const Row rows[] = {
        {"class and exact title", kClass, kTitle, target},
        {"title differing only in case", kClass, L"vesk vovaredu", lowerCase},
        {"title that is a prefix of others", kClass, L"Vesk", nullptr},
        {"title with a trailing blank", kClass, L"Vesk Vovaredu ", nullptr},
        {"class that no window has", L"VeskTestNoSuchClass", kTitle, nullptr},
    };
    for (const Row &row : rows) {
        const HWND got = FindInstanceWindow(row.windowClass, row.title);
        check::that(got == row.expected, std::string("search: ") + row.label,
            "got " + describe(got) + " want " + describe(row.expected));
    }

    // Child and message-only windows are no instance.
    DestroyWindow(target);
    check::that(FindInstanceWindow(kClass, kTitle) == nullptr, "search: only top-level windows count");
    // The child is not in this list because destroying otherClass, its parent, destroys it too.
    for (HWND window : {lowerCase, longer, otherClass, messageOnly})
        DestroyWindow(window);
}

// Child mode: what a second start does.
int raiseFromChild(const wchar_t *windowClass, const wchar_t *title)
{
    // The parent reads this exit code: 0 for a window found and raised, 10 for none. Both stay
    // clear of the 100 and 101 that runSecondStart returns for its own failures.
    return RaiseInstanceWindow(windowClass, title) ? 0 : 10;
}

// Runs this program as a second start and keeps this thread's windows
// answering meanwhile: the raise sends them messages and waits for the reply.
DWORD runSecondStart(const std::wstring &windowClass, const std::wstring &title)
{
    wchar_t module[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(std::size(module)));
    // The quotes keep the title in one piece, so the child counts exactly four arguments: program,
    // --raise, class and title. Unquoted, "Vesk Vovaredu" would make five, and wmain would start
    // the whole test run instead.
    std::wstring commandLine
        = L"\"" + std::wstring(module, length) + L"\" --raise \"" + windowClass + L"\" \"" + title + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer
    // and not a constant.
    if (!CreateProcessW(module, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 100;
    const DWORD deadline = GetTickCount() + 60000;
    for (;;) {
        // The unsigned subtraction stays right when the tick counter wraps. Once the deadline has
        // passed the difference is huge, and the cast makes it negative: 16 ms late gives
        // 4294967280, read as -16.
        const DWORD left = deadline - GetTickCount();
        if (static_cast<int>(left) <= 0)
            break;
        // WAIT_OBJECT_0 means the child has ended and the next value means messages are waiting.
        // Any other result, such as a timeout, also ends the loop.
        const DWORD wait = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, left, QS_ALLINPUT);
        if (wait != WAIT_OBJECT_0 + 1)
            break;
        MSG message;
        // The queue is emptied completely, because the wait above wakes only for new input and
        // would not return for messages already seen and left behind.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DWORD exitCode = 101;
    // The loop can end for several reasons, so this asks again without waiting. A child that is
    // still running is terminated and the caller gets 101, the initial value; 102 is only the code
    // given to the terminated process.
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    else
        TerminateProcess(process.hProcess, 102);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

// Handles what is already queued and returns without waiting, so that the effects of showing,
// raising or destroying windows are processed before the next check.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Whether above lies higher than below in the z-order.
bool isAbove(HWND above, HWND below)
{
    // Steps from the lower window towards the top, one sibling at a time, until it meets the other
    // window or runs out of windows.
    for (HWND window = GetWindow(below, GW_HWNDPREV); window; window = GetWindow(window, GW_HWNDPREV)) {
        if (window == above)
            return true;
    }
    return false;
}

std::string state(HWND window)
{
    // A minimized window still counts as visible to Windows, so "visible minimized" is a normal
    // result.
    return std::string(IsWindowVisible(window) ? "visible" : "hidden") + (IsIconic(window) ? " minimized" : "")
        + (IsZoomed(window) ? " maximized" : "");
}

// Each row puts a new window into a starting state, covers it, runs the second start and compares
// the outcome. Both windows are destroyed at the end of the row, since a leftover instance would
// have the same class and title and could be found in the next one.
void testRaise()
{
    struct Row {
        const char *label;
        std::vector<int> setUp; // show commands applied in order
        bool maximized; // expected afterwards
    };
    const Row rows[] = {
        {"normal", {SW_SHOWNORMAL}, false},
        {"minimized is restored", {SW_SHOWNORMAL, SW_MINIMIZE}, false},
        {"maximized stays maximized", {SW_SHOWMAXIMIZED}, true},
        {"minimized from maximized comes back maximized", {SW_SHOWMAXIMIZED, SW_MINIMIZE}, true},
        {"hidden is shown", {SW_HIDE}, false},
    };
    for (const Row &row : rows) {
        const std::string label = std::string("raise: ") + row.label;
        HWND instance = makeWindow(kClass, kTitle);
        for (int command : row.setUp)
            ShowWindow(instance, command);
        // Another program's window covering it.
        HWND cover = makeWindow(kOtherClass, L"Another program");
        ShowWindow(cover, SW_SHOWNORMAL);
        SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        pump();
        RECT normalBefore{};
        WINDOWPLACEMENT placement{};
        // GetWindowPlacement requires the length to be set beforehand.
        placement.length = sizeof placement;
        GetWindowPlacement(instance, &placement);
        // This is the rectangle of the restored state, kept even while the window is minimized or
        // maximized, so one comparison serves every row.
        normalBefore = placement.rcNormalPosition;
        // Without this precondition, the later check that the instance is on top could pass
        // although nothing had been raised.
        check::that(!isAbove(instance, cover), label + ": covered before");

        const DWORD exitCode = runSecondStart(kClass, kTitle);
        pump();
        check::that(exitCode == 0, label + ": second start found the window", "exit " + std::to_string(exitCode));
        check::that(
            IsWindowVisible(instance) && !IsIconic(instance), label + ": visible and not minimized", state(instance));
        check::that(static_cast<bool>(IsZoomed(instance)) == row.maximized,
            label + (row.maximized ? ": maximized" : ": not maximized"), state(instance));
        check::that(isAbove(instance, cover), label + ": above the other window");
        GetWindowPlacement(instance, &placement);
        check::that(EqualRect(&placement.rcNormalPosition, &normalBefore), label + ": not moved or resized");
        DestroyWindow(cover);
        DestroyWindow(instance);
        pump();
    }
}

void testNoInstance()
{
    // A window with the right class but another title is left alone.
    HWND other = makeWindow(kClass, L"Vesk Vovaredu (old)");
    ShowWindow(other, SW_MINIMIZE);
    pump();
    const DWORD exitCode = runSecondStart(kClass, kTitle);
    // Expecting exactly 10 proves that the child ran and searched; a child that failed to start or
    // finish would give 100 or 101.
    check::that(exitCode == 10, "no instance: second start finds nothing", "exit " + std::to_string(exitCode));
    check::that(IsIconic(other), "no instance: other window untouched", state(other));
    DestroyWindow(other);
}

} // namespace

// The child mode is handled before anything else, so a second start creates no windows of its own
// and does not start further processes.
int wmain(int argc, wchar_t **argv)
{
    if (argc == 4 && std::wstring(argv[1]) == L"--raise")
        return raiseFromChild(argv[2], argv[3]);
    registerClasses();
    testSearch();
    testRaise();
    testNoInstance();
    return check::finish();
}
