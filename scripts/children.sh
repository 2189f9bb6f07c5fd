# Sourced by the scripts that start programs in the background: the benches, scripts/with-desktop.sh
# and the desktop checks. Bash reaps a background child the moment it ends, whether or not the
# script waits for it, and its process id is then free for any process on the machine. So a child is
# signalled, and asked whether it runs, only through its job: bash finds the job's process in its own
# table and, with SIGCHLD held, signals it only if it has not ended. Start each child as a job of one
# process: bash skips a pipeline's later processes once its first has ended.

# job_of PID: the job ("%3") of a running background child of this shell; nothing for any other id.
job_of() {
  jobs -lr | awk -v pid="$1" '$1 ~ /^\[[0-9]+\]/ && $2 == pid { print "%" substr($1, 2, index($1, "]") - 2); exit }'
}

# running PID: the background child is still running, so its id is still its own.
running() { [[ -n $(job_of "$1") ]]; }

# signal_child SIGNAL PID: sends SIGNAL (a name: TERM, KILL, USR1...) to a background child unless it
# has ended; fails when nothing was sent.
signal_child() {
  local job
  job=$(job_of "$2")
  [[ -n $job ]] && kill -s "$1" "$job" 2>/dev/null
}

# end_child PID: ends a background child with SIGTERM unless it has ended already, and waits for it.
end_child() {
  signal_child TERM "$1" || true
  wait "$1" 2>/dev/null || true
}

# end_children: the same for every background child still running, the latest first, so that a
# program ends before the X server it draws on; for an exit trap.
end_children() {
  local job
  for job in $(jobs -r | sed -n 's/^\[\([0-9]*\)\].*/%\1/p' | tac); do
    kill "$job" 2>/dev/null && wait "$job" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
