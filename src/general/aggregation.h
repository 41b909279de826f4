// The table of the twenty measures that summarise the values of a zone: each with its number,
// selection and kind flags, results, the message number of its name and the functions that
// compute it over numbers and over texts.
#pragma once

#include "general/value_measures.h"

#include <cstdint>

#define N_OPERACIONS_AGREGACIO 20

// Operation numbers.
enum
{
    AGREGACIO_REGISTRES_EXAMINATS = 0,
    AGREGACIO_REGISTRES_AMB_DADES = 1,
    AGREGACIO_PERCENT_DADES_VALIDES = 2,
    AGREGACIO_MODA = 3,
    AGREGACIO_PERCENT_MODA = 4,
    AGREGACIO_SHANNON = 5,
    AGREGACIO_MITJANA = 6,
    AGREGACIO_DESVIACIO_ESTANDARD = 7,
    AGREGACIO_VARIANCIA = 8,
    AGREGACIO_SUMATORI = 9,
    AGREGACIO_MINIM = 10,
    AGREGACIO_MAXIM = 11,
    AGREGACIO_RANG = 12,
    AGREGACIO_PRIMER_QUARTIL = 13,
    AGREGACIO_MEDIANA = 14,
    AGREGACIO_TERCER_QUARTIL = 15,
    AGREGACIO_DESVIACIO_ABSOLUTA_MEDIANA = 16,
    AGREGACIO_PERCENTIL = 17,
    AGREGACIO_PERCENTIL_INFERIOR = 18,
    AGREGACIO_PERCENTIL_SUPERIOR = 19
};

// Flags of an entry.
#define AGREGACIO_SELECCIONADA 1u // chosen by the user (set by the caller)
#define AGREGACIO_TIPUS_1 2u      // measures of values; on entry 13: average middle values
#define AGREGACIO_TIPUS_2 4u      // counts, that apply to every field; on entry 12: range + 1
#define AGREGACIO_MASCARA_TIPUS 6u

struct ENTRADA_AGREGACIO
{
    uint32_t operacio;
    uint32_t flags;
    double valor;
    char *text;   // heap text owned by the entry, or null
    uint16_t nom; // message number of the name
    FUNCIO_MESURA_NUMERICA funcio_numerica;
    FUNCIO_MESURA_TEXTOS funcio_textos;
    double parametre; // entries 17-19: the percentage of the percentile
};

typedef ENTRADA_AGREGACIO TAULA_AGREGACIONS[N_OPERACIONS_AGREGACIO];

void InicialitzaTaulaAgregacions(ENTRADA_AGREGACIO *taula);
void ReiniciaTaulaAgregacions(ENTRADA_AGREGACIO *taula);
void AlliberaTextosAgregacions(ENTRADA_AGREGACIO *taula, int seleccionades);

// flags: those of the selection-based median (MESURA_ flags).
int CalculaAgregacionsNumeriques(ENTRADA_AGREGACIO *taula, uint32_t registres_examinats, uint32_t n,
                                 double *valors, bool amb_moda, uint32_t flags);
int CalculaAgregacionsOrdinals(ENTRADA_AGREGACIO *taula, uint32_t registres_examinats, uint32_t n,
                               double *valors, bool amb_moda, uint32_t flags);
int CalculaAgregacionsComunes(ENTRADA_AGREGACIO *taula, uint32_t registres_examinats, uint32_t n,
                              double *valors, bool amb_moda, uint32_t flags);
// The names the zonal statistics of rasters over vector objects use for the same measures.
inline constexpr auto &CalculaEstadistiquesQuantitatives = CalculaAgregacionsNumeriques;
inline constexpr auto &CalculaEstadistiquesCategoriques = CalculaAgregacionsOrdinals;
inline constexpr auto &CalculaEstadistiquesComunes = CalculaAgregacionsComunes;
inline int CalculaPercentatgeModa(uint32_t n, double *valors, double *resultat)
{
    return CalculaPercentModa(n, valors, resultat);
}
// 0 done, 1 out of memory.
int CalculaAgregacionsTextos(ENTRADA_AGREGACIO *taula, uint32_t n, char **textos);

// The records examined are stored by the first call of these two and never changed.
int ValorRegistresExaminats(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int TextRegistresExaminats(uint32_t n, char **textos, char **resultat);
int ValorRegistresAmbDades(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int TextRegistresAmbDades(uint32_t n, char **textos, char **resultat);
int ValorPercentDadesValides(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int TextPercentDadesValides(uint32_t n, char **textos, char **resultat);
// Forgets the stored records examined.
void ReiniciaRegistresExaminats();
