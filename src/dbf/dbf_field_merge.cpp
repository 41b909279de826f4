/*
 * Widens one field definition in place to take in a second, falling back to character when the
 * types differ.
 */
#include "dbf/dbf_field_merge.h"

#include "dbf/dbf_descriptors.h"

void FusionaTipusIAmpladaCamp(CAMP_BD_XP *a, const CAMP_BD_XP *b)
{
    if (a->TipusCamp != b->TipusCamp)
    {
        a->TipusCamp = 'C';
        a->decimals = 0;
    }
    if (b->BytesPerCamp > a->BytesPerCamp) a->BytesPerCamp = b->BytesPerCamp;
    if (a->TipusCamp == 'N' && b->decimals > a->decimals)
    {
        // N 8.2 merged with N 10.4: width 10, then 12 with 4 decimals.
        a->BytesPerCamp += b->decimals - a->decimals;
        a->decimals = b->decimals;
    }
}
