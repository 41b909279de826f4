/*
 * Loads two DBF tables into memory on demand and uses the synonym table to turn a language code
 * into its canonical one. Both openers first register TancaTaulesIdioma to run at exit, then load
 * without message boxes. The language table is also sorted on ID_LANG, and a flag remembers that
 * so a later opening skips the sort.
 */
#include "settings/language_tables.h"

#include "dbf/dbf_fields.h"
#include "general/message_boxes.h"

#include <cstdlib>
#include <cstring>
#include <string>

TAULA_DBF_MEMORIA TAULA_IDIOMES = {};
TAULA_DBF_MEMORIA TAULA_SINONIMS_IDIOMA = {};

namespace
{
bool g_tancament_registrat = false;
bool g_idiomes_ordenada = false;

void RegistraTancament()
{
    if (g_tancament_registrat) return;
    atexit(TancaTaulesIdioma);
    g_tancament_registrat = true;
}

// Missing tables are no error of the user's: the load is silent.
int CarregaEnSilenci(TAULA_DBF_MEMORIA *taula, const char *nom)
{
    // Both flags are saved before they are raised, so a caller that had already silenced messages
    // finds them as it left them.
    const uint8_t sense = SENSE_MISSATGES, sac = SENSE_MISSATGES_SAC;
    SENSE_MISSATGES = SENSE_MISSATGES_SAC = 1;
    int r = CarregaDBFEnMemoria(taula, nom, CARREGA_DBF_MEMORIA_AUXILIAR);
    SENSE_MISSATGES = sense;
    SENSE_MISSATGES_SAC = sac;
    // A zero result is not enough: NormalitzaCodiIdioma uses `bd` without testing it for null.
    return r == 0 && taula->bd && taula->registres ? 0 : 1;
}
} // namespace

int ObreTaulaIdiomes()
{
    RegistraTancament();
    if (CarregaEnSilenci(&TAULA_IDIOMES, "language.dbf") != 0) return 1;
    if (g_idiomes_ordenada) return 0;
    const uint32_t camp = DonaIndexCampBDXP(TAULA_IDIOMES.bd, static_cast<uint32_t>(-1), "ID_LANG");
    if (camp == static_cast<uint32_t>(-1) || OrdenaDBFEnMemoria(&TAULA_IDIOMES, camp) != 0) return 2;
    g_idiomes_ordenada = true;
    return 0;
}

int ObreTaulaSinonimsIdioma()
{
    RegistraTancament();
    return CarregaEnSilenci(&TAULA_SINONIMS_IDIOMA, "lang_sin.dbf");
}

char *NormalitzaCodiIdioma(char *codi, size_t mida)
{
    if (!codi || mida == 0) return codi;
    if (strcmp(codi, "cat") == 0 || strcmp(codi, "spa") == 0 || strcmp(codi, "eng") == 0) return codi;
    if (ObreTaulaSinonimsIdioma() != 0) return codi;
    const BASE_DADES_XP *bd = TAULA_SINONIMS_IDIOMA.bd;
    if (!bd->Camp || bd->ncamps < 2) return codi;
    std::string sinonim(bd->Camp[0].BytesPerCamp + 1, '\0');
    std::string canonic(bd->Camp[1].BytesPerCamp + 1, '\0');
    for (uint32_t i = 0; i < bd->nregistres; i++)
    {
        if (LlegeixCellaDBFEnMemoria(&TAULA_SINONIMS_IDIOMA, 0, i, sinonim.data()) != 0) continue;
        // The comparison is case-sensitive and the first matching row decides; later rows with the
        // same synonym are not looked at.
        if (strcmp(sinonim.c_str(), codi) != 0) continue;
        if (LlegeixCellaDBFEnMemoria(&TAULA_SINONIMS_IDIOMA, 1, i, canonic.data()) != 0) return codi;
        // A canonical code longer than the buffer leaves the code as it is.
        if (strlen(canonic.c_str()) < mida) memcpy(codi, canonic.c_str(), strlen(canonic.c_str()) + 1);
        return codi;
    }
    return codi;
}

void TancaTaulesIdioma()
{
    AlliberaDBFEnMemoria(&TAULA_IDIOMES);
    AlliberaDBFEnMemoria(&TAULA_SINONIMS_IDIOMA);
    // Cleared together with the tables, or a table loaded afresh would be taken as sorted.
    g_idiomes_ordenada = false;
}
