"""tools/build-release.sh and tools/run.sh in a small tree of their own: a copy of tools/, a
project of one target `inst_kxr` (configured and built by the real cmake and ninja) that puts a
stand-in for the setup program where the release build puts the program, and presets that build
it into build/release.

- The build configures the preset only when it has to: the first time, and after
  CMakePresets.json changed; not when nothing changed.
- THEN=uninstall runs the command of the uninstall entry that the first step wrote, split as
  Windows splits a command line: nothing in it is expanded or run by the shell; a program that
  ".." takes out of the sandbox's drive is not run.

Usage: run_check.py TOOLS_FOLDER configure|split|outside
"""
import os
import shutil
import subprocess
import sys
import tempfile

PRESETS = """{
  "version": 6,
  "configurePresets": [
    { "name": "release", "generator": "Ninja", "binaryDir": "${sourceDir}/build/release" }
  ],
  "buildPresets": [ { "name": "release", "configurePreset": "release" } ]
}
"""

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(stand_in NONE)
add_custom_target(inst_kxr
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/apps/inst_kxr
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/stand_in.py ${CMAKE_BINARY_DIR}/apps/inst_kxr/inst_kxr)
"""

# The setup program's stand-in: it prints "ran" and its arguments, one a line, as its messages; its first
# run writes the uninstall entry KX_PROVA_ORDRE into the registry file and a copy of itself where
# KX_PROVA_COPIA (a path on drive C:) names it.
STAND_IN = """#!/usr/bin/python3
import os, shutil, sys
sys.stderr.write("ran\\n")
for a in sys.argv[1:]:
    sys.stderr.write("arg<%s>\\n" % a)
registre = os.environ["KX_REGISTRY"]
if not os.path.exists(registre):
    text = os.environ["KX_PROVA_ORDRE"].replace("\\\\", "\\\\\\\\").replace('"', '\\\\"')
    with open(registre, "w", newline="") as f:
        f.write("Windows Registry Editor Version 5.00\\r\\n\\r\\n"
                "[HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Kx]\\r\\n"
                '"UninstallString"="%s"\\r\\n' % text)
    copia = os.path.join(os.environ["KX_DRIVE_C"], *os.environ["KX_PROVA_COPIA"][3:].split("\\\\"))
    os.makedirs(os.path.dirname(copia), exist_ok=True)
    shutil.copy(sys.argv[0], copia)
"""


def fa_arbre(tmp, eines):
    arbre = os.path.join(tmp, "arbre")
    shutil.copytree(eines, os.path.join(arbre, "tools"), symlinks=True)
    for nom, text in (("CMakePresets.json", PRESETS), ("CMakeLists.txt", PROJECT), ("stand_in.py", STAND_IN)):
        with open(os.path.join(arbre, nom), "w") as f:
            f.write(text)
    os.chmod(os.path.join(arbre, "stand_in.py"), 0o755)
    return arbre


def executa(arbre, args, **entorn):
    return subprocess.run(["bash"] + args, cwd=arbre, env=dict(os.environ, JOBS="1", **entorn),
                          capture_output=True, text=True, timeout=60)


def configuracio(arbre, fallades):
    """Configured the first time, not when nothing changed, again after the presets changed."""
    presets = os.path.join(arbre, "CMakePresets.json")
    for pas, configura in (("first build", True), ("nothing changed", False), ("presets changed", True),
                           ("nothing changed since", False)):
        if pas == "presets changed":
            ninja = os.path.join(arbre, "build", "release", "build.ninja")
            os.utime(ninja, (os.path.getmtime(presets) - 10,) * 2)
        r = executa(arbre, ["tools/build-release.sh", "inst_kxr"])
        if r.returncode != 0:
            fallades.append(f"build-release.sh, {pas}: exit {r.returncode}: {r.stdout[-300:]} {r.stderr[-300:]}")
        elif ("Configuring (release)" in r.stderr) != configura:
            fallades.append(f"build-release.sh, {pas}: {'not ' if configura else ''}configured: {r.stderr.strip()}")


# The uninstall entry, where the first step put its copy, and the arguments the second step must
# get (None: the second step must not run). Backslashes count only before a quote; a doubled
# quote inside quotes is one; "" is an empty argument; nothing is expanded.
CASOS = {
    "split": ('"C:\\Kx $(touch eval-ran) `touch eval-ran`\\inst_kxr.exe" '
              '/DT="C:\\Kx $(touch eval-ran) `touch eval-ran`" $Data a\\\\"b c" d\\"e f\\\\g "x""y" ""\t*',
              "C:\\Kx $(touch eval-ran) `touch eval-ran`\\inst_kxr.exe",
              ["/DT=C:\\Kx $(touch eval-ran) `touch eval-ran`", "$Data", "a\\b c", 'd"e', "f\\\\g", 'x"y', "",
               "*"]),
    # A program that ".." would take out of the sandbox's drive is not run.
    "outside": ("C:\\..\\..\\inst_kxr.exe /UNINSTALL", "C:\\inst_kxr.exe", None),
}


def desinstalacio(arbre, cas, fallades):
    ordre, copia, esperats = CASOS[cas]
    r = executa(arbre, ["tools/run.sh", "/DT=C:\\Kx"], THEN="uninstall", KX_PROVA_ORDRE=ordre,
                KX_PROVA_COPIA=copia)
    pas2 = r.stdout.split("== Step 2", 1)
    linies = [l.strip() for l in pas2[1].splitlines()] if len(pas2) > 1 else []
    rebuts = [l[4:-1] for l in linies if l.startswith("arg<")] if "ran" in linies else None
    # No second step: the code of a successful first step's run without one.
    codi = 0 if esperats is not None else 1
    if r.returncode != codi or rebuts != esperats:
        fallades.append(f"run.sh, {ordre}: exit {r.returncode}, second step's arguments {rebuts} instead of "
                        f"{esperats}: {r.stderr.strip()[-300:]}")
    for carpeta, _, fitxers in os.walk(os.path.dirname(arbre)):
        if "eval-ran" in fitxers:
            fallades.append(f"run.sh, {ordre}: the shell ran a command of the entry ({carpeta})")


def main():
    eines, que = sys.argv[1], sys.argv[2]
    fallades = []
    with tempfile.TemporaryDirectory() as tmp:
        arbre = fa_arbre(tmp, eines)
        if que == "configure":
            configuracio(arbre, fallades)
        else:
            desinstalacio(arbre, que, fallades)
    for f in fallades:
        print(f)
    return 1 if fallades else 0


if __name__ == "__main__":
    sys.exit(main())
