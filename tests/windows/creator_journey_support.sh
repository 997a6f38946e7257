# shellcheck shell=bash
# What only the creator's journey (tests/windows/creator_journey.sh) needs
# beside desktop_driver.sh: the overlay, the Windows folder dialogues, the
# stand-in editor's processes and its record. Sourced after the driver; the
# journey sets app_window (the main window), app_pid, record and WINEPREFIX.
#
# Nothing here prints what the SDK received: the hand-off carries the API
# key.

# A filled tonal button ("Prepare SDK", "Close Unity") of the light theme.
button_colour='#e6e7f7'

# The "Opening unity" overlay darkens the page under it by half: an empty
# spot of the page, below the cards, tells.
has_overlay() { [[ $(pixel_at "$app_window" 700 620) =~ ^#[0-7] ]]; }
no_overlay() { [[ $(pixel_at "$app_window" 700 620) =~ ^#[e-fE-F] ]]; }

# A folder dialogue by the title the application gives it or, as Wine's
# shows it, by the system's own ("Select Folder").
folder_dialog() { # <title>
  window_titled "$1" || window_titled "Select Folder"
}
folder_dialog_shown() { folder_dialog "$1" >/dev/null; }
folder_dialog_gone() { ! folder_dialog "$1" >/dev/null; }

# Answers a Windows folder dialogue as a person would: the path typed into
# its name field, then Enter.
answer_folder_dialog() { # <window id> <Windows path>
  focus_window "$1"
  sleep 0.1
  press ctrl+a
  type_text "$2"
  sleep 0.3
  shoot "$driver_step-typed"
  press Return
}

# Ends the application as a person would, a click on an empty spot of its
# page, then Alt+F4, and waits for it (exit code 0) and the prefix's other
# processes to end. The click gives the window the keyboard back: with
# managed windows and no window manager, Wine hands it on to none once a
# folder dialogue has had it, and keys go nowhere.
close_app() {
  click_in_window "$app_window" 700 620
  sleep 0.3
  focus_window "$app_window"
  press alt+F4
  wait_until 20 "the application ended by Alt+F4" app_ended
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  ((status == 0)) || fail "exit code 0 after Alt+F4 (got $status)"
  timeout 30 "$wineserver" -w || fail "every Wine process to end after the application"
}
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# The stand-in editor's processes of this prefix (checked, never ended
# from here).
editor_processes() {
  local pid
  for pid in $(pgrep -f 'Unity Editors.2022\.3\.22f1.Editor.Unity\.exe' || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
editor_running() { [[ -n $(editor_processes) ]]; }
editor_gone() { [[ -z $(editor_processes) ]]; }

# record_has <count> <key>: the stand-in editor wrote at least that many
# lines holding the key.
record_has() {
  [[ -f $record ]] && (($(grep -c "\"$2\"" "$record" || true) >= $1))
}

# The import run and the editor's start as the record has them, against
# what the application must pass on Windows; the hand-off message is
# compared, never shown.
# An empty build target: none passed ("Project default"); an empty listing:
# no SDK connected.
check_record() { # <record> <temp folder> <project folder> <drive_c> <build target> <listing id>
  python3 - "$@" "$here/../../sandbox/demo_data.h" <<'EOF'
import json, os, re, sys
record, temp, project, drive_c, target, listing, demo_data = sys.argv[1:]
entries = [json.loads(line) for line in open(record, encoding="utf-8") if line.strip()]
starts = [e for e in entries if "arguments" in e]
ok = True
def check(what, good):
    global ok
    print(("PASS: " if good else "FAIL: ") + what)
    ok = ok and good
if len(starts) != 2:
    check(f"two starts of the editor (import, editor), saw {len(starts)}", False)
    sys.exit(1)
imp, start = starts
print("  import run:", json.dumps(imp["arguments"]), "in", json.dumps(imp["workingDirectory"]))
print("  editor start:", json.dumps(start["arguments"]), "in", json.dumps(start["workingDirectory"]))
a = imp["arguments"]
pattern = re.escape(temp) + r"/vesk_sdk-[A-Za-z0-9]{6}\.unitypackage"
extra = ["-buildTarget", target] if target else []
check("import: -importPackage <the downloaded package in %s, forward slashes>" % temp,
      len(a) == 5 + len(extra) and a[0] == "-importPackage" and re.fullmatch(pattern, a[1], re.I) is not None)
check("import: then " + " ".join(["-projectPath", "-quit", "-batchMode"] + extra),
      a[2:] == ["-projectPath", "-quit", "-batchMode"] + extra)
if len(a) > 1 and a[1][:3].upper() == "C:/":
    unix = os.path.join(drive_c, a[1][3:])
    found = next((os.path.join(os.path.dirname(unix), n) for n in os.listdir(os.path.dirname(unix))
                  if n.lower() == os.path.basename(unix).lower()), None) if os.path.isdir(os.path.dirname(unix)) else None
    size = os.path.getsize(found) if found else -1
    head = open(found, "rb").read(2) if found else b""
    check(f"the package there, gzip, over 4 MiB ({size} bytes)", size > 4 * 1024 * 1024 and head == b"\x1f\x8b")
check("editor start: " + " ".join(["-projectPath", "-batchmode"] + extra),
      start["arguments"] == ["-projectPath", "-batchmode"] + extra)
check("both run in the project folder " + project,
      imp["workingDirectory"] == project and start["workingDirectory"] == project)
check("the import ended before the editor started", imp["pid"] != start["pid"])
key = re.search(r'kCreatorApiKey = "([^"]+)"', open(demo_data, encoding="utf-8").read()).group(1)
received = [bytes.fromhex(e["receivedHex"]) for e in entries if "receivedHex" in e]
if not listing:
    check("no SDK connected", not any("receivedHex" in e or "connectFailed" in e for e in entries))
    sys.exit(0 if ok else 1)
check("the SDK received exactly \"<the demo creator's API key>\\n%s\" (%s)" % (listing,
      f"{len(received[0])} bytes" if received else "nothing"),
      len(received) == 1 and received[0] == (key + "\n" + listing).encode())
check("no failed connection recorded", not any("connectFailed" in e for e in entries))
sys.exit(0 if ok else 1)
EOF
}
