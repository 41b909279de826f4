/*
 * Compares the field layouts of two tables and moves records between them when only the widths
 * differ. DisposicioTaula reduces an open table to offsets, widths and types, which the record
 * functions then work on without the table. To append, AmpliaAmpladesValors is run over the
 * records to gather the widths needed, EixamplaCampsTaula widens the file's fields to them, and
 * CanviaDisposicioRegistre rewrites each record; the layout of a widened table has to be taken
 * again, since its offsets move.
 */
#include "topogen/extract_table_layout.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "relformat/table_rel_keys.h"

#include <algorithm>
#include <cstring>

namespace
{
// Numbers stand right-aligned in their fields, everything else left-aligned.
bool EsNumeric(char tipus)
{
    return tipus == 'N' || tipus == 'F';
}

bool EsFarciment(unsigned char c)
{
    return c == ' ' || c == '\0';
}

// The value of a field without its padding: [*inici, *inici + *n).
void Valor(const unsigned char *camp, uint32_t amplada, char tipus, uint32_t *inici, uint32_t *n)
{
    // The end is trimmed for every type, the start for numbers only, because leading blanks of a
    // text belong to its value. A numeric "   42" gives start 3 and length 2; an all-blank field
    // gives length 0.
    uint32_t a = 0, b = amplada;
    while (b > a && EsFarciment(camp[b - 1]))
        b--;
    if (EsNumeric(tipus))
        while (a < b && EsFarciment(camp[a]))
            a++;
    *inici = a;
    *n = b - a;
}
} // namespace

DISPOSICIO_TAULA DisposicioTaula(const BASE_DADES_XP *bd)
{
    DISPOSICIO_TAULA d;
    if (!bd) return d;
    d.mida_registre = bd->BytesPerRegistre;
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        d.camps.push_back({bd->Camp[i].BytesAcumulats, bd->Camp[i].BytesPerCamp, bd->Camp[i].TipusCamp});
    return d;
}

uint32_t CampGeoTopoTaula(const BASE_DADES_XP *bd, uint8_t tipus)
{
    const uint32_t i = tipus == GEOTOPO_ID_GRAFIC ? bd->IdGrafic : CercaCampTipusGeoTopoBDXP(bd, tipus);
    // An index not below the field count means not found, here and for the usual name below.
    if (i < bd->ncamps) return i;
    const int fila = DonaIndexTipusGeoTopo(tipus);
    if (fila < 0) return bd->ncamps;
    const uint32_t j =
        DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, TaulaCampsGeoTopo[fila].nom_defecte);
    return j < bd->ncamps ? j : bd->ncamps;
}

bool SonMateixosCampsTaules(const BASE_DADES_XP *a, const BASE_DADES_XP *b)
{
    if (!a || !b || ComparaBDXP(a, b, COMPARA_BDXP_ESTRUCTURA | COMPARA_BDXP_ESTRUCTURA_LAXA) != 0)
        return false;
    // Decimals get their own check after the structure comparison; one differing field is enough
    // to refuse.
    for (uint32_t i = 0; a->Camp && b->Camp && i < a->ncamps; i++)
        if (a->Camp[i].decimals != b->Camp[i].decimals) return false;
    return true;
}

bool SonIgualsDisposicions(const DISPOSICIO_TAULA &a, const DISPOSICIO_TAULA &b)
{
    // Types are left out: equality here concerns only where the bytes lie.
    if (a.mida_registre != b.mida_registre || a.camps.size() != b.camps.size()) return false;
    for (size_t i = 0; i < a.camps.size(); i++)
        if (a.camps[i].offset != b.camps[i].offset || a.camps[i].amplada != b.camps[i].amplada) return false;
    return true;
}

void AmpliaAmpladesValors(const unsigned char *registre, const DISPOSICIO_TAULA &d,
                          std::vector<uint32_t> *amplades, const std::vector<bool> &ometre)
{
    // The list grows but never shrinks, and earlier widths stay, so calls over many records
    // accumulate the maximum of each field.
    amplades->resize(std::max(amplades->size(), d.camps.size()), 0);
    for (size_t i = 0; i < d.camps.size(); i++)
    {
        if (i < ometre.size() && ometre[i]) continue;
        const DISPOSICIO_TAULA::CAMP &c = d.camps[i];
        uint32_t inici, n;
        Valor(registre + c.offset, c.amplada, c.tipus, &inici, &n);
        if (n > (*amplades)[i]) (*amplades)[i] = n;
    }
}

bool CanviaDisposicioRegistre(const unsigned char *font, const DISPOSICIO_TAULA &df, unsigned char *desti,
                              const DISPOSICIO_TAULA &dd, const std::vector<bool> &renumerats)
{
    // Fields are paired by position, so both layouts need the same number of them.
    if (df.camps.size() != dd.camps.size()) return false;
    // Byte 0, the deletion flag, belongs to no field and is carried over by itself.
    desti[0] = font[0];
    for (size_t i = 0; i < df.camps.size(); i++)
    {
        const DISPOSICIO_TAULA::CAMP &f = df.camps[i], &d = dd.camps[i];
        unsigned char *o = desti + d.offset;
        // A field of the same width is copied as it is, whatever its type holds.
        if (f.amplada == d.amplada)
        {
            memcpy(o, font + f.offset, f.amplada);
            continue;
        }
        uint32_t inici, n;
        Valor(font + f.offset, f.amplada, f.tipus, &inici, &n);
        // Blanks go in first, so whatever the value does not cover is already padded.
        memset(o, ' ', d.amplada);
        if (n > d.amplada)
        {
            if (i < renumerats.size() && renumerats[i]) continue;
            return false;
        }
        // A number ends at the field's right edge: "42" in a field of 8 starts at byte 6, while a
        // text starts at byte 0.
        memcpy(EsNumeric(d.tipus) ? o + (d.amplada - n) : o, font + f.offset + inici, n);
    }
    return true;
}

bool EixamplaCampsTaula(const char *nom, const std::vector<uint32_t> &amplades)
{
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return false;
    std::vector<CANVI_MIDA_CAMP> canvis;
    // Only fields that have to grow are listed; an entry of 0 or one already covered by the width
    // adds no change.
    for (uint32_t i = 0; i < bd->ncamps && i < amplades.size(); i++)
        if (amplades[i] > bd->Camp[i].BytesPerCamp) canvis.push_back({i, amplades[i], bd->Camp[i].decimals});
    // The table is released before the change below, which works on the file by name.
    AlliberaBDXP(bd);
    // Every field widened in one rewrite of the table.
    return canvis.empty() ||
           CanviaMidesCampsDBFObrintFitxer(nom, canvis.data(), canvis.size(), MIDA_CAMP_MANTE_DIGITS_2) == 1;
}
