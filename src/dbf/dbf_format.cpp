/*
 * Reads and writes the front of a DBF file: the 32-byte header, one 32-byte descriptor per field,
 * a terminator byte and the long field names that may follow it before the first record. Reading
 * checks the sizes in the header against the file size, counts the fields in up to two ways, loads
 * the descriptors and then the names, and hands the field array to the table structure. Writing
 * chooses the classic or extended form, writes header and descriptors, moves the records if the
 * header changed length, and only then writes the long names. Writers of single header items open
 * a closed table, patch a few bytes and close it again. LlegeixCapcaleraDBF returns 0 on success,
 * whereas the writers return 1. A per-thread flag, set beforehand, relaxes one of the reading
 * checks.
 */
#include "dbf/dbf_format.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/byte_moves.h"
#include "general/charsets.h"
#include "general/file_dates.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/gcc_diagnostics.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char MODUL[] = "CapcaDBF";
const char EXCES_MIDA[] = "\n(header length, record length and number of records exceed the file size)";

// Asks fread for one item of n bytes, so a read cut short by the end of the file counts as a
// failure.
bool LlegeixA(FILE *f, uint64_t posicio, void *buffer, size_t n)
{
    return PosicionaStream(f, posicio) && fread(buffer, n, 1, f) == 1;
}

// ---- Reading ----

struct LECTURA_CAPCALERA
{
    uint32_t nregistres;
    uint32_t bytes_registre;
    uint32_t offset_primer;
    // The low 16 bits of the offset are kept apart because the classic field count works from them
    // alone.
    uint16_t offset16;
};

// Needs bd->versio and c->offset16 set beforehand. The extended form uses bytes 12-13 and 30-31,
// reserved in the classic form, as the high halves of the record length and of the first record's
// offset: a low half of 4464 with a high half of 1 gives 65536 + 4464 = 70000.
void LlegeixBytes10a31(BASE_DADES_XP *bd, const uint8_t *h, LECTURA_CAPCALERA *c)
{
    uint16_t bytes16 = LlegeixU16LE(h + 10);
    memcpy(bd->reserved_1, h + 12, 2);
    bd->transaction_flag = h[14];
    bd->encryption_flag = h[15];
    memcpy(bd->dbf_on_a_LAN, h + 16, 12);
    bd->MDX_flag = h[28];
    bd->JocCaracters = h[29];
    memcpy(bd->reserved_2, h + 30, 2);
    if (bd->versio == VERSIO_DBF_ESTESA)
    {
        c->bytes_registre = bytes16 | (static_cast<uint32_t>(LlegeixU16LE(bd->reserved_1)) << 16);
        c->offset_primer = c->offset16 | (static_cast<uint32_t>(LlegeixU16LE(bd->reserved_2)) << 16);
    }
    else
    {
        c->bytes_registre = bytes16;
        c->offset_primer = c->offset16;
    }
}

// First way of counting: add up the widths until they reach the record length. Every read
// lies inside the file, so a damaged header ends at its end instead of looping.
bool ComptaCampsPerAmplades(FILE *f, uint64_t mida, uint32_t bytes_registre, uint32_t *n)
{
    *n = 0;
    if (mida <= 33) return true;
    // The sum starts at 1 for the deletion flag. With a record length of 21 and two fields of 10,
    // it goes 1, 11, 21 and stops with n = 2.
    uint64_t suma = 1;
    for (uint64_t i = 0; suma < bytes_registre; i++)
    {
        uint8_t d[32];
        if (32 * i + 64 > mida || !LlegeixA(f, 32 * i + 32, d, sizeof d)) return false;
        // A zero width byte means that the width is the 32-bit number at byte 21 of the
        // descriptor.
        uint32_t amplada = d[16] ? d[16] : LlegeixU32LE(d + 21);
        suma += amplada;
        (*n)++;
    }
    return true;
}

// Second way of counting: from the header length, 32 bytes of header plus 32 per field plus the
// terminator. A classic length is first rounded down to that pattern, so 97 and 100 both become 97
// and give (97 - 33) / 32 = 2 fields. A length below 33 gives 0.
uint32_t ComptaCampsPerCapcalera(const BASE_DADES_XP *bd, const LECTURA_CAPCALERA *c)
{
    uint64_t l = c->offset_primer;
    if (bd->versio != VERSIO_DBF_ESTESA) l = c->offset16 >= 1 ? 32 * ((c->offset16 - 1) / 32) + 1 : 0;
    return l >= 33 ? static_cast<uint32_t>((l - 33) / 32) : 0;
}

// Reads n descriptors. 0 read, 1 failure (reported).
int LlegeixDescriptors(BASE_DADES_XP *bd, FILE *f, uint64_t mida, uint32_t n, CAMP_BD_XP **camps)
{
    *camps = nullptr;
    if (n == 0) return 0;
    // The descriptors must fit in the file before memory is requested, so a damaged count cannot
    // cause an allocation out of proportion to the file.
    if (32 + 32 * static_cast<uint64_t>(n) > mida)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, bd->NomFitxer);
        return 1;
    }
    CAMP_BD_XP *c = static_cast<CAMP_BD_XP *>(calloc(n, sizeof(CAMP_BD_XP)));
    if (!c)
    {
        MostraSenseMemoria();
        return 1;
    }
    // Field offsets count from the start of the record, where byte 0 is the deletion flag. The
    // running sum has 64 bits so that huge widths do not wrap in it.
    uint64_t desplacament = 1;
    for (uint32_t i = 0; i < n; i++)
    {
        uint8_t d[32];
        if (!LlegeixA(f, 32 + 32 * static_cast<uint64_t>(i), d, sizeof d))
        {
            free(c);
            MostraErrorMissatge(msg_general::FormatIncorrecte_s, bd->NomFitxer);
            return 1;
        }
        CAMP_BD_XP &camp = c[i];
        InicialitzaCampBDXP(&camp);
        // A stored name of full length has no terminator, so one is added after the 10 bytes.
        memcpy(camp.NomCamp, d, 10);
        camp.NomCamp[10] = '\0';
        camp.TipusCamp = static_cast<char>(d[11]);
        memcpy(camp.reserved_1, d + 12, 4);
        camp.decimals = d[17];
        memcpy(camp.reserved_2, d + 18, 13);
        camp.MDX_camp = d[31];
        uint32_t amplada = d[16];
        if (amplada == 0)
        {
            // Width 0 is an escape to the 32-bit width, valid only for a 'C' field of an extended
            // table. Elsewhere it makes the whole header unreadable.
            if (bd->versio != VERSIO_DBF_ESTESA || camp.TipusCamp != 'C')
            {
                const std::string format = FormataMissatge(msg_general::FormatIncorrecte_s, bd->NomFitxer);
                if (bd->versio == VERSIO_DBF_ESTESA)
                    MostraErrorFormat(
                        "%s Zero length field in extended DBF for non-extended field (field %" PRIu32 ", %s)",
                        format.c_str(), i + 1, camp.NomCamp);
                else
                    MostraErrorFormat("%s Zero length field in classical DBF (field %" PRIu32 ", %s)",
                                      format.c_str(), i + 1, camp.NomCamp);
                free(c);
                return 1;
            }
            amplada = LlegeixU32LE(d + 21);
        }
        camp.BytesPerCamp = amplada;
        // Offsets beyond 32 bits are caught by the record-length check.
        camp.BytesAcumulats = static_cast<uint32_t>(desplacament);
        desplacament += amplada;
        camp.visible = CAMP_DBF_VISIBLE;
        camp.simbolitzable = 1;
        camp.TractamentVariable = static_cast<uint8_t>(DonaTractamentVariableDefecte(camp.TipusCamp));
        if (camp.TractamentVariable == 3) CopiaCadenaLimitada(camp.unitats, "?", sizeof camp.unitats);
    }
    *camps = c;
    return 0;
}

// Compares the 64-bit sum of the widths with the 32-bit offset stored in the last field, which
// exposes an offset that wrapped. A record longer than its fields is accepted, one shorter is not:
// fields of 10 and 10 need at least 21 bytes.
bool QuadraRegistre(const CAMP_BD_XP *camps, uint32_t n, uint32_t bytes_registre)
{
    // A table without fields has no bytes but, at most, the deletion flag.
    if (n == 0) return bytes_registre <= 1;
    const CAMP_BD_XP &u = camps[n - 1];
    uint64_t desplacament = 1;
    for (uint32_t i = 0; i < n; i++)
        desplacament += camps[i].BytesPerCamp;
    return desplacament - u.BytesPerCamp == u.BytesAcumulats && bytes_registre >= desplacament;
}

// Long names where the header has room for them; the stored names in classic form elsewhere.
void LlegeixNoms(BASE_DADES_XP *bd, FILE *f, bool amb_noms_llargs)
{
    // First byte after the terminator: with 2 fields it is 32 * 2 + 33 = 97.
    const uint64_t inici = 32 * static_cast<uint64_t>(bd->ncamps) + 33;
    const int pagina = DonaPaginaCodisBDXP(bd);
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        uint32_t offset = DonaOffsetNomLlargCamp(&c);
        uint8_t longitud = c.reserved_2[RESERVAT2_LONGITUD_NOM_LLARG];
        char llarg[MIDA_NOM_CAMP_DBF] = {};
        // The name is used only if it lies wholly between the terminator and the first record.
        // Otherwise its offset and length are taken as meaningless and the field keeps the name
        // from its descriptor.
        if (amb_noms_llargs && longitud >= 1 && longitud <= 128 && offset >= inici &&
            static_cast<uint64_t>(offset) + longitud <= bd->OffsetPrimerRegistre &&
            LlegeixA(f, offset, llarg, longitud))
        {
            // The short name must be saved before NomCamp is overwritten with the long one.
            CopiaCadenaLimitada(c.NomCampClassic, c.NomCamp, sizeof c.NomCampClassic);
            ConverteixValorDBFAIntern(llarg, longitud, pagina);
            llarg[longitud] = '\0';
            CopiaCadenaLimitada(c.NomCamp, llarg, sizeof c.NomCamp);
            continue;
        }
        CopiaCadenaLimitada(c.NomCampClassic, c.NomCamp, sizeof c.NomCampClassic);
        // Only the classic copy goes to upper case; NomCamp keeps the case it has in the file.
        auto majuscules = TaulaFuncionsJocCaracters[FUNC_JC_POSA_MAJUSCULES].text;
        if (majuscules) majuscules(c.NomCampClassic);
    }
}

// ---- Writing ----

// Where header bytes go: the table's open file or, when that is a stream opened for appending
// (where every write would land at the end), a stream of its own on the same file.
struct ESCRIPTOR_CAPCALERA
{
    BASE_DADES_XP *bd;
    // Owned by the descriptor and closed by AcabaEscriptor; null when the writes go through the
    // table itself.
    FILE *propi;
};

// Sets propi before any return, so AcabaEscriptor can be called even after a failure here.
bool PreparaEscriptor(ESCRIPTOR_CAPCALERA *e, BASE_DADES_XP *bd)
{
    e->bd = bd;
    e->propi = nullptr;
    if (bd->ModeAcces == 1 && bd->FitxerMemoria) return true;
    if (bd->pf && bd->ModeLectura[0] == 'a')
    {
        // Records still buffered in the appending stream must reach the file before a second
        // stream works on it.
        if (fflush(bd->pf) != 0) return false;
        e->propi = ObreFitxer(bd->NomFitxer, "r+b");
        return e->propi != nullptr;
    }
    return bd->pf != nullptr;
}

// The result of the close counts, because header bytes may still be in the stream's buffer until
// then. bd->pf must still be open if it was in use, so this comes before closing the table.
bool AcabaEscriptor(ESCRIPTOR_CAPCALERA *e)
{
    if (!e->propi) return true;
    bool ok = fclose(e->propi) == 0;
    e->propi = nullptr;
    // The appending stream goes on from the new end, its buffers dropped.
    if (e->bd->pf) fseeko(e->bd->pf, 0, SEEK_END);
    return ok;
}

bool EscriuA(ESCRIPTOR_CAPCALERA *e, uint64_t posicio, const void *dades, size_t n)
{
    if (e->propi) return PosicionaStream(e->propi, posicio) && fwrite(dades, n, 1, e->propi) == 1;
    return PosicionaFitxerBDXP(e->bd, posicio) && EscriuFitxerBDXP(e->bd, dades, n);
}

// Moves everything from font to the end of the file so that it starts at desti. The functions that
// do the move take signed 32-bit positions, hence the limit on both offsets.
int MouCua(ESCRIPTOR_CAPCALERA *e, uint32_t desti, uint32_t font)
{
    if (desti > INT32_MAX || font > INT32_MAX) return 1;
    if (e->propi)
        return MouCuaFitxer(e->propi, static_cast<int32_t>(desti), static_cast<int32_t>(font),
                            e->bd->NomFitxer);
    if (e->bd->ModeAcces == 1 && e->bd->FitxerMemoria)
        return MouCuaFitxerMemoria(e->bd->FitxerMemoria, static_cast<int32_t>(desti),
                                   static_cast<int32_t>(font), e->bd->NomFitxer);
    return MouCuaFitxer(e->bd->pf, static_cast<int32_t>(desti), static_cast<int32_t>(font), e->bd->NomFitxer);
}

// Opens the table for one header write when it is not open. 0 ready, 1 failure.
struct OBERTURA_PROPIA
{
    bool oberta_aqui;
    // Mode to put back in the table; meaningful only when oberta_aqui is true.
    char mode_desat[sizeof(BASE_DADES_XP::ModeLectura)];
};

// A table that is already open is left as it is, with its own mode. Otherwise bd->ModeLectura is
// replaced by `mode` for the opening and restored at once if that fails. `mode` must not point
// into bd->ModeLectura, which is overwritten here.
int ObrePerEscriure(BASE_DADES_XP *bd, const char *mode, uint8_t interactiu, OBERTURA_PROPIA *o)
{
    o->oberta_aqui = false;
    if (EsFitxerBDXPObert(bd)) return 0;
    CopiaCadenaLimitada(o->mode_desat, bd->ModeLectura, sizeof o->mode_desat);
    CopiaCadenaLimitada(bd->ModeLectura, mode, sizeof bd->ModeLectura);
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, interactiu) != 0)
    {
        CopiaCadenaLimitada(bd->ModeLectura, o->mode_desat, sizeof bd->ModeLectura);
        return 1;
    }
    o->oberta_aqui = true;
    return 0;
}

// What was written through the file opened here is only sure once it closes well: false after
// the message when it did not.
bool TancaSiObertaAqui(BASE_DADES_XP *bd, OBERTURA_PROPIA *o)
{
    if (!o->oberta_aqui) return true;
    const bool ok = TancaTaulaEscritaBDXP(bd) == 1;
    CopiaCadenaLimitada(bd->ModeLectura, o->mode_desat, sizeof bd->ModeLectura);
    return ok;
}

// The base followed by "_" and the number, the base cut so that everything fits in mida - 1.
std::string NomAmbSufixNumeric(const char *base, uint32_t numero, size_t mida)
{
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    std::string sufix = "_" + std::to_string(numero);
    KX_FI_SENSE_AVIS_RESTRICT
    std::string b = base;
    if (mida == 0) return "";
    // With mida 11, "POBLACIONS" and 12 do not fit in 10 characters, so the base is cut to 7 and
    // the result is "POBLACI_12". A suffix that fills the space by itself leaves no base, and is
    // cut in turn below.
    if (b.size() + sufix.size() > mida - 1) b.resize(sufix.size() < mida - 1 ? mida - 1 - sufix.size() : 0);
    std::string r = b + sufix;
    if (r.size() > mida - 1) r.resize(mida - 1);
    return r;
}

// Compares without regard to case, and against both names of the other fields, so a new short name
// cannot be mistaken for the full name of another field either.
bool NomClassicOcupat(const BASE_DADES_XP *bd, uint32_t propi, const char *nom)
{
    for (uint32_t j = 0; j < bd->ncamps; j++)
        if (j != propi && (ComparaInsensible(bd->Camp[j].NomCamp, nom) == 0 ||
                           ComparaInsensible(bd->Camp[j].NomCampClassic, nom) == 0))
            return true;
    return false;
}

// Derives the short name from a corrected copy of NomCamp, which itself stays unchanged. When it
// is taken, a numeric suffix is tried, first the field's own index and then 0, 1, 2 and so on,
// with the number of fields as the limit of those further tries.
void FesNomClassic(BASE_DADES_XP *bd, uint32_t i)
{
    CAMP_BD_XP &c = bd->Camp[i];
    char base[MIDA_NOM_CAMP_DBF];
    CopiaCadenaLimitada(base, c.NomCamp, sizeof base);
    CorregeixNomCampDBFClassic(base);
    if (!NomClassicOcupat(bd, i, base))
    {
        CopiaCadenaLimitada(c.NomCampClassic, base, sizeof c.NomCampClassic);
        return;
    }
    std::string prova = NomAmbSufixNumeric(base, i, MIDA_NOM_CAMP_DBF_CLASSIC);
    for (uint32_t k = 0; NomClassicOcupat(bd, i, prova.c_str()) && k < bd->ncamps; k++)
        prova = NomAmbSufixNumeric(base, k, MIDA_NOM_CAMP_DBF_CLASSIC);
    CopiaCadenaLimitada(c.NomCampClassic, prova.c_str(), sizeof c.NomCampClassic);
}

// The inverse of LlegeixBytes10a31 for both forms. The year is stored as its distance from 1900 in
// one byte, so 2024 becomes 124.
void OmpleCapcalera(const BASE_DADES_XP *bd, uint8_t *h)
{
    memset(h, 0, 32);
    const bool estesa = bd->versio == VERSIO_DBF_ESTESA;
    h[0] = bd->versio;
    h[1] = static_cast<uint8_t>((bd->any - 1900) % 256);
    h[2] = bd->mes;
    h[3] = bd->dia;
    EscriuU32LE(h + 4, bd->nregistres);
    EscriuU16LE(h + 8, static_cast<uint16_t>(bd->OffsetPrimerRegistre));
    // The four bytes also cover bytes 12-13, so reserved_1 is written only in the classic form.
    if (estesa)
        EscriuU32LE(h + 10, bd->BytesPerRegistre);
    else
    {
        EscriuU16LE(h + 10, static_cast<uint16_t>(bd->BytesPerRegistre));
        memcpy(h + 12, bd->reserved_1, 2);
    }
    h[14] = bd->transaction_flag;
    h[15] = bd->encryption_flag;
    memcpy(h + 16, bd->dbf_on_a_LAN, 12);
    h[28] = bd->MDX_flag;
    h[29] = bd->JocCaracters;
    if (estesa)
        EscriuU16LE(h + 30, static_cast<uint16_t>(bd->OffsetPrimerRegistre >> 16));
    else
        memcpy(h + 30, bd->reserved_2, 2);
}

// Besides filling the 32 bytes, it records in the field itself where its long name will go and
// moves *offset_llarg past it. Calling it in field order therefore lays the names one after
// another, and on return from the last call *offset_llarg is where the records must begin.
void OmpleDescriptor(BASE_DADES_XP *bd, uint32_t i, uint32_t *offset_llarg, uint8_t *d)
{
    CAMP_BD_XP &c = bd->Camp[i];
    const bool estesa = bd->versio == VERSIO_DBF_ESTESA;
    memset(d, 0, 32);
    const char *nom = c.NomCamp;
    switch (ClasseNomCampDBF(c.NomCamp))
    {
    case NOM_CAMP_DBF_ESTES:
        // A short name that the field already has is kept, so it stays stable when a table is read
        // and written again.
        if (!*c.NomCampClassic) FesNomClassic(bd, i);
        nom = c.NomCampClassic;
        c.reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] = static_cast<uint8_t>(strlen(c.NomCamp));
        EscriuU32LE(c.reserved_2 + RESERVAT2_OFFSET_NOM_LLARG, *offset_llarg);
        *offset_llarg += static_cast<uint32_t>(strlen(c.NomCamp));
        break;
    case NOM_CAMP_DBF_INVALID:
        ErrorIntern(__LINE__, MODUL);
        [[fallthrough]];
    default:
        // Old length and offset are cleared, since the name now fits in the descriptor and a later
        // read must not look for a long one.
        c.reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] = 0;
        EscriuU32LE(c.reserved_2 + RESERVAT2_OFFSET_NOM_LLARG, 0);
        break;
    }
    size_t l = strlen(nom);
    memcpy(d, nom, l > 10 ? 10 : l);
    d[11] = static_cast<uint8_t>(c.TipusCamp);
    memcpy(d + 12, c.reserved_1, 4);
    // In an extended table even a short 'C' field is written with width byte 0 and its width at
    // byte 21. A width of 20 gives d[16] = 0 and 20 in bytes 21-24.
    const bool c_estes = estesa && c.TipusCamp == 'C';
    d[16] = c_estes ? 0 : static_cast<uint8_t>(c.BytesPerCamp);
    d[17] = (c.TipusCamp == 'N' || c.TipusCamp == 'F') ? c.decimals : 0;
    // These 13 bytes run from 18 to 30 and so include 21-24. The width, or zeros, must be written
    // after them or the copy would overwrite it.
    memcpy(d + 18, c.reserved_2, 13);
    if (c_estes)
        EscriuU32LE(d + 21, c.BytesPerCamp);
    else
        memset(d + 21, 0, 4);
    d[31] = c.MDX_camp;
}

// The extended form is chosen for 256 fields or more, for a 'C' field that the width byte is not
// used for, or for a name that needs long storage. A 'C' field of 254 stays classic and one of 255
// does not; the width of other types has no influence.
bool DecideixEstesa(const BASE_DADES_XP *bd)
{
    if (bd->ncamps >= 256) return true;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        // A text field of width 0 has its width only in the extended slot: the classic form would
        // write a header that no longer opens.
        if ((c.TipusCamp == 'C' && (c.BytesPerCamp > 254 || c.BytesPerCamp == 0)) ||
            ClasseNomCampDBF(c.NomCamp) == NOM_CAMP_DBF_ESTES)
            return true;
    }
    return false;
}

// The comparison is exact: an equivalent spelling such as "rb+" does not count as a writing mode.
bool EsModeEscriptura(const char *mode)
{
    static const char *const modes[] = {"r+b", "wb", "w+b", "ab", "a+b"};
    for (const char *m : modes)
        if (strcmp(mode, m) == 0) return true;
    return false;
}

// Leaves bd->OffsetPrimerRegistre and the long-name data of the fields matching what was written.
// It stops at the first failure, with whatever was already written left in the file.
bool EscriuCapcaleraIDescriptors(ESCRIPTOR_CAPCALERA *e)
{
    BASE_DADES_XP *bd = e->bd;
    uint8_t h[32];
    OmpleCapcalera(bd, h);
    if (!EscriuA(e, 0, h, sizeof h)) return false;
    uint32_t offset_llarg = 32 * bd->ncamps + 33;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        uint8_t d[32];
        OmpleDescriptor(bd, i, &offset_llarg, d);
        if (!EscriuA(e, 32 + 32 * static_cast<uint64_t>(i), d, sizeof d)) return false;
    }
    const uint8_t terminador = 0x0D;
    if (!EscriuA(e, 32 + 32 * static_cast<uint64_t>(bd->ncamps), &terminador, 1)) return false;

    // offset_llarg is now the end of the long names. With 2 fields and one long name of 14 bytes
    // it is 97 + 14 = 111; records that began at 97 are moved to 111 before the name is written at
    // 97-110, or it would overwrite them.
    if (offset_llarg != bd->OffsetPrimerRegistre)
    {
        if (MouCua(e, offset_llarg, bd->OffsetPrimerRegistre) != 0) return false;
        bd->OffsetPrimerRegistre = offset_llarg;
        uint8_t b[2];
        EscriuU16LE(b, static_cast<uint16_t>(offset_llarg));
        // The header written above still carries the former offset, so both of its halves are
        // patched once the move has succeeded.
        if (!EscriuA(e, 8, b, 2)) return false;
        if (bd->versio == VERSIO_DBF_ESTESA)
            EscriuU16LE(b, static_cast<uint16_t>(offset_llarg >> 16));
        else
            memcpy(b, bd->reserved_2, 2);
        if (!EscriuA(e, 30, b, 2)) return false;
    }

    const int pagina = DonaPaginaCodisBDXP(bd);
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        // The same class test as in OmpleDescriptor, so only names that were given an offset there
        // are written.
        if (ClasseNomCampDBF(c.NomCamp) != NOM_CAMP_DBF_ESTES) continue;
        char nom[MIDA_NOM_CAMP_DBF];
        size_t l = strlen(c.NomCamp);
        // The conversion works in place, so it is done on a copy and the table in memory keeps its
        // internal text.
        memcpy(nom, c.NomCamp, l + 1);
        ConverteixValorInternADBF(nom, l, pagina);
        if (!EscriuA(e, DonaOffsetNomLlargCamp(&c), nom, l)) return false;
    }
    return true;
}

// Opens (when needed), writes bytes at a header position and closes again, for the writers of
// single header items. The failure message is the caller's.
bool EscriuItemCapcalera(BASE_DADES_XP *bd, uint64_t posicio, const void *dades, size_t n)
{
    OBERTURA_PROPIA o;
    char mode[sizeof bd->ModeLectura];
    // A copy is needed because ObrePerEscriure writes into bd->ModeLectura while it reads the mode
    // it is given.
    CopiaCadenaLimitada(mode, bd->ModeLectura, sizeof mode);
    if (ObrePerEscriure(bd, mode, g_ModeInteraccio == 1, &o) != 0) return false;
    ESCRIPTOR_CAPCALERA e;
    bool ok = PreparaEscriptor(&e, bd) && EscriuA(&e, posicio, dades, n);
    // Both closings run even after a failed write, so that no stream stays open and the mode is
    // restored. The private stream goes first because its closing repositions the table's own
    // stream.
    if (!AcabaEscriptor(&e)) ok = false;
    if (!TancaSiObertaAqui(bd, &o)) ok = false;
    return ok;
}

// `cami` must hold MIDA_CAMI bytes and receives the path tried, which callers use in their
// messages. The caller closes the returned stream.
FILE *ObreDeNom(const char *nom, char *cami)
{
    CopiaCadenaLimitada(cami, nom ? nom : "", MIDA_CAMI);
    AfegeixExtensioSiCal(cami, "dbf");
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
    return f;
}
} // namespace

namespace
{
// One flag per thread, so a tolerant check in one thread does not relax the reads of another.
thread_local bool g_tolera_longitud_registre = false;
} // namespace

// The setting lasts until the next call in the same thread, so a caller that turns it on has to
// turn it off after its read.
void ToleraLongitudRegistreDBF(bool tolera)
{
    g_tolera_longitud_registre = tolera;
}

// Returns 0 when read and 1 on failure, reported. The version, date and bytes 10-31 go into bd as
// soon as they are read, even if the header is refused later; the counts, sizes and field array
// are set only once everything is accepted. The array then belongs to bd, and any previous pointer
// in bd->Camp is simply replaced.
int LlegeixCapcaleraDBF(BASE_DADES_XP *bd, FILE *f)
{
    uint64_t mida = 0;
    uint8_t h[32];
    if (!bd || !f || !DonaMidaStream(f, &mida) || mida < 32 || !LlegeixA(f, 0, h, sizeof h))
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, bd ? bd->NomFitxer : "");
        return 1;
    }
    bd->versio = h[0];
    bd->any = static_cast<uint16_t>(1900 + h[1]);
    bd->mes = h[2];
    bd->dia = h[3];
    LECTURA_CAPCALERA c;
    c.nregistres = LlegeixU32LE(h + 4);
    c.offset16 = LlegeixU16LE(h + 8);
    LlegeixBytes10a31(bd, h, &c);

    // A damaged header is refused before anything is allocated or counted. The check of a table
    // may also meet a header whose record length alone is wrong: its records are then measured
    // against the fields once these are read.
    const bool excedeix = c.offset_primer <= mida &&
                          static_cast<uint64_t>(c.nregistres) * c.bytes_registre > mida - c.offset_primer;
    // An offset beyond the file's end is refused in either mode. The same comparison comes first
    // in excedeix, where it keeps the unsigned subtraction from wrapping.
    if (c.offset_primer > mida || (excedeix && !g_tolera_longitud_registre))
    {
        MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, bd->NomFitxer).c_str(),
                          EXCES_MIDA);
        return 1;
    }

    CAMP_BD_XP *camps = nullptr;
    uint32_t n = 0;
    bool quadra = false;
    // The first pass counts fields by their widths and the second by the header length. The second
    // runs only if the fields of the first do not agree with the record length.
    for (int pas = 1; pas <= 2 && !quadra; pas++)
    {
        if (pas == 2)
        {
            // The first array must be released while n still holds its count; n is recalculated
            // just below.
            for (uint32_t i = 0; i < n; i++)
                AlliberaCampBDXP(&camps[i]);
            free(camps);
            camps = nullptr;
            LlegeixBytes10a31(bd, h, &c);
            n = ComptaCampsPerCapcalera(bd, &c);
        }
        else if (!ComptaCampsPerAmplades(f, mida, c.bytes_registre, &n))
        {
            MostraErrorMissatge(msg_general::FormatIncorrecte_s, bd->NomFitxer);
            return 1;
        }
        if (LlegeixDescriptors(bd, f, mida, n, &camps) != 0) return 1;
        quadra = QuadraRegistre(camps, n, c.bytes_registre);
    }
    // Reached only in tolerant mode. The header passes if its record length is too large and the
    // records fit when measured by the fields: 10 records of 50 bytes do not fit in 220, but
    // fields adding up to 21 need only 210. The value from the header is still what goes into bd.
    if (excedeix)
    {
        uint64_t amplada = 1;
        for (uint32_t i = 0; i < n; i++)
            amplada += camps[i].BytesPerCamp;
        if (amplada >= c.bytes_registre ||
            static_cast<uint64_t>(c.nregistres) * amplada > mida - c.offset_primer)
        {
            for (uint32_t i = 0; i < n; i++)
                AlliberaCampBDXP(&camps[i]);
            free(camps);
            MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, bd->NomFitxer).c_str(),
                              EXCES_MIDA);
            return 1;
        }
    }
    bd->nregistres = c.nregistres;
    bd->BytesPerRegistre = c.bytes_registre;
    bd->OffsetPrimerRegistre = c.offset_primer;
    bd->ncamps = n;
    bd->Camp = camps;
    // A disagreement that remains after both passes is reported but does not stop the table from
    // being read.
    if (!quadra) MostraErrorMissatge(msg_general::Mida_registre_s_diferent_suma_camps, bd->NomFitxer);
    // A first record right at 32 * n + 33 leaves no room for names after the terminator. Long
    // names are not looked for either when the field count is in doubt.
    LlegeixNoms(bd, f, quadra && bd->OffsetPrimerRegistre != 32 * static_cast<uint64_t>(n) + 33);
    return 0;
}

// Recalculates offsets, record length, first record and version from the fields, and sets the date
// to today. Widths of 10 and 8 give offsets 1 and 11 and a record of 19 bytes. Variable treatment,
// display width and character set are filled in only where they are 0, so values chosen by the
// caller survive.
void PreparaEstructuraDBF(BASE_DADES_XP *bd)
{
    if (!bd) return;
    if (bd->JocCaracters == 0) bd->JocCaracters = DonaDriverIdiomaDBFPerDefecte();
    uint64_t desplacament = 1;
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        c.BytesAcumulats = static_cast<uint32_t>(desplacament);
        desplacament += c.BytesPerCamp;
        if (c.TractamentVariable == 0)
            c.TractamentVariable = static_cast<uint8_t>(DonaTractamentVariableDefecte(c.TipusCamp));
        if (c.AmpladaDesitjada == 0)
        {
            uint32_t a = CalculaAmpladaVisualCamp(&c);
            // The display width is stored in one byte, so a field of 1000 characters gets 255.
            c.AmpladaDesitjada = c.AmpladaOriginalDesitjada = static_cast<uint8_t>(a > 255 ? 255 : a);
        }
    }
    bd->BytesPerRegistre = static_cast<uint32_t>(desplacament);
    bd->OffsetPrimerRegistre = CalculaOffsetPrimerRegistreBDXP(bd);
    bd->versio = (bd->Camp && DecideixEstesa(bd)) ? VERSIO_DBF_ESTESA : VERSIO_DBF_CLASSICA;
    uint8_t dia, mes;
    uint16_t any;
    DonaDataAvui(&dia, &mes, &any);
    bd->dia = dia;
    bd->mes = mes;
    bd->any = any;
}

// Returns 1 when written and 0 on failure. A table that was closed is opened, written and closed
// here, with its file state recorded; one already open stays open and must be in a writing mode.
int EscriuCapcaleraDBF(BASE_DADES_XP *bd, uint8_t mode, uint8_t interactiu)
{
    if (!bd) return 0;
    OBERTURA_PROPIA o = {};
    if (!EsFitxerBDXPObert(bd))
    {
        // "wb" empties the file, so outside creation it is used only when the access check does
        // not succeed; otherwise "r+b" keeps the records.
        const char *nou =
            mode == CAPCALERA_DBF_CREA ? "wb" : (ComprovaAccesFitxer(bd->NomFitxer, 4) == 0 ? "r+b" : "wb");
        if (ObrePerEscriure(bd, nou, interactiu, &o) != 0) return 0;
    }
    else if (!EsModeEscriptura(bd->ModeLectura))
    {
        char text[64];
        snprintf(text, sizeof text, "Previous ModeLectura=%s", bd->ModeLectura);
        MostraErrorMissatge(msg_general::Cas_no_previst_s, text);
        return 0;
    }

    // Decided again at each write, since names, widths or the number of fields may have changed
    // since the structure was prepared.
    bd->versio = (bd->Camp && DecideixEstesa(bd)) ? VERSIO_DBF_ESTESA : VERSIO_DBF_CLASSICA;
    ESCRIPTOR_CAPCALERA e;
    bool ok = PreparaEscriptor(&e, bd) && EscriuCapcaleraIDescriptors(&e);
    if (!AcabaEscriptor(&e)) ok = false;
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, bd->NomFitxer);

    // End of the modification: close what was opened here and record the new state.
    if (o.oberta_aqui)
    {
        if (bd->ModeAcces == 1 && bd->FitxerMemoria)
        {
            if (TancaFitxerMemoria(bd->FitxerMemoria) != 0)
            {
                MostraErrorFormat("%s FATC", DonaTextMissatge(msg_general::Error_tancant_fitxer).c_str());
                ok = false;
            }
            bd->FitxerMemoria = nullptr;
        }
        else if (bd->pf)
        {
            OblidaLecturaStreamBDXP(bd);
            // The header still in the stream is lost with a close that fails.
            if (fclose(bd->pf) != 0 && ok)
            {
                MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, bd->NomFitxer);
                ok = false;
            }
            bd->pf = nullptr;
        }
        // Taken after the close, when the buffered bytes have been handed over and the file has
        // its final size.
        DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1);
        // A table left in a "w" mode would be emptied by its next opening, so it goes on as "r+b".
        if (o.mode_desat[0] == 'w')
            CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        else
            CopiaCadenaLimitada(bd->ModeLectura, o.mode_desat, sizeof bd->ModeLectura);
        bd->ModeAcces = 0;
    }
    return ok ? 1 : 0;
}

// Patches only bytes 4-7 with the count in memory; neither the records nor the date are touched.
int EscriuNRegistresDBF(BASE_DADES_XP *bd)
{
    if (!bd) return 0;
    uint8_t b[4];
    EscriuU32LE(b, bd->nregistres);
    if (EscriuItemCapcalera(bd, 4, b, sizeof b)) return 1;
    MostraErrorMissatge(msg_general::No_actualitza_nregistres_s, bd->NomFitxer);
    return 0;
}

// Patches bytes 1-3 with year, month and day as they stand in bd; it does not look up today's
// date.
int EscriuDataDBF(BASE_DADES_XP *bd)
{
    if (!bd) return 0;
    uint8_t b[3] = {static_cast<uint8_t>((bd->any - 1900) % 256), bd->mes, bd->dia};
    if (EscriuItemCapcalera(bd, 1, b, sizeof b)) return 1;
    MostraErrorMissatge(msg_general::No_actualitza_data_interna);
    return 0;
}

// Does not go through EscriuItemCapcalera because a failed opening gets a different message from a
// failed write.
int EscriuBytesPerRegistreDBF(BASE_DADES_XP *bd)
{
    if (!bd) return 0;
    OBERTURA_PROPIA o;
    char mode[sizeof bd->ModeLectura];
    CopiaCadenaLimitada(mode, bd->ModeLectura, sizeof mode);
    if (ObrePerEscriure(bd, mode, g_ModeInteraccio == 1, &o) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, bd->NomFitxer);
        return 0;
    }
    uint8_t b[4];
    EscriuU32LE(b, bd->BytesPerRegistre);
    // The classic form has only 16 bits here. As the low bytes come first, writing 2 of the 4
    // stores the low half and leaves reserved bytes 12-13 alone.
    size_t n = bd->versio == VERSIO_DBF_ESTESA ? 4 : 2;
    ESCRIPTOR_CAPCALERA e;
    bool ok = PreparaEscriptor(&e, bd) && EscriuA(&e, 10, b, n);
    if (!AcabaEscriptor(&e)) ok = false;
    if (!TancaSiObertaAqui(bd, &o)) ok = false;
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, bd->NomFitxer);
    return ok ? 1 : 0;
}

// Bytes of the header of a table named by its file; false after the message when they cannot be read.
static bool LlegeixDeNom(const char *nom, uint64_t posicio, uint8_t *b, size_t n)
{
    char cami[MIDA_CAMI];
    FILE *f = ObreDeNom(nom, cami);
    if (!f) return false;
    bool ok = LlegeixA(f, posicio, b, n);
    fclose(f);
    if (!ok) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
    return ok;
}

// Returns 0 both for an empty table and for a failure; only the message tells them apart.
uint32_t DonaNRegistresDBFDeNom(const char *nom)
{
    uint8_t b[4];
    if (!LlegeixDeNom(nom, 4, b, sizeof b)) return 0;
    return LlegeixU32LE(b);
}

// The first 14 bytes hold the version and the record length in either form, so one read is enough.
// 0 means failure, already reported.
uint32_t DonaBytesPerRegistreDBFDeNom(const char *nom)
{
    uint8_t h[14];
    if (!LlegeixDeNom(nom, 0, h, sizeof h)) return 0;
    return h[0] == VERSIO_DBF_ESTESA ? LlegeixU32LE(h + 10) : LlegeixU16LE(h + 10);
}

// Reads byte 29 of the header and leaves the stream just after it, so the caller must reposition
// before reading anything else. 0 is also the result of a failure, which is silent unless
// `informa` is set.
uint8_t DonaDriverIdiomaFitxerDBF(FILE *f, uint8_t informa)
{
    uint8_t b;
    if (!f || !LlegeixA(f, 29, &b, 1))
    {
        if (informa) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, "");
        return 0;
    }
    return b;
}

// The same byte from a table held in memory; it moves that file's position too.
uint8_t DonaDriverIdiomaFitxerMemoriaDBF(FITXER_MEMORIA *f, uint8_t informa)
{
    uint8_t b;
    if (!f || PosicionaFitxerMemoria(f, 29, 0) != 0 || LlegeixFitxerMemoria(&b, 1, 1, f) != 1)
    {
        if (informa) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, f ? f->nom : "");
        return 0;
    }
    return b;
}

// Opens the name exactly as given, without adding the "dbf" extension as ObreDeNom does.
uint8_t DonaDriverIdiomaDBFDeNom(const char *nom, uint8_t informa)
{
    FILE *f = ObreFitxer(nom ? nom : "", "rb");
    if (!f)
    {
        if (informa) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 0;
    }
    uint8_t b;
    bool ok = LlegeixA(f, 29, &b, 1);
    fclose(f);
    if (!ok)
    {
        if (informa) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return 0;
    }
    return b;
}
