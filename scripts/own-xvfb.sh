# Sourced by scripts that need a virtual X server of their own:
#
#   . scripts/own-xvfb.sh; start_own_xvfb SCRATCH [WIDTHxHEIGHTxDEPTH]
#
# starts Xvfb on a display number the server picks itself (-displayfd), so it never types into
# or captures a display that someone else holds; sets DISPLAY and own_xvfb_pid. The caller
# stops it with stop_own_xvfb (or kills own_xvfb_pid).
start_own_xvfb() {
  local scratch=$1 screen=${2:-1280x900x24} number=""
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$scratch/xvfb.display" \
    >"$scratch/xvfb.log" 2>&1 &
  own_xvfb_pid=$!
  for _ in $(seq 100); do
    number=$(head -n 1 "$scratch/xvfb.display" 2>/dev/null || true)
    [ -n "$number" ] && break
    kill -0 "$own_xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

stop_own_xvfb() {
  [ -n "${own_xvfb_pid:-}" ] || return 0
  kill "$own_xvfb_pid" 2>/dev/null || true
  wait "$own_xvfb_pid" 2>/dev/null || true
  own_xvfb_pid=""
}
