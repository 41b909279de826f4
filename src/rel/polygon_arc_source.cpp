#include "rel/polygon_arc_source.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char SECCIO_ASPECTES_TECNICS[] = "OVERVIEW:ASPECTES_TECNICS";
const char CLAU_FONT_ARCS[] = "ArcSource";
const char CLAU_DOC_FONT_ARCS[] = "ARC source";

// Metadata version 4 or later: [VERSIO] VersMetaDades present with leading digits worth 4 or more.
bool EsRELVersio4(const char *rel)
{
    char valor[64];
    LlegeixCadenaINI("VERSIO", "VersMetaDades", VALOR_CLAU_ABSENT_INI, valor, sizeof valor, rel);
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0) return false;
    return atoi(valor) >= 4;
}

// The value of a key of an older documentation file: lines of the form "key         : value", the
// search ending at the first line shorter than 13 characters. 0 found, 1 not opened, 2 absent.
int LlegeixClauDocumentacio(const char *fitxer, const char *clau, char *valor, size_t mida)
{
    FILE *f = ObreFitxer(fitxer, "rt");
    if (!f) return 1;
    size_t n = strlen(clau);
    char linia[255];
    int r = 2;
    while (fgets(linia, sizeof linia, f) && strlen(linia) >= 13)
    {
        if (strncmp(linia, clau, n) != 0) continue;
        const char *v = strlen(linia) > 14 ? linia + 14 : "";
        CopiaCadenaLimitada(valor, v, mida);
        size_t l = strlen(valor);
        if (l && valor[l - 1] == '\n') valor[l - 1] = '\0';
        TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text(valor);
        r = 0;
        break;
    }
    fclose(f);
    return r;
}
} // namespace

char *DonaFitxerArcsDePoligons(char *desti, const char *poligons)
{
    desti[0] = '\0';
    if (!poligons || !*poligons) return desti;
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, poligons)) return desti;
    char ext[MIDA_CAMI];
    bool te_extensio = *DonaExtensio(ext, sizeof ext, absolut) != '\0';
    std::string tronc = DonaCamiSenseExtensio(absolut);
    std::string rel = tronc + "P.rel";
    char valor[MIDA_CAMI] = "";
    if (EsRELVersio4(rel.c_str()))
    {
        LlegeixCadenaINI(SECCIO_ASPECTES_TECNICS, CLAU_FONT_ARCS, "", valor, sizeof valor, rel.c_str());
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
        int r = LlegeixClauDocumentacio(dvp.c_str(), CLAU_DOC_FONT_ARCS, valor, sizeof valor);
        if (r == 1)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, dvp);
            return desti;
        }
        // A blank value names no file either.
        if (r == 2 || EsCadenaEnBlanc(valor))
        {
            std::string text = FormataMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 0, dvp) +
                               FormataMissatge(msg_general::No_trobo_parametre_ARC_source);
            MostraErrorFormat("%s", text.c_str());
            return desti;
        }
    }
    TreuBlancsExtrems(valor);
    size_t l = strlen(valor);
    if (l > 4 && KxIgualsSenseCas1252(valor + l - 4, ".arc")) valor[l - 4] = '\0';
    if (te_extensio) AfegeixCadenaLimitada(valor, ".arc", sizeof valor);
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, absolut);
    const char *resolt = ResolCamiRelatiu(carpeta, valor, true);
    if (resolt) CopiaCadenaLimitada(desti, resolt, MIDA_CAMI);
    return desti;
}
