"""A tree of its own for the scripts that build (a copy of tools/), with stand-ins for the package
commands (package_stand_ins.py) and for cmake, so that a build takes no configuration time:
`cmake --preset NAME` writes build/NAME/build.ninja, where each program of the tree is one step
that puts the program's text where the build puts the program; `cmake --build --preset NAME [-j N]
[--target T...]` runs the real ninja on it, which shows its progress and stops on Ctrl-C as in a
real build. With KX_PROVA_CONSTRUCCIO the step writes that file and takes 10 s, as a long compile
does, in one process, so that Ctrl-C once the file is there ends it (a shell that took Ctrl-C just
before it started a `sleep` would wait for the sleep first). Each call of cmake is written down, one a line, in TMP/paquets/asked/cmake."""
import os
import shutil

import package_stand_ins

CMAKE = """#!/bin/sh
echo "$*" >>"$(dirname "$0")/../asked/cmake"
case $1 in
  --preset)
    mkdir -p "build/$2" && cp "$(dirname "$0")/../build.ninja" "build/$2/build.ninja" && echo "-- Configuring done" ;;
  --build)
    shift
    preset= jobs=1 targets=
    while [ $# -gt 0 ]; do
      case $1 in
        --preset) preset=$2; shift ;;
        -j) jobs=$2; shift ;;
        --target) ;;
        *) targets="$targets $1" ;;
      esac
      shift
    done
    exec ninja -C "build/$preset" -j "$jobs" $targets ;;
  *) echo "cmake stand-in: $*" >&2; exit 1 ;;
esac
"""

# TARGET OUTPUT: the program's text, from the tree's stand_ins/, where the build puts it. With
# KX_PROVA_CCACHE it first compiles a small C file through ccache, as the build's compiles go.
BUILD_STEP = """if [ -n "${KX_PROVA_CONSTRUCCIO:-}" ]; then
  exec perl -e 'open(my $f, ">", $ENV{KX_PROVA_CONSTRUCCIO}) or die; close $f; sleep 10'
fi
mkdir -p "$(dirname "$2")" || exit 1
if [ -n "${KX_PROVA_CCACHE:-}" ]; then
  echo 'int f(void) { return 0; }' >"$2.c" && ccache cc -c "$2.c" -o "$2.o" || exit 1
fi
cp "$(dirname "$0")/stand_ins/$1" "$2" && chmod +x "$2"
"""


def ordres(paquets):
    """The stand-ins of the package commands and of cmake in FOLDER/bin; the PATH that finds them
    first. What each was asked: package_stand_ins.preguntat(FOLDER, COMMAND)."""
    cami = package_stand_ins.prepara(paquets)
    with open(os.path.join(paquets, "bin", "cmake"), "w") as f:
        f.write(CMAKE)
    os.chmod(os.path.join(paquets, "bin", "cmake"), 0o755)
    return cami


def arbre(tmp, eines, programes):
    """TMP/arbre, a copy of the tools folder with the build of `programes` (target: (its path below
    the build folder, its text)), and TMP/paquets, the stand-ins; returns the tree and the PATH
    that finds the stand-ins first."""
    arrel = os.path.join(tmp, "arbre")
    shutil.copytree(eines, os.path.join(arrel, "tools"), symlinks=True)
    os.makedirs(os.path.join(arrel, "stand_ins"))
    with open(os.path.join(arrel, "build_step.sh"), "w") as f:
        f.write(BUILD_STEP)
    paquets = os.path.join(tmp, "paquets")
    cami = ordres(paquets)
    pas = os.path.join(arrel, "build_step.sh")
    linies = [f"rule pas\n  command = sh {pas} $objectiu $out\n  description = Building $objectiu\n"]
    for objectiu, (sortida, text) in programes.items():
        with open(os.path.join(arrel, "stand_ins", objectiu), "w") as f:
            f.write(text)
        linies.append(f"build {sortida}: pas\n  objectiu = {objectiu}\nbuild {objectiu}: phony {sortida}\n")
    with open(os.path.join(paquets, "build.ninja"), "w") as f:
        f.write("\n".join(linies))
    return arrel, cami
