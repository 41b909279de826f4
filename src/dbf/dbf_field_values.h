// One value of one DBF field: checked and formatted for the field's type, written into a record
// buffer, copied between record buffers with conversion, and written straight into the stored
// records of a table's data file, once or over consecutive records.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Size of the message buffer given to FormataValorPerCamp.
#define MIDA_MISSATGE_VALOR_CAMP 1024

// Modes of FormataValorPerCamp.
#define FORMATA_VALOR_DESA 0
#define FORMATA_VALOR_RETALLA 3
#define FORMATA_VALOR_PORTA_RETALLS 100

// `valor` holds at least the field's width + 3 bytes. 1 valid, 0 not valid (the reason in
// `missatge` when reporting and one is given).
uint32_t FormataValorPerCamp(char *valor, const CAMP_BD_XP *camp, char *missatge, uint8_t mode, uint8_t informa);

// `valor` points to a double for a 'N' field, to a text for the others.
void EscriuValorEnRegistre(char *registre, const CAMP_BD_XP *camp, const void *valor);

// 0 copied, 1 out of memory.
uint32_t CopiaValorEntreRegistres(char *desti, const CAMP_BD_XP *camp_desti, const char *font,
                                  const CAMP_BD_XP *camp_font);

// 1 written, 0 refused. A data file opened here is kept in the journal of the change until it
// closes well, and put back when it does not.
uint32_t EscriuValorCampDBF(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, const char *valor,
                            uint8_t mante_text_numero);

// Phases of EscriuValorCampSequencial.
#define ESCRIU_SEQUENCIAL_INICIA 0
#define ESCRIU_SEQUENCIAL_INICIA_I_PREPARA 1
#define ESCRIU_SEQUENCIAL_ACABA 2
#define ESCRIU_SEQUENCIAL_ESCRIU 3
#define ESCRIU_SEQUENCIAL_PREPARA_I_ESCRIU 4
uint32_t EscriuValorCampSequencial(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, const char *valor,
                                   uint8_t mante_text_numero, uint8_t fase);
// Forgets a sequential write left unfinished (closing a file it opened).
void ReiniciaEscripturaSequencialDBF();

// Opens the table's own data file for update ("r+b", as a stream or memory-buffered file by its
// mode) when it is closed, with the check of the state it had when described; `obert_aqui` tells
// whether it was opened here. True when it is open.
bool ObrePerActualitzar(BASE_DADES_XP *bd, bool *obert_aqui);
// Closes the data file when ObrePerActualitzar opened it, keeping the table's access mode. False
// when it did not close well (what was written last may be lost), after messages 25 and 40.
bool TancaSiObertAqui(BASE_DADES_XP *bd, bool obert_aqui);
