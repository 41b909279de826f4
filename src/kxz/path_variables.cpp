/*
 * Turns paths under a variable's found folder into "%NAME%" references, and such references back
 * into usable paths. Both directions meet in the table records: a successful try stores its folder
 * in DirectoriTrobat when the record has none, and from then on that folder is matched when
 * substituting and used first when resolving. ResolVariablePath chooses the folder to try, and
 * ProvaUbicacioVariablePath does the joining, checking and asking. DirectoriProva is the working
 * buffer through which the interactive callback can hand back another folder.
 */
#include "kxz/path_variables.h"

#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Default of the parameter-file reading that tells an absent variable.
const char kVariableAbsent[] = "@#&%$@#&%$";

bool EsSeparador(char c)
{
    return c == '\\' || c == '/';
}

bool TeCarpeta(const VARIABLE_PATH_KXZ &v)
{
    return v.DirectoriTrobat && v.DirectoriTrobat[0];
}

// Length of the found folder without one final separator.
size_t LongitudCarpeta(const char *carpeta)
{
    // Dropping the separator leaves the length at the position where a path inside the folder has
    // its own: 7 for both "C:\data" and "C:\data\".
    size_t n = strlen(carpeta);
    if (n > 0 && EsSeparador(carpeta[n - 1])) --n;
    return n;
}

// The record whose found folder holds the path, or null.
const VARIABLE_PATH_KXZ *VariableDelCami(const char *cami, const EXTENSIO_DIRECTORI_KXZ *variables,
                                         size_t *llarg)
{
    if (!cami || !variables || !variables->VariablesPath) return nullptr;
    const size_t n = strlen(cami);
    for (uint32_t i = 0; i < variables->nVariablesPath; ++i)
    {
        const VARIABLE_PATH_KXZ &v = variables->VariablesPath[i];
        if (!TeCarpeta(v)) continue;
        const size_t l = LongitudCarpeta(v.DirectoriTrobat);
        // The length test comes first because the comparison also gives 0 when the path ends
        // early. The separator test keeps whole folder names: with "C:\data" (l = 7),
        // "C:\data\a.img" matches, but "C:\database\a.img" has "b" at index 7 and does not. The
        // first matching record wins, even if a later one has a deeper folder.
        if (n > l && ComparaCamiSenseMajuscules(cami, v.DirectoriTrobat, l) == 0 && EsSeparador(cami[l]))
        {
            *llarg = l;
            return &v;
        }
    }
    return nullptr;
}

// The name and the rest of a "%NAME%\rest" reference; false when it does not begin with "%".
bool SeparaReferencia(const char *referencia, std::string *nom, std::string *resta)
{
    if (!referencia || referencia[0] != '%') return false;
    const char *tanca = strchr(referencia + 1, '%');
    if (!tanca)
    {
        // Without a closing "%" the reference still counts as one, with an empty name and rest.
        nom->clear();
        resta->clear();
        return true;
    }
    nom->assign(referencia + 1, static_cast<size_t>(tanca - referencia - 1));
    const char *r = tanca + 1;
    if (*r) ++r; // the separator after the name
    resta->assign(r);
    return true;
}

bool AssignaText(char **desti, const char *text)
{
    // The copy is made before the old text is freed, so a failed allocation leaves the record as
    // it was.
    char *copia = strdup(text ? text : "");
    if (!copia) return false;
    free(*desti);
    *desti = copia;
    return true;
}

bool AsseguraBufferProva(VARIABLE_PATH_KXZ *v)
{
    if (v->DirectoriProva) return true;
    v->DirectoriProva = static_cast<char *>(calloc(MIDA_CAMI, 1));
    return v->DirectoriProva != nullptr;
}

// The user is asked for a folder: true only when the callback answers 1.
bool Pregunta(FUNCIO_INTERACTIVA_KXZ interactiu, VARIABLE_PATH_KXZ *v, const std::string &missatge,
              void *argument)
{
    return interactiu && interactiu(v, missatge.c_str(), argument) == 1;
}
} // namespace

int ComparaCamiSenseMajuscules(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        if (!a[i]) return 0;
        if (EsSeparador(a[i]) && EsSeparador(b[i])) continue;
        const int x = KxMajuscula1252(static_cast<unsigned char>(a[i]));
        const int y = KxMajuscula1252(static_cast<unsigned char>(b[i]));
        if (x != y) return x - y;
    }
    return 0;
}

int EsFitxerSotaVariablePath(const char *cami, const EXTENSIO_DIRECTORI_KXZ *variables)
{
    size_t l;
    return VariableDelCami(cami, variables, &l) ? 1 : 0;
}

int SubstitueixVariablePath(char *cami, const EXTENSIO_DIRECTORI_KXZ *variables)
{
    size_t l;
    const VARIABLE_PATH_KXZ *v = VariableDelCami(cami, variables, &l);
    if (!v || !v->Nom) return 0;
    // The tail from index l still starts with its separator, so "C:\data\x\a.img" under NAME
    // becomes "%NAME%\x\a.img".
    std::string r = std::string("%") + v->Nom + "%" + (cami + l);
    // The result can be longer than the path when the name is longer than the folder; if it does
    // not fit, the path is left unchanged.
    if (r.size() >= MIDA_CAMI) return 0;
    for (char &c : r)
        if (c == '/') c = '\\';
    memcpy(cami, r.c_str(), r.size() + 1);
    return 1;
}

// Each round joins the rest of the reference to the folder now in DirectoriProva, so an answer of
// 1 from the callback leads to a new try with whatever folder it left there. The reference is
// overwritten only on 0 or -1.
int ProvaUbicacioVariablePath(char *referencia, const char *carpeta, VARIABLE_PATH_KXZ *v,
                              const char *missatge, void *argument, FUNCIO_INTERACTIVA_KXZ interactiu)
{
    std::string nom, resta;
    if (!v || !SeparaReferencia(referencia, &nom, &resta) || !AsseguraBufferProva(v)) return 1;
    CopiaCadenaLimitada(v->DirectoriProva, carpeta ? carpeta : "", MIDA_CAMI);
    std::string text = missatge ? missatge : "";
    for (;;)
    {
        char candidat[MIDA_CAMI];
        if (resta.size() >= MIDA_CAMI) return TeCarpeta(*v) ? 2 : 1;
        strcpy(candidat, resta.c_str());
        const char *resolt = ResolCamiRelatiu(v->DirectoriProva, candidat, true);
        std::string cami = resolt ? resolt : "";
        if (EsURL(cami.c_str(), false) > 0 || EsURL(v->DirectoriProva, false) > 0)
        {
            // With no folder recorded yet, the user may replace the URL by a local folder, which
            // starts a new round. Without a callback, with another answer, or if the folder is
            // still a URL, the URL is accepted and recorded without checking that it exists.
            if (!TeCarpeta(*v))
            {
                if (Pregunta(interactiu, v, DonaTextMissatge(msg_general::Font_actual_necessita_descarregues),
                             argument) &&
                    EsURL(v->DirectoriProva, false) <= 0)
                    continue;
                if (!AssignaText(&v->DirectoriTrobat, v->DirectoriProva)) return TeCarpeta(*v) ? 2 : 1;
            }
            for (char &c : cami)
                if (c == '\\') c = '/';
            if (cami.size() >= MIDA_CAMI) return 1;
            strcpy(referencia, cami.c_str());
            return -1;
        }
        for (char &c : cami)
            if (c == '/') c = '\\';
        if (!cami.empty() && cami.size() < MIDA_CAMI && ComprovaAccesFitxer(cami.c_str(), 4) == 0)
        {
            // A folder already recorded is kept, even when the file was found in another one given
            // by the user.
            if (!TeCarpeta(*v) && !AssignaText(&v->DirectoriTrobat, v->DirectoriProva)) return 1;
            strcpy(referencia, cami.c_str());
            return 0;
        }
        if (text.empty() || !Pregunta(interactiu, v, text, argument)) return TeCarpeta(*v) ? 2 : 1;
        // Built after the answer, so it names the folder about to be tried and is shown only if
        // that try fails too.
        text = FormataMissatge(msg_general::No_puc_obrir_s_des_font_s, resta, v->DirectoriProva);
    }
}

// The first source that gives a folder decides: if the file is not found there, later sources are
// not consulted. Only the candidate folders are tried one after another.
int ResolVariablePath(char *referencia, EXTENSIO_DIRECTORI_KXZ *variables, void *argument,
                      FUNCIO_INTERACTIVA_KXZ interactiu)
{
    if (!referencia || !variables || variables->nVariablesPath == 0 || !variables->VariablesPath) return 0;
    std::string nom, resta;
    if (!SeparaReferencia(referencia, &nom, &resta)) return 0;
    VARIABLE_PATH_KXZ *v = nullptr;
    for (uint32_t i = 0; i < variables->nVariablesPath && !v; ++i)
    {
        VARIABLE_PATH_KXZ &c = variables->VariablesPath[i];
        if (c.Nom && strlen(c.Nom) == nom.size() && KxIgualsSenseCas1252(c.Nom, nom)) v = &c;
    }
    if (!v) return 0;
    auto prova = [&](const char *carpeta, const std::string &missatge)
    {
        int r = ProvaUbicacioVariablePath(referencia, carpeta, v, missatge.c_str(), argument, interactiu);
        // A found file and a URL both count as resolved; results 1 and 2 become 0.
        return r == 0 || r == -1 ? 1 : 0;
    };
    if (TeCarpeta(*v))
    {
        std::string carpeta = v->DirectoriTrobat;
        return prova(carpeta.c_str(),
                     FormataMissatge(msg_general::No_puc_obrir_s_des_font_s, resta, carpeta));
    }
    const std::string entorn = DonaVariableEntorn(nom.c_str());
    if (!entorn.empty())
    {
        std::string carpeta = entorn;
        return prova(carpeta.c_str(), FormataMissatge(msg_general::No_puc_obrir_s_font_s_variable_entorn_s,
                                                      resta, carpeta, nom));
    }
    if (const char *par = LlegeixVariablePathPar(nom.c_str()))
    {
        // Copied because the returned static buffer is overwritten by the next call.
        std::string carpeta = par;
        return prova(carpeta.c_str(),
                     FormataMissatge(msg_general::No_puc_obrir_s_font_s_variable_s_seccio_s_de_s, resta,
                                     carpeta, nom, SECCIO_VARIABLES_PATH, FITXER_PARAMETRES));
    }
    for (uint32_t c = 0; v->Candidats && c < v->nCandidats; ++c)
    {
        if (!v->Candidats[c]) continue;
        std::string carpeta = v->Candidats[c];
        // Without a message, a missing file asks nothing and the loop moves on to the next
        // candidate.
        int r = ProvaUbicacioVariablePath(referencia, carpeta.c_str(), v, nullptr, argument, interactiu);
        if (r == 0 || r == -1) return 1;
    }
    // The buffer is secured before the call so that the callback has somewhere to write its
    // folder. Here only the answer 0 gives up.
    if (!interactiu || !AsseguraBufferProva(v) || interactiu(v, "", argument) == 0) return 0;
    // The try copies its folder argument into DirectoriProva, so the source must not be that same
    // buffer.
    std::string carpeta = v->DirectoriProva;
    return prova(carpeta.c_str(), FormataMissatge(msg_general::No_puc_obrir_s_des_font_s, resta, carpeta));
}

const char *LlegeixVariablePathPar(const char *nom)
{
    static char carpeta[MIDA_CAMI];
    if (!nom || !*nom || !FITXER_PARAMETRES || !*FITXER_PARAMETRES) return nullptr;
    LlegeixCadenaINI(SECCIO_VARIABLES_PATH, nom, kVariableAbsent, carpeta, sizeof carpeta, FITXER_PARAMETRES);
    // The improbable default separates an absent key, which gives null, from one present with an
    // empty value, which gives an empty string.
    if (strcmp(carpeta, kVariableAbsent) == 0) return nullptr;
    return carpeta;
}

int EscriuVariablePathPar(const char *nom, const char *carpeta)
{
    if (!nom || !*nom || !carpeta || !FITXER_PARAMETRES || !*FITXER_PARAMETRES) return 0;
    if (EscriuCadenaINI(SECCIO_VARIABLES_PATH, nom, carpeta, FITXER_PARAMETRES) != 1) return 0;
    // Written back at once: the folder serves other programs of the suite too.
    return DesaEscripturesIOblidaFitxerINI(FITXER_PARAMETRES) == 0 ? 1 : 0;
}
