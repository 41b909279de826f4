# One line of progress for a long phase, read from the output of ninja or CTest on standard input
# and written to standard error: rewritten in place on a terminal, else printed every half minute.
# Sourced by the build and test scripts.
#
#   ... | progres_ninja TEXT FILE    "[N/M] ..." lines of ninja (NINJA_STATUS='[%f/%t] ')
#   ... | progres_ctest TEXT FILE    "N/M Test #K: name ... Passed" lines of CTest
#
# TEXT names the phase; the last line of progress is left in FILE for a closing summary.
#
#   progres_fase TEXT                 a step that gives no count (checking packages, configuring)

# Run rather than sourced, it has nothing to do: it says what it offers.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case ${1:-} in
    -h | --help)
      sed -n '1,/^$/{/^#/s/^# \{0,1\}//p}' "$0"
      exit 0
      ;;
  esac
  echo "usage: source tools/progress.sh (from a script), or bash tools/progress.sh --help" >&2
  exit 2
fi

# Says what is being done, on the progress line: rewritten in place on a terminal, else a line.
progres_fase() {
  if [ -t 2 ]; then
    printf '\r\033[K== %s' "$1" >&2
  else
    echo "== $1" >&2
  fi
}

# Prints (or rewrites) one line of progress: TEXT and what was done.
progres_linia() {
  local text=$1 fet=$2
  if [ -t 2 ]; then
    printf '\r\033[K== %s: %s' "$text" "$fet" >&2
  elif [ $((ara - darrera)) -ge 30 ]; then
    echo "== $text: $fet" >&2
    darrera=$ara
  fi
}

progres_temps() {
  printf '%d min %d s' $(((ara - inici) / 60)) $(((ara - inici) % 60))
}

# Reads the next line of the input into `linia`. A step can take minutes without a line (a test
# that checks a whole build, a long link): every half minute without one, the progress so far is
# shown again with the time. Returns 1 at the end of the input.
progres_llegeix() {
  local tros rc
  while true; do
    if IFS= read -r -t 30 tros; then
      linia=$resta$tros resta=""
      return 0
    else
      rc=$?
    fi
    if [ "$rc" -gt 128 ]; then
      # Timed out: what came of a line so far is kept for the rest of it.
      resta+=$tros
      ara=$(date +%s)
      progres_linia "$text" "${fet:-started}, $(progres_temps)"
    else
      linia=$resta$tros resta=""
      [ -n "$linia" ]
      return
    fi
  done
}

progres_ninja() {
  local text=$1 fitxer=$2 linia fet="" resta=""
  local inici darrera ara
  inici=$(date +%s) darrera=$inici
  while progres_llegeix; do
    [[ $linia =~ ^\[([0-9]+)/([0-9]+)\]\ (.*) ]] || continue
    local n=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]} que=${BASH_REMATCH[3]}
    ara=$(date +%s)
    # Ninja first checks whether the build files must be made again, in steps of their own; the
    # build's own total comes after.
    if [[ $que =~ ^(Re-checking\ globbed\ directories|Re-running\ CMake) ]]; then
      progres_linia "$text" "checking what changed, $(progres_temps)"
      continue
    fi
    fet="$n/$total steps"
    progres_linia "$text" "$fet, $(progres_temps)"
  done
  [ -t 2 ] && printf '\r\033[K' >&2
  printf '%s' "${fet:+$fet, $(progres_temps)}" >"$fitxer"
}

progres_ctest() {
  local text=$1 fitxer=$2 linia fet="" fallades=0 resta=""
  local inici darrera ara
  inici=$(date +%s) darrera=$inici
  while progres_llegeix; do
    [[ $linia =~ ^\ *([0-9]+/[0-9]+)\ Test\ +#[0-9]+: ]] || continue
    local n=${BASH_REMATCH[1]}
    # CTest ends the line with the outcome: "Passed", "***Skipped", or a failure of some kind.
    [[ $linia =~ (Passed|\*\*\*Skipped)\ +[0-9.]+\ sec$ ]] || fallades=$((fallades + 1))
    ara=$(date +%s)
    fet="$n entries, $fallades failed"
    progres_linia "$text" "$fet, $(progres_temps)"
  done
  [ -t 2 ] && printf '\r\033[K' >&2
  printf '%s' "${fet:+$fet, $(progres_temps)}" >"$fitxer"
}
