// Condition sets: up to 100 conditions (field, operator, value) chained by AND and OR links with
// priorities; their names and codes, reading from a settings file, copy, release, and the
// selection of the records of a table that satisfy them.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "odbc/field_path.h"
#include "odbc/table_handle.h"

#include <cstdint>

#define N_MAX_CONDICIONS 100
#define N_MAX_NEXES (N_MAX_CONDICIONS - 1)
#define N_MAX_VALORS_LLISTA_CONDICIO 256

// CONDICIONS_SELECCIO::Estat of a set without conditions.
#define ESTAT_SENSE_CONDICIONS 65535

// CONDICIO_SELECCIO::Taula and Camp: a field of the table itself, and a field named by text.
#define TAULA_CONDICIO_PROPIA (-1)
#define TAULA_CONDICIO_PER_NOM (-4)

// Number that stands for a blank numeric cell or value; its negative counts as no value too.
#define VALOR_SENSE_DADES_CONDICIO 2.9e+301

// Selection result entry that a link has taken out.
#define REGISTRE_ELIMINAT_SELECCIO 0xFFFFFFFDu

// Operator codes (CONDICIO_SELECCIO::Operador); the settings file names them by the names of
// the enumerators.
enum OPERADOR_CONDICIO : uint8_t
{
    EQ = 0,
    NO_EQ = 1,
    LT = 2,
    GT = 3,
    LT_EQ = 4,
    GT_EQ = 5,
    INTERVAL = 6,        // "a,b": both bounds included
    EQ_SUBCADENA = 7,    // the text contains the value
    NO_EQ_SUBCADENA = 8, // the text does not contain the value
    CONTE = 9,           // contains, ignoring case
    NO_CONTE = 10,       // does not contain, ignoring case
    CONTE_APROX = 11,    // contains, ignoring case and accents
    NO_CONTE_APROX = 12, // does not contain, ignoring case and accents
    EQ_LLISTA = 13,      // numeric fields: one of the listed values
    NO_EQ_LLISTA = 14,   // numeric fields: none of the listed values
    OPERADOR_DESCONEGUT = 99
};

// Link codes (CONDICIONS_SELECCIO::Nexe).
enum NEXE_CONDICIO : uint8_t
{
    NEXE_CAP = 0,
    NEXE_AND = 1,
    NEXE_OR = 2
};

struct CONDICIO_SELECCIO
{
    int32_t Taula;          // -1 the table itself; -4 named by NomCamp; else a REL1 link field
    int32_t Camp;           // field of the table or of the link's associated table; -4 named style
    ACCES_A_CAMP_BD4 Acces; // field path; 0 steps = not resolved
    char *NomCamp;          // owned; named style only
    char *Valor;            // owned value text
    uint8_t Operador;
};

struct CONDICIONS_SELECCIO
{
    uint8_t TeSeleccio; // the last evaluation that asked for the hit count selected something
    uint16_t Estat;     // ESTAT_SENSE_CONDICIONS or 0
    CONDICIO_SELECCIO Condicio[N_MAX_CONDICIONS];
    uint8_t Nexe[N_MAX_NEXES];       // link of condition i with i+1; 0 ends the chain
    uint16_t Prioritat[N_MAX_NEXES]; // order in which the links apply, from 0
};

// The engine's working record, handed to every comparison.
struct ACUMULADOR_SELECCIO
{
    uint32_t NMaxRegistres; // capacity of the result list
    uint32_t NRegistres;    // entries in it
    uint32_t *Registre;     // heap list of record numbers
    char *Cella;            // text of the field of the record under test
    uint8_t *BufferRegistre;
    double Valor;         // the condition's number; for INTERVAL the lower bound
    double ValorSuperior; // upper bound of an INTERVAL
    uint16_t NValorsLlista;
    double ValorsLlista[N_MAX_VALORS_LLISTA_CONDICIO];
    char *ValorText;                // the condition's value text as compared
    uint16_t ICondicio;             // condition being evaluated
    uint16_t ICondicioDarrerAfegit; // condition that appended the last entry; 65535 at start
    uint32_t NEncerts;              // every append request, repeats included
};

// Names and codes.
uint8_t DonaOperadorCondicio(const char *nom);
const char *DonaNomOperadorCondicio(uint8_t operador);
uint8_t DonaNexeCondicio(const char *nom);
const char *DonaNomNexe(uint8_t nexe);
// In the user's language, from a static buffer.
const char *DonaTextNexe(uint8_t nexe);
// From a static buffer; the HTML flag escapes '<'.
const char *DonaSimbolOperadorCondicio(uint8_t operador, uint8_t html);

// Counting: links and conditions of the chain; 0 for a null or empty set, and, with the flag,
// for a set whose last evaluation selected nothing.
uint16_t DonaNNexesCondicions(const CONDICIONS_SELECCIO *condicions);
uint16_t DonaNCondicions(const CONDICIONS_SELECCIO *condicions, uint8_t nomes_si_seleccio);

// Reads a set from the section of a settings file; the keys end with `sufix`. Gives the number
// of conditions read (0 also when memory runs out, after message 264).
uint16_t LlegeixCondicionsINI(CONDICIONS_SELECCIO *condicions, const char *sufix, const char *seccio,
                              const char *fitxer);

// Copies: 1 done, 0 out of memory.
int CopiaCondicio(CONDICIO_SELECCIO *desti, const CONDICIO_SELECCIO *font);
int CopiaCondicions(CONDICIONS_SELECCIO *desti, const CONDICIONS_SELECCIO *font);

// Clears the texts of one condition, freeing them when `allibera` is set.
void BuidaCondicio(CONDICIO_SELECCIO *condicio, uint8_t allibera);
// Empties the set; with `allibera` its texts and field paths are freed, without it they are only
// forgotten (they belong to someone else).
void AlliberaCondicions(CONDICIONS_SELECCIO *condicions, uint8_t allibera);
// Resolves the field names of the named style into field paths of the table ("Wrong access to
// field" for a name that names none); a condition without a name keeps the path it has. 0 done,
// 1 failed at the first name that fails.
int ResolNomsCampsCondicions(CONDICIONS_SELECCIO *condicions, TAULA_BD *taula);
// Releases the field paths of the chain; 0.
int AlliberaAccessosCondicions(CONDICIONS_SELECCIO *condicions);

// Selects the records of `bd` (or of the table behind `taula`; exactly one is given) that satisfy
// the set. 0 done: *n records in *registres (heap, the caller frees it; ascending when the set
// has links); 1 failed after a message. With `n_encerts`, TeSeleccio is updated and the hit count
// returned. A DBF table is read through Taula and Camp; a handle through each condition's
// resolved field path (ResolNomsCampsCondicions): a field of the handle's own table gives one
// cell per record, blank ones included, as the DBF road reads them; a field of an associated
// table one cell per row that the links of a record reach, so that a record whose links reach no
// row is never selected.
int SeleccionaRegistresCondicio(BASE_DADES_XP *bd, TAULA_BD *taula, CONDICIONS_SELECCIO *condicions,
                                uint32_t *n_encerts, uint32_t *n, uint32_t **registres);
