#!/usr/bin/env bash
# Builds the release setup program and runs it unattended on the sample suite that it carries,
# in a fresh scratch folder under /tmp: its own drive C:, temporary folder, registry file and
# script of answers. Then prints what it did. Arguments are passed to the setup program
# (for example /UNINSTALL or /DT=c:\Suite).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target inst_kxr

programa=$PWD/build/release/apps/inst_kxr/inst_kxr
sandbox=$(mktemp -d /tmp/inst_kxr-run.XXXXXX)
mkdir -p "$sandbox/c" "$sandbox/tmp"
cat > "$sandbox/answers.txt" <<'EOF'
# Answers of the unattended run: a typical installation into the proposed folders (C:\KeraXon,
# C:\Maps...); every message box takes its default button (folders that do not exist are created).
dialog DialegTipusInstalacio
click 700
dialog DialegDirectoriInstalacio
ok
EOF
echo "== Setup program: $programa"
echo "== Sandbox: $sandbox (drive C: is $sandbox/c, temporary files go below $sandbox/tmp)"
echo "== Messages shown and the answers given:"
set +e
(
  cd "$sandbox"
  env HOME="$sandbox" KX_DRIVE_C="$sandbox/c" TMPDIR="$sandbox/tmp" KX_REGISTRY="$sandbox/registry.reg" \
    KX_UI=script KX_SCRIPT="$sandbox/answers.txt" KX_INST_KXR_FINESTRA_BMP="$sandbox/window.bmp" \
    "$programa" "$@" </dev/null 2>"$sandbox/messages.txt"
)
codi=$?
set -e
# The program's texts are Windows-1252.
iconv -f WINDOWS-1252 -t UTF-8 "$sandbox/messages.txt" | sed 's/^/   /'
echo "== Exit code: $codi"
if [ -f "$sandbox/window.bmp" ]; then
  echo "== The window showed the splash; its picture is $sandbox/window.bmp"
fi
installats=$(find "$sandbox/c" -type f | wc -l)
echo "== Files installed on drive C: $installats"
find "$sandbox/c" -type f | sort | sed "s|^$sandbox/c/|   C:/|" | head -80
if [ -f "$sandbox/c/KeraXon/KeraXon.par" ]; then
  echo "== Parameter file C:/KeraXon/KeraXon.par:"
  iconv -f WINDOWS-1252 -t UTF-8 "$sandbox/c/KeraXon/KeraXon.par" | tr -d '\r' | sed 's/^/   /'
  echo
fi
if [ -s "$sandbox/registry.reg" ]; then
  echo "== Registry written: $sandbox/registry.reg"
else
  echo "== Registry: nothing written"
fi
restes=$(find "$sandbox/tmp" -type f | wc -l)
echo "== Files left in the temporary folder: $restes"
exit "$codi"
