#!/usr/bin/env bash
# A buyer's way through the installed Windows application under Wine,
# driven from outside with keyboard and mouse: a web link starts it, the
# buyer signs in to VRChat with an e-mail code on the link's page, redeems
# the code and the avatar is uploaded; quit, start again, and the sign-in
# comes back from the Windows Credential Manager. What happened is read on
# the stand-in servers' request log; the screen is photographed at each step.
#
# Usage: tests/windows/buyer_journey.sh INSTALLER SHOTS_FOLDER
# (see install_application in installed_application.sh). Needs what
# scripts/windows-lane.sh gives: VESK_WINE and VESK_SANDBOX_PORT.
#
# A fresh prefix and an X server of its own, with no window manager and no
# virtual desktop: each Windows window is then an X window of its own that
# xwininfo finds and xdotool can focus and click in, and nothing else on
# the screen can cover it. Wine's windows stay managed (its default): it
# then leaves the frame to the absent window manager, so an X window is the
# client area alone and a place on a page is the same offset into it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
package=$1
[[ -e $package ]] || { echo "no $package: was the Windows build installed?" >&2; exit 1; }
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
mkdir -p "$2"
driver_shots=$(cd "$2" && pwd)
rm -f "$driver_shots"/*.png

code=AURORA-0005-FREE
avatar="Aurora Fox"
buyer_id=usr_2c7e3a1f-6d4b-4f9c-8e82-1b3a5d7f9c02 # the sandbox's "mailer"

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-buyer-journey.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH WAYLAND_DISPLAY
source "$here/installed_application.sh" # wine, wineserver, install_application, open_link
source "$here/desktop_driver.sh"
xvfb_pid= app_pid=
cleanup() {
  local status=$?
  ((status == 0)) || echo "buyer journey: FAILED after ${SECONDS}s" >&2
  "$wineserver" -k >/dev/null 2>&1 || true
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

: "${VESK_SANDBOX_PORT:?run it through scripts/windows-lane.sh}"
driver_sandbox=http://127.0.0.1:$VESK_SANDBOX_PORT
export VESK_SERVICE_API_URL=$driver_sandbox VESK_VRCHAT_API_URL=$driver_sandbox/api/1 \
  VESK_THUMBNAIL_CDN_URL=$driver_sandbox/cdn
# The lane's stand-in servers served the tests before this one.
sandbox_post reset || { echo "no stand-in servers at $driver_sandbox" >&2; exit 1; }

source "$root/scripts/private-display.sh"
start_private_display "$work"

step() { driver_step=$1; echo "== $1 (${SECONDS}s)"; }

step install
"$wine" wineboot -i >"$work/wineboot.log" 2>&1 && "$wineserver" -w ||
  { echo "could not set up a fresh prefix" >&2; cat "$work/wineboot.log" >&2; exit 1; }
install_application "$package" || { echo "FAIL: install_application $package" >&2; exit 1; }

step link
sandbox_clear_log
open_link "vovaredu://vesk/upload/$code" >"$work/start.log" 2>&1 ||
  { cat "$work/start.log" >&2; fail "the shell to start the link's command"; }
wait_until 90 "the application's window" has_window "Vesk Vovaredu"
window=$(window_titled "Vesk Vovaredu")
wait_until 30 "the link page to look the code up (GET /link/avatar/$code)" \
  log_has "any(r['method'] == 'GET' and r['path'] == '/link/avatar/$code' for r in requests)"
log_has "not any(header(r, 'Cookie') or header(r, 'Authorization') for r in requests)" ||
  fail "a fresh prefix to hold no sign-in (a request carried credentials)"
# The link page shows the sign-in form in place while nobody is signed in;
# it is drawn within a frame or two of the lookup.
sleep 1
shoot 01-link-opens-signin

step sign-in
focus_window "$window"
# The page's own close button comes first, then the form.
press Tab Tab
type_text mailer
press Tab
type_text mailer-pass
press Return
wait_until 30 "the sign-in with the typed credentials (GET /api/1/auth/user with Basic)" \
  log_has "any(r['path'] == '/api/1/auth/user' and (header(r, 'Authorization') or '').startswith('Basic ') for r in requests)"
# The answer asks for the e-mail code; its dialog takes the focus.
sleep 1
shoot 02-email-code-asked
type_text 123456
press Return
wait_until 30 "the e-mail code sent (POST /api/1/auth/twofactorauth/emailotp/verify)" \
  log_has "any(r['method'] == 'POST' and r['path'] == '/api/1/auth/twofactorauth/emailotp/verify' and r['body'] == b'code=123456' for r in requests)"
wait_until 30 "the sign-in registered with the service for the buyer (POST /session)" \
  log_has "any(r['method'] == 'POST' and r['path'] == '/session' and (body_json(r) or {}).get('id') == '$buyer_id' for r in requests)"

step quick-upload
# The filled button of the page, "Redeem and upload", in the theme's
# primary colour once the link's avatar is known; grey while disabled.
button_colour='#515B92'
wait_until 30 "an enabled \"Redeem and upload\" button on the link page" has_colour "$window" "$button_colour"
shoot 03-quick-upload-signed-in
read -r bx by < <(colour_centre "$window" "$button_colour")
click_at "$bx" "$by"
wait_until 20 "the code redeemed and its upload started (POST /redeem/$code, /code/upload/$code/start)" \
  log_has "{('POST', '/redeem/$code'), ('POST', '/code/upload/$code/start')} <= {(r['method'], r['path']) for r in requests}"
shoot 04-upload-running
# Finished: the relay's last finish closes the upload and uses the code,
# the VRChat avatar is made after it, and the code list is read afresh.
wait_until 90 "the upload to its end (relay finish with remove, then POST /api/1/avatars, then POST /codes)" log_has "
  (lambda finish: finish is not None
    and any(r['method'] == 'POST' and r['path'] == '/api/1/avatars' and r['seq'] > finish for r in requests)
    and any(r['method'] == 'POST' and r['path'] == '/codes' and r['seq'] > finish for r in requests))(
  next((r['seq'] for r in requests if r['method'] == 'POST' and r['path'].startswith('/upload/avtr_')
        and (body_json(r) or {}).get('method') == 'finish' and (body_json(r) or {}).get('remove') is True
        and 'upload_id' in (body_json(r) or {})), None))"
log_has "any(c['code'] == '$code' and c['redeemed'] and c['used'] and c['redeemedBy'] == '$buyer_id'
    and any(u['status'] == 'finished' for u in state['service']['uploads'] if u['id'] in c['uploads'])
    for c in state['service']['codes'])
  and any(a['id'] == '$buyer_id' and [v['name'] for v in a['avatars']] == ['$avatar'] for a in state['vrchat']['accounts'])" ||
  fail "the code used by the buyer with a finished upload, and $avatar on the buyer's VRChat account"
# The link page closes once the run is over; the home page is back.
sleep 1
shoot 05-after-upload-home

step quit
focus_window "$window"
press alt+F4
wait_until 30 "the window to close after Alt+F4" no_window "Vesk Vovaredu"
timeout 30 "$wineserver" -w || fail "every Wine process to end after the window closed"
"$wine" reg query 'HKCU\Software\Wine\Credential Manager' 2>/dev/null | tr -d '\r' |
  grep -q '^HKEY_CURRENT_USER.*Credential Manager\\Generic: .*vrc-cookie$' ||
  fail "the VRChat cookie as a generic credential in the Credential Manager"

step restart
signed_in_before=$(sandbox_get state | python3 -c 'import json, sys; print(len(json.load(sys.stdin)["issuedTokens"]["vrchatAuth"]))')
sandbox_clear_log
# Started as a person starts it again: the installed executable, no link.
"$wine" "$(installed_executable_windows)" >"$work/second-run.log" 2>&1 &
app_pid=$!
wait_until 90 "the application's window after the second start" has_window "Vesk Vovaredu"
window=$(window_titled "Vesk Vovaredu")
wait_until 30 "the sign-in restored with the stored cookie (GET /api/1/auth/user with an issued auth cookie, no credentials, then POST /session and POST /codes)" log_has "
  any(r['method'] == 'GET' and r['path'] == '/api/1/auth/user' and header(r, 'Authorization') is None
      and any(token in (header(r, 'Cookie') or '') for token in state['issuedTokens']['vrchatAuth'])
      for r in requests)
  and any(r['method'] == 'POST' and r['path'] == '/session' and (body_json(r) or {}).get('id') == '$buyer_id' for r in requests)
  and any(r['method'] == 'POST' and r['path'] == '/codes' for r in requests)"
log_has "len(state['issuedTokens']['vrchatAuth']) == $signed_in_before
  and not any(header(r, 'Authorization') for r in requests)" ||
  fail "no new VRChat sign-in at the second start"
sleep 1
shoot 06-restart-signed-in

step upload-page
# The rail's fourth destination, "Upload", shown only while signed in: it
# lists the buyer's codes afresh, the link's one now used.
codes_before=$(log_has "sum(r['path'] == '/codes' for r in requests) == 1" && echo 1 || echo 0)
[[ $codes_before == 1 ]] || fail "exactly one code list request at start"
click_in_window "$window" 39 231
wait_until 20 "the upload page to reload the codes (a second POST /codes)" \
  log_has "sum(r['method'] == 'POST' and r['path'] == '/codes' for r in requests) >= 2"
sleep 1.5
shoot 07-upload-page-code-used

step close
focus_window "$window"
press alt+F4
wait_until 30 "the window to close after Alt+F4" no_window "Vesk Vovaredu"
status=0
timeout 30 tail --pid="$app_pid" -f /dev/null || fail "the application to end after its window closed"
wait "$app_pid" || status=$?
app_pid=
[[ $status == 0 ]] || fail "exit code 0 after the window closed (got $status)"

echo "PASS: buyer journey in ${SECONDS}s, screenshots in $driver_shots"
