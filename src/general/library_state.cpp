/*
 * Holds the program-wide values and fills the tables through which text passes between the
 * internal character set and the Windows and OEM ones. JOC_CARAC_INTERN_OEM picks the whole set of
 * converters and case functions, so it must have its final value before
 * InicialitzaConversioJocCaracters is called. ReiniciaEstatBiblioteca takes the values back to
 * those they are defined with.
 */
#include "general/library_state.h"

#include "general/charsets.h"
#include "win32/module.h"

#include <cstdlib>
#include <cstring>

char *DIRECTORI_PROGRAMA = nullptr;
char *NOM_FITXER_PROGRAMA = nullptr;
HINSTANCE INSTANCIA_PROGRAMA = nullptr;
char *DIRECTORI_TREBALL = nullptr;
char *DIRECTORI_TEMPORAL = nullptr;
char *FITXER_PARAMETRES = nullptr;
char *ORGANITZACIO_USUARI = nullptr;
// Every program of the suite keeps its own texts in Windows-1252.
uint8_t JOC_CARAC_INTERN_OEM = 0;
uint8_t JOC_CARAC_TXT_ANSI = 1;
uint8_t JOC_CARAC_DBF_ANSI = 0;
char TEXT_SUPERINDEX_2[2] = {'\0', '\0'};

namespace
{
char g_cami_programa[MAX_PATH];

// Makes a table entry for a function over whole texts, setting only `text`; an entry must be
// called through the member it was filled by.
FUNCIO_JOC_CARACTERS Text(char *(*f)(char *))
{
    FUNCIO_JOC_CARACTERS r;
    r.text = f;
    return r;
}

FUNCIO_JOC_CARACTERS Caracter(char (*f)(char))
{
    FUNCIO_JOC_CARACTERS r;
    r.caracter = f;
    return r;
}
} // namespace

// The tables follow the flag as it stands at the call: changing it later has no effect on them
// until this runs again.
void InicialitzaConversioJocCaracters()
{
    FUNCIO_JOC_CARACTERS *t = TaulaConversioJocCaracters;
    FUNCIO_JOC_CARACTERS *f = TaulaFuncionsJocCaracters;
    if (JOC_CARAC_INTERN_OEM)
    {
        t[CONV_JC_INTERN_A_WINDOWS] = Text(ConverteixOEMaANSI);
        t[CONV_JC_CARACTER_INTERN_A_WINDOWS] = Caracter(CaracterOEMaANSI);
        t[CONV_JC_WINDOWS_A_INTERN] = Text(ConverteixTextANSIaOEM);
        // When the internal text is already OEM, the OEM entries leave it as it is and the Windows
        // ones convert; the other branch is the mirror image.
        t[CONV_JC_OEM_A_INTERN] = Text(TextSenseConversio);
        t[CONV_JC_INTERN_A_OEM] = Text(TextSenseConversio);
        t[CONV_JC_CARACTER_INTERN_A_OEM] = Caracter(CaracterSenseConversio);
        t[CONV_JC_NOM_WINDOWS_A_INTERN] = Text(ConverteixTextANSIaOEM);
        t[CONV_JC_NOM_INTERN_A_WINDOWS] = Text(ConverteixOEMaANSI);
        f[FUNC_JC_MAJUSCULA] = Caracter(MajusculaOEM);
        f[FUNC_JC_MINUSCULA] = Caracter(MinusculaOEM);
        f[FUNC_JC_POSA_MAJUSCULES] = Text(PosaMajusculesOEM);
        f[FUNC_JC_POSA_MINUSCULES] = Text(PosaMinusculesOEM);
        TEXT_SUPERINDEX_2[0] = static_cast<char>(0xFD);
    }
    else
    {
        t[CONV_JC_INTERN_A_WINDOWS] = Text(TextSenseConversio);
        t[CONV_JC_CARACTER_INTERN_A_WINDOWS] = Caracter(CaracterSenseConversio);
        t[CONV_JC_WINDOWS_A_INTERN] = Text(TextSenseConversio);
        t[CONV_JC_OEM_A_INTERN] = Text(ConverteixOEMaANSI);
        t[CONV_JC_INTERN_A_OEM] = Text(ConverteixTextANSIaOEM);
        t[CONV_JC_CARACTER_INTERN_A_OEM] = Caracter(CaracterANSIaOEM);
        t[CONV_JC_NOM_WINDOWS_A_INTERN] = Text(TextSenseConversio);
        t[CONV_JC_NOM_INTERN_A_WINDOWS] = Text(TextSenseConversio);
        f[FUNC_JC_MAJUSCULA] = Caracter(MajusculaANSI);
        f[FUNC_JC_MINUSCULA] = Caracter(MinusculaANSI);
        f[FUNC_JC_POSA_MAJUSCULES] = Text(PosaMajusculesANSI);
        f[FUNC_JC_POSA_MINUSCULES] = Text(PosaMinusculesANSI);
        // The code of this character depends on the set, so the text is changed together with the
        // tables.
        TEXT_SUPERINDEX_2[0] = static_cast<char>(0xB2);
    }
    TEXT_SUPERINDEX_2[1] = '\0';
}

const char *DonaCamiPrograma()
{
    DWORD n = GetModuleFileName(nullptr, g_cami_programa, MAX_PATH);
    // A return of MAX_PATH means the path was cut short; an empty text is given then, as on
    // failure, rather than part of a path.
    if (n == 0 || n >= MAX_PATH) g_cami_programa[0] = '\0';
    return g_cami_programa;
}

// The texts must come from malloc or be null. Each pointer is nulled once freed, so a second call
// does no harm.
void ReiniciaEstatBiblioteca()
{
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = nullptr;
    free(NOM_FITXER_PROGRAMA);
    NOM_FITXER_PROGRAMA = nullptr;
    INSTANCIA_PROGRAMA = nullptr;
    free(DIRECTORI_TREBALL);
    DIRECTORI_TREBALL = nullptr;
    free(DIRECTORI_TEMPORAL);
    DIRECTORI_TEMPORAL = nullptr;
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = nullptr;
    free(ORGANITZACIO_USUARI);
    ORGANITZACIO_USUARI = nullptr;
    JOC_CARAC_INTERN_OEM = 0;
    JOC_CARAC_TXT_ANSI = 1;
    JOC_CARAC_DBF_ANSI = 0;
    TEXT_SUPERINDEX_2[0] = TEXT_SUPERINDEX_2[1] = '\0';
    g_cami_programa[0] = '\0';
}
