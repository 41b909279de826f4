/*
 * Changes the structure of a table: field count, field types, and the step from the extended to
 * the classic version. Operations that touch the file share one path: a copy of the layout is made
 * and altered, RecalculaDesplacamentsBDXP sets its offsets where widths changed, and
 * ReescriuTaulaDBF passes each record through a transform into a temporary file that then replaces
 * the table. CANVI_TAULA makes nested rewrites succeed or fail as one through a per-thread chain
 * whose first member holds the locks and the journal. CanviaNCampsBDXP and EsborraCampBDXP alter
 * only the descriptors in memory. Callers copy altered field descriptions into the open table only
 * after the rewrite succeeded.
 */
#include "dbf/dbf_structure.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_messages.h"
#include "dbf/dbf_open.h"
#include "general/file_dates.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_state.h"
#include "general/library_state.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/ui.h"
#include "win32/gcc_diagnostics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Limits of the classic version; a table beyond either of them has to stay extended.
constexpr uint32_t MAX_CAMPS_CLASSICA = 255;
constexpr uint32_t MAX_AMPLADA_C_CLASSICA = 254;

// Writes under `temporal` a table of the layout of `nova` whose records are those of `bd` passed
// through `t`; true when complete. `bd`'s data file is open.
bool EscriuTaulaNova(BASE_DADES_XP *bd, BASE_DADES_XP *nova, const std::string &temporal,
                     const TRANSFORMA_REGISTRE_DBF &t, bool marca_final)
{
    // The layout copy brings the fields but not these header bytes, which would otherwise be lost
    // in the new file.
    nova->JocCaracters = bd->JocCaracters;
    nova->transaction_flag = bd->transaction_flag;
    nova->encryption_flag = bd->encryption_flag;
    memcpy(nova->dbf_on_a_LAN, bd->dbf_on_a_LAN, sizeof nova->dbf_on_a_LAN);
    nova->MDX_flag = bd->MDX_flag;
    CopiaCadenaLimitada(nova->ModeLectura, "wb", sizeof nova->ModeLectura);
    nova->ModeAcces = 0;
    if (CreaNouFitxerDBF(nova, temporal.c_str(), 0) != 1) return false;
    // The file just created already has its header, so it is opened again in a mode that keeps the
    // contents; "wb" would empty it.
    CopiaCadenaLimitada(nova->ModeLectura, "r+b", sizeof nova->ModeLectura);
    nova->ModeAcces = 0;
    if (ObreFitxerBDXPInteractiu(nova, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    bool ok = true;
    // At least one byte is asked for, since malloc(0) may return null and would then be taken for
    // a lack of memory.
    char *vell = static_cast<char *>(malloc(bd->BytesPerRegistre ? bd->BytesPerRegistre : 1));
    char *nou = static_cast<char *>(malloc(nova->BytesPerRegistre ? nova->BytesPerRegistre : 1));
    if (!vell || !nou)
    {
        MostraSenseMemoria();
        ok = false;
    }
    // Holds the message to show once the file is closed. It stays 0 when the transform stops the
    // loop, because ConverteixValor reports its own failures.
    uint16_t error = 0;
    // A table left without fields has a record size of 0, so it keeps no records either.
    uint32_t registres = nova->ncamps ? bd->nregistres : 0;
    // The records lie one after another in both files: each file is placed once and then read
    // or written in order, so that the streams' buffers serve many records per call to the
    // system (a seek before each record empties them).
    if (ok && registres > 0)
    {
        if (!PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre))
        {
            ok = false;
            error = msg_general::Error_lectura_fitxer;
        }
        else if (!PosicionaFitxerBDXP(nova, nova->OffsetPrimerRegistre))
        {
            ok = false;
            error = msg_general::Error_escriptura_Disc_ple;
        }
    }
    for (uint32_t r = 0; ok && r < registres; r++)
    {
        if (!LlegeixFitxerBDXP(bd, vell, bd->BytesPerRegistre))
        {
            ok = false;
            error = msg_general::Error_lectura_fitxer;
            break;
        }
        if (!t(vell, nou))
        {
            ok = false;
            break;
        }
        if (!EscriuFitxerBDXP(nova, nou, nova->BytesPerRegistre))
        {
            ok = false;
            error = msg_general::Error_escriptura_Disc_ple;
        }
    }
    free(vell);
    free(nou);
    if (ok && marca_final)
    {
        // 0x1A is the traditional end-of-file byte of DBF files. It goes right after the last
        // record: with data starting at 97 and 10 records of 20 bytes, at offset 297.
        const char fi = 0x1A;
        if (!PosicionaFitxerBDXP(nova, nova->OffsetPrimerRegistre +
                                           static_cast<uint64_t>(registres) * nova->BytesPerRegistre) ||
            !EscriuFitxerBDXP(nova, &fi, 1))
        {
            ok = false;
            error = msg_general::Error_escriptura_Disc_ple;
        }
    }
    if (ok)
    {
        // The count is written after the records, and the flush is tested because buffered writes
        // may fail only when they reach the disk.
        nova->nregistres = registres;
        if (EscriuNRegistresDBF(nova) != 1 || fflush(nova->pf) != 0)
        {
            ok = false;
            error = msg_general::Error_escriptura_Disc_ple;
        }
    }
    // The stream is closed here rather than by TancaFitxerBDXP so that the result of fclose can be
    // tested. An earlier failure keeps its own message.
    if (nova->pf && fclose(nova->pf) != 0 && ok)
    {
        ok = false;
        error = msg_general::Error_escriptura_Disc_ple;
    }
    // Cleared so that the closing call below does not close the same stream again.
    nova->pf = nullptr;
    TancaFitxerBDXP(nova, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (error) MostraErrorMissatge(error);
    return ok;
}

// The n bytes of a value without the blanks around it.
std::string SenseBlancs(const char *valor, size_t n)
{
    std::string v(valor, n);
    size_t a = v.find_first_not_of(' ');
    size_t b = v.find_last_not_of(' ');
    // A value made only of blanks gives an empty text; without this test substr would be called
    // with npos and throw.
    return a == std::string::npos ? "" : v.substr(a, b - a + 1);
}

bool EsBlanc(const char *v, size_t n)
{
    // Zero bytes count as blanks too, since some writers fill empty fields with them.
    for (size_t i = 0; i < n; i++)
        if (v[i] != ' ' && v[i] != '\0') return false;
    return true;
}

bool TipusPermes(char de, char a, const CAMP_BD_XP &c, uint8_t decimals)
{
    // Conversions are listed by the old type. Text cannot become a date, a logical field cannot
    // become anything, and of the pairs with equal types only 'N' to 'N' is accepted, which
    // changes the decimals.
    switch (de)
    {
    case 'C':
        return a == 'N' || a == 'L';
    case 'D':
        return a == 'C' || a == 'N';
    case 'N':
        if (a == 'C' || a == 'L' || a == 'N') return true;
        // A number becomes a date only if it is 8 wide without decimals, the shape of a date
        // stored as year, month and day: 20240131.
        return a == 'D' && c.BytesPerCamp == 8 && c.decimals == 0 && decimals == 0;
    default:
        return false;
    }
}

// The value of a field of width w turned into the new type, in place. False when a number does
// not fit (reported).
bool ConverteixValor(const CAMP_BD_XP &c, char tipus, uint8_t decimals, char *v)
{
    // The buffer v always has the old width w, even when the new field is narrower; the caller
    // then takes just the bytes it needs.
    const uint32_t w = c.BytesPerCamp;
    const char de = c.TipusCamp;
    // Dates are stored as digits, which are already valid as text and as a number, so the bytes
    // stay as they are.
    if (de == 'D') return true;
    if (tipus == 'N')
    {
        // Field values have no terminator, so a copy that has one is needed before C string
        // functions can read them.
        std::string text(v, w);
        char *net = strdup(text.c_str());
        if (!net)
        {
            MostraSenseMemoria();
            return false;
        }
        TreuSeparadorsMilersBlancs(net);
        char *nou = ReformataNumeroText(net, w, decimals);
        free(net);
        if (!nou) return false;
        size_t n = strlen(nou);
        // The printed text is padded to the width but never cut, so a longer one means the number
        // does not fit. 1234 with 2 decimals in a width of 5 gives "1234.00", 7 characters, and is
        // refused.
        if (n > w)
        {
            // The number text of a value that does not fit is refused rather than cut.
            MostraErrorMissatge(msg_general::Numero_no_cap_amplada, SenseBlancs(v, w), c.NomCamp, w);
            free(nou);
            return false;
        }
        memset(v, ' ', w);
        // Numbers are set against the right edge. This shows only above a width of 400, where the
        // formatted text stops: in a field 500 wide it starts at byte 100.
        memcpy(v + (w - n), nou, n);
        free(nou);
        return true;
    }
    if (tipus == 'L')
    {
        if (de == 'C')
        {
            // Only the first character decides, as the new field keeps one byte.
            v[0] = NormalitzaValorLogic(v[0], ' ');
            return true;
        }
        // An empty number stays blank instead of turning into a false value.
        if (EsBlanc(v, w)) return true;
        std::string text(v, w);
        double x = 0;
        // Zero in any notation, such as "0.00", gives 'F'. Any other content gives 'T', including
        // text that does not read as a number.
        v[0] = (sscanf(text.c_str(), "%lf", &x) == 1 && x == 0) ? 'F' : 'T';
        return true;
    }
    if (tipus == 'C')
    {
        std::string text(v, w);
        // Numbers lie against the right edge and texts against the left, so the leading blanks
        // move to the end: "   12" becomes "12   ".
        char *j = JustificaEsquerraCadena(text.data());
        if (!j) return false;
        memcpy(v, text.data(), w);
        return true;
    }
    // 'N' to 'D'
    if (memcmp(v, "99999999", 8) == 0) memset(v, ' ', 8);
    return true;
}

// Classic name of a field: its own classic name, else its name cut, both in classic form.
void NomClassic(const CAMP_BD_XP &c, char *nom)
{
    if (*c.NomCampClassic)
        CopiaCadenaLimitada(nom, c.NomCampClassic, MIDA_NOM_CAMP_DBF_CLASSIC);
    else
        CopiaCadenaLimitada(nom, c.NomCamp, MIDA_NOM_CAMP_DBF_CLASSIC);
    // A name cut to ten characters may still hold what classic readers refuse.
    if (ClasseNomCampDBF(nom) != NOM_CAMP_DBF_CLASSIC) CorregeixNomCampDBFClassic(nom);
}

void Recull(uint16_t n, const char *arg)
{
    // Messages are gathered only when bit 2 of the setting is on; otherwise the change goes
    // unmentioned here.
    if (!(ACUMULA_MISSATGES & 2)) return;
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    std::string t = "\t" + FormataMissatge(n, arg) + ".";
    KX_FI_SENSE_AVIS_RESTRICT
    AfegeixCadenaDinamica(&MISSATGES_ACUMULATS, t.c_str(), true);
}

// Gives the fields of `nova` classic names, unique within ten characters. True when one changed.
bool FesNomsClassics(BASE_DADES_XP *nova)
{
    bool canvi = false;
    for (uint32_t i = 0; i < nova->ncamps; i++)
    {
        CAMP_BD_XP &c = nova->Camp[i];
        // A field is left alone only when its name is classic and no long name is recorded for it;
        // a recorded long name needs clearing even if the visible name is fine.
        if (c.reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] == 0 &&
            ClasseNomCampDBF(c.NomCamp) == NOM_CAMP_DBF_CLASSIC)
            continue;
        char nom[MIDA_NOM_CAMP_DBF_CLASSIC];
        NomClassic(c, nom);
        CopiaCadenaLimitada(c.NomCamp, nom, sizeof c.NomCamp);
        CopiaCadenaLimitada(c.NomCampClassic, nom, sizeof c.NomCampClassic);
        // Length and offset of the long name are both set to 0, so that the descriptor no longer
        // points at a long name stored in the header.
        c.reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] = 0;
        EscriuU32LE(c.reserved_2 + RESERVAT2_OFFSET_NOM_LLARG, 0);
        canvi = true;
    }
    if (!canvi) return false;
    // Cutting can make names collide: without classic names of their own, POPULATION_2001 and
    // POPULATION_2011 both become POPULATION. The pass covers all the fields because a new name
    // may also clash with one that did not change.
    for (uint32_t i = 0; i < nova->ncamps; i++)
    {
        FesUnicNomCamp(&nova->Camp[i], nova, 1, MIDA_NOM_CAMP_DBF_CLASSIC);
        CopiaCadenaLimitada(nova->Camp[i].NomCampClassic, nova->Camp[i].NomCamp, MIDA_NOM_CAMP_DBF_CLASSIC);
    }
    return true;
}

// Copies the names of `nova` into the kept fields of `bd`.
void PosaNoms(BASE_DADES_XP *bd, const BASE_DADES_XP *nova)
{
    // The new layout may have fewer fields than the table, so both counts bound the loop.
    for (uint32_t i = 0; i < nova->ncamps && i < bd->ncamps; i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        CopiaCadenaLimitada(c.NomCamp, nova->Camp[i].NomCamp, sizeof c.NomCamp);
        CopiaCadenaLimitada(c.NomCampClassic, nova->Camp[i].NomCampClassic, sizeof c.NomCampClassic);
        memcpy(c.reserved_2, nova->Camp[i].reserved_2, sizeof c.reserved_2);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// A change of tables done or undone as one.

namespace
{
// The first change of tables under way in this thread, which the later ones join.
thread_local CANVI_TAULA *g_canvi_taula = nullptr;
} // namespace

// A change opened while another is under way in the thread uses the journal of the first. Each
// link already points there, so looking one step back is enough.
CANVI_TAULA::CANVI_TAULA() : proteccio(&propia), anterior(g_canvi_taula)
{
    if (anterior) proteccio = &anterior->Proteccio();
    g_canvi_taula = this;
}

CANVI_TAULA::~CANVI_TAULA()
{
    // The previous change becomes current again. This works only if changes end in the reverse
    // order of their creation, as local objects do.
    g_canvi_taula = anterior;
    // Not confirmed: the PROTECCIO_FITXERS puts every file back as it goes.
}

bool CANVI_TAULA::Confirma()
{
    // An inner change answers true without confirming anything; its files can still be put back
    // until the first change is confirmed.
    return anterior || propia.Confirma();
}

void CANVI_TAULA::Restaura()
{
    // An inner change restores nothing by itself. It must report its failure to the caller, so
    // that the outer change is not confirmed.
    if (!anterior) propia.Restaura();
}

bool CANVI_TAULA::Bloqueja(const char *nom)
{
    // A scratch table is read by nobody until it takes its final name.
    if (!nom || EsFitxerProvisional(nom)) return true;
    // The lock is kept by the first change of the chain, so it outlives the inner change that
    // asked for it.
    CANVI_TAULA *primer = this;
    while (primer->anterior)
        primer = primer->anterior;
    return primer->bloqueig.Pren(nom);
}

bool ProtegeixTaulaCanvi(CANVI_TAULA &canvi, const char *nom)
{
    // A scratch table is read by nobody until it takes its final name.
    if (!nom || EsFitxerProvisional(nom)) return true;
    // The lock comes before the journal, so that the copy protected is one no other holder of the
    // lock can be altering.
    return canvi.Bloqueja(nom) && canvi.Proteccio().Protegeix(nom);
}

// ---------------------------------------------------------------------------------------------
// Shared rewrite.

void CopiaDisposicioCampBDXP(CAMP_BD_XP *desti, const CAMP_BD_XP *font)
{
    // The byte copy also brings pointers to associated tables. They are cleared below so that the
    // two descriptors never share them, or releasing the copy could reach what the original still
    // uses.
    memcpy(desti, font, sizeof *desti);
    memset(&desti->separador, 0, sizeof desti->separador);
    memset(&desti->TaulaAssociadaREL1, 0, sizeof desti->TaulaAssociadaREL1);
    desti->TaulaAssociadaREL1.CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    // A field shown as a link makes no sense once its associated table is gone from the copy, so
    // it becomes an ordinary visible field.
    if (desti->visible == CAMP_DBF_LINK_REL1 || desti->visible == CAMP_DBF_LINK_REL4)
        desti->visible = CAMP_DBF_VISIBLE;
    desti->NTaulesAssociades = 0;
    desti->TaulaAssociada = nullptr;
    desti->ParametresQualitat = {};
}

BASE_DADES_XP *CopiaDisposicioBDXP(const BASE_DADES_XP *bd, uint32_t primer, uint32_t darrer)
{
    // A range whose end lies before its start removes nothing, which is why callers pass 1 and 0
    // to copy all the fields. With 300 fields, the range 255 to 299 removes 45 and leaves 255.
    uint32_t treu = darrer >= primer && darrer < bd->ncamps ? darrer - primer + 1 : 0;
    BASE_DADES_XP *nova = CreaBDXP(bd->ncamps - treu);
    if (!nova) return nullptr;
    uint32_t j = 0;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        if (treu && i >= primer && i <= darrer) continue;
        CopiaDisposicioCampBDXP(&nova->Camp[j++], &bd->Camp[i]);
    }
    nova->JocCaracters = bd->JocCaracters;
    return nova;
}

void RecalculaDesplacamentsBDXP(BASE_DADES_XP *bd)
{
    // Offsets start at 1 because the first byte of a record is its deletion mark. Widths of 10, 8
    // and 1 give offsets 1, 11 and 19 and a record of 20 bytes. A table without fields gets size
    // 0, not 1.
    uint64_t d = 1;
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
    {
        bd->Camp[i].BytesAcumulats = static_cast<uint32_t>(d);
        d += bd->Camp[i].BytesPerCamp;
    }
    bd->BytesPerRegistre = bd->ncamps ? static_cast<uint32_t>(d) : 0;
}

CAPCALERA_BDXP DonaCapcaleraBDXP(const BASE_DADES_XP *bd)
{
    // The values are matched by position, so their order must follow the members of
    // CAPCALERA_BDXP.
    return {bd->BytesPerRegistre, bd->OffsetPrimerRegistre, bd->nregistres, bd->any, bd->mes, bd->dia, bd->versio};
}

void PosaCapcaleraBDXP(BASE_DADES_XP *bd, const CAPCALERA_BDXP &c)
{
    bd->BytesPerRegistre = c.BytesPerRegistre;
    bd->OffsetPrimerRegistre = c.OffsetPrimerRegistre;
    bd->nregistres = c.nregistres;
    bd->versio = c.versio;
    bd->dia = c.dia;
    bd->mes = c.mes;
    bd->any = c.any;
}

// On success only the header values of `bd` are brought up to date. Its field descriptors still
// show the old layout, so a caller that goes on using the table must update them itself. The
// transform receives the old record and a buffer of the new size, which it must fill completely
// because the buffer is not cleared between records.
bool ReescriuTaulaDBF(BASE_DADES_XP *bd, BASE_DADES_XP *nova, const TRANSFORMA_REGISTRE_DBF &t,
                      bool marca_final)
{
    // Made before the new file, whose name its journals keep: a process that dies leaves nothing.
    // Its lock is taken before the table is looked at.
    CANVI_TAULA canvi;
    if (!canvi.Bloqueja(bd->NomFitxer)) return false;
    // The state of the table at entry is remembered so that it can be given back as it was found,
    // open or closed and with its own modes.
    bool obert_abans = EsFitxerBDXPObert(bd);
    char mode_lectura[sizeof bd->ModeLectura];
    CopiaCadenaLimitada(mode_lectura, bd->ModeLectura, sizeof mode_lectura);
    uint32_t mode_acces = bd->ModeAcces;
    if (!obert_abans)
    {
        // Read once, in order, while the new file is written: through the stream, never as an
        // image of the whole table in memory.
        PreparaModesCridaBDXP(bd, "r+b");
        bd->ModeAcces = 0;
        if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0)
        {
            CopiaCadenaLimitada(bd->ModeLectura, mode_lectura, sizeof bd->ModeLectura);
            bd->ModeAcces = mode_acces;
            MostraErrorMissatge(msg_general::No_puc_escriure_a_s, bd->NomFitxer);
            return false;
        }
    }
    const std::string temporal = CreaFitxerTemporalGerma(bd->NomFitxer);
    bool ok = false, substituida = false;
    try
    {
        ok = !temporal.empty() && EscriuTaulaNova(bd, nova, temporal, t, marca_final);
        // The old file must be closed before the new one takes its name; it waits in the journal
        // of the change (a scratch table needs none) until the change is confirmed.
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        if (ok && !EsFitxerProvisional(bd->NomFitxer) && !canvi.Proteccio().Aparta(bd->NomFitxer)) ok = false;
        else if (ok && !SubstitueixFitxerPerTemporal(temporal.c_str(), bd->NomFitxer))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            ok = false;
        }
        // Kept apart from `ok`, which may still turn false when confirming. Once the temporary
        // file has taken the table's name there is no temporary left to discard.
        substituida = ok;
    }
    catch (const std::bad_alloc &)
    {
        // The layers below ran out of memory: the file stays as it was.
        MostraErrorMissatge(msg_general::No_mem);
        ok = false;
    }
    // The half-written table beside the file goes, as after any failure.
    if (!substituida && !temporal.empty()) DescartaFitxerTemporal(temporal.c_str());
    // A rewrite of its own is confirmed here, or the former table comes back before it is opened
    // again.
    if (ok)
        ok = canvi.Confirma();
    else
        canvi.Restaura();
    // Done for success and failure alike, because the file may have been replaced or put back, and
    // the state recorded at the last opening would no longer match it.
    DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1);
    // The record size, data offset and count of the new file must be in place before the table is
    // opened again below, as later reads compute their positions from them.
    if (ok) PosaCapcaleraBDXP(bd, DonaCapcaleraBDXP(nova));
    if (obert_abans)
    {
        bd->ModeAcces = mode_acces;
        if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0) ok = false;
    }
    else
    {
        CopiaCadenaLimitada(bd->ModeLectura, mode_lectura, sizeof bd->ModeLectura);
        bd->ModeAcces = mode_acces;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Descriptors only.

int CanviaNCampsBDXP(BASE_DADES_XP *bd, uint32_t n)
{
    // Returns 1 when the table has n fields at the end and 0 on failure, the opposite sense of
    // EsborraCampBDXP.
    if (!bd) return 0;
    if (n == bd->ncamps) return 1;
    if (n == 0)
    {
        for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
            BuidaCampBDXP(&bd->Camp[i]);
        AlliberaCampsBDXP(bd);
        bd->versio = VERSIO_DBF_CLASSICA;
    }
    else
    {
        // The new array is obtained before anything is released, so a lack of memory leaves the
        // table untouched.
        CAMP_BD_XP *camps = static_cast<CAMP_BD_XP *>(calloc(n, sizeof(CAMP_BD_XP)));
        if (!camps)
        {
            MostraSenseMemoria();
            return 0;
        }
        uint32_t mante = n < bd->ncamps ? n : bd->ncamps;
        // Only the dropped fields are emptied. The kept ones move by a byte copy and what they own
        // goes with them, so the old array is freed without emptying those.
        for (uint32_t i = mante; i < bd->ncamps; i++)
            BuidaCampBDXP(&bd->Camp[i]);
        if (mante) memcpy(camps, bd->Camp, mante * sizeof(CAMP_BD_XP));
        for (uint32_t i = mante; i < n; i++)
            InicialitzaCampBDXP(&camps[i]);
        free(bd->Camp);
        bd->Camp = camps;
        bool creix = n > bd->ncamps;
        bd->ncamps = n;
        if (creix)
        {
            // Passing 255 fields makes the table extended. Growing within the limit leaves the
            // version as it was.
            if (n > MAX_CAMPS_CLASSICA) bd->versio = VERSIO_DBF_ESTESA;
        }
        else if (bd->versio == VERSIO_DBF_ESTESA && n <= MAX_CAMPS_CLASSICA)
        {
            // Fewer fields do not make a table classic by themselves: one extended name or one
            // text field wider than 254 among those kept holds it in the extended version.
            bool estesa = false;
            for (uint32_t i = 0; i < n && !estesa; i++)
                estesa = ClasseNomCampDBF(camps[i].NomCamp) == NOM_CAMP_DBF_ESTES ||
                         (camps[i].TipusCamp == 'C' && camps[i].BytesPerCamp > MAX_AMPLADA_C_CLASSICA);
            if (!estesa) bd->versio = VERSIO_DBF_CLASSICA;
        }
    }
    // The record size and field offsets are computed again for the new set, and then the place
    // where the data start, since the header grows or shrinks with the number of descriptors.
    RecalculaDesplacamentsBDXP(bd);
    bd->OffsetPrimerRegistre = CalculaOffsetPrimerRegistreBDXP(bd);
    // An index equal to the field count stands for no field, so one that now lies beyond the end
    // is brought back to n.
    if (bd->IdGrafic > n) bd->IdGrafic = n;
    if (bd->IdEntitat != MAX_TIPUS_NUMERADOR_CAMP_DBF && bd->IdEntitat >= n)
        bd->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    return 1;
}

int EsborraCampBDXP(BASE_DADES_XP *bd, uint32_t f)
{
    // Returns 0 when the field is gone, and also when there is no table or no field to remove; 1
    // follows a reported failure.
    if (!bd || bd->ncamps == 0) return 0;
    if (f >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Index_camp_incorrecte);
        return 1;
    }
    // The field is emptied before the shift, which writes over its descriptor and would lose what
    // it owns. The shift leaves a byte copy of the last descriptor beyond the new count, where it
    // must not be emptied again.
    BuidaCampBDXP(&bd->Camp[f]);
    memmove(&bd->Camp[f], &bd->Camp[f + 1], (bd->ncamps - f - 1) * sizeof(CAMP_BD_XP));
    bd->ncamps--;
    // The last field is handled apart because realloc with size 0 may return null, which would
    // look like a lack of memory.
    if (bd->ncamps == 0)
    {
        free(bd->Camp);
        bd->Camp = nullptr;
    }
    else
    {
        CAMP_BD_XP *p = static_cast<CAMP_BD_XP *>(realloc(bd->Camp, bd->ncamps * sizeof(CAMP_BD_XP)));
        if (!p)
        {
            // The array keeps its old size; the descriptors are already in place.
            MostraSenseMemoria();
            return 1;
        }
        bd->Camp = p;
    }
    bd->OffsetPrimerRegistre = CalculaOffsetPrimerRegistreBDXP(bd);
    RecalculaDesplacamentsBDXP(bd);
    const uint32_t n = bd->ncamps;
    // Keeps an index on the same field after the removal, with n as the value for no field.
    // Removing field 2 of 5 leaves n = 4: index 1 stays, 4 becomes 3, 2 becomes 4 because its
    // field is gone, and 5, which already meant none, becomes 4 as well.
    auto segueix = [&](uint32_t &id)
    {
        if (id == f || id > n)
            id = n;
        else if (id > f && id <= n)
            id--;
    };
    segueix(bd->IdGrafic);
    segueix(bd->CampRelacional);
    // This index marks the absence of a field with its own constant rather than with the count, so
    // it cannot go through the same function.
    if (bd->IdEntitat != MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        if (bd->IdEntitat == f)
            bd->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
        else if (bd->IdEntitat > f)
            bd->IdEntitat--;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Type of a field.

int CanviaTipusCampDBF(BASE_DADES_XP *bd, uint32_t f, char tipus, uint8_t decimals, uint8_t comprova,
                       uint8_t pregunta)
{
    (void)comprova;
    if (!bd) return 1;
    // A field that does not exist is refused with or without the check.
    if (f >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camps_no_modificables_despres_n, f);
        return 1;
    }
    const CAMP_BD_XP &c = bd->Camp[f];
    if (!TipusPermes(c.TipusCamp, tipus, c, decimals))
    {
        MostraErrorMissatge(msg_general::Transform_Tipus_Camps_Incorrec);
        return 1;
    }
    if (pregunta == 1 &&
        CaixaMissatge(PropietariMissatgesDBF(), DonaTextMissatge(msg_general::Tipus_camp_canviara).c_str(),
                      TITOL_PROGRAMA, MB_OKCANCEL | MB_ICONQUESTION, IDOK) != IDOK)
        return 1;
    BASE_DADES_XP *nova = CopiaDisposicioBDXP(bd, 1, 0);
    if (!nova) return 1;
    CAMP_BD_XP &n = nova->Camp[f];
    n.TipusCamp = tipus;
    // From text the decimals asked for are taken, from a date they are 0, and from a number they
    // are kept only if the field remains a number.
    n.decimals = c.TipusCamp == 'C' ? decimals : (c.TipusCamp == 'D' ? 0 : (tipus == 'N' ? decimals : 0));
    uint8_t tractament = c.TractamentVariable;
    // Treatments 1 and 3 are exchanged when a field passes between a number and a text, or leaves
    // the date type; other values go through unchanged.
    if (c.TipusCamp == 'C' && tipus == 'N' && tractament == 1) tractament = 3;
    if (c.TipusCamp == 'D' && tipus == 'C' && tractament == 3) tractament = 1;
    if (c.TipusCamp == 'D' && tipus == 'N' && tractament == 1) tractament = 3;
    if (c.TipusCamp == 'N' && tipus == 'C' && tractament == 3) tractament = 1;
    n.TractamentVariable = tractament;
    // A logical value is one byte wide: other readers refuse anything wider.
    if (tipus == 'L') n.BytesPerCamp = 1;
    RecalculaDesplacamentsBDXP(nova);
    const uint32_t offset = c.BytesAcumulats;
    const uint32_t amplada = c.BytesPerCamp;
    const uint32_t nova_amplada = n.BytesPerCamp;
    // Bytes that follow the field in the record. With a record of 20, an offset of 5 and a width
    // of 8 there are 7; if the field becomes logical they move from 13 to 6 and the record shrinks
    // to 13 bytes.
    const uint32_t cua = bd->BytesPerRegistre - offset - amplada;
    std::string valor(amplada, ' ');
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        memcpy(nou, vell, offset);
        memcpy(valor.data(), vell + offset, amplada);
        // One value that cannot be converted stops the whole rewrite, and the table on disk stays
        // as it was.
        if (!ConverteixValor(c, tipus, decimals, valor.data())) return false;
        memcpy(nou + offset, valor.data(), nova_amplada);
        memcpy(nou + offset + nova_amplada, vell + offset + amplada, cua);
        return true;
    };
    bool ok = ReescriuTaulaDBF(bd, nova, t, false);
    if (ok)
    {
        // The open descriptors change only now that the file has the new layout. The offsets of
        // all the fields are taken over because a narrower field moves those behind it.
        bd->Camp[f].TipusCamp = tipus;
        bd->Camp[f].decimals = n.decimals;
        bd->Camp[f].TractamentVariable = tractament;
        bd->Camp[f].BytesPerCamp = nova_amplada;
        for (uint32_t i = 0; i < bd->ncamps; i++)
            bd->Camp[i].BytesAcumulats = nova->Camp[i].BytesAcumulats;
    }
    AlliberaBDXP(nova);
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Width used by a text field.

int32_t DonaAmpladaUsadaCampDBF(BASE_DADES_XP *bd, uint32_t f)
{
    // Negative results are failures: -2 for a bad argument or a file that cannot be read, -3 for a
    // field that is not text. The width returned is otherwise at least 1, also for an empty table
    // or a column of blanks.
    if (!bd || f >= bd->ncamps) return -2;
    const CAMP_BD_XP &c = bd->Camp[f];
    if (c.TipusCamp != 'C') return -3;
    bool obert_abans = EsFitxerBDXPObert(bd);
    char mode[sizeof bd->ModeLectura];
    CopiaCadenaLimitada(mode, bd->ModeLectura, sizeof mode);
    if (!obert_abans)
    {
        // A table that was closed is opened just for reading, and its own mode is put back
        // afterwards.
        CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
        if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0)
        {
            CopiaCadenaLimitada(bd->ModeLectura, mode, sizeof bd->ModeLectura);
            MostraErrorMissatge(msg_general::No_puc_obrir_s, bd->NomFitxer);
            return -2;
        }
    }
    int32_t maxim = 1;
    // One buffer of the field's width serves all the records; just the field is read, not the
    // whole record.
    std::string v(c.BytesPerCamp, ' ');
    for (uint32_t r = 0; r < bd->nregistres; r++)
    {
        if (!PosicionaFitxerBDXP(bd, bd->OffsetPrimerRegistre +
                                         static_cast<uint64_t>(r) * bd->BytesPerRegistre +
                                         c.BytesAcumulats) ||
            !LlegeixFitxerBDXP(bd, v.data(), c.BytesPerCamp))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            maxim = -2;
            break;
        }
        // The length 2 is needed for the zero byte to be part of the set, as a plain literal would
        // end before it. "AB" followed by blanks or zeros is last found at index 1 and counts 2.
        size_t fi = v.find_last_not_of(std::string(" \0", 2));
        if (fi != std::string::npos && static_cast<int32_t>(fi + 1) > maxim)
            maxim = static_cast<int32_t>(fi + 1);
    }
    if (!obert_abans)
    {
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        CopiaCadenaLimitada(bd->ModeLectura, mode, sizeof bd->ModeLectura);
    }
    return maxim;
}

int32_t DonaAmpladaUsadaCampDBFDeNom(const char *nom, uint32_t f)
{
    if (!nom) return -2;
    std::string cami = nom;
    size_t barra = cami.find_last_of("\\/");
    size_t punt = cami.find_last_of('.');
    // The extension is added only when the file name itself has no dot. In "v1.2/roads" the dot
    // belongs to the directory, so the name becomes "v1.2/roads.dbf".
    if (punt == std::string::npos || (barra != std::string::npos && punt < barra)) cami += ".dbf";
    BASE_DADES_XP *bd = ObreDBF(cami.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return -2;
    int32_t r = DonaAmpladaUsadaCampDBF(bd, f);
    AlliberaBDXP(bd);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Extended to classic.

int ConverteixNomsLlargsAClassics(BASE_DADES_XP *bd, uint8_t *canviat)
{
    // A classic table or one without fields needs no work, and that counts as success.
    if (!bd || bd->versio != VERSIO_DBF_ESTESA || bd->ncamps == 0) return 0;
    BASE_DADES_XP *nova = CopiaDisposicioBDXP(bd, 1, 0);
    if (!nova) return 1;
    // When no name had to change, the file is not rewritten at all.
    if (!FesNomsClassics(nova))
    {
        AlliberaBDXP(nova);
        return 0;
    }
    Recull(msg_general::Noms_camps_alfanumerics_modificats, nullptr);
    if (canviat) *canviat = 1;
    const uint32_t longitud = bd->BytesPerRegistre;
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        // Only names change, so both layouts have the same widths and each record is copied whole.
        memcpy(nou, vell, longitud);
        return true;
    };
    bool ok = ReescriuTaulaDBF(bd, nova, t, false);
    if (ok) PosaNoms(bd, nova);
    AlliberaBDXP(nova);
    return ok ? 0 : 1;
}

int ConverteixDBFEstesAClassic(const char *nom, uint8_t *canviat, uint8_t *preguntat)
{
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return 1;
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 1;
    if (bd->versio != VERSIO_DBF_ESTESA)
    {
        AlliberaBDXP(bd);
        return 0;
    }
    const uint32_t mante = bd->ncamps < MAX_CAMPS_CLASSICA ? bd->ncamps : MAX_CAMPS_CLASSICA;
    // Dropping fields past 255 already loses data, whatever the records hold.
    bool perdua = bd->ncamps > MAX_CAMPS_CLASSICA;
    bool escurca = false;
    for (uint32_t i = 0; i < mante; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        if (c.TipusCamp != 'C' || c.BytesPerCamp <= MAX_AMPLADA_C_CLASSICA) continue;
        escurca = true;
        // Measuring a field reads the whole table, so it is skipped when the caller wants no
        // question or when a loss is already certain.
        if (!preguntat || perdua) continue;
        int32_t usada = DonaAmpladaUsadaCampDBF(bd, i);
        if (usada == -2)
        {
            AlliberaBDXP(bd);
            return 1;
        }
        // Width alone is no loss: a field of 300 whose longest text takes 120 can be cut to 254
        // without asking.
        if (usada > static_cast<int32_t>(MAX_AMPLADA_C_CLASSICA)) perdua = true;
    }
    // Asked before anything changes, so that Cancel keeps the table as it is.
    if (preguntat && perdua)
    {
        *preguntat = 1;
        std::string text = FormataMissatge(msg_general::Convertir_DBF_estesa_classica_perdua, bd->NomFitxer) +
                           ". " + DonaTextMissatge(msg_general::Cancel_conserva_DBF_original) + ". ";
        if (CaixaMissatge(PropietariMissatgesDBF(), text.c_str(), TITOL_PROGRAMA,
                          MB_OKCANCEL | MB_ICONQUESTION, IDOK) != IDOK)
        {
            AlliberaBDXP(bd);
            return 1;
        }
    }
    // Keeps the first 255 fields. With 255 or fewer the range ends before it starts and nothing is
    // removed.
    BASE_DADES_XP *nova = CopiaDisposicioBDXP(bd, mante, bd->ncamps - 1);
    if (!nova)
    {
        AlliberaBDXP(bd);
        return 1;
    }
    if (bd->ncamps > MAX_CAMPS_CLASSICA)
        Recull(msg_general::Nombre_camps_alfanumerics_no_mantinguts,
               bd->Camp[MAX_CAMPS_CLASSICA - 1].NomCamp);
    if (FesNomsClassics(nova)) Recull(msg_general::Noms_camps_alfanumerics_modificats, nullptr);
    // Widths are cut after the names are settled and before the offsets are computed, since the
    // offsets depend on them.
    for (uint32_t i = 0; i < nova->ncamps; i++)
        if (nova->Camp[i].TipusCamp == 'C' && nova->Camp[i].BytesPerCamp > MAX_AMPLADA_C_CLASSICA)
        {
            nova->Camp[i].BytesPerCamp = MAX_AMPLADA_C_CLASSICA;
            nova->Camp[i].decimals = 0;
        }
    if (escurca) Recull(msg_general::Tipus_camps_alfanumerics_escurcats, nullptr);
    RecalculaDesplacamentsBDXP(nova);
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        // The deletion mark goes first, so deleted records stay marked as deleted in the new
        // table.
        nou[0] = vell[0];
        for (uint32_t i = 0; i < nova->ncamps; i++)
        {
            // The same index serves both tables because only fields at the end were dropped.
            const CAMP_BD_XP &a = bd->Camp[i];
            const CAMP_BD_XP &b = nova->Camp[i];
            // The new width is never greater than the old one, so the bytes copied fill each new
            // field and leave no gap in the buffer.
            uint32_t n = a.BytesPerCamp < b.BytesPerCamp ? a.BytesPerCamp : b.BytesPerCamp;
            memcpy(nou + b.BytesAcumulats, vell + a.BytesAcumulats, n);
        }
        return true;
    };
    bool ok = ReescriuTaulaDBF(bd, nova, t, false);
    if (ok && canviat) *canviat = 1;
    AlliberaBDXP(nova);
    AlliberaBDXP(bd);
    return ok ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Texts.

char *JustificaEsquerraCadena(char *text)
{
    // Works in place and returns the pointer it was given, so the result must not be freed apart
    // from it. The length does not change: "  ab " becomes "ab   ". A text of blanks only is
    // returned as it is.
    if (!text) return nullptr;
    size_t n = strlen(text);
    size_t blancs = 0;
    while (blancs < n && text[blancs] == ' ')
        blancs++;
    if (blancs == 0 || blancs == n) return text;
    memmove(text, text + blancs, n - blancs);
    memset(text + n - blancs, ' ', blancs);
    return text;
}

char *ReformataNumeroText(const char *text, uint32_t amplada, uint8_t decimals)
{
    // Characters beyond the width are ignored before reading: "1234567" with a width of 4 is read
    // as 1234.
    std::string t = text ? std::string(text).substr(0, amplada) : "";
    double v = 0;
    bool numero = false;
    {
        char *fi = nullptr;
        size_t a = t.find_first_not_of(' ');
        if (a != std::string::npos)
        {
            // strtod takes the longest number at the start, so "12abc" reads as 12. A text where
            // it advances nothing, an infinity or a NaN is treated as no number and gives blanks.
            v = strtod(t.c_str() + a, &fi);
            numero = fi != t.c_str() + a && std::isfinite(v);
        }
    }
    std::string resultat;
    if (numero)
    {
        char buffer[512];
        // The width is a minimum, so a longer number comes out whole and the caller can see that
        // it does not fit. 3.14159 with width 8 and 2 decimals gives "    3.14". Capping the
        // padding at 400 keeps it within the buffer.
        snprintf(buffer, sizeof buffer, "%*.*f", static_cast<int>(amplada > 400 ? 400 : amplada),
                 static_cast<int>(decimals), v);
        resultat = buffer;
    }
    else
        resultat.assign(amplada, ' ');
    // The result comes from malloc and the caller must free it; null means there was no memory,
    // already reported here.
    char *r = strdup(resultat.c_str());
    if (!r) MostraSenseMemoria();
    return r;
}
