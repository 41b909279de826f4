"""tools/fuzz.sh in a small tree of its own: a copy of tools/, a list of one fuzz target, and a
project whose preset `fuzz` (configured and built by the real cmake and ninja) puts a stand-in for
that target where the fuzz build puts it; the package commands are stand-ins
(package_stand_ins.py), so that nothing is installed or fetched.

- quiet: the script checks the packages of the fuzz job (not those of the tests), shows one line
  for the configuration instead of CMake's output, and ends with the target's line.
- interrupt, interrupt_build: Ctrl-C (SIGINT to the script's process group) while the target runs
  or while the build does: the script ends the target, says so on a line of its own after the
  progress line (standard error is a terminal) and exits with 130.

Usage: fuzz_check.py TOOLS_FOLDER quiet|interrupt|interrupt_build
"""
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import package_stand_ins
from script_processes import acaba, buida_terminal, comprova_interrupcio, viu

PRESETS = """{
  "version": 6,
  "configurePresets": [
    { "name": "fuzz", "generator": "Ninja", "binaryDir": "${sourceDir}/build/fuzz" }
  ],
  "buildPresets": [ { "name": "fuzz", "configurePreset": "fuzz", "targets": ["kx_fuzz_all"] } ]
}
"""

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(stand_in NONE)
add_custom_target(kx_fuzz_all
  COMMAND sh ${CMAKE_SOURCE_DIR}/build_step.sh
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/stand_in.sh ${CMAKE_BINARY_DIR}/fuzz/kx_fuzz_ini)
"""

# The fuzz target's stand-in: the statistics line libFuzzer prints at the end. With KX_PROVA_ESPERA
# it first writes its process id into that file and runs for 10 s, deaf to Ctrl-C, so that only
# the script can end it.
STAND_IN = """#!/bin/sh
if [ -n "${KX_PROVA_ESPERA:-}" ]; then
  trap '' INT
  echo $$ >"$KX_PROVA_ESPERA.tmp"
  mv "$KX_PROVA_ESPERA.tmp" "$KX_PROVA_ESPERA"
  exec sleep 10
fi
echo 'stat::number_of_executed_units: 5'
"""

# The build's one step: with KX_PROVA_CONSTRUCCIO it writes that file and takes 10 s, in one
# process, so that Ctrl-C once the file is there ends it (a shell that took Ctrl-C just before it
# started a `sleep` would wait for the sleep first).
BUILD_STEP = """if [ -n "${KX_PROVA_CONSTRUCCIO:-}" ]; then
  exec perl -e 'open(my $f, ">", $ENV{KX_PROVA_CONSTRUCCIO}) or die; close $f; sleep 10'
fi
"""


def escriu(cami, text, executable=False):
    os.makedirs(os.path.dirname(cami), exist_ok=True)
    with open(cami, "w") as f:
        f.write(text)
    if executable:
        os.chmod(cami, 0o755)


def interromp(tmp, arbre, entorn, quan, fallades):
    """Ctrl-C while the target runs or the build does: exit 130, the target ended, the word on a
    line of its own."""
    fet = os.path.join(tmp, "started")
    entorn = dict(entorn, **{"KX_PROVA_CONSTRUCCIO" if quan == "build" else "KX_PROVA_ESPERA": fet})
    mestre, esclau = pty.openpty()
    # Standard output into a file: a target left running would hold a pipe open.
    with open(os.path.join(tmp, "stdout"), "w+b") as sortida:
        p = subprocess.Popen(["bash", "tools/fuzz.sh", "10"], cwd=arbre, env=entorn, stdin=subprocess.DEVNULL,
                             stdout=sortida, stderr=esclau, start_new_session=True)
        os.close(esclau)
        objectiu, error = None, b""
        try:
            limit = time.time() + 30
            while not os.path.exists(fet) and p.poll() is None and time.time() < limit:
                time.sleep(0.01)
            if not os.path.exists(fet):
                fallades.append(f"fuzz.sh ({quan}): it never started (exit {p.poll()})")
            if quan != "build":
                with open(fet) as f:
                    objectiu = int(f.read())
            os.killpg(p.pid, signal.SIGINT)
            p.wait(timeout=30)
            if objectiu is not None and viu(objectiu):
                fallades.append(f"fuzz.sh ({quan}): the target still runs after the script ended")
        finally:
            acaba(p, objectiu)
            error += buida_terminal(mestre)
        sortida.seek(0)
        text = sortida.read().decode(errors="replace")
    error = error.decode(errors="replace").replace("\r\n", "\n")
    comprova_interrupcio(f"fuzz.sh ({quan})", p.returncode, 130, text, error, fallades)


def main():
    eines, cas = sys.argv[1], sys.argv[2]
    fallades = []
    with tempfile.TemporaryDirectory() as tmp:
        arbre = os.path.join(tmp, "arbre")
        shutil.copytree(eines, os.path.join(arbre, "tools"), symlinks=True)
        escriu(os.path.join(arbre, "CMakePresets.json"), PRESETS)
        escriu(os.path.join(arbre, "CMakeLists.txt"), PROJECT)
        escriu(os.path.join(arbre, "stand_in.sh"), STAND_IN, True)
        escriu(os.path.join(arbre, "build_step.sh"), BUILD_STEP)
        escriu(os.path.join(arbre, "fuzz", "CMakeLists.txt"), "set(KX_FUZZ_TARGETS ini)\n")
        paquets = os.path.join(tmp, "paquets")
        cami = package_stand_ins.prepara(paquets)
        casa = os.path.join(tmp, "casa")
        os.makedirs(casa)
        entorn = dict(os.environ, PATH=cami, HOME=casa, JOBS="1",
                      XDG_CACHE_HOME=os.path.join(casa, ".cache"))
        entorn.pop("KX_SAMPLES_DIR", None)
        if cas != "quiet":
            interromp(tmp, arbre, entorn, "build" if cas == "interrupt_build" else "target", fallades)
            for f in fallades:
                print(f)
            return 1 if fallades else 0
        r = subprocess.run(["bash", "tools/fuzz.sh", "1"], cwd=arbre, env=entorn, capture_output=True, text=True,
                           timeout=60)
        sortida = r.stdout + r.stderr
        if r.returncode != 0 or "ini: 5 executions in 1 s, no finding" not in r.stdout:
            fallades.append(f"fuzz.sh 1: exit {r.returncode}, no line of the target: {sortida[-600:]}")
        if "== Checking packages (fuzz)" not in r.stderr:
            fallades.append(f"fuzz.sh did not check the fuzz job's packages: {r.stderr[-600:]}")
        preguntats = package_stand_ins.preguntat(paquets, "dpkg-query")
        for paquet in ("clang-14", "libclang-rt-14-dev"):
            if paquet not in preguntats.split():
                fallades.append(f"fuzz.sh did not ask for {paquet}: {preguntats!r}")
        if "libgtest-dev" in preguntats.split():
            fallades.append(f"fuzz.sh asked for the tests' packages: {preguntats!r}")
        if package_stand_ins.preguntat(paquets, "apt-get"):
            fallades.append("fuzz.sh ran apt-get: " + package_stand_ins.preguntat(paquets, "apt-get"))
        # One line for the configuration; CMake's own lines only in the log.
        if "Configuring (fuzz)" not in r.stderr:
            fallades.append(f"fuzz.sh showed no line for the configuration: {r.stderr[-600:]}")
        for linia in ("-- Configuring done", "Build files have been written"):
            if linia in sortida:
                fallades.append(f"fuzz.sh showed CMake's output ({linia!r}): {sortida[-600:]}")
        if os.listdir(casa):
            fallades.append(f"fuzz.sh wrote in the home folder: {os.listdir(casa)}")
    for f in fallades:
        print(f)
    return 1 if fallades else 0


if __name__ == "__main__":
    sys.exit(main())
