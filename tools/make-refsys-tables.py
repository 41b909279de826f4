#!/usr/bin/python3
"""Writes the installed reference-system tables ("m_" files) of the suite with an independent DBF
writer (Debian's python3-dbf):

  m_geodes.dbf  reference systems          m_datum.dbf   datum groups
  m_pardtm.dbf  datum realisations         m_ellip.dbf   ellipsoids
  m_parprj.dbf  projection parameters      m_prj.dbf     projections
  m_idofic.dbf  official aliases           m_valprj.ini  parameter value sets

Usage: make-refsys-tables.py [OUTPUT_FOLDER]   (an existing folder; default: data/ beside this
script's folder)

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


def write_table(folder, name, spec, rows):
    path = os.path.join(folder, name)
    for p in (path, path[:-4] + ".dbt"):
        if os.path.exists(p):
            os.remove(p)
    table = dbf.Table(path, spec, codepage="cp1252", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    table.close()
    with open(path, "r+b") as f:
        f.seek(1)
        f.write(bytes([HEADER_DATE[0] - 1900, HEADER_DATE[1], HEADER_DATE[2]]))
        f.seek(29)
        f.write(bytes([0x58]))


# Ellipsoids: identifier, description, semi-major axis, inverse flattening (None: a sphere), source.
ELLIPSOIDS = [
    ("WGS 1984", "World Geodetic System 1984", 6378137.0, 298.257223563, "EPSG:7030"),
    ("GRS 1980", "Geodetic Reference System 1980", 6378137.0, 298.257222101, "EPSG:7019"),
    ("International 1924", "International 1924 (Hayford 1909)", 6378388.0, 297.0, "EPSG:7022"),
    ("Sphere 6371000", "Sphere of radius 6371000 m", 6371000.0, None, ""),
]

# Datum groups: identifier, description, ellipsoid.
DATUMS = [
    ("WGS 1984", "World Geodetic System 1984", "WGS 1984"),
    ("ETRS89", "European Terrestrial Reference System 1989", "GRS 1980"),
    ("ED50", "European Datum 1950", "International 1924"),
    ("Sphere", "Datum on a sphere", "Sphere 6371000"),
]

# Datum realisations and their shifts to the hub datum (WGS 1984) and back: translations in
# metres, rotations in arc-seconds (coordinate frame), scale in parts per million; None leaves a
# field blank.
SHIFT_FIELDS = ["DELTA_X", "DELTA_Y", "DELTA_Z", "OMEGA", "FI", "KAPPA", "ESCALAT", "S_DELTA_X", "S_DELTA_Y",
                "S_DELTA_Z"]
ED50_7P = (-89.5, -93.8, -123.1, -1.2, 0.0, 0.156, 1.2)
ED50_ICC = (-131.032, -100.251, -163.354, -1.2438, -0.0195, -1.1436, -9.39)


def reverse(p):
    return tuple(-v for v in p)


REALISATIONS = [
    # id, group, places, shift to hub (7), accuracies (3), reverse (7), reverse accuracies (3), satellites, source
    ("WGS 1984", "WGS 1984", "World", None, None, None, None, 0, ""),
    ("ETRS89", "ETRS89", "Europe", (0.0, 0.0, 0.0, None, None, None, None), (0.1, 0.1, 0.1),
     (0.0, 0.0, 0.0, None, None, None, None), (0.1, 0.1, 0.1), 0, ""),
    ("ED50", "ED50", "Western Europe (mean)", (-87.0, -98.0, -121.0, None, None, None, None), (3.0, 8.0, 5.0),
     (87.0, 98.0, 121.0, None, None, None, None), None, 85, ""),
    ("ED50-7P", "ED50", "Iberian peninsula", ED50_7P, (1.0, 1.0, 1.0), reverse(ED50_7P), (1.0, 1.0, 1.0), 0, ""),
    ("ED50-ICC", "ED50", "Catalonia", ED50_ICC, (0.5, 0.5, 0.5), reverse(ED50_ICC), (0.5, 0.5, 0.5), 0, ""),
    ("Sphere", "Sphere", "World", None, None, None, None, 0, ""),
]

# Projections: id, description, units, conformal, equivalent, equidistant, sphere variant, ellipsoid variant.
PROJECTIONS = [
    ("lat/long", "Geographic coordinates", "deg", "", "", "", True, True),
    ("Sinusoidal", "Sinusoidal", "m", "", "3", "1", True, False),
    ("Azimuthal_Equidistant", "Azimuthal equidistant", "m", "", "", "1", True, False),
    ("Lambert_Azimuthal_Equal_Area", "Lambert azimuthal equal-area", "m", "", "3", "", True, True),
    ("Lambert_Conformal_Conic", "Lambert conformal conic", "m", "3", "", "", True, True),
    ("UTM", "Universal Transverse Mercator", "m", "3", "", "", False, True),
    ("Cylindrical_Equidistant", "Cylindrical equidistant", "m", "", "", "1", True, False),
    ("Cylindrical_Equal_Area", "Cylindrical equal-area", "m", "", "3", "", True, True),
    ("Goode_Homolosine", "Goode homolosine", "m", "", "3", "", True, False),
    ("Mercator", "Mercator", "m", "3", "", "", True, True),
    ("Transverse_Mercator", "Transverse Mercator", "m", "3", "", "", False, True),
    ("Albers_Equal_Area_Conic", "Albers equal-area conic", "m", "", "3", "", True, False),
    ("Oblique_Mercator", "Oblique Mercator", "m", "3", "", "", False, True),
    ("Geostationary", "Normalized geostationary projection", "deg", "", "", "", False, True),
    ("Conic_Equidistant", "Equidistant conic", "m", "", "", "1", True, True),
]

# Parameters: name -> (description, units, ISO 19115 name).
PARAMETER_TEXTS = {
    "lambda_0": ("Longitude of the central meridian", "deg", "longitudeOfCentralMeridian"),
    "fi_0": ("Latitude of the origin", "deg", "latitudeOfProjectionOrigin"),
    "fi_1": ("First standard parallel", "deg", "standardParallel"),
    "fi_2": ("Second standard parallel", "deg", "standardParallel"),
    "fals_est": ("False easting", "m", "falseEasting"),
    "fals_nord": ("False northing", "m", "falseNorthing"),
    "c_tissot": ("Scale factor on the central meridian", "", "scaleFactorAtCentralMeridian"),
    "zone": ("Zone", "", "zone"),
    "hemisphere": ("Hemisphere", "", "southernHemisphere"),
    "interrup": ("Interruptions", "", ""),
    "lambda_c": ("Longitude of the projection centre", "deg", "longitudeOfProjectionCenter"),
    "azimuth_c": ("Azimuth of the central line", "deg", "obliqueLineAzimuth"),
    "k_0": ("Scale factor on the central line", "", "scaleFactorAtCenterLine"),
}

# Parameters of each projection, by position, with the default the table gives (None: blank).
PARAMETERS = {
    "Sinusoidal": [("lambda_0", None)],
    "Azimuthal_Equidistant": [("lambda_0", None), ("fi_1", None), ("fals_est", None), ("fals_nord", None)],
    "Lambert_Azimuthal_Equal_Area": [("lambda_0", None), ("fi_1", None), ("fals_est", None), ("fals_nord", None)],
    "Lambert_Conformal_Conic": [("lambda_0", None), ("fi_0", None), ("fi_1", None), ("fi_2", None),
                                ("fals_est", None), ("fals_nord", None)],
    "UTM": [("c_tissot", "0.9996"), ("zone", None), ("hemisphere", "N")],
    "Cylindrical_Equidistant": [("lambda_0", None), ("fi_1", None)],
    "Cylindrical_Equal_Area": [("lambda_0", None), ("fi_1", None), ("fals_est", None), ("fals_nord", None)],
    "Goode_Homolosine": [("interrup", "1")],
    "Mercator": [("lambda_0", None), ("fi_1", None), ("fals_est", None), ("fals_nord", None)],
    "Transverse_Mercator": [("lambda_0", None), ("fi_0", None), ("c_tissot", "1"), ("fals_est", None),
                            ("fals_nord", None)],
    "Albers_Equal_Area_Conic": [("lambda_0", None), ("fi_0", None), ("fi_1", None), ("fi_2", None),
                                ("fals_est", None), ("fals_nord", None)],
    "Oblique_Mercator": [("fi_0", None), ("lambda_c", None), ("azimuth_c", None), ("k_0", None),
                         ("fals_est", None), ("fals_nord", None)],
    "Geostationary": [("lambda_0", None)],
    "Conic_Equidistant": [("lambda_0", None), ("fi_0", None), ("fi_1", None), ("fi_2", None), ("fals_est", None),
                          ("fals_nord", None)],
}

# Parameter value sets of "valprj.ini": section -> (descriptor, source, values).
VALUE_SETS = {}
for zone in (28, 29, 30, 31):
    VALUE_SETS["UTM:%dN" % zone] = ("UTM zone %d north" % zone, "", {"zone": str(zone), "hemisphere": "N"})
VALUE_SETS["UTM:31S"] = ("UTM zone 31 south", "", {"zone": "31", "hemisphere": "S"})
VALUE_SETS["UTM:auto"] = ("UTM zone and hemisphere of the region", "", {"zone": "auto", "hemisphere": "auto"})
VALUE_SETS["Transverse_Mercator:3E"] = ("Central meridian 3 degrees east", "", {
    "lambda_0": "3", "fi_0": "0", "c_tissot": "0.9996", "fals_est": "500000", "fals_nord": "0"})
VALUE_SETS["Transverse_Mercator:9W-41N"] = ("Central meridian 9 degrees west, origin 41 degrees north", "", {
    "lambda_0": "-9", "fi_0": "41", "c_tissot": "1", "fals_est": "200000", "fals_nord": "300000"})
VALUE_SETS["Sinusoidal:0"] = ("Central meridian Greenwich", "", {"lambda_0": "0"})
VALUE_SETS["Azimuthal_Equidistant:N"] = ("North polar aspect", "", {
    "lambda_0": "0", "fi_1": "90", "fals_est": "0", "fals_nord": "0"})
VALUE_SETS["Lambert_Azimuthal_Equal_Area:Europe"] = ("Europe", "EPSG:3035", {
    "lambda_0": "10", "fi_1": "52", "fals_est": "4321000", "fals_nord": "3210000"})
VALUE_SETS["Lambert_Conformal_Conic:Europe"] = ("Europe", "EPSG:3034", {
    "lambda_0": "10", "fi_0": "52", "fi_1": "35", "fi_2": "65", "fals_est": "4000000", "fals_nord": "2800000"})
VALUE_SETS["Cylindrical_Equidistant:0"] = ("Equator standard", "", {"lambda_0": "0", "fi_1": "0"})
VALUE_SETS["Cylindrical_Equal_Area:30"] = ("Standard parallel 30 degrees", "", {
    "lambda_0": "0", "fi_1": "30", "fals_est": "0", "fals_nord": "0"})
VALUE_SETS["Goode_Homolosine:1"] = ("Interrupted", "", {"interrup": "1"})
VALUE_SETS["Mercator:0"] = ("Equator standard", "", {"lambda_0": "0", "fi_1": "0", "fals_est": "0",
                                                     "fals_nord": "0"})
VALUE_SETS["Albers_Equal_Area_Conic:America"] = ("North America", "", {
    "lambda_0": "-96", "fi_0": "23", "fi_1": "29.5", "fi_2": "45.5", "fals_est": "0", "fals_nord": "0"})
VALUE_SETS["Oblique_Mercator:Borneo"] = ("Borneo", "", {
    "fi_0": "4", "lambda_c": "115", "azimuth_c": "53.31582047", "k_0": "0.99984", "fals_est": "0",
    "fals_nord": "0"})
VALUE_SETS["Geostationary:0"] = ("Satellite over Greenwich", "", {"lambda_0": "0"})
VALUE_SETS["Conic_Equidistant:Iberia"] = ("Iberian peninsula", "", {
    "lambda_0": "-3", "fi_0": "40", "fi_1": "37", "fi_2": "43", "fals_est": "0", "fals_nord": "0"})

# Reference systems: id, description, projection, units (blank: the projection's), value set,
# datum realisation, alternative ellipsoid of the projection.
SYSTEMS = [
    ("lat/long-WGS84", "Geographic coordinates, WGS84", "lat/long", "deg", "", "WGS 1984", ""),
    ("lat/long-ETRS89", "Geographic coordinates, ETRS89", "lat/long", "deg", "", "ETRS89", ""),
    ("lat/long-ED50", "Geographic coordinates, ED50", "lat/long", "deg", "", "ED50-7P", ""),
    ("lat/long-Sphere", "Geographic coordinates on a sphere", "lat/long", "", "", "Sphere", ""),
]
for zone in (28, 29, 30, 31):
    SYSTEMS.append(("UTM-%dN-WGS84" % zone, "UTM zone %dN, WGS84" % zone, "UTM", "", "%dN" % zone, "WGS 1984", ""))
    SYSTEMS.append(("UTM-%dN-ETRS89" % zone, "UTM zone %dN, ETRS89" % zone, "UTM", "", "%dN" % zone, "ETRS89", ""))
SYSTEMS += [
    ("UTM-28N-ED50", "UTM zone 28N, ED50", "UTM", "", "28N", "ED50", ""),
    ("UTM-29N-ED50-PS", "UTM zone 29N, ED50 (Iberian peninsula)", "UTM", "", "29N", "ED50-7P", ""),
    ("UTM-30N-PS", "UTM zone 30N, ED50 (Iberian peninsula)", "UTM", "", "30N", "ED50-7P", ""),
    ("UTM-31N-ED50", "UTM zone 31N, ED50 (mean)", "UTM", "", "31N", "ED50", ""),
    ("UTM-31N-UB/ICC", "UTM zone 31N, ED50 (Catalonia)", "UTM", "", "31N", "ED50-ICC", ""),
    ("UTM-31S-WGS84", "UTM zone 31S, WGS84", "UTM", "", "31S", "WGS 1984", ""),
    ("UTM-auto-WGS84", "UTM, zone and hemisphere of the region, WGS84", "UTM", "", "auto", "WGS 1984", ""),
    ("UTM-31N-ETRS89-km", "UTM zone 31N, ETRS89, in kilometres", "UTM", "km", "31N", "ETRS89", ""),
    ("TM-3E-ETRS89", "Transverse Mercator 3E, ETRS89", "Transverse_Mercator", "", "3E", "ETRS89", ""),
    ("TM-9W-41N-ED50", "Transverse Mercator 9W 41N, ED50", "Transverse_Mercator", "", "9W-41N", "ED50-7P", ""),
    ("TM-3E-Sphere", "Transverse Mercator 3E on a sphere", "Transverse_Mercator", "", "3E", "Sphere", ""),
    ("Sinusoidal-Sphere", "Sinusoidal on a sphere", "Sinusoidal", "", "0", "Sphere", ""),
    ("Azimuthal_Equidistant-Sphere-N", "Azimuthal equidistant, north polar", "Azimuthal_Equidistant", "", "N",
     "Sphere", ""),
    ("Lambert_Azimuthal_Equal_Area-ETRS89", "Lambert azimuthal equal-area, Europe, ETRS89",
     "Lambert_Azimuthal_Equal_Area", "", "Europe", "ETRS89", ""),
    ("Lambert_Conformal_Conic-ETRS89", "Lambert conformal conic, Europe, ETRS89", "Lambert_Conformal_Conic", "",
     "Europe", "ETRS89", ""),
    ("Cylindrical_Equidistant-Sphere", "Cylindrical equidistant on a sphere", "Cylindrical_Equidistant", "", "0",
     "Sphere", ""),
    ("Cylindrical_Equal_Area-WGS84", "Cylindrical equal-area, WGS84", "Cylindrical_Equal_Area", "", "30",
     "WGS 1984", ""),
    ("Goode_Homolosine-Sphere", "Goode homolosine on a sphere", "Goode_Homolosine", "", "1", "Sphere", ""),
    ("Mercator-WGS84", "Mercator, WGS84", "Mercator", "", "0", "WGS 1984", ""),
    ("Mercator-WGS84-Sphere", "Mercator of WGS84 coordinates on a sphere", "Mercator", "", "0", "WGS 1984",
     "Sphere 6371000"),
    ("Albers_Equal_Area_Conic-Sphere", "Albers equal-area conic, North America, on a sphere",
     "Albers_Equal_Area_Conic", "", "America", "Sphere", ""),
    ("Oblique_Mercator-WGS84", "Oblique Mercator, Borneo, WGS84", "Oblique_Mercator", "", "Borneo", "WGS 1984", ""),
    ("Geostationary-WGS84", "Geostationary view, WGS84", "Geostationary", "", "0", "WGS 1984", ""),
    ("Conic_Equidistant-ED50", "Equidistant conic, Iberia, ED50", "Conic_Equidistant", "", "Iberia", "ED50-7P",
     ""),
]

# Official aliases: alias -> identifier.
ALIASES = [
    ("EPSG:4326", "lat/long-WGS84"),
    ("EPSG:4258", "lat/long-ETRS89"),
    ("EPSG:4230", "lat/long-ED50"),
    ("WGS84", "lat/long-WGS84"),
]
for zone in (28, 29, 30, 31):
    ALIASES.append(("EPSG:326%02d" % zone, "UTM-%dN-WGS84" % zone))
    ALIASES.append(("EPSG:258%02d" % zone, "UTM-%dN-ETRS89" % zone))
    ALIASES.append(("ETRS89-UTM%dN" % zone, "UTM-%dN-ETRS89" % zone))
ALIASES += [
    ("EPSG:23028", "UTM-28N-ED50"),
    ("EPSG:23029", "UTM-29N-ED50-PS"),
    ("EPSG:23030", "UTM-30N-PS"),
    ("EPSG:23031", "UTM-31N-ED50"),
    ("EPSG:32731", "UTM-31S-WGS84"),
    ("EPSG:3035", "Lambert_Azimuthal_Equal_Area-ETRS89"),
    ("EPSG:3034", "Lambert_Conformal_Conic-ETRS89"),
]


def num(v):
    return v if v is not None else None


def shift_row(p7, s3):
    p7 = p7 or (None,) * 7
    s3 = s3 or (None,) * 3
    return tuple(num(v) for v in p7) + tuple(num(v) for v in s3)


def write_valprj(folder):
    lines = []
    for section, (descriptor, source, values) in VALUE_SETS.items():
        lines.append("[%s]" % section)
        lines.append("descriptor=%s" % descriptor)
        if source:
            lines.append("SRC=%s" % source)
        for key, value in values.items():
            lines.append("%s=%s" % (key, value))
        lines.append("")
    with open(os.path.join(folder, "m_valprj.ini"), "wb") as f:
        f.write(("\r\n".join(lines)).encode("cp1252"))


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "data")

    write_table(folder, "m_ellip.dbf",
                "ID_ELLIP C(40); DESC_ELLIP C(100); SMAJORAXIS N(16,4); RECFLATT N(19,10); SRC C(40)",
                ELLIPSOIDS)
    write_table(folder, "m_datum.dbf", "ID_GRUP C(40); DESC_DATUM C(100); ID_ELLIP C(40)", DATUMS)

    shift = "; ".join("%s N(14,8)" % f for f in SHIFT_FIELDS)
    reverse_shift = "; ".join(
        "%s N(14,8)" % (("R" + f) if f.startswith("S_") else ("R_" + f)) for f in SHIFT_FIELDS)
    rows = []
    for (ident, group, places, p, s, rp, rs, sats, source) in REALISATIONS:
        rows.append((ident, group, places) + shift_row(p, s) + shift_row(rp, rs) + (sats, source))
    write_table(folder, "m_pardtm.dbf",
                "ID_DATUM C(40); ID_GRUP C(40); LLOCS C(100); %s; %s; N_SAT N(6,0); SRC C(40)"
                % (shift, reverse_shift), rows)

    write_table(folder, "m_prj.dbf",
                "ID_PRJ C(40); DESC_PRJ C(100); UNITATS C(20); CONFORME C(1); EQUIVALENT C(1); EQUIDISTAN C(1); "
                "ESFERICA L; ELLIPSDAL L", PROJECTIONS)

    rows = []
    for prj in [p[0] for p in PROJECTIONS]:
        for name, default in PARAMETERS.get(prj, []):
            description, units, iso = PARAMETER_TEXTS[name]
            rows.append((prj, name, description, default or "", units, iso))
    write_table(folder, "m_parprj.dbf",
                "ID_PRJ C(40); ID_PARPRJ C(40); DESCPARPRJ C(100); VALOR_DEF C(20); UNITATS C(20); "
                "N_ISO19115 C(60)", rows)

    rows = []
    for (ident, description, prj, units, valprj, datum, alt) in SYSTEMS:
        rows.append((ident, description, prj, units, valprj, datum, alt, False))
    write_table(folder, "m_geodes.dbf",
                "ID_GEODES C(40); DESCGEODES C(100); ID_PRJ C(40); UNITATS C(20); ID_VALPRJ C(40); "
                "ID_DATUM C(40); ID_ELL_ALT C(40); NOMESORTID L", rows)

    write_table(folder, "m_idofic.dbf", "PSIDGEODES C(40); ID_GEODES C(40)", ALIASES)
    write_valprj(folder)


if __name__ == "__main__":
    main()
