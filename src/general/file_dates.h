// The current date and time (with the system's time-zone offset) and the creation and
// last-write times of files and of sets of files, as DATA_HORA values and intervals.
#pragma once

#include "general/dates.h"
#include "win32/time.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

time_t DonaTempsSistema();
void DonaDataAvui(uint8_t *dia, uint8_t *mes, uint16_t *any);
// YYYYMMDD, hhmmss and hhmmsscc of the local time.
int32_t DonaDataAvuiNumerica();
int32_t DonaHoraActualNumerica();
int32_t DonaHoraCentesimesNumerica();
// Compact texts of now, without and with the zone offset (empty when the zone cannot be told).
// Each is a static buffer valid until the next call of the same operation.
const char *DonaTextDataHoraActual();
const char *DonaTextDataHoraZona();
// 0 done, 1 failure. Now as a kind-1 date, and as a kind-3 date with the system's offset.
int DonaDataHoraActualSenseZona(DATA_HORA *data);
int DonaDataHoraActual(DATA_HORA *data);

// Local file times. 0 done, -1 done and the file was created after it was last written (only
// when the creation time is asked for), 1 failure. Throws std::bad_alloc when the system had no
// memory to open the file.
int LlegeixDatesFitxer(const char *nom, FILETIME *creacio, FILETIME *escriptura);
// 0 done, 1 a time could not be converted.
int OmpleIntervalDesDeFileTimes(const FILETIME *inici, const FILETIME *fi, uint8_t tipus,
                                INTERVAL_DATES *interval);
// The interval of the creation (or last-write) times of `n` files, named in path buffers of
// MAX_PATH characters each. 0 done, 1 bad arguments.
int CalculaIntervalDatesFitxers(INTERVAL_DATES *interval, size_t n, const char (*noms)[MAX_PATH],
                                bool usa_data_escriptura);
