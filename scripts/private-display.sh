# Sourced by the Windows lane's scripts and by with-display.sh:
# start_private_display FOLDER starts an X server of the caller's own
# (1920x1080, no TCP, kept up between clients), sets DISPLAY to it and
# xvfb_pid to its process; the caller ends it. A private server rather than
# the caller's, which may be absent, hold other windows, or reset when its
# last client leaves.
start_private_display() {
  local folder=$1
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $folder/display ]] && break
    sleep 0.1
  done
  if [[ ! -s $folder/display ]]; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$folder/display")"
}
