#!/usr/bin/env bash
# Builds the release setup program and runs it unattended on the sample suite that it carries,
# in a fresh sandbox under /tmp: its own drive C: (with stand-ins for the Windows programs that
# shortcuts and associations name), temporary folder, registry file and script of answers.
# Then prints what it did, on a screen: the boxes, the exit code, the files and registry values
# written and removed counted by folder and top key, the shortcuts, what an earlier step wrote
# and this one left. The setup program starts in the sandbox's drive C: and touches nothing
# outside the sandbox unless given a path on drive Z:, the machine's root, or a POSIX path that
# begins with / (in its arguments or answers): what it writes or removes there is reported apart,
# counted by folder with its size, and stays when the sandbox goes. The sandbox is removed at the
# end unless KEEP=1, also when Ctrl-C, a kill or a closed terminal stops the script: the program
# is ended first, and the exit code is 128 plus the signal (130 for Ctrl-C, which is said on a
# line of its own). The build does: it installs the Debian packages that building needs when
# they are missing (tools/install-deps.sh build, through sudo when not run as root), configures
# and builds into build/release of this repository, and fills the compiler cache (ccache, in
# ~/.cache/ccache by default) when ccache is installed.
#
#   bash tools/run.sh [SETUP ARGUMENTS...]
#
# Arguments go to the setup program (for example /DT=c:\Suite); it ignores those it does not
# know and installs. --help prints this text and builds nothing. Environment:
#   JOBS=N            build with at most N parallel jobs (default: every processor); the build
#                     shows one line of progress (tools/build-release.sh)
#   KEEP=1            keep the sandbox and say where it is
#   VERBOSE=1         name every file and registry value in the report, and print the parameter file
#   ANSWERS=FILE      the script of answers of the run (default: a typical installation into
#                     the proposed folders)
#   THEN=uninstall    then, in the same sandbox, run the removal that the uninstall entry starts
#                     (the installed copy: on the sandbox's drive C:, or the one the installation
#                     wrote outside the sandbox)
#   THEN="ARGS..."    or run the program again with these arguments
#   THEN_ANSWERS=FILE the script of answers of that second step (default: answers that accept
#                     the removal: the folder dialog, the question and the shortcut dialog)
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
# The files of answers are checked before anything is built, and taken from the folder the
# command was given in.
for var in ANSWERS THEN_ANSWERS; do
  fitxer=${!var:-}
  [ -n "$fitxer" ] || continue
  if [ ! -f "$fitxer" ] || [ ! -r "$fitxer" ]; then
    [[ $fitxer == /* ]] || fitxer="$fitxer (a relative path, taken from $PWD)"
    echo "tools/run.sh: $var: cannot read $fitxer" >&2
    exit 2
  fi
  [[ ${!var} == /* ]] || printf -v "$var" '%s/%s' "$PWD" "${!var}"
done
cd "$(dirname "$0")/.."
# Stopped by Ctrl-C, a kill or a closed terminal: the setup program, when it runs, is ended and
# waited for first, so that nothing writes into the sandbox once it is removed (on the way out,
# below); Ctrl-C is said on a line of its own, after the progress line. The code is the shell's:
# 128 plus the signal. A closed terminal hangs up more than once (the kernel and the shell each
# signal the foreground process group): the signals that come after the first are ignored, by this
# script and by what it runs to clean up, so that none ends the removal half-way.
construccio=
atura() {
  trap '' INT TERM HUP
  local fill
  for fill in $(jobs -p); do
    # The build, which a kill of this script alone does not reach, finishes and cleans up after
    # itself, as it does when this script is gone.
    [ "$fill" != "$construccio" ] || continue
    kill -TERM "$fill" 2>/dev/null || true
    wait "$fill" || true
  done
  if [ "$1" = 2 ]; then
    [ -t 2 ] && printf '\r\033[K' >&2
    echo "== Interrupted." >&2 || true
  fi
  exit $((128 + $1))
}
trap 'atura 2' INT
trap 'atura 15' TERM
trap 'atura 1' HUP
# A quiet build with one line of progress; its output is shown only when it fails. Waited for in
# the background too, with Ctrl-C reaching it as in the foreground, so that a kill stops the
# script at once; Ctrl-C is said here, not by the build too.
(
  trap - INT QUIT
  KX_INTERRUPCIO_CALLADA=1 exec bash tools/build-release.sh inst_kxr
) &
construccio=$!
wait $!
programa=$PWD/build/release/apps/inst_kxr/inst_kxr
# Whatever the road out: the sandbox goes, or with KEEP=1 stays and is named; set before the
# sandbox is made, and deaf to signals while it removes it.
sandbox=
if [ "${KEEP:-0}" != 1 ]; then
  trap 'trap "" INT TERM HUP; [ -z "$sandbox" ] || rm -rf "$sandbox"' EXIT
else
  trap '[ -z "$sandbox" ] || echo "== The sandbox stays: $sandbox" || true' EXIT
fi
sandbox=$(mktemp -d /tmp/inst_kxr-run.XXXXXX)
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

# Every value of the registry file, one a line: key, tab, value name, tab, data; roots shortened.
valors() {
  [ -f "$sandbox/registry.reg" ] || return 0
  perl -ne '
    s/\r?\n\z//;
    if (defined $resta) { s/^\s+//; $_ = $resta . $_; undef $resta }
    # A binary value goes on over lines that end with a backslash; a text never ends so.
    if (/,\\\z/) { $resta = substr($_, 0, -1); next }
    if (/^\[(.*)\]\z/) {
      $clau = $1;
      $clau =~ s/^HKEY_LOCAL_MACHINE/HKLM/; $clau =~ s/^HKEY_CURRENT_USER/HKCU/; $clau =~ s/^HKEY_USERS/HKU/;
      next;
    }
    if (/^@=(.*)\z/) { print "$clau\t(default)\t$1\n"; next }
    if (/^"((?:[^"\\]|\\.)*)"=(.*)\z/) { print "$clau\t$1\t$2\n" }
  ' "$sandbox/registry.reg" | LC_ALL=C sort
}

# Every file of drive C: (path below C:, tab, checksum).
fitxers() {
  (cd "$sandbox/c" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r md5sum) |
    sed 's|^\([0-9a-f]*\)  \./\(.*\)$|\2\t\1|' | LC_ALL=C sort
}

# The lines of $1 whose first N fields (tab-separated) are not those of any line of $2.
sense_parella() {
  awk -F'\t' -v n="$3" 'function c(   i, s) { s = $1; for (i = 2; i <= n; i++) s = s "\t" $i; return s }
    FILENAME == ARGV[1] { vist[c()] = 1; next } !(c() in vist)' "$2" "$1"
}
# The lines of $1 whose first N fields are those of a line of $2.
amb_parella() {
  awk -F'\t' -v n="$3" 'function c(   i, s) { s = $1; for (i = 2; i <= n; i++) s = s "\t" $i; return s }
    FILENAME == ARGV[1] { vist[c()] = 1; next } c() in vist' "$2" "$1"
}

# Files (path, tab, checksum) counted by folder, two levels below C: at most.
per_carpeta() {
  cut -f1 | awk -F/ '{ n = NF - 1; if (n > 2) n = 2; c = "C:"; for (i = 1; i <= n; i++) c = c "/" $i
      if (n == 0) c = "C:/"; t[c]++ }
    END { for (c in t) printf "   %s\t%d\n", c, t[c] }' | LC_ALL=C sort | sed 's/\t/: /'
}

# Registry values (key, tab, name, tab, data) counted under their top keys: the root and two
# keys (HKLM\Software\Classes), deeper below Software\Microsoft and SYSTEM, where the keys of
# one purpose lie further down (...\CurrentVersion\Uninstall, ...\Control\Session Manager);
# with the three most frequent value names.
per_clau() {
  awk -F'\t' '{ n = split($1, p, "\\"); m = 3
      if (tolower(p[2]) == "software" && tolower(p[3]) == "microsoft") m = 6
      if (tolower(p[2]) == "system") m = 5
      if (m > n) m = n
      s = p[1]; for (i = 2; i <= m; i++) s = s "\\" p[i]
      valors[s]++; if (!((s, $1) in vista)) { vista[s, $1] = 1; claus[s]++ }
      if (!((s, $2) in nom)) { noms[s] = noms[s] SUBSEP $2 } nom[s, $2]++ }
    END { for (s in valors) {
        k = split(substr(noms[s], 2), llista, SUBSEP); text = ""
        for (t = 1; t <= 3 && t <= k; t++) {
          millor = 0; for (j = 1; j <= k; j++) if (!(j in fet) && (millor == 0 || nom[s, llista[j]] > nom[s, llista[millor]])) millor = j
          fet[millor] = 1; text = text (t == 1 ? "" : ", ") "\"" llista[millor] "\" " nom[s, llista[millor]]
        }
        delete fet
        mes = ""; if (k > 3) mes = ", ..."
        printf "   %s\t%d %s in %d %s (%s%s)\n", s, valors[s], valors[s] == 1 ? "value" : "values",
          claus[s], claus[s] == 1 ? "key" : "keys", text, mes } }' | LC_ALL=C sort | sed 's/\t/: /'
}

# A heading with its count, then the lines grouped by FUNCTION, then with VERBOSE=1 every line.
# Nothing when there are none.
grup() {
  local titol=$1 fitxer=$2 funcio=$3 n
  n=$(grep -c . "$fitxer" || true)
  [ "$n" -gt 0 ] || return 0
  echo "== $titol: $n"
  "$funcio" <"$fitxer"
  if [ "${VERBOSE:-0}" = 1 ]; then
    echo "   -- every one:"
    if [ "$funcio" = per_clau ]; then
      awk -F'\t' '{ print "      " $1 "  " $2 "=" $3 }' "$fitxer"
    else
      cut -f1 "$fitxer" | sed 's|^|      C:/|'
    fi
  fi
}

# Files outside the sandbox (folder looked through, path, size; tab-separated): a heading with
# their count and size, then their count by folder (the one looked through, or a folder just below
# it), then with VERBOSE=1 every one. Nothing when there are none.
grup_fora() {
  local titol=$1 fitxer=$2 n
  n=$(grep -c . "$fitxer" || true)
  [ "$n" -gt 0 ] || return 0
  awk -F'\t' -v titol="$titol" -v n="$n" '{ t += $3 } END {
      if (t < 1000) m = t " bytes"; else if (t < 1e6) m = sprintf("%.1f kB", t / 1e3)
      else if (t < 1e9) m = sprintf("%.1f MB", t / 1e6); else m = sprintf("%.1f GB", t / 1e9)
      printf "== %s: %d (%s)\n", titol, n, m }' "$fitxer"
  awk -F'\t' '{ r = substr($2, length($1) + 2)
      if ($2 == $1) { c = $1; sub(/\/[^\/]*$/, "", c); if (c == "") c = "/" }
      else if (index(r, "/")) c = ($1 == "/" ? "" : $1) "/" substr(r, 1, index(r, "/") - 1)
      else c = $1
      t[c]++ }
    END { for (c in t) printf "   %s\t%d\n", c, t[c] }' "$fitxer" | LC_ALL=C sort | sed 's/\t/: /'
  if [ "${VERBOSE:-0}" = 1 ]; then
    echo "   -- every one:"
    cut -f2 "$fitxer" | sed 's|^|      |'
  fi
}

# A heading with the count of the shortcuts of $2 (path, tab, checksum), then each by name; but
# those that an earlier step wrote, as it wrote them, were named there: then only the count, and
# $3 after it.
dreceres() {
  local titol=$1 fitxer=$2 n
  n=$(grep -c . "$fitxer" || true)
  [ "$n" -gt 0 ] || return 0
  if [ -f "$sandbox/files-earlier.txt" ] && [ "${VERBOSE:-0}" != 1 ] &&
    [ -z "$(sense_parella "$fitxer" "$sandbox/files-earlier.txt" 2)" ]; then
    echo "== $titol: $n${3:-}"
  else
    echo "== $titol: $n"
    cut -f1 "$fitxer" | sed 's|^|   C:/|'
  fi
}

# The uninstall entry of a registry file (the first "UninstallString" value), its escapes undone,
# then the program and the arguments of that command line as Windows splits one: the program
# name up to the first blank, or between quotes when it begins with one; each argument up to a
# blank outside quotes, quotes removed, 2n backslashes before a quote giving n and 2n + 1 giving
# n and the quote itself, a doubled quote inside quotes giving one, other backslashes kept. Each
# is followed by a NUL byte; nothing when there is no entry.
entrada_desinstalacio() {
  [ -f "$1" ] || return 0
  perl -e '
    open(my $f, "<:raw", $ARGV[0]) or exit 0;
    while (<$f>) {
      s/\r?\n\z//;
      next unless /^"UninstallString"="((?:[^"\\]|\\.)*)"\z/;
      (my $t = $1) =~ s/\\(.)/$1/g;
      my ($i, $n, @a) = (0, length $t);
      if (substr($t, 0, 1) eq "\"") {
        my $fi = index($t, "\"", 1);
        $fi = $n if $fi < 0;
        push @a, substr($t, 1, $fi - 1);
        $i = $fi + 1;
      } else {
        $i++ while $i < $n && substr($t, $i, 1) !~ /[ \t]/;
        push @a, substr($t, 0, $i);
      }
      while (1) {
        $i++ while $i < $n && substr($t, $i, 1) =~ /[ \t]/;
        last if $i >= $n;
        my ($arg, $cometes) = ("", 0);
        while ($i < $n) {
          my $c = substr($t, $i, 1);
          last if !$cometes && $c =~ /[ \t]/;
          if ($c eq "\\") {
            my $b = 0;
            $b++, $i++ while $i < $n && substr($t, $i, 1) eq "\\";
            if ($i < $n && substr($t, $i, 1) eq "\"") {
              $arg .= "\\" x int($b / 2);
              if ($b % 2) { $arg .= "\""; $i++ }
            } else {
              $arg .= "\\" x $b;
            }
          } elsif ($c eq "\"") {
            if ($cometes && substr($t, $i + 1, 1) eq "\"") { $arg .= "\""; $i += 2 }
            else { $cometes = !$cometes; $i++ }
          } else {
            $arg .= $c;
            $i++;
          }
        }
        push @a, $arg;
      }
      print join("\0", $t, @a), "\0";
      last;
    }' "$1"
}

# Outside the sandbox: the program writes there when a folder is on another drive (Z:, the
# machine's root, or a drive whose folder KX_DRIVE_<letter> names), a POSIX path or a UNC name
# (when KX_UNC_ROOT is set). Those folders are not known beforehand: they are read from the texts
# that can name them, one a line after a letter: "v" a text that is a path (a value of the
# arguments, a folder of the answers, a file an earlier step wrote there), "t" a text that names
# paths among other words (a registry value, a message). With "roots", the folders and files they
# name that exist outside the sandbox, each with how it is looked through ("d" a folder and what
# it holds, "s" the top of a drive, only its own files, "f" a file), one a line, none below
# another; with "path" and a Windows path, the file it names.
fora_perl='
use strict; use warnings; use Cwd qw(realpath);
my ($mode, $sandbox) = (shift, shift);
my $sb = realpath($sandbox);
sub base { my $l = uc shift; my $v = $ENV{"KX_DRIVE_$l"};
  return $v if defined $v && $v ne ""; return $l eq "Z" ? "/" : undef }
# A name that does not exist with its case is the one entry of its folder that matches it
# without regard to case, as the Windows layer takes it.
sub below { my ($p, @parts) = @_;
  for my $c (@parts) {
    next if $c eq "" || $c eq ".";
    if ($c eq "..") { $p =~ s{/[^/]*\z}{}; $p = "/" if $p eq ""; next }
    my $q = ($p eq "/" ? "" : $p) . "/$c";
    if (!-e $q) {
      opendir(my $d, $p) or return undef;
      my @m = grep { lc($_) eq lc($c) } readdir $d; closedir $d;
      return undef unless @m == 1;
      $q = ($p eq "/" ? "" : $p) . "/$m[0]";
    }
    $p = $q;
  }
  return -e $p ? $p : undef }
sub posix { my $t = shift;
  if ($t =~ m{\A([A-Za-z]):[\\/](.*)\z}s) {
    return undef if uc $1 eq "C"; my $b = base($1); return defined $b ? below($b, split m{[\\/]+}, $2) : undef }
  if ($t =~ m{\A[\\/]{2}([^\\/]+)[\\/]+([^\\/]+)(.*)\z}s) {
    my $u = $ENV{KX_UNC_ROOT}; return undef unless defined $u && $u ne "";
    return below($u, $1, $2, split m{[\\/]+}, $3) }
  return $t =~ m{\A/} ? below("/", split m{/+}, $t) : undef }
# In a text, a path begins at a drive letter or a UNC name and ends before a blank, a comma, a
# semicolon, a quote or a full stop, or at the end: the longest that exists.
sub in_text { my $t = shift; my @p;
  while ($t =~ m{(?<![A-Za-z0-9])(?=[A-Za-z]:[\\/]|\\\\[^\\\s])}g) {
    my $resta = substr($t, pos($t)); $resta =~ s{".*}{}s;
    my @fins = (length $resta);
    push @fins, $-[0] while $resta =~ m{[\s,;.]}g;
    for my $f (sort { $b <=> $a } @fins) { my $r = posix(substr($resta, 0, $f)); if (defined $r) { push @p, $r; last } }
    pos($t) = pos($t) + 1 if pos($t) < length $t;
  }
  return @p }
if ($mode eq "path") { my $r = posix($ARGV[0]); print realpath($r), "\n" if defined $r; exit 0 }
my @tops = ("/"); push @tops, grep { defined } map { my $v = $ENV{"KX_DRIVE_$_"}; defined $v && $v ne "" ? realpath($v) : undef } "A".."Y";
push @tops, realpath($ENV{KX_UNC_ROOT}) if defined $ENV{KX_UNC_ROOT} && $ENV{KX_UNC_ROOT} ne "" && -d $ENV{KX_UNC_ROOT};
my %arrels;
while (my $l = <STDIN>) {
  chomp $l; my ($k, $t) = split /\t/, $l, 2; next unless defined $t;
  for my $p ($k eq "v" ? grep { defined } posix($t) : in_text($t)) {
    my $r = realpath($p); next unless defined $r;
    next if $r eq $sb || index($r, "$sb/") == 0;
    $arrels{$r} = !-d $r ? "f" : (grep { defined && $_ eq $r } @tops) ? "s" : "d";
  }
}
my @d = grep { $arrels{$_} eq "d" } keys %arrels;
for my $r (sort keys %arrels) {
  next if grep { $_ ne $r && index($r, $_ eq "/" ? "/" : "$_/") == 0 } @d;
  print "$arrels{$r}\t$r\n";
}'

# The texts of the registry values on standard input (key, tab, name, tab, data), their escapes
# undone, as "t" lines.
textos_valors() {
  cut -f3 | perl -ne 'if (s/^"(.*)"$/$1/) { s/\\(.)/$1/g; print "t\t$_" }'
}

# The texts that can name the step's folders outside the sandbox: its arguments' values, the
# folders and files of its answers, the registry's values, and the files outside that an earlier
# step wrote (a "v" or "t" and the text, a line each).
fora_textos() {
  local respostes=$1 a
  shift
  for a in "$@"; do
    [[ $a == *=* ]] && printf 'v\t%s\n' "${a#*=}"
  done
  sed -n 's/^[[:space:]]*set[[:space:]]\{1,\}[0-9]\{1,\}[[:space:]]\{1,\}to[[:space:]]\{1,\}/v\t/p
    s/^[[:space:]]*\(folder\|file\)[[:space:]]\{1,\}/v\t/p' "$respostes" | tr -d '\r'
  valors | textos_valors
  [ -f "$sandbox/outside-earlier.txt" ] && cut -f2 "$sandbox/outside-earlier.txt" | sed 's/^/v\t/'
  return 0
}

# The files outside the sandbox below the folders the texts on standard input name: "w" when
# written since the step began (their status changed after the step's mark), else "-", then the
# folder looked through, the path and the size, tab-separated, a line each.
fora_llista() {
  local tipus arrel fons
  perl -e "$fora_perl" roots "$sandbox" | while IFS=$'\t' read -r tipus arrel; do
    case $tipus in d) fons=() ;; s) fons=(-maxdepth 1) ;; f) fons=(-maxdepth 0) ;; esac
    find "$arrel" "${fons[@]}" -xdev -path "$sandbox" -prune -o -type f \
      \( -cnewer "$sandbox/outside-mark" -printf 'w\t%H\t%p\t%s\n' -o -printf '-\t%H\t%p\t%s\n' \) 2>/dev/null || true
  done | LC_ALL=C sort -t $'\t' -k3,3 -u
}

# Runs one step: the program, its answers file, its arguments.
pas() {
  local prog=$1 respostes=$2
  shift 2
  # What the step writes outside the sandbox is told by its status changing after this mark,
  # made before the listings, which take longer than the clock's step.
  : >"$sandbox/outside-mark"
  fora_textos "$respostes" "$@" >"$sandbox/outside-texts.txt"
  fora_llista <"$sandbox/outside-texts.txt" >"$sandbox/outside-before.txt"
  fitxers >"$sandbox/files-before.txt"
  valors >"$sandbox/values-before.txt"
  echo "== Messages shown and the answers given:"
  set +e
  (
    # Started on the sandbox's drive C: (its current folder C:\), so that a folder given without
    # its drive (\Suite) is completed there, as Windows completes it, and never on drive Z:, the
    # machine's root.
    cd "$sandbox/c" &&
      exec env HOME="$sandbox" KX_DRIVE_C="$sandbox/c" TMPDIR="$sandbox/tmp" KX_REGISTRY="$sandbox/registry.reg" \
        KX_UI=script KX_SCRIPT="$respostes" KX_INST_KXR_FINESTRA_BMP="$sandbox/window.bmp" \
        "$prog" "$@" </dev/null 2>"$sandbox/messages.txt"
  ) &
  # In the background, waited for, so that a signal is acted on while it runs (atura).
  wait $!
  codi=$?
  set -e
  # The program's texts are Windows-1252.
  iconv -f WINDOWS-1252 -t UTF-8 "$sandbox/messages.txt" | sed 's/^/   /'
  echo "== Exit code: $codi ($(significat "$codi"))"
  informe
}

# What the step changed on drive C: and in the registry, and what earlier steps wrote that is
# still there.
informe() {
  local c=$sandbox/c d=$sandbox
  if [ -f "$d/window.bmp" ]; then
    if [ "${KEEP:-0}" = 1 ]; then
      echo "== The window showed the splash; its picture is $d/window.bmp"
    else
      echo "== The window showed the splash (KEEP=1 keeps its picture)"
    fi
  fi
  fitxers >"$d/files-after.txt"
  valors >"$d/values-after.txt"
  # Files: written (new or with other contents) and removed; shortcuts apart.
  sense_parella "$d/files-after.txt" "$d/files-before.txt" 2 >"$d/files-written.txt"
  sense_parella "$d/files-before.txt" "$d/files-after.txt" 1 >"$d/files-removed.txt"
  grep -vE '\.(lnk|url)	' "$d/files-written.txt" >"$d/f-written.txt" || true
  grep -E '\.(lnk|url)	' "$d/files-written.txt" >"$d/s-written.txt" || true
  grep -vE '\.(lnk|url)	' "$d/files-removed.txt" >"$d/f-removed.txt" || true
  grep -E '\.(lnk|url)	' "$d/files-removed.txt" >"$d/s-removed.txt" || true
  grup "Files written on drive C: (new or changed), by folder" "$d/f-written.txt" per_carpeta
  grup "Files removed from drive C:, by folder" "$d/f-removed.txt" per_carpeta
  # Outside the sandbox: below the folders named before the step and those that the registry and
  # the messages name now. What was written there stays when the sandbox goes.
  {
    cat "$d/outside-texts.txt"
    textos_valors <"$d/values-after.txt"
    tr -d '\r' <"$d/messages.txt" | sed 's/^/t\t/'
  } | fora_llista >"$d/outside-after.txt"
  awk -F'\t' -v OFS='\t' '$1 == "w" { print $2, $3, $4 }' "$d/outside-after.txt" >"$d/outside-written.txt"
  awk -F'\t' -v OFS='\t' 'FILENAME == ARGV[1] { ara[$3] = 1; next } !($3 in ara) { print $2, $3, $4 }' \
    "$d/outside-after.txt" "$d/outside-before.txt" >"$d/outside-removed.txt"
  grup_fora "Files written outside the sandbox (new or changed; they stay when it goes), by folder" \
    "$d/outside-written.txt"
  grup_fora "Files removed outside the sandbox, by folder" "$d/outside-removed.txt"
  # The shortcuts are few: each is named, once: those an earlier step wrote are only counted.
  dreceres "Shortcuts written" "$d/s-written.txt" ", those that the earlier step wrote"
  dreceres "Shortcuts removed" "$d/s-removed.txt" ", those that the earlier step wrote"
  # The parameter file, in whatever folder the suite went to (/DT=...).
  local par
  while IFS= read -r par; do
    if [ "${VERBOSE:-0}" = 1 ]; then
      echo "== Parameter file C:/$par:"
      iconv -f WINDOWS-1252 -t UTF-8 "$c/$par" | tr -d '\r' | sed 's/^/   /'
    else
      echo "== Parameter file C:/$par written (VERBOSE=1 prints it)"
    fi
  done < <(cut -f1 "$d/files-written.txt" | grep -i '/KeraXon\.par$' || true)
  while IFS= read -r par; do
    if [ "${VERBOSE:-0}" = 1 ]; then
      echo "== Parameter file $par:"
      iconv -f WINDOWS-1252 -t UTF-8 "$par" | tr -d '\r' | sed 's/^/   /'
    else
      echo "== Parameter file $par written (VERBOSE=1 prints it)"
    fi
  done < <(cut -f2 "$d/outside-written.txt" | grep -i '/KeraXon\.par$' || true)
  # Registry values: written (new or with other data) and removed.
  sense_parella "$d/values-after.txt" "$d/values-before.txt" 3 >"$d/values-written.txt"
  sense_parella "$d/values-before.txt" "$d/values-after.txt" 2 >"$d/values-removed.txt"
  grup "Registry values written or changed, by top key" "$d/values-written.txt" per_clau
  grup "Registry values removed, by top key" "$d/values-removed.txt" per_clau
  # What the earlier steps wrote and this one left where it was.
  if [ -f "$d/files-earlier.txt" ]; then
    amb_parella "$d/files-after.txt" "$d/files-earlier.txt" 1 | sense_parella /dev/stdin "$d/files-written.txt" 1 \
      >"$d/files-left.txt"
    amb_parella "$d/values-after.txt" "$d/values-earlier.txt" 2 | sense_parella /dev/stdin "$d/values-written.txt" 2 \
      >"$d/values-left.txt"
    grep -vE '\.(lnk|url)	' "$d/files-left.txt" >"$d/f-left.txt" || true
    grep -E '\.(lnk|url)	' "$d/files-left.txt" >"$d/s-left.txt" || true
    grup "Files that the earlier step wrote and this one left, by folder" "$d/f-left.txt" per_carpeta
    dreceres "Shortcuts that the earlier step wrote and this one left" "$d/s-left.txt"
    grup "Registry values that the earlier step wrote and this one left, by top key" "$d/values-left.txt" per_clau
  fi
  if [ -f "$d/outside-earlier.txt" ]; then
    awk -F'\t' -v OFS='\t' 'FILENAME == ARGV[1] { ara[$3] = $1; next } FILENAME == ARGV[2] { escrit[$2] = 1; next }
        ($2 in ara) && !($2 in escrit) && !vist[$2]++' "$d/outside-after.txt" "$d/outside-written.txt" "$d/outside-earlier.txt" \
      >"$d/outside-left.txt"
    grup_fora "Files that the earlier step wrote outside the sandbox and this one left, by folder" "$d/outside-left.txt"
  fi
  cat "$d/outside-written.txt" >>"$d/outside-earlier.txt"
  cat "$d/files-written.txt" >>"$d/files-earlier.txt"
  cat "$d/values-written.txt" >>"$d/values-earlier.txt"
  local temporals
  temporals=$(cd "$d/tmp" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  echo "== Files left in the temporary folder: $(printf '%s' "$temporals" | grep -c . || true)"
  if [ -n "$temporals" ]; then
    if [ "${VERBOSE:-0}" = 1 ]; then
      printf '%s\n' "$temporals" | sed 's|^|   |'
    else
      printf '%s\n' "$temporals" | head -10 | sed 's|^|   |'
    fi
  fi
}

echo "== Setup program: $programa"
echo "== Sandbox: $sandbox (drive C: is $sandbox/c, temporary files go below $sandbox/tmp)"
echo "== Step 1: inst_kxr $*"
pas "$programa" "$sandbox/answers.txt" "$@"
codi1=$codi

if [ -n "${THEN:-}" ]; then
  if [ "$THEN" = uninstall ]; then
    # The command of the uninstall entry, as Windows would start it: the installed copy. Its
    # text, then its program and arguments, each ended by a NUL byte; nothing is expanded.
    mapfile -d '' -t entrada < <(entrada_desinstalacio "$sandbox/registry.reg")
    ordre=${entrada[0]:-}
    if [ -z "$ordre" ] || [ ${#entrada[@]} -lt 2 ]; then
      echo "== THEN=uninstall: the installation wrote no uninstall entry; no second step." >&2
      # The first step's failure, when it failed, is the reason.
      if [ "$codi1" -ne 0 ]; then exit "$codi1"; fi
      exit 1
    fi
    echo "== Step 2: the uninstall entry: $ordre"
    set -- "${entrada[@]:2}"
    instalat=${entrada[1]}
    # Only a program on the sandbox's drive C: is run, never one that ".." takes out of it; or,
    # outside the sandbox (the installation went to a folder on drive Z:...), the copy that the
    # first step wrote there.
    posix=
    if [[ $instalat == [cC]:[\\/]* ]]; then
      posix=$(realpath -m -s -- "$sandbox/c/$(printf '%s' "${instalat:3}" | tr '\\' '/')")
      [[ $posix == "$sandbox/c/"* ]] || posix=
    else
      posix=$(perl -e "$fora_perl" path "$sandbox" "$instalat")
      if [ -n "$posix" ] && ! cut -f2 "$sandbox/outside-written.txt" | grep -Fxq -- "$posix"; then
        echo "== THEN=uninstall: $instalat ($posix) was not written by the installation; no second step." >&2
        if [ "$codi1" -ne 0 ]; then exit "$codi1"; fi
        exit 1
      fi
    fi
    if [ -z "$posix" ] || [ ! -f "$posix" ]; then
      echo "== THEN=uninstall: $instalat is not there; no second step." >&2
      if [ "$codi1" -ne 0 ]; then exit "$codi1"; fi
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
# The first step that did not succeed gives the exit code.
if [ "$codi1" -ne 0 ]; then exit "$codi1"; fi
exit "$codi"
