// The columns of an SDE layer's table as DBF fields: which columns are attributes, the shape
// column's position and the types, the table description, the key column, one column's field
// definition and one fetched value written into a DBF record.
#pragma once

#include "rel/layer_descriptor_sde.h"
#include "sde/sde_api.h"

#include <cstdint>

struct BASE_DADES_XP;

// The field a column becomes.
struct CAMP_COLUMNA_SDE
{
    char Nom[SE_MAX_COLUMN_LEN];
    char Tipus; // 'N', 'C' or 'D'
    uint32_t Amplada;
    uint8_t Decimals;
};

// Widest field a blob column takes when no row tells its length.
#define AMPLADA_MAXIMA_BLOB_SDE 254

uint8_t EsColumnaAtributSDE(const SE_COLUMN_DEF *columna);
// With `crea_taula`, *taula receives a new description (the caller's). *tipus (when asked)
// receives a new array (free) of one entry per column. 0 done, 1 failure (shown).
int DescriuColumnesTaulaSDE(CAPA_SDE *capa, BASE_DADES_XP **taula, int32_t *posicio_forma, uint32_t **tipus,
                            uint32_t *amplada_text, bool crea_taula);
// 1 AssociatRel holds the key column, 0 failure (shown).
int TrobaColumnaIdentificadorSDE(CAPA_SDE *capa);

// 0 defined, 1 failure (shown), 2 the column is no attribute.
int DefineixCampDeColumnaSDE(uint16_t *n_camps, uint16_t columna, uint32_t *tipus, SE_STREAM stream,
                             SE_COLUMN_DEF definicio, CAMP_COLUMNA_SDE *camp, uint32_t *amplada_text);
// Writes field `camp` of the record from column `columna` of the stream's current row: exactly
// the field's width, nothing past it. `text` holds the column's size + 1 bytes and at least the
// field's width + 1, `wide` the column's size + 1 characters. 0 written, 1 failure (shown), 2 a wide text
// that does not fit.
int OmpleCampValorSDE(uint32_t camp, int32_t tipus_sde, SE_STREAM stream, int16_t columna,
                      const BASE_DADES_XP *bd, char *registre, char *text, SE_WCHAR *wide, uint8_t a_oem);
// The field names (each a block of MIDA_TAULA_SDE bytes) and/or the description. 1 done, 0 failure.
int LlistaCampsCapaSDE(CAPA_SDE *capa, char ***noms, uint16_t *n, BASE_DADES_XP **taula);
void AlliberaLlistaCampsSDE(char ***noms, uint16_t *n);
// The description of the layer's table, its path the layer's table. 0 done, 1 failure.
int DonaTaulaCapaSDE(CAPA_SDE *capa, BASE_DADES_XP **taula);
inline int ObreTaulaCapaSDE(CAPA_SDE *capa, BASE_DADES_XP **taula)
{
    return DonaTaulaCapaSDE(capa, taula);
}
