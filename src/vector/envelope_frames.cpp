// Envelopes computed rather than stored: the symbols of a point layer; and rectangles written as
// ".vec" text with their ".dvc" (one frame, or the frames of a list's members).
#include "docrel/vector_doc.h"
#include "general/file_lists.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/rel_names.h"
#include "vector/envelope_files.h"
#include "vector/envelope_files_intern.h"
#include "vector/layer_extents.h"
#include "vector/vec_files.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char SECCIO_COLOR_TEXT[] = "COLOR_TEXT";

// A symbol file's name as the keys hold it: trimmed and unquoted; empty when blank.
std::string NetejaNomSimbol(const char *text)
{
    // The copy takes the terminating zero along, so the in-place calls have a writable string.
    // Blanks go first so that they do not hide the quotes, and again afterwards for those that
    // were inside them: a value of blank, quote, blank, tree.img, quote becomes tree.img.
    std::vector<char> b(text, text + strlen(text) + 1);
    TreuBlancsExtrems(b.data());
    TreuCometesDobles(b.data());
    TreuBlancsExtrems(b.data());
    return EsCadenaEnBlanc(b.data()) ? std::string() : std::string(b.data());
}

// The size in cells of a symbol raster, from its ".rel". False when it has none.
bool MidaSimbol(const std::string &simbol, double *columnes, double *files)
{
    std::string rel = DonaNomFitxerRel(simbol.c_str(), nullptr, false);
    // Without a readable ".rel" the size is unknown and the caller gives up. A missing "columns"
    // or "rows" key reads as 0 instead and still counts as success, which shrinks the envelopes to
    // the points on that axis.
    if (rel.empty() || ComprovaAccesFitxer(rel.c_str(), 4) != 0) return false;
    *columnes = LlegeixLongINI(rel.c_str(), "OVERVIEW:ASPECTES_TECNICS", "columns", 0);
    *files = LlegeixLongINI(rel.c_str(), "OVERVIEW:ASPECTES_TECNICS", "rows", 0);
    return true;
}

// Returns null so that a caller can report and fail in one statement; the caller has by then set
// its names to null and its count to 0.
ENVOLUPANT *FormatIncorrecte(const char *cami)
{
    MostraErrorMissatge(msg_general::FormatIncorrecte_s, cami);
    return nullptr;
}

// The points of the layer's point file, or an empty vector after message 3 or 20.
bool LlegeixPunts(const char *cami, std::vector<PUNT_2D> &punts)
{
    FILE *f = ObreFitxer(cami, "rb");
    CAPCALERA_VECTOR cap;
    if (!f || LlegeixCapcaleraVector(f, ".pnt", &cap) != 0)
    {
        if (f) fclose(f);
        MostraErrorAmbTitol(FormataMissatge(msg_general::No_puc_obrir_s, cami).c_str(), cami);
        return false;
    }
    // The count comes from the file: it is checked against the file's size before allocating.
    int32_t mida = DonaMidaFitxerObert(f);
    // The header takes 48 bytes and each point 16, so 3 points need at least 96 bytes. The product
    // is made in 64 bits, where a 32-bit count cannot overflow it; a longer file is accepted.
    if (mida < 0 || static_cast<uint64_t>(mida) < 48 + 16 * static_cast<uint64_t>(cap.n_elements))
    {
        fclose(f);
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return false;
    }
    punts.resize(cap.n_elements);
    // The points are sought from the start of the file, so the position left by the header and
    // size calls does not matter.
    bool ok = fseek(f, 48, SEEK_SET) == 0;
    for (uint32_t k = 0; ok && k < cap.n_elements; k++)
    {
        unsigned char b[16];
        ok = fread(b, 1, sizeof b, f) == sizeof b;
        uint64_t u[2] = {0, 0};
        // Each double is stored little-endian. Going from byte 7 down to byte 0 shifts the last
        // byte into the top bits, which gives the same value whatever the byte order of the
        // machine.
        for (int c = 0; c < 2; c++)
            for (int i = 7; i >= 0; i--)
                u[c] = u[c] << 8 | b[8 * c + i];
        // Copying the bits turns the integer into a double without reading one type through a
        // pointer to another.
        memcpy(&punts[k].x, &u[0], 8);
        memcpy(&punts[k].y, &u[1], 8);
    }
    fclose(f);
    if (!ok) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
    return ok;
}
} // namespace

// Every point shares the one symbol file named in the layer's metadata, so its size is read once
// and each envelope is that size centred on a point. The pixel sizes are the map units that one
// symbol cell covers.
ENVOLUPANT *CreaEnvolupantsSimbolsPunts(const char *cami, char ***noms, uint32_t *n, double mida_pixel_x,
                                        double mida_pixel_y)
{
    // The names are cleared before the arguments are checked, so a caller that passed `noms` finds
    // null there after any failure.
    if (noms) *noms = nullptr;
    if (!cami || !noms || !n) return nullptr;
    *n = 0;
    std::string rel = DonaNomFitxerRel(cami, nullptr, true);
    char camp[512];
    std::string clau = std::string("TipusSimbols_") + "CampQueIndexaNomSimbol";
    LlegeixCadenaINI(SECCIO_COLOR_TEXT, clau.c_str(), "", camp, sizeof camp, rel.c_str());
    if (!EsCadenaEnBlanc(camp))
    {
        // Symbols per point are reached through the layer's attribute table, which only the
        // metadata reader opens; until it is part of the library this road says so and fails.
        MostraErrorFormat("%s\n -> %s", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), cami);
        return nullptr;
    }
    char fitxer[MIDA_CAMI];
    LlegeixCadenaINI(SECCIO_COLOR_TEXT, "FitxerSimbol", "", fitxer, sizeof fitxer, rel.c_str());
    std::string simbol = NetejaNomSimbol(fitxer);
    if (simbol.empty()) return FormatIncorrecte(cami);
    char resolt[2 * MIDA_CAMI];
    // The name may take up to half of the buffer; the other half leaves room for the layer's
    // folder when the relative path is resolved.
    CopiaCadenaLimitada(resolt, simbol.c_str(), MIDA_CAMI);
    std::string carpeta = DonaDirectoriDeCami(cami);
    const char *r = ResolCamiRelatiu(carpeta.c_str(), resolt, true);
    if (!r) return FormatIncorrecte(cami);
    simbol = r;
    uint32_t n_punts = DonaNombreElementsFitxerVectorial(cami);
    if (n_punts == ERROR_NOMBRE_ELEMENTS_VECTOR) return FormatIncorrecte(cami);
    double columnes, files;
    if (!MidaSimbol(simbol, &columnes, &files)) return FormatIncorrecte(cami);

    std::vector<PUNT_2D> punts;
    if (!LlegeixPunts(cami, punts)) return nullptr;
    // The two counts come from separate reads of the layer. Taking the smaller one keeps the loop
    // below within `punts`.
    n_punts = std::min<uint32_t>(n_punts, static_cast<uint32_t>(punts.size()));
    std::vector<ENVOLUPANT> envs(n_punts);
    std::vector<std::string> noms_simbols(n_punts, simbol);
    for (uint32_t k = 0; k < n_punts; k++)
    {
        const PUNT_2D &p = punts[k];
        // Half of the symbol goes to each side of the point: 20 columns with a pixel of 0.5 around
        // x = 100 give 100 - 20 * 0.5 * 0.5 = 95 and 105.
        envs[k] = {p.x - columnes * mida_pixel_x * 0.5, p.x + columnes * mida_pixel_x * 0.5,
                   p.y - files * mida_pixel_y * 0.5, p.y + files * mida_pixel_y * 0.5};
    }
    // All the names are the same, so the slot width is that name's length plus its terminating
    // zero.
    return kxenv::CreaResultats(envs, noms_simbols, simbol.size() + 1, noms, n);
}

int EscriuDocRectanglesVec(const char *cami, const ENVOLUPANT *env, const char *tipus_objecte,
                           const char *sistema_referencia, const char *unitats)
{
    if (!cami || !env) return 1;
    // Zeroed memory leaves the fields that are not set below at zero or as empty texts.
    DOC_VECTOR *doc = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
    if (!doc)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Null and empty texts both take the default.
    auto o = [](const char *text, const char *defecte) { return text && *text ? text : defecte; };
    CopiaCadenaLimitada(doc->id_type, "string", sizeof doc->id_type);
    doc->file_type = 2;
    CopiaCadenaLimitada(doc->object_type, o(tipus_objecte, "polygon"), sizeof doc->object_type);
    CopiaCadenaLimitada(doc->ref_system, o(sistema_referencia, "plane"), sizeof doc->ref_system);
    CopiaCadenaLimitada(doc->ref_units, o(unitats, "pixels"), sizeof doc->ref_units);
    doc->unit_dist = 1.0f;
    doc->min_X = env->MinX;
    doc->max_X = env->MaxX;
    doc->min_Y = env->MinY;
    doc->max_Y = env->MaxY;
    CopiaCadenaLimitada(doc->posn_error, "unknown", sizeof doc->posn_error);
    CopiaCadenaLimitada(doc->resolution, "unknown", sizeof doc->resolution);
    int r = EscriuDocVector(doc, cami, ".dvc");
    // The document is released before the result is looked at, so both exits leave nothing behind.
    AlliberaDocVector(doc);
    if (r != 0)
    {
        char base[MIDA_CAMI];
        CopiaCamiSenseExtensio(base, sizeof base, cami);
        MostraErrorMissatge(msg_general::No_puc_crear_s, (std::string(base) + ".dvc").c_str());
        return 1;
    }
    return 0;
}

namespace
{
// Opens the replacement of a ".vec" (message 51 when it cannot be created).
FILE *CreaVec(SUBSTITUCIO_FITXER *s, const char *cami)
{
    // An opened replacement has to be finished with ConfirmaVec on the same `s`.
    FILE *f = ObreSubstitucioFitxer(s, cami, "wt");
    if (!f) MostraErrorMissatge(msg_general::No_puc_crear_s, cami);
    return f;
}

bool ConfirmaVec(SUBSTITUCIO_FITXER *s, const char *cami)
{
    // This result is what tells the writers below that the output failed, as they do not look at
    // what fprintf returns.
    if (ConfirmaSubstitucioFitxer(s)) return true;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, cami);
    return false;
}
} // namespace

int EscriuRectanglesVec(const char *cami, const ENVOLUPANT *env, const char *etiqueta,
                        const char *tipus_objecte, const char *sistema_referencia, const char *unitats)
{
    if (!cami || !env) return 1;
    SUBSTITUCIO_FITXER s;
    FILE *f = CreaVec(&s, cami);
    if (!f) return 1;
    const ENVOLUPANT &e = *env;
    // Five vertices, the first repeated to close the ring, going up the left side first: an
    // envelope of 0 to 10 by 0 to 5 gives (0,0), (0,5), (10,5), (10,0), (0,0). The "0 0" line ends
    // the file.
    fprintf(f, "%s 5\n%f %f\n%f %f\n%f %f\n%f %f\n%f %f\n0 0\n", etiqueta ? etiqueta : "ENV", e.MinX, e.MinY,
            e.MinX, e.MaxY, e.MaxX, e.MaxY, e.MaxX, e.MinY, e.MinX, e.MinY);
    if (!ConfirmaVec(&s, cami)) return 1;
    // Written once the ".vec" is in place. A failure here shows its own message and does not
    // change the result.
    EscriuDocRectanglesVec(cami, env, tipus_objecte, sistema_referencia, unitats);
    return 0;
}

int EscriuEnvolupantsLlistaVec(const char *llista)
{
    if (!llista) return 1;
    size_t n = 0, mida_bloc = 0;
    LLISTA_CADENES_BLOC membres = LlegeixLlistaFitxersBloc(llista, &n, &mida_bloc);
    if (!membres)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, llista);
        return 1;
    }
    // Frees the member list on every return from here on, including those for an empty list or an
    // output that fails.
    struct ALLIBERA
    {
        LLISTA_CADENES_BLOC l;
        ~ALLIBERA() { AlliberaLlistaCadenesBloc(l); }
    } allibera{membres};
    // An empty list fails without a message and before any output is opened.
    if (n == 0) return 1;
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, llista);
    // A list "zones.txt" gives "zones_list.vec" in the same folder.
    std::string sortida = std::string(base) + "_list" + ".vec";
    SUBSTITUCIO_FITXER s;
    FILE *f = CreaVec(&s, sortida.c_str());
    if (!f) return 1;
    ENVOLUPANT unio;
    InicialitzaEnvolupantBuit(&unio);
    for (size_t i = 0; i < n; i++)
    {
        ENVOLUPANT e;
        // Reset for each member, so that the extents of the previous one do not carry over.
        InicialitzaEnvolupantBuit(&e);
        LlegeixEnvolupantCapa(&e, membres[i]);
        fprintf(f, "%s 5\n", membres[i]);
        // The ring goes along the bottom side first, the opposite direction to
        // EscriuRectanglesVec, and its label is the member's path as the list gives it.
        fprintf(f, "%f %f\n%f %f\n%f %f\n%f %f\n%f %f\n", e.MinX, e.MinY, e.MaxX, e.MinY, e.MaxX, e.MaxY,
                e.MinX, e.MaxY, e.MinX, e.MinY);
        AmpliaEnvolupantCapaAmbArc(&unio, &e);
    }
    fprintf(f, "0 0\n");
    if (!ConfirmaVec(&s, sortida.c_str())) return 1;
    // The ".dvc" describes the union of all the frames; the three nulls select its default texts.
    EscriuDocRectanglesVec(sortida.c_str(), &unio, nullptr, nullptr, nullptr);
    return 0;
}
