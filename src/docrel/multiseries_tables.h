// The three DBF tables of a multiseries (Multiseries, Series and Sheets Tables) loaded for the
// hierarchy and for the member check: the chosen fields of every record in one row table, each
// value as the table stores it (padded to the field's width) and ended by a zero byte.
#pragma once

#include <cstddef>
#include <cstdint>

struct BASE_DADES_XP;

// Results of ObreTaulaMultiserie.
enum RESULTAT_TAULA_MULTISERIE : uint8_t
{
    TAULA_MULTISERIE_OK = 0,
    TAULA_MULTISERIE_ILLEGIBLE,    // blank name or a file that cannot be read
    TAULA_MULTISERIE_NO_OBERTA,    // the table does not open with its ".rel"
    TAULA_MULTISERIE_ESTESA,       // the extended DBF variant, refused when asked
    TAULA_MULTISERIE_SENSE_CAMPS,  // a field is missing
    TAULA_MULTISERIE_NO_CARREGADA, // the values could not be loaded
};

#define MAX_CAMPS_TAULA_MULTISERIE 5

struct TAULA_MULTISERIE
{
    BASE_DADES_XP *bd;
    char **files; // one row per record (null for a table without records)
    uint32_t n_registres;
    uint32_t n_camps;
    uint32_t desplacament[MAX_CAMPS_TAULA_MULTISERIE]; // of each field's value in a row
};

// Opens `nom` with its ".rel" and loads the fields named in `camps` (found without regard to
// case, in any order among others). On failure nothing stays open or allocated.
RESULTAT_TAULA_MULTISERIE ObreTaulaMultiserie(TAULA_MULTISERIE *taula, const char *nom,
                                              const char *const *camps, uint32_t n_camps, bool refusa_estesa);
// The value of field `camp` (index in the list given when opening) of a record, as stored.
const char *DonaValorTaulaMultiserie(const TAULA_MULTISERIE *taula, uint32_t registre, uint32_t camp);
// The same, copied into `desti`, cut to `mida` less one and trimmed of blanks at both ends.
char *CopiaValorTaulaMultiserie(char *desti, size_t mida, const TAULA_MULTISERIE *taula, uint32_t registre,
                                uint32_t camp);
// Frees the values and closes the table; the record is left empty.
void TancaTaulaMultiserie(TAULA_MULTISERIE *taula);
