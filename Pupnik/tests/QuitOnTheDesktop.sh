#!/usr/bin/env bash
# How Pupnik ends (run inside scripts/with-desktop.sh): SIGTERM, Ctrl-C's SIGINT, a closed terminal's
# SIGHUP and the loss of its X server each leave the running pet's last place saved, the place its
# last frame line shows; started to ignore SIGHUP, as nohup starts it, Pupnik goes on.
# Usage: QuitOnTheDesktop.sh <Pupnik> <pupnik-agent>
set -uo pipefail
pupnik=$1
agent=$2
source "$(dirname "$0")/DesktopTestSupport.sh"

use_private_home
export PUPNIK_SKIP_ONBOARDING=1 PUPNIK_DEBUG_FRAME_FILE=$work/frame
# Both servers' screens are 1280 × 800; a running pet moves 140 points a second, 24 frames a second.
screen_height=800
frames_apart=2
points_per_frame=6

# The frame line's "x y w h", in X11 coordinates.
frame_box() { cut -d' ' -f1 "$work/frame" 2>/dev/null | tr , ' '; }
saved_number() { sed -n "s/.*\"$1\": *\([-0-9.e+]*\).*/\1/p" "$defaults" 2>/dev/null | head -n 1; }
launched() { started "$work/pupnik-$1.log"; }
# A demo builds no engine driver, which is what started() waits for in the log.
shows_running() { pet_window >/dev/null && clip_is run && echo "clip=$(clip)"; }
distance() { local d=$(($1 - $2)); echo $((d < 0 ? -d : d)); }

# The pet has run some way from where it started, so that its place is one not saved yet.
runs_from() {
  local x y w h
  read -r x y w h < <(frame_box)
  [[ -n $h ]] && (($(distance "$x" "$1") > 30)) && echo "at $x,$y"
}
# The saved place is the frame line's, within a few frames of running: the settings keep the window's
# bottom edge measured upward, the frame line its top edge measured downward.
saved_where_shown() {
  local x y w h saved_x saved_y
  read -r x y w h < <(frame_box)
  saved_x=$(saved_number pet.x)
  saved_y=$(saved_number pet.groundY)
  echo "frame line at $x,$y, saved x=${saved_x:-none} groundY=${saved_y:-none}"
  [[ -n $h && -n $saved_x && -n $saved_y ]] || return 1
  saved_x=$(printf '%.0f' "$saved_x")
  saved_y=$((screen_height - h - $(printf '%.0f' "$saved_y")))
  (($(distance "$x" "$saved_x") <= frames_apart * points_per_frame && $(distance "$y" "$saved_y") <= 1))
}

# start_running ROW [ENV OPTION...]: a Pupnik whose pet runs, as a script's background job starts it
# (such a job ignores SIGINT unless told otherwise).
start_running() {
  local row=$1
  shift
  rm -f "$defaults" "$work/frame"
  PUPNIK_DEMO_STATE=run env "$@" "$pupnik" 2>"$work/pupnik-$row.log" &
  pupnik_pid=$!
  expect --seen "log_tail '$work/pupnik-$row.log'" 30 "Pupnik started for the $row row" shows_running || return 1
  local x
  read -r x _ < <(frame_box)
  expect --seen 'frame_box' 10 "the pet running in the $row row" runs_from "$x"
}

# ended_with STATUS ROW: the Pupnik of the row has ended with that status.
ended_with() {
  expect --seen "log_tail '$work/pupnik-$2.log'" 20 "Pupnik ends in the $2 row" dead "$pupnik_pid" || return 1
  local status=0
  wait "$pupnik_pid" 2>/dev/null || status=$?
  expect --seen 'echo "status $status; $(log_tail "$work/pupnik-$2.log" 2)"' 0 "Pupnik's status $1 in the $2 row" test "$status" -eq "$1"
}

# 1. Each signal that ends Pupnik takes the quit path: the store's place is written, status 0.
for signal in TERM INT HUP; do
  if start_running "$signal" --default-signal=INT; then
    signal_child "$signal" "$pupnik_pid"
    ended_with 0 "$signal"
    expect 0 "SIG$signal saves the running pet's last place" saved_where_shown
  fi
  # A Pupnik left running would take the next row's start for a second instance.
  end_child "$pupnik_pid"
done

# 2. The X server goes away: Qt ends the process with status 1; the place is written before.
# A server of the row's own, so that the desktop's stays for the rows after.
desktop=$DISPLAY
xserver=
server_answers() { xprop -display "$1" -root >/dev/null 2>&1; }
for attempt in 1 2 3 4 5 6 7 8; do
  number=$((RANDOM % 9000 + 1000))
  [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]] && continue
  Xvfb ":$number" -screen 0 1280x${screen_height}x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
  xserver=$!
  wait_for 30 server_answers ":$number" && running "$xserver" && break
  # Taken meanwhile by another server, or not started: another number.
  end_child "$xserver"
  xserver=
done
if expect --seen 'cat "$work/xvfb.log"' 0 "an X server of the row's own" test -n "$xserver"; then
  export DISPLAY=":$number"
  if start_running display --default-signal=INT; then
    signal_child TERM "$xserver"
    ended_with 1 display
    expect 0 "a lost display leaves the running pet's last place saved" saved_where_shown
  fi
  end_child "$pupnik_pid"
  end_child "$xserver"
  export DISPLAY=$desktop
fi

# 3. Started to ignore SIGHUP (nohup), Pupnik keeps ignoring it: a signal that ended it would end it
# before it runs on, so Pupnik answering a prompt after the signal shows that it went on.
rm -f "$work/frame"
env --default-signal=INT --ignore-signal=HUP "$pupnik" 2>"$work/pupnik-nohup.log" &
pupnik_pid=$!
expect --seen 'log_tail "$work/pupnik-nohup.log"' 30 "Pupnik started ignoring SIGHUP" launched nohup
expect --seen 'echo "clip=$(clip)"' 10 "its first clip idle" clip_is idle
answers() {
  hook UserPromptSubmit '{"session_id":"nohup-1","cwd":"/tmp","hook_event_name":"UserPromptSubmit"}'
  wait_for 10 clip_is stroll || return 1
  hook Stop '{"session_id":"nohup-1","cwd":"/tmp","hook_event_name":"Stop"}'
  wait_for 10 clip_is idle && alive "$pupnik_pid"
}
signal_child HUP "$pupnik_pid"
expect --seen 'echo "clip=$(clip), running: $(alive "$pupnik_pid" && echo yes || echo no)"' 0 \
  "SIGHUP ignored as started: Pupnik answers a prompt after it" answers
quit_cleanly "$pupnik_pid"

finish
