"""Runs every script of tools/ and .ci/run with arguments it does not document, in a copy of what
they read (tools/, .ci/, the presets, the list of fuzz targets, a small message set in data/),
from an empty working folder and with an empty home: each must answer with a usage line on
standard error (and what was wrong, where the case says it), exit 2, and leave the copy, the
working folder and the home as they were: no folder made, no table written, no build configured,
nothing installed (the package commands and cmake are stand-ins that must not be called). Then
tools/add-message.sh, refused and accepted, leaves no lock file.

Usage: arguments_check.py SOURCE_FOLDER arguments|others   (the table of cases, or .ci/run's help
and the lock)
"""
import os
import shutil
import subprocess
import sys
import tempfile

import build_stand_ins
import package_stand_ins
from tree_state import estat

# The stand-ins that must not be called by a script refusing its arguments.
ORDRES_VIGILADES = ("dpkg-query", "apt-get", "cmake")

# Script, arguments, a text its standard error must hold besides the usage line (or None).
CASOS = [
    ("tools/check-preset-compiles.sh", ["nosuch", "scratch", "."], "no preset nosuch"),
    ("tools/check-preset-compiles.sh", ["release", "scratch", "(x"], "not a regular expression"),
    ("tools/check-preset-compiles.sh", ["release", "scratch"], None),
    ("tools/make-refsys-tables.py", ["--bogus"], None),
    ("tools/make-refsys-tables.py", ["a/b/c"], "no folder a/b/c"),
    ("tools/make-refsys-tables.py", ["x", "y"], None),
    ("tools/make-keyword-tables.py", ["--bogus"], None),
    ("tools/make-keyword-tables.py", ["a/b/c"], "no folder a/b/c"),
    ("tools/make-language-tables.py", ["--bogus"], None),
    ("tools/make-language-tables.py", ["a/b/c"], "no folder a/b/c"),
    ("tools/unity-check.sh", ["foo"], None),
    ("tools/check-layers.sh", ["foo"], None),
    ("tools/unit-cycles.py", ["--units", "--bogus"], None),
    ("tools/gen-ecw-epsg-tables.py", ["--bogus"], None),
    ("tools/build-release.sh", [], None),
    ("tools/build-release.sh", ["inst_kxr", "--bogus"], None),
    ("tools/fuzz.sh", ["10", "nosuch"], "unknown target: nosuch"),
    ("tools/fuzz.sh", ["soon"], None),
    ("tools/fuzz.sh", ["0"], None),
    ("tools/fuzz.sh", ["00", "ini"], None),
    ("tools/test.sh", ["foo"], None),
    ("tools/install-deps.sh", ["foo"], None),
    ("tools/install-deps.sh", ["build", "extra"], None),
    ("tools/library-unity-groups.sh", ["--bogus"], None),
    ("tools/add-message.sh", ["kx", "10001"], None),
    ("tools/progress.sh", ["foo"], None),
    ("tools/node-placement.sh", ["--bogus"], None),
    ("tools/node-placement.sh", ["1", "-5"], "LINES is a whole number from 1 to 10000, not '-5'"),
    ("tools/node-placement.sh", ["-1"], "SETS is a whole number"),
    ("tools/node-placement.sh", ["0"], "SETS is a whole number"),
    ("tools/node-placement.sh", ["1", "10001"], "LINES"),
    ("tools/node-placement.sh", ["--reduce", "1", "300", "0"], "PRECISION is a decimal number"),
    ("tools/node-placement.sh", ["1", "300", "1e-3"], "PRECISION is a decimal number"),
    ("tools/node-placement.sh", ["1", "300", "0.0015", "0"], "SIDE is a whole number"),
    ("tools/node-placement.sh", ["1", "300", "0.0015", "1000", "0"], "FIRST is a whole number"),
    ("tools/node-placement.sh", ["2", "300", "0.0015", "1000", "4294967295"], "seeds"),
    ("tools/node-placement.sh", ["1", "300", "0.0015", "1000", "1", "1"], None),
    (".ci/run", ["foo"], None),
]

# A message set of one message, in the five files of a set.
SET_MISSATGES = {"kx.DST": b"#define A 10000\r\n", "kx.STB": b'A, "a"\r\n', "kx.sus": b'A, "a"\r\n',
                 "kx.sca": b'A, "a"\r\n', "kx.ses": b'A, "a"\r\n'}


def canvis(abans, despres):
    return sorted(set(abans.items()) ^ set(despres.items()))[:3]


def fa_arbre(tmp, font):
    arbre = os.path.join(tmp, "arbre")
    shutil.copytree(os.path.join(font, "tools"), os.path.join(arbre, "tools"), symlinks=True)
    shutil.copytree(os.path.join(font, ".ci"), os.path.join(arbre, ".ci"), symlinks=True)
    os.makedirs(os.path.join(arbre, "fuzz"))
    shutil.copy(os.path.join(font, "fuzz", "CMakeLists.txt"), os.path.join(arbre, "fuzz"))
    shutil.copy(os.path.join(font, "CMakePresets.json"), arbre)
    os.makedirs(os.path.join(arbre, "data"))
    for nom, text in SET_MISSATGES.items():
        with open(os.path.join(arbre, "data", nom), "wb") as f:
            f.write(text)
    return arbre


def executa(cami, args, cwd, entorn):
    interpret = ["/usr/bin/python3"] if cami.endswith(".py") else ["bash"]
    return subprocess.run(interpret + [cami] + args, cwd=cwd, env=entorn, capture_output=True, text=True,
                          timeout=20)


def arguments(arbre, treball, casa, entorn, paquets, fallades):
    for script, args, text in CASOS:
        nom = f"{script} {' '.join(args)}"
        for ordre in ORDRES_VIGILADES:
            if os.path.exists(os.path.join(paquets, "asked", ordre)):
                os.remove(os.path.join(paquets, "asked", ordre))
        abans = (estat(arbre), estat(treball), estat(casa))
        try:
            r = executa(os.path.join(arbre, script), args, treball, entorn)
        except subprocess.TimeoutExpired:
            fallades.append(f"{nom}: still running after 20 s")
            continue
        if r.returncode != 2:
            fallades.append(f"{nom}: exit {r.returncode} instead of 2: {r.stderr.strip()[-300:]}")
        if "usage" not in r.stderr.lower() or "Traceback" in r.stderr:
            fallades.append(f"{nom}: no usage line on standard error: {r.stderr.strip()[-300:]}")
        if text and text not in r.stderr:
            fallades.append(f"{nom}: standard error does not say {text!r}: {r.stderr.strip()[-300:]}")
        despres = (estat(arbre), estat(treball), estat(casa))
        for lloc, a, d in zip(("copy", "working folder", "home"), abans, despres):
            if a != d:
                fallades.append(f"{nom}: changed the {lloc}: {canvis(a, d)}")
        for ordre in ORDRES_VIGILADES:
            if package_stand_ins.preguntat(paquets, ordre):
                fallades.append(f"{nom}: ran {ordre} {package_stand_ins.preguntat(paquets, ordre).strip()!r}")


def ajuda_ci(arbre, treball, entorn, fallades):
    """.ci/run answers --help and -h with its usage, exit 0, and starts nothing."""
    for opcio in ("--help", "-h"):
        abans = estat(arbre)
        r = executa(os.path.join(arbre, ".ci", "run"), [opcio], treball, entorn)
        if r.returncode != 0 or "bash .ci/run" not in r.stdout:
            fallades.append(f".ci/run {opcio}: exit {r.returncode}, output {r.stdout.strip()[-200:]!r}")
        if estat(arbre) != abans:
            fallades.append(f".ci/run {opcio}: changed the copy: {canvis(abans, estat(arbre))}")


def bloqueig(arbre, treball, entorn, fallades):
    """A message that is refused, then one that is added: neither leaves a lock file in data/."""
    script = os.path.join(arbre, "tools", "add-message.sh")
    dades = os.path.join(arbre, "data")
    abans = estat(dades)
    r = executa(script, ["kx", "10001", "A", "b", "b", "b"], treball, entorn)
    if r.returncode != 1 or "already defined" not in r.stderr or estat(dades) != abans:
        fallades.append(f"add-message.sh, a descriptor already defined: exit {r.returncode}, "
                        f"{r.stderr.strip()!r}, changes {canvis(abans, estat(dades))}")
    r = executa(script, ["kx", "10001", "B", "b", "b", "b"], treball, entorn)
    with open(os.path.join(dades, "kx.DST"), "rb") as f:
        definicions = f.read()
    if r.returncode != 0 or definicions != b"#define A 10000\r\n#define B 10001\r\n":
        fallades.append(f"add-message.sh, a new message: exit {r.returncode}, {r.stderr.strip()!r}, {definicions!r}")
    sobrants = sorted(set(os.listdir(dades)) - set(SET_MISSATGES))
    if sobrants:
        fallades.append(f"add-message.sh left {sobrants} in data/")


def main():
    font, part = sys.argv[1], sys.argv[2]
    fallades = []
    with tempfile.TemporaryDirectory() as tmp:
        arbre = fa_arbre(tmp, font)
        treball = os.path.join(tmp, "treball")
        casa = os.path.join(tmp, "casa")
        os.makedirs(treball)
        os.makedirs(casa)
        # The package commands and cmake are stand-ins that write down each call: none may come.
        paquets = os.path.join(tmp, "paquets")
        entorn = dict(os.environ, HOME=casa, XDG_CACHE_HOME=os.path.join(casa, ".cache"),
                      PATH=build_stand_ins.ordres(paquets))
        if part == "arguments":
            arguments(arbre, treball, casa, entorn, paquets, fallades)
        else:
            ajuda_ci(arbre, treball, entorn, fallades)
            bloqueig(arbre, treball, entorn, fallades)
    for f in fallades:
        print(f)
    return 1 if fallades else 0


if __name__ == "__main__":
    sys.exit(main())
