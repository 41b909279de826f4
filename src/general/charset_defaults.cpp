// The default character sets of text files and DBF tables, read from the parameter file, and
// the conversion slots that depend on them.
#include "general/charsets.h"
#include "general/ini.h"
#include "general/library_state.h"

#include <cstdio>
#include <cstring>

namespace
{
const char SECCIO_PARAMETRES[] = "KeraXon";

// True when the parameter file gives "1252" for the key (the default when there is no file).
bool EsJocANSI(const char *clau, const char *defecte)
{
    char valor[11];
    if (FITXER_PARAMETRES)
        LlegeixCadenaINI(SECCIO_PARAMETRES, clau, defecte, valor, sizeof valor, FITXER_PARAMETRES);
    else
        snprintf(valor, sizeof valor, "%s", defecte);
    return strcmp(valor, "1252") == 0;
}

FUNCIO_JOC_CARACTERS Text(char *(*f)(char *))
{
    FUNCIO_JOC_CARACTERS r;
    r.text = f;
    return r;
}
} // namespace

int LlegeixJocsCaracters()
{
    JOC_CARAC_TXT_ANSI = EsJocANSI("JocCaracTXTPerDefecte", "1252") ? 1 : 0;
    JOC_CARAC_DBF_ANSI = EsJocANSI("JocCaracDBFPerDefecte", "850") ? 1 : 0;
    FUNCIO_JOC_CARACTERS *t = TaulaConversioJocCaracters;
    if (!JOC_CARAC_INTERN_OEM)
    {
        t[CONV_JC_INTERN_A_TXT] = Text(JOC_CARAC_TXT_ANSI ? TextSenseConversio : ConverteixTextANSIaOEM);
        t[CONV_JC_TXT_A_INTERN] = Text(JOC_CARAC_TXT_ANSI ? TextSenseConversio : ConverteixOEMaANSI);
        t[CONV_JC_INTERN_A_DBF] = Text(JOC_CARAC_DBF_ANSI ? TextSenseConversio : ConverteixTextANSIaOEM);
    }
    else
    {
        t[CONV_JC_INTERN_A_TXT] = Text(JOC_CARAC_TXT_ANSI ? ConverteixOEMaANSI : TextSenseConversio);
        t[CONV_JC_TXT_A_INTERN] = Text(JOC_CARAC_TXT_ANSI ? ConverteixTextANSIaOEM : TextSenseConversio);
        t[CONV_JC_INTERN_A_DBF] = Text(JOC_CARAC_DBF_ANSI ? ConverteixOEMaANSI : TextSenseConversio);
    }
    return 0;
}
