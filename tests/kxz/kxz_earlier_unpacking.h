// Packages of the three kinds unpacked over files of an earlier unpacking, for the walks that fail
// an operation's allocations or writes one at a time: a KXZ package (a map whose references the
// unpacking rewrites, a layer, an image, a text over an older one), a zip (a shapefile over older
// files, a folder member) and a ".kxzx" package.
#pragma once

#include "kxz/kxz_packages.h"
#include "kxz/kxz_zip.h"

#include "kxz/opc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace kxztest
{
enum TIPUS_PAQUET_ANTERIOR
{
    PAQUET_ANTERIOR_KXZ,
    PAQUET_ANTERIOR_ZIP,
    PAQUET_ANTERIOR_KXZX
};

// Writes the package of the kind given into `dir` (its sources in `dir`/font and `dir`/zip, which
// go) and the files of an earlier unpacking into `desti`; its path in `*paquet`. `*empaquetats`
// receives the members that an unpacking that failed may leave as they were packed, by their path
// below `dir`.
inline ::testing::AssertionResult PaquetSobreDesempaquetatAnterior(TIPUS_PAQUET_ANTERIOR tipus, const fs::path &dir,
                                                                   const fs::path &desti, fs::path *paquet,
                                                                   std::map<std::string, std::string> *empaquetats)
{
    const Bytes gran = Dades(DADES_TEXT, 40000);
    const std::string text_gran(gran.begin(), gran.end());
    if (tipus == PAQUET_ANTERIOR_KXZ)
    {
        EscriuFitxer(dir / "font/m.kxm",
                     std::string("[VECTOR_1]\r\nFitxer=..\\capes\\rius.arc\r\n[RASTER_1]\r\nFitxer=..\\img\\o.img\r\n"));
        EscriuFitxer(dir / "font/rius.arc", std::string("arc"));
        EscriuFitxer(dir / "font/o.img", gran);
        EscriuFitxer(dir / "font/a.txt", std::string("nou"));
        EscriuFitxer(desti / "docs/a.txt", std::string("vell"));
        EscriuFitxer(desti / "img/o.img", std::string("imatge vella"));
        *paquet = dir / "p.kxz";
        if (EscriuPaquet(*paquet, {{"mapes\\m.kxm", dir / "font/m.kxm", 2, 1},
                                   {"capes\\rius.arc", dir / "font/rius.arc", 2, 0},
                                   {"img\\o.img", dir / "font/o.img", 2, 0},
                                   {"docs\\a.txt", dir / "font/a.txt", 2, 0}}) != 0)
            return ::testing::AssertionFailure() << "package not written";
        // The map as packed: whole, but with its references not yet rewritten.
        (*empaquetats)[fs::relative(desti / "mapes/m.kxm", dir).string()] = Text(LlegeixFitxer(dir / "font/m.kxm"));
        fs::remove_all(dir / "font");
        return ::testing::AssertionSuccess();
    }
    EscriuFitxer(desti / "rius.dbf", std::string("vell"));
    if (tipus == PAQUET_ANTERIOR_ZIP)
    {
        EscriuFitxer(desti / "rius.shp", std::string("shp vell"));
        *paquet = dir / "capes.zip";
        return FesZipPython(*paquet,
                            {MEMBRE_ZIP{"rius.shp", text_gran}, MEMBRE_ZIP{"rius.dbf", "d1"}, Carpeta("v/"),
                             MEMBRE_ZIP{"v/camins.shp", "s2"}, MEMBRE_ZIP{"r/mdt.tif", "t1"}},
                            dir / "zip");
    }
    *paquet = dir / "p.kxzx";
    const std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"" TIPUS_RELACIO_ARREL_KXZX
                             "\" Target=\"mapes/m.kxm\"/>"
                             "</Relationships>\r\n";
    return FesZipPython(*paquet,
                        {MEMBRE_ZIP{"[Content_Types].xml", "<Types/>"}, MEMBRE_ZIP{"_rels/.rels", rels},
                         MEMBRE_ZIP{"rius.dbf", text_gran}, MEMBRE_ZIP{"mapes/m.kxm", "[KeraXon]\r\n"},
                         MEMBRE_ZIP{"kxzProps/core.xml", "<cp:coreProperties/>"}},
                        dir / "zip");
}
} // namespace kxztest
