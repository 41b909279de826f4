#!/usr/bin/env bash
# Adds one message to a message table set in data/: its definition (.DST) and its text in the
# default file (.STB, English) and in the three language variants (.sus English, .sca Catalan,
# .ses Spanish).
#
#   tools/add-message.sh SET NUMBER DESCRIPTOR "English" "Catalan" "Spanish"
#
# SET is general (0-9999), metadata (50000-65535) or a program name such as inst_kxr
# (10000-49999). Texts are given in UTF-8 as they stand between the quotes of the message file,
# escapes included (\n, \t, \", \\); a bare double quote, a line break or a final lone backslash
# is escaped for you. They are stored in Windows-1252 with CR LF line ends. Nothing is written
# unless all four texts convert.
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
if [ $# -ne 6 ]; then
  echo 'usage: tools/add-message.sh SET NUMBER DESCRIPTOR "English" "Catalan" "Spanish"' >&2
  exit 2
fi
set_name=$1 num=$2 desc=$3 en=$4 ca=$5 es=$6
top=$(cd "$(dirname "$0")/.." && pwd)
data=$top/data
case "$set_name" in
  general) lo=0 hi=9999 ;;
  metadata) lo=50000 hi=65535 ;;
  *) lo=10000 hi=49999 ;;
esac
if ! [[ "$set_name" =~ ^[A-Za-z0-9_]+$ ]]; then
  echo "set name '$set_name' must be a plain file name" >&2
  exit 2
fi
if ! [[ "$num" =~ ^[0-9]+$ ]] || [ "$num" -lt "$lo" ] || [ "$num" -gt "$hi" ]; then
  echo "number $num is outside $lo-$hi for set $set_name" >&2
  exit 2
fi
if ! [[ "$desc" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || [ ${#desc} -gt 79 ]; then
  echo "descriptor '$desc' must be an identifier of at most 79 characters" >&2
  exit 2
fi

# The text as it must stand between the quotes: escapes kept, bare quotes, line breaks and a
# final lone backslash escaped.
escape() {
  /usr/bin/python3 -c '
import sys
t = sys.argv[1]
o = []
i = 0
while i < len(t):
    c = t[i]
    if c == "\\" and i + 1 < len(t) and t[i + 1] not in "\r\n":
        o.append(t[i:i + 2]); i += 2; continue
    if c == "\\": o.append("\\\\")
    elif c == "\"": o.append("\\\"")
    elif c == "\n": o.append("\\n")
    elif c == "\r": o.append("\\r")
    else: o.append(c)
    i += 1
sys.stdout.write("".join(o))
' "$1"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for lang in en ca es; do
  text=$(escape "${!lang}")
  if ! printf '%s, "%s"\r\n' "$desc" "$text" | iconv -f UTF-8 -t WINDOWS-1252 > "$tmp/$lang"; then
    echo "the $lang text has characters that Windows-1252 cannot hold" >&2
    exit 1
  fi
done

# One writer at a time: the lock is held on the folder itself, so that no lock file is left.
exec 9<"$data"
flock 9
dst=$data/$set_name.DST
# A new set starts empty; an existing one is not touched before the message is accepted.
[ -e "$dst" ] || : >"$dst"
existing=$(grep -a -E "^#define[[:space:]]+$desc[[:space:]]" "$dst" | awk '{print $3}' | tr -d '\r' || true)
if [ -n "$existing" ]; then
  if [ "$existing" = "$num" ]; then
    echo "$desc ($num) already in $set_name" >&2
    exit 0
  fi
  echo "$desc is already defined in $set_name as $existing" >&2
  exit 1
fi
if grep -a -q -E "^#define[[:space:]]+[A-Za-z0-9_]+[[:space:]]+$num[[:space:]]*$(printf '\r')?\$" "$dst"; then
  echo "number $num is already used in $set_name" >&2
  exit 1
fi
# A file that does not end its last line would glue the new line to it.
for f in "$dst" "$data/$set_name".{STB,sus,sca,ses}; do
  if [ -s "$f" ] && [ "$(tail -c 1 "$f" | od -An -c | tr -d ' ')" != '\n' ]; then
    printf '\r\n' >> "$f"
  fi
done
printf '#define %s %s\r\n' "$desc" "$num" >> "$dst"
cat "$tmp/en" >> "$data/$set_name.STB"
cat "$tmp/en" >> "$data/$set_name.sus"
cat "$tmp/ca" >> "$data/$set_name.sca"
cat "$tmp/es" >> "$data/$set_name.ses"
