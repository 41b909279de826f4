// The metadata languages of a record read from its ".rel" and the suite's language table, the
// slot shown to the user, and the question asked when the multiseries of a record uses other
// languages.
#include "rel/metadata_languages.h"

#include "dbf/dbf_fields.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "settings/corporate_settings.h"
#include "settings/language_tables.h"
#include "win32/codepages.h"
#include "win32/ui.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const size_t MIDA_VALOR = 512;
// As the largest 32-bit value it also fails the `camp >= ncamps` tests of CercaIdioma and Cella,
// so a missing field finds nothing there.
const uint32_t SENSE_CAMP = static_cast<uint32_t>(-1);

// The test is exact and in lower case, so whether the caller has normalised the code beforehand
// matters.
bool EsIdiomaPropi(const std::string &codi)
{
    return codi == "cat" || codi == "spa" || codi == "eng";
}

// The items of a comma-separated value, trimmed of spaces and tabs, the empty ones left out.
std::vector<std::string> Elements(const char *valor)
{
    std::vector<std::string> elements;
    std::string text(valor);
    size_t inici = 0;
    // The `<=` allows a last pass when the text ends in a comma; the next start is then past the
    // size and the loop ends. " cat, ,spa" gives "cat" and "spa".
    while (inici <= text.size())
    {
        size_t coma = text.find(',', inici);
        if (coma == std::string::npos) coma = text.size();
        std::string element = text.substr(inici, coma - inici);
        const size_t primer = element.find_first_not_of(" \t");
        if (primer != std::string::npos)
        {
            const size_t darrer = element.find_last_not_of(" \t");
            elements.push_back(element.substr(primer, darrer - primer + 1));
        }
        inici = coma + 1;
    }
    return elements;
}

// NormalitzaCodiIdioma works in place, so it is given a writable, terminated copy.
std::string Canonic(const std::string &codi)
{
    std::vector<char> buffer(codi.begin(), codi.end());
    buffer.push_back('\0');
    NormalitzaCodiIdioma(buffer.data(), buffer.size());
    return buffer.data();
}

// The record of the language table whose code field equals the code without regard to case
// (trailing blanks of the field removed); -1 when none.
int64_t CercaIdioma(uint32_t camp_codi, const std::string &codi)
{
    const BASE_DADES_XP *bd = TAULA_IDIOMES.bd;
    if (!bd || camp_codi >= bd->ncamps) return -1;
    // One byte more than the field is wide, for the terminator.
    std::string valor(bd->Camp[camp_codi].BytesPerCamp + 1, '\0');
    for (uint32_t i = 0; i < bd->nregistres; i++)
    {
        // A cell that cannot be read only loses its own row; the search goes on.
        if (LlegeixCellaDBFEnMemoria(&TAULA_IDIOMES, camp_codi, i, valor.data()) != 0) continue;
        if (KxIgualsSenseCas1252(valor.c_str(), codi)) return i;
    }
    return -1;
}

// A negative position, as CercaIdioma returns for an unknown code, gives an empty text. Returning
// through c_str() cuts the buffer at its first zero byte, so the padding is not part of the
// result.
std::string Cella(uint32_t camp, int64_t posicio)
{
    const BASE_DADES_XP *bd = TAULA_IDIOMES.bd;
    if (!bd || camp >= bd->ncamps || posicio < 0) return "";
    std::string valor(bd->Camp[camp].BytesPerCamp + 1, '\0');
    LlegeixCellaDBFEnMemoria(&TAULA_IDIOMES, camp, static_cast<uint32_t>(posicio), valor.data());
    return valor.c_str();
}

uint32_t Camp(const char *nom)
{
    return DonaIndexCampBDXP(TAULA_IDIOMES.bd, SENSE_CAMP, nom);
}

// Whatever is not one of the three own codes shares SlotAlternatiu, which is why a block can hold
// just one such language. The code must already be in lower case.
int32_t *SlotDeCodi(IDIOMES_MD *idiomes, const std::string &codi)
{
    if (codi == "cat") return &idiomes->SlotCatala;
    if (codi == "spa") return &idiomes->SlotCastella;
    if (codi == "eng") return &idiomes->SlotAngles;
    return &idiomes->SlotAlternatiu;
}

// Position counts: the same languages in another slot order are different, and so are equal codes
// with different names. The slot shown and the origin byte are left out.
bool SonDiferentsIdiomes(const IDIOMES_MD &a, const IDIOMES_MD &b)
{
    for (int i = 0; i < N_SLOTS_IDIOMA_MD; i++)
        if (strcmp(a.idioma[i].codi, b.idioma[i].codi) != 0 || strcmp(a.idioma[i].nom, b.idioma[i].nom) != 0)
            return true;
    return a.SlotCatala != b.SlotCatala || a.SlotCastella != b.SlotCastella || a.SlotAngles != b.SlotAngles ||
           a.SlotAlternatiu != b.SlotAlternatiu;
}
} // namespace

int LlegeixIdiomesMD(const char *rel, IDIOMES_MD *idiomes)
{
    if (!idiomes) return 0;
    char valor[MIDA_VALOR];
    LlegeixCadenaINI("METADADES", "MDIdiom", "", valor, sizeof valor, rel);
    // With a blank key or a table that does not open, the slots stay as the caller passed them and
    // only the slot shown is worked out.
    if (!EsCadenaEnBlanc(valor) && ObreTaulaIdiomes() == 0)
    {
        uint32_t camp_codi = Camp("ID_LANG");
        // When the table lacks the named fields, column 0 serves for the code and column 2 for the
        // name.
        if (camp_codi == SENSE_CAMP) camp_codi = 0;
        uint32_t camp_nom = Camp(TriaSegonsIdioma("NOM_CA", "NOM_ES", "NOM_US"));
        if (camp_nom == SENSE_CAMP) camp_nom = 2;

        // The reading goes into a copy, so the block keeps its old slots if no item is accepted.
        IDIOMES_MD llegits = *idiomes;
        int n_slots = 0;
        for (const std::string &element : Elements(valor))
        {
            if (n_slots == N_SLOTS_IDIOMA_MD) break;
            const std::string codi = Canonic(element);
            const bool propi = EsIdiomaPropi(codi);
            // Once SlotAlternatiu has a number, further languages outside the three own ones are
            // passed over without a message.
            if (!propi && llegits.SlotAlternatiu != SLOT_IDIOMA_MD_CAP) continue;
            const int64_t fila = CercaIdioma(camp_codi, codi);
            // The three own languages are accepted even when the table has no row for them; others
            // need one.
            if (fila < 0 && !propi)
            {
                MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, codi, "MDIdiom",
                                    "METADADES", rel);
                continue;
            }
            bool usat = false;
            // Only slots filled in this reading are compared, since those from n_slots on may
            // still hold what the block had before.
            for (int s = 0; s < n_slots; s++)
                if (KxIgualsSenseCas1252(llegits.idioma[s].codi, codi)) usat = true;
            if (usat) continue;

            // The table's own spelling of the code; a language the table lacks keeps the item.
            const std::string codi_taula = fila >= 0 ? Cella(camp_codi, fila) : codi;
            SLOT_IDIOMA_MD &slot = llegits.idioma[n_slots];
            memset(&slot, 0, sizeof slot);
            CopiaCadenaLimitada(slot.codi, codi_taula.c_str(), sizeof slot.codi);
            // For an own language missing from the table `fila` is -1, and the name stays empty.
            CopiaCadenaLimitada(slot.nom, Cella(camp_nom, fila).c_str(), sizeof slot.nom);
            int32_t *propietari = SlotDeCodi(&llegits, codi);
            int32_t *tots[] = {&llegits.SlotCatala, &llegits.SlotCastella, &llegits.SlotAngles,
                               &llegits.SlotAlternatiu};
            // A language that held this slot before the reading must lose it, or two would claim
            // the same slot. If cat was in slot 0 and the key is "eng,cat", eng takes 0 and
            // SlotCatala becomes SLOT_IDIOMA_MD_CAP, until the next item gives it slot 1.
            for (int32_t *altre : tots)
                if (altre != propietari && *altre == n_slots) *altre = SLOT_IDIOMA_MD_CAP;
            *propietari = n_slots;
            n_slots++;
        }
        if (n_slots > 0)
        {
            // What the block held beyond the slots read goes.
            for (int s = n_slots; s < N_SLOTS_IDIOMA_MD; s++)
                memset(&llegits.idioma[s], 0, sizeof llegits.idioma[s]);
            int32_t *tots[] = {&llegits.SlotCatala, &llegits.SlotCastella, &llegits.SlotAngles,
                               &llegits.SlotAlternatiu};
            // Numbers left from the old block that point past the slots read would name emptied
            // slots. With only "cat" read, a SlotCastella of 1 becomes SLOT_IDIOMA_MD_CAP.
            for (int32_t *slot : tots)
                if (*slot >= n_slots) *slot = SLOT_IDIOMA_MD_CAP;
            *idiomes = llegits;
        }
    }

    // Serves as the mark for "not decided yet", tested after the setting has been looked at.
    idiomes->IdiomaMostrar = SLOT_IDIOMA_MD_CAP;
    char mostrar[MIDA_VALOR];
    mostrar[0] = '\0';
    if (const char *parametres = AsseguraFitxerParametresMD())
        LlegeixCadenaCorporativaINI("CONFIG_METADATA", "IdiomaMostrar", "", mostrar, sizeof mostrar,
                                    parametres, false);
    if (!EsCadenaEnBlanc(mostrar))
    {
        const struct
        {
            const char *codi;
            int32_t slot;
        } opcions[] = {{"cat", idiomes->SlotCatala},
                       {"spa", idiomes->SlotCastella},
                       {"eng", idiomes->SlotAngles},
                       {"alt", idiomes->SlotAlternatiu}};
        // "alt" stands for whichever language is in the fourth place. A setting that names a
        // language without a slot is ignored, and the choice falls to the program language.
        for (const auto &o : opcions)
            if (KxIgualsSenseCas1252(mostrar, o.codi) && o.slot != SLOT_IDIOMA_MD_CAP)
            {
                idiomes->IdiomaMostrar = static_cast<uint32_t>(o.slot);
                break;
            }
    }
    if (idiomes->IdiomaMostrar == SLOT_IDIOMA_MD_CAP)
    {
        const int32_t del_programa =
            TriaSegonsIdioma(idiomes->SlotCatala, idiomes->SlotCastella, idiomes->SlotAngles);
        idiomes->IdiomaMostrar = del_programa != SLOT_IDIOMA_MD_CAP ? static_cast<uint32_t>(del_programa) : 0;
    }
    return 0;
}

IDIOMA_MD *LlegeixLlistaIdiomesREL(uint32_t *n, IDIOMA_MD *llista, const char *seccio, const char *clau,
                                   const char *rel)
{
    if (!n || !seccio || !clau || !rel) return nullptr;
    // The lambda captures by reference, so it frees whatever `llista` points to when it is called.
    // Each successful realloc must therefore be stored in `llista` before the next exit through
    // here.
    auto buida = [&]() -> IDIOMA_MD *
    {
        free(llista);
        *n = 0;
        return nullptr;
    };
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, rel);
    if (valor[0] == '\0') return buida();
    // One entry more than there are commas is enough: "cat,spa,fre" has two commas and gets three
    // entries. Elements drops empty items, so it can give fewer but not more.
    size_t mida = 1;
    for (const char *c = valor; *c; c++)
        if (*c == ',') mida++;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated, and buida() still has to free it.
    auto *nova = static_cast<IDIOMA_MD *>(realloc(llista, mida * sizeof(IDIOMA_MD)));
    if (!nova)
    {
        MostraSenseMemoria();
        return buida();
    }
    llista = nova;
    const int obertura = ObreTaulaIdiomes();
    // A result of 1 ends here without a message; any other failure goes on to the one about the
    // missing ID_LANG field.
    if (obertura == 1) return buida();
    const uint32_t camp_codi = obertura == 0 ? Camp("ID_LANG") : SENSE_CAMP;
    if (camp_codi == SENSE_CAMP)
    {
        MostraErrorMissatge(msg_general::No_trobo_camp_s_taula_s, "ID_LANG",
                            TAULA_IDIOMES.NomFitxer ? TAULA_IDIOMES.NomFitxer : "language.dbf");
        return buida();
    }
    uint32_t guardats = 0;
    for (const std::string &element : Elements(valor))
    {
        std::string codi = element;
        // A code already written as "cat", "spa" or "eng" needs no row in the table. Any other
        // spelling is normalised and has to be found there.
        if (!EsIdiomaPropi(codi))
        {
            codi = Canonic(codi);
            if (CercaIdioma(camp_codi, codi) < 0)
            {
                MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, codi, clau,
                                    seccio, rel);
                continue;
            }
        }
        bool repetit = false;
        // Compared after normalising, so two spellings that end in the same code are kept once.
        for (uint32_t i = 0; i < guardats; i++)
            if (KxIgualsSenseCas1252(llista[i].codi, codi)) repetit = true;
        if (repetit) continue;
        memset(&llista[guardats], 0, sizeof llista[guardats]);
        CopiaCadenaLimitada(llista[guardats].codi, codi.c_str(), sizeof llista[guardats].codi);
        guardats++;
    }
    // Has to come before the shrink, which would otherwise ask realloc for zero bytes.
    if (guardats == 0) return buida();
    // Repeated, rejected and empty items leave spare entries: "cat,cat,spa" reserves three and
    // keeps two.
    if (guardats < mida)
    {
        nova = static_cast<IDIOMA_MD *>(realloc(llista, guardats * sizeof(IDIOMA_MD)));
        if (!nova)
        {
            MostraSenseMemoria();
            return buida();
        }
        llista = nova;
    }
    *n = guardats;
    return llista;
}

uint32_t DonaSlotIdiomaMD(const METADADES_CAPA *md, int idioma_programa)
{
    if (!md) return 0;
    const IDIOMES_MD &id = md->MetaMetaDades.MDIdiom;
    int32_t slot = SLOT_IDIOMA_MD_CAP;
    if (idioma_programa == IDIOMA_CATALA)
        slot = id.SlotCatala;
    else if (idioma_programa == IDIOMA_ANGLES)
        slot = id.SlotAngles;
    else if (idioma_programa == IDIOMA_CASTELLA)
        slot = id.SlotCastella;
    // IdiomaMostrar is also the answer for a program language other than the three tested above.
    return slot != SLOT_IDIOMA_MD_CAP ? static_cast<uint32_t>(slot) : id.IdiomaMostrar;
}

const char *DonaTextIdiomesMD(const IDIOMES_MD *idiomes)
{
    // Room for 24 bytes; four codes of three letters with three separators take 18 and the
    // terminator.
    static char text[N_SLOTS_IDIOMA_MD * (MIDA_CODI_IDIOMA_MD + 2)];
    text[0] = '\0';
    if (!idiomes) return text;
    for (int i = 0; i < N_SLOTS_IDIOMA_MD && !EsCadenaEnBlanc(idiomes->idioma[i].codi); i++)
    {
        if (i > 0) strcat(text, ", ");
        strcat(text, idiomes->idioma[i].codi);
    }
    return text;
}

int ComprovaIdiomesDonantMD(METADADES_CAPA **md, IDIOMES_MD *idiomes, uint16_t nivell)
{
    if (!md || !*md || !idiomes) return IDIOMES_DONANT_MD_CONTINUA;
    METADADES_CAPA *registre = *md;
    const int multi = N_PARES_MD - 1;
    // An empty name marks a slot without a record, so there is nothing to compare with.
    if (registre->NomsRelPares && registre->MetaDadesPares && registre->NomsRelPares[multi][0] != '\0')
    {
        const IDIOMES_MD &pare = registre->MetaDadesPares[multi].MetaMetaDades.MDIdiom;
        if (SonDiferentsIdiomes(pare, *idiomes))
        {
            // Both texts come from the same static buffer, so the first must be copied into a
            // string before the second call overwrites it.
            const std::string propis = DonaTextIdiomesMD(idiomes);
            const std::string del_pare = DonaTextIdiomesMD(&pare);
            const std::string pregunta = DonaTextMissatge(msg_general::Idiomes_MD_difereixen_multiserie) +
                                         "\n\n- " + DonaTextMissatge(nivell) + ": " + propis + "\n- " +
                                         DonaTextMissatge(msg_general::T_Multiserie) + ": " + del_pare +
                                         "\n\n" + DonaTextMissatge(msg_general::S_usaran_idiomes_multiserie) +
                                         "\n\n" + DonaTextMissatge(msg_general::Segur_q_vols_continuar);
            // No is the default button, and any answer other than IDYES counts as a refusal.
            if (CaixaMissatge(GetActiveWindow(), pregunta.c_str(), TITOL_PROGRAMA,
                              MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, IDYES) != IDYES)
            {
                // The caller's pointer is cleared with the record, so nothing can use it again.
                AlliberaMetaDades(registre);
                *md = nullptr;
                // `idiomes` may lie inside the record just released, as it does for
                // LlegeixParesJerarquiaMD, so it must not be touched on this path.
                return IDIOMES_DONANT_MD_REBUTJAT;
            }
            *idiomes = pare;
        }
    }
    // Set whenever the reading goes on, even if there was no multiseries or its languages were the
    // same.
    idiomes->origen = 3;
    return IDIOMES_DONANT_MD_CONTINUA;
}
