#!/usr/bin/python3
"""Writes the suite's keyword tables with an independent DBF writer (Debian's python3-dbf):

  m_kw.dbf      the suite's keyword thesaurus (identifiers up to 1000000)
  u_kw.dbf      an example user thesaurus (identifiers above 1000000), same structure
  m_kwttip.dbf  the keyword types

Usage: make-keyword-tables.py [OUTPUT_FOLDER]   (an existing folder; default: data/ beside this
script's folder)

Thesauri are sorted on their first field, ID_KEYWORD, a numeric field whose values are right-
aligned in its width: lookups search it as sorted. Tables are Windows-1252 (language driver
0x58) with a fixed header date, so that running the script again gives the same bytes.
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
THESAURUS_SPEC = "ID_KEYWORD N(10,0); ORIGEN N(2,0); KEYWORD_CA C(80); KEYWORD_ES C(80); KEYWORD_US C(80)"

# Identifier, origin (1, 2 or 4), Catalan, Spanish, English.
SUITE_KEYWORDS = [
    (1, 1, "Hidrografia", "Hidrografía", "Hydrography"),
    (2, 1, "Cobertes del sòl", "Cubiertas del suelo", "Land cover"),
    (3, 2, "Elevació", "Elevación", "Elevation"),
    (4, 2, "Ortoimatges", "Ortoimágenes", "Orthoimagery"),
    (5, 4, "Xarxes de transport", "Redes de transporte", "Transport networks"),
    (1000000, 1, "Límits administratius", "Límites administrativos", "Administrative units"),
]
USER_KEYWORDS = [
    (1000001, 0, "Vinyes", "Viñedos", "Vineyards"),
    (1000002, 0, "Boscos de ribera", "Bosques de ribera", "Riparian forests"),
]
# Identifier, Catalan, Spanish, English.
KEYWORD_TYPES = [
    (1, "Disciplina", "Disciplina", "Discipline"),
    (2, "Lloc", "Lugar", "Place"),
    (3, "Estrat", "Estrato", "Stratum"),
    (4, "Temporal", "Temporal", "Temporal"),
    (5, "Tema", "Tema", "Theme"),
]


def write_table(folder, name, spec, rows):
    path = os.path.join(folder, name)
    if os.path.exists(path):
        os.remove(path)
    table = dbf.Table(path, spec, codepage="cp1252", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for row in sorted(rows, key=lambda r: r[0]):
        table.append(row)
    table.close()
    with open(path, "r+b") as f:
        f.seek(1)
        f.write(bytes([HEADER_DATE[0] - 1900, HEADER_DATE[1], HEADER_DATE[2]]))
        f.seek(29)
        f.write(bytes([0x58]))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    write_table(folder, "m_kw.dbf", THESAURUS_SPEC, SUITE_KEYWORDS)
    write_table(folder, "u_kw.dbf", THESAURUS_SPEC, USER_KEYWORDS)
    write_table(folder, "m_kwttip.dbf", "ID_TIPUS N(4,0); TIPUS_CA C(40); TIPUS_ES C(40); TIPUS_US C(40)",
                KEYWORD_TYPES)


if __name__ == "__main__":
    main()
