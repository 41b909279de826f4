/*
 * Manages the files around a conversion: the link ".rel", the temporary folders and names of the
 * output, and their deletion. A link is written to a temporary sibling and swapped in at the end,
 * and the settings cache is told to forget each path before its file is replaced or removed, so no
 * old keys survive in memory. An output without a name gets a folder of its own, made by
 * CreaCarpetaTemporalAmbFitxer through PreparaNomSortidaSDO. EsborraFitxersCapaSDO later removes
 * the layer by its extension and then that folder.
 */
#include "sdo/sdo_output_files.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_versions.h"
#include "relformat/rel_versions.h"
#include "vector/layer_families.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL_SDO[] = "SDOTop";

// Every key of the link, in its order, into `fitxer`. False at the first that cannot be written.
bool EscriuClausLink(const char *fitxer, const char *rel, const char *dsn, const char *taula)
{
    char nom_dsn[MIDA_CAMI], carpeta[MIDA_CAMI];
    CopiaCadenaLimitada(nom_dsn, dsn ? dsn : "", sizeof nom_dsn);
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    // The path is made relative to the folder of the final link; the temporary file sits in that
    // same folder. When no relative path can be made, the name is written as given.
    const char *relatiu = *nom_dsn ? FesCamiRelatiu(carpeta, nom_dsn) : nom_dsn;
    const VERSIO_REL versio{5, 0, 0}, simbolitzacio{4, 10, 0};
    // The && chain stops at the first key that fails, and the caller then discards the whole
    // temporary file.
    return EscriuVersMetaDades(fitxer) && EscriuVersSubVersVariant(fitxer, "VERSIO", "", &versio) &&
           EscriuCadenaINI("METADADES", "hierarchyLevelName", "##CapaFullDeGeoDatabase##", fitxer) &&
           EscriuCadenaINI("TAULA_PRINCIPAL", "via", "ODBC_SDO", fitxer) &&
           EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", relatiu ? relatiu : nom_dsn, fitxer) &&
           EscriuCadenaINI("TAULA_PRINCIPAL", "Taula", taula ? taula : "", fitxer) &&
           EscriuCadenaINI("TAULA_PRINCIPAL", "AssociatRel", "", fitxer) &&
           EscriuCadenaINI("TAULA_PRINCIPAL", "TipusRelacio", "RELACIO_1_N", fitxer) &&
           EscriuCadenaINI("TAULA_PRINCIPAL", "IdEntitat", "", fitxer) &&
           EscriuVersSubVersVariant(fitxer, "COLOR_TEXT", "Simb_", &simbolitzacio);
}
} // namespace

int DesaRELCapaSDO(const char *rel, const char *dsn, const char *taula, uint8_t pregunta)
{
    if (rel == nullptr || *rel == '\0') return 1;
    // Pending writes for the old link are settled first; left in the cache, they could later land
    // on top of the new file.
    if (DesaEscripturesIOblidaFitxerINI(rel) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    // A refusal by the user returns 1 like a failure, but without a message from here.
    if (pregunta && ComprovaSobreescripturaFitxer(rel, 2) == 0) return 1;
    // Written beside its place and renamed over it: the old link stays until the new is whole.
    const std::string temporal = CreaFitxerTemporalGermaAmbTerminacio(rel, ".rel");
    if (temporal.empty())
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    // The keys may still be in the settings cache, so they are brought to disk before the file
    // counts as written and can be renamed.
    const bool escrit = EscriuClausLink(temporal.c_str(), rel, dsn, taula) &&
                        DesaEscripturesIOblidaFitxerINI(temporal.c_str()) == 0;
    if (!escrit)
    {
        OblidaFitxerINI(temporal.c_str());
        DescartaFitxerTemporal(temporal.c_str());
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    // The cached keys of the old link are dropped before the swap, so that the next reading takes
    // them from the new file.
    OblidaFitxerINI(rel);
    if (!SubstitueixFitxerPerTemporal(temporal.c_str(), rel))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    return 0;
}

void EsborraRELTemporalSDO(CAPA_SDO *capa)
{
    if (capa == nullptr || capa->NomRel[0] == '\0') return;
    OblidaFitxerINI(capa->NomRel);
    // Only a file that exists and can be read is deleted. NomRel is emptied in either case, which
    // makes a second call return at once.
    if (ComprovaAccesFitxer(capa->NomRel, 4) == 0) EsborraFitxer(capa->NomRel);
    capa->NomRel[0] = '\0';
}

int EsborraCapaPerExtensioSDO(const char *nom, const char *extensio)
{
    std::string e = extensio ? extensio : "";
    // ".pnt" and "pnt" are both accepted: a leading dot is removed before comparing.
    if (!e.empty() && e[0] == '.') e.erase(0, 1);
    if (KxIgualsSenseCas1252(e, "pnt"))
        EsborraFitxersCapaPnt(nom);
    else if (KxIgualsSenseCas1252(e, "arc"))
        EsborraFitxersCapaArcs(nom, ESBORRA_ARCS_I_NODES);
    else if (KxIgualsSenseCas1252(e, "pol"))
    {
        // A polygon layer rests on arcs and nodes of the same name, so these are deleted along
        // with the polygon files.
        EsborraFitxersCapaArcs(nom, ESBORRA_ARCS_I_NODES);
        EsborraFitxersCapaPol(nom);
    }
    else
        return 1;
    return 0;
}

const char *DonaNomCapaCarpetaPropia(const char *extensio)
{
    if (KxIgualsSenseCas1252(extensio, ".pnt")) return "punts.pnt";
    if (KxIgualsSenseCas1252(extensio, ".arc")) return "arcs.arc";
    if (KxIgualsSenseCas1252(extensio, ".pol")) return "poligons.pol";
    return nullptr;
}

int CreaCarpetaTemporalAmbFitxer(const char *prefix, const char *nom, char *desti, size_t mida,
                                 std::string &complet)
{
    char *carpeta = CreaNomFitxerTemporal(prefix, "");
    if (carpeta == nullptr)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    // The name was taken as an empty file; the folder takes its place.
    EsborraFitxer(carpeta);
    if (CreaDirectori(carpeta) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, carpeta);
        free(carpeta);
        return 0;
    }
    char cami[MIDA_CAMI];
    // One byte less than the buffer is used, leaving room for the separator added next.
    CopiaCadenaLimitada(cami, carpeta, sizeof cami - 1);
    PosaSeparadorFinal(cami);
    complet = std::string(cami) + nom;
    // The terminator must fit too: with `mida` 260, a path of 259 characters is accepted and one
    // of 260 gives -1.
    const bool cap = complet.size() < mida;
    if (cap)
        CopiaCadenaLimitada(desti, complet.c_str(), mida);
    else
        EsborraDirectori(carpeta);
    free(carpeta);
    return cap ? 1 : -1;
}

void EsborraCarpetaTemporalPropia(const char *carpeta)
{
    if (!carpeta || !*carpeta) return;
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, carpeta, sizeof cami - 1);
    PosaSeparadorFinal(cami);
    const std::string c = cami;
    DADES_CERCA_FITXER d{};
    // The names are collected first and deleted after the search is closed, so the listing never
    // runs over a folder that is changing, and no open search holds the folder when it is removed.
    std::vector<std::string> noms;
    if (TrobaPrimerFitxer((c + "*").c_str(), &d) == 0)
    {
        do
            if (strcmp(d.nom, ".") != 0 && strcmp(d.nom, "..") != 0) noms.push_back(c + d.nom);
        while (TrobaSeguentFitxer(&d) == 0);
    }
    TancaCercaFitxers(&d);
    for (const std::string &n : noms)
    {
        OblidaFitxerINI(n.c_str());
        EsborraFitxer(n.c_str());
    }
    EsborraDirectori(carpeta);
}

uint8_t PreparaNomSortidaSDO(CAPA_SDO *capa, const char *extensio)
{
    if (capa == nullptr || extensio == nullptr) return 0;
    const char *nom = DonaNomCapaCarpetaPropia(extensio);
    if (nom == nullptr)
    {
        ErrorIntern(__LINE__, MODUL_SDO);
        return 0;
    }
    if (!EsCadenaEnBlanc(capa->NomFitxerSortida))
    {
        // The room is checked as if the extension still had to be added, whether or not the name
        // already ends in it.
        if (strlen(capa->NomFitxerSortida) + strlen(extensio) >= sizeof capa->NomFitxerSortida) return 0;
        AfegeixExtensioSiCal(capa->NomFitxerSortida, extensio);
        return 1;
    }
    std::string complet;
    const int r = CreaCarpetaTemporalAmbFitxer("ODBCSDO", nom, capa->NomFitxerSortida,
                                               sizeof capa->NomFitxerSortida, complet);
    // Only -1 needs a message here, because a folder that could not be made (0) has already been
    // reported.
    if (r < 0) MostraErrorMissatge(msg_general::No_mem);
    return r > 0 ? 1 : 0;
}

int EsborraFitxersCapaSDO(CAPA_SDO *capa)
{
    if (capa == nullptr || EsCadenaEnBlanc(capa->NomFitxerSortida)) return -1;
    char extensio[8];
    DonaExtensio(extensio, 7, capa->NomFitxerSortida);
    EsborraCapaPerExtensioSDO(capa->NomFitxerSortida, extensio);
    const char *carpeta = DonaDirectoriSenseSeparador(capa->NomFitxerSortida);
    // The result speaks of the folder alone: if other files remain in it, the folder cannot be
    // removed and -1 is returned although the layer files were handled.
    return carpeta != nullptr && *carpeta && EsborraDirectori(carpeta) == 0 ? 0 : -1;
}
