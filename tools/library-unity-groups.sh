#!/usr/bin/env bash
# Writes cmake/library_unity_groups.txt: the batches in which a unity build of the library
# (KX_UNITY_LIBRARY, the release and fuzz presets) compiles its sources, one batch a line. A batch never
# joins two files that define the same name at file scope (each file's MODUL, a helper of the
# same name, an overload of another file's function), so that no name changes meaning when the
# files are read as one. Left out, and compiled on their own: files with a using-directive at file
# scope (it would reach the files after it) and those of cmake/library_unity_skip.txt (clashes
# this reading of the sources misses; tools/unity-check.sh finds them). A file added later is
# compiled on its own until this is run again.
#
#   bash tools/library-unity-groups.sh           writes the file
#   bash tools/library-unity-groups.sh --check   writes nothing: fails (exit 1), with the lines that
#                                                would change, when the committed file is stale
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
cd "$(dirname "$0")/.."
sortida=cmake/library_unity_groups.txt
if [ "${1:-}" = --check ]; then
  sortida=$(mktemp)
  trap 'rm -f "$sortida"' EXIT
elif [ $# -gt 0 ]; then
  echo "usage: bash tools/library-unity-groups.sh [--check]" >&2
  exit 2
fi
/usr/bin/python3 - "$sortida" <<'PY'
import glob, os, re, sys
MIDA = 8
CLAUS = {'const', 'static', 'inline', 'constexpr', 'unsigned', 'signed', 'struct', 'class', 'enum',
         'union', 'typedef', 'using', 'extern', 'volatile', 'template', 'typename', 'return', 'if',
         'for', 'while', 'switch', 'else', 'do', 'operator', 'auto', 'void', 'int', 'char', 'bool',
         'double', 'float', 'long', 'short', 'thread_local', 'noexcept', 'decltype', 'sizeof',
         'alignas', 'static_assert', '__attribute__'}

def sense_comentaris(t):
    t = re.sub(r'//[^\n]*', '', t)
    t = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), t, flags=re.S)
    t = re.sub(r'R"(\w*)\(.*?\)\1"', '""', t, flags=re.S)
    t = re.sub(r'"(?:[^"\\\n]|\\.)*"', '""', t)
    return re.sub(r"'(?:[^'\\\n]|\\.)*'", "''", t)

def noms(text):
    """Names defined at file scope, where the sources write them: at the start of a line."""
    fora = set()
    for l in sense_comentaris(text).split('\n'):
        m = re.match(r'#\s*define\s+(\w+)', l)
        if m:
            fora.add(m.group(1))
            continue
        if not l or not (l[0].isalpha() or l[0] == '_') or re.match(r'(namespace|extern\s+"C")', l):
            continue
        if re.match(r'(?:template\s*<.*>\s*)?(?:struct|class|union)\s+\w+\s*;', l):
            continue  # a declaration ahead, which any number of headers may repeat
        m = re.match(r'(?:template\s*<.*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)\s*(?:[:{;]|$|final)', l)
        m = m or re.match(r'using\s+(\w+)\s*=', l) or re.match(r'typedef\b.*?(\w+)\s*(?:\[[^]]*\])?\s*;', l)
        if m:
            fora.add(m.group(1))
            continue
        if l.startswith(('using ', 'template')):
            continue
        cap = re.split(r'[=;{]', l)[0]
        m = re.search(r'([\w:~]+)\s*$', cap.split('(')[0]) if '(' in cap else \
            re.search(r'(\w+)\s*(?:\[[^]]*\])*\s*$', cap.rstrip())
        if m and '::' not in m.group(1) and m.group(1) not in CLAUS and not m.group(1).isdigit():
            fora.add(m.group(1))
    return fora

# The project's headers that each file reads, directly or through others, and the names they
# declare: a file's own name that a neighbour's header declares would meet it in the batch.
capcaleres = {}
def llegides(cami, vistes):
    for h in re.findall(r'^#include "([^"]+)"', open(cami, encoding='latin-1').read(), re.M):
        for base in ('src/', 'src/' + cami.split('/')[1] + '/'):
            if os.path.exists(base + h) and base + h not in vistes:
                vistes.add(base + h)
                llegides(base + h, vistes)
                break
    return vistes
def noms_capcaleres(cami):
    """Each name the file's headers declare, with the headers that declare it."""
    fora = {}
    for h in llegides(cami, set()):
        if h not in capcaleres:
            capcaleres[h] = noms(open(h, encoding='latin-1').read())
        for x in capcaleres[h]:
            fora.setdefault(x, set()).add(h)
    return fora

skip = {l.strip() for l in open('cmake/library_unity_skip.txt') if l.strip() and not l.startswith('#')}
lots = []  # [set of names, [files]]
sols = 0
for cami in sorted(glob.glob('src/*/*.cpp')):
    f = cami[len('src/'):]
    text = open(cami, encoding='latin-1').read()
    if f in skip or re.search(r'(^|\n)using namespace ', text):
        sols += 1
        continue
    h = noms_capcaleres(cami)
    n = noms(text)
    propis = n - h.keys()
    # The first batch of the last few with room where no name meets another of the same name
    # (nor a header's name another header's: a macro defined twice, an overload from elsewhere):
    # batches stay within a folder or two, whose files include the same headers.
    for lot in lots[-12:]:
        if len(lot['fitxers']) < MIDA and not (lot['noms'] & n) and not (lot['capcaleres'].keys() & propis) \
                and not (lot['propis'] & h.keys()) \
                and not any(not (lot['capcaleres'][x] & hs) for x, hs in h.items() if x in lot['capcaleres']):
            break
    else:
        lot = {'noms': set(), 'fitxers': [], 'capcaleres': {}, 'propis': set()}
        lots.append(lot)
    lot['noms'] |= n
    lot['propis'] |= propis
    for x, hs in h.items():
        lot['capcaleres'].setdefault(x, set()).update(hs)
    lot['fitxers'].append(f)
with open(sys.argv[1], 'w') as o:
    o.write('# Written by tools/library-unity-groups.sh: the batches of a unity build of the library, one a\n'
            '# line (paths below src/). Files not listed are compiled on their own.\n')
    for lot in lots:
        o.write(' '.join(lot['fitxers']) + '\n')
print(f'{len(lots)} batches, {sols} files on their own')
PY
if [ "${1:-}" = --check ]; then
  if ! diff -u cmake/library_unity_groups.txt "$sortida"; then
    echo "cmake/library_unity_groups.txt is stale: run bash tools/library-unity-groups.sh" >&2
    exit 1
  fi
fi
