#include "img/metadata_table_origin.h"

#include "img/table_languages.h"
#include "rel/metadata_languages.h"

namespace
{
// For each language of the suite in its fixed order (Catalan, Spanish, English, alternative), the
// slot where the record keeps it, or 4.
void SlotsIdiomes(const IDIOMES_MD *idiomes, uint32_t slots[N_IDIOMES_TAULA_SLOTS])
{
    const int32_t s[N_IDIOMES_TAULA_SLOTS] = {idiomes->SlotCatala, idiomes->SlotCastella, idiomes->SlotAngles,
                                              idiomes->SlotAlternatiu};
    for (int i = 0; i < N_IDIOMES_TAULA_SLOTS; i++)
        slots[i] =
            s[i] >= 0 && s[i] < N_IDIOMES_TAULA_SLOTS ? static_cast<uint32_t>(s[i]) : SLOT_IDIOMA_MD_CAP;
}
} // namespace

int AdaptaTaulaBDIdiomesMD(TAULA_BD *taula, const IDIOMES_MD *desti, const IDIOMES_MD *font)
{
    if (!taula || !desti || !font) return 1;
    uint32_t slots_desti[N_IDIOMES_TAULA_SLOTS], slots_font[N_IDIOMES_TAULA_SLOTS];
    SlotsIdiomes(desti, slots_desti);
    SlotsIdiomes(font, slots_font);
    // The re-arrangement marks what it reaches with the level of adapted languages, which is the
    // origin code of a table taken over this way.
    static_assert(NIVELL_JERARQUIC_IDIOMES_ADAPTATS == 7);
    return ReordenaIdiomesTaulaBD(taula, slots_desti, slots_font);
}

void MarcaOrigenTaulaBD(TAULA_BD *taula, uint8_t origen)
{
    PosaNivellJerarquicTaulaBD(taula, origen);
}
