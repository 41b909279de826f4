// Byte access to a table's open data file, whichever way it is held (stdio stream or
// memory-buffered file), the code page of a table's texts and the conversion of stored values,
// and the little-endian fields of headers.
#pragma once

#include "general/little_endian.h"

#include "dbf/dbf_descriptors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Code page (1252 or 850) named by a language-driver byte, the default setting for the others.
int DonaPaginaCodisDriverDBF(uint8_t driver);
int DonaPaginaCodisBDXP(const BASE_DADES_XP *bd);

// Converts exactly n bytes of a stored value in place, through the conversion slots of the
// library (DBF to program, program to DBF) for the code page given.
void ConverteixValorDBFAIntern(char *valor, size_t n, int pagina_codis);
// True when ConverteixValorDBFAIntern leaves every value of that code page as it is, so that a
// caller converting many values can skip the call.
bool ValorDBFAInternSenseCanvis(int pagina_codis);
// True when ConverteixValorDBFAIntern changes only the bytes above 127 for that code page: a
// caller may skip the values (or whole records) that hold none.
bool ValorDBFAInternNomesNoAscii(int pagina_codis);
// True when one of the n bytes lies above 127.
bool TeBytesNoAsciiDBF(const char *valor, size_t n);
void ConverteixValorInternADBF(char *valor, size_t n, int pagina_codis);

// True when the table's own data file is open (stream or memory-buffered file).
bool EsFitxerBDXPObert(const BASE_DADES_XP *bd);
// Each is true only when the whole item was transferred.
bool PosicionaFitxerBDXP(BASE_DADES_XP *bd, uint64_t posicio);
bool LlegeixFitxerBDXP(BASE_DADES_XP *bd, void *buffer, size_t n);
// The two at once: the cell readers' road. A read inside the memory-buffered file is a copy
// made here, without a call; every other read goes through LlegeixAPosicioBDXPFitxer.
bool LlegeixAPosicioBDXPFitxer(BASE_DADES_XP *bd, uint64_t posicio, void *buffer, size_t n);
inline bool LlegeixAPosicioBDXP(BASE_DADES_XP *bd, uint64_t posicio, void *buffer, size_t n)
{
    const FITXER_MEMORIA *m = bd->ModeAcces == 1 ? bd->FitxerMemoria : nullptr;
    if (m && m->dades && m->tipus != 't' && n > 0 && posicio <= m->longitud && n <= m->longitud - posicio)
    {
        memcpy(buffer, m->dades + posicio, n);
        bd->FitxerMemoria->posicio = m->dades + posicio + n;
        return true;
    }
    return LlegeixAPosicioBDXPFitxer(bd, posicio, buffer, n);
}
bool EscriuFitxerBDXP(BASE_DADES_XP *bd, const void *dades, size_t n);
bool EscriuBlancsFitxerBDXP(BASE_DADES_XP *bd, uint64_t n);
// Current position of the open data file; false when it cannot be told.
bool DonaPosicioFitxerBDXP(BASE_DADES_XP *bd, uint64_t *posicio);
// Length of the open data file.
bool DonaMidaFitxerBDXP(BASE_DADES_XP *bd, uint64_t *mida);

// A stream opened for reading only is read through a buffer of the table's own (a few tables at
// a time, one thread at a time as the rest of the engine): whoever closes or replaces the
// table's stream other than through TancaFitxersPropisBDXP forgets it first.
void OblidaLecturaStreamBDXP(const BASE_DADES_XP *bd);

// Stream helpers with 64-bit positions.
bool PosicionaStream(FILE *f, uint64_t posicio);
bool DonaMidaStream(FILE *f, uint64_t *mida);

inline constexpr auto &LlegeixU16LE = kxle::TreuU16;
inline constexpr auto &LlegeixU32LE = kxle::TreuU32;
inline constexpr auto &EscriuU16LE = kxle::PosaU16;
inline constexpr auto &EscriuU32LE = kxle::PosaU32;
