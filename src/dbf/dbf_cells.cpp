/*
 * Reads and writes single cells, whole records and blocks of records of a DBF table by computing
 * byte positions in its data file. The plain functions work on a file that is already open. Their
 * ObrintFitxer counterparts open it for one call, delegate to the plain function and close it
 * again, leaving a file that was already open as it was. Reads through a link field take the key
 * from the main record, look up the matching record of the associated table and read the value
 * there. The descriptor's read mode is shared state: it is replaced for the opening and put back
 * afterwards.
 */
#include "dbf/dbf_cells.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_key_lookup.h"
#include "dbf/dbf_open.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Records count from 0. With a first record at byte 97 and records of 20 bytes, record 3 starts at
// 97 + 3 * 20 = 157.
uint64_t PosicioRegistre(const BASE_DADES_XP *bd, uint32_t registre)
{
    // The product is taken in 64 bits, since record number times record length can exceed 32 bits.
    return bd->OffsetPrimerRegistre + static_cast<uint64_t>(registre) * bd->BytesPerRegistre;
}

// Opening of the data file for one call, when it is not open.
struct OBERTURA_UNA_CRIDA
{
    // True when the file was opened by this call, which makes this call the one that has to close
    // it.
    bool oberta_aqui;
    // The caller's read mode, filled in only when an opening is attempted; for a file that was
    // already open it stays unset and is not read.
    char mode_desat[sizeof(BASE_DADES_XP::ModeLectura)];
};

// Has to be paired with TancaUnaCrida after success. After a failure there is nothing to close,
// and the read mode is already back to its earlier value.
bool ObrePerUnaCrida(BASE_DADES_XP *bd, const char *mode, OBERTURA_UNA_CRIDA *o)
{
    // Cleared before the early return, so that TancaUnaCrida leaves a file opened by someone else
    // alone.
    o->oberta_aqui = false;
    // An already open file is used in whatever mode it has; the mode asked for here is not applied
    // to it.
    if (EsFitxerBDXPObert(bd)) return true;
    CopiaCadenaLimitada(o->mode_desat, bd->ModeLectura, sizeof o->mode_desat);
    CopiaCadenaLimitada(bd->ModeLectura, mode, sizeof bd->ModeLectura);
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        CopiaCadenaLimitada(bd->ModeLectura, o->mode_desat, sizeof bd->ModeLectura);
        MostraErrorMissatge(msg_general::No_puc_obrir_s, bd->NomFitxer);
        return false;
    }
    o->oberta_aqui = true;
    return true;
}

// With `escrita` the call wrote: what it wrote is only sure once the file closes well. False
// after the message when it did not.
bool TancaUnaCrida(BASE_DADES_XP *bd, OBERTURA_UNA_CRIDA *o, bool escrita = false)
{
    // A file that was open before the call stays open, and the result of closing it is left to
    // whoever opened it.
    if (!o->oberta_aqui) return true;
    bool ok = true;
    if (escrita)
        ok = TancaTaulaEscritaBDXP(bd) == 1;
    else
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    // The saved mode returns even when the close failed, so the descriptor does not keep the mode
    // of this call.
    CopiaCadenaLimitada(bd->ModeLectura, o->mode_desat, sizeof bd->ModeLectura);
    return ok;
}

// Reads `n` bytes at a position of the table's file, terminates them, converts a 'C' value from
// the code page given and turns an all-blank value into "". False when the read fell short.
bool LlegeixValorTerminat(BASE_DADES_XP *bd, FILE *associat, uint64_t posicio, uint32_t n, char tipus,
                          int pagina, char *valor)
{
    bool ok;
    // A null stream selects the table's own file. The buffer needs n + 1 bytes, for the
    // terminator. Zero bytes are tested apart because fread returns 0 for a size of 0, which would
    // look like a failed read.
    if (associat)
        ok = PosicionaStream(associat, posicio) && (n == 0 || fread(valor, n, 1, associat) == 1);
    else
        ok = PosicionaFitxerBDXP(bd, posicio) && LlegeixFitxerBDXP(bd, valor, n);
    if (!ok)
    {
        *valor = '\0';
        return false;
    }
    valor[n] = '\0';
    if (tipus == 'C') ConverteixValorDBFAIntern(valor, n, pagina);
    if (EsCadenaEnBlanc(valor)) *valor = '\0';
    return true;
}

// Steps shared by the two link-aware readers; `posicio_registre` is where the main record starts.
bool LlegeixValorEnllac(BASE_DADES_XP *bd, uint32_t link, uint32_t camp, uint64_t posicio_registre,
                        char *valor)
{
    // This link value means no link: the field belongs to the main table and is read straight from
    // its record.
    if (link == MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        if (!bd->Camp || camp >= bd->ncamps) return false;
        const CAMP_BD_XP &c = bd->Camp[camp];
        return LlegeixValorTerminat(bd, nullptr, posicio_registre + c.BytesAcumulats, c.BytesPerCamp,
                                    c.TipusCamp, DonaPaginaCodisBDXP(bd), valor);
    }
    if (!bd->Camp || link >= bd->ncamps || bd->Camp[link].visible != CAMP_DBF_LINK_REL1) return false;
    const CAMP_BD_XP &l = bd->Camp[link];
    const TAULA_ASSOCIADA_REL1 &t = l.TaulaAssociadaREL1;
    if (!t.Camp || camp >= t.ncamps) return false;
    // The key as stored: the index holds the associated keys unconverted.
    std::vector<char> clau(l.BytesPerCamp + 1);
    *valor = '\0';
    // Type '\0' keeps the key from being converted, so page 0 has no effect. The key goes to a
    // local buffer because the caller's may be sized for the requested field and not for the link
    // field.
    if (!LlegeixValorTerminat(bd, nullptr, posicio_registre + l.BytesAcumulats, l.BytesPerCamp, '\0', 0,
                              clau.data()))
        return false;
    // A blank key has no associated record.
    if (!clau[0]) return true;
    if (!t.PucFerCercaBinaria)
    {
        MostraError(
            "There is no support for 'PucFerCercaBinaria=0' on function: 'LlegeixCellaDUnIdGrafic_DBF'");
        return false;
    }
    uint32_t associat = RegistreOnEsValorRelacional(bd, link, clau.data());
    // A key without a matching record counts as success with an empty value, the same as a blank
    // key.
    if (associat == REGISTRE_NO_TROBAT) return true;
    // The associated table's stream may be held by another link field. An index outside the
    // table's fields means that there is none, and this link's own stream is tried.
    uint32_t propietari = t.CampQueTeFitxerObert < bd->ncamps ? t.CampQueTeFitxerObert : link;
    FILE *f = bd->Camp[propietari].TaulaAssociadaREL1.pf;
    bool obert_aqui = false;
    if (!f)
    {
        f = ObreFitxer(t.NomFitxer, "rb");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, t.NomFitxer);
            return false;
        }
        obert_aqui = true;
    }
    const CAMP_BD_XP &c = t.Camp[camp];
    // The record found is located with the associated table's own offset and record length, and
    // the text is converted from that table's code page, which may differ from the main table's.
    bool ok = LlegeixValorTerminat(
        bd, f,
        t.OffsetPrimerRegistre + static_cast<uint64_t>(associat) * t.BytesPerRegistre + c.BytesAcumulats,
        c.BytesPerCamp, c.TipusCamp, DonaPaginaCodisDriverDBF(t.JocCaracters), valor);
    // A stream taken from a descriptor stays open for its owner; only one opened above is closed.
    if (obert_aqui) fclose(f);
    return ok;
}
} // namespace

// Needs the file open. The value comes back at full field width, blanks included and without a
// terminator, so it can't be treated as a C string as it stands.
int LlegeixCellaDBF(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, char *valor)
{
    if (!bd || !valor) return 0;
    if (!bd->Camp || camp >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
        return 0;
    }
    const CAMP_BD_XP &c = bd->Camp[camp];
    if (!LlegeixAPosicioBDXP(bd, PosicioRegistre(bd, registre) + c.BytesAcumulats, valor, c.BytesPerCamp))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, bd->NomFitxer);
        return 0;
    }
    if (c.TipusCamp == 'C') ConverteixValorDBFAIntern(valor, c.BytesPerCamp, DonaPaginaCodisBDXP(bd));
    return 1;
}

// The result of the read is kept while the file is closed, so a failed read also closes it and
// restores the mode.
int LlegeixCellaDBFObrintFitxer(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, char *valor)
{
    if (!bd) return 0;
    OBERTURA_UNA_CRIDA o;
    if (!ObrePerUnaCrida(bd, "rb", &o)) return 0;
    int r = LlegeixCellaDBF(bd, camp, registre, valor);
    TancaUnaCrida(bd, &o);
    return r;
}

// Needs the file open for writing and a writable buffer of at least the field's width: a shorter
// text must be padded by the caller, since the full width is written.
int EscriuCellaDBF(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, char *valor, uint8_t informa)
{
    if (!bd || !valor || !bd->Camp || camp >= bd->ncamps)
    {
        // The message needs the table's file name, so a null table fails silently even when
        // messages are wanted.
        if (informa && bd) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, bd->NomFitxer);
        return 0;
    }
    const CAMP_BD_XP &c = bd->Camp[camp];
    // The conversion changes the caller's buffer, which holds the stored form afterwards even if
    // the write fails. Writing the same buffer a second time would convert it twice.
    if (c.TipusCamp == 'C') ConverteixValorInternADBF(valor, c.BytesPerCamp, DonaPaginaCodisBDXP(bd));
    if (!PosicionaFitxerBDXP(bd, PosicioRegistre(bd, registre) + c.BytesAcumulats) ||
        !EscriuFitxerBDXP(bd, valor, c.BytesPerCamp))
    {
        if (informa) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, bd->NomFitxer);
        return 0;
    }
    return 1;
}

int EscriuCellaDBFObrintFitxer(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, char *valor)
{
    if (!bd) return 0;
    OBERTURA_UNA_CRIDA o;
    // Mode "r+b" allows writing while keeping the existing contents; "wb" would empty the table.
    if (!ObrePerUnaCrida(bd, "r+b", &o)) return 0;
    int r = EscriuCellaDBF(bd, camp, registre, valor, 1);
    // A write that seemed to succeed becomes a failure when the file does not close well.
    if (!TancaUnaCrida(bd, &o, true)) r = 0;
    return r;
}

// Copies the record's bytes as stored, with no code page conversion and no terminator; the buffer
// must hold BytesPerRegistre bytes.
int LlegeixRegistreDBF(BASE_DADES_XP *bd, uint32_t registre, void *buffer)
{
    if (!bd || !buffer) return 0;
    if (!LlegeixAPosicioBDXP(bd, PosicioRegistre(bd, registre), buffer, bd->BytesPerRegistre))
    {
        MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Error_lectura_fitxer).c_str(),
                          bd->NomFitxer);
        return 0;
    }
    return 1;
}

int LlegeixRegistreDBFObrintFitxer(BASE_DADES_XP *bd, uint32_t registre, void *buffer)
{
    if (!bd) return 0;
    OBERTURA_UNA_CRIDA o;
    if (!ObrePerUnaCrida(bd, "rb", &o)) return 0;
    int r = LlegeixRegistreDBF(bd, registre, buffer);
    TancaUnaCrida(bd, &o);
    return r;
}

// With a link, the record number counts in the associated table and the buffer must hold that
// table's record length. No key is looked up here, unlike in LlegeixValorEnllac.
int LlegeixRegistreDBFOAssociada(BASE_DADES_XP *bd, uint32_t registre, uint32_t link, void *buffer)
{
    if (link == MAX_TIPUS_NUMERADOR_CAMP_DBF) return LlegeixRegistreDBF(bd, registre, buffer);
    if (!bd || !buffer || !bd->Camp || link >= bd->ncamps || bd->Camp[link].visible != CAMP_DBF_LINK_REL1)
        return 0;
    TAULA_ASSOCIADA_REL1 &t = bd->Camp[link].TaulaAssociadaREL1;
    if (!t.NomFitxer) return 0;
    FILE *f = t.pf;
    bool obert_aqui = false;
    if (!f)
    {
        f = ObreFitxer(t.NomFitxer, "rb");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, t.NomFitxer);
            return 0;
        }
        obert_aqui = true;
    }
    bool ok =
        PosicionaStream(f, t.OffsetPrimerRegistre + static_cast<uint64_t>(registre) * t.BytesPerRegistre) &&
        (t.BytesPerRegistre == 0 || fread(buffer, t.BytesPerRegistre, 1, f) == 1);
    if (obert_aqui) fclose(f);
    if (!ok)
    {
        MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Error_lectura_fitxer).c_str(),
                          t.NomFitxer);
        return 0;
    }
    return 1;
}

// Writes n consecutive records with one positioning. The buffer must hold n * BytesPerRegistre
// bytes, for instance 60 for 3 records of 20. The record count in the descriptor is not touched.
int EscriuBlocRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, const void *buffer, uint32_t n)
{
    if (!bd) return 0;
    if (n == 0 && !buffer) return 1;
    uint64_t bytes = static_cast<uint64_t>(n) * bd->BytesPerRegistre;
    bool ok = PosicionaFitxerBDXP(bd, PosicioRegistre(bd, primer));
    // The byte count is 64-bit, so it is checked against SIZE_MAX before narrowing; where size_t
    // has 32 bits a larger count would wrap and write too little.
    if (ok)
        ok = buffer ? (bytes <= SIZE_MAX && EscriuFitxerBDXP(bd, buffer, static_cast<size_t>(bytes)))
                    : EscriuBlancsFitxerBDXP(bd, bytes);
    if (!ok)
    {
        MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Error_escriptura_Disc_ple).c_str(),
                          bd->NomFitxer);
        return 0;
    }
    return 1;
}

// The single-record form of EscriuBlocRegistresDBF: the bytes go out as given, so any text must
// already be in the table's code page.
int EscriuRegistreDBF(BASE_DADES_XP *bd, uint32_t registre, const void *buffer)
{
    if (!bd) return 0;
    bool ok = PosicionaFitxerBDXP(bd, PosicioRegistre(bd, registre));
    if (ok)
        ok = buffer ? EscriuFitxerBDXP(bd, buffer, bd->BytesPerRegistre)
                    : EscriuBlancsFitxerBDXP(bd, bd->BytesPerRegistre);
    if (!ok)
    {
        MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Error_escriptura_Disc_ple).c_str(),
                          bd->NomFitxer);
        return 0;
    }
    return 1;
}

int EscriuRegistreDBFObrintFitxer(BASE_DADES_XP *bd, uint32_t registre, const void *buffer)
{
    if (!bd) return 0;
    OBERTURA_UNA_CRIDA o;
    if (!ObrePerUnaCrida(bd, "r+b", &o)) return 0;
    int r = EscriuRegistreDBF(bd, registre, buffer);
    if (!r)
        MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Error_escriptura_Disc_ple).c_str(),
                          bd->NomFitxer);
    if (!TancaUnaCrida(bd, &o, true)) r = 0;
    return r;
}

char *LlegeixCellaDUnIdGrafic_DBF(char *valor, BASE_DADES_XP *bd, uint32_t link, uint32_t camp, int32_t index,
                                  int64_t inici, uint32_t mida)
{
    if (!valor || !bd || mida == 0) return nullptr;
    // Widened to 64 bits before adding. In a run of 5 records, index -1 becomes 4, while -6
    // becomes -1 and is rejected below.
    int64_t i = index < 0 ? static_cast<int64_t>(index) + mida : index;
    if (i < 0 || i >= static_cast<int64_t>(mida)) return nullptr;
    uint64_t posicio;
    // Starting at record 10, index 4 reads record 14. With inici -500 and records of 20 bytes,
    // index 2 reads at byte 500 + 2 * 20 = 540.
    if (inici >= 0)
        posicio = PosicioRegistre(bd, 0) + static_cast<uint64_t>(inici + i) * bd->BytesPerRegistre;
    else
        posicio = static_cast<uint64_t>(-inici) + static_cast<uint64_t>(i) * bd->BytesPerRegistre;
    return LlegeixValorEnllac(bd, link, camp, posicio, valor) ? valor : nullptr;
}

int LlegeixCellaEnllacDBF(BASE_DADES_XP *bd, uint32_t link, uint32_t camp, uint32_t registre, char *valor)
{
    if (!bd || !valor) return 0;
    return LlegeixValorEnllac(bd, link, camp, PosicioRegistre(bd, registre), valor) ? 1 : 0;
}

// Works on a record in memory and writes nothing to the file; the value is stored without
// conversion or terminator.
int AssignaValorCampRegistreDBF(const BASE_DADES_XP *bd, char *registre, const char *nom, const char *valor)
{
    if (!bd || !registre) return 1;
    uint32_t i = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, nom);
    if (i == MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        MostraErrorMissatge(msg_general::No_trobo_camp_s_taula_s, nom, bd->NomFitxer);
        return 1;
    }
    const CAMP_BD_XP &c = bd->Camp[i];
    char *desti = registre + c.BytesAcumulats;
    size_t amplada = c.BytesPerCamp;
    size_t l = valor ? strlen(valor) : 0;
    if (l > amplada) l = amplada;
    // Blanking the whole field first removes the old value and supplies the padding. In a field 5
    // wide, "42" ends as three blanks and 42 when the type is 'N', and as 42 and three blanks
    // otherwise.
    memset(desti, ' ', amplada);
    if (c.TipusCamp == 'N')
        memcpy(desti + amplada - l, valor, l);
    else if (l)
        memcpy(desti, valor, l);
    return 0;
}

// Reduces the accepted letters and digits to 'T' or 'F'. Anything else, a blank included, gives
// the caller's default, which can therefore serve to detect an unknown value.
char NormalitzaValorLogic(char c, char defecte)
{
    switch (c)
    {
    case 'N':
    case 'n':
    case 'F':
    case 'f':
    case '0':
        return 'F';
    case 'S':
    case 's':
    case 'Y':
    case 'y':
    case 'T':
    case 't':
    case 'O':
    case 'o':
    case '1':
        return 'T';
    default:
        return defecte;
    }
}
