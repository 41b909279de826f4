/*
 * Turns the member DBF table of a multiseries into an array of rows in memory, one per record, and
 * frees it again. Loading goes from the ".rel" to its joined table, maps the field names to column
 * positions, reads those columns in bulk as text and fills the rows from the last record to the
 * first. A final pass compares neighbouring rows that share a partial multiseries name and blanks
 * the runs whose level counts are unusable. The aggregation lookup at the end works on a layer's
 * record alone and shares no state with the table.
 */
#include "rel/partial_multiseries.h"

#include "docrel/layer_table_lookups.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "general/arrays.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/rel_kinds.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Association type of an aggregation that is part of a seamless database.
const uint8_t TIPUS_ASSOCIACIO_BD_CONTINUA = 3;

// These values index NOMS_CAMPS_MEMBRE, index and posicio alike, so the names must keep this
// order. The first three fields are mandatory in the table, the last two optional.
enum CAMP_MEMBRE
{
    CAMP_ID_TEMA,
    CAMP_ID_DATA,
    CAMP_FITXER,
    CAMP_MS_PARCIAL,
    CAMP_NIV_MS_PAR,
    N_CAMPS_MEMBRE
};
const char *const NOMS_CAMPS_MEMBRE[N_CAMPS_MEMBRE] = {"ID_TEMA", "ID_DATA", "FITXER", "MS_PARCIAL",
                                                       "NIV_MS_PAR"};

// Trims a NUL-ended copy, because TreuBlancsExtrems edits its buffer in place.
std::string Retallat(const std::string &text)
{
    std::vector<char> b(text.begin(), text.end());
    b.push_back('\0');
    TreuBlancsExtrems(b.data());
    return b.data();
}

// When two fields share a name the first one wins; -1 means absent, hence the signed result.
int32_t IndexCamp(const BASE_DADES_XP *bd, const char *nom)
{
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (KxIgualsSenseCas1252(bd->Camp[i].NomCamp, nom)) return static_cast<int32_t>(i);
    return -1;
}

// Rows of a partial multiseries that disagree with the run they belong to lose it.
void ValidaMultiseriesParcials(TAULA_MULTISERIE_PARCIAL *t, const char *rel)
{
    uint32_t i = 0;
    while (i < t->nfiles)
    {
        FILA_MULTISERIE_PARCIAL &primera = t->fila[i];
        if (!primera.MultiserieParcial[0])
        {
            i++;
            continue;
        }
        // fi ends one past the run. Only neighbours are grouped: with names A, A, B, A the runs
        // are rows 0-1, 2 and 3, and the last A is not compared with the first two.
        uint32_t fi = i + 1;
        while (fi < t->nfiles && strcmp(t->fila[fi].MultiserieParcial, primera.MultiserieParcial) == 0)
            fi++;
        bool rebutja = false;
        // One differing row condemns the whole run, and the break keeps it to a single message.
        for (uint32_t j = i + 1; j < fi; j++)
            if (t->fila[j].NNivells != primera.NNivells)
            {
                MostraErrorMissatge(msg_general::Nivells_multiserie_parcial_s_incoherents_s,
                                    primera.MultiserieParcial, rel);
                rebutja = true;
                break;
            }
        // Testing the first row is enough, since a run with differing rows is already rejected.
        // Levels 0 and 3 in one run give both messages.
        if (primera.NNivells == 0 || primera.NNivells > MAX_NIVELLS_MULTISERIE_PARCIAL)
        {
            MostraErrorFormat("The number of levels on a partial multiseries (%s) cannot be 0 nor > %u (%s).",
                              primera.MultiserieParcial,
                              static_cast<unsigned>(MAX_NIVELLS_MULTISERIE_PARCIAL), rel);
            rebutja = true;
        }
        if (rebutja)
            for (uint32_t j = i; j < fi; j++)
            {
                // The key and the file stay, so the row is still a member of the multiseries, only
                // without a partial one.
                t->fila[j].MultiserieParcial[0] = '\0';
                t->fila[j].NNivells = 0;
            }
        i = fi;
    }
}
} // namespace

TAULA_MULTISERIE_PARCIAL *ConstrueixTaulaMultiserieParcial(const char *rel)
{
    if (!rel || ComprovaAccesFitxer(rel, 4) != 0) return nullptr;
    uint8_t nivell = 0, nom_nivell = 0;
    if (LlegeixNivellJerarquicREL(rel, &nivell, &nom_nivell) != 0 || nivell != NIVELL_JERARQUIC_SERIE ||
        nom_nivell != NOM_NIVELL_MULTISERIE)
        return nullptr;
    // The member table: the one joined to ID_TEMA, a table given by its ".rel" followed to its data.
    std::string membres = DonaTaulaJoinIdTema(rel, 1);
    if (EsCadenaEnBlanc(membres.c_str()) || ComprovaAccesFitxer(membres.c_str(), 4) != 0) return nullptr;
    BASE_DADES_XP *bd = ObreDBFAmbREL(membres.c_str());
    if (!bd) return nullptr;

    int32_t index[N_CAMPS_MEMBRE];
    for (int c = 0; c < N_CAMPS_MEMBRE; c++)
        index[c] = IndexCamp(bd, NOMS_CAMPS_MEMBRE[c]);
    if (index[CAMP_ID_TEMA] < 0 || index[CAMP_ID_DATA] < 0 || index[CAMP_FITXER] < 0)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, membres.c_str());
        AlliberaBDXP(bd);
        return nullptr;
    }
    // The levels mean something only with the partial multiseries they belong to.
    if (index[CAMP_MS_PARCIAL] < 0) index[CAMP_NIV_MS_PAR] = -1;
    std::vector<uint32_t> camps;
    // Place of each field among the loaded columns, -1 when it is not loaded. Without MS_PARCIAL
    // it ends as 0, 1, 2, -1, -1, even if the table has NIV_MS_PAR.
    std::vector<int> posicio(N_CAMPS_MEMBRE, -1);
    for (int c = 0; c < N_CAMPS_MEMBRE; c++)
        if (index[c] >= 0)
        {
            posicio[c] = static_cast<int>(camps.size());
            camps.push_back(static_cast<uint32_t>(index[c]));
        }
    // Where each loaded value begins in a row: values follow one another, each NUL-ended.
    std::vector<size_t> offset(camps.size(), 0);
    // The extra 1 is the NUL: widths 10, 8 and 60 give offsets 0, 11 and 20.
    for (size_t k = 1; k < camps.size(); k++)
        offset[k] = offset[k - 1] + DonaAmpladaValorCarregatDBF(bd, camps[k - 1]) + 1;

    char **files = nullptr;
    uint32_t mida_fila = 0;
    if (!CarregaCampsDBF(bd, static_cast<int32_t>(camps.size()), camps.data(), &files, 1, 0, 0, &mida_fila))
    {
        AlliberaBDXP(bd);
        return nullptr;
    }
    // A load that succeeds without giving a matrix counts as no records, so the filling loop never
    // reads a null one.
    const uint32_t n = files ? bd->nregistres : 0;
    auto *taula = static_cast<TAULA_MULTISERIE_PARCIAL *>(calloc(1, sizeof(TAULA_MULTISERIE_PARCIAL)));
    // With no records no array is asked for, so a null fila is a failure only when n is above 0.
    auto *fila =
        n ? static_cast<FILA_MULTISERIE_PARCIAL *>(calloc(n, sizeof(FILA_MULTISERIE_PARCIAL))) : nullptr;
    if (!taula || (n && !fila))
    {
        MostraErrorMissatge(msg_general::No_mem);
        free(fila);
        free(taula);
        AlliberaMatriu2D(files);
        AlliberaBDXP(bd);
        return nullptr;
    }
    CopiaCadenaLimitada(taula->NomFitxer, membres.c_str(), sizeof taula->NomFitxer);
    taula->nfiles = n;
    taula->fila = fila;

    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    for (uint32_t r = 0; r < n; r++)
    {
        const char *registre = files[r];
        auto valor = [&](int c)
        { return posicio[c] < 0 ? std::string() : Retallat(registre + offset[posicio[c]]); };
        // Rows are filled backwards: of 3 records, record 0 goes to row 2 and record 2 to row 0.
        // Neighbours stay neighbours, so the run check is not affected.
        FILA_MULTISERIE_PARCIAL &f = fila[n - 1 - r];
        std::string clau = valor(CAMP_ID_TEMA) + "_" + valor(CAMP_ID_DATA);
        CopiaCadenaLimitada(f.clau, clau.c_str(), sizeof f.clau);
        CopiaCadenaLimitada(f.fitxer, valor(CAMP_FITXER).c_str(), sizeof f.fitxer);
        // A path that cannot be resolved leaves an empty name instead of the stored text, so users
        // of the row must expect one.
        if (!ResolCamiRelatiu(carpeta, f.fitxer, true)) f.fitxer[0] = '\0';
        CopiaCadenaLimitada(f.MultiserieParcial, valor(CAMP_MS_PARCIAL).c_str(), sizeof f.MultiserieParcial);
        unsigned short nivells = 0;
        // Leading digits are enough: "4.00" gives 4. A blank text converts nothing and gives 0,
        // which the validation rejects if the row names a partial multiseries.
        if (posicio[CAMP_NIV_MS_PAR] >= 0 && sscanf(valor(CAMP_NIV_MS_PAR).c_str(), "%hu", &nivells) != 1)
            nivells = 0;
        f.NNivells = nivells;
    }
    AlliberaMatriu2D(files);
    AlliberaBDXP(bd);

    // Must come after the loop, as it compares neighbouring rows. Rows without a partial name are
    // skipped.
    ValidaMultiseriesParcials(taula, rel);
    return taula;
}

void AlliberaTaulaMultiserieParcial(TAULA_MULTISERIE_PARCIAL *taula)
{
    if (!taula) return;
    // The array exists only when nfiles is above 0, so the count and the pointer must be changed
    // together.
    if (taula->nfiles) free(taula->fila);
    taula->fila = nullptr;
    taula->nfiles = 0;
    free(taula);
}

int DonaIndexAgregacioSerieContinua(const METADADES_CAPA *md)
{
    if (!md || md->hierarchyLevel != NIVELL_JERARQUIC_CAPA ||
        md->hierarchyLevelName != NOM_NIVELL_CAPA_FULL || !md->Identificacio.Agregacions)
        return -1;
    for (uint32_t i = 0; i < md->Identificacio.nAgregacions; i++)
    {
        const AGREGACIO_MD &a = md->Identificacio.Agregacions[i];
        // The type alone does not decide: an aggregation of type 3 whose target is not a series'
        // ".rel" is passed over and the search goes on.
        if (a.associationType == TIPUS_ASSOCIACIO_BD_CONTINUA && a.EsRelDeSerie) return static_cast<int>(i);
    }
    return -1;
}
