/*
 * Finds the arc file recorded for a polygon file, and records it. Reading cuts the path to its
 * stem and lets the version of the "P.rel" beside it choose between the INI key and the ".dvp"
 * document; both ways then share the handling of the extension and the resolution against the
 * polygon file's folder. Writing touches only the ".rel".
 */
#include "rel/polygon_arc_source.h"

#include "docrel/doc_utilities.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_versions.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char SECCIO_ASPECTES_TECNICS[] = "OVERVIEW:ASPECTES_TECNICS";
const char CLAU_FONT_ARCS[] = "ArcSource";
const char CLAU_DOC_FONT_ARCS[] = "ARC source";
} // namespace

char *DonaFitxerArcsDePoligons(char *desti, const char *poligons)
{
    // Emptied first, so that each early return below gives an empty text.
    desti[0] = '\0';
    if (!poligons || !*poligons) return desti;
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, poligons)) return desti;
    char ext[MIDA_CAMI];
    bool te_extensio = *DonaExtensio(ext, sizeof ext, absolut) != '\0';
    std::string tronc = DonaCamiSenseExtensio(absolut);
    std::string rel = tronc + "P.rel";
    char valor[MIDA_CAMI] = "";
    // A version that could not be read (reported) names no file: no other file is asked.
    const int rel4 = EstatVersMetaDadesAlmenys4(rel.c_str());
    if (rel4 < 0) return desti;
    if (rel4)
    {
        std::string llegit;
        const LECTURA_INI r = LlegeixValorINI(SECCIO_ASPECTES_TECNICS, CLAU_FONT_ARCS, &llegit, rel.c_str());
        // Only a failed read leaves without a message from here; a blank text is told below.
        if (r == LECTURA_INI_FALLIDA) return desti;
        CopiaCadenaLimitada(valor, llegit.c_str(), sizeof valor);
        if (EsCadenaEnBlanc(valor))
        {
            MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "", CLAU_FONT_ARCS,
                                SECCIO_ASPECTES_TECNICS, rel);
            return desti;
        }
    }
    else
    {
        std::string dvp = tronc + ".dvp";
        // A documentation file that cannot be opened is reported by the reader.
        int r = LlegeixClauDoc(tronc.c_str(), ".dvp", CLAU_DOC_FONT_ARCS, valor, sizeof valor, absolut, 1);
        // Result 1 leaves without a second message, while 2 joins the blank value in the message
        // below.
        if (r == 1) return desti;
        // A blank value names no file either.
        if (r == 2 || EsCadenaEnBlanc(valor))
        {
            std::string text = FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 0, dvp) +
                               FormataMissatge(msg_general::No_trobo_parametre_ARC_source);
            // The text goes through "%s" because it holds a path, where a percent sign would be
            // taken for a format.
            MostraErrorFormat("%s", text.c_str());
            return desti;
        }
    }
    TreuBlancsExtrems(valor);
    size_t l = strlen(valor);
    // The extension is removed and then added again so that it is never doubled: "roads" and
    // "roads.arc" both end as "roads.arc" for "parcels.pol", and as "roads" for "parcels".
    if (l > 4 && KxIgualsSenseCas1252(valor + l - 4, ".arc")) valor[l - 4] = '\0';
    if (te_extensio) AfegeixCadenaLimitada(valor, ".arc", sizeof valor);
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, absolut);
    const char *resolt = ResolCamiRelatiu(carpeta, valor, true);
    if (resolt) CopiaCadenaLimitada(desti, resolt, MIDA_CAMI);
    return desti;
}

// The order of the three calls matters: pending writes go to disk, the key is written, and the key
// goes to disk. The first that fails skips the rest, and a null `rel` ends in the same message
// with an empty name.
bool EscriuFitxerArcsDePoligonsREL(const char *rel, const char *arcs)
{
    // What the cache held of the file reaches the disk with the key, or the layer would name arcs
    // it does not have.
    if (rel && DesaEscripturesIOblidaFitxerINI(rel) == 0 &&
        EscriuCadenaINI(SECCIO_ASPECTES_TECNICS, CLAU_FONT_ARCS, arcs, rel) == 1 &&
        DesaEscripturesIOblidaFitxerINI(rel) == 0)
        return true;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel ? rel : "");
    return false;
}
