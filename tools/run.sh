#!/usr/bin/env bash
# Builds the release setup program and runs it unattended on the sample suite that it carries,
# in a fresh sandbox under /tmp: its own drive C: (with stand-ins for the Windows programs that
# shortcuts and associations name), temporary folder, registry file and script of answers.
# Then prints what it did. Nothing outside the sandbox is touched; the sandbox is removed at the
# end unless KEEP=1.
#
#   bash tools/run.sh [SETUP ARGUMENTS...]
#
# Arguments go to the setup program (for example /DT=c:\Suite). Environment:
#   JOBS=N            build with at most N parallel jobs (default: every processor)
#   KEEP=1            keep the sandbox and say where it is
#   ANSWERS=FILE      the script of answers of the run (default: a typical installation into
#                     the proposed folders)
#   THEN=uninstall    then, in the same sandbox, run the removal that the uninstall entry starts
#   THEN="ARGS..."    or run the program again with these arguments
#   THEN_ANSWERS=FILE the script of answers of that second step (default: answers that accept
#                     the removal: the folder dialog, the question and the shortcut dialog)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

# A quiet build: its output is shown only when it fails.
log=$(mktemp /tmp/inst_kxr-build.XXXXXX)
if ! { bash tools/install-deps.sh && cmake --preset release && cmake --build --preset release -j "$jobs" --target inst_kxr; } >"$log" 2>&1; then
  cat "$log"
  rm -f "$log"
  echo "== The build failed." >&2
  exit 1
fi
rm -f "$log"

programa=$PWD/build/release/apps/inst_kxr/inst_kxr
sandbox=$(mktemp -d /tmp/inst_kxr-run.XXXXXX)
if [ "${KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$sandbox"' EXIT
fi
mkdir -p "$sandbox/c/WINDOWS/system32" "$sandbox/tmp"
# The Windows programs that shortcuts and associations name: stand-ins that start the shell.
for p in "$sandbox/c/WINDOWS/system32/cmd.exe" "$sandbox/c/WINDOWS/notepad.exe"; do
  printf '#!/bin/sh\n# Stand-in for a Windows program: the shell.\nexec /bin/sh "$@"\n' >"$p"
  chmod +x "$p"
done

if [ -n "${ANSWERS:-}" ]; then
  cp "$ANSWERS" "$sandbox/answers.txt"
else
  cat >"$sandbox/answers.txt" <<'EOF'
# A typical installation into the proposed folders (C:\KeraXon, C:\Maps...); every message box
# takes its default button (folders that do not exist are created).
dialog DialegTipusInstalacio
click 700
dialog DialegDirectoriInstalacio
ok
EOF
fi
if [ -n "${THEN_ANSWERS:-}" ]; then
  cp "$THEN_ANSWERS" "$sandbox/answers2.txt"
else
  cat >"$sandbox/answers2.txt" <<'EOF'
# The removal: the folder that the entry names, the question (its default, OK) and the group of
# shortcuts that the installation made.
dialog DialegDirectoriNomesPrograma
ok
dialog DialegDirectoriAccessosDirectes
ok
EOF
fi

# What an exit code means (see the README).
significat() {
  case $1 in
    0) echo "success" ;;
    1) echo "start-up failed: no message tables, or no memory" ;;
    2) echo "the run did not finish: cancelled, refused or unfinished" ;;
    3) echo "start-up failed: the package could not be unpacked" ;;
    *) echo "ended by a signal or an unknown failure" ;;
  esac
}

# The keys of the registry file that hold values, one a line with their number of values.
claus() {
  [ -f "$sandbox/registry.reg" ] || return 0
  tr -d '\r' <"$sandbox/registry.reg" | awk '
    /^\[/ { if (clau != "" && n > 0) print clau " (" n (n == 1 ? " value)" : " values)"); clau = $0; n = 0; next }
    /^(@|")/ { n++ }
    END { if (clau != "" && n > 0) print clau " (" n (n == 1 ? " value)" : " values)") }' |
    sed 's/^\[HKEY_LOCAL_MACHINE/HKLM/; s/^\[HKEY_CURRENT_USER/HKCU/; s/^\[HKEY_USERS/HKU/; s/\] (/ (/' | sort
}

# Runs one step: the program, its answers file, its arguments.
pas() {
  local prog=$1 respostes=$2
  shift 2
  claus >"$sandbox/keys-before.txt"
  echo "== Messages shown and the answers given:"
  set +e
  (
    cd "$sandbox"
    env HOME="$sandbox" KX_DRIVE_C="$sandbox/c" TMPDIR="$sandbox/tmp" KX_REGISTRY="$sandbox/registry.reg" \
      KX_UI=script KX_SCRIPT="$respostes" KX_INST_KXR_FINESTRA_BMP="$sandbox/window.bmp" \
      "$prog" "$@" </dev/null 2>"$sandbox/messages.txt"
  )
  codi=$?
  set -e
  # The program's texts are Windows-1252.
  iconv -f WINDOWS-1252 -t UTF-8 "$sandbox/messages.txt" | sed 's/^/   /'
  echo "== Exit code: $codi ($(significat "$codi"))"
  informe
}

# What is on drive C: and in the registry after a step.
informe() {
  local c=$sandbox/c
  if [ -f "$sandbox/window.bmp" ]; then
    if [ "${KEEP:-0}" = 1 ]; then
      echo "== The window showed the splash; its picture is $sandbox/window.bmp"
    else
      echo "== The window showed the splash (KEEP=1 keeps its picture)"
    fi
  fi
  # The suite's files apart from the Windows folder and the shortcuts.
  local suite
  suite=$(cd "$c" && find . -type f ! -path './WINDOWS/*' ! -path './Documents and Settings/*' \
    ! -name '*.lnk' ! -name '*.url' | sed 's|^\./||' | sort)
  echo "== Files of the suite on drive C: $(printf '%s' "$suite" | grep -c . || true)"
  printf '%s\n' "$suite" | grep . | sed 's|^|   C:/|' | head -80 || true
  local accessos
  accessos=$(cd "$c" && find . -type f \( -name '*.lnk' -o -name '*.url' \) | sed 's|^\./||' | sort)
  echo "== Shortcuts: $(printf '%s' "$accessos" | grep -c . || true)"
  printf '%s\n' "$accessos" | grep . | sed 's|^|   C:/|' || true
  echo "== The Windows folder (stand-ins, WIN.INI): $(cd "$c" && find WINDOWS -type f | sort | tr '\n' ' ')"
  if [ -f "$c/KeraXon/KeraXon.par" ]; then
    echo "== Parameter file C:/KeraXon/KeraXon.par:"
    iconv -f WINDOWS-1252 -t UTF-8 "$c/KeraXon/KeraXon.par" | tr -d '\r' | sed 's/^/   /'
  fi
  claus >"$sandbox/keys-after.txt"
  local noves velles
  noves=$(comm -13 "$sandbox/keys-before.txt" "$sandbox/keys-after.txt")
  velles=$(comm -23 "$sandbox/keys-before.txt" "$sandbox/keys-after.txt")
  echo "== Registry keys written or changed ($(printf '%s' "$noves" | grep -c . || true)):"
  printf '%s\n' "$noves" | grep . | sed 's/^/   /' || true
  if [ -n "$velles" ]; then
    echo "== Registry keys whose values were removed or changed ($(printf '%s' "$velles" | grep -c .)):"
    printf '%s\n' "$velles" | sed 's/^/   /'
  fi
  echo "== Files left in the temporary folder: $(find "$sandbox/tmp" -type f | wc -l)"
}

echo "== Setup program: $programa"
echo "== Sandbox: $sandbox (drive C: is $sandbox/c, temporary files go below $sandbox/tmp)"
echo "== Step 1: inst_kxr $*"
pas "$programa" "$sandbox/answers.txt" "$@"
codi1=$codi

if [ -n "${THEN:-}" ]; then
  if [ "$THEN" = uninstall ]; then
    # The command of the uninstall entry, as Windows would start it: the installed copy.
    ordre=$(grep -a '"UninstallString"=' "$sandbox/registry.reg" 2>/dev/null | tr -d '\r' |
      sed 's/^"UninstallString"="//; s/"$//; s/\\"/"/g; s/\\\\/\\/g' || true)
    if [ -z "$ordre" ]; then
      echo "== THEN=uninstall: the installation wrote no uninstall entry." >&2
      exit 1
    fi
    echo "== Step 2: the uninstall entry: $ordre"
    # C:\KeraXon\inst_kxr.exe /DT=C:\KeraXon /UNINSTALL, quotes kept as on Windows.
    eval "set -- $(printf '%s' "$ordre" | sed 's/\\/\\\\/g')"
    instalat=$1
    shift
    posix=$sandbox/c/$(printf '%s' "${instalat#?:\\}" | tr '\\' '/')
    if [ ! -f "$posix" ]; then
      echo "== THEN=uninstall: $instalat is not there." >&2
      exit 1
    fi
    # Windows runs any ".exe"; here the copy needs its execute permission.
    chmod +x "$posix"
    pas "$posix" "$sandbox/answers2.txt" "$@"
  else
    echo "== Step 2: inst_kxr $THEN"
    # Split at blanks only: backslashes of Windows paths stay.
    read -r -a segon <<<"$THEN"
    pas "$programa" "$sandbox/answers2.txt" "${segon[@]}"
  fi
fi
if [ "${KEEP:-0}" = 1 ]; then
  echo "== The sandbox stays: $sandbox"
fi
# The first step that did not succeed gives the exit code.
if [ "$codi1" -ne 0 ]; then exit "$codi1"; fi
exit "$codi"
