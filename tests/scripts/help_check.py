"""Runs every script of tools/ with --help and with -h in a copy of the folder, from an empty
working folder and with an empty home: each must print its usage and exit 0 within seconds, and
leave the copy, the working folder and the home exactly as they were (no build started, no table
written, no package installed)."""
import os
import shutil
import subprocess
import sys
import tempfile

from tree_state import estat


def main():
    eines = sys.argv[1]
    fallades = []
    with tempfile.TemporaryDirectory() as tmp:
        arbre = os.path.join(tmp, "arbre")
        shutil.copytree(eines, os.path.join(arbre, "tools"), symlinks=True)
        treball = os.path.join(tmp, "treball")
        casa = os.path.join(tmp, "casa")
        os.makedirs(treball)
        os.makedirs(casa)
        entorn = dict(os.environ, HOME=casa, XDG_CACHE_HOME=os.path.join(casa, ".cache"))
        scripts = sorted(n for n in os.listdir(eines) if n.endswith((".sh", ".py")))
        for nom in scripts:
            cami = os.path.join(arbre, "tools", nom)
            interpret = ["bash"] if nom.endswith(".sh") else ["/usr/bin/python3"]
            for opcio in ("--help", "-h"):
                abans = (estat(arbre), estat(treball), estat(casa))
                try:
                    r = subprocess.run(interpret + [cami, opcio], cwd=treball, env=entorn, capture_output=True,
                                       text=True, timeout=20)
                except subprocess.TimeoutExpired:
                    fallades.append(f"{nom} {opcio}: still running after 20 s")
                    continue
                if r.returncode != 0:
                    fallades.append(f"{nom} {opcio}: exit {r.returncode}: {r.stderr.strip()[-300:]}")
                if not r.stdout.strip():
                    fallades.append(f"{nom} {opcio}: no usage on standard output")
                despres = (estat(arbre), estat(treball), estat(casa))
                for lloc, a, d in zip(("tools folder", "working folder", "home"), abans, despres):
                    if a != d:
                        canvis = sorted(set(a.items()) ^ set(d.items()))
                        fallades.append(f"{nom} {opcio}: changed the {lloc}: {canvis[:3]}")
        print(f"{len(scripts)} scripts")
    for f in fallades:
        print(f)
    return 1 if fallades else 0


if __name__ == "__main__":
    sys.exit(main())
