"""The arguments of the scripts that write data tables: at most one existing output folder."""
import os
import sys


def comprova_arguments(ajuda):
    """Run by hand: `--help` prints `ajuda`; anything but one existing folder is a usage error
    (exit 2), before anything is written."""
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(ajuda)
        sys.exit(0)
    falta = None
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        falta = ""
    elif len(sys.argv) == 2 and not os.path.isdir(sys.argv[1]):
        falta = "no folder %s\n" % sys.argv[1]
    if falta is not None:
        sys.stderr.write("%susage: %s [OUTPUT_FOLDER]\n" % (falta, os.path.basename(sys.argv[0])))
        sys.exit(2)
