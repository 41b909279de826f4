"""What a run of the tests leaves behind: the first CTest entry writes down the state of /dev/shm
(the entries beside the tests' root folder), of everything below that root, and of the home
folder (its entries and those of ~/.cache, and everything below ~/.keraxon, where drive C: and the
registry file of the library are by default); the last one compares and fails, naming each entry
that the run left there. The root itself, made by the tests, is removed when it is empty. Entries
that other runs of the suite (other builds' roots, kx-test-*) make beside it are theirs to check,
and the compiler cache (~/.cache/ccache), which the checks of the presets' compilation fill as
every build does, is not counted.

Usage: leftovers_check.py before|after STATE_FILE TEST_ROOT
"""
import json
import os
import sys


def entrades(carpeta):
    try:
        return sorted(os.listdir(carpeta))
    except OSError:
        return []


def arbre(carpeta):
    """Every path below the folder, with its size and modification time (files)."""
    vist = {}
    for dins, carpetes, fitxers in os.walk(carpeta):
        for nom in carpetes + fitxers:
            cami = os.path.join(dins, nom)
            try:
                st = os.lstat(cami)
            except OSError:
                continue
            clau = os.path.relpath(cami, carpeta)
            vist[clau] = None if nom in carpetes else [st.st_size, st.st_mtime_ns]
    return vist


def estat(arrel):
    home = os.path.expanduser("~")
    return {
        "shm": entrades("/dev/shm"),
        "root": arbre(arrel),
        "home": entrades(home),
        "cache": entrades(os.path.join(home, ".cache")),
        "keraxon": arbre(os.path.join(home, ".keraxon")),
    }


def compara(abans, despres, arrel):
    restes = []
    for nom in sorted(set(despres["shm"]) - set(abans["shm"])):
        if nom.startswith("kx-test-"):
            continue
        restes.append(os.path.join("/dev/shm", nom))
    # Only the top entries below the root: a folder left names what it holds.
    for clau in sorted(set(despres["root"]) - set(abans["root"])):
        if os.sep not in clau:
            restes.append(os.path.join(arrel, clau))
    home = os.path.expanduser("~")
    for nom in sorted(set(despres["home"]) - set(abans["home"]) - {".cache"}):
        restes.append(os.path.join(home, nom))
    for nom in sorted(set(despres["cache"]) - set(abans.get("cache", [])) - {"ccache"}):
        restes.append(os.path.join(home, ".cache", nom))
    # A ~/.keraxon made by the run is named above; one that was there already must not change.
    if ".keraxon" in abans["home"]:
        for clau, valor in sorted(despres["keraxon"].items()):
            if abans["keraxon"].get(clau, "absent") != valor:
                restes.append(os.path.join(home, ".keraxon", clau))
    return restes


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("before", "after"):
        sys.stderr.write("usage: leftovers_check.py before|after STATE_FILE TEST_ROOT\n")
        return 2
    que, fitxer, arrel = sys.argv[1:]
    if que == "before":
        with open(fitxer, "w") as f:
            json.dump(estat(arrel), f)
        return 0
    try:
        with open(fitxer) as f:
            abans = json.load(f)
    except (OSError, ValueError):
        print(f"no state written before the run ({fitxer})")
        return 1
    restes = compara(abans, estat(arrel), arrel)
    os.remove(fitxer)
    try:
        os.rmdir(arrel)
    except OSError:
        pass
    for r in restes:
        print(f"left by the run: {r}")
    return 1 if restes else 0


if __name__ == "__main__":
    sys.exit(main())
