// The title bar follows "AppsUseLightTheme": the value is read from Wine's
// real registry and each theme-change message to a real window re-reads it.
// Wine's window manager accepts the attribute without drawing anything, so
// the call it receives is recorded on its way.

#include "title_bar_theme.h"
#include "win32_check.h"

#include <string>
#include <vector>

using namespace vesk::win32;

namespace {

// Drives the title bar theme functions against registry values that store() rewrites ahead of the
// cases. Where a test passes recordAttribute in place of the window manager call, the attribute
// calls land in the shared vector calls, which has to be cleared before the action and inspected
// after it. The first test calls the functions directly with many value types, the second uses
// their default arguments, and the third goes through window messages and followingProcedure. main
// runs them in that order, removes the test key and turns the tally into the exit code.
struct AttributeCall {
    HWND window;
    DWORD attribute;
    DWORD size;
    BOOL value;
};
// Needs no lock: a message sent to a window of the calling thread runs its procedure before the
// send returns, so the entries are complete when the checks read them.
std::vector<AttributeCall> calls;

HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size)
{
    // -1 marks data of an unexpected size. It equals neither TRUE nor FALSE, so the dark flag
    // check then fails instead of the recorder reading beyond the data.
    BOOL value = -1;
    if (size == sizeof(BOOL))
        value = *static_cast<const BOOL *>(data);
    calls.push_back({window, attribute, size, value});
    return S_OK;
}

constexpr wchar_t kTestKey[] = L"Software\\VeskTests\\Personalize";

const char *name(TitleBarTheme theme)
{
    switch (theme) {
    case TitleBarTheme::Dark:
        return "dark";
    case TitleBarTheme::Light:
        return "light";
    // Leaves the switch rather than returning, so a value outside the enumerators still yields a
    // string.
    case TitleBarTheme::Unchanged:
        break;
    }
    return "unchanged";
}

// Nothing means the key exists without the value, NoKey means the key itself is absent. The other
// kinds choose the registry type the number is stored under.
enum class Stored { Nothing, NoKey, Dword, Qword, String, Binary };

// Deletes the whole subkey before writing, so no value or type from an earlier row can influence
// the next one. Anything else kept under that subkey is lost too.
void store(const wchar_t *subkey, Stored kind, DWORD number = 0)
{
    // Results are ignored because a key that is already gone is the wanted starting state.
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey);
    RegDeleteKeyW(HKEY_CURRENT_USER, subkey);
    if (kind == Stored::NoKey)
        return;
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // A separate 64-bit copy, since a REG_QWORD needs 8 bytes and number has only 4.
    const ULONGLONG wide = number;
    const std::wstring text = std::to_wstring(number);
    switch (kind) {
    case Stored::Dword:
        RegSetValueExW(
            key, kAppsUseLightThemeValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof number);
        break;
    case Stored::Qword:
        RegSetValueExW(key, kAppsUseLightThemeValue, 0, REG_QWORD, reinterpret_cast<const BYTE *>(&wide), sizeof wide);
        break;
    // The byte count includes the terminating null: the number 0 becomes L"0", two characters, 4
    // bytes.
    case Stored::String:
        RegSetValueExW(key, kAppsUseLightThemeValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        break;
    // Writes the same four bytes as the Dword case under another type, so a reader that looked
    // only at the size would be caught.
    case Stored::Binary:
        RegSetValueExW(
            key, kAppsUseLightThemeValue, 0, REG_BINARY, reinterpret_cast<const BYTE *>(&number), sizeof number);
        break;
    // The key created above stays without a value. NoKey returned earlier and is listed only to
    // complete the switch.
    case Stored::Nothing:
    case Stored::NoKey:
        break;
    }
    RegCloseKey(key);
}

// Each procedure needs its own class name: registering a name twice fails, and the window would
// then get the procedure registered first.
HWND makeWindow(WNDPROC procedure, const wchar_t *className)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    // No parent makes this a top-level window, which is what lets it receive HWND_BROADCAST
    // messages even though it is never shown.
    return CreateWindowExW(0, className, L"Vesk Vovaredu", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

void testReadAndApply()
{
    HWND window = makeWindow(DefWindowProcW, L"VeskTestThemeWindow");
    check::that(window != nullptr, "window created");
    struct Row {
        const char *label;
        Stored kind;
        DWORD number;
        TitleBarTheme expected;
    };
    // The rows with a wrong type all carry 0, which would mean dark if the type were ignored, so
    // Unchanged proves that the type is checked.
    const Row rows[] = {
        {"0 is dark", Stored::Dword, 0, TitleBarTheme::Dark},
        {"1 is light", Stored::Dword, 1, TitleBarTheme::Light},
        {"any other number is light", Stored::Dword, 2, TitleBarTheme::Light},
        {"missing value", Stored::Nothing, 0, TitleBarTheme::Unchanged},
        {"missing key", Stored::NoKey, 0, TitleBarTheme::Unchanged},
        {"text \"0\" is not a number", Stored::String, 0, TitleBarTheme::Unchanged},
        {"64-bit value", Stored::Qword, 0, TitleBarTheme::Unchanged},
        {"binary value", Stored::Binary, 0, TitleBarTheme::Unchanged},
    };
    for (const Row &row : rows) {
        const std::string label = std::string("theme: ") + row.label;
        store(kTestKey, row.kind, row.number);
        const TitleBarTheme read = ReadTitleBarTheme(HKEY_CURRENT_USER, kTestKey);
        check::that(read == row.expected, label + ": read", std::string("got ") + name(read));

        calls.clear();
        const TitleBarTheme applied = ApplyTitleBarTheme(window, HKEY_CURRENT_USER, kTestKey, recordAttribute);
        check::that(applied == row.expected, label + ": applied", std::string("got ") + name(applied));
        // Unchanged must produce no call at all; setting the flag to FALSE would already alter the
        // title bar.
        if (row.expected == TitleBarTheme::Unchanged) {
            check::that(
                calls.empty(), label + ": title bar left alone", std::to_string(calls.size()) + " attribute calls");
            continue;
        }
        check::that(calls.size() == 1, label + ": one attribute call", std::to_string(calls.size()));
        // front() on an empty vector is undefined, so the row ends here once the count is wrong.
        if (calls.size() != 1)
            continue;
        const AttributeCall &call = calls.front();
        check::that(call.window == window, label + ": on the window");
        check::that(call.attribute == 20, label + ": attribute 20", std::to_string(call.attribute));
        check::that(call.size == 4, label + ": 4-byte value", std::to_string(call.size));
        // The flag has the opposite sense of the stored number: 0 expects TRUE, while 1 and 2
        // expect FALSE.
        const BOOL dark = row.expected == TitleBarTheme::Dark ? TRUE : FALSE;
        check::that(call.value == dark, label + ": dark flag", std::to_string(call.value));
    }
    DestroyWindow(window);
}

// The default place and the real window manager call.
void testDefaults()
{
    HWND window = makeWindow(DefWindowProcW, L"VeskTestThemeDefaults");
    const std::wstring personalize = kPersonalizeKey;
    store(personalize.c_str(), Stored::Dword, 0);
    check::that(ReadTitleBarTheme() == TitleBarTheme::Dark, "defaults: Personalize value 0 read as dark");
    // No recorder is passed here, so the returned theme is all that can be checked.
    check::that(ApplyTitleBarTheme(window) == TitleBarTheme::Dark, "defaults: applied through the window manager");
    store(personalize.c_str(), Stored::Dword, 1);
    check::that(ReadTitleBarTheme() == TitleBarTheme::Light, "defaults: Personalize value 1 read as light");
    store(personalize.c_str(), Stored::Nothing);
    check::that(ReadTitleBarTheme() == TitleBarTheme::Unchanged, "defaults: no Personalize value is no change");
    DestroyWindow(window);
}

// Takes only the trigger from the message and reads the theme from the registry. Other messages
// must reach DefWindowProcW, without which window creation itself would fail.
LRESULT CALLBACK followingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsThemeChangeMessage(message, wParam, lParam)) {
        ApplyTitleBarTheme(window, HKEY_CURRENT_USER, kTestKey, recordAttribute);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Each change message re-reads the setting, so the title bar follows a
// change the user makes while the window is open.
void testFollowsChanges()
{
    HWND window = makeWindow(followingProcedure, L"VeskTestThemeFollower");
    const wchar_t *immersive = L"ImmersiveColorSet";
    const wchar_t *environment = L"Environment";
    enum class Delivery { Send, Broadcast };
    struct Step {
        const char *label;
        Stored kind;
        DWORD number;
        UINT message;
        const wchar_t *setting;
        Delivery delivery;
        int expected; // dark flag the title bar gets, -1 for no call
    };
    // The last three steps store 0, which would record a dark call if it were read. Their -1
    // therefore shows that the message was ignored, whereas "value removed" gets -1 because the
    // re-read finds nothing.
    const Step steps[] = {
        {"colourisation change with dark", Stored::Dword, 0, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, Delivery::Send,
            TRUE},
        {"switch to light", Stored::Dword, 1, WM_SETTINGCHANGE, immersive, Delivery::Send, FALSE},
        {"broadcast switch to dark", Stored::Dword, 0, WM_SETTINGCHANGE, immersive, Delivery::Broadcast, TRUE},
        {"value removed", Stored::Nothing, 0, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, Delivery::Send, -1},
        {"value back to light", Stored::Dword, 1, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, Delivery::Send, FALSE},
        {"other setting changed", Stored::Dword, 0, WM_SETTINGCHANGE, environment, Delivery::Send, -1},
        {"setting change without a name", Stored::Dword, 0, WM_SETTINGCHANGE, nullptr, Delivery::Send, -1},
        {"unrelated message", Stored::Dword, 0, WM_SIZE, nullptr, Delivery::Send, -1},
    };
    for (const Step &step : steps) {
        const std::string label = std::string("follows: ") + step.label;
        store(kTestKey, step.kind, step.number);
        calls.clear();
        const auto lParam = reinterpret_cast<LPARAM>(step.setting);
        if (step.delivery == Delivery::Broadcast) {
            DWORD_PTR ignored = 0;
            // The broadcast also reaches windows of other programs, so a time limit of 10 seconds
            // and the hung-window flag keep one of them from blocking the test. The result is
            // unused because calls holds the evidence.
            SendMessageTimeoutW(HWND_BROADCAST, step.message, 0, lParam, SMTO_ABORTIFHUNG, 10000, &ignored);
        } else {
            SendMessageW(window, step.message, 0, lParam);
        }
        if (step.expected < 0) {
            check::that(calls.empty(), label + ": title bar left alone", std::to_string(calls.size()) + " calls");
            continue;
        }
        check::that(calls.size() == 1 && calls.front().window == window && calls.front().attribute == 20,
            label + ": attribute 20 set once on the window", std::to_string(calls.size()) + " calls");
        // Skipped when nothing was recorded, as the check above has already failed and back()
        // needs an element.
        if (!calls.empty())
            check::that(calls.back().value == step.expected, label + ": dark flag", std::to_string(calls.back().value));
    }
    DestroyWindow(window);
}

} // namespace

int main()
{
    testReadAndApply();
    testDefaults();
    testFollowsChanges();
    // Deletes the parent of kTestKey, so the test's Personalize key goes with it.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeskTests");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\VeskTests");
    // Gives 0 only if nothing failed and at least one check passed.
    return check::finish();
}
