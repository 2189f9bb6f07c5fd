#!/usr/bin/env bash
# The children helper (scripts/children.sh) and the desktop checks' support built on it
# (Pupnik/tests/DesktopTestSupport.sh) signal only their own children that still run and leave none
# behind. Each case runs a script that uses one of them; when that script has a child that ended, the
# id is handed to a bystander that is no child of that script, as happens on a busy machine, here at
# once inside a process namespace of the test's own. The bystander must be untouched.
#   scripts/tests/ChildrenTests.sh
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
namespace=(unshare --user --map-root-user --pid --fork --mount-proc)
if [[ ${1:-} != --inside ]]; then
  "${namespace[@]}" sh -c 'echo 1 >/proc/sys/kernel/ns_last_pid' 2>/dev/null ||
    { echo "skipped: no user and process namespaces whose next id can be set here"; exit 77; }
  exec "${namespace[@]}" bash "$0" --inside
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# gone PID: the process has ended and been reaped, within 10 s.
gone() {
  local _
  for _ in $(seq 1000); do [[ -e /proc/$1 ]] || return 0; sleep 0.01; done
  return 1
}

# started PROGRAM PID: the process runs PROGRAM, within 10 s.
started() {
  local _
  for _ in $(seq 1000); do [[ $(cat "/proc/$2/comm" 2>/dev/null) == "$1" ]] && return 0; sleep 0.01; done
  return 1
}

# An agent tool that waits, as one does for an answer.
printf '#!/bin/sh\nexec sleep 300\n' >"$work/agent"
chmod +x "$work/agent"

# What each case's script does; hand_over PID gives the id of its ended child away and goes on once
# a bystander has it. The helper's cases run as the benches do, the support's as the desktop checks,
# whose exit trap ends their children and whose finish gives the verdict.
helper="set -euo pipefail; source '$root/scripts/children.sh';"
support="set -uo pipefail; source '$root/Pupnik/tests/DesktopTestSupport.sh'; agent='$work/agent';"
declare -A cases=(
  [waited for, then the exit cleanup]="$helper"'sleep 0 & a=$!; wait $a; hand_over $a; end_children'
  [ended, then the exit cleanup]="$helper"'sleep 300 & a=$!; end_child $a; hand_over $a; end_children'
  [ended by itself, then ended again]="$helper"'sleep 0 & a=$!; gone $a; hand_over $a; end_child $a; end_children'
  [ended by itself, then asked whether it runs]="$helper"'sleep 0 & a=$!; gone $a; hand_over $a; ! running $a'
  [ended by itself, then signalled]="$helper"'sleep 0 & a=$!; gone $a; hand_over $a; ! signal_child USR1 $a && end_children'
  [several still running at the exit cleanup]="$helper"'sleep 300 & sleep 300 & a=$!; running $a && hand_over "" && end_children'
  [desktop check: a child ended by itself, then asked whether it ended]="$support"'sleep 0 & a=$!; gone $a; hand_over $a; dead $a && ! alive $a && finish'
  [desktop check: Pupnik ended by itself, then quit]="$support"'sleep 0 & a=$!; gone $a; hand_over $a; quit_cleanly $a 10 && finish'
  [desktop check: children still running at its end]="$support"'sleep 300 & sleep 300 & a=$!; alive $a && hand_over "" && finish'
  [desktop check: an agent tool waiting in the background at its end]="$support"'hook_in_background Stop "{}"; a=$!; alive $a && hand_over "" && finish'
)
mkfifo "$work/up" "$work/down"
exec 5<>"$work/up" 6<>"$work/down"
for name in "${!cases[@]}"; do
  before=$failures
  bash -c "$(declare -f gone)
    hand_over() { echo \"\$1\" >&3; read -r -t 30 -u 4 _; }
    ${cases[$name]}" 3>&5 4<&6 >"$work/case.out" 2>&1 &
  script=$!
  id=
  read -r -t 30 -u 5 id || fail "$name: the script did not hand over"
  bystander=
  if [[ -n $id ]]; then
    if ! gone "$id"; then
      fail "$name: the child $id still runs"
    else
      # The next process created in this namespace takes the id.
      echo $((id - 1)) >/proc/sys/kernel/ns_last_pid
      sleep 300 &
      bystander=$!
      ((bystander == id)) || fail "$name: the bystander got id $bystander, not $id"
      # A signal that came before its program would be lost to the shell's handlers.
      started sleep "$bystander" || fail "$name: the bystander did not start"
    fi
  fi
  echo go >&6
  # A cleanup that waits for a child it did not end would wait for good. No other process takes the
  # script's id in this namespace, so /proc tells whether it still runs.
  if gone "$script" || gone "$script" || gone "$script"; then
    wait "$script" || fail "$name: the script ended with status $?"
  else
    fail "$name: the script did not end within 30 s"
  fi
  if [[ -n $bystander ]]; then
    # Its end tells which signal came first: the script's or this SIGKILL.
    kill -KILL "$bystander" 2>/dev/null
    { wait "$bystander"; } 2>/dev/null
    status=$?
    ((status == 128 + 9)) || fail "$name: the bystander that took the id ended with status $status: signalled by the script"
  fi
  # Left behind: any process here but this one; the script's orphans would be this one's children.
  for process in /proc/[0-9]*; do
    [[ ${process#/proc/} == 1 ]] && continue
    # One that has ended meanwhile has no command line.
    command=$(tr '\0' ' ' <"$process/cmdline" 2>/dev/null)
    [[ -n $command ]] || continue
    fail "$name: left running: $command"
    kill -KILL "${process#/proc/}" 2>/dev/null
  done
  ((failures == before)) && echo "ok: $name" || sed 's/^/  | /' "$work/case.out" >&2
done
((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
