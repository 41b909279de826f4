/*
 * Applies an update package: the date of its version member is checked against the installed
 * program's entry, then each member goes to a folder chosen by the start of its stored name.
 * PreparaEntradaVersio and EstableixDirectorisActualitzacioKXZ fill the file-level state that
 * AplicaPaquetActualitzacio reads, so both are called first; otherwise the check runs against a
 * zeroed entry and members for unset folders are skipped. Extraction has two phases: members are
 * written under temporary names, and take their own once the loop is through.
 */
#include "kxz/update.h"

#include "kxz/files_kxz.h"
#include "kxz/package_directory.h"
#include "kxz/unpack.h"

#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/folders.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "win32/codepages.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// Owned here together with its CamiExtret; null until PreparaEntradaVersio succeeds. The folder of
// this path is also where Desti sends members that match no settings folder.
ENTRADA_DIRECTORI_KXZ *g_versio = nullptr;

struct CARPETES_ACTUALITZACIO
{
    std::string paletes, simbols, plantilles;
    std::vector<std::string> colleccions;
};
CARPETES_ACTUALITZACIO g_carpetes;

const char *NomFitxer(const char *cami)
{
    const char *nom = cami;
    for (const char *p = cami; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') nom = p + 1;
    return nom;
}

// Compares the file name alone, so the version member is found in whatever folder it lies, and the
// first match wins. A null directory gives null.
const ENTRADA_DIRECTORI_KXZ *MembreVersio(const DIRECTORI_KXZ *d)
{
    for (uint32_t i = 0; d && i < d->nEntrades; ++i)
    {
        const char *cami = d->Entrada[i].CamiExtret ? d->Entrada[i].CamiExtret : d->Entrada[i].NomDesat;
        if (cami && ComparaInsensible(NomFitxer(cami), NOM_MEMBRE_VERSIO_KXZ) == 0) return &d->Entrada[i];
    }
    return nullptr;
}

bool EsBuida(const std::string &s) { return EsCadenaEnBlanc(s.c_str()); }

// Folder and part of the stored name placed in it; false when the entry takes no folder.
bool Desti(const ENTRADA_DIRECTORI_KXZ &e, std::string &carpeta, std::string &resta)
{
    // A null folder pointer marks the collections row, whose folder is taken from the end of a
    // list instead. The first name that matches decides.
    struct
    {
        uint16_t missatge;
        const std::string *carpeta;
    } noms[] = {{msg_general::Dir_Paletes, &g_carpetes.paletes},
                {msg_general::Dir_Simbols, &g_carpetes.simbols},
                {msg_general::nom_per_defecte_dir_coll_preferides, nullptr},
                {msg_general::Dir_Plantilla, &g_carpetes.plantilles}};
    for (const auto &n : noms)
    {
        const std::string text = DonaTextMissatge(n.missatge);
        const char *nom = text.c_str();
        if (!EsDinsDirectori(e.NomDesat, nom)) continue;
        if (n.carpeta)
            carpeta = *n.carpeta;
        else
            carpeta = g_carpetes.colleccions.empty() ? std::string() : g_carpetes.colleccions.back();
        // A matched folder that is not set ends the search: the member is skipped and does not
        // fall through to the program's folder.
        if (EsBuida(carpeta)) return false;
        // EsDinsDirectori has checked that a backslash follows the name, and the + 1 skips it:
        // with the folder text "Abc", "abc\x\y.dat" leaves "x\y.dat".
        resta = e.NomDesat + strlen(nom) + 1;
        return true;
    }
    // Reached only when no settings folder matched. The version member is not installed from here;
    // the others keep their whole stored name below the program's folder.
    if (ComparaInsensible(NomFitxer(e.NomDesat), NOM_MEMBRE_VERSIO_KXZ) == 0) return false;
    carpeta = g_versio && g_versio->CamiExtret ? DonaDirectoriDeCami(g_versio->CamiExtret) : "";
    resta = e.NomDesat;
    return true;
}
} // namespace

int PreparaEntradaVersio(const char *cami_programa)
{
    // The old entry is released before the new one is made, so a failure below leaves none instead
    // of an outdated one.
    if (g_versio)
    {
        AlliberaEntradaKXZ(g_versio);
        free(g_versio);
    }
    g_versio = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(1, sizeof(ENTRADA_DIRECTORI_KXZ)));
    if (g_versio) g_versio->CamiExtret = strdup(cami_programa ? cami_programa : "");
    if (!g_versio || !g_versio->CamiExtret)
    {
        free(g_versio);
        g_versio = nullptr;
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    OmpleDataEntradaKXZ(g_versio);
    return 0;
}

int ComprovaVersioActualitzacio(const DIRECTORI_KXZ *d)
{
    const ENTRADA_DIRECTORI_KXZ *membre = MembreVersio(d);
    if (!membre) return 2;
    // A shallow copy: its CamiExtret still belongs to g_versio and must not be freed through it.
    ENTRADA_DIRECTORI_KXZ instalat{};
    if (g_versio) instalat = *g_versio;
    if (ComparaDatesEntradesKXZ(membre, &instalat) <= 0) return 0;
    // Data is a decimal number, year * 10000 + month * 100 + day: 20010203 gives day 3, month 203
    // / 100 = 2 and year 2001. Seconds are stored halved, so 29 stands for 58.
    const short dia = static_cast<short>(membre->Data % 100), mes = static_cast<short>((membre->Data % 10000) / 100),
                any = static_cast<short>(membre->Data / 10000), hora = membre->Hora, minut = membre->Minut,
                segon = static_cast<short>(membre->SegonsMeitat * 2);
    const char *cami = instalat.CamiExtret ? instalat.CamiExtret : "";
    MostraErrorFormat("%s\n\n%s",
                      FormataMissatge(msg_general::Cal_instalador_data_hora_posterior, dia, mes, any, hora,
                                      minut, segon, cami)
                          .c_str(),
                      DonaTextMissatge(msg_general::Obtenir_del_mateix_lloc_KXZ).c_str());
    return 1;
}

int EsborraFitxerVersioActualitzacio(DIRECTORI_KXZ *d)
{
    const ENTRADA_DIRECTORI_KXZ *membre = MembreVersio(d);
    // A member that was not extracted names no file of ours.
    if (!membre || !membre->Extret || !membre->CamiExtret) return 0;
    TreuAtributsFitxer(membre->CamiExtret);
    EsborraFitxer(membre->CamiExtret);
    return 0;
}

int EsDinsDirectori(const char *cami, const char *carpeta)
{
    if (!cami || !carpeta) return 0;
    const size_t n = strlen(carpeta);
    // The length test comes first, so that the n characters copied and cami[n] lie within the
    // path. "Abcd\x" is not inside "Abc", because the character after the prefix is no backslash.
    return strlen(cami) > n && KxIgualsSenseCas1252(std::string(cami, n), carpeta) && cami[n] == '\\' ? 1 : 0;
}

int AplicaPaquetActualitzacio(const char *paquet)
{
    if (ComprovaAccesFitxer(paquet, 0) != 0) return 1;
    // One journal of temporaries for all the members.
    AMBIT_TEMPORALS ambit;
    FILE *f;
    DIRECTORI_KXZ *d = ObreDirectoriPaquetKXZ(paquet, &f);
    if (!d) return 1;
    // The folders the members go to: the members of each wait under their temporary names and take
    // them together at the end, after one wait for the disk (or when the update stops, as the
    // folder is let go).
    std::vector<std::unique_ptr<DESTI_KXZ>> destins;
    std::vector<std::string> carpetes;
    // Every exit after the directory has been read passes through here, with the destinations let
    // go before the package is closed and its directory freed.
    auto Acaba = [&](int resultat)
    {
        destins.clear();
        fclose(f);
        AlliberaDirectoriKXZ(d);
        return resultat;
    };
    const int versio = ComprovaVersioActualitzacio(d);
    if (versio == 2) return Acaba(9);
    if (versio == 1) return Acaba(1);
    try
    {
        for (uint32_t i = 0; i < d->nEntrades; ++i)
        {
            ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
            std::string carpeta, resta;
            if (!e.NomDesat || !Desti(e, carpeta, resta)) continue;
            char buf[MIDA_CAMI];
            const char *resolt = nullptr;
            // The text and its terminator must both fit in buf, hence the strict comparison; a
            // longer name leaves resolt null and stops the update.
            if (resta.size() < MIDA_CAMI)
            {
                strcpy(buf, resta.c_str());
                resolt = ResolCamiRelatiu(carpeta.c_str(), buf, true);
            }
            char *copia = resolt ? strdup(resolt) : nullptr;
            if (!copia) return Acaba(1);
            // CamiExtret may be the same pointer as NomDesat; freeing it then would destroy the
            // stored name, which is still in use.
            if (e.CamiExtret != e.NomDesat) free(e.CamiExtret);
            e.CamiExtret = copia;
            e.Extret = 1;
            // The package's names cannot lead outside their destination folder, whatever links it
            // holds: the member is written below the folder's descriptor.
            size_t k = 0;
            // Keeps one destination per folder, at the same index in both vectors. The comparison
            // is exact, so two spellings of a folder get a destination each.
            while (k < carpetes.size() && carpetes[k] != carpeta)
                ++k;
            if (k == carpetes.size())
            {
                carpetes.push_back(carpeta);
                destins.push_back(std::make_unique<DESTI_KXZ>(carpeta.c_str()));
            }
            DESTI_KXZ &desti = *destins[k];
            const int r = ExtreuMembreDinsKXZ(&e, f, &desti, nullptr, nullptr, nullptr, nullptr, true);
            if (r == EXTRET_KXZ_FORA) AvisaMembreRefusatKXZ(desti, &e, false);
            if (r != 0) return Acaba(1);
        }
    }
    catch (const std::bad_alloc &)
    {
        // Growing the strings and vectors may throw; catching it here lets Acaba still close the
        // package.
        MostraSenseMemoria();
        return Acaba(1);
    }
    // Failures are added up over the destinations, so one with failures does not keep the
    // following ones from being finished.
    uint32_t fallides = 0;
    for (const std::unique_ptr<DESTI_KXZ> &desti : destins)
        fallides += FesDurablesMembresKXZ(desti.get());
    return Acaba(fallides == 0 ? 0 : 1);
}

void EstableixDirectorisActualitzacioKXZ(const char *paletes, const char *simbols, const char *plantilles,
                                        uint32_t n_colleccions, const char *const *colleccions)
{
    g_carpetes.paletes = paletes ? paletes : "";
    g_carpetes.simbols = simbols ? simbols : "";
    g_carpetes.plantilles = plantilles ? plantilles : "";
    g_carpetes.colleccions.clear();
    // A null folder keeps its place as an empty string. If it is the last, collection members are
    // skipped and do not go to the folder before it.
    for (uint32_t i = 0; colleccions && i < n_colleccions; ++i)
        g_carpetes.colleccions.push_back(colleccions[i] ? colleccions[i] : "");
}

void ReiniciaActualitzacioKXZ()
{
    if (g_versio)
    {
        AlliberaEntradaKXZ(g_versio);
        free(g_versio);
    }
    g_versio = nullptr;
    g_carpetes = CARPETES_ACTUALITZACIO();
}
