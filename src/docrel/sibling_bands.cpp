/*
 * Works out which data files belong to a ".rel" path. CercaFitxersBandesImatge derives the stem
 * and the data extension from the path, asks an existing raster ".rel" for its own list and, when
 * that gives nothing and the flags allow it, searches the folder by name pattern. Several ".img"
 * candidates then pass through AcceptaBandaImg, which compares their ".doc" files with one shared
 * REFERENCIA_BANDES, filled by the starting band or by the first readable candidate. When the
 * search has no candidates, the answer is the single name built from the stem.
 */
#include "docrel/sibling_bands.h"

#include "docrel/doc_utilities.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "general/units.h"
#include "img/raster_data_files.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "rel/rel_names.h"
#include "relformat/rel_versions.h"
#include "win32/codepages.h"
#include "win32/files.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Extensions outside this list lead straight to one file, without reading the ".rel" or searching
// the folder.
const char *const EXTENSIONS_RASTER[] = {".img", ".jpg", ".jpeg", ".png", ".jp2",  ".j2c",
                                         ".jpc", ".sid", ".ecw",  ".tif", ".tiff", ".gif"};

bool EsRaster(const char *ext)
{
    for (const char *e : EXTENSIONS_RASTER)
        if (KxIgualsSenseCas1252(ext, e)) return true;
    return false;
}

// The reference system (official form) and units of a ".doc"; false when either cannot be read.
bool LlegeixReferenciaDoc(const std::string &doc, char sistema[80], char unitats[66])
{
    if (ComprovaAccesFitxer(doc.c_str(), 4) != 0) return false;
    if (LlegeixClauDoc(doc.c_str(), "", "ref. system", sistema, 80, "", 1) != 0 ||
        LlegeixClauDoc(doc.c_str(), "", "ref. units", unitats, 66, "", 1) != 0)
        return false;
    // Both sides of a later comparison come through here, so the exact strcmp in AcceptaBandaImg
    // works on names already in one form.
    DonaIdGeodesOficial(sistema, 80, nullptr, 0);
    return true;
}

bool EsEntradaBanda(const DADES_CERCA_FITXER &d, const std::string &base)
{
    if (d.atributs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) return false;
    // The asterisk of the pattern also matches nothing: "orto*.img" finds "orto.img" itself, which
    // is the multiband name and not a band.
    return !KxIgualsSenseCas1252(d.nom, base);
}

std::vector<std::string> EntradesBanda(const std::string &patro, const std::string &base)
{
    std::vector<std::string> noms;
    DADES_CERCA_FITXER d;
    if (TrobaPrimerFitxer(patro.c_str(), &d) == 0)
    {
        do
            if (EsEntradaBanda(d, base)) noms.push_back(d.nom);
        while (TrobaSeguentFitxer(&d) == 0);
    }
    // The search is closed on both ways, also when the first look-up found nothing.
    TancaCercaFitxers(&d);
    return noms;
}

char (*UnFitxer(const std::string &nom, char (**fitxers)[MIDA_CAMI], uint32_t *n))[MIDA_CAMI]
{
    *fitxers = static_cast<char(*)[MIDA_CAMI]>(calloc(1, MIDA_CAMI));
    // As the look-ups of the files on the way: taken for a layer without files, the caller would
    // write its documentation without their dates.
    if (!*fitxers) throw std::bad_alloc();
    CopiaCadenaLimitada((*fitxers)[0], nom.c_str(), MIDA_CAMI);
    *n = 1;
    return *fitxers;
}

// The values that the bands must share. Until hi_es is true the texts hold nothing to compare
// with.
struct REFERENCIA_BANDES
{
    bool hi_es = false;
    char sistema[80] = "";
    char unitats[66] = "";
    std::string fitxer;
};

// A band that disagrees with the reference is left out, saying why when asked to: false.
bool Ignora(uint32_t flags, uint16_t missatge, const char *referencia, const char *propi,
            const char *fitxer_ref, const std::string &doc)
{
    if (flags & CERCA_BANDES_INFORMA)
        MostraInformacioFormat("%s.\n%s",
                               FormataMissatge(missatge, referencia, propi, fitxer_ref, doc).c_str(),
                               DonaTextMissatge(msg_general::Ignorat).c_str());
    // The constant result lets a caller reject the band and report it in one return statement.
    return false;
}

// Whether an ".img" band of several belongs with the reference; the first band with a readable
// ".doc" becomes the reference when there is none.
bool AcceptaBandaImg(const std::string &tija, const std::string &tija_referencia, REFERENCIA_BANDES *r,
                     uint32_t flags)
{
    // The band the search started from belongs by definition, even when its own ".doc" could not
    // be read.
    if (!tija_referencia.empty() && KxIgualsSenseCas1252(tija, tija_referencia)) return true;
    std::string doc = tija + ".doc";
    char sistema[80], unitats[66];
    // A band without a readable ".doc" is left out without a message, whatever the flags.
    if (!LlegeixReferenciaDoc(doc, sistema, unitats)) return false;
    // With no reference yet, the order in which the folder search returned the names decides which
    // band sets it.
    if (!r->hi_es)
    {
        r->hi_es = true;
        CopiaCadenaLimitada(r->sistema, sistema, sizeof r->sistema);
        CopiaCadenaLimitada(r->unitats, unitats, sizeof r->unitats);
        r->fitxer = doc;
        return true;
    }
    const char *fitxer_ref = r->fitxer.empty() ? "?" : r->fitxer.c_str();
    if (strcmp(sistema, r->sistema) != 0)
        return Ignora(flags, msg_general::Inconsistencia_sist_ref_fitxers, r->sistema, sistema, fitxer_ref,
                      doc);
    if (!SonUnitatsEquivalents(unitats, r->unitats))
        return Ignora(flags, msg_general::Inconsistencia_unitats_fitxers, r->unitats, unitats, fitxer_ref,
                      doc);
    return true;
}
} // namespace

char (*CercaFitxersBandesImatge(char *rel, const char **extensio, char (**fitxers)[MIDA_CAMI], uint32_t *n,
                                uint32_t flags))[MIDA_CAMI]
{
    *fitxers = nullptr;
    const char *ext = DonaExtensioDeFitxerRel(rel, true);
    if (extensio) *extensio = ext ? ext : "";
    // This return comes before the count is set, so the caller's count keeps its old value.
    if (!ext) return nullptr;
    *n = 0;
    std::string sense_ext = DonaCamiSenseExtensio(rel);
    // The last character of the extensionless path is the kind letter: with K as that letter,
    // "ortoK.rel" gives "ortoK" and then the stem "orto".
    std::string tija = sense_ext.empty() ? sense_ext : sense_ext.substr(0, sense_ext.size() - 1);
    std::string unic = tija + ext;
    if (!EsRaster(ext)) return UnFitxer(unic, fitxers, n);

    if (ComprovaAccesFitxer(rel, 0) == 0)
    {
        char(*noms)[MIDA_CAMI] = nullptr;
        uint32_t n_noms = 0;
        int r = DonaFitxersDadesREL(&noms, &n_noms, rel);
        // A result of 2 gives up with null and a count of zero instead of falling back to a
        // guessed name.
        if (r == 2) return nullptr;
        if (r == 0 && n_noms > 0)
        {
            *fitxers = noms;
            *n = n_noms;
            // The array passes to the caller as it is, so it must not be freed here.
            return noms;
        }
        free(noms);
    }
    if (!(flags & CERCA_BANDES_GERMANES) || EsREL4(rel)) return UnFitxer(unic, fitxers, n);

    bool es_img = KxIgualsSenseCas1252(ext, ".img");
    std::string tija_patro = tija, doc_referencia;
    if (flags & CERCA_BANDES_DES_DE_BANDA)
    {
        // An empty stem has no band character to drop, and pop_back on an empty string is
        // undefined.
        if (tija.empty()) return UnFitxer(unic, fitxers, n);
        if (es_img) doc_referencia = tija + ".doc";
        // Dropping the band character widens the pattern to the siblings: "orto1" becomes "orto",
        // searched as "orto*.img".
        tija_patro.pop_back();
    }
    std::string base = std::string(DonaNomFitxerDeCami(tija_patro.c_str())) + ext;
    std::vector<std::string> entrades = EntradesBanda(tija_patro + "*" + ext, base);
    if (entrades.empty()) return UnFitxer(unic, fitxers, n);
    *fitxers = static_cast<char(*)[MIDA_CAMI]>(calloc(entrades.size(), MIDA_CAMI));
    if (!*fitxers) throw std::bad_alloc();
    REFERENCIA_BANDES ref;
    std::string tija_referencia;
    if (!doc_referencia.empty())
    {
        tija_referencia = DonaCamiSenseExtensio(doc_referencia.c_str());
        if (LlegeixReferenciaDoc(doc_referencia, ref.sistema, ref.unitats))
        {
            ref.hi_es = true;
            ref.fitxer = doc_referencia;
        }
    }
    std::string carpeta = DonaDirectoriDeCami(rel);
    uint32_t desats = 0;
    // Other formats, and a lone ".img", have nothing to be checked against, so their ".doc" files
    // are not read.
    bool totes = !es_img || entrades.size() == 1;
    for (const std::string &e : entrades)
    {
        char resolt[MIDA_CAMI];
        CopiaCadenaLimitada(resolt, e.c_str(), sizeof resolt);
        if (!ResolCamiRelatiu(carpeta.c_str(), resolt, true)) continue;
        std::string cami = resolt;
        if (!totes)
        {
            std::string t = DonaCamiSenseExtensio(cami.c_str());
            if (!AcceptaBandaImg(t, tija_referencia, &ref, flags)) continue;
            cami = t + ".img";
        }
        // Slots are filled without gaps. If all candidates were rejected the caller gets a
        // non-null array with a count of zero, still to be freed.
        CopiaCadenaLimitada((*fitxers)[desats++], cami.c_str(), MIDA_CAMI);
    }
    *n = desats;
    if ((flags & CERCA_BANDES_DES_DE_BANDA) && desats > 1)
    {
        size_t llarg = strlen(rel);
        // Moves the kind letter, ".rel" and the terminator, 6 bytes, one place left: "orto1K.rel"
        // has length 10, so index 5 onwards goes to index 4 and gives "ortoK.rel".
        if (llarg > 5) memmove(rel + llarg - 6, rel + llarg - 5, 6);
    }
    return *fitxers;
}
