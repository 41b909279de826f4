/*
 * Sets up and queries the language slots of a metadata record and keeps its language list in step
 * with them. A language is tied to a slot by number, and SLOT_IDIOMA_MD_CAP means that it has
 * none, so a zeroed block is not an empty one. HarmonitzaIdiomesMD passes straight to
 * AfegeixIdiomesSlotsALlistaMD, which first appends the missing slot languages and then uses
 * MouIdiomaLlistaMD to bring them to the front. The suffix functions work from the code held in a
 * slot, not from the slot numbers.
 */
#include "rel/metadata_languages.h"

#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The comparison is exact, so codes differing in case count as different; a null list holds
// nothing.
bool EstaALlista(const IDIOMA_MD *llista, uint32_t n, const char *codi)
{
    for (uint32_t i = 0; llista && i < n; i++)
        if (strcmp(llista[i].codi, codi) == 0) return true;
    return false;
}
} // namespace

void InicialitzaIdiomesMD(IDIOMES_MD *idiomes)
{
    if (!idiomes) return;
    memset(idiomes, 0, sizeof *idiomes);
    int32_t *slot_actual;
    const char *codi;
    if (IDIOMA_ACTUAL_STB == IDIOMA_CATALA)
    {
        codi = "cat";
        slot_actual = &idiomes->SlotCatala;
    }
    else if (IDIOMA_ACTUAL_STB == IDIOMA_CASTELLA)
    {
        codi = "spa";
        slot_actual = &idiomes->SlotCastella;
    }
    else
    {
        codi = "eng";
        slot_actual = &idiomes->SlotAngles;
    }
    // The memset left these numbers at 0, which names slot 0. They must become SLOT_IDIOMA_MD_CAP
    // before the current language alone is given slot 0.
    idiomes->SlotCatala = idiomes->SlotCastella = idiomes->SlotAngles = idiomes->SlotAlternatiu =
        SLOT_IDIOMA_MD_CAP;
    *slot_actual = 0;
    CopiaCadenaLimitada(idiomes->idioma[0].codi, codi, sizeof idiomes->idioma[0].codi);
    std::string nom = DonaTextMissatge(msg_general::Idioma_stb);
    CopiaCadenaLimitada(idiomes->idioma[0].nom, nom.c_str(), sizeof idiomes->idioma[0].nom);
    idiomes->IdiomaMostrar = 0;
}

const char *DonaSufixIdiomaLlistaMD(const SLOT_IDIOMA_MD *idiomes, int slot, bool sufix_primer)
{
    if (slot == 0 && !sufix_primer) return "";
    // A slot out of range reads as a blank code, which ends in "_alt".
    const char *codi = idiomes && slot >= 0 && slot < N_SLOTS_IDIOMA_MD ? idiomes[slot].codi : "";
    if (KxIgualsSenseCas1252(codi, "cat")) return "_cat";
    if (KxIgualsSenseCas1252(codi, "spa")) return "_spa";
    if (KxIgualsSenseCas1252(codi, "eng")) return "_eng";
    return "_alt";
}

const char *DonaSufixIdiomaMD(const METADADES_CAPA *md, int slot, uint32_t flags)
{
    return DonaSufixIdiomaLlistaMD(md ? md->MetaMetaDades.MDIdiom.idioma : nullptr, slot,
                                   (flags & SUFIX_IDIOMA_MD_PRIMER) != 0);
}

int EsMDMonolingue(const IDIOMES_MD *idiomes)
{
    if (!idiomes) return 1;
    const int32_t slots[] = {idiomes->SlotCatala, idiomes->SlotCastella, idiomes->SlotAngles,
                             idiomes->SlotAlternatiu};
    int sense_slot = 0;
    for (int32_t s : slots)
        if (s == SLOT_IDIOMA_MD_CAP) sense_slot++;
    return sense_slot >= 3 ? 1 : 0;
}

int MouIdiomaLlistaMD(IDIOMA_MD *llista, uint32_t n, uint32_t des_de, uint32_t fins_a)
{
    if (!llista || des_de >= n || fins_a >= n) return 1;
    if (des_de == fins_a) return 0;
    // The entry is saved because the shift overwrites its place. Moving index 3 to 1 shifts
    // entries 1 and 2 to 2 and 3, then puts the saved one at 1.
    IDIOMA_MD mogut = llista[des_de];
    if (des_de < fins_a)
        memmove(&llista[des_de], &llista[des_de + 1], (fins_a - des_de) * sizeof(IDIOMA_MD));
    else
        memmove(&llista[fins_a + 1], &llista[fins_a], (des_de - fins_a) * sizeof(IDIOMA_MD));
    llista[fins_a] = mogut;
    return 0;
}

int HarmonitzaIdiomesMD(METADADES_CAPA *md, bool informa)
{
    return AfegeixIdiomesSlotsALlistaMD(md, informa);
}

int AfegeixIdiomesSlotsALlistaMD(METADADES_CAPA *md, bool informa)
{
    if (!md) return 0;
    METAMETADADES_MD &mm = md->MetaMetaDades;
    const IDIOMES_MD &id = mm.MDIdiom;
    const int32_t slots[] = {id.SlotCatala, id.SlotCastella, id.SlotAngles, id.SlotAlternatiu};
    for (int32_t slot : slots)
    {
        // SLOT_IDIOMA_MD_CAP equals the number of slots, so a language without a slot is dropped
        // here too.
        if (slot < 0 || slot >= N_SLOTS_IDIOMA_MD) continue;
        const SLOT_IDIOMA_MD &s = id.idioma[slot];
        if (EsCadenaEnBlanc(s.codi)) continue;
        if (EstaALlista(mm.language, mm.nLanguage, s.codi)) continue;
        // The list is taken as exactly full, so each append asks for one entry more. The count
        // rises only once the new entry is filled in.
        auto capacitat = mm.nLanguage;
        if (!AmpliaVector(mm.language, capacitat, static_cast<size_t>(mm.nLanguage) + 1, 1)) return 1;
        IDIOMA_MD *nova = mm.language;
        memset(&nova[mm.nLanguage], 0, sizeof(IDIOMA_MD));
        CopiaCadenaLimitada(nova[mm.nLanguage].codi, s.codi, sizeof nova[mm.nLanguage].codi);
        mm.nLanguage++;
        if (informa)
        {
            std::string idioma =
                EsCadenaEnBlanc(s.nom) ? std::string(s.codi) : FormataText("[%s] %s", s.codi, s.nom);
            MostraInformacioMissatge(msg_general::Idioma_s_afegit_idiomes_MD, idioma);
        }
    }
    // The slot languages go first, in slot order.
    for (uint32_t posicio = 0; posicio < N_SLOTS_IDIOMA_MD; posicio++)
    {
        const char *codi = id.idioma[posicio].codi;
        if (EsCadenaEnBlanc(codi)) continue;
        // Starting at `posicio` leaves the entries already placed alone. With slots cat, eng and
        // the list fre, eng, cat, the first pass gives cat, fre, eng and the second cat, eng, fre.
        for (uint32_t i = posicio; i < mm.nLanguage; i++)
            if (strcmp(mm.language[i].codi, codi) == 0)
            {
                MouIdiomaLlistaMD(mm.language, mm.nLanguage, i, posicio);
                break;
            }
    }
    return 0;
}
