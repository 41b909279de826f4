#!/usr/bin/env bash
# Finds source files whose file-local names clash with a neighbour's in a unity batch: configures a
# unity build of the test programs and of the library in build/unity-check and parses (without
# compiling) every batch. Prints the files to add to tests/unity_skip.txt (paths below tests/)
# and to cmake/library_unity_skip.txt (paths below src/; then run tools/library-unity-groups.sh);
# exits 1 if there are any.
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
if [ $# -gt 0 ]; then
  echo "usage: bash tools/unity-check.sh" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
dir=build/unity-check
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_UNITY_BUILD=ON -DKX_UNITY_LIBRARY=ON >/dev/null
ninja -C "$dir" kx_message_ids >/dev/null
/usr/bin/python3 - "$dir" "${JOBS:-$(nproc)}" <<'PY'
import concurrent.futures as cf, json, re, subprocess, sys, os
d, jobs = sys.argv[1], int(sys.argv[2])
top = os.getcwd()
cmds = []
for e in json.load(open(os.path.join(d, 'compile_commands.json'))):
    if re.search(r'/Unity/unity_\w+_cxx\.cxx$', e['file']):
        c = re.sub(r'^.*?ccache ', '', e['command'])
        c = re.sub(r' -o \S+', ' ', c)
        c = re.sub(r' -include \S+cmake_pch\.hxx| -Winvalid-pch', '', c).replace(' -c ', ' -fsyntax-only ')
        cmds.append((c, e['directory']))
def run(x):
    return subprocess.run(x[0], shell=True, cwd=x[1], capture_output=True, text=True).stderr
bad = set()
with cf.ThreadPoolExecutor(jobs) as ex:
    for err in ex.map(run, cmds):
        for m in re.finditer(re.escape(top) + r'/(tests|src)/([\w/]+\.cpp):\d+:\d+: error', err):
            bad.add((m.group(1), m.group(2)))
for lloc, f in sorted(bad):
    print(('tests/unity_skip.txt: ' if lloc == 'tests' else 'cmake/library_unity_skip.txt: ') + f)
sys.exit(1 if bad else 0)
PY
