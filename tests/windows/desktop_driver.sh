# Drives a Windows program under Wine from outside, as a person at the
# desktop would: keyboard and mouse on the X display through xdotool, eyes
# through screenshots. Sourced by the journey tests, which set
#   DISPLAY       the private X server the program draws on
#   driver_shots  the folder the screenshots go to
# and, for the request log, driver_sandbox (http://127.0.0.1:<port>).
#
# Nothing here prints what is typed: the journeys type passwords.

driver_step=start # names the failure screenshot

shoot() { # <name>: the whole screen, as the person sees it
  import -window root "$driver_shots/$1.png" 2>/dev/null
}

# fail <what was awaited>: says so, leaves the screen as it was, stops.
fail() {
  echo "FAIL ($driver_step): $*" >&2
  shoot "failed-$driver_step"
  echo "  screen at the failure: $driver_shots/failed-$driver_step.png" >&2
  [[ -n ${driver_sandbox:-} ]] && print_request_log
  return 1
}

# wait_until <seconds> <description> <command...>: polls the command every
# quarter second until it succeeds, or fails the step saying what it awaited.
wait_until() {
  local seconds=$1 what=$2 deadline
  shift 2
  deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || { fail "waited ${seconds}s for $what"; return 1; }
    sleep 0.25
  done
}

# The viewable top-level window with this title (Wine gives each Windows
# window an X window of its own outside a virtual desktop), or nothing.
window_titled() { # <title>
  local candidate
  for candidate in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": (" | grep -v ' 1x1+' | awk '{print $1}'); do
    if xwininfo -id "$candidate" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      printf '%s\n' "$candidate"
      return 0
    fi
  done
  return 1
}
has_window() { window_titled "$1" >/dev/null; }
no_window() { ! window_titled "$1" >/dev/null; }

# x y width height of a window on the screen.
window_geometry() { # <id>
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

focus_window() { # <id>
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
}

press() { xdotool key --delay 60 "$@"; }          # <key...>, xdotool names (Tab, Return, alt+F4)
type_text() { xdotool type --delay 40 -- "$1"; }  # into whatever has the focus

click_at() { # <x> <y> on the screen
  xdotool mousemove --sync "$1" "$2" click 1
}
click_in_window() { # <id> <x> <y>, relative to the window's top-left corner
  local x y _
  read -r x y _ _ < <(window_geometry "$1")
  click_at $((x + $2)) $((y + $3))
}

# The colour of one pixel of the window, as #rrggbb.
pixel_at() { # <id> <x> <y>, relative to the window's top-left corner
  local x y _
  read -r x y _ _ < <(window_geometry "$1")
  import -window root -crop "1x1+$((x + $2))+$((y + $3))" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1
}
# That pixel within 6 of the colour in each channel: antialiasing and the
# theme's blending move a colour by a few steps, never by more.
has_colour_near() { # <id> <x> <y> <#rrggbb>
  local got
  got=$(pixel_at "$1" "$2" "$3")
  [[ -n $got ]] || return 1
  python3 -c 'import sys; a, b = sys.argv[1][1:], sys.argv[2][1:]
sys.exit(0 if all(abs(int(a[i:i+2], 16) - int(b[i:i+2], 16)) <= 6 for i in (0, 2, 4)) else 1)' "$got" "$4"
}

# The centre of the area drawn in exactly this colour (give or take a few
# per cent) inside the window, as "x y" on the screen: how a person finds
# the one filled button of a page. With <left>, only the part of the window
# right of it is looked at (to leave out the rail, whose pill for the page
# shown can share a button's colour); with <fuzz>, a tighter or looser
# match than 3% (a dialogue's surface can lie that close to its button's
# fill). Fails when the colour is not there.
colour_centre() { # <id> <#rrggbb> [left [fuzz%]]
  local x y w h box bw bh bx by left=${3:-0} fuzz=${4:-3%}
  read -r x y w h < <(window_geometry "$1")
  ((x += left, w -= left))
  box=$(import -window root -crop "${w}x${h}+${x}+${y}" +repage png:- 2>/dev/null |
    convert png:- -fuzz "$fuzz" -fill black +opaque "$2" -fill white -opaque "$2" -format '%@' info: 2>/dev/null) || return 1
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
  # An empty match trims to the whole image or to one pixel.
  ((bw > 8 && bh > 8 && (bw < w || bh < h))) || return 1
  printf '%s %s\n' $((x + bx + bw / 2)) $((y + by + bh / 2))
}
has_colour() { colour_centre "$@" >/dev/null; } # <id> <#rrggbb> [left [fuzz%]]

# The stand-in servers' request log and state, for the checks below.
sandbox_get() { curl -sf --max-time 10 "$driver_sandbox/__sandbox/$1"; }
sandbox_post() { curl -sf --max-time 10 -X POST "$driver_sandbox/__sandbox/$1" >/dev/null; }
sandbox_clear_log() { curl -sf --max-time 10 -X DELETE "$driver_sandbox/__sandbox/requests" >/dev/null; }

# log_has <python expression>: true when the request log, as the list
# `requests` of {"seq","method","target","path","headers","body"} (body
# decoded), and the stand-in servers' `state`, make the expression true.
# Helpers: header(r, name) (first value or None), body_json(r) (or None),
# carries(r, tokens) (a header or the target holds one of the tokens).
# Nothing of a request is printed.
log_has() {
  python3 - "$driver_sandbox" "$1" <<'EOF'
import base64, json, sys, urllib.request
base, expression = sys.argv[1], sys.argv[2]
def get(path):
    with urllib.request.urlopen(base + "/__sandbox/" + path, timeout=10) as answer:
        return json.load(answer)
requests = get("requests")
for r in requests:
    r["body"] = base64.b64decode(r.get("body_base64") or "")
state = get("state") if "state" in expression else None
def header(r, name):
    return next((v for n, v in r["headers"] if n.lower() == name.lower()), None)
def carries(r, tokens):
    return any(t in v for _, v in r["headers"] for t in tokens) or any(t in r["target"] for t in tokens)
def body_json(r):
    try:
        return json.loads(r["body"])
    except ValueError:
        return None
sys.exit(0 if eval("(" + expression.strip() + ")") else 1)
EOF
}

# What the stand-in servers saw, method and path only (headers carry
# cookies, storage queries signatures), for a failure message.
print_request_log() {
  echo "  requests the stand-in servers saw:" >&2
  sandbox_get requests | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    print("   ", r["method"], r["path"])' >&2 || true
}
