#!/usr/bin/python3
"""Writes the language code tables of the suite with an independent DBF writer (Debian's
python3-dbf):

  language.dbf  languages by ID_LANG (ISO 639-2 bibliographic code), with 639_1 (the ISO 639-1
                code), NOM_CA, NOM_ES and NOM_US (the language's name in Catalan, Spanish and
                English) and COMU (true for the languages the suite itself speaks)
  lang_sin.dbf  SINONIM (a code met in metadata) and CANONIC (the code the suite uses for it)

Usage: make-language-tables.py [OUTPUT_FOLDER]   (an existing folder; default: data/ beside this
script's folder)

The rows are a small choice, not a full list: the three languages of the suite (Catalan,
Spanish, English) and the other languages of the Iberian Peninsula and of western Europe that
metadata of the suite's users name most (Aranese is written with the Occitan code), twelve in all,
stored out of alphabetical order as the suite's own rows are, so that readers must sort. The
synonyms are the forms in which metadata name the suite's three languages: the ISO 639-1 codes,
the codes in capitals, the terminological ISO 639-2 forms where they differ, language tags with a
region, and the languages' own names.

Tables are Windows-1252 (language driver 0x58) with a fixed header date, so that running the
script again gives the same bytes.
"""
import os
import sys

# The arguments first: they need no DBF writer. Run by hand it takes one existing folder at most;
# imported (the test fixtures), the importer's arguments are not its own.
if __name__ == "__main__":
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
    from table_script_arguments import comprova_arguments

    comprova_arguments(__doc__)

import dbf  # noqa: E402

HEADER_DATE = (2024, 1, 1)

# ID_LANG, 639_1, NOM_CA, NOM_ES, NOM_US, COMU
LANGUAGES = [
    ("cat", "ca", "Catal\u00e0", "Catal\u00e1n", "Catalan", True),
    ("spa", "es", "Castell\u00e0", "Castellano", "Spanish", True),
    ("eng", "en", "Angl\u00e8s", "Ingl\u00e9s", "English", True),
    ("fre", "fr", "Franc\u00e8s", "Franc\u00e9s", "French", False),
    ("ger", "de", "Alemany", "Alem\u00e1n", "German", False),
    ("ita", "it", "Itali\u00e0", "Italiano", "Italian", False),
    ("por", "pt", "Portugu\u00e8s", "Portugu\u00e9s", "Portuguese", False),
    ("baq", "eu", "Basc", "Vasco", "Basque", False),
    ("glg", "gl", "Gallec", "Gallego", "Galician", False),
    ("oci", "oc", "Occit\u00e0", "Occitano", "Occitan", False),
    ("dut", "nl", "Neerland\u00e8s", "Neerland\u00e9s", "Dutch", False),
    ("lat", "la", "Llat\u00ed", "Lat\u00edn", "Latin", False),
]

# SINONIM, CANONIC
SYNONYMS = [
    ("ca", "cat"),
    ("CA", "cat"),
    ("CAT", "cat"),
    ("ca-ES", "cat"),
    ("catala", "cat"),
    ("es", "spa"),
    ("ES", "spa"),
    ("SPA", "spa"),
    ("esp", "spa"),
    ("es-ES", "spa"),
    ("castellano", "spa"),
    ("en", "eng"),
    ("EN", "eng"),
    ("ENG", "eng"),
    ("en-GB", "eng"),
    ("en-US", "eng"),
    ("english", "eng"),
]


def write_table(folder, name, spec, rows, renames=()):
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    table = dbf.Table(path, spec, codepage="cp1252", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    table.close()
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        data[1:4] = bytes([HEADER_DATE[0] - 1900, HEADER_DATE[1], HEADER_DATE[2]])
        data[29] = 0x58
        # The writer accepts only names that begin with a letter: such fields are renamed in the
        # header's descriptors (11 bytes, NUL padded).
        for old, new in renames:
            for off in range(32, data.index(0x0D), 32):
                if data[off:off + 11].rstrip(b"\0") == old.encode("ascii"):
                    data[off:off + 11] = new.encode("ascii").ljust(11, b"\0")
        f.seek(0)
        f.write(data)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                   "..", "data")
    write_table(folder, "language.dbf",
                "ID_LANG C(3); X639_1 C(2); NOM_CA C(30); NOM_ES C(30); NOM_US C(30); COMU L",
                LANGUAGES, renames=[("X639_1", "639_1")])
    write_table(folder, "lang_sin.dbf", "SINONIM C(10); CANONIC C(3)", SYNONYMS)


if __name__ == "__main__":
    main()
