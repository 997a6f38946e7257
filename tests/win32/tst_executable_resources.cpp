// The executable's resource script, compiled with windres and linked into
// this program: Wine reads the version block, the icons and the manifest
// back the way Windows does for the real executable.

#include "win32_check.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

// The version functions and the activation context request take a file path rather than a module
// handle, so both tests get the path of the running program here. The buffer has room for the
// longest extended path, 32767 characters plus the terminator, and the returned length cuts off
// the unused rest.
std::wstring ownPath()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), length);
}

// Works down the version block in order: the translation entry, the text fields stored under that
// translation, then the fixed numeric part. Each early return follows a failed check, because the
// later queries need what the earlier step delivered.
void testVersionBlock()
{
    const std::wstring path = ownPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    check::that(size > 0, "version block present");
    if (size == 0)
        return;
    // VerQueryValueW hands out pointers into this buffer instead of copies, so it has to stay
    // alive and unchanged for as long as translations, text and fixed are used.
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        check::that(false, "version block readable");
        return;
    }

    // Mirrors one four-byte entry of the translation array, language first and code page second.
    // The order matters because the raw block is read through this type.
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation *translations = nullptr;
    UINT translationBytes = 0;
    // A value can exist and still be too short, so the size is checked before the first entry is
    // read. Further entries, if there are any, are not looked at.
    const bool hasTranslation = VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                                    reinterpret_cast<void **>(&translations), &translationBytes)
        && translationBytes >= sizeof(Translation);
    check::that(hasTranslation, "version block names its language");
    if (!hasTranslation)
        return;
    wchar_t prefix[64];
    // The text fields sit under a key made of two four-digit hexadecimal numbers. Language 0x0409
    // with code page 0x04b0, for example, gives \StringFileInfo\040904b0\, which is 25 characters
    // and fits the buffer easily.
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translations[0].language, translations[0].codePage);

    struct Row {
        const wchar_t *field;
        std::wstring expected;
    };
    const Row rows[] = {
        {L"CompanyName", L"Vesk"},
        {L"FileDescription", L"Vesk Vovaredu"},
        {L"ProductName", L"Vesk Vovaredu"},
        {L"FileVersion", L"1.1.1+1"},
        {L"ProductVersion", L"1.1.1+1"},
        {L"InternalName", L"vesk_vovaredu"},
        {L"OriginalFilename", L"Vesk Vovaredu.exe"},
    };
    for (const Row &row : rows) {
        wchar_t *text = nullptr;
        UINT chars = 0;
        const std::wstring query = prefix + std::wstring(row.field);
        // A field that cannot be queried keeps this placeholder, so it fails the comparison below
        // and shows up as missing in the message.
        std::wstring got = L"(missing)";
        // The reported length can include the terminator. It is dropped when present, since a
        // std::wstring that kept it would differ from the expected text: a length of 5 for "Vesk"
        // becomes 4.
        if (VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void **>(&text), &chars) && text)
            got.assign(text, chars > 0 && text[chars - 1] == L'\0' ? chars - 1 : chars);
        check::that(got == row.expected, "version field " + check::narrow(row.field),
            L"got [" + got + L"] want [" + row.expected + L"]");
    }

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedBytes = 0;
    // The root path asks for the fixed structure, which holds the version as numbers independent
    // of any language.
    const bool hasFixed = VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedBytes)
        && fixedBytes >= sizeof(VS_FIXEDFILEINFO);
    check::that(hasFixed, "fixed version info present");
    if (hasFixed) {
        // 1.1.1 with build 1.
        const DWORD ms = MAKELONG(1, 1);
        // MAKELONG takes the low word first, while the version keeps its more significant part in
        // the high word. Both words are 1 here, so the order does not show; a version 2.3 would
        // need MAKELONG(3, 2).
        const DWORD ls = MAKELONG(1, 1);
        check::that(fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS == ls, "numeric file version",
            std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "."
                + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "."
                + std::to_string(LOWORD(fixed->dwFileVersionLS)));
        check::that(fixed->dwProductVersionMS == ms && fixed->dwProductVersionLS == ls, "numeric product version");
        check::that(fixed->dwFileType == VFT_APP, "file type is an application");
    }
}

// Follows each group name to a single stored image for every size, builds an icon from it and
// measures that icon. A step that fails passes null or 0 along the chain, so the width stays 0 and
// the one check at the end reports it.
void testIcons()
{
    HINSTANCE self = GetModuleHandleW(nullptr);
    struct Row {
        const char *label;
        const wchar_t *name;
    };
    // 101 for the window class, IDI_ICON1 for the classes Qt registers.
    const Row names[] = {{"icon 101", MAKEINTRESOURCEW(101)}, {"icon IDI_ICON1", L"IDI_ICON1"}};
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (const Row &name : names) {
        check::that(FindResourceW(self, name.name, MAKEINTRESOURCEW(14)) != nullptr,
            std::string(name.label) + ": icon group present");
        for (int size : sizes) {
            // The group must hold each size itself: LoadImage would otherwise
            // scale another one, so ask which entry it would pick.
            HRSRC group = FindResourceW(self, name.name, MAKEINTRESOURCEW(14));
            HGLOBAL loaded = group ? LoadResource(self, group) : nullptr;
            auto *directory = loaded ? static_cast<BYTE *>(LockResource(loaded)) : nullptr;
            // This picks the closest entry in the group and returns its resource id, without
            // scaling anything. If a group had no 48 pixel image, the id of another size such as
            // 64 could come back, and the width check would then fail with 64 against 48.
            const int id = directory ? LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR) : 0;
            HRSRC image = id ? FindResourceW(self, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)) : nullptr;
            HGLOBAL imageData = image ? LoadResource(self, image) : nullptr;
            // Zero for both wanted dimensions, without LR_DEFAULTSIZE, keeps the size stored in
            // the resource. Asking for the size under test would scale the image and make the
            // width check meaningless.
            HICON icon = imageData ? CreateIconFromResourceEx(static_cast<BYTE *>(LockResource(imageData)),
                             SizeofResource(self, image), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR)
                                   : nullptr;
            int width = 0;
            if (icon) {
                ICONINFO info{};
                if (GetIconInfo(icon, &info)) {
                    BITMAP bitmap{};
                    // A monochrome icon has no colour bitmap. Its mask is twice as high but just
                    // as wide, so the width can be taken from either one.
                    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
                    width = bitmap.bmWidth;
                    // GetIconInfo creates new bitmaps that belong to the caller. Destroying the
                    // icon does not free them, so they are deleted separately.
                    if (info.hbmColor)
                        DeleteObject(info.hbmColor);
                    if (info.hbmMask)
                        DeleteObject(info.hbmMask);
                }
                DestroyIcon(icon);
            }
            check::that(width == size, std::string(name.label) + ": holds " + std::to_string(size) + " pixels",
                "best entry is " + std::to_string(width) + " pixels wide");
        }
    }
}

// The manifest as Windows reads it: an activation context made from this
// module's resource 1, which is what the loader uses for the process.
void testManifest()
{
    HRSRC manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    check::that(manifest != nullptr, "manifest is resource 1");

    const std::wstring path = ownPath();
    ACTCTXW request{};
    request.cbSize = sizeof request;
    // The flags declare which optional members of the request are filled in. Without them hModule
    // and lpResourceName would be ignored.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    request.hModule = GetModuleHandleW(nullptr);
    request.lpResourceName = MAKEINTRESOURCEW(1);
    request.lpSource = path.c_str();
    HANDLE context = CreateActCtxW(&request);
    check::that(
        context != INVALID_HANDLE_VALUE, "manifest makes an activation context", std::to_string(GetLastError()));
    // Everything below is skipped as well, including the DPI checks; the failure has already been
    // recorded by the check above.
    if (context == INVALID_HANDLE_VALUE)
        return;

    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel{};
    SIZE_T written = 0;
    const bool runLevelRead = QueryActCtxW(
        0, context, nullptr, RunlevelInformationInActivationContext, &runLevel, sizeof runLevel, &written);
    check::that(runLevelRead, "run level readable", std::to_string(GetLastError()));
    if (runLevelRead) {
        check::that(runLevel.RunLevel == ACTCTX_RUN_LEVEL_AS_INVOKER, "runs as the invoker",
            "run level " + std::to_string(runLevel.RunLevel));
        check::that(runLevel.UiAccess == 0, "no UI access");
    }

    // The compatibility list: a count followed by the entries.
    std::vector<BYTE> buffer(4096);
    // On success written holds the number of bytes filled in, and the code below relies on it to
    // tell the two entry layouts apart.
    const bool compatibilityRead = QueryActCtxW(
        0, context, nullptr, CompatibilityInformationInActivationContext, buffer.data(), buffer.size(), &written);
    check::that(compatibilityRead, "compatibility list readable", std::to_string(GetLastError()));
    if (compatibilityRead) {
        // Windows 10 1903 added MaxVersionTested to each entry (and Wine
        // answers that way); older SDK headers, mingw's among them, still
        // describe entries without it. The size written tells which it is.
        struct EntryWithMaxVersion {
            // The 16-byte id and 4-byte type are followed by 4 bytes of padding, because the
            // 8-byte version must be aligned. One entry therefore takes 32 bytes instead of 20.
            GUID Id;
            ACTCTX_COMPATIBILITY_ELEMENT_TYPE Type;
            ULONGLONG MaxVersionTested;
        };
        // The count is the first DWORD in both layouts, so it can be read before the layout is
        // known.
        const DWORD count = *reinterpret_cast<const DWORD *>(buffer.data());
        // With four entries the short layout takes 4 + 4 * 20 = 84 bytes and the long one 8 + 4 *
        // 32 = 136. If the SDK header already declares the longer entry, the first comparison
        // matches and the declared type is used directly.
        const bool withMaxVersion = written
                == offsetof(ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION, Elements)
                    + count * sizeof(COMPATIBILITY_CONTEXT_ELEMENT)
            ? false
            : written == sizeof(ULONGLONG) + count * sizeof(EntryWithMaxVersion);
        // Hides the layout from the search below. In the long layout the entries start at byte 8,
        // not 4, because their alignment pads the space after the count.
        const auto entry = [&](DWORD i) -> std::pair<GUID, int> {
            if (withMaxVersion) {
                const auto *e = reinterpret_cast<const EntryWithMaxVersion *>(buffer.data() + sizeof(ULONGLONG)) + i;
                return {e->Id, e->Type};
            }
            const auto *list = reinterpret_cast<const ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION *>(buffer.data());
            return {list->Elements[i].Id, list->Elements[i].Type};
        };
        struct Row {
            const char *label;
            GUID id;
        };
        const Row rows[] = {
            {"Windows 7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
            {"Windows 8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
            {"Windows 8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
            {"Windows 10 and 11", {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}},
        };
        for (const Row &row : rows) {
            bool found = false;
            for (DWORD i = 0; i < count; ++i) {
                const auto [id, type] = entry(i);
                // Both the kind and the id must match, since the list can also hold entries that
                // do not name a Windows version. Order and additional entries make no difference.
                found = found || (type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS && IsEqualGUID(id, row.id));
            }
            check::that(found, std::string("declares ") + row.label,
                std::to_string(count) + " entries in " + std::to_string(written) + " bytes");
        }
    }
    // Nothing after this uses the context made above: the settings below are queried with a null
    // handle, which means the context active in this process.
    ReleaseActCtx(context);

    // Both DPI settings: dpiAwareness for Windows 10 1607 on, dpiAware for
    // the ones before it.
    struct Setting {
        const wchar_t *ns;
        const wchar_t *name;
        std::wstring expected;
    };
    const Setting settings[] = {
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2"},
        {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
    };
    for (const Setting &setting : settings) {
        wchar_t value[64] = {};
        SIZE_T chars = 0;
        const bool read = QueryActCtxSettingsW(0, nullptr, setting.ns, setting.name, value, 64, &chars);
        const std::wstring got = read ? std::wstring(value) : L"(missing)";
        check::that(got == setting.expected, "manifest setting " + check::narrow(setting.name),
            L"got [" + got + L"] want [" + setting.expected + L"]");
    }

    // And the loader applied it: the process is per-monitor aware.
    using GetContext = DPI_AWARENESS_CONTEXT(WINAPI *)();
    using GetAwareness = int(WINAPI *)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    // Both functions are looked up at run time, so the program still starts where user32 does not
    // export them, and the check below reports that instead.
    const auto getContext = reinterpret_cast<GetContext>(
        reinterpret_cast<void *>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void *>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    check::that(getContext && awareness, "DPI awareness can be asked");
    if (getContext && awareness) {
        const int got = awareness(getContext());
        // This value covers both per-monitor modes and cannot tell the second version from the
        // first. The dpiAwareness setting checked above is what pins down PerMonitorV2.
        check::that(got == DPI_AWARENESS_PER_MONITOR_AWARE, "process is per-monitor DPI aware",
            "awareness " + std::to_string(got));
    }
}

} // namespace

// The tests share no state and can run in any order. A failed check does not stop the ones after
// it, and the result of finish becomes the exit code.
int main()
{
    testVersionBlock();
    testIcons();
    testManifest();
    return check::finish();
}
