/*
 * Moves description texts between language slots and stamps hierarchy levels over a whole tree of
 * tables. Both tree operations fill a VISITA_TAULA_BD with small callbacks and hand it to
 * RecorreTaulaBD, which calls them on what it reaches; the context pointer carries either the pair
 * of slot tables or the level. A callback's non-zero result ends the walk, and only the ODBC one
 * can give it, since its texts are allocated while the others sit in fixed arrays.
 */
#include "img/table_languages.h"

#include "dbf/dbf_descriptors.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "img/table_walk.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"

#include <cstdlib>
#include <cstring>

namespace
{
struct IDIOMES_REORDENATS
{
    const uint32_t *desti;
    const uint32_t *actual;
};

// The value 4 of a language without a slot fails here, as does anything larger, so a slot table
// entry is tested before it indexes a text array.
bool EsSlot(uint32_t slot)
{
    return slot < N_IDIOMES_TAULA_SLOTS;
}

template <size_t N>
void ReordenaTextsFixos(char (&texts)[N_IDIOMES_TAULA_SLOTS][N], const uint32_t *desti,
                        const uint32_t *actual)
{
    // Source and target slots may overlap, so the texts are read from a copy. With desti {1,0,4,4}
    // and actual {0,1,4,4} slots 0 and 1 swap and 2 and 3 end empty; in place, the first move
    // would overwrite the second text.
    char abans[N_IDIOMES_TAULA_SLOTS][N];
    memcpy(abans, texts, sizeof abans);
    for (auto &t : texts)
        t[0] = '\0';
    for (uint32_t j = 0; j < N_IDIOMES_TAULA_SLOTS; j++)
        if (EsSlot(desti[j]) && EsSlot(actual[j])) CopiaCadenaLimitada(texts[desti[j]], abans[actual[j]], N);
}

int TaulaAdaptada(TAULA_BD *taula, void *)
{
    taula->NoEscriureAlREL = NIVELL_JERARQUIC_IDIOMES_ADAPTATS;
    return 0;
}

int CampBDXPAdaptat(CAMP_BD_XP *camp, void *context)
{
    auto *idiomes = static_cast<const IDIOMES_REORDENATS *>(context);
    camp->NivellJerarquic = NIVELL_JERARQUIC_IDIOMES_ADAPTATS;
    ReordenaIdiomesCampBDXP(camp, idiomes->desti, idiomes->actual);
    return 0;
}

int CampODBCAdaptat(CAMP_ODBC *camp, void *context)
{
    auto *idiomes = static_cast<const IDIOMES_REORDENATS *>(context);
    camp->NivellJerarquic = NIVELL_JERARQUIC_IDIOMES_ADAPTATS;
    return ReordenaIdiomesCampODBC(camp, idiomes->desti, idiomes->actual);
}

// Only the texts change: a band receives no level here, though the tables joined to it do when the
// walk goes on to them.
int BandaAdaptada(BANDA_RASTER *banda, void *context)
{
    auto *idiomes = static_cast<const IDIOMES_REORDENATS *>(context);
    ReordenaIdiomesBanda(banda, idiomes->desti, idiomes->actual);
    return 0;
}

int NivellTaula(TAULA_BD *taula, void *context)
{
    taula->NoEscriureAlREL = *static_cast<const uint8_t *>(context);
    return 0;
}

int NivellCampBDXP(CAMP_BD_XP *camp, void *context)
{
    camp->NivellJerarquic = *static_cast<const uint8_t *>(context);
    return 0;
}

int NivellCampODBC(CAMP_ODBC *camp, void *context)
{
    camp->NivellJerarquic = *static_cast<const uint8_t *>(context);
    return 0;
}
} // namespace

void ReordenaIdiomesCampBDXP(CAMP_BD_XP *camp, const uint32_t desti[N_IDIOMES_TAULA_SLOTS],
                             const uint32_t actual[N_IDIOMES_TAULA_SLOTS])
{
    if (camp && desti && actual) ReordenaTextsFixos(camp->descripcio, desti, actual);
}

void ReordenaIdiomesBanda(BANDA_RASTER *banda, const uint32_t desti[N_IDIOMES_TAULA_SLOTS],
                          const uint32_t actual[N_IDIOMES_TAULA_SLOTS])
{
    if (banda && desti && actual) ReordenaTextsFixos(banda->descriptor, desti, actual);
}

int ReordenaIdiomesCampODBC(CAMP_ODBC *camp, const uint32_t desti[N_IDIOMES_TAULA_SLOTS],
                            const uint32_t actual[N_IDIOMES_TAULA_SLOTS])
{
    if (!camp || !desti || !actual) return 0;
    // The new texts are made whole before the old ones go, so that a shortage loses nothing.
    CADENA_MULTIIDIOMA nou = {};
    for (uint32_t j = 0; j < N_IDIOMES_TAULA_SLOTS; j++)
    {
        if (!EsSlot(desti[j]) || !EsSlot(actual[j])) continue;
        const char *text = camp->descripcio.text[actual[j]];
        if (!text || EsCadenaEnBlanc(text)) continue;
        char *copia = strdup(text);
        if (!copia)
        {
            AlliberaCadenaMultiidioma(&nou);
            MostraSenseMemoria();
            return 1;
        }
        // If two languages share a target slot the later non-blank text stays, and the earlier
        // copy is released here; on a slot still null, free does nothing.
        free(nou.text[desti[j]]);
        nou.text[desti[j]] = copia;
    }
    AlliberaCadenaMultiidioma(&camp->descripcio);
    // The structure copy hands the strings over to the column, so `nou` must not be released after
    // this.
    camp->descripcio = nou;
    return 0;
}

int ReordenaIdiomesTaulaBD(TAULA_BD *taula, const uint32_t desti[N_IDIOMES_TAULA_SLOTS],
                           const uint32_t actual[N_IDIOMES_TAULA_SLOTS])
{
    if (!taula || !desti || !actual) return 1;
    IDIOMES_REORDENATS idiomes = {desti, actual};
    VISITA_TAULA_BD visita = {TaulaAdaptada, CampBDXPAdaptat, CampODBCAdaptat, BandaAdaptada, &idiomes};
    return RecorreTaulaBD(taula, &visita);
}

void PosaNivellJerarquicTaulaBD(TAULA_BD *taula, uint8_t nivell)
{
    // With no band callback the walk does not enter band sets. The level's address stays valid
    // because the walk ends before this function returns.
    VISITA_TAULA_BD visita = {NivellTaula, NivellCampBDXP, NivellCampODBC, nullptr, &nivell};
    RecorreTaulaBD(taula, &visita);
}
