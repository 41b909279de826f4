"""tools/fuzz.sh in a small tree of its own: a copy of tools/, a list of one fuzz target, and a
project whose preset `fuzz` (configured and built by the real cmake and ninja) puts a stand-in for
that target where the fuzz build puts it; the package commands are stand-ins
(package_stand_ins.py), so that nothing is installed or fetched.

The script checks the packages of the fuzz job (not those of the tests), shows one line for the
configuration instead of CMake's output, and ends with the target's line.

Usage: fuzz_check.py TOOLS_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile

import package_stand_ins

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
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/stand_in.sh ${CMAKE_BINARY_DIR}/fuzz/kx_fuzz_ini)
"""

# The fuzz target's stand-in: the statistics line libFuzzer prints at the end.
STAND_IN = "#!/bin/sh\necho 'stat::number_of_executed_units: 5'\n"


def escriu(cami, text, executable=False):
    os.makedirs(os.path.dirname(cami), exist_ok=True)
    with open(cami, "w") as f:
        f.write(text)
    if executable:
        os.chmod(cami, 0o755)


def main():
    eines = sys.argv[1]
    fallades = []
    with tempfile.TemporaryDirectory() as tmp:
        arbre = os.path.join(tmp, "arbre")
        shutil.copytree(eines, os.path.join(arbre, "tools"), symlinks=True)
        escriu(os.path.join(arbre, "CMakePresets.json"), PRESETS)
        escriu(os.path.join(arbre, "CMakeLists.txt"), PROJECT)
        escriu(os.path.join(arbre, "stand_in.sh"), STAND_IN, True)
        escriu(os.path.join(arbre, "fuzz", "CMakeLists.txt"), "set(KX_FUZZ_TARGETS ini)\n")
        paquets = os.path.join(tmp, "paquets")
        cami = package_stand_ins.prepara(paquets)
        casa = os.path.join(tmp, "casa")
        os.makedirs(casa)
        entorn = dict(os.environ, PATH=cami, HOME=casa, JOBS="1",
                      XDG_CACHE_HOME=os.path.join(casa, ".cache"))
        entorn.pop("KX_SAMPLES_DIR", None)
        r = subprocess.run(["bash", "tools/fuzz.sh", "0"], cwd=arbre, env=entorn, capture_output=True, text=True,
                           timeout=60)
        sortida = r.stdout + r.stderr
        if r.returncode != 0 or "ini: 5 executions in 0 s, no finding" not in r.stdout:
            fallades.append(f"fuzz.sh 0: exit {r.returncode}, no line of the target: {sortida[-600:]}")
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
