/*
 * Rearranges and fills the columns of a DBF table. Moving and duplicating build a list that says,
 * for each field of the new layout, which old field its bytes come from, and share one rewrite
 * driven by that list. Pasting keeps the layout and replaces the bytes of a single field; copying
 * to the clipboard only reads. A move or a copy takes the write lock before opening the table and
 * checks the places before changing anything. After a move the descriptors in memory are permuted
 * in the same way, so that the ".rel" can be written from them.
 */
#include "rel/table_field_moves.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_call_table.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_rel_field_operations.h"
#include "dbf/dbf_messages.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_structure.h"
#include "general/file_protection.h"
#include "general/charsets.h"
#include "general/dialog_helpers.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/memory_blocks.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "relformat/rel_versions.h"
#include "rel/table_rel1.h"
#include "rel/table_rel_field_edits.h"
#include "win32/ui.h"
#include "win32/windows.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t MAX_SUFIX = 0xCCCCCC;

// Yes/No with No as the default button; silent, it counts as Yes.
bool Pregunta(const std::string &text)
{
    return CaixaMissatge(PropietariMissatgesDBF(), text.c_str(), TITOL_PROGRAMA,
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES) == IDYES;
}

std::string AmbSegur(uint16_t n)
{
    return DonaTextMissatge(n) + ".\n\n" + DonaTextMissatge(msg_general::Segur_q_vols_continuar);
}

// The place checks of a block; false when refused (reported).
bool ComprovaBloc(const BASE_DADES_XP *bd, uint32_t primer, uint32_t n, int32_t despres, bool lloc)
{
    // Both sides are widened to 64 bits because despres may be -1: compared directly with the
    // unsigned ncamps it would become 4294967295 and the first place would be refused. With five
    // fields, places -1 to 4 pass and 5 does not.
    if (lloc && (bd->ncamps < 2 || static_cast<int64_t>(despres) >= static_cast<int64_t>(bd->ncamps)))
    {
        MostraErrorMissatge(msg_general::Camps_no_movibles_despres_n, bd->ncamps);
        return false;
    }
    if (primer >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Parametre_curent_erroni);
        return false;
    }
    // The sum is made in 64 bits so that a huge n cannot wrap round: primer 4 and n 4294967295
    // would add up to 3 in 32 bits and pass for a table of five fields.
    if (static_cast<uint64_t>(primer) + n > bd->ncamps)
    {
        MostraErrorMissatge(msg_general::No_es_poden_moure_quants_camps);
        return false;
    }
    return true;
}

// Rewrites the table with the fields `camps`, field i taking its values from old field
// origen[i]. True when done (the table untouched otherwise).
bool ReescriuAmbOrigens(BASE_DADES_XP *bd, const std::vector<CAMP_BD_XP> &camps,
                        const std::vector<uint32_t> &origen)
{
    // nova holds only the target layout and is released whatever the rewrite returns. Nothing here
    // reorders the descriptors of bd; MouCampsDBF does that afterwards.
    BASE_DADES_XP *nova = CreaBDXP(static_cast<uint32_t>(camps.size()));
    if (!nova) return false;
    for (size_t i = 0; i < camps.size(); i++)
        nova->Camp[i] = camps[i];
    nova->JocCaracters = bd->JocCaracters;
    RecalculaDesplacamentsBDXP(nova);
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        // The first byte of a DBF record is its deletion mark, which belongs to no field; copying
        // it apart keeps deleted records deleted.
        nou[0] = vell[0];
        for (uint32_t i = 0; i < nova->ncamps; i++)
        {
            // The length copied is that of the old field, so camps[i] must be as wide as old field
            // origen[i]. Both callers meet this by taking the layout from that same field. One old
            // field may feed several new ones, as in a duplication.
            const CAMP_BD_XP &a = bd->Camp[origen[i]];
            memcpy(nou + nova->Camp[i].BytesAcumulats, vell + a.BytesAcumulats, a.BytesPerCamp);
        }
        return true;
    };
    bool ok = ReescriuTaulaDBF(bd, nova, t, false);
    AlliberaBDXP(nova);
    return ok;
}

// The descriptors of `bd` put in the new order (field i was field origen[i]), with the fields
// that the table names by number following theirs.
void ReordenaCamps(BASE_DADES_XP *bd, const std::vector<uint32_t> &origen)
{
    // The old array is kept whole because bd->Camp is overwritten while it is being read. origen
    // has to be a permutation of the field numbers, so that each descriptor, with the pointers it
    // carries, lands in exactly one place.
    std::vector<CAMP_BD_XP> vells(bd->Camp, bd->Camp + bd->ncamps);
    // The inverse of origen, from old number to new. With origen {0, 3, 1, 2, 4}, old field 1 is
    // now field 2, so nou[1] is 2 and an IdGrafic of 1 becomes 2.
    std::vector<uint32_t> nou(bd->ncamps);
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        bd->Camp[i] = vells[origen[i]];
        nou[origen[i]] = i;
    }
    RecalculaDesplacamentsBDXP(bd);
    // A number outside the fields means that the link is not set; it stays as it is and must not
    // index nou.
    for (uint32_t *id : {&bd->IdGrafic, &bd->CampRelacional, &bd->IdEntitat})
        if (*id < bd->ncamps) *id = nou[*id];
}

std::vector<CAMP_BD_XP> Disposicio(const BASE_DADES_XP *bd, const std::vector<uint32_t> &origen)
{
    std::vector<CAMP_BD_XP> camps(origen.size());
    for (size_t i = 0; i < origen.size(); i++)
        CopiaDisposicioCampBDXP(&camps[i], &bd->Camp[origen[i]]);
    return camps;
}

// A name not taken by `ocupat`: the base itself, then the base with "_1", "_2" ... within mida.
bool NomUnic(const char *base, uint32_t mida, const std::function<bool(const char *)> &ocupat,
             std::string *nom)
{
    *nom = base;
    // k is both the attempt and the suffix: with AREA and AREA_1 taken, the search ends at AREA_2.
    // The suffix is put on the base each time, not on the previous attempt, so suffixes do not
    // pile up.
    for (uint32_t k = 1; ocupat(nom->c_str()); k++)
    {
        if (k >= MAX_SUFIX)
        {
            MostraErrorMissatge(msg_general::Nom_camp_invalid);
            return false;
        }
        char *p = CreaNomAmbSufixNumeric(base, k, mida);
        if (!p) return false;
        *nom = p;
        free(p);
    }
    return true;
}

// Copies of the block's fields with names unique in the table and among themselves.
bool CopiesAmbNomsUnics(const BASE_DADES_XP *bd, uint32_t primer, uint32_t n, std::vector<CAMP_BD_XP> *copies)
{
    copies->resize(n);
    // The copies are named in order, each tested against the table and the copies already named (j
    // < k). Later ones have no final name yet and look back at this one in their turn.
    for (uint32_t k = 0; k < n; k++)
    {
        CAMP_BD_XP &c = (*copies)[k];
        CopiaDisposicioCampBDXP(&c, &bd->Camp[primer + k]);
        std::string nom;
        auto ocupat = [&](const char *prova)
        {
            if (HiHaNomCampDBF(bd, prova)) return true;
            for (uint32_t j = 0; j < k; j++)
                if (ComparaInsensible((*copies)[j].NomCamp, prova) == 0) return true;
            return false;
        };
        if (!NomUnic(bd->Camp[primer + k].NomCamp, MIDA_NOM_CAMP_DBF, ocupat, &nom)) return false;
        CopiaCadenaLimitada(c.NomCamp, nom.c_str(), sizeof c.NomCamp);
        // The stored length of the long name has to match the name just given. A suffix can change
        // the class of the name, so the value that came with the original field cannot be relied
        // on.
        if (ClasseNomCampDBF(c.NomCamp) == NOM_CAMP_DBF_ESTES)
            FixaLongitudNomLlargCamp(&c);
        else
            c.reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] = 0;
        // Without a classic name there is nothing more to make unique. With one, the test on the
        // earlier copies looks at both their full and their classic names.
        if (!*c.NomCampClassic) continue;
        auto ocupat_classic = [&](const char *prova)
        {
            if (HiHaNomCampOClassicDBF(bd, prova)) return true;
            for (uint32_t j = 0; j < k; j++)
                if (ComparaInsensible((*copies)[j].NomCamp, prova) == 0 ||
                    ComparaInsensible((*copies)[j].NomCampClassic, prova) == 0)
                    return true;
            return false;
        };
        std::string classic;
        if (!NomUnic(bd->Camp[primer + k].NomCampClassic, MIDA_NOM_CAMP_DBF_CLASSIC, ocupat_classic,
                     &classic))
            return false;
        CopiaCadenaLimitada(c.NomCampClassic, classic.c_str(), sizeof c.NomCampClassic);
    }
    return true;
}

// Inserts n copies of the block, values included, after field despres. The names are settled
// first, since the ".rel" and the new layout both need them; with descriu false the ".rel" is left
// alone.
bool Duplica(BASE_DADES_XP *bd, uint32_t primer, uint32_t n, int32_t despres, bool descriu)
{
    std::vector<CAMP_BD_XP> copies;
    if (!CopiesAmbNomsUnics(bd, primer, n, &copies)) return false;
    // As new fields are described: before the table changes, the ".rel" kept in the journal of
    // the change with the table, both put back when either cannot follow.
    CANVI_TAULA canvi;
    // despres + 1 is the number that the first copy will have, 0 when the copies go first. The
    // steps run in this order, and the first that fails leaves before the table is rewritten, with
    // the change unconfirmed.
    if (descriu &&
        (!ProtegeixRELTaula(bd->NomFitxer, canvi) ||
         !DescriuCampsNousREL4(bd->NomFitxer, copies.data(), n, 0) ||
         !DescriuCampsNousREL1(bd->NomFitxer, static_cast<uint32_t>(despres + 1), copies.data(), n, 0) ||
         !DesaRELTaula(bd->NomFitxer)))
        return false;
    std::vector<uint32_t> origen;
    std::vector<CAMP_BD_XP> camps;
    // Starts at -1, a place before the first field, so that despres == -1 needs no case of its
    // own. With three fields, primer 0, n 2 and despres 1, origen becomes {0, 1, 0, 1, 2}.
    for (int64_t i = -1; i < static_cast<int64_t>(bd->ncamps); i++)
    {
        if (i >= 0)
        {
            origen.push_back(static_cast<uint32_t>(i));
            camps.emplace_back();
            CopiaDisposicioCampBDXP(&camps.back(), &bd->Camp[i]);
        }
        if (i == despres)
            for (uint32_t k = 0; k < n; k++)
            {
                origen.push_back(primer + k);
                camps.push_back(copies[k]);
            }
    }
    return ReescriuAmbOrigens(bd, camps, origen) && canvi.Confirma();
}

// The values of the block, one line per record, on the clipboard.
bool CopiaAPortaretalls(BASE_DADES_XP *bd, uint32_t primer, uint32_t n)
{
    // The mode stored in bd is kept aside and put back whether or not the opening works, so that
    // the caller finds it as it was.
    char mode[sizeof bd->ModeLectura];
    CopiaCadenaLimitada(mode, bd->ModeLectura, sizeof mode);
    if (ObreFitxerBDXPPerCrida(bd, "rb", 0) != 0)
    {
        CopiaCadenaLimitada(bd->ModeLectura, mode, sizeof bd->ModeLectura);
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, bd->NomFitxer);
        return false;
    }
    HCURSOR abans = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    bool ok = true, text_c = false;
    std::string text;
    std::string registre(bd->BytesPerRegistre, ' ');
    for (uint32_t r = 0; ok && r < bd->nregistres; r++)
    {
        if (!PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre +
                                         static_cast<uint64_t>(r) * bd->BytesPerRegistre) ||
            !LlegeixFitxerBDXP(bd, registre.data(), registre.size()))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            ok = false;
            break;
        }
        for (uint32_t k = 0; k < n; k++)
        {
            const CAMP_BD_XP &c = bd->Camp[primer + k];
            std::string valor(registre.data() + c.BytesAcumulats, c.BytesPerCamp);
            if (c.TipusCamp == 'C') text_c = true;
            if (c.TipusCamp == 'D')
            {
                // At most eight bytes of the stored date go into a zeroed buffer, so the text is
                // terminated even for a narrower field. The result is brought to ten characters,
                // the width of a date with separators, which keeps the lines aligned.
                char data[16] = {};
                memcpy(data, valor.data(), valor.size() < 8 ? valor.size() : 8);
                FormataDataDBF_a_Normal(data);
                valor = data;
                valor.resize(10, ' ');
            }
            text += valor;
            if (n > 1) text += '\t';
        }
        text += "\r\n";
    }
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    CopiaCadenaLimitada(bd->ModeLectura, mode, sizeof bd->ModeLectura);
    SetCursor(abans);
    if (!ok) return false;
    // One conversion over the whole text, needed only if a character field has contributed to it.
    if (text_c) ConverteixOEMaANSISiCal(text.data(), DonaPaginaCodisBDXP(bd));
    return CopiaTextAPortaretalls(text.c_str(), text.size() + 1) == 1;
}

// Strips spaces from the chosen ends. A string of nothing but spaces gives "" even when only the
// end is stripped: b is then npos and b - a + 1 wraps to 0.
std::string TreuBlancs(const std::string &s, bool inici, bool fi)
{
    size_t a = inici ? s.find_first_not_of(' ') : 0;
    if (a == std::string::npos) return "";
    size_t b = fi ? s.find_last_not_of(' ') : s.size() - 1;
    return s.substr(a, b - a + 1);
}

// The clipboard's lines pasted into field `f`, line i over record i. True when done or declined.
bool EnganxaDePortaretalls(BASE_DADES_XP *bd, uint32_t f, bool *fet)
{
    *fet = false;
    void *bloc = nullptr;
    size_t mida = 0;
    if (LlegeixTextPortaretalls(&bloc, &mida) != 1) return false;
    if (!bloc) return true;
    std::string text(static_cast<const char *>(bloc), strnlen(static_cast<const char *>(bloc), mida));
    AlliberaGlobal(bloc);
    const CAMP_BD_XP &c = bd->Camp[f];
    // Converted before the text is split, so that the lengths checked further down are those of
    // the bytes to be stored.
    if (c.TipusCamp == 'C') ConverteixANSIaOEMSiCal(text.data(), DonaPaginaCodisBDXP(bd));
    char **inicis = nullptr;
    int n = DivideixTextEnLinies(text.data(), &inicis, nullptr);
    if (n > 0 && !inicis) return false;
    std::vector<std::string> linies;
    // A line ends where the next one starts, so inicis must hold n + 1 entries. The line breaks
    // are still attached and are removed below.
    for (int i = 0; i < n; i++)
        linies.emplace_back(inicis[i], static_cast<size_t>(inicis[i + 1] - inicis[i]));
    if (inicis) AlliberaGlobal(inicis);
    const uint32_t nl = static_cast<uint32_t>(linies.size());
    // Fewer lines leave the last records as they are and surplus lines are ignored; either happens
    // only after Pregunta says yes.
    if (nl != bd->nregistres)
    {
        char a[32], b[32];
        snprintf(a, sizeof a, "%" PRIu32, nl);
        snprintf(b, sizeof b, "%" PRIu32, bd->nregistres);
        if (!Pregunta(FormataMissatge(nl < bd->nregistres ? msg_general::Portaretalls_menys_linies_registres
                                                          : msg_general::Portaretalls_mes_linies_registres,
                                      a, b)))
            return true;
    }
    const uint32_t w = c.BytesPerCamp;
    // A date may come with two separators, so an 8-byte field admits 10 characters at this point.
    const size_t limit = c.TipusCamp == 'D' ? w + 2 : w;
    size_t llarga = 0;
    for (std::string &l : linies)
    {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        if (c.TipusCamp == 'D')
        {
            l = TreuBlancs(l, false, true);
            // Leading spaces are dropped only if the date is too long, and the rest is cut to the
            // limit. Dates therefore never raise the question about long lines.
            if (l.size() > limit) l = TreuBlancs(l, true, false).substr(0, limit);
        }
        else if (c.TipusCamp == 'N')
        {
            l = TreuBlancs(l, true, true);
            NormalitzaComaPuntNombre(l.data(), IDIOMA_ACTUAL_STB == IDIOMA_ANGLES ? 1 : 2);
            l.resize(strlen(l.c_str()));
        }
        else
            l = TreuBlancs(l, true, true);
        if (l.size() > llarga) llarga = l.size();
    }
    if (llarga > limit)
    {
        char a[32], b[32];
        snprintf(a, sizeof a, "%zu", llarga);
        snprintf(b, sizeof b, "%zu", limit);
        std::string pregunta = FormataMissatge(msg_general::Linies_portaretalls_massa_llargues, a, b) +
                               "\n\n" + DonaTextMissatge(msg_general::Segur_q_vols_continuar);
        if (pregunta.size() > 511) pregunta.resize(511);
        if (!Pregunta(pregunta)) return true;
    }
    std::vector<std::string> valors;
    bool avisat = false;
    for (uint32_t i = 0; i < nl && i < bd->nregistres; i++)
    {
        std::vector<char> v((linies[i].size() > w ? linies[i].size() : w) + 3, '\0');
        memcpy(v.data(), linies[i].data(), linies[i].size());
        char missatge[MIDA_MISSATGE_VALOR_CAMP] = {};
        // The first value that gives 0 shows its message, if there is one, and avisat silences the
        // later ones, or a long paste could open a box per record. What is left in the buffer is
        // stored in either case, cut or padded to w bytes.
        if (FormataValorPerCamp(v.data(), &c, missatge, FORMATA_VALOR_PORTA_RETALLS, 1) == 0 && !avisat)
        {
            avisat = true;
            if (*missatge) MostraError(missatge);
        }
        std::string valor(v.data(), strnlen(v.data(), w));
        valor.resize(w, ' ');
        valors.push_back(valor);
    }
    const uint32_t offset = c.BytesAcumulats;
    const uint32_t longitud = bd->BytesPerRegistre;
    uint32_t r = 0;
    // r counts the calls, so pairing lines with records depends on being called once per record,
    // in file order. Records past the last line keep the bytes copied from vell.
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        memcpy(nou, vell, longitud);
        if (r < valors.size()) memcpy(nou + offset, valors[r].data(), w);
        r++;
        return true;
    };
    BASE_DADES_XP *nova = CopiaDisposicioBDXP(bd, 1, 0);
    if (!nova) return false;
    bool ok = ReescriuTaulaDBF(bd, nova, t, false);
    AlliberaBDXP(nova);
    *fet = ok;
    return ok;
}
} // namespace

// When the handle holds a table, bd is ignored: in MouCampsDBF both point to the same table, and
// releasing the two would free it twice.
void AlliberaTaulaMouCamps(TAULA_BD *taula, BASE_DADES_XP *bd, void *bloc, uint8_t avisa)
{
    if (taula && taula->taula)
    {
        BASE_DADES_XP *propia = static_cast<BASE_DADES_XP *>(DonaBDXPDeTaulaBD(taula));
        if (propia && EsFitxerBDXPObert(propia)) TancaFitxerBDXP(propia, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaTaulaBD(taula);
        TancaIAlliberaBDXP(nullptr, bloc, avisa);
        return;
    }
    TancaIAlliberaBDXP(bd, bloc, avisa);
}

// Works out the whole new order first, rewrites the data and then makes the ".rel" follow. The
// refusals and questions come before the rewrite, and past the early returns the result is 1 only
// if the journal is confirmed too.
int MouCampsDBF(const char *nom, uint32_t primer, uint32_t n, int32_t despres, uint8_t comprova)
{
    if (static_cast<int64_t>(primer) == despres && n < 2) return 1;
    if (n == 0) return 1;
    if (despres < -1)
    {
        MostraErrorMissatge(msg_general::Parametre_after_menor_menys_1);
        return 0;
    }
    // A table with a ".rel" is opened through it, so that its description can follow the new
    // order of the fields: both change together, kept in the journal of the change, or neither.
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    TAULA_BD taula{};
    BASE_DADES_XP *bd = nullptr;
    const std::string rel = DonaNomRELDeTaula(nom);
    const bool per_rel = ComprovaAccesFitxer(rel.c_str(), 0) == 0;
    CANVI_TAULA canvi;
    if (per_rel)
    {
        if (ObreTaulaDeREL(rel.c_str(), &taula, nullptr, 0) != 0) return 0;
        bd = taula.tipus == TAULA_BD_DBF ? static_cast<BASE_DADES_XP *>(taula.taula) : nullptr;
        // The ".rel" must describe this very table, or its fields would be moved instead.
        if (!bd || !EsMateixFitxer(bd->NomFitxer, nom, false, nullptr))
        {
            MostraErrorMissatge(msg_general::Definicio_erronia_taula_principal_REL);
            AlliberaTaulaMouCamps(&taula, nullptr, nullptr, 0);
            return 0;
        }
    }
    else
        bd = ObreDBFAmbREL(nom);
    if (!bd) return 0;
    auto allibera = [&]() { AlliberaTaulaMouCamps(per_rel ? &taula : nullptr, bd, nullptr, 0); };
    // The place checks hold with or without the check flag: they keep the rewrite inside the record.
    if (!ComprovaBloc(bd, primer, n, despres, true))
    {
        allibera();
        return 0;
    }
    // Widened so that -1 stays below any primer. For primer 1 and n 2, places 1 and 2 are refused,
    // while place 0 changes nothing and is settled further down by igual.
    if (despres >= static_cast<int64_t>(primer) && despres < static_cast<int64_t>(primer) + n)
    {
        // After a field of the block itself.
        MostraErrorMissatge(msg_general::No_es_poden_moure_quants_camps);
        allibera();
        return 0;
    }
    // The questions belong to the checks: a caller that asks for none gets none.
    const bool id_grafic = comprova && bd->IdGrafic < bd->ncamps;
    // The first question is for a block that takes the graphic identifier from the first place,
    // the second for a block put before it. With IdGrafic 2, places -1 to 1 ask and place 2 does
    // not. A single No ends the move.
    if ((id_grafic && bd->IdGrafic == 0 && primer == 0 &&
         !Pregunta(AmbSegur(msg_general::Moure_ID_GRAFIC_no_recomanat))) ||
        (id_grafic && despres < static_cast<int64_t>(bd->IdGrafic) &&
         !Pregunta(AmbSegur(msg_general::Moure_camps_davant_ID_GRAFIC_no_recomanat))))
    {
        allibera();
        return 0;
    }
    // origen[i] is the old number of the field that goes to place i. With five fields, primer 1, n
    // 2 and despres 3, the loop keeps 0, skips 1 and 2, takes 3, adds the block and ends with 4:
    // {0, 3, 1, 2, 4}.
    std::vector<uint32_t> origen;
    auto bloc = [&]()
    {
        for (uint32_t k = 0; k < n; k++)
            origen.push_back(primer + k);
    };
    if (despres == -1) bloc();
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        if (i < primer || i >= primer + n) origen.push_back(i);
        if (static_cast<int64_t>(i) == despres) bloc();
    }
    // An unchanged order, such as field 2 placed after field 1, skips both the rewrite and the new
    // description.
    bool igual = true;
    for (uint32_t i = 0; i < origen.size(); i++)
        igual = igual && origen[i] == i;
    bool ok = igual || ((!per_rel || ProtegeixRELTaula(nom, canvi)) &&
                        ReescriuAmbOrigens(bd, Disposicio(bd, origen), origen));
    if (ok && !igual && per_rel)
    {
        // REL 1 symbolisation keys number the fields: they name them while the order changes, and
        // number them again when the description is written back in the REL 1 layout.
        const bool color = !EsREL4(rel.c_str()) && ExisteixSeccioINI("COLOR_TEXT", rel.c_str());
        // Has to run before ReordenaCamps: the numbers in the file still refer to the old order,
        // and the names are looked up in bd->Camp.
        if (color) ConverteixIndexsSimbolitzacioANoms(bd, rel.c_str(), "COLOR_TEXT");
        ReordenaCamps(bd, origen);
        // The fields have moved: a ".rel" that cannot follow has said so, and the move reports it
        // failed.
        ok = CreaRELDeTaula(rel.c_str(), &taula, 0) == 0;
        // The layout is tested again because CreaRELDeTaula, called without flags, may have
        // written another one. Only REL 1 gets numbers back, now those of the new order.
        if (ok && color && !EsREL4(rel.c_str()))
            ConverteixNomsSimbolitzacioAIndexs(&taula, rel.c_str(), "COLOR_TEXT");
        ok = ok && DesaRELTaula(nom);
    }
    allibera();
    return ok && canvi.Confirma() ? 1 : 0;
}

int CopiaCampsDBF(const char *nom, uint32_t primer, uint32_t n, int32_t despres, uint8_t comprova,
                  uint8_t actualitza_rel)
{
    (void)comprova;
    // A paste ignores n and fills the single field primer, so it goes on even with n 0; for the
    // other operations an empty block is already done.
    if (n == 0 && despres != ENGANXA_CAMP_DE_PORTARETALLS) return 1;
    if (despres < ENGANXA_CAMP_DE_PORTARETALLS)
    {
        MostraErrorMissatge(msg_general::Parametre_after_menor_menys_1);
        return 0;
    }
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 0;
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
    if (!bd) return 0;
    bool ok = false;
    if (despres == ENGANXA_CAMP_DE_PORTARETALLS)
    {
        bool fet = false;
        // A paste that the user declines also returns true, so the result is 1 for it.
        ok = ComprovaBloc(bd, primer, 1, 0, false) && EnganxaDePortaretalls(bd, primer, &fet);
    }
    else if (despres == COPIA_CAMPS_A_PORTARETALLS)
        ok = ComprovaBloc(bd, primer, n, 0, false) && CopiaAPortaretalls(bd, primer, n);
    else
        ok = ComprovaBloc(bd, primer, n, despres, true) &&
             Duplica(bd, primer, n, despres, actualitza_rel != 0);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return ok ? 1 : 0;
}

// The copies go right after the block, so the block keeps its numbers and the same places serve
// each round. With fields A and B, primer 0, n 1 and vegades 2, the first round gives A, A_1, B
// and the second A, A_2, A_1, B.
int RepeteixCopiaCampsDBF(const char *nom, uint32_t primer, uint32_t n, uint32_t vegades, uint8_t comprova,
                          uint8_t actualitza_rel)
{
    if (n == 0) return 1;
    // The last field of the block, computed in 64 bits because CopiaCampsDBF takes a signed 32-bit
    // place; a number that does not fit is refused before the cast.
    const int64_t despres = static_cast<int64_t>(primer) + n - 1;
    if (despres > INT32_MAX) return 0;
    // Every duplication joins one change: all of them are made or none.
    CANVI_TAULA canvi;
    for (uint32_t i = 0; i < vegades; i++)
        if (CopiaCampsDBF(nom, primer, n, static_cast<int32_t>(despres), comprova, actualitza_rel) != 1)
            return 0;
    return canvi.Confirma() ? 1 : 0;
}
