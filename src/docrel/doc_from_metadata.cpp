/*
 * Carries metadata over to the old documentation: lineage and free text become comment lines,
 * finished records go to disk, and one band's extent becomes a world file. The comment builder
 * handles the free text first and then the lineage processes in their order, and each append
 * replaces the caller's comment only after it has succeeded. The record writers expect records
 * already built from the same metadata and report failures as DESA_MD_ masks. The world file
 * function reads the image's metadata itself and releases it before returning.
 */
#include "docrel/doc_from_metadata.h"

#include "docrel/doc_keys.h"
#include "docrel/doc_topology_lines.h"
#include "docrel/lineage.h"
#include "docrel/raster_doc.h"
#include "docrel/sibling_bands.h"
#include "docrel/vector_doc.h"
#include "general/dates.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "img/band_set_operations.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/world_files.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Longest piece of the text given that goes into one comment line.
constexpr size_t MAX_LINIA_TEXT_COMENTARI = 511;
// Longest history line; a line that reaches it ends in "...".
constexpr size_t MAX_LINIA_HISTORIA = 254;

// Rejects 0 and 9999. A process whose start and end years are both rejected adds nothing to the
// comment.
bool AnyDataUtil(int16_t any)
{
    return any != 0 && any != 9999;
}

// Null, empty and all-whitespace texts count as blank, so a date that formats to nothing produces
// neither a command line nor a history line.
bool EsBuit(const char *text)
{
    if (!text) return true;
    for (; *text; text++)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
    return true;
}

// A copy of the comment for an appender, which frees the text it is given when it fails: the
// comment itself then stays. Null after message 264.
char *CopiaComentari(const char *comentari)
{
    // A null comment becomes an allocated empty string, so the appender receives a block it can
    // reallocate or free.
    size_t n = comentari ? strlen(comentari) : 0;
    char *copia = static_cast<char *>(malloc(n + 1));
    if (!copia)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    if (n) memcpy(copia, comentari, n);
    copia[n] = '\0';
    return copia;
}

// Appends one line; false after message 264 (the comment keeps what it had).
bool AfegeixLinia(char **comentari, const char *linia)
{
    char *copia = CopiaComentari(*comentari);
    if (!copia) return false;
    char *nou = AfegeixLiniaComentariDoc(copia, linia);
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    // The old text is released only here, once `nou` holds it together with the new line. An
    // earlier return leaves the caller's pointer valid.
    free(*comentari);
    *comentari = nou;
    return true;
}

// The later of the entries of that name counts; 0 when there is none.
float ValorTolerancia(const PROCES_LLINATGE &proces, const char *nom)
{
    double valor = 0;
    // The loop goes on after a match, so with two "Precision" entries of 0.5 and 2 the result is
    // 2. The array is indexed without a null test, which the caller has to make.
    for (uint32_t i = 0; i < proces.nTolerancies; i++)
        if (KxIgualsSenseCas1252(proces.tolerancia[i].nom, nom)) valor = proces.tolerancia[i].valor;
    return static_cast<float>(valor);
}

// Works on a copy as AfegeixLinia does, so a failure leaves the comment as it was. The six
// tolerances are looked up by name, and one the process lacks is passed as 0.
bool AfegeixParametres(char **comentari, const PROCES_LLINATGE &proces)
{
    char *copia = CopiaComentari(*comentari);
    if (!copia) return false;
    char *nou = AfegeixParametresTopologiaDoc(
        copia, ValorTolerancia(proces, "Precision"), ValorTolerancia(proces, "Pseudogen"),
        ValorTolerancia(proces, "Arc snap"), ValorTolerancia(proces, "Undershoot"),
        ValorTolerancia(proces, "Node snap"), ValorTolerancia(proces, "Dangle"));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    free(*comentari);
    *comentari = nou;
    return true;
}
} // namespace

int AfegeixComentarisLlinatgeDoc(char **comentari, const char *text, const LLINATGE *llinatge)
{
    if (text)
    {
        const char *p = text;
        // Each line feed ends one comment line: "a\n\nb" gives three, the middle one with an empty
        // text, while a final line feed adds no empty line after it.
        while (*p)
        {
            const char *fi = strchr(p, '\n');
            size_t llarg = fi ? static_cast<size_t>(fi - p) : strlen(p);
            // A longer line goes on in the next one.
            size_t pres = llarg > MAX_LINIA_TEXT_COMENTARI ? MAX_LINIA_TEXT_COMENTARI : llarg;
            std::string linia(p, pres);
            // Text with CR LF line ends would otherwise leave a carriage return inside the comment
            // line.
            while (!linia.empty() && (linia.back() == '\r' || linia.back() == '\n'))
                linia.pop_back();
            if (!AfegeixLinia(comentari, linia.c_str())) return 1;
            p += pres;
            // The line feed is stepped over only when the whole line was taken. After a partial
            // piece `p` stays inside the same line and the loop continues from there.
            if (pres == llarg && fi) p++;
        }
    }
    if (!llinatge) return 0;
    const NIVELL_LLINATGE &nivell = llinatge->nivell;
    for (uint32_t i = 0; nivell.proces && i < nivell.nProcessos; i++)
    {
        const PROCES_LLINATGE &proces = nivell.proces[i];
        if (!proces.history || !proces.history[0]) continue;
        if (!AnyDataUtil(proces.date.inici.any) && !AnyDataUtil(proces.date.fi.any)) continue;
        // The parameters go in ahead of the command and history lines of the same process. Both
        // the count and the pointer are tested because ValorTolerancia relies on them.
        if (proces.nTolerancies > 0 && proces.tolerancia && !AfegeixParametres(comentari, proces)) return 1;
        char *data = nullptr;
        // Its failure shows the lack of memory.
        if (EscriuLlistaIntervalsDates(&data, 1, &proces.date, false) != 0) return 1;
        // Freed on every way out, memory running out while the lines are made included.
        const std::unique_ptr<char, void (*)(void *)> allibera(data, free);
        if (!EsBuit(data))
        {
            std::string linia = DonaTextMissatge(msg_general::Comanda) + " " + data + " :";
            if (!AfegeixLinia(comentari, linia.c_str())) return 1;
            std::string historia = std::string("   -> ") + proces.history;
            // The arrow takes 6 characters, so a history of 300 keeps its first 245 and ends in
            // three dots, 254 in all. One of 248 already reaches the limit and is shortened too.
            // The result stays under the 255 at which AfegeixLiniaComentariDoc makes its own cut.
            if (historia.size() >= MAX_LINIA_HISTORIA)
            {
                historia.resize(MAX_LINIA_HISTORIA);
                historia.replace(MAX_LINIA_HISTORIA - 3, 3, "...");
            }
            if (!AfegeixLinia(comentari, historia.c_str())) return 1;
        }
    }
    return 0;
}

// The band is found by comparing the image file with the files of the band set. Unusable metadata,
// a table that is not of bands or an image outside the set gives null and writes nothing.
const char *DesaFitxerMonDeBanda(const char *imatge, const char *sufix)
{
    if (!imatge || !imatge[0]) return nullptr;
    METADADES_CAPA *md = nullptr;
    uint32_t resultat = LlegeixMetaDades(imatge, &md, nullptr, LLEGEIX_MD_SENSE_DATES_NIVELL2);
    if ((resultat & MD_LLEGIDA_NO_USABLE) || !md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula)
    {
        AlliberaMetaDades(md);
        return nullptr;
    }
    const auto *conjunt = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    int32_t i = CercaBandaPerFitxer(conjunt, imatge, 0);
    if (i < 0)
    {
        AlliberaMetaDades(md);
        return nullptr;
    }
    const BANDA_RASTER &banda = conjunt->bandes[i];
    // The corner handed over is MinX with MaxY, the upper left of the band's own extent rather
    // than the layer's. `banda` points into `md`, so this has to run before the release.
    const char *nom =
        EscriuFitxerMon(imatge, sufix, banda.ambit.EXTENT.MinX, banda.ambit.EXTENT.MaxY, banda.CellX, banda.CellY);
    AlliberaMetaDades(md);
    return nom;
}

// `d` needs one element per band, in band order. The first failure ends the loop, and the files of
// earlier bands stay written. With no band set nothing is written and the result is 0.
uint32_t EscriuDocsRasterMD(const METADADES_CAPA *md, DOC_RASTER *d)
{
    const auto *c = md->TaulaBD.tipus == TAULA_BD_BANDES
                        ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)
                        : nullptr;
    for (uint32_t i = 0; c && i < c->n_bandes; i++)
    {
        const char *f = c->bandes[i].NomFitxer;
        if (EscriuDocRaster(&d[i], f ? f : "") != 0) return DESA_MD_ERROR_ESCRIPTURA;
    }
    return 0;
}

// The documentation goes to the first file the search returns. With no file found the mask
// combines two bits and nothing is written.
uint32_t EscriuDocVectorMD(const char *rel, DOC_VECTOR *doc)
{
    char cami[MIDA_CAMI];
    snprintf(cami, sizeof cami, "%s", rel);
    const char *extensio = nullptr;
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    CercaFitxersBandesImatge(cami, &extensio, &fitxers, &n, 0);
    uint32_t mascara = 0;
    if (!fitxers || n == 0)
        mascara = DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT;
    else if (EscriuDocVector(doc, fitxers[0], extensio) != 0)
        mascara = DESA_MD_ERROR_ESCRIPTURA;
    // Reached from all three outcomes; freeing a null list does nothing.
    free(fitxers);
    return mascara;
}
