#!/usr/bin/python3
"""Writes the fixture tables of the reference-system tests from the shipped definitions
(tools/make-refsys-tables.py), with Debian's python3-dbf:

  proves/   a complete master set ("m_" files) with deliberate faults and a few extra systems
  usuari/   user files ("u_" files) that add to and collide with the master set

Run it from anywhere; it writes beside itself.
"""
import copy
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))

spec = importlib.util.spec_from_file_location("refsys_tables", os.path.join(TOP, "tools", "make-refsys-tables.py"))
m = importlib.util.module_from_spec(spec)
spec.loader.exec_module(m)


def write_master_set(folder):
    os.makedirs(folder, exist_ok=True)
    saved = {name: copy.deepcopy(getattr(m, name)) for name in
             ("ELLIPSOIDS", "DATUMS", "REALISATIONS", "PARAMETERS", "SYSTEMS", "ALIASES", "VALUE_SETS")}

    m.ELLIPSOIDS += [
        ("No axis", "Ellipsoid without a semi-major axis", None, 300.0, ""),
        ("Axis only", "Ellipsoid without a flattening", 6400000.0, None, ""),
    ]
    m.DATUMS += [
        ("G-NoAxis", "Group on an ellipsoid without axis", "No axis"),
        ("G-AxisOnly", "Group on an ellipsoid without flattening", "Axis only"),
        ("G-Missing", "Group on an ellipsoid the table lacks", "Nowhere 2000"),
    ]
    m.REALISATIONS += [
        ("D-NoAxis", "G-NoAxis", "Nowhere", None, None, None, None, 0, ""),
        ("D-AxisOnly", "G-AxisOnly", "Nowhere", None, None, None, None, 0, ""),
        ("D-Missing", "G-Missing", "Nowhere", None, None, None, None, 0, ""),
        ("D-STB", "ED50", "STB#1583", (1.0, 2.0, 3.0, None, None, None, None), None,
         (-1.0, -2.0, -3.0, None, None, None, None), None, 7, "Fixture"),
    ]
    # Transverse Mercator: a row for a parameter it lacks and none for fals_nord; UTM: a default
    # that is not a number; no rows at all for Mercator.
    m.PARAMETERS["Transverse_Mercator"] = [("lambda_0", None), ("fi_0", None), ("c_tissot", "1"),
                                           ("fals_est", None), ("k_extra", None)]
    m.PARAMETER_TEXTS["k_extra"] = ("Not a parameter of the projection", "", "")
    m.PARAMETERS["UTM"] = [("c_tissot", "x0.9"), ("zone", None), ("hemisphere", "N")]
    del m.PARAMETERS["Mercator"]
    m.SYSTEMS += [
        ("DUP-SYS", "First of two rows", "lat/long", "deg", "", "WGS 1984", ""),
        ("DUP-SYS", "Second of two rows", "lat/long", "deg", "", "WGS 1984", ""),
        ("NoPrj", "System without projection", "", "", "", "WGS 1984", ""),
        ("BadPrj", "System of an unknown projection", "Foo", "", "", "WGS 1984", ""),
        ("Ellip-NoAxis", "Ellipsoid without axis", "lat/long", "deg", "", "D-NoAxis", ""),
        ("Ellip-AxisOnly", "Ellipsoid without flattening", "lat/long", "deg", "", "D-AxisOnly", ""),
        ("Ellip-Missing", "Ellipsoid the table lacks", "lat/long", "deg", "", "D-Missing", ""),
        ("Datum-STB", "STB#1585", "lat/long", "deg", "", "D-STB", ""),
        ("UTM-lower", "Projection name in lower case", "utm", "", "31S", "WGS 1984", ""),
        ("UTM-31N-ED50-km", "UTM zone 31N, ED50, in kilometres", "UTM", "km", "31N", "ED50", ""),
        ("TM-3E-WGS84-GRS80", "Transverse Mercator 3E of WGS84 on GRS80", "Transverse_Mercator", "", "3E",
         "WGS 1984", "GRS 1980"),
        ("Mercator-NoRows", "Mercator without parameter rows", "Mercator", "", "0", "WGS 1984", ""),
    ]
    m.ALIASES += [("DUP:1", "DUP-SYS")]
    m.main.__globals__["sys"].argv = ["make-refsys-tables.py", folder]
    m.main()
    for name, value in saved.items():
        setattr(m, name, value)


def write_user_set(folder):
    import dbf
    os.makedirs(folder, exist_ok=True)
    m.write_table(folder, "u_geodes.dbf",
                  "ID_GEODES C(40); DESCGEODES C(100); ID_PRJ C(40); UNITATS C(20); ID_VALPRJ C(40); "
                  "ID_DATUM C(40); ID_ELL_ALT C(40); NOMESORTID L",
                  [("UTM-31N-ETRS89", "User copy of a master system", "UTM", "", "30N", "ETRS89", "", False),
                   ("USER-TM", "User transverse Mercator", "Transverse_Mercator", "", "U1", "U-DATUM", "", False),
                   ("DUP-SYS", "User row of an ambiguous key", "lat/long", "deg", "", "WGS 1984", "", False),
                   ("USER-NOUNITS", "User system without units", "Transverse_Mercator", "", "U1", "ETRS89", "",
                    False)])
    m.write_table(folder, "u_datum.dbf", "ID_GRUP C(40); DESC_DATUM C(100); ID_ELLIP C(40)",
                  [("U-GROUP", "User datum group", "U-Ellip")])
    shift = "; ".join("%s N(14,8)" % f for f in m.SHIFT_FIELDS)
    m.write_table(folder, "u_pardtm.dbf", "ID_DATUM C(40); ID_GRUP C(40); LLOCS C(100); %s; N_SAT N(6,0)" % shift,
                  [("U-DATUM", "U-GROUP", "User places", 10.0, 20.0, 30.0, None, None, None, None, None, None,
                    None, 3)])
    m.write_table(folder, "u_ellip.dbf", "ID_ELLIP C(40); DESC_ELLIP C(100); SMAJORAXIS N(16,4); RECFLATT N(19,10)",
                  [("U-Ellip", "User ellipsoid", 6378000.0, 300.0)])
    m.write_table(folder, "u_idofic.dbf", "PSIDGEODES C(40); ID_GEODES C(40)", [("USR:1", "USER-TM")])
    with open(os.path.join(folder, "u_valprj.ini"), "wb") as f:
        f.write(b"[Transverse_Mercator:U1]\r\ndescriptor=User value set\r\nlambda_0=1.5\r\nfi_0=0\r\n"
                b"c_tissot=0.9999\r\nfals_est=100000\r\nfals_nord=0\r\n\r\n"
                b"[UTM:31N]\r\nzone=30\r\n")


if __name__ == "__main__":
    write_master_set(os.path.join(HERE, "proves"))
    write_user_set(os.path.join(HERE, "usuari"))
