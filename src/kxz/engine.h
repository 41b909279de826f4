// Stream engine of the members of KXZ packages: CRC-32, the process-wide buffers and counters,
// progress, error reporting and the plain copy of stored members. One operation (a copy, a
// compression or a decompression) runs at a time.
#pragma once

#include <cstdint>
#include <cstdio>

// Progress of package operations: (text or null, amount done, total, caller's data). The text is
// a member's name when it begins, null while it advances, "*" or a saving such as "*%3d%%" when
// it ends, or a message text. Its result is ignored.
typedef int (*FUNCIO_PROGRES_KXZ)(const char *text, uint32_t fet, uint32_t total, void *dades);

#define MIDA_BUFFER_ENTRADA_KXZ 32768u
#define MIDA_BUFFER_SORTIDA_KXZ 16384u
#define MIDA_FINESTRA_KXZ 65536u
#define MIDA_HASH_KXZ 32768u
// Bytes after the window that a match search may read past the data (never used as data).
#define MARGE_FINESTRA_KXZ 272u

// CRC-32 of the last operation: of the bytes written after a copy or a decompression, of the
// bytes read after a compression.
extern uint32_t CRCOperacio;

// With null resets the register and gives 0; otherwise updates it over the bytes and gives its
// complement (ISO 3309 CRC-32).
uint32_t ActualitzaCRC32(const void *bytes, uint32_t n);

// Copies `longitud` bytes; gives the bytes copied (fewer when the input is short), or -1 when a
// read or a write fails. Sets CRCOperacio.
int64_t CopiaMembreAmbCRC(FILE *entrada, FILE *sortida, uint32_t longitud, void *dades,
                          FUNCIO_PROGRES_KXZ progres);

// CRC-32 of up to `longitud` bytes of the stream, or 0 when a read fails. Writes nothing.
uint32_t CalculaCRCFitxer(FILE *entrada, uint32_t longitud, void *dades, FUNCIO_PROGRES_KXZ progres);

// Called by every package operation around its members; the engine needs no set-up.
int IniciaCompressor();
void FinalitzaCompressor();

// Forgets the state of the last operation (tests).
void ReiniciaMotorKXZ();

// State shared by the copy, the compressor and the decompressor.
struct MOTOR_KXZ
{
    uint8_t entrada[MIDA_BUFFER_ENTRADA_KXZ]; // input; literals of the block while compressing
    uint8_t sortida[MIDA_BUFFER_SORTIDA_KXZ];
    uint16_t distancies[MIDA_BUFFER_ENTRADA_KXZ];
    uint8_t finestra[MIDA_FINESTRA_KXZ + MARGE_FINESTRA_KXZ];
    uint16_t cadena[MIDA_HASH_KXZ];
    uint16_t cap[MIDA_HASH_KXZ];

    uint32_t llegits; // bytes read by the operation
    uint32_t escrits; // bytes written by the operation
    uint32_t registre_crc;
    uint32_t pos_entrada, n_entrada, pos_sortida;

    FILE *fitxer_entrada;
    FILE *fitxer_sortida; // null in test mode of the decompressor
    uint32_t total;
    void *dades;
    FUNCIO_PROGRES_KXZ progres;

    bool avisa_error_escriptura; // message 90 not shown yet in this operation
    bool error_escriptura;       // a write failed: the operation must stop

    // The stream whose bytes entrada[0, n_entrada) are, read by the decompressor up to its position
    // `fi_anticipat`; null when they are no longer known to be.
    FILE *fitxer_anticipat;
    int64_t fi_anticipat;
    bool entrada_conservada; // the next operation starts at pos_entrada of those bytes
};

extern MOTOR_KXZ g_MotorKXZ;

// Places the input of the next operation on `entrada` at `offset`. Where the decompressor read past
// the end of its last member into the bytes that follow, and the stream was not moved since, those
// bytes are used as they are: a stream read in order is not sought back at every member.
bool PosicionaEntradaMotorKXZ(FILE *entrada, uint64_t offset);
// Forgets the bytes kept by the decompressor (before a stream that may reuse a closed one's place).
void OblidaEntradaMotorKXZ();

// Starts an operation on the engine.
void ComencaOperacioMotorKXZ(FILE *entrada, FILE *sortida, uint32_t total, void *dades,
                             FUNCIO_PROGRES_KXZ progres);
// Writes the bytes to the operation's output; false after a write that wrote nothing (message 90
// once per operation). Nothing is written after a failed write.
bool EscriuBufferMotorKXZ(const uint8_t *bytes, uint32_t n);
// Shows a message of the tables as an error box.
