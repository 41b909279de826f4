"""The state of a folder tree, compared before and after a script runs."""
import hashlib
import os


def estat(arrel):
    """Every file and folder below the root, with its bytes' digest and its modification time."""
    vist = {}
    for carpeta, carpetes, fitxers in os.walk(arrel):
        for nom in carpetes + fitxers:
            cami = os.path.join(carpeta, nom)
            st = os.lstat(cami)
            digest = ""
            if os.path.isfile(cami) and not os.path.islink(cami):
                with open(cami, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            vist[os.path.relpath(cami, arrel)] = (digest, st.st_mtime_ns)
    return vist
