"""tools/build-release.sh and tools/run.sh in a small tree of their own: a copy of tools/, a
project of one target `inst_kxr` (configured and built by the real cmake and ninja) that puts a
stand-in for the setup program where the release build puts the program, and presets that build
it into build/release.

- The build configures the preset only when it has to: the first time, and after
  CMakePresets.json changed; not when nothing changed.
- THEN=uninstall runs the command of the uninstall entry that the first step wrote, split as
  Windows splits a command line: nothing in it is expanded or run by the shell; a program that
  ".." takes out of the sandbox's drive is not run.
- The real setup program, started by run.sh with a folder without its drive (a backslash and a
  name), makes that folder on the sandbox's drive C:, not at the machine's root, and writes
  nothing outside the sandbox. The name is the test's own; a folder of that name at the root is
  removed at once.
- A kill (SIGTERM to the script), a closed terminal (SIGHUP to its process group) or Ctrl-C
  (SIGINT to the group) while the program runs: the program is ended before the sandbox is
  removed, so that nothing is left of it, and the script ends with 128 plus the signal; Ctrl-C,
  then or while it builds, is said on a line of its own.

- THEN=uninstall runs an installed copy outside the sandbox (the installation went to a folder on
  drive Z:) when the first step wrote it, and no other program there; what each step wrote or
  removed there is reported: the count and size by folder. The real setup program installing on
  drive Z: into a folder of the test: the count, the size and the folders reported are those
  found there.

Usage: run_check.py TOOLS_FOLDER configure|split|outside|zdrive|zforeign|term|hangup|interrupt|interrupt_build
       run_check.py TOOLS_FOLDER drive|drive_z SETUP_PROGRAM
"""
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import build_stand_ins
import package_stand_ins
from script_processes import acaba, buida_terminal, comprova_interrupcio, viu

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
  COMMAND sh ${CMAKE_SOURCE_DIR}/build_step.sh
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/apps/inst_kxr
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/stand_in.py ${CMAKE_BINARY_DIR}/apps/inst_kxr/inst_kxr)
"""

# The setup program's stand-in: it prints "ran" and its arguments, one a line, as its messages; its first
# run writes the uninstall entry KX_PROVA_ORDRE into the registry file and a copy of itself where
# KX_PROVA_COPIA (a path on drive C: or Z:) names it, which a later run with /UNINSTALL removes.
# With KX_PROVA_ESPERA it writes its process id and
# drive C: into that file and goes on writing on drive C: for 10 s, as a long installation does.
STAND_IN = """#!/usr/bin/python3
import os, shutil, sys, time
sys.stderr.write("ran\\n")
for a in sys.argv[1:]:
    sys.stderr.write("arg<%s>\\n" % a)
espera = os.environ.get("KX_PROVA_ESPERA")
if espera:
    with open(espera + ".tmp", "w") as f:
        f.write("%d\\n%s\\n" % (os.getpid(), os.environ["KX_DRIVE_C"]))
    os.rename(espera + ".tmp", espera)
    fi = time.time() + 10
    while time.time() < fi:
        try:
            os.makedirs(os.path.join(os.environ["KX_DRIVE_C"], "KeraXon"), exist_ok=True)
            with open(os.path.join(os.environ["KX_DRIVE_C"], "KeraXon", "escrit"), "w") as f:
                f.write("x")
        except OSError:
            pass
        time.sleep(0.02)
registre = os.environ["KX_REGISTRY"]
copia = os.environ["KX_PROVA_COPIA"]
copia = os.path.join("/" if copia[0] in "Zz" else os.environ["KX_DRIVE_C"], *copia[3:].split("\\\\"))
if not os.path.exists(registre):
    text = os.environ["KX_PROVA_ORDRE"].replace("\\\\", "\\\\\\\\").replace('"', '\\\\"')
    with open(registre, "w", newline="") as f:
        f.write("Windows Registry Editor Version 5.00\\r\\n\\r\\n"
                "[HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Kx]\\r\\n"
                '"UninstallString"="%s"\\r\\n' % text)
    os.makedirs(os.path.dirname(copia), exist_ok=True)
    shutil.copy(sys.argv[0], copia)
elif "/UNINSTALL" in sys.argv[1:]:
    os.remove(copia)
"""


# The build's one step: with KX_PROVA_CONSTRUCCIO it writes that file and takes 10 s, as a long
# compile does, in one process, so that Ctrl-C once the file is there ends it (a shell that took
# Ctrl-C just before it started a `sleep` would wait for the sleep first).
BUILD_STEP = """if [ -n "${KX_PROVA_CONSTRUCCIO:-}" ]; then
  exec perl -e 'open(my $f, ">", $ENV{KX_PROVA_CONSTRUCCIO}) or die; close $f; sleep 10'
fi
"""


# The real setup program in place of the stand-in (a link to it).
PROJECT_REAL = """cmake_minimum_required(VERSION 3.25)
project(real NONE)
add_custom_target(inst_kxr
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/apps/inst_kxr
  COMMAND ${CMAKE_COMMAND} -E create_symlink [==[%s]==] ${CMAKE_BINARY_DIR}/apps/inst_kxr/inst_kxr)
"""


def fa_arbre(tmp, eines, programa=None):
    arbre = os.path.join(tmp, "arbre")
    shutil.copytree(eines, os.path.join(arbre, "tools"), symlinks=True)
    projecte = PROJECT_REAL % programa if programa else PROJECT
    for nom, text in (("CMakePresets.json", PRESETS), ("CMakeLists.txt", projecte), ("stand_in.py", STAND_IN),
                      ("build_step.sh", BUILD_STEP)):
        with open(os.path.join(arbre, nom), "w") as f:
            f.write(text)
    os.chmod(os.path.join(arbre, "stand_in.py"), 0o755)
    return arbre


def executa(arbre, args, **entorn):
    # The package commands are stand-ins beside the tree: nothing is installed.
    cami = package_stand_ins.prepara(os.path.join(os.path.dirname(arbre), "paquets"))
    return subprocess.run(["bash"] + args, cwd=arbre, env=dict(os.environ, JOBS="1", PATH=cami, **entorn),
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
    # Installed into a folder on drive Z: ({fora}, outside the sandbox): the copy there is run.
    "zdrive": ("{fora}\\Kx\\inst_kxr.exe /DT={fora}\\Kx /UNINSTALL", "{fora}\\Kx\\inst_kxr.exe",
               ["/DT={fora}\\Kx", "/UNINSTALL"]),
    # A program outside the sandbox that the installation did not write is not run.
    "zforeign": ("{fora}\\other.exe /UNINSTALL", "{fora}\\Kx\\inst_kxr.exe", None),
}


def mida_text(n):
    """A size as the report gives it."""
    if n < 1000:
        return f"{n} bytes"
    for unitat, divisor in (("kB", 1e3), ("MB", 1e6)):
        if n < divisor * 1000:
            return f"{n / divisor:.1f} {unitat}"
    return f"{n / 1e9:.1f} GB"


def desinstalacio(arbre, cas, fallades):
    # {fora}: a folder of the test's own outside the sandbox, on drive Z:, holding a program that
    # the installation did not write.
    fora = os.path.join(os.path.dirname(arbre), "fora")
    os.makedirs(fora)
    with open(os.path.join(fora, "other.exe"), "w") as f:
        f.write('#!/bin/sh\ntouch "$(dirname "$0")/eval-ran"\n')
    os.chmod(os.path.join(fora, "other.exe"), 0o755)
    fora_w = "Z:" + fora.replace("/", "\\")
    ordre, copia, esperats = (x.replace("{fora}", fora_w) if isinstance(x, str) else x for x in CASOS[cas])
    esperats = [a.replace("{fora}", fora_w) for a in esperats] if esperats is not None else None
    pas1 = "/DT=" + copia.rsplit("\\", 1)[0]
    r = executa(arbre, ["tools/run.sh", pas1], THEN="uninstall", KX_PROVA_ORDRE=ordre,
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
            fallades.append(f"run.sh, {ordre}: the shell ran a command of the entry, or a program the "
                            f"installation did not write ({carpeta})")
    if copia.startswith(fora_w):
        # What the first step wrote there is reported, by folder, and the second step's removal.
        carpeta = os.path.join(fora, "Kx")
        pas1_text = pas2[0] if len(pas2) > 1 else r.stdout
        for pas_text, titol in ((pas1_text, "== Files written outside the sandbox"),
                                (r.stdout.split("== Step 2", 1)[-1] if esperats else None,
                                 "== Files removed outside the sandbox")):
            if pas_text is None:
                continue
            linies = pas_text.splitlines()
            cap = [i for i, l in enumerate(linies) if l.startswith(titol)]
            mida = mida_text(os.path.getsize(os.path.join(arbre, "stand_in.py")))
            if not cap or not linies[cap[0]].endswith(f": 1 ({mida})") or linies[cap[0] + 1] != f"   {carpeta}: 1":
                fallades.append(f"run.sh, {ordre}: no '{titol}...: 1 ({mida})' and its folder {carpeta}: "
                                f"{pas_text[-600:]}")


# The answers: the typical installation into the folder given, its creation accepted, then the
# next folder's refused, which ends the run unfinished (exit 2) before anything else is written.
RESPOSTES_UNITAT = """dialog DialegTipusInstalacio
click 700
dialog DialegDirectoriInstalacio
ok
box IDYES
box IDNO
"""


def unitat(tmp, arbre, fallades):
    """/DT=\\NAME: the folder is made on the sandbox's drive C:, nothing outside the sandbox."""
    nom = f"kx-run-check-{os.getpid()}-{os.urandom(4).hex()}"
    arrel = os.path.join("/", nom)
    respostes = os.path.join(tmp, "answers.txt")
    with open(respostes, "w") as f:
        f.write(RESPOSTES_UNITAT)
    casa = os.path.join(tmp, "casa")
    os.makedirs(casa)
    try:
        r = executa(arbre, ["tools/run.sh", "/DT=\\" + nom], KEEP="1", ANSWERS=respostes, HOME=casa)
    finally:
        fora = os.path.lexists(arrel)
        if fora:
            shutil.rmtree(arrel, ignore_errors=True)
    sandbox = r.stdout.rsplit("== The sandbox stays: ", 1)[-1].strip() if "== The sandbox stays: " in r.stdout else ""
    try:
        if fora:
            fallades.append(f"run.sh /DT=\\{nom}: the program made {arrel}, outside the sandbox")
        if "Directory C:\\%s doesn't exist" % nom not in r.stdout:
            fallades.append(f"run.sh /DT=\\{nom}: the folder was not proposed on drive C: (exit {r.returncode}): "
                            f"{r.stdout[-600:]} {r.stderr[-300:]}")
        if not sandbox or not os.path.isdir(os.path.join(sandbox, "c", nom)):
            fallades.append(f"run.sh /DT=\\{nom}: no folder {nom} on the sandbox's drive C: ({sandbox!r})")
        if os.listdir(casa):
            fallades.append(f"run.sh /DT=\\{nom}: wrote in the home folder: {os.listdir(casa)}")
    finally:
        if sandbox.startswith("/tmp/inst_kxr-run."):
            shutil.rmtree(sandbox, ignore_errors=True)


# A customised installation of the configuration alone (no program files, no document types): it
# writes a few files into the folder, then ends unfinished, without the program to link to.
RESPOSTES_CONFIGURACIO = """dialog DialegTipusInstalacio
click 701
dialog DialegOpcionsInstalacio
click 710
click 712
ok
dialog DialegDirectoriInstalacio
ok
"""


def unitat_z(tmp, arbre, fallades):
    """/DT=Z:\\...: the installation goes outside the sandbox, to a folder of the test's own; the
    report counts what it wrote there, with the size and the folders, as they are."""
    carpeta = os.path.join(tmp, "Suite")
    casa = os.path.join(tmp, "casa")
    os.makedirs(casa)
    respostes = os.path.join(tmp, "answers.txt")
    with open(respostes, "w") as f:
        f.write(RESPOSTES_CONFIGURACIO)
    r = executa(arbre, ["tools/run.sh", "/DT=Z:" + carpeta.replace("/", "\\")], HOME=casa, ANSWERS=respostes)
    fets, mida, per_carpeta = 0, 0, {}
    for lloc, _, fitxers in os.walk(carpeta):
        for nom in fitxers:
            fets += 1
            mida += os.path.getsize(os.path.join(lloc, nom))
            # Counted in the folder itself or in a folder just below it.
            dins = os.path.relpath(lloc, carpeta).split(os.sep)[0]
            clau = carpeta if dins == "." else os.path.join(carpeta, dins)
            per_carpeta[clau] = per_carpeta.get(clau, 0) + 1
    esperat = [f"== Files written outside the sandbox (new or changed; they stay when it goes), by folder: "
               f"{fets} ({mida_text(mida)})"] + [f"   {c}: {n}" for c, n in sorted(per_carpeta.items())]
    linies = r.stdout.splitlines()
    i = linies.index(esperat[0]) if esperat[0] in linies else -1
    if r.returncode != 2 or fets == 0 or i < 0 or linies[i:i + len(esperat)] != esperat:
        fallades.append(f"run.sh /DT=Z:...: exit {r.returncode}, {fets} files in {carpeta}, not reported as "
                        f"{esperat}: {r.stdout[-1500:]} {r.stderr[-300:]}")


# How the run is stopped: the signal, whether it goes to the script's whole process group (as the
# terminal sends Ctrl-C and a closed terminal's shell its hang-up) or to the script alone (kill),
# and whether it comes while the program runs or while the build does.
SENYALS = {
    "term": (signal.SIGTERM, False, "program"),
    "hangup": (signal.SIGHUP, True, "program"),
    "interrupt": (signal.SIGINT, True, "program"),
    "interrupt_build": (signal.SIGINT, True, "build"),
}


def atura(tmp, arbre, cas, fallades):
    """The run stopped by a signal: exit 128 + the signal; the program ended and the sandbox gone;
    Ctrl-C said on a line of its own after the progress line (standard error is a terminal)."""
    senyal, grup, quan = SENYALS[cas]
    senyal_fet = os.path.join(tmp, "started")
    entorn = {"KX_PROVA_ESPERA": senyal_fet, "KX_PROVA_ORDRE": "C:\\Kx\\inst_kxr.exe", "KX_PROVA_COPIA": "C:\\Kx\\inst_kxr.exe"}
    if quan == "build":
        senyal_fet = entorn["KX_PROVA_CONSTRUCCIO"] = os.path.join(tmp, "building")
    cami = package_stand_ins.prepara(os.path.join(tmp, "paquets"))
    # Standard output into a file: a program left running would hold a pipe open.
    mestre, esclau = pty.openpty()
    sortida = open(os.path.join(tmp, "stdout"), "w+b")
    p = subprocess.Popen(["bash", "tools/run.sh"], cwd=arbre, env=dict(os.environ, JOBS="1", PATH=cami, **entorn),
                         stdin=subprocess.DEVNULL, stdout=sortida, stderr=esclau, start_new_session=True)
    os.close(esclau)
    error, programa = b"", None
    try:
        limit = time.time() + 30
        while not os.path.exists(senyal_fet) and p.poll() is None and time.time() < limit:
            time.sleep(0.01)
        if not os.path.exists(senyal_fet):
            fallades.append(f"run.sh ({cas}): the {quan} never started (exit {p.poll()})")
            p.kill()
        if quan == "program":
            with open(senyal_fet) as f:
                pid, unitat_c = f.read().split("\n")[:2]
            programa = int(pid)
        if grup:
            os.killpg(p.pid, senyal)
        else:
            os.kill(p.pid, senyal)
        p.wait(timeout=30)
        if programa is not None and viu(programa):
            fallades.append(f"run.sh ({cas}): the program still runs after the script ended")
    finally:
        acaba(p, programa)
        error += buida_terminal(mestre)
    sortida.seek(0)
    text = sortida.read().decode(errors="replace")
    sortida.close()
    error = error.decode(errors="replace").replace("\r\n", "\n")
    # On a terminal the progress line is cleared first; the word is the last line.
    comprova_interrupcio(f"run.sh ({cas})", p.returncode, 128 + senyal, text, error, fallades)
    if programa is not None:
        sandbox = os.path.dirname(unitat_c)
        if os.path.lexists(sandbox):
            fallades.append(f"run.sh ({cas}): the sandbox {sandbox} is left: {os.listdir(sandbox)}")
            shutil.rmtree(sandbox, ignore_errors=True)


# The removal of the sandbox (rm -rf /tmp/inst_kxr-run.XXXXXX) writes KX_PROVA_ESBORRA and waits for
# KX_PROVA_ESBORRA.go before it removes, so that a signal can come while it runs; any other removal
# is done at once.
RM = """#!/bin/sh
case "$*" in
  *inst_kxr-run.*)
    : >"$KX_PROVA_ESBORRA"
    while [ ! -e "$KX_PROVA_ESBORRA.go" ]; do sleep 0.01; done ;;
esac
exec /bin/rm "$@"
"""


def penjada_doble(tmp, eines, fallades):
    """A closed terminal: its hang-up comes to the script's process group (run.sh and the setup
    program) twice, from the kernel and from the closed terminal's shell, the second while the
    script removes the sandbox: the removal ends, the sandbox is gone, exit 129."""
    arbre, cami = build_stand_ins.arbre(tmp, eines, {"inst_kxr": ("apps/inst_kxr/inst_kxr", STAND_IN)})
    with open(os.path.join(tmp, "paquets", "bin", "rm"), "w") as f:
        f.write(RM)
    os.chmod(os.path.join(tmp, "paquets", "bin", "rm"), 0o755)
    fet, esborra = os.path.join(tmp, "started"), os.path.join(tmp, "removing")
    entorn = dict(os.environ, JOBS="1", PATH=cami, KX_PROVA_ESPERA=fet, KX_PROVA_ESBORRA=esborra,
                  KX_PROVA_ORDRE="C:\\Kx\\inst_kxr.exe", KX_PROVA_COPIA="C:\\Kx\\inst_kxr.exe")
    mestre, esclau = pty.openpty()
    sortida = open(os.path.join(tmp, "stdout"), "w+b")
    p = subprocess.Popen(["bash", "tools/run.sh"], cwd=arbre, env=entorn, stdin=subprocess.DEVNULL,
                         stdout=sortida, stderr=esclau, start_new_session=True)
    os.close(esclau)
    programa, sandbox = None, None
    try:
        for marca, que in ((fet, "the program never started"), (esborra, "the sandbox was never removed")):
            limit = time.time() + 30
            while not os.path.exists(marca) and p.poll() is None and time.time() < limit:
                time.sleep(0.01)
            if not os.path.exists(marca):
                fallades.append(f"run.sh (hang-up twice): {que} (exit {p.poll()})")
                return
            if marca == fet:
                with open(fet) as f:
                    pid, unitat_c = f.read().split("\n")[:2]
                programa, sandbox = int(pid), os.path.dirname(unitat_c)
            os.killpg(p.pid, signal.SIGHUP)
        with open(esborra + ".go", "w"):
            pass
        p.wait(timeout=30)
    finally:
        acaba(p, programa)
        buida_terminal(mestre)
        sortida.close()
        if sandbox and os.path.lexists(sandbox):
            fallades.append(f"run.sh (hang-up twice): exit {p.returncode}, the sandbox {sandbox} is left: "
                            f"{os.listdir(sandbox)}")
            shutil.rmtree(sandbox, ignore_errors=True)
    if p.returncode != 128 + signal.SIGHUP:
        fallades.append(f"run.sh (hang-up twice): exit {p.returncode} instead of {128 + signal.SIGHUP}")


def main():
    eines, que = sys.argv[1], sys.argv[2]
    if que == "hangup_twice":
        fallades = []
        with tempfile.TemporaryDirectory() as tmp:
            penjada_doble(tmp, eines, fallades)
        for f in fallades:
            print(f)
        return 1 if fallades else 0
    fallades = []
    with tempfile.TemporaryDirectory() as tmp:
        arbre = fa_arbre(tmp, eines, sys.argv[3] if que in ("drive", "drive_z") else None)
        if que == "configure":
            configuracio(arbre, fallades)
        elif que == "drive":
            unitat(tmp, arbre, fallades)
        elif que == "drive_z":
            unitat_z(tmp, arbre, fallades)
        elif que in SENYALS:
            atura(tmp, arbre, que, fallades)
        else:
            desinstalacio(arbre, que, fallades)
    for f in fallades:
        print(f)
    return 1 if fallades else 0


if __name__ == "__main__":
    sys.exit(main())
