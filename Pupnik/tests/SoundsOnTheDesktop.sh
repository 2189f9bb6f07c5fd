#!/usr/bin/env bash
# The pet's voice through a real sound server (run inside scripts/with-desktop.sh): a private
# PulseAudio server with a null sink whose monitor is recorded. Permission requests from the real
# agent tool change the mood in a burst and every woof the log calls played is heard whole; with the
# sink muted the status report says so and the menu's sample is skipped, and once unmuted it sounds
# whole. Killed and started again, the server has the woof back by itself and the next cues play
# whole. Runs of Pupnik leave one woof of theirs in the server's cache, an orderly quit none; with
# sounds off Pupnik does not connect until they are turned on. Without a server the sample fails, one
# line says why, and the pet carries on.
# Usage: SoundsOnTheDesktop.sh <Pupnik> <pupnik-agent>
set -uo pipefail
pupnik=$1
agent=$2
source "$(dirname "$0")/DesktopTestSupport.sh"

use_private_home
export PUPNIK_SKIP_ONBOARDING=1 PUPNIK_DEBUG_FRAME_FILE=$work/frame
printf '{"pet.sounds": true}\n' >"$defaults"

# The server: its own socket, no autospawn, no other client of the machine's. Its sink renders ahead
# and rewinds to mix in a new sound, but what its monitor already handed to parec cannot be taken
# back: with rewinds, a sound starting inside that stretch is lost to the recording (seen with
# pactl play-sample alone on a loaded machine). Without them every sound is recorded, a moment later.
sound=$work/sound
mkdir -p "$sound"
export PULSE_SERVER=unix:$sound/native PULSE_RUNTIME_PATH=$sound PULSE_STATE_PATH=$sound
export PULSE_CLIENTCONFIG=$sound/client.conf
printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"
server_up() { pactl info >/dev/null 2>&1; }
start_server() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-null-sink sink_name=pupnik_test rate=44100 channels=1 norewinds=1" \
    -L "module-native-protocol-unix socket=$sound/native auth-anonymous=1" 2>>"$work/pulseaudio.log" &
  server_pid=$!
  expect --seen 'pactl info 2>&1 | tail -n 1' 20 "a private sound server at $PULSE_SERVER" server_up || return 1
  pactl set-default-sink pupnik_test
}
start_server || finish

# Everything the sink plays, as 16-bit mono samples; a recorder started again adds to it.
recording=$work/recording.raw
: >"$recording"
start_recording() {
  local from
  from=$(stat -c %s "$recording")
  parec -d pupnik_test.monitor --raw --format=s16le --rate=44100 --channels=1 >>"$recording" 2>>"$work/parec.log" &
  parec_pid=$!
  # Silence still flows through the monitor; a recording that grows shows that parec is attached.
  expect --seen 'ls -l "$recording"' 20 "parec records the sink" grown_past "$from"
}
grown_past() { (($(stat -c %s "$recording") > $1)); }
start_recording
# Samples louder than -24 dBFS in 16-bit samples on standard input.
count_loud() { od -An -v -td2 -w2 | awk '$1 > 2000 || $1 < -2000 { n++ } END { print n + 0 }'; }
loud_samples() { tail -c +$(($1 + 1)) "$recording" | count_loud; }
# Whole samples only, so that a count never starts in the middle of one.
recorded() { echo $(($(stat -c %s "$recording") / 2 * 2)); }
# Each sound heard, one line each: its loud samples, and its length from its first to its last sample
# above -40 dBFS, "count/length"; sounds closer together than a quarter of a second are one.
sounds_in() { od -An -v -td2 -w2 | awk '
  { a = $1 < 0 ? -$1 : $1 }
  a > 300 { if (!n || NR - last > 11025) { if (n) print loud "/" last - first + 1; n = 1; loud = 0; first = NR } last = NR }
  a > 2000 { loud++ }
  END { if (n) print loud "/" last - first + 1 }'; }
sounds_after() { tail -c +$(($1 + 1)) "$recording" | sounds_in; }
# Where each sound heard since START_BYTES begins, in seconds, for the give-up message.
sound_times_after() { tail -c +$(($1 + 1)) "$recording" | od -An -v -td2 -w2 | awk '
  $1 > 2000 || $1 < -2000 { if (NR - last > 11025 || !last) printf "%.2f ", NR / 44100; last = NR }'; }
sounded_at_all() { (($(loud_samples "$1") > 0)); }
# The sink plays in real time and parec hands its recording over in pieces of up to two seconds:
# caught_up START_BYTES START_MS UNTIL_MS: the recording from START_BYTES (taken at START_MS) reaches
# the moment UNTIL_MS.
caught_up() { ((($(recorded) - $1) * 10 / 882 >= $3 - $2)); }
# The woof as it is in its file (44 header bytes, 16-bit mono at the sink's rate), played unchanged:
# whole, the sink hears the same loud samples over the same length, give or take a few at the edges;
# a player that cuts the start or the end of the sound shortens it.
woof=$(dirname "$pupnik")/../share/pupnik/sounds/woof.wav
woof_sound=$(tail -c +45 "$woof" | sounds_in)
woof_loud=${woof_sound%/*}
woof_length=${woof_sound#*/}
one_loud_sound() { ((woof_loud > 1000)) && [[ $woof_sound != *$'\n'* ]]; }
expect --seen 'echo "$woof_sound in $woof"' 0 "the woof's file reads as one loud sound" one_loud_sound
whole() {
  local loud=${1%/*} length=${1#*/}
  ((loud * 100 >= woof_loud * 99 && loud * 100 <= woof_loud * 101 && length * 100 >= woof_length * 99 && length * 100 <= woof_length * 101))
}

"$pupnik" 2>"$work/pupnik.log" &
pupnik_pid=$!
expect --seen 'tail -n 3 "$work/pupnik.log"' 20 "Pupnik ends its launch" started
lines_of() { grep -cF "$1" "$work/pupnik.log"; }
more_than() { (($(lines_of "$1") > $2)); }

# 1. Until the mood changes, the pet is quiet.
start=$(recorded)
expect_never --seen 'echo "$(loud_samples "$start") loud samples"' 2 "no sound before the mood changes" sounded_at_all "$start"

# 2. A burst of mood changes, as a user meets it: the agent asks for permission (a woof), the user
# answers with a prompt, again and again a second apart, then once more after a pause. Every cue the
# log calls played is heard whole at the sink, the last one included.
cue_lines() { grep -E 'sound: [a-z]+ → poop [a-z]+(\([a-z-]+\))?' "$work/pupnik.log"; }
cues() { cue_lines | wc -l; }
more_cues_than() { (($(cues) > $1)); }
# Should a loaded machine still lose a moment of the sink's output, a burst is tried up to three
# times; a player that cuts or loses sounds fails every time.
burst() {
  local pause before played cut n
  first=$(recorded)
  first_ms=$(milliseconds)
  cue_times=()
  for pause in 1 1 1 1 1 3; do
    before=$(cues)
    cue_times+=("$(((($(milliseconds) - first_ms) / 10)))")
    ask_permission
    wait_for 15 more_cues_than "$before" || echo "no cue for permission request $((before + 1))"
    hook UserPromptSubmit '{"session_id":"sound-1","cwd":"/tmp","hook_event_name":"UserPromptSubmit","prompt":"go on"}'
    sleep "$pause"
  done
  before=$(cues)
  cue_times+=("$(((($(milliseconds) - first_ms) / 10)))")
  ask_permission
  wait_for 15 more_cues_than "$before" || echo "no cue for the last permission request"
  # The last woof has ended well before four seconds after it was cued, however far ahead the sink renders.
  wait_for 30 caught_up "$first" "$first_ms" $(($(milliseconds) + 4000)) || echo "the recording fell behind"
  played=$(cue_lines | tail -n 7 | grep -c 'played(woof)')
  mapfile -t heard < <(sounds_after "$first")
  echo "cues: $(cue_lines | tail -n 7 | sed 's/.*→ poop //' | tr '\n' ' ')"
  echo "heard (loud samples/length of the woof: $woof_sound): ${heard[*]}"
  cut=0
  for n in "${heard[@]}"; do whole "$n" || cut=$((cut + 1)); done
  if ((played >= 6 && ${#heard[@]} == played && cut == 0)); then
    echo "all $played woofs the log calls played were heard whole"
    return 0
  fi
  burst_said="$played of 7 cues played, ${#heard[@]} heard, $cut of them not whole: ${heard[*]} (asked for at ${cue_times[*]} cs, heard at $(sound_times_after "$first")s)"
  echo "$burst_said; the server plays: $(pactl list sink-inputs short | tr '\n' ';') on $(pactl list sinks short | tr '\n' ';')"
  # The next burst starts from a mood that cues again.
  hook UserPromptSubmit '{"session_id":"sound-1","cwd":"/tmp","hook_event_name":"UserPromptSubmit","prompt":"go on"}'
  sleep 1
  return 1
}
ask_permission() {
  hook Notification '{"session_id":"sound-1","cwd":"/tmp","hook_event_name":"Notification","message":"Claude needs your permission to use Bash","notification_type":"permission_prompt"}' permission_prompt
}
three_bursts() { burst || burst || burst; }
expect --seen 'echo "the last of three bursts: $burst_said"' 0 "every woof a burst's log calls played heard whole" three_bursts

# 3. The output muted: the status report says so, and the menu's sample is skipped; unmuted, the
# sample is heard whole.
preview() {
  expect 0 "the menu opens for the sample" open_menu || return 1
  keys Down Down Down Down Down Right Down Return
  expect 10 "the menu closes after the sample" menu_closed
}
# preview_until TEXT: the sample, asked for until TEXT is logged once more; at most five times.
preview_until() {
  local before
  before=$(lines_of "$1")
  for _ in 1 2 3 4 5; do
    start=$(recorded)
    start_ms=$(milliseconds)
    preview
    wait_for 5 more_than "$1" "$before" && return 0
  done
  return 1
}
# One status dump at a time, finished before the next is asked for.
dumps() { lines_of "[Pupnik] debug: sound: enabled="; }
reports_silent() {
  local before
  before=$(dumps)
  signal_child USR1 "$pupnik_pid"
  wait_for 10 more_than "[Pupnik] debug: sound: enabled=" "$before" || return 1
  grep -F "[Pupnik] debug: sound: enabled=" "$work/pupnik.log" | tail -n 1 | grep -qF "systemOutputSilent=$1" && return 0
  sleep 0.5
  return 1
}
expect --seen 'grep "systemOutputSilent=" "$work/pupnik.log" | tail -n 1' 10 "unmuted, the status report says systemOutputSilent=false" reports_silent false
pactl set-sink-mute pupnik_test 1
expect --seen 'grep "systemOutputSilent=" "$work/pupnik.log" | tail -n 1' 20 "muted, the status report says systemOutputSilent=true" reports_silent true
expect --seen 'grep "sound: preview" "$work/pupnik.log" | tail -n 2' 0 "muted: the sample skipped" preview_until "sound: preview skipped(muted)"
pactl set-sink-mute pupnik_test 0
expect --seen 'grep "systemOutputSilent=" "$work/pupnik.log" | tail -n 1' 20 "unmuted again, the status report says systemOutputSilent=false" reports_silent false
expect --seen 'grep "sound: preview" "$work/pupnik.log" | tail -n 2' 0 "unmuted: the sample played" preview_until "sound: preview played(woof)"
expect --seen 'echo "$(recorded) bytes recorded"' 30 "the recording reaches 4 s past the sample" \
  caught_up "$start" "$start_ms" $(($(milliseconds) + 4000))
sample=$(sounds_after "$start" | tail -n 1)
expect --seen 'echo "${sample:-nothing}, the woof $woof_sound"' 0 "the sample heard whole" whole "${sample:-0/0}"

# 4. The sound server is killed and started again while Pupnik runs. The woof is sent to the new
# server by itself, before any cue asks for it; then every cue plays and is heard whole, the first
# included, and nothing fails.
# cue_woofs N: N mood changes that cue a woof, a second and a half apart, each from a mood that cues.
cue_woofs() {
  local before n
  for ((n = 0; n < $1; n++)); do
    hook UserPromptSubmit '{"session_id":"sound-1","cwd":"/tmp","hook_event_name":"UserPromptSubmit","prompt":"go on"}'
    sleep 1.5
    before=$(cues)
    ask_permission
    wait_for 15 more_cues_than "$before" || echo "no cue for permission request $((n + 1))"
  done
}
# heard_whole N START_BYTES: the last N cues were played and N sounds heard whole since START_BYTES.
heard_whole() {
  local n played cut=0
  played=$(cue_lines | tail -n "$1" | grep -c 'played(woof)')
  mapfile -t heard < <(sounds_after "$2")
  for n in "${heard[@]}"; do whole "$n" || cut=$((cut + 1)); done
  echo "cues: $(cue_lines | tail -n "$1" | sed 's/.*→ poop //' | tr '\n' ' '); heard: ${heard[*]}"
  ((played == $1 && ${#heard[@]} == $1 && cut == 0))
}
caught_up_now() { caught_up "$start" "$start_ms" "$1"; }
start=$(recorded)
start_ms=$(milliseconds)
cue_woofs 2
expect 30 "the recording reaches 4 s past the cues before the restart" caught_up_now $(($(milliseconds) + 4000))
expect 0 "both cues before the restart played and heard whole" heard_whole 2 "$start"

signal_child KILL "$server_pid"
expect 10 "the sound server ends on SIGKILL" dead "$server_pid"
wait "$server_pid" 2>/dev/null
# The recorder goes with its server.
expect 10 "parec ends with the server" dead "$parec_pid"
wait "$parec_pid" 2>/dev/null
start_server
start_recording
# One name per user and sound, the same in every run.
woof_name=pupnik-$(id -u)-woof.wav
woof_cached() { pactl list samples short | grep -F "$woof_name"; }
expect --seen 'pactl list samples short' 20 "the woof back in the new server's cache before any cue" woof_cached
start=$(recorded)
start_ms=$(milliseconds)
cue_woofs 3
expect 30 "the recording reaches 4 s past the cues after the restart" caught_up_now $(($(milliseconds) + 4000))
expect 0 "all three cues after the restart played and heard whole" heard_whole 3 "$start"
failed_cues() { grep -E 'sound: .*(could not be played|failed\()' "$work/pupnik.log"; }
expect_never --seen failed_cues 0 "no cue failed around the restart" failed_cues

# 5. A run that is killed leaves its woof in the server's cache; the next run's replaces it, so the
# cache holds one woof of ours however many runs there were, and an orderly quit takes it out.
signal_child KILL "$pupnik_pid"
expect 10 "Pupnik ends on SIGKILL" dead "$pupnik_pid"
wait "$pupnik_pid" 2>/dev/null
"$pupnik" 2>"$work/pupnik.log" &
pupnik_pid=$!
expect --seen 'tail -n 3 "$work/pupnik.log"' 20 "Pupnik ends its launch after the killed run" started
expect --seen 'grep "sound: preview" "$work/pupnik.log" | tail -n 2' 0 "the sample plays in the next run" preview_until "sound: preview played(woof)"
our_samples() { pactl list samples short | cut -f 2 | grep -E '^pupnik-'; }
one_woof() { [[ $(our_samples) == "$woof_name" ]]; }
expect --seen our_samples 0 "after two runs one woof of ours in the cache, $woof_name" one_woof
quit_cleanly "$pupnik_pid"
none_of_ours() { [[ -z $(our_samples) ]]; }
expect --seen our_samples 10 "an orderly quit leaves no sample of ours in the cache" none_of_ours

# 6. With sounds off Pupnik does not connect to the server; turned on in the menu, it does.
printf '{"pet.sounds": false}\n' >"$defaults"
"$pupnik" 2>"$work/pupnik.log" &
pupnik_pid=$!
expect --seen 'tail -n 3 "$work/pupnik.log"' 20 "Pupnik ends its launch with sounds off" started
pupnik_connected() { pactl list clients | grep -F 'application.name = "Pupnik"'; }
expect_never --seen 'pactl list clients short' 3 "with sounds off Pupnik does not connect to the sound server" pupnik_connected
turn_sounds_on() {
  expect 0 "the menu opens for the sounds switch" open_menu || return 1
  keys Down Down Down Down Down Right Return
  expect 10 "the menu closes after the sounds switch" menu_closed
}
turn_sounds_on
expect --seen 'grep "sound: " "$work/pupnik.log" | tail -n 2' 10 "the sounds switch turns sounds on" logged "sound: 声音 now on (pet.sounds=true)"
expect --seen 'pactl list clients short' 10 "sounds on, Pupnik connects to the sound server" pupnik_connected

# 7. Without a sound server the sample fails, the reason is said once, and the pet carries on.
quit_cleanly "$pupnik_pid"
PULSE_SERVER=unix:$work/no-server "$pupnik" 2>"$work/pupnik.log" &
pupnik_pid=$!
expect --seen 'tail -n 3 "$work/pupnik.log"' 20 "Pupnik ends its launch without a sound server" started
preview
expect --seen 'grep "sound: preview" "$work/pupnik.log"' 10 "without a server the sample fails" logged "sound: preview failed(woof)"
sleep 0.5
preview
failures_said() { (($(lines_of "sound: preview failed(woof)") == 2)); }
expect --seen 'grep "sound: preview" "$work/pupnik.log"' 10 "without a server both samples fail" failures_said
# One line of our own says why, once; nothing else in the log speaks of the server.
server_lines() { grep -iE 'sound server|pulse|could not be played' "$work/pupnik.log"; }
said_once() { [[ $(server_lines | wc -l) == 1 && $(server_lines) == "[Pupnik] sound: no sound server"* ]]; }
expect --seen server_lines 0 "without a server, one line of our own says why" said_once
quit_cleanly "$pupnik_pid"

finish
