# Sourced by the scripts that show a window: start_virtual_display WORK starts Xvfb on a
# display number the server picks itself and openbox on it, keeping their logs in WORK.
# It sets display, xvfb_pid and wm_pid; the caller ends both processes.
start_virtual_display() {
  local work=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display-number" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display-number" ] && break
    sleep 0.1
  done
  display=":$(head -n 1 "$work/display-number")"
  [ "$display" != ":" ] || {
    echo "Xvfb did not start" >&2
    return 1
  }
  DISPLAY=$display xdpyinfo >/dev/null
  DISPLAY=$display openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  # A window mapped while the window manager is still taking over the screen can stay
  # unmapped, so the caller goes on once the manager has announced itself.
  for _ in $(seq 100); do
    grep -q 'window id' <<<"$(DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" && break
    sleep 0.1
  done
}
