/*
 * Finds the data tables connected to a layer by following section and key names through its
 * ".rel". Three look-ups share CercaTaulaJoin, which goes from a field's list of joins to a table
 * section and then to a file name. The names found are made absolute against the folder of the
 * ".rel" that mentions them. Results live in static buffers, one per public function, and an empty
 * text means nothing was found.
 */
#include "docrel/layer_table_lookups.h"

#include "general/ini.h"
#include "general/paths.h"
#include "general/strings.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char SECCIO_TAULA_PRINCIPAL[] = "TAULA_PRINCIPAL";

// Separate buffers let a caller hold the results of different look-ups together. Each one is
// emptied at the start of its own look-up, so a `rel` argument must not point into it.
char g_principal[MIDA_CAMI];
char g_join_id_full[MIDA_CAMI];
char g_join_id_tema[MIDA_CAMI];
char g_join_id_tall[MIDA_CAMI];

// `nom` made absolute against the folder of `referencia`, into `desti` (MIDA_CAMI bytes).
void FesAbsolutDesDe(char *desti, const char *nom, const char *referencia)
{
    // The name is worked on in a local copy, and if it cannot be resolved that copy is the result,
    // unchanged.
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, referencia);
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, nom, sizeof cami);
    const char *r = ResolCamiRelatiu(carpeta, cami, true);
    CopiaCadenaLimitada(desti, r ? r : cami, MIDA_CAMI);
}

bool TeExtensioRel(const char *cami)
{
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, cami);
    return KxIgualsSenseCas1252(extensio, "rel");
}

void PosaSeccio(char *seccio, size_t mida, const char *text)
{
    if (seccio && mida > 0) CopiaCadenaLimitada(seccio, text, mida);
}

// The table joined to `camp` of the table described in section `seccio_taula` of `rel`, into
// `resultat`; the section that describes it into `seccio`.
const char *CercaTaulaJoin(char *resultat, const char *rel, const char *seccio_taula, const char *camp,
                           uint8_t segueix, char *seccio, size_t mida)
{
    resultat[0] = '\0';
    PosaSeccio(seccio, mida, "");
    if (!rel || !seccio_taula) return resultat;

    // The field's own section joins both names with a colon, as in "TAULA_PRINCIPAL:ID_FULL".
    const std::string seccio_camp = std::string(seccio_taula) + ":" + camp;
    char llista[512];
    LlegeixCadenaINI(seccio_camp.c_str(), "IndexsJoinTaula", "", llista, sizeof llista, rel);
    if (EsCadenaEnBlanc(llista)) return resultat;

    // The first item that leads to a file name wins. For the list "A,B", JoinTaula_A is read
    // first; if it holds "X", the file is NomFitxer of section TAULA_X. A missing link at either
    // step moves on to B.
    char *item = llista;
    while (item)
    {
        char *seguent = TallaCadenaAlCaracter(item, ',');
        TreuBlancsExtrems(item);

        char clau[600];
        snprintf(clau, sizeof clau, "%s%s", "JoinTaula_", item);
        char identificador[512];
        LlegeixCadenaINI(seccio_camp.c_str(), clau, "", identificador, sizeof identificador, rel);
        // Advanced before the tests below, so that each `continue` goes on to the next item.
        item = seguent;
        if (EsCadenaEnBlanc(identificador)) continue;

        char seccio_join[600];
        snprintf(seccio_join, sizeof seccio_join, "%s%s", "TAULA_", identificador);
        char nom[MIDA_CAMI];
        LlegeixCadenaINI(seccio_join, "NomFitxer", "", nom, sizeof nom, rel);
        if (EsCadenaEnBlanc(nom)) continue;

        char fitxer[MIDA_CAMI];
        FesAbsolutDesDe(fitxer, nom, rel);
        const bool es_rel = TeExtensioRel(fitxer);
        if (!segueix || !es_rel)
        {
            CopiaCadenaLimitada(resultat, fitxer, MIDA_CAMI);
            // A ".rel" describes its table in its own main section; another file is described by
            // the join section of the current ".rel".
            PosaSeccio(seccio, mida, es_rel ? SECCIO_TAULA_PRINCIPAL : seccio_join);
            return resultat;
        }
        // A table described by its own ".rel": its data file, against that ".rel"'s folder.
        LlegeixCadenaINI(SECCIO_TAULA_PRINCIPAL, "NomFitxer", "", nom, sizeof nom, fitxer);
        // The joined ".rel" names no data file, so the next item is tried while `resultat` is
        // still empty.
        if (EsCadenaEnBlanc(nom)) continue;
        FesAbsolutDesDe(resultat, nom, fitxer);
        PosaSeccio(seccio, mida, SECCIO_TAULA_PRINCIPAL);
        return resultat;
    }
    return resultat;
}
} // namespace

const char *DonaTaulaPrincipalREL(const char *rel)
{
    g_principal[0] = '\0';
    if (!rel) return g_principal;
    char nom[MIDA_CAMI];
    LlegeixCadenaINI(SECCIO_TAULA_PRINCIPAL, "NomFitxer", "", nom, sizeof nom, rel);
    if (!EsCadenaEnBlanc(nom))
    {
        FesAbsolutDesDe(g_principal, nom, rel);
        return g_principal;
    }
    // Without a name the table is assumed to sit beside the ".rel" under the same base name:
    // "sheets.rel" gives "sheets.dbf".
    CopiaCamiSenseExtensio(g_principal, sizeof g_principal, rel);
    AfegeixCadenaLimitada(g_principal, ".dbf", sizeof g_principal);
    return g_principal;
}

const char *DonaTaulaJoinIdFull(const char *rel, uint8_t segueix, char *seccio, size_t mida)
{
    return CercaTaulaJoin(g_join_id_full, rel, SECCIO_TAULA_PRINCIPAL, "ID_FULL", segueix, seccio, mida);
}

const char *DonaTaulaJoinIdTema(const char *rel, uint8_t segueix)
{
    return CercaTaulaJoin(g_join_id_tema, rel, SECCIO_TAULA_PRINCIPAL, "ID_TEMA", segueix, nullptr, 0);
}

// Works in two steps: the table joined to ID_FULL, then the join of ID_TALL in the section
// describing that table. The first step rewrites the buffer of DonaTaulaJoinIdFull, so copy an
// earlier result of that function before calling this one.
const char *DonaTaulaJoinIdTall(const char *rel, uint8_t segueix)
{
    g_join_id_tall[0] = '\0';
    if (!rel) return g_join_id_tall;
    char seccio[600];
    char fulls[MIDA_CAMI];
    // Asked without following, whatever `segueix` says, because the path of the ".rel" itself is
    // needed to read the field description from it.
    CopiaCadenaLimitada(fulls, DonaTaulaJoinIdFull(rel, 0, seccio, sizeof seccio), sizeof fulls);
    if (EsCadenaEnBlanc(fulls)) return g_join_id_tall;
    // The Sheets Table described by its own ".rel" holds the field description there.
    const char *q = TeExtensioRel(fulls) ? fulls : rel;
    return CercaTaulaJoin(g_join_id_tall, q, seccio, "ID_TALL", segueix, nullptr, 0);
}
