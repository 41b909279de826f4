#include "dbf/dbf_check.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_structure.h"
#include "general/byte_moves.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t AMPLADA_MAXIMA_N = 21;
constexpr char FINAL_FITXER_DBF = 0x1A;

bool EsBlancs(const char *v, uint32_t w)
{
    for (uint32_t i = 0; i < w; i++)
        if (v[i] != ' ') return false;
    return true;
}

// Zero bytes (the value from the first one on becomes blanks) and bytes below 32 (each one a
// blank), the two findings given as bits.
uint32_t ComprovaZerosIControl(char *v, uint32_t w, uint32_t bit_zero, uint32_t bit_control)
{
    uint32_t m = 0;
    const char *zero = static_cast<const char *>(memchr(v, '\0', w));
    if (zero)
    {
        m |= bit_zero;
        memset(v + (zero - v), ' ', w - static_cast<uint32_t>(zero - v));
    }
    for (uint32_t i = 0; i < w; i++)
        if (static_cast<unsigned char>(v[i]) < 32)
        {
            m |= bit_control;
            v[i] = ' ';
        }
    return m;
}

uint32_t ComprovaN(char *v, uint32_t w)
{
    uint32_t m = ComprovaZerosIControl(v, w, DBF_DANY_N_ZERO, DBF_DANY_N_CONTROL);
    for (uint32_t i = 0; i < w; i++)
        if (v[i] == ',')
        {
            m |= DBF_DANY_N_COMA;
            v[i] = '.';
        }
    if (EsBlancs(v, w)) return m;
    std::string text(v, w);
    TreuBlancsExtrems(text.data());
    text.resize(strlen(text.c_str()));
    if (v[w - 1] == ' ')
    {
        m |= DBF_DANY_N_ALINEACIO;
        memset(v, ' ', w - text.size());
        memcpy(v + (w - text.size()), text.data(), text.size());
    }
    if (ClassificaTextNumeric(text.data(), nullptr) == TEXT_NO_NUMERIC)
    {
        m |= DBF_DANY_N_INVALID;
        memset(v, ' ', w);
    }
    return m;
}

uint32_t ComprovaL(char *v)
{
    if (v[0] == '0' || v[0] == '1')
    {
        v[0] = v[0] == '0' ? 'F' : 'T';
        return DBF_DANY_L_DIGIT;
    }
    if (v[0] != '\0' && strchr("YNTFSyntfs", v[0])) return 0;
    v[0] = ' ';
    return DBF_DANY_L_INVALID;
}

// A date is digits, followed by blanks only where the stored form leaves the day, or the day and
// the month, blank.
uint32_t ComprovaD(char *v, uint32_t w)
{
    if (EsBlancs(v, w)) return 0;
    uint32_t digits = 0;
    while (digits < w && v[digits] >= '0' && v[digits] <= '9')
        digits++;
    bool blancs_al_final = EsBlancs(v + digits, w - digits);
    if (digits == w || (blancs_al_final && w == 8 && (digits == 6 || digits == 4))) return 0;
    memset(v, ' ', w);
    return DBF_DANY_D_INVALID;
}

// Re-prints a value of a 'F' field as a 'N' field holds it; a value that would not fit stays.
void ReformataF(char *v, const CAMP_BD_XP &c)
{
    const uint32_t w = c.BytesPerCamp;
    if (EsBlancs(v, w)) return;
    std::string text(v, w);
    double d;
    if (sscanf(text.c_str(), "%lf", &d) != 1) return;
    char nou[512];
    int n = snprintf(nou, sizeof nou, "%*.*f", static_cast<int>(w), static_cast<int>(c.decimals), d);
    if (n > 0 && static_cast<uint32_t>(n) == w) memcpy(v, nou, w);
}

uint32_t ComprovaRegistre(const BASE_DADES_XP *bd, char *registre)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        const uint32_t w = c.BytesPerCamp;
        // Fields beyond a record length too short for them are not there to check.
        if (w == 0 || static_cast<uint64_t>(c.BytesAcumulats) + w > bd->BytesPerRegistre) continue;
        char *v = registre + c.BytesAcumulats;
        switch (c.TipusCamp)
        {
        case 'C':
            m |= ComprovaZerosIControl(v, w, DBF_DANY_C_ZERO, DBF_DANY_C_CONTROL);
            break;
        case 'N':
            m |= ComprovaN(v, w);
            break;
        case 'L':
            m |= ComprovaL(v);
            break;
        case 'D':
            m |= ComprovaD(v, w);
            break;
        case 'F':
            // The repair makes the field 'N': its values are put right as numbers first, so that
            // what they become passes the check of a 'N' field.
            m |= ComprovaN(v, w);
            ReformataF(v, c);
            break;
        default:
            break;
        }
    }
    return m;
}

// Where the header ends at least: after the descriptors and their terminator and, in an extended
// table, after every long name that a descriptor places there.
uint64_t FiDescriptors(const BASE_DADES_XP *bd)
{
    const uint64_t inici = 32 * static_cast<uint64_t>(bd->ncamps) + 33;
    uint64_t fi = inici;
    for (uint32_t i = 0; bd->versio == VERSIO_DBF_ESTESA && i < bd->ncamps; i++)
    {
        const uint8_t longitud = bd->Camp[i].reserved_2[RESERVAT2_LONGITUD_NOM_LLARG];
        const uint64_t offset = DonaOffsetNomLlargCamp(&bd->Camp[i]);
        if (longitud >= 1 && longitud <= 128 && offset >= inici && offset + longitud > fi)
            fi = offset + longitud;
    }
    return fi;
}

// Length of the table's data file, read without loading it.
bool DonaMidaDades(BASE_DADES_XP *bd, uint64_t *mida)
{
    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, g_ModeInteraccio == 1) != 0) return false;
    bool ok = DonaMidaFitxerBDXP(bd, mida);
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (!ok) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
    return ok;
}

bool FinalCorrecte(const BASE_DADES_XP *bd, uint64_t mida)
{
    uint64_t fi = bd->OffsetPrimerRegistre + static_cast<uint64_t>(bd->nregistres) * bd->BytesPerRegistre;
    return mida == fi || mida == fi + 1;
}

// A header that announces records longer than its fields. The file's size tells which length the
// records really have: only records that already lie at the fields' length (or no record at all)
// let the header be put right; records that are really longer are never cut, which would lose
// whatever their extra bytes hold. False when refused (reported).
bool ReparaMidaRegistre(BASE_DADES_XP *bd, uint64_t esperada, uint64_t mida)
{
    const uint64_t n = bd->nregistres;
    const uint64_t dades = mida > bd->OffsetPrimerRegistre ? mida - bd->OffsetPrimerRegistre : 0;
    auto Quadra = [&](uint64_t longitud) { return dades == n * longitud || dades == n * longitud + 1; };
    if (bd->BytesPerRegistre < esperada || (n != 0 && (!Quadra(esperada) || Quadra(bd->BytesPerRegistre))))
    {
        MostraErrorFormat(
            "%s. %s", DonaTextMissatge(msg_general::Taula_probablement_corrompuda).c_str(),
            FormataMissatge(msg_general::Mida_registre_s_diferent_suma_camps, bd->NomFitxer).c_str());
        return false;
    }
    bd->BytesPerRegistre = static_cast<uint32_t>(esperada);
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    return EscriuBytesPerRegistreDBF(bd) == 1;
}

// Cuts the open data file one byte after the last record, that byte being the end-of-file mark.
bool TallaFinal(BASE_DADES_XP *bd)
{
    uint64_t fi = bd->OffsetPrimerRegistre + static_cast<uint64_t>(bd->nregistres) * bd->BytesPerRegistre;
    if (fi + 1 > INT32_MAX) return false;
    if (!PosicionaFitxerBDXP(bd, fi) || !EscriuFitxerBDXP(bd, &FINAL_FITXER_DBF, 1)) return false;
    if (bd->ModeAcces == 1 && bd->FitxerMemoria)
        return CanviaMidaFitxerMemoria(bd->FitxerMemoria, static_cast<uint32_t>(fi + 1)) == 0;
    return bd->pf && CanviaMidaFitxerObert(bd->pf, static_cast<int32_t>(fi + 1)) == 0;
}
} // namespace

uint32_t ComprovaIReparaDBF(const char *nom, uint8_t repara)
{
    // A header that announces records longer than the file holds is one of the findings: the
    // table is opened all the same when its records, at the fields' length, fit the file.
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    if (!bloqueig.Pren(nom)) return DBF_DANY_NO_COMPLETAT;
    ToleraLongitudRegistreDBF(true);
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
    ToleraLongitudRegistreDBF(false);
    if (!bd) return DBF_DANY_NO_COMPLETAT;
    uint32_t mascara = 0;
    // Every repair is one change: the table is kept in its journal before the first write, and a
    // repair that cannot be completed puts it back as it was (once the file is closed).
    CANVI_TAULA canvi;
    auto Acaba = [&](uint32_t afegit)
    {
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return mascara | afegit;
    };
    auto Protegeix = [&]() { return ProtegeixTaulaCanvi(canvi, bd->NomFitxer); };
    // Records announced inside the descriptors or the long names cannot be told from the header:
    // reading them would "repair" the header and cutting the file would lose every record.
    if (bd->OffsetPrimerRegistre < FiDescriptors(bd))
    {
        MostraErrorFormat("%s\n(%s)", FormataMissatge(msg_general::FormatIncorrecte_s, bd->NomFitxer).c_str(),
                          "the records would start inside the field descriptors");
        return Acaba(DBF_DANY_NO_COMPLETAT);
    }

    uint64_t mida = 0;
    if (!DonaMidaDades(bd, &mida)) return Acaba(DBF_DANY_NO_COMPLETAT);

    uint64_t esperada = 1;
    std::vector<uint32_t> massa_amples;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        esperada += c.BytesPerCamp;
        // A 'F' field becomes 'N' in the repair, so a wide one is narrowed as well.
        if ((c.TipusCamp == 'N' || c.TipusCamp == 'F') && c.BytesPerCamp > AMPLADA_MAXIMA_N)
        {
            mascara |= DBF_DANY_N_MASSA_AMPLE;
            massa_amples.push_back(i);
        }
        if (c.TipusCamp == 'F') mascara |= DBF_DANY_CAMP_F;
    }
    // A field whose decimals do not fit 21 digits cannot be narrowed: the repair is refused before
    // anything is written.
    for (uint32_t i : massa_amples)
        if (repara && bd->Camp[i].decimals > AMPLADA_MAXIMA_N - 2)
        {
            MostraErrorMissatge(msg_general::Decimals_fora_interval);
            return Acaba(DBF_DANY_NO_COMPLETAT);
        }
    if (esperada != bd->BytesPerRegistre)
    {
        mascara |= DBF_DANY_MIDA_REGISTRE;
        if (repara && (!Protegeix() || !ReparaMidaRegistre(bd, esperada, mida)))
            return Acaba(DBF_DANY_NO_COMPLETAT);
        // Checking only: records that lie at the fields' length, as the file's size shows, are
        // read at that length (nothing is written).
        const uint64_t dades = mida > bd->OffsetPrimerRegistre ? mida - bd->OffsetPrimerRegistre : 0;
        const uint64_t n = bd->nregistres;
        if (!repara && esperada < bd->BytesPerRegistre && n != 0 &&
            (dades == n * esperada || dades == n * esperada + 1))
            bd->BytesPerRegistre = static_cast<uint32_t>(esperada);
    }
    // The end of the file is measured with the record length that now holds.
    if (!FinalCorrecte(bd, mida)) mascara |= DBF_DANY_FINAL_FITXER;

    if (ObreFitxerBDXPPerCrida(bd, repara ? "r+b" : "rb", g_ModeInteraccio == 1) != 0)
        return Acaba(DBF_DANY_NO_COMPLETAT);

    std::vector<char> registre, original;
    try
    {
        registre.resize(bd->BytesPerRegistre ? bd->BytesPerRegistre : 1);
        original.resize(registre.size());
    }
    catch (...)
    {
        MostraSenseMemoria();
        return Acaba(DBF_DANY_NO_COMPLETAT);
    }
    const uint64_t longitud = bd->BytesPerRegistre;
    for (uint32_t r = 0; r < bd->nregistres && longitud; r++)
    {
        const uint64_t posicio = bd->OffsetPrimerRegistre + r * longitud;
        if (!PosicionaFitxerBDXP(bd, posicio) || !LlegeixFitxerBDXP(bd, registre.data(), longitud))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
            return Acaba(DBF_DANY_NO_COMPLETAT);
        }
        memcpy(original.data(), registre.data(), longitud);
        mascara |= ComprovaRegistre(bd, registre.data());
        if (!repara || memcmp(original.data(), registre.data(), longitud) == 0) continue;
        if (!Protegeix()) return Acaba(DBF_DANY_NO_COMPLETAT);
        if (!PosicionaFitxerBDXP(bd, posicio) || !EscriuFitxerBDXP(bd, registre.data(), longitud))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, bd->NomFitxer);
            return Acaba(DBF_DANY_NO_COMPLETAT);
        }
    }

    if (repara && (mascara & DBF_DANY_CAMP_F))
    {
        if (!Protegeix()) return Acaba(DBF_DANY_NO_COMPLETAT);
        for (uint32_t i = 0; i < bd->ncamps; i++)
            if (bd->Camp[i].TipusCamp == 'F') bd->Camp[i].TipusCamp = 'N';
        if (EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, g_ModeInteraccio == 1) != 1)
            return Acaba(DBF_DANY_NO_COMPLETAT);
    }
    // The end is looked at again: the repairs above may have rewritten the file.
    if (repara && DonaMidaFitxerBDXP(bd, &mida) && !FinalCorrecte(bd, mida) &&
        mida > bd->OffsetPrimerRegistre + static_cast<uint64_t>(bd->nregistres) * bd->BytesPerRegistre)
    {
        if (!Protegeix()) return Acaba(DBF_DANY_NO_COMPLETAT);
        if (!TallaFinal(bd))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, bd->NomFitxer);
            return Acaba(DBF_DANY_NO_COMPLETAT);
        }
    }
    // Closing writes a memory-buffered file back: its failure loses the repairs.
    bool tancat = true;
    if (bd->ModeAcces == 1 && bd->FitxerMemoria)
    {
        tancat = TancaFitxerMemoria(bd->FitxerMemoria) == 0;
        bd->FitxerMemoria = nullptr;
    }
    // A stream's close that fails loses what it still held of the repairs.
    if (TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0) tancat = false;
    if (!tancat)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, bd->NomFitxer);
        return Acaba(DBF_DANY_NO_COMPLETAT);
    }
    // Too wide numeric fields are narrowed last, once their values are right-aligned: the
    // narrowing keeps the digits at the right end of each value.
    if (repara)
        for (uint32_t i : massa_amples)
            if (CanviaMidaCampDBF(bd, i, AMPLADA_MAXIMA_N, bd->Camp[i].decimals, 1, MIDA_CAMP_MANTE_DIGITS) !=
                0)
                return Acaba(DBF_DANY_NO_COMPLETAT);
    return Acaba(canvi.Confirma() ? 0 : DBF_DANY_NO_COMPLETAT);
}
