/*
 * Converts between the cell-centre values of a world file and the outer edges of the image. A
 * table keyed by the image extension gives the names to look for and the one to write. Reading
 * finds the file, checks its six lines and shifts the centre by half a cell; writing makes the
 * opposite shift and goes through a replacement file. The names returned live in two static
 * buffers, one for reading and one for writing, so a read does not overwrite the name of the last
 * write.
 */
#include "rel/world_files.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// One image extension with its world file extensions: lectura is tried first, alternativa (if not
// null) when that file is not found, and a null escriptura means that no name is derived for
// writing.
struct EXTENSIO_MON
{
    const char *imatge;
    const char *lectura;
    const char *alternativa;
    const char *escriptura;
};

const EXTENSIO_MON EXTENSIONS[] = {{"gif", "GFW", nullptr, nullptr}, {"tif", "TFW", "TIFW", "TFW"},
                                   {"tiff", "TFW", "TIFW", "TFW"},   {"jpg", "JGW", "JPGW", "JGW"},
                                   {"jpeg", "JGW", "JPGW", "JGW"},   {"png", "PGW", nullptr, "PGW"},
                                   {"jp2", "J2W", nullptr, "J2W"},   {"j2c", "JCW", nullptr, "JCW"},
                                   {"sid", "SDW", nullptr, "SDW"},   {"bmp", "BPW", nullptr, "BPW"}};

char NOM_FITXER_MON_LLEGIT[MIDA_CAMI];
char NOM_FITXER_MON_ESCRIT[MIDA_CAMI];

const EXTENSIO_MON *ExtensioDe(const char *imatge)
{
    char ext[8];
    DonaExtensio(ext, 5, imatge);
    for (const EXTENSIO_MON &e : EXTENSIONS)
        if (KxIgualsSenseCas1252(ext, e.imatge)) return &e;
    return nullptr;
}

// A number of one line (a decimal comma accepted); false for anything else.
bool LlegeixNombreLinia(FILE *f, double *v)
{
    char linia[MIDA_CAMI + 1];
    if (!fgets(linia, sizeof linia, f)) return false;
    CanviaCaracter(linia, ',', '.');
    // The conversion also accepts "inf" and "nan", which isfinite turns away.
    return sscanf(linia, "%lf", v) == 1 && std::isfinite(*v);
}

// Fills valors with cell width, cell height as a positive number, and x and y of the centre of the
// upper-left cell, and only once all six lines have passed.
bool LlegeixMon(FILE *f, bool tiff, bool jpeg, double valors[4])
{
    char primera[MIDA_CAMI + 1];
    if (!fgets(primera, sizeof primera, f)) return false;
    // A TIFF image begins with "II" or "MM" and a JPEG with byte 0xFF, so such a start means image
    // data and not text. Without the cast a signed char would never equal 0xFF.
    if ((tiff && (primera[0] == 'M' || primera[0] == 'I')) ||
        (jpeg && static_cast<unsigned char>(primera[0]) == 0xFF))
        return false;
    CanviaCaracter(primera, ',', '.');
    double a, e, c, fy, gir;
    if (sscanf(primera, "%lf", &a) != 1 || !std::isfinite(a) || !(a > 0)) return false;
    // The rotation terms must be numbers, but their values are not kept.
    if (!LlegeixNombreLinia(f, &gir) || !LlegeixNombreLinia(f, &gir)) return false;
    if (!LlegeixNombreLinia(f, &e) || !(e < 0)) return false;
    if (!LlegeixNombreLinia(f, &c) || !LlegeixNombreLinia(f, &fy)) return false;
    valors[0] = a, valors[1] = -e, valors[2] = c, valors[3] = fy;
    return true;
}
} // namespace

const char *LlegeixFitxerMon(const char *imatge, int32_t columnes, int32_t files, double *min_x,
                             double *max_x, double *min_y, double *max_y, double *cella_x, double *cella_y,
                             uint8_t *sembla_geografic)
{
    double x0 = 0, x1 = columnes, y0 = 0, y1 = files, cx = 1.0, cy = 1.0;
    uint8_t geo = 0;
    // Called once with the pixel frame, so that every early return leaves the outputs set, and
    // again when the real values are known.
    auto desa = [&]()
    {
        if (min_x) *min_x = x0;
        if (max_x) *max_x = x1;
        if (min_y) *min_y = y0;
        if (max_y) *max_y = y1;
        if (cella_x) *cella_x = cx;
        if (cella_y) *cella_y = cy;
        if (sembla_geografic) *sembla_geografic = geo;
    };
    desa();
    const EXTENSIO_MON *e = imatge ? ExtensioDe(imatge) : nullptr;
    if (!e) return nullptr;
    std::string base = DonaCamiSenseExtensio(imatge);
    std::string nom = base + "." + e->lectura;
    if (ComprovaAccesFitxer(nom.c_str(), 0) != 0)
    {
        // The alternative replaces only a file that is not found; a first file that exists but is
        // not valid ends the read with null.
        if (!e->alternativa) return nullptr;
        nom = base + "." + e->alternativa;
        if (ComprovaAccesFitxer(nom.c_str(), 0) != 0) return nullptr;
    }
    FILE *f = ObreFitxer(nom.c_str(), "rt");
    if (!f) return nullptr;
    double valors[4];
    // The kind is taken from the letters of the table: "J2W" and "JCW" do not count as JPEG. A new
    // row beginning with T or JG would get these checks too.
    bool tiff = e->lectura[0] == 'T', jpeg = e->lectura[0] == 'J' && e->lectura[1] == 'G';
    bool bo = LlegeixMon(f, tiff, jpeg, valors);
    fclose(f);
    if (!bo) return nullptr;
    cx = valors[0];
    cy = valors[1];
    // With cells of 10, centre 500005, 4649995, 100 columns and 50 rows, x runs from 500000 to
    // 501000 and y from 4649500 to 4650000.
    x0 = valors[2] - cx / 2;
    if (columnes > 0) x1 = x0 + columnes * cx;
    y1 = valors[3] + cy / 2;
    if (files > 0) y0 = y1 - files * cy;
    // Judged by the extent alone: whatever its units, one that fits within 180 by 90 degrees
    // around zero gives 1.
    geo = (y0 >= -90 && y1 <= 90 && x0 >= -180 && x1 <= 180) ? 1 : 0;
    desa();
    CopiaCadenaLimitada(NOM_FITXER_MON_LLEGIT, nom.c_str(), sizeof NOM_FITXER_MON_LLEGIT);
    return NOM_FITXER_MON_LLEGIT;
}

// A given extension wins over the table, so even a GIF gets a name with one. For "map.tif", "wld"
// and ".wld" both give "map.wld", and null gives "map.TFW".
std::string DonaNomFitxerMon(const char *imatge, const char *extensio)
{
    if (!imatge) return std::string();
    std::string nom = DonaCamiSenseExtensio(imatge);
    if (extensio)
    {
        KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
        nom += (extensio[0] == '.' ? "" : ".") + std::string(extensio);
        KX_FI_SENSE_AVIS_RESTRICT
        return nom;
    }
    const EXTENSIO_MON *e = ExtensioDe(imatge);
    if (!e || !e->escriptura) return std::string();
    return nom + "." + e->escriptura;
}

const char *EscriuFitxerMon(const char *imatge, const char *extensio, double min_x, double max_y,
                            double cella_x, double cella_y)
{
    const std::string nom = DonaNomFitxerMon(imatge, extensio);
    if (nom.empty()) return nullptr;
    // Half a cell inwards from the corner gives the centre: corner 500000, 4650000 with cells of
    // 10 writes 500005 and 4649995. The rotation lines are constant zeros.
    std::string text =
        FormataText("%35.15f\n                  0.000000000000000\n                  0.000000000000000\n"
                    "%35.15f\n%35.15f\n%35.15f\n",
                    cella_x, -cella_y, min_x + cella_x / 2, max_y - cella_y / 2);
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom.c_str(), "wt");
    if (!f) return nullptr;
    // A short write skips the confirmation, and either failure discards the replacement.
    if (fwrite(text.data(), 1, text.size(), f) != text.size() || !ConfirmaSubstitucioFitxer(&s))
    {
        DescartaSubstitucioFitxer(&s);
        return nullptr;
    }
    CopiaCadenaLimitada(NOM_FITXER_MON_ESCRIT, nom.c_str(), sizeof NOM_FITXER_MON_ESCRIT);
    return NOM_FITXER_MON_ESCRIT;
}
