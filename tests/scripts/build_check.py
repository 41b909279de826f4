"""The scripts that build the release programs, in a tree of their own (build_stand_ins.py: a copy
of tools/, stand-ins for the package commands and for cmake, the real ninja).

- interrupt: Ctrl-C (SIGINT to the script's process group) while tools/build-release.sh,
  tools/demo.sh or tools/node-placement.sh builds: "Interrupted." on a line of its own after the
  progress line (standard error is a terminal), exit 130.
- home: with a HOME where nothing can be made (a file), tools/demo.sh builds without the compiler
  cache (the build's step compiles through ccache, as the real build does), says so, and runs the
  program; tools/install-deps.sh test, with that HOME or with HOME unset, says that the tests on
  the sample shapefiles will be skipped and how to give them a folder, and succeeds.

Usage: build_check.py TOOLS_FOLDER interrupt build-release|demo|node-placement
       build_check.py TOOLS_FOLDER home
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
from script_processes import acaba, buida_terminal, comprova_interrupcio

PROGRAMA = "#!/bin/sh\necho 'the program ran'\n"
PROGRAMES = {"kx_demo": ("apps/kx_demo/kx_demo", PROGRAMA),
             "node_placement": ("tools/node_placement/node_placement", PROGRAMA)}
ORDRES = {"build-release": ["tools/build-release.sh", "kx_demo"], "demo": ["tools/demo.sh"],
          "node-placement": ["tools/node-placement.sh"]}


def entorn_net(cami, **mes):
    """The environment of a run: the stand-ins first, no cache or samples folder of the user's."""
    entorn = dict(os.environ, PATH=cami, JOBS="1", **mes)
    for variable in ("XDG_CACHE_HOME", "CCACHE_DIR", "CCACHE_DISABLE", "KX_SAMPLES_DIR"):
        entorn.pop(variable, None)
    return entorn


def interromp(tmp, eines, que, fallades):
    """Ctrl-C while the build runs: exit 130, the word said on a line of its own."""
    arbre, cami = build_stand_ins.arbre(tmp, eines, PROGRAMES)
    fet = os.path.join(tmp, "building")
    casa = os.path.join(tmp, "casa")
    os.makedirs(casa)
    mestre, esclau = pty.openpty()
    with open(os.path.join(tmp, "stdout"), "w+b") as sortida:
        p = subprocess.Popen(["bash"] + ORDRES[que], cwd=arbre,
                             env=entorn_net(cami, HOME=casa, KX_PROVA_CONSTRUCCIO=fet),
                             stdin=subprocess.DEVNULL, stdout=sortida, stderr=esclau, start_new_session=True)
        os.close(esclau)
        error = b""
        try:
            limit = time.time() + 30
            while not os.path.exists(fet) and p.poll() is None and time.time() < limit:
                time.sleep(0.01)
            if not os.path.exists(fet):
                fallades.append(f"{que}: the build never started (exit {p.poll()})")
                return
            os.killpg(p.pid, signal.SIGINT)
            p.wait(timeout=30)
        finally:
            acaba(p, None)
            error += buida_terminal(mestre)
        sortida.seek(0)
        text = sortida.read().decode(errors="replace")
    error = error.decode(errors="replace").replace("\r\n", "\n")
    comprova_interrupcio(que, p.returncode, 130, text, error, fallades, una_vegada=True)


def casa_inservible(tmp, eines, fallades):
    arbre, cami = build_stand_ins.arbre(tmp, eines, PROGRAMES)
    # A file where HOME names a folder: nothing can be made below it, whoever runs the check.
    casa = os.path.join(tmp, "casa")
    with open(casa, "w"):
        pass
    if shutil.which("ccache", path=cami):
        r = subprocess.run(["bash", "tools/demo.sh"], cwd=arbre, env=entorn_net(cami, HOME=casa, KX_PROVA_CCACHE="1"),
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0 or r.stdout != "the program ran\n" or "== The compiler cache cannot be written" not in r.stderr:
            fallades.append(f"demo.sh, HOME a file: exit {r.returncode}, {r.stdout[-300:]!r}, {r.stderr[-600:]!r}")
    else:
        print("ccache is not installed: the build without a writable HOME is not checked")
    for nom, entorn in (("HOME a file", entorn_net(cami, HOME=casa)), ("HOME unset", entorn_net(cami))):
        entorn.pop("HOME", None) if nom == "HOME unset" else None
        r = subprocess.run(["bash", "tools/install-deps.sh", "test"], cwd=arbre, env=entorn, capture_output=True,
                           text=True, timeout=60)
        if r.returncode != 0 or "the tests on them will be skipped; KX_SAMPLES_DIR=FOLDER" not in r.stderr:
            fallades.append(f"install-deps.sh test, {nom}: exit {r.returncode}, {r.stderr[-600:]!r}")
    if package_stand_ins.preguntat(os.path.join(tmp, "paquets"), "apt-get"):
        fallades.append("install-deps.sh ran apt-get: " + package_stand_ins.preguntat(os.path.join(tmp, "paquets"),
                                                                                       "apt-get"))


def main():
    eines, que = sys.argv[1], sys.argv[2]
    fallades = []
    with tempfile.TemporaryDirectory() as tmp:
        if que == "interrupt":
            interromp(tmp, eines, sys.argv[3], fallades)
        else:
            casa_inservible(tmp, eines, fallades)
    for f in fallades:
        print(f)
    return 1 if fallades else 0


if __name__ == "__main__":
    sys.exit(main())
