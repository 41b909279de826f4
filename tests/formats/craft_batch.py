"""The command line shared by the image scripts of these tests: one command from the arguments,
or with "batch FILE" the commands of FILE, one a line, their arguments separated by tabs (one
interpreter for them all)."""
import sys


def executa(ordre):
    if sys.argv[1] == "batch":
        for linia in open(sys.argv[2]).read().splitlines():
            if linia:
                ordre(linia.split("\t"))
    else:
        ordre(sys.argv[1:])
