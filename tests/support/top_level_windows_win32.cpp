#include "top_level_windows.h"

#include <QDeadlineTimer>
#include <QTest>

#include <windows.h>

#include <dwmapi.h>

#include <algorithm>
#include <vector>

namespace {

HWND handle(TopLevelWindows::WindowId window)
{
    return reinterpret_cast<HWND>(window);
}

QString titleOf(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    std::vector<wchar_t> buffer(size_t(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, buffer.data(), int(buffer.size()));
    return QString::fromWCharArray(buffer.data(), qMax(0, copied));
}

// Every window with this title, top-level ones and their children.
QList<HWND> windowsTitled(const QString &title)
{
    struct Search {
        const QString *title;
        QList<HWND> found;
    } search{&title, {}};
    const auto visit = [](HWND window, LPARAM context) -> BOOL {
        auto *found = reinterpret_cast<Search *>(context);
        if (titleOf(window) == *found->title)
            found->found.append(window);
        return TRUE;
    };
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    // EnumChildWindows walks all descendants, not only the direct children.
    for (const HWND top : QList<HWND>(search.found))
        EnumChildWindows(top, visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool isViewable(HWND window)
{
    return IsWindowVisible(window) && !IsIconic(GetAncestor(window, GA_ROOT));
}

// The frame as drawn. Windows 10 and later keep invisible resize borders
// around it, inside the window rectangle, which only the compositor tells
// apart; a desktop that is not composed (as under Wine) has none.
// (dwmapi is loaded here rather than linked: the support library links
// only what every test needs.)
RECT visibleFrame(HWND window)
{
    using IsComposed = HRESULT(WINAPI *)(BOOL *);
    using Attribute = HRESULT(WINAPI *)(HWND, DWORD, void *, DWORD);
    static const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    static const auto isComposed = dwm
        ? reinterpret_cast<IsComposed>(reinterpret_cast<void *>(GetProcAddress(dwm, "DwmIsCompositionEnabled")))
        : nullptr;
    static const auto attribute = dwm
        ? reinterpret_cast<Attribute>(reinterpret_cast<void *>(GetProcAddress(dwm, "DwmGetWindowAttribute")))
        : nullptr;
    RECT frame{};
    BOOL composed = FALSE;
    if (isComposed && attribute && SUCCEEDED(isComposed(&composed)) && composed
        && SUCCEEDED(attribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame)))
        return frame;
    GetWindowRect(window, &frame);
    return frame;
}

TopLevelWindows::Window describe(HWND window)
{
    TopLevelWindows::Window described;
    described.id = reinterpret_cast<TopLevelWindows::WindowId>(window);
    const RECT frame = visibleFrame(window);
    described.x = frame.left;
    described.y = frame.top;
    described.width = frame.right - frame.left;
    described.height = frame.bottom - frame.top;
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    described.client = QRect(origin.x, origin.y, client.right - client.left, client.bottom - client.top);
    described.viewable = isViewable(window);
    described.maximized = IsZoomed(window) != FALSE;
    return described;
}

// The cover windows of this process paint their background brush.
constexpr wchar_t plainWindowClass[] = L"VeskTestPlainWindow";

LRESULT CALLBACK plainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) {
        RECT area{};
        GetClientRect(window, &area);
        FillRect(
            reinterpret_cast<HDC>(wParam), &area, reinterpret_cast<HBRUSH>(GetWindowLongPtrW(window, GWLP_USERDATA)));
        return 1;
    }
    if (message == WM_NCDESTROY) {
        DeleteObject(reinterpret_cast<HBRUSH>(GetWindowLongPtrW(window, GWLP_USERDATA)));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerPlainWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = plainWindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        windowClass.lpszClassName = plainWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

QImage imageOfIcon(HICON icon)
{
    return icon ? QImage::fromHICON(icon).convertToFormat(QImage::Format_ARGB32) : QImage();
}

} // namespace

namespace TopLevelWindows {

bool displayReachable()
{
    return GetSystemMetrics(SM_CXSCREEN) > 0;
}

std::optional<Window> findByTitle(const QString &title)
{
    std::optional<Window> best;
    for (const HWND candidate : windowsTitled(title)) {
        const Window window = describe(candidate);
        // Hidden helper windows may carry the title too: the shown window
        // wins, then the largest.
        if (!best || (window.viewable && !best->viewable)
            || (window.viewable == best->viewable && window.width * window.height > best->width * best->height))
            best = window;
    }
    return best;
}

int countViewableByTitle(const QString &title)
{
    const QList<HWND> found = windowsTitled(title);
    return int(std::count_if(found.begin(), found.end(), isViewable));
}

bool requestClose(WindowId window)
{
    return PostMessageW(handle(window), WM_CLOSE, 0, 0) != FALSE;
}

QImage grabScreen(const QRect &area)
{
    const QRect screen(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    const QRect part = area & screen;
    if (part.isEmpty())
        return {};
    HDC screenDc = GetDC(nullptr);
    if (!screenDc)
        return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = part.width();
    info.bmiHeader.biHeight = -part.height(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screenDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memoryDc = CreateCompatibleDC(screenDc);
    QImage result;
    if (bitmap && memoryDc && bits) {
        HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        if (BitBlt(memoryDc, 0, 0, part.width(), part.height(), screenDc, part.x(), part.y(), SRCCOPY)) {
            GdiFlush();
            // Rows of 32-bit BGRX pixels; the unused byte is no alpha.
            result = QImage(part.size(), QImage::Format_RGB32);
            const auto *pixels = static_cast<const QRgb *>(bits);
            for (int row = 0; row < part.height(); ++row) {
                auto *line = reinterpret_cast<QRgb *>(result.scanLine(row));
                for (int column = 0; column < part.width(); ++column)
                    line[column] = 0xff000000u | pixels[row * part.width() + column];
            }
        }
        SelectObject(memoryDc, previous);
    }
    if (memoryDc)
        DeleteDC(memoryDc);
    if (bitmap)
        DeleteObject(bitmap);
    ReleaseDC(nullptr, screenDc);
    return result;
}

WindowId createPlainWindow(const QRect &area, QRgb colour)
{
    if (!registerPlainWindowClass())
        return 0;
    // A tool window stays off the taskbar; a popup has no frame.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, plainWindowClass, L"", WS_POPUP, area.x(), area.y(), area.width(),
        area.height(), nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return 0;
    SetWindowLongPtrW(window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(CreateSolidBrush(RGB(qRed(colour), qGreen(colour), qBlue(colour)))));
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    UpdateWindow(window);
    // The screen shows it once the window system has taken the painting in.
    const QRect probe(area.center(), QSize(1, 1));
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QImage seen = grabScreen(probe);
        if (!seen.isNull() && (seen.pixel(0, 0) & 0xffffffu) == (colour & 0xffffffu))
            return reinterpret_cast<WindowId>(window);
        QTest::qWait(20);
    }
    DestroyWindow(window);
    return 0;
}

void destroyWindow(WindowId window)
{
    DestroyWindow(handle(window));
    // Let what was behind it repaint.
    QTest::qWait(50);
}

bool isAbove(WindowId upper, WindowId lower)
{
    const HWND upperTop = GetAncestor(handle(upper), GA_ROOT);
    const HWND lowerTop = GetAncestor(handle(lower), GA_ROOT);
    if (!upperTop || !lowerTop || upperTop == lowerTop)
        return false;
    // The z-order runs from the top window down.
    for (HWND below = GetWindow(upperTop, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT)) {
        if (below == lowerTop)
            return true;
    }
    return false;
}

void resize(WindowId window, int width, int height)
{
    // The size asked for is the visible frame's; the window rectangle holds
    // the invisible borders besides.
    RECT outer{};
    GetWindowRect(handle(window), &outer);
    const RECT seen = visibleFrame(handle(window));
    const int extraWidth = (outer.right - outer.left) - (seen.right - seen.left);
    const int extraHeight = (outer.bottom - outer.top) - (seen.bottom - seen.top);
    SetWindowPos(handle(window), nullptr, 0, 0, width + extraWidth, height + extraHeight,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void maximize(WindowId window)
{
    ShowWindow(handle(window), SW_MAXIMIZE);
}

void minimize(WindowId window)
{
    ShowWindow(handle(window), SW_MINIMIZE);
}

QList<QImage> icons(WindowId window)
{
    QList<QImage> images;
    for (const WPARAM which : {WPARAM(ICON_BIG), WPARAM(ICON_SMALL)}) {
        DWORD_PTR icon = 0;
        // Never the class's icon: only what the window was given.
        if (SendMessageTimeoutW(handle(window), WM_GETICON, which, 0, SMTO_ABORTIFHUNG, 5000, &icon) && icon) {
            const QImage image = imageOfIcon(reinterpret_cast<HICON>(icon));
            if (!image.isNull())
                images.append(image);
        }
    }
    return images;
}

bool isForeground(WindowId window)
{
    return GetForegroundWindow() == GetAncestor(handle(window), GA_ROOT);
}

} // namespace TopLevelWindows
