/*
 * Rewrites references while a package is made or unpacked, and works out where files lie inside
 * it. The callbacks share one course: copy the input to `sortida`, refuse text that cannot be a
 * path, prepare the path, apply path variables, make it relative where needed, and restore the
 * suffix from the original reference last. DonaCamiEmmagatzemat and DonaDirectoriComu both depend
 * on the settings' folders, which DonaDirectorisConfiguracioKXZ reads afresh on each call.
 */
#include "kxz/relocation.h"

#include "kxz/path_variables.h"
#include "kxz/references.h"

#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstring>
#include <string>

namespace
{
bool EsSeparador(char c)
{
    return c == '\\' || c == '/';
}

bool Copia(char *desti, const std::string &text)
{
    // A text that does not fit leaves `desti` as it was; callers rely on this to keep an earlier
    // value.
    if (text.size() >= MIDA_CAMI) return false;
    memcpy(desti, text.c_str(), text.size() + 1);
    return true;
}

// A folder key of the parameter file, resolved against the file's folder.
void LlegeixCarpeta(const char *clau, char *desti)
{
    desti[0] = '\0';
    LlegeixCadenaINI("KeraXon", clau, "", desti, MIDA_CAMI, FITXER_PARAMETRES);
    TreuBlancsExtrems(desti);
    // An unset key must stay empty; resolving it would turn it into a path based on the parameter
    // file's folder.
    if (!*desti) return;
    char base[MIDA_CAMI];
    CopiaDirectoriDeCami(base, sizeof base, FITXER_PARAMETRES);
    const char *resolt = ResolCamiRelatiu(base, desti, true);
    // A folder that cannot be resolved counts as not set. The result may point into `desti`
    // itself, hence memmove.
    if (!resolt)
        desti[0] = '\0';
    else if (resolt != desti)
        memmove(desti, resolt, strlen(resolt) + 1);
}

bool Dins(const char *cami, const char *carpeta)
{
    // An unset folder contains nothing, so settings left empty match no path.
    return carpeta && *carpeta && EsCamiDinsDirectori(cami, carpeta);
}

bool DinsColleccio(const char *cami, const DIRECTORIS_CONFIGURACIO_KXZ &d)
{
    for (uint32_t i = 0; i < d.nColleccions; ++i)
        if (Dins(cami, d.Colleccions[i])) return true;
    return false;
}

// The folder of a document, for references made relative to it.
std::string CarpetaDe(const char *document)
{
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, document ? document : "");
    return carpeta;
}

bool FesRelatiu(const char *carpeta, char *cami)
{
    // The relative path is worked out on a copy, so `cami` is unchanged when this returns false.
    char treball[MIDA_CAMI];
    CopiaCadenaLimitada(treball, cami, sizeof treball);
    const char *r = FesCamiRelatiu(carpeta, treball);
    return r && Copia(cami, r);
}
} // namespace

void DonaDirectorisConfiguracioKXZ(DIRECTORIS_CONFIGURACIO_KXZ *d)
{
    // Clears the collection count as well, so callers can use the structure even without a
    // parameter file.
    memset(d, 0, sizeof *d);
    if (!FITXER_PARAMETRES || !*FITXER_PARAMETRES) return;
    LlegeixCarpeta("PalDir", d->Paletes);
    LlegeixCarpeta("SimbolDir", d->Simbols);
    LlegeixCarpeta("PlantillaDir", d->Plantilles);
    LlegeixCarpeta("PatroDir", d->Patrons);
    const uint32_t maxim = sizeof d->Colleccions / sizeof d->Colleccions[0];
    // Reads "CollecDir", then "CollecDir1" to "CollecDir15", and stops at the first empty one:
    // without "CollecDir2", "CollecDir3" is not looked at.
    for (uint32_t i = 0; i < maxim; ++i)
    {
        const std::string clau = i == 0 ? std::string("CollecDir") : "CollecDir" + std::to_string(i);
        // The value is read into the next free slot and counted only if it is not empty.
        LlegeixCarpeta(clau.c_str(), d->Colleccions[d->nColleccions]);
        if (!d->Colleccions[d->nColleccions][0]) break;
        d->nColleccions++;
    }
}

char *DonaCamiEmmagatzemat(char *sortida, const char *cami, const char *carpeta)
{
    std::string original = cami ? cami : "";
    // The path is stored first, so the later failure exits return it unchanged.
    if (!Copia(sortida, original)) return sortida;
    const char *base = carpeta ? carpeta : "";
    if (Dins(original.c_str(), base)) return sortida;
    DIRECTORIS_CONFIGURACIO_KXZ d;
    DonaDirectorisConfiguracioKXZ(&d);
    // Tried in this order, and the first folder that holds the path wins. Templates and
    // collections are not listed, so their files take the neutral form.
    const struct
    {
        const char *carpeta;
        uint16_t missatge;
    } kCarpetes[] = {{d.Paletes, msg_general::Dir_Paletes},
                     {d.Simbols, msg_general::Dir_Simbols},
                     {d.Patrons, msg_general::Dir_Patrons}};
    std::string relatiu;
    for (const auto &c : kCarpetes)
    {
        if (!Dins(original.c_str(), c.carpeta)) continue;
        char treball[MIDA_CAMI];
        CopiaCadenaLimitada(treball, original.c_str(), sizeof treball);
        const char *r = FesCamiRelatiu(c.carpeta, treball);
        // With palettes in "C:\Suite\Pal", "C:\Suite\Pal\a.pal" becomes the palettes name after
        // "$$", then "\a.pal".
        relatiu = "$$" + DonaTextMissatge(c.missatge) + "\\" + (r ? r : "");
        break;
    }
    if (relatiu.empty())
    {
        char neutre[MIDA_CAMI];
        CopiaCadenaLimitada(neutre, original.c_str(), sizeof neutre);
        relatiu = FesCamiSegur(neutre);
    }
    char resultat[MIDA_CAMI];
    if (!Copia(resultat, relatiu)) return sortida;
    // Without a reference folder the package path stays relative.
    const char *r = *base ? ResolCamiRelatiu(base, resultat, true) : resultat;
    if (r) Copia(sortida, r);
    return sortida;
}

char *DonaDirectoriComu(char *sortida, const char *const *camins, uint32_t n, uint32_t index)
{
    if (!sortida || !camins || n == 0 || index >= n || !camins[index]) return nullptr;
    const std::string p = camins[index];
    char arrel[MIDA_CAMI];
    const char *a = DonaArrelCami(arrel, p.c_str());
    if (!a || !*a) return nullptr;
    const std::string arrel_p = a;
    // The root must be followed by a separator and more text; a bare root has no folder to share.
    if (p.size() <= arrel_p.size() || !EsSeparador(p[arrel_p.size()])) return nullptr;
    DIRECTORIS_CONFIGURACIO_KXZ d;
    DonaDirectorisConfiguracioKXZ(&d);
    // Files in the templates or collections folders count only when path `index` lies in one of
    // them too; otherwise they would shorten the common folder for no gain.
    const bool p_en_plantilles = Dins(p.c_str(), d.Plantilles) || DinsColleccio(p.c_str(), d);
    // Starts at the whole path, so when no other path counts the result is the path's own folder.
    size_t diferent = p.size();
    for (uint32_t j = 0; j < n; ++j)
    {
        if (j == index || !camins[j]) continue;
        const char *q = camins[j];
        char arrel_q[MIDA_CAMI];
        const char *aq = DonaArrelCami(arrel_q, q);
        if (!aq || !KxIgualsSenseCas1252(aq, arrel_p)) continue;
        if (Dins(q, d.Paletes) || Dins(q, d.Simbols) || Dins(q, d.Patrons)) continue;
        if (!p_en_plantilles && (Dins(q, d.Plantilles) || DinsColleccio(q, d))) continue;
        // The roots already match without regard to case; from here on characters must be
        // identical, case and separator included.
        size_t k = arrel_p.size() + 1;
        const size_t lq = strlen(q);
        while (k < p.size() && k < lq && p[k] == q[k])
            ++k;
        if (k < diferent) diferent = k;
    }
    std::string r = p.substr(0, diferent);
    // The common text may end inside a name. "C:\a\b\x" and "C:\a\bc\y" share "C:\a\b", which is
    // cut back to "C:\a".
    size_t sep = r.find_last_of("\\/");
    if (sep == std::string::npos || sep < arrel_p.size()) return nullptr;
    r.resize(sep);
    // When only the root is left its separator is put back, so the result is "C:\" and not "C:".
    if (r.size() == arrel_p.size()) r += p[arrel_p.size()];
    return Copia(sortida, r) ? sortida : nullptr;
}

int ReubicaReferenciaEmpaquetant(char *sortida, const char *referencia, const char *document,
                                 const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables, void *,
                                 FUNCIO_INTERACTIVA_KXZ)
{
    const char *carpeta = static_cast<const char *>(carpeta_o_taula);
    CopiaCadenaLimitada(sortida, referencia, MIDA_REFERENCIA_KXZ);
    if (!EsTextCami(referencia)) return 0;
    // Preparing `sortida` against the document makes a relative reference absolute, so how it was
    // written is judged on a separate copy, cleaned without a base.
    char treball[MIDA_REFERENCIA_KXZ];
    CopiaCadenaLimitada(treball, referencia, sizeof treball);
    PreparaReferenciaFitxer(treball, nullptr, nullptr);
    const bool absolut = (!carpeta || !*carpeta) && EsCamiAbsolut(treball);
    const bool usable = PreparaReferenciaFitxer(sortida, document, nullptr) == 0;
    // Tried even when the file was not usable, since a reference under a variable's folder is
    // accepted without that test.
    const bool substituida = SubstitueixVariablePath(sortida, variables) != 0;
    if (!usable && !substituida)
    {
        // The failed preparation has already altered `sortida`, so the original is put back before
        // reporting 0.
        CopiaCadenaLimitada(sortida, referencia, MIDA_REFERENCIA_KXZ);
        return 0;
    }
    // "%NAME%\rest" is kept as it is: it is no path of this machine.
    if (carpeta && *carpeta && !substituida && !FesRelatiu(carpeta, sortida))
    {
        CopiaCadenaLimitada(sortida, referencia, MIDA_REFERENCIA_KXZ);
        return 0;
    }
    char extensio[8];
    RestauraSufixReferencia(sortida, referencia, DonaExtensioReferencia(extensio, sizeof extensio, sortida));
    const std::string signada = std::string(absolut ? "?" : "*") + sortida;
    // The sign and the restored suffix lengthen the text; if it no longer fits, the reference is
    // left as it was.
    if (!Copia(sortida, signada))
    {
        CopiaCadenaLimitada(sortida, referencia, MIDA_REFERENCIA_KXZ);
        return 0;
    }
    return 1;
}

int ReubicaReferenciaEmpaquetantRelativa(char *sortida, const char *referencia, const char *document,
                                         const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                                         void *, FUNCIO_INTERACTIVA_KXZ)
{
    const char *carpeta = static_cast<const char *>(carpeta_o_taula);
    CopiaCadenaLimitada(sortida, referencia, MIDA_REFERENCIA_KXZ);
    if (!EsTextCami(referencia)) return 0;
    const bool usable = PreparaReferenciaFitxer(sortida, document, nullptr) == 0;
    const bool substituida = SubstitueixVariablePath(sortida, variables) != 0;
    if (!usable && !substituida)
    {
        CopiaCadenaLimitada(sortida, referencia, MIDA_REFERENCIA_KXZ);
        return 0;
    }
    if (!substituida)
    {
        char emmagatzemat[MIDA_CAMI], document_emmagatzemat[MIDA_CAMI];
        // Both ends are mapped to their package paths before one is made relative to the other,
        // because the link must hold between the stored files and not between their present
        // folders.
        DonaCamiEmmagatzemat(emmagatzemat, sortida, carpeta);
        DonaCamiEmmagatzemat(document_emmagatzemat, document, carpeta);
        const std::string carpeta_document = CarpetaDe(document_emmagatzemat);
        if (!FesRelatiu(carpeta_document.c_str(), emmagatzemat)) return 0;
        strcpy(sortida, emmagatzemat);
    }
    RestauraSufixReferencia(sortida, referencia, DonaExtensioHipervincle(sortida));
    // An exact comparison: a reference whose "/" only became "\" counts as changed.
    return strcmp(sortida, referencia) != 0 ? 1 : 0;
}

int ReubicaReferenciaDesempaquetant(char *sortida, const char *referencia, const char *document,
                                    const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                                    void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu)
{
    const TAULA_UBICACIONS *taula = static_cast<const TAULA_UBICACIONS *>(carpeta_o_taula);
    const char *resta = referencia;
    const bool relatiu = *resta == '*';
    // The sign is stepped over but remembered; the lookup and the restored suffix work on the text
    // behind it.
    if (*resta == '*' || *resta == '?') ++resta;
    if (!EsTextCami(resta))
    {
        CopiaCadenaLimitada(sortida, referencia, MIDA_REFERENCIA_KXZ);
        return 0;
    }
    CopiaCadenaLimitada(sortida, resta, MIDA_REFERENCIA_KXZ);
    char extensio[8];
    // The extension is kept from the reference itself, because `sortida` may next be replaced by
    // the extracted file's path.
    DonaExtensioReferencia(extensio, sizeof extensio, sortida);
    TreuSufixReferencia(sortida, extensio);
    const std::string carpeta_document = CarpetaDe(document);
    // The lookup needs the bare name, without anchor or switch.
    if (const char *extret = CercaUbicacioFitxer(sortida, taula))
    {
        CopiaCadenaLimitada(sortida, extret, MIDA_REFERENCIA_KXZ);
        if (PreparaReferenciaFitxer(sortida, document, taula) == 0)
            ResolVariablePath(sortida, variables, argument_interactiu, interactiu);
        if (relatiu) FesRelatiu(carpeta_document.c_str(), sortida);
        RestauraSufixReferencia(sortida, resta, extensio);
        // Unlike packing, a difference in case alone is not reported as a change.
        return KxIgualsSenseCas1252(sortida, resta) ? 0 : 1;
    }
    // Not a packed member: the text is cleaned without a base, so no file has to exist, and only a
    // resolved path variable counts as a change.
    PreparaReferenciaFitxer(sortida, nullptr, nullptr);
    const bool resolta = ResolVariablePath(sortida, variables, argument_interactiu, interactiu) != 0;
    if (resolta && relatiu) FesRelatiu(carpeta_document.c_str(), sortida);
    // What followed the file name is kept whether or not the reference could be resolved.
    RestauraSufixReferencia(sortida, resta, extensio);
    return resolta ? 1 : 0;
}
