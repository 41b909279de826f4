// Dates and times whose precision goes from a bare year to hundredths of a second, in local
// clock time, UTC, local time with a stated offset or local mean solar time; their compact text
// ("YYYYMMDD hhmmsscc" and a kind suffix), lists of dates and intervals, conversions between
// kinds and comparison.
#pragma once

#include <cstddef>
#include <cstdint>

// Unset month, day, hour, minute and second ('c'); unset hundredths ('d').
#define DH_NO_FIXAT 99
#define DH_CENTESIMES_NO_FIXADES 100
// Year of an unknown date (year 0 is no date at all).
#define DH_ANY_DESCONEGUT 9999
// Offset of a kind-3 date whose offset is not known.
#define DH_DESPLACAMENT_DESCONEGUT (-32768)

// Time kinds.
#define TIPUS_DH_SENSE_HORA 0         // no time of day
#define TIPUS_DH_LOCAL 1              // local clock time, zone not stated
#define TIPUS_DH_UTC 2                // suffix "Z"
#define TIPUS_DH_LOCAL_DESPLACAMENT 3 // suffix sign and hhmm
#define TIPUS_DH_SOLAR 4              // local mean solar time, suffix "S"

// Room that EscriuDataCompacta needs.
#define MIDA_DATA_COMPACTA 25

struct DATA_HORA
{
    int16_t any;          // 0 no date, 9999 unknown, negative allowed
    uint8_t mes;          // 1-12
    uint8_t dia;          // 1-31
    uint8_t tipus;        // TIPUS_DH_*
    uint8_t hora;         // 0-23
    uint8_t minut;        // 0-60
    uint8_t segon;        // 0-60
    uint8_t centesimes;   // 0-99
    int16_t desplacament; // kind 3: minutes that added to the local time give UTC; else 0
    double longitud;      // kind 4: degrees east of the place; 2.9e+301 unset
};

struct INTERVAL_DATES
{
    DATA_HORA inici;
    DATA_HORA fi;  // year 0: the interval is the start alone
    uint8_t marca; // the caller's
};

int DiesMes(int mes, int any);

void InicialitzaData(DATA_HORA *data);
void InicialitzaHora(DATA_HORA *data);
void InicialitzaIntervalDates(INTERVAL_DATES *interval);
// Code 1 first clears the year; then a coarser unset part unsets every finer one. Returns code.
int NormalitzaDataHora(DATA_HORA *data, int codi);

// 0 read (maybe in part), 1 bad text (date emptied), 2 out of memory. Section, key and file only
// name the text in the message; `flags` (or null) bit 0 allows the solar suffix.
int LlegeixDataText(const char *text, DATA_HORA *data, const char *seccio, const char *clau,
                    const char *fitxer, bool mostra_missatges, const uint8_t *flags);
// 0 accepted, 1 refused.
int LlegeixDesplacamentZona(const char *text, int16_t *desplacament);
const char *DonaTextDesplacamentZona(int16_t desplacament);
const char *DonaTextDesplacamentZonaISO(int16_t desplacament);
// `text` holds MIDA_DATA_COMPACTA characters.
int EscriuDataCompacta(char *text, const DATA_HORA *data);

// Lists joined by ';' (intervals: start ',' end). With `dates` given, at most `maxim` are read
// into it; otherwise a new array is returned (freed with free).
DATA_HORA *LlegeixLlistaDates(size_t *n, size_t maxim, DATA_HORA *dates, const char *text, const char *seccio,
                              const char *clau, const char *fitxer, const uint8_t *flags,
                              bool mostra_missatges);
INTERVAL_DATES *LlegeixLlistaIntervalsDates(size_t *n, size_t maxim, INTERVAL_DATES *intervals,
                                            const char *text, const char *seccio, const char *clau,
                                            const char *fitxer, const uint8_t *flags, bool mostra_missatges);
// `*text` (heap, or null) is replaced by a new heap text.
int EscriuLlistaDates(char **text, size_t n, const DATA_HORA *dates);
int EscriuLlistaIntervalsDates(char **text, size_t n, const INTERVAL_DATES *intervals, bool salta_marcats);

// -1, 0 or 1. With `buida_iguals`, b is emptied when they are equal.
int ComparaDates(const DATA_HORA *a, DATA_HORA *b, bool buida_iguals);
int ComparaDatesCampACamp(const DATA_HORA *a, DATA_HORA *b, bool buida_iguals);
int ComprovaDatesDiferents(const DATA_HORA *a, const DATA_HORA *b);
int ComprovaIntervalsDiferents(const INTERVAL_DATES *a, const INTERVAL_DATES *b);
int ComparaLlistesIntervals(size_t na, const INTERVAL_DATES *a, size_t nb, const INTERVAL_DATES *b);
int EsIntervalPuntual(const INTERVAL_DATES *interval);

int SumaMinutsData(int16_t minuts, DATA_HORA *data);
int DonaMinutsHoraSolar(double longitud, int16_t *minuts);
int ConverteixDataAUTC(const DATA_HORA *data, DATA_HORA *utc);
int ConverteixHoraSolarAUTC(const DATA_HORA *data, DATA_HORA *utc);
int ConverteixDataAHoraSolar(const DATA_HORA *data, DATA_HORA *solar);
int DonaDataMitjanaInterval(const INTERVAL_DATES *interval, DATA_HORA *mitjana);

// Arrays of intervals (heap, freed with free).
int AfegeixIntervalDates(INTERVAL_DATES **intervals, size_t *n, const INTERVAL_DATES *interval);
int AfegeixIntervalsDates(INTERVAL_DATES **intervals, size_t *n, const INTERVAL_DATES *nous, size_t n_nous);
int CopiaIntervalsDates(INTERVAL_DATES **copia, size_t *n_copia, const INTERVAL_DATES *intervals, size_t n);
