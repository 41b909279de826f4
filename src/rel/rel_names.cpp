/*
 * Maps data files to the ".rel" files that describe them, and back. Forward, the extension selects
 * a suffix that is joined to the path without extension; for raster suffixes the candidate is then
 * checked against the files it documents, and the folder is searched when it does not document
 * this one. Backward, the hierarchy level stored in the ".rel" is consulted first and the last
 * letter of its name second. Forward results live in one static buffer that the next call
 * overwrites, so callers copy what they need to keep.
 */
#include "rel/rel_names.h"

#include "general/file_system.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_data_files.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/rel_kinds.h"
#include "win32/codepages.h"
#include "win32/files.h"
#include "win32/windows.h"

#include <cstdlib>
#include <cstring>
#include <string>

// These arrays are identified by address as well as by text: EsSufixCerca compares pointers, so
// the tables must refer to these constants and not to equal literals.
const char SUFIX_REL_PNT[] = "T.rel";
const char SUFIX_REL_ARC[] = "A.rel";
const char SUFIX_REL_NOD[] = "N.rel";
const char SUFIX_REL_POL[] = "P.rel";
const char SUFIX_REL_IMG[] = "I.rel";
const char SUFIX_REL_JPG[] = "J.rel";
const char SUFIX_REL_PNG[] = "G.rel";
const char SUFIX_REL_JP2[] = "2.rel";
const char SUFIX_REL_J2C[] = "C.rel";
const char SUFIX_REL_SID[] = "S.rel";
const char SUFIX_REL_ECW[] = "W.rel";
const char SUFIX_REL_TIFF[] = "F.rel";
const char SUFIX_REL_BMP[] = "B.rel";
const char SUFIX_REL_VEC[] = "V.rel";

namespace
{
// A row of the forward table. Several extensions may share a suffix, as "gif" and "img" do, so the
// way back needs its own table.
struct EXTENSIO_REL
{
    const char *extensio;
    const char *sufix;
    bool nomes_noms; // known to the name builders only
};

// In the order of the search of the name builders.
const EXTENSIO_REL EXTENSIONS[] = {
    {"img", SUFIX_REL_IMG, false},  {"gif", SUFIX_REL_IMG, false},  {"jpg", SUFIX_REL_JPG, false},
    {"jpeg", SUFIX_REL_JPG, false}, {"png", SUFIX_REL_PNG, false},  {"jp2", SUFIX_REL_JP2, false},
    {"j2c", SUFIX_REL_J2C, false},  {"jpc", SUFIX_REL_J2C, false},  {"sid", SUFIX_REL_SID, false},
    {"ecw", SUFIX_REL_ECW, false},  {"tif", SUFIX_REL_TIFF, false}, {"tiff", SUFIX_REL_TIFF, false},
    {"bmp", SUFIX_REL_BMP, true},   {"vec", SUFIX_REL_VEC, true},   {"pnt", SUFIX_REL_PNT, false},
    {"nod", SUFIX_REL_NOD, false},  {"arc", SUFIX_REL_ARC, false},  {"pol", SUFIX_REL_POL, false},
};

struct LLETRA_REL
{
    char lletra;
    const char *sufix;
    const char *extensio;
};

// The first row must stay 'T', because LletraDeRel returns LLETRES[0] for point layers made from a
// table. Each letter gives one extension, so a ".rel" made for a ".tif" leads back to ".tiff".
const LLETRA_REL LLETRES[] = {
    {'T', SUFIX_REL_PNT, ".pnt"}, {'A', SUFIX_REL_ARC, ".arc"}, {'N', SUFIX_REL_NOD, ".nod"},
    {'P', SUFIX_REL_POL, ".pol"}, {'I', SUFIX_REL_IMG, ".img"}, {'J', SUFIX_REL_JPG, ".jpg"},
    {'G', SUFIX_REL_PNG, ".png"}, {'2', SUFIX_REL_JP2, ".jp2"}, {'C', SUFIX_REL_J2C, ".j2c"},
    {'S', SUFIX_REL_SID, ".sid"}, {'W', SUFIX_REL_ECW, ".ecw"}, {'F', SUFIX_REL_TIFF, ".tiff"},
    {'B', SUFIX_REL_BMP, ".bmp"}, {'V', SUFIX_REL_VEC, ".vec"},
};

// The raster suffixes of the folder search, in search order.
const char *const SUFIXOS_CERCA[] = {SUFIX_REL_IMG, SUFIX_REL_JPG, SUFIX_REL_PNG, SUFIX_REL_JP2,
                                     SUFIX_REL_J2C, SUFIX_REL_SID, SUFIX_REL_ECW, SUFIX_REL_TIFF};

// Reaching this count of "I.rel" entries is enough to ask before a full listing.
const int MAX_REL_IMG_SENSE_PREGUNTA = 200;
// Total for the whole search, with the expected name included, and not a limit per suffix.
const int MAX_LLISTATS = 15;
const char SEPARADOR_LLISTA[] = "\r\n     - ";

// Filled with the expected name early in DonaNomFitxerRelAmbCerca, while `fitxer` is still to be
// read; a caller must therefore not pass this buffer back as `fitxer`.
char g_nom_rel[MIDA_CAMI];

bool IgualsSenseCas(const std::string &a, const std::string &b)
{
    return KxIgualsSenseCas1252(a, b);
}

// Accepts the extension with or without its point and in any case: ".JPG" loses the point and
// matches "jpg", giving "J.rel". Null or unknown extensions give null.
const EXTENSIO_REL *CercaExtensio(const char *extensio)
{
    if (!extensio) return nullptr;
    if (*extensio == '.') extensio++;
    for (const EXTENSIO_REL &e : EXTENSIONS)
        if (IgualsSenseCas(e.extensio, extensio)) return &e;
    return nullptr;
}

bool EsSufixCerca(const char *sufix)
{
    // Pointer comparison suffices because both tables hold the same SUFIX_REL constants.
    for (const char *s : SUFIXOS_CERCA)
        if (s == sufix) return true;
    return false;
}

bool Existeix(const std::string &cami)
{
    return ComprovaAccesFitxer(cami.c_str(), 0) == 0;
}

// Hidden, system and directory entries are neither counted nor opened as candidates.
bool EntradaComptable(const DADES_CERCA_FITXER &d)
{
    return !(d.atributs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY));
}

HWND PropietariPreguntes()
{
    return FINESTRA_PROPIETARIA ? FINESTRA_PROPIETARIA : GetActiveWindow();
}

// Yes/No, exclamation, "No" by default (and when boxes are silenced).
bool PreguntaSiNo(const std::string &text)
{
    return CaixaMissatge(PropietariPreguntes(), text.c_str(), TITOL_PROGRAMA,
                         MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDNO) == IDYES;
}

// Entries of the folder whose names end in "I.rel", up to the limit.
int CompteRelImg(const std::string &carpeta, int limit)
{
    DADES_CERCA_FITXER d{};
    std::string patro = carpeta + "*" + SUFIX_REL_IMG;
    int n = 0;
    // Stops as soon as the limit is reached, so a result equal to `limit` means that many or more.
    for (int r = TrobaPrimerFitxer(patro.c_str(), &d); r == 0 && n < limit; r = TrobaSeguentFitxer(&d))
        if (EntradaComptable(d)) n++;
    TancaCercaFitxers(&d);
    return n;
}

// Whether the ".rel" documents the data file by name (without regard to case); a GIF is
// documented by a ".rel" whose one file is its ".img" twin.
int DocumentaPerNom(const std::string &rel, const char *fitxer, bool es_gif, bool *documenta)
{
    *documenta = false;
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    // Only the answer 2 becomes an error here, which the caller reports as lack of memory; after
    // other answers the names received, if any, are compared.
    if (DonaFitxersDadesREL(&fitxers, &n, rel.c_str()) == 2) return 1;
    if (es_gif && n == 1)
    {
        size_t l = strlen(fitxers[0]);
        char ext[8];
        DonaExtensio(ext, sizeof ext, fitxers[0]);
        // Both extensions have three letters, so the name is changed in place: "roads.img" becomes
        // "roads.gif" and can then equal the GIF asked for.
        if (l >= 3 && strcmp(ext, "img") == 0) memcpy(fitxers[0] + l - 3, "gif", 3);
    }
    for (uint32_t i = 0; i < n && !*documenta; i++)
        *documenta = IgualsSenseCas(fitxers[i], fitxer);
    free(fitxers);
    return 0;
}

// Replaces the caller's text with a longer copy and frees the old one. The count grows only when
// the name was really added.
void AfegeixALlista(char **text_llista, int *n_llistats, const char *nom)
{
    if (!text_llista || !*text_llista) return;
    std::string t = std::string(*text_llista) + SEPARADOR_LLISTA + nom;
    char *nou = strdup(t.c_str());
    if (!nou) return; // the list stays as it was; the search goes on
    free(*text_llista);
    *text_llista = nou;
    (*n_llistats)++;
}

// The result buffer emptied, and the suffix with it.
char *SenseNom(const char **sufix)
{
    // Failure is told by an empty text and not by null, so callers test the first character.
    g_nom_rel[0] = '\0';
    if (sufix) *sufix = "";
    return g_nom_rel;
}
} // namespace

const char *DonaSufixRelDeExtensio(const char *extensio)
{
    const EXTENSIO_REL *e = CercaExtensio(extensio);
    // Rows marked nomes_noms are hidden here: "bmp" gives the empty text, although
    // DonaNomFitxerRel builds a "B.rel" name for it.
    return e && !e->nomes_noms ? e->sufix : "";
}

char *DonaNomFitxerRel(const char *fitxer, const char **sufix, bool mostra_error)
{
    return DonaNomFitxerRelAmbCerca(fitxer, sufix, mostra_error, 0);
}

// Called once per suffix with the same outputs, so `hi_ha_trobat`, `n_llistats` and the list
// accumulate. The flag is set but not cleared here; the caller must start it at false.
int CercaRelMultibandaEnDirectori(const char *carpeta, const char *sufix, const char *fitxer,
                                  const char *esperat, bool llista, char *trobat, bool *hi_ha_trobat,
                                  int *n_llistats, char **text_llista)
{
    std::string patro = std::string(carpeta) + "*" + sufix;
    DADES_CERCA_FITXER d{};
    char *nom = nullptr;
    int resultat = 0;
    for (int r = TrobaPrimerFitxer(patro.c_str(), &d); r == 0; r = TrobaSeguentFitxer(&d))
    {
        // The path buffer is allocated at the first entry, so a folder without matches needs none.
        if (!nom && !(nom = static_cast<char *>(malloc(MIDA_CAMI))))
        {
            resultat = 1;
            break;
        }
        // An entry named just "I.rel" has the suffix but no data name before it, so it is skipped.
        if (!EntradaComptable(d) || IgualsSenseCas(d.nom, sufix)) continue;
        const size_t n_carpeta = strlen(carpeta), n_nom = strlen(d.nom);
        // The sum must leave one byte for the terminator: with 260 bytes, 259 characters fit and
        // 260 are skipped.
        if (n_carpeta + n_nom >= MIDA_CAMI) continue;
        memcpy(nom, carpeta, n_carpeta);
        memcpy(nom + n_carpeta, d.nom, n_nom + 1);
        if (!EsFitxerDadesREL(fitxer, nom)) continue;
        *hi_ha_trobat = true;
        // With a list the walk goes on and each match overwrites the last, so the final match
        // stays in `trobat`; without one the first match ends it.
        CopiaCadenaLimitada(trobat, nom, MIDA_CAMI);
        if (!llista) break;
        // The caller has already listed the expected name if it documents the raster, so it must
        // not be counted twice.
        if (!IgualsSenseCas(nom, esperat))
        {
            AfegeixALlista(text_llista, n_llistats, nom);
            if (*n_llistats >= MAX_LLISTATS) break;
        }
    }
    TancaCercaFitxers(&d);
    free(nom);
    return resultat;
}

// The order of preference is the expected name if it documents the raster, then one found in the
// folder, then a new unique name if the expected file exists but describes other data, and last
// the expected name even though no such file exists.
char *DonaNomFitxerRelAmbCerca(const char *fitxer, const char **sufix_sortida, bool mostra_error,
                               unsigned opcions)
{
    if (!fitxer) return SenseNom(sufix_sortida);
    char extensio[8];
    DonaExtensio(extensio, 7, fitxer);
    const EXTENSIO_REL *e = CercaExtensio(extensio);
    if (!e)
    {
        if (mostra_error) MostraErrorMissatge(msg_general::No_REL_associat_extensio_s, fitxer);
        return SenseNom(sufix_sortida);
    }
    const char *sufix = e->sufix;
    if (sufix_sortida) *sufix_sortida = sufix;
    // For example "roads.jpg" gives "roadsJ.rel".
    const std::string esperat = std::string(DonaCamiSenseExtensio(fitxer)) + sufix;
    CopiaCadenaLimitada(g_nom_rel, esperat.c_str(), sizeof g_nom_rel);
    // Vector, "bmp" and "vec" names end here: the expected name is the answer, whether or not it
    // exists.
    if (!EsSufixCerca(sufix)) return g_nom_rel;

    // The folder of the data file, ending in its separator so that names join to it.
    std::string carpeta = DonaDirectoriDeCami(fitxer);
    // An empty folder stays empty, so the pattern is relative to the current directory. Nothing is
    // added after ':' because "C:" and "C:\" are different folders.
    if (!carpeta.empty() && carpeta.back() != '\\' && carpeta.back() != '/' && carpeta.back() != ':')
        carpeta += DonaSeparadorCami(fitxer, '\\');
    bool llista = opcions & CERCA_REL_LLISTA_TOTS;
    // Answering No does not cancel the search; it only drops the listing, so the first match is
    // enough.
    if (llista && CompteRelImg(carpeta, MAX_REL_IMG_SENSE_PREGUNTA) >= MAX_REL_IMG_SENSE_PREGUNTA)
    {
        std::string pregunta = FormataMissatge(msg_general::Hi_ha_mes_de_d_REL_directori_s,
                                               MAX_REL_IMG_SENSE_PREGUNTA, carpeta) +
                               " " + FormataMissatge(msg_general::Vols_cercar_tots_REL_capa_s, fitxer);
        if (!PreguntaSiNo(pregunta)) llista = false;
    }
    if (opcions & CERCA_REL_NOM_ESPERAT) return g_nom_rel;

    char *text_llista = nullptr;
    int n_llistats = 0;
    // Common exit for lack of memory. It also empties the suffix already handed out, so name and
    // suffix fail together; `text_llista` is null when there is no list.
    auto sense_memoria = [&]()
    {
        free(text_llista);
        MostraErrorMissatge(msg_general::No_mem_cerca_REL_multibanda_s, fitxer);
        return SenseNom(sufix_sortida);
    };
    if (llista)
    {
        std::string capcalera = FormataMissatge(msg_general::Trobats_diversos_REL_capa_s, fitxer) + ":\r\n";
        if (!(text_llista = strdup(capcalera.c_str()))) return sense_memoria();
    }

    const bool es_gif = IgualsSenseCas(extensio, "gif");
    const bool existeix_esperat = Existeix(esperat);
    bool documenta_esperat = false;
    if (existeix_esperat)
    {
        if (DocumentaPerNom(esperat, fitxer, es_gif, &documenta_esperat) != 0) return sense_memoria();
        if (documenta_esperat)
        {
            // g_nom_rel already holds the expected name, so the folder need not be walked.
            if (!llista) return g_nom_rel;
            AfegeixALlista(&text_llista, &n_llistats, esperat.c_str());
        }
    }

    char trobat[MIDA_CAMI] = "";
    bool hi_ha_trobat = false;
    // Suffixes are tried in table order and not starting with the raster's own: a ".png" may be
    // claimed by an "I.rel" before a "G.rel" is looked at.
    if (!documenta_esperat || llista)
        for (const char *s : SUFIXOS_CERCA)
        {
            if (hi_ha_trobat && !llista) break;
            if (CercaRelMultibandaEnDirectori(carpeta.c_str(), s, fitxer, esperat.c_str(), llista, trobat,
                                              &hi_ha_trobat, &n_llistats, &text_llista) != 0)
                return sense_memoria();
            if (llista && n_llistats >= MAX_LLISTATS) break;
        }

    std::string resultat = esperat;
    if (!documenta_esperat)
    {
        if (hi_ha_trobat)
            resultat = trobat;
        else if (existeix_esperat)
        {
            // The expected name documents other rasters: a new name beside the data file.
            std::string base = DonaNomFitxerDeCami(fitxer);
            base = DonaCamiSenseExtensio(base.c_str());
            char *nou = CreaNomFitxerUnic(carpeta.c_str(), base.c_str(), sufix, 4, 0);
            // No unique name could be made, so the call ends with the empty text; otherwise the
            // returned block is copied and freed here.
            if (!nou)
            {
                free(text_llista);
                return SenseNom(sufix_sortida);
            }
            resultat = nou;
            free(nou);
            std::string text = FormataMissatge(msg_general::REL_esperat_s_s_documenta_altres_suggerit_s,
                                               fitxer, DonaNomFitxerDeCami(esperat.c_str()), resultat);
            CaixaMissatge(PropietariPreguntes(), text.c_str(), TITOL_PROGRAMA, MB_OK | MB_ICONEXCLAMATION,
                          IDOK);
        }
    }
    CopiaCadenaLimitada(g_nom_rel, resultat.c_str(), sizeof g_nom_rel);

    // One listed name is the normal case. From two on the user must confirm, since several ".rel"
    // files claim the same raster.
    if (text_llista && n_llistats > 1)
    {
        std::string pregunta = text_llista;
        // The search stops at the limit without looking further, so the dots also appear when
        // exactly 15 exist.
        if (n_llistats >= MAX_LLISTATS) pregunta += std::string(SEPARADOR_LLISTA) + "...";
        pregunta += "\r\n\r\n" + FormataMissatge(msg_general::Situacio_inusual_REL_antics_s, resultat) + " " +
                    DonaTextMissatge(msg_general::Segur_q_vols_continuar);
        if (!PreguntaSiNo(pregunta))
        {
            // Answering No cancels the whole request: the chosen name is replaced by the empty
            // text.
            free(text_llista);
            return SenseNom(sufix_sortida);
        }
    }
    free(text_llista);
    return g_nom_rel;
}

namespace
{
// Finds the row for a ".rel", giving null both for a geodatabase layer and for an unknown letter.
// Only the second shows a message, and `geodatabase` tells them apart.
const LLETRA_REL *LletraDeRel(const char *rel, bool mostra_error, bool *geodatabase)
{
    *geodatabase = false;
    uint8_t fila = 0, nom = 0;
    // The stored level wins over the letter in the name; if it cannot be read or is not a layer,
    // the letter decides.
    if (rel && *rel && LlegeixNivellJerarquicREL(rel, &fila, &nom) == 0 && fila == NIVELL_JERARQUIC_CAPA)
    {
        if (nom == NOM_NIVELL_CAPA_FULL_PNT_DE_TAULA) return &LLETRES[0];
        if (nom == NOM_NIVELL_CAPA_FULL_DE_GEODATABASE)
        {
            *geodatabase = true;
            return nullptr;
        }
    }
    std::string sense = rel ? DonaCamiSenseExtensio(rel) : "";
    if (!sense.empty())
    {
        // The kind letter is the last character before the extension, in either case: "roadsa.rel"
        // gives 'A' and the arc row.
        unsigned char c = KxMajuscula1252(static_cast<unsigned char>(sense.back()));
        for (const LLETRA_REL &l : LLETRES)
            if (static_cast<unsigned char>(l.lletra) == c) return &l;
    }
    if (mostra_error) MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, rel ? rel : "");
    return nullptr;
}
} // namespace

const char *DonaSufixRelDeFitxerRel(const char *rel, bool mostra_error)
{
    bool geodatabase;
    const LLETRA_REL *l = LletraDeRel(rel, mostra_error, &geodatabase);
    return l ? l->sufix : nullptr;
}

const char *DonaExtensioDeFitxerRel(const char *rel, bool mostra_error)
{
    bool geodatabase;
    const LLETRA_REL *l = LletraDeRel(rel, mostra_error, &geodatabase);
    if (!l) return nullptr;
    // "C.rel" serves both "j2c" and "jpc", so the disk decides: for "roadsC.rel" the letter is
    // removed and "roads.j2c" is looked for. The 'C' row was reached through that last letter, so
    // there is a character to remove.
    if (l->lletra == 'C')
    {
        std::string sense = DonaCamiSenseExtensio(rel);
        sense.pop_back();
        return Existeix(sense + ".j2c") ? ".j2c" : ".jpc";
    }
    return l->extensio;
}

// `desti` must hold MIDA_CAMI bytes. It is written last, from a local copy of the name, so `nom`
// and `desti` may be the same buffer.
void ResolNomDesDeREL(char *desti, const char *nom, const char *rel)
{
    char carpeta[MIDA_CAMI];
    char cami[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    CopiaCadenaLimitada(cami, nom, sizeof cami);
    const char *resolt = ResolCamiRelatiu(carpeta, cami, true);
    CopiaCadenaLimitada(desti, resolt ? resolt : cami, MIDA_CAMI);
}
