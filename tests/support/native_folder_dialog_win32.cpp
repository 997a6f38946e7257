#include "native_folder_dialog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <windows.h>

namespace {

bool isClass(HWND window, const wchar_t *name)
{
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    return lstrcmpiW(className, name) == 0;
}

BOOL CALLBACK openDialog(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && isClass(window, L"#32770")) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK nameField(HWND child, LPARAM found)
{
    if (isClass(child, L"Edit") && IsWindowVisible(child)) {
        *reinterpret_cast<HWND *>(found) = child;
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool NativeFolderDialog::answer(const QString &folder, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    HWND dialog = nullptr;
    HWND field = nullptr;
    while (!deadline.hasExpired()) {
        dialog = nullptr;
        field = nullptr;
        EnumWindows(openDialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog)
            EnumChildWindows(dialog, nameField, reinterpret_cast<LPARAM>(&field));
        if (field)
            break;
        // The dialog runs on a thread of its own; the GUI thread goes on.
        QTest::qWait(50);
    }
    if (!field)
        return false;
    const std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    return true;
}
