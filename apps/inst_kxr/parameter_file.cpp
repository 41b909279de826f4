/*
 * Works out the data folders of an installation from the suite's INI parameter file and writes
 * settings back to it. The readers first pick the folder that holds such a file, then resolve the
 * values they find against that same folder. Writing a folder key and checking whether it is up to
 * date go through one conversion to a relative path, so the two agree on the form of the value. A
 * write with null section, key and value brings the INI layer and the disk into step, which is why
 * it follows the changes.
 */
#include "inst_kxr/parameter_file.h"

#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Default of a folder key that is not there; any value beginning with it counts as absent.
const char kFolderAbsent[] = "*";

// A value of the file, whole however long it is; `absent` when the INI layer gave the default.
bool LlegeixValor(const char *seccio, const char *clau, const char *defecte, const char *fitxer,
                  std::string &valor)
{
    // Absence is told by comparing with the default, so a file that really holds the default text,
    // such as "*", also counts as having no value.
    valor = LlegeixValorSencerINI(seccio, clau, defecte, fitxer);
    return valor != defecte;
}

// The parameter file of a folder: folder + "KeraXon.par".
std::string CamiPar(const char *carpeta)
{
    // "c:\kx" and "c:\kx\" both lead to the file directly below kx; a null or empty folder gives
    // the bare file name.
    std::string cami(carpeta ? carpeta : "");
    if (!cami.empty() && cami.back() != '\\' && cami.back() != '/')
        cami += DonaSeparadorCami(cami.c_str(), '\\');
    return cami + NOM_FITXER_PAR;
}

bool TePar(const char *carpeta)
{
    // The null and empty tests come first because CamiPar would turn such a folder into a bare
    // file name.
    return carpeta && *carpeta && ComprovaAccesFitxer(CamiPar(carpeta).c_str(), 0) == 0;
}

// The folder whose parameter file is read: DirDades, else DirDesti, when it holds one.
const char *CarpetaAmbPar(const KX_DIRECTORIS_INSTALACIO *d)
{
    // The data folder wins when both folders hold a file.
    if (TePar(d->dir_dades)) return d->dir_dades;
    if (TePar(d->dir_desti)) return d->dir_desti;
    return nullptr;
}

// `nom` resolved against `base` into the MIDA_CAMI buffer `desti`; false when it does not fit.
bool Resol(char *desti, const char *base, const std::string &nom)
{
    // MIDA_CAMI counts the terminating null, so the longest name that passes has MIDA_CAMI - 1
    // characters and fits the strcpy below.
    if (nom.size() >= MIDA_CAMI) return false;
    char cami[MIDA_CAMI];
    strcpy(cami, nom.c_str());
    char *r = ResolCamiRelatiu(base, cami, true);
    if (!r || strlen(r) >= MIDA_CAMI) return false;
    // Reached only when the result fits, so on failure desti keeps its old content; memmove allows
    // the two to overlap.
    memmove(desti, r, strlen(r) + 1);
    return true;
}

// "c:\" followed by a message of the general table.
void DefecteArrelC(char *desti, uint16_t missatge)
{
    std::string cami = "c:\\" + DonaTextMissatge(missatge);
    if (cami.size() >= MIDA_CAMI) cami.resize(MIDA_CAMI - 1);
    strcpy(desti, cami.c_str());
}

// A folder key resolved against the file's folder, or the default when absent or unusable.
void LlegeixCarpeta(char *desti, const char *fitxer, const char *base, const char *clau, uint16_t defecte_c,
                    uint16_t defecte_sub)
{
    std::string valor;
    LlegeixValor(SECCIO_PAR, clau, kFolderAbsent, fitxer, valor);
    // An empty value, one such as "*" or "*x", and one too long to resolve all fall through to the
    // default.
    if (!valor.empty() && valor[0] != '*' && Resol(desti, base, valor)) return;
    // Callers pass 0 for one of the two messages: a nonzero defecte_c puts the default under
    // "c:\", otherwise defecte_sub names a folder below base.
    if (defecte_c)
        DefecteArrelC(desti, defecte_c);
    else
        Resol(desti, base, DonaTextMissatge(defecte_sub));
}
} // namespace

int FusionaFitxersPar(const char *fitxer_vell, const char *fitxer_nou)
{
    // Both are read from disk, as they are now.
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer_vell);
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer_nou);
    size_t n_velles = 0, n_noves = 0;
    char **velles = DonaSeccionsINI(fitxer_vell, &n_velles);
    char **noves = DonaSeccionsINI(fitxer_nou, &n_noves);
    // Without both section lists nothing is merged, but a list that did arrive is still freed
    // below.
    if (velles && noves)
    {
        // Copies the keys of one old section; with nomes_absents a key that the new file already
        // has is left alone. If the old file has ImgDir=a and PalDir=b and the new one ImgDir=c,
        // the result is ImgDir=c and PalDir=b.
        auto copia_claus = [&](const char *seccio_vella, const char *seccio_nova, bool nomes_absents)
        {
            size_t n_claus = 0;
            char **claus = DonaClausSeccioINI(fitxer_vell, seccio_vella, &n_claus);
            if (!claus) return;
            for (size_t k = 0; k < n_claus; ++k)
            {
                std::string valor;
                if (nomes_absents &&
                    LlegeixValor(seccio_nova, claus[k], VALOR_CLAU_ABSENT_INI, fitxer_nou, valor))
                    continue;
                if (LlegeixValor(seccio_vella, claus[k], VALOR_CLAU_ABSENT_INI, fitxer_vell, valor))
                    EscriuCadenaINI(seccio_nova, claus[k], valor.c_str(), fitxer_nou);
            }
            AlliberaClausSeccioINI(claus);
        };
        // Sections match without regard to case and keep the new file's spelling; the first old
        // section that matches is the one copied.
        for (size_t i = 0; i < n_noves; ++i)
            for (size_t j = 0; j < n_velles; ++j)
                if (KxIgualsSenseCas1252(noves[i], velles[j]))
                {
                    copia_claus(velles[j], noves[i], true);
                    break;
                }
        // Sections missing from the new file are taken over whole, so there is no need to look for
        // existing keys.
        for (size_t j = 0; j < n_velles; ++j)
        {
            bool hi_es = false;
            for (size_t i = 0; i < n_noves && !hi_es; ++i)
                hi_es = KxIgualsSenseCas1252(noves[i], velles[j]);
            if (!hi_es) copia_claus(velles[j], velles[j], false);
        }
    }
    if (velles) AlliberaSeccionsINI(velles);
    if (noves) AlliberaSeccionsINI(noves);
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer_nou);
    return 0;
}

int LlegeixDirectorisDadesPar(KX_DIRECTORIS_INSTALACIO *d, bool llegeix_recursos)
{
    const char *base = CarpetaAmbPar(d);
    if (base)
    {
        // The base may be one of the buffers written below: keep a copy.
        std::string carpeta(base);
        std::string fitxer = CamiPar(carpeta.c_str());
        LlegeixCarpeta(d->img_dir, fitxer.c_str(), carpeta.c_str(), "ImgDir", msg_general::Dir_Mapes, 0);
        LlegeixCarpeta(d->collec_dir, fitxer.c_str(), carpeta.c_str(), "CollecDir",
                       msg_general::nom_per_defecte_dir_coll_preferides, 0);
        // Without the flag the palette, symbol and template buffers stay as they are.
        if (!llegeix_recursos) return 0;
        LlegeixCarpeta(d->pal_dir, fitxer.c_str(), carpeta.c_str(), "PalDir", 0, msg_general::Dir_Paletes);
        LlegeixCarpeta(d->simbol_dir, fitxer.c_str(), carpeta.c_str(), "SimbolDir", 0,
                       msg_general::Dir_Simbols);
        LlegeixCarpeta(d->plantilla_dir, fitxer.c_str(), carpeta.c_str(), "PlantillaDir", 0,
                       msg_general::Dir_Plantilla);
        return 0;
    }
    // A LAN client without its own resources uses the server's folders; the maps and collections
    // buffers are not touched on this path.
    if (d->mode == 1 && !llegeix_recursos)
    {
        memmove(d->pal_dir, d->dir_paletes_servidor, strlen(d->dir_paletes_servidor) + 1);
        memmove(d->simbol_dir, d->dir_simbols_servidor, strlen(d->dir_simbols_servidor) + 1);
        memmove(d->plantilla_dir, d->dir_plantilles_servidor, strlen(d->dir_plantilles_servidor) + 1);
        return 0;
    }
    // With no parameter file, the three resource folders go below the data folder for a LAN client
    // and below the program folder otherwise.
    std::string carpeta(d->mode == 1 ? d->dir_dades : d->dir_desti);
    Resol(d->pal_dir, carpeta.c_str(), DonaTextMissatge(msg_general::Dir_Paletes));
    Resol(d->simbol_dir, carpeta.c_str(), DonaTextMissatge(msg_general::Dir_Simbols));
    Resol(d->plantilla_dir, carpeta.c_str(), DonaTextMissatge(msg_general::Dir_Plantilla));
    return 0;
}

int ComparaImgDirPar(const KX_DIRECTORIS_INSTALACIO *d)
{
    const char *base = CarpetaAmbPar(d);
    if (!base) return 0;
    std::string valor;
    LlegeixValor(SECCIO_PAR, "ImgDir", kFolderAbsent, CamiPar(base).c_str(), valor);
    if (valor.empty() || valor[0] == '*') return 0;
    // Resolved into a local buffer, so the folders in d stay unchanged; a value that does not
    // resolve counts as different.
    char cami[MIDA_CAMI];
    if (!Resol(cami, base, valor)) return 0;
    return KxIgualsSenseCas1252(cami, d->img_dir) ? 1 : 0;
}

std::string DonaValorDirectoriPar(const char *dir_configuracio, const char *directori)
{
    char valor[MIDA_CAMI];
    // Filled a second time when no relative form exists, so the result does not depend on what the
    // failed conversion left in the buffer.
    snprintf(valor, sizeof valor, "%s", directori ? directori : "");
    // Relative where the two share a drive or share; absolute otherwise.
    if (!FesCamiRelatiu(dir_configuracio, valor))
        snprintf(valor, sizeof valor, "%s", directori ? directori : "");
    return valor;
}

bool DirectoriParIgual(const char *dir_configuracio, const char *directori, const char *clau)
{
    // A missing key gives false before any comparison, even when the folder's value would be
    // empty.
    std::string valor;
    return LlegeixValor(SECCIO_PAR, clau, VALOR_CLAU_ABSENT_INI, CamiPar(dir_configuracio).c_str(), valor) &&
           KxIgualsSenseCas1252(valor, DonaValorDirectoriPar(dir_configuracio, directori));
}

int DesaDirectoriPar(const char *dir_configuracio, const char *directori, const char *clau)
{
    std::string fitxer = CamiPar(dir_configuracio);
    EscriuCadenaINI(SECCIO_PAR, clau, DonaValorDirectoriPar(dir_configuracio, directori).c_str(),
                    fitxer.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer.c_str());
    return 0;
}
