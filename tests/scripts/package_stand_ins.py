"""Stand-ins for Debian's package commands, for the scripts run in a tree of their own: dpkg-query
answers that every package asked about is installed and apt-get refuses, so that nothing is
installed or fetched; both write down what they were asked, one line a call, in
FOLDER/../asked/<command>."""
import os

# dpkg-query -W -f=FORMAT PACKAGE...: every package installed, in the format asked for.
DPKG_QUERY = """#!/bin/sh
echo "$*" >>"$(dirname "$0")/../asked/dpkg-query"
format=
for a in "$@"; do
  case $a in
    -f=*) format=${a#-f=} ;;
    -*) ;;
    *) if [ "$format" = '${Status}' ]; then printf 'install ok installed'; else echo "$a install ok installed"; fi ;;
  esac
done
"""

APT_GET = """#!/bin/sh
echo "$*" >>"$(dirname "$0")/../asked/apt-get"
exit 1
"""


def prepara(carpeta):
    """Writes the stand-ins into FOLDER/bin; the PATH that finds them first."""
    ordres = os.path.join(carpeta, "bin")
    os.makedirs(ordres, exist_ok=True)
    os.makedirs(os.path.join(carpeta, "asked"), exist_ok=True)
    for nom, text in (("dpkg-query", DPKG_QUERY), ("apt-get", APT_GET)):
        cami = os.path.join(ordres, nom)
        with open(cami, "w") as f:
            f.write(text)
        os.chmod(cami, 0o755)
    return ordres + os.pathsep + os.environ["PATH"]


def preguntat(carpeta, ordre):
    """What the command was asked, one call a line ("" when it was not run)."""
    cami = os.path.join(carpeta, "asked", ordre)
    if not os.path.exists(cami):
        return ""
    with open(cami) as f:
        return f.read()
