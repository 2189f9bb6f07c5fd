#!/usr/bin/env bash
# The benches' children helper (bench/children.sh) signals only its own children that still run and
# leaves none behind. Each case runs a script that uses it; when that script has a child that ended,
# the id is handed to a bystander that is no child of that script, as happens on a busy machine,
# here at once inside a process namespace of the test's own. The bystander must be untouched.
#   bench/tests/ChildrenTests.sh
set -u
helper=$(cd "$(dirname "$0")/.." && pwd)/children.sh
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

# What each case's script does; hand_over PID gives the id of its ended child away and goes on once
# a bystander has it.
declare -A cases=(
  [waited for, then the exit cleanup]='sleep 0 & a=$!; wait $a; hand_over $a; end_children'
  [ended, then the exit cleanup]='sleep 300 & a=$!; end_child $a; hand_over $a; end_children'
  [ended by itself, then ended again]='sleep 0 & a=$!; gone $a; hand_over $a; end_child $a; end_children'
  [ended by itself, then asked whether it runs]='sleep 0 & a=$!; gone $a; hand_over $a; ! running $a'
  [several still running at the exit cleanup]='sleep 300 & sleep 300 & a=$!; running $a && hand_over "" && end_children'
)
mkfifo "$work/up" "$work/down"
exec 5<>"$work/up" 6<>"$work/down"
for name in "${!cases[@]}"; do
  before=$failures
  bash -c "source '$helper'; $(declare -f gone)
    hand_over() { echo \"\$1\" >&3; read -r -t 30 -u 4 _; }
    ${cases[$name]}" 3>&5 4<&6 &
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
  wait "$script" || fail "$name: the script ended with status $?"
  if [[ -n $bystander ]]; then
    # Its end tells which signal came first: the script's SIGTERM or this SIGKILL.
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
  ((failures == before)) && echo "ok: $name"
done
((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
