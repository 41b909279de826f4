/*
 * Edits runs of records inside a table's data file in place: deleting, inserting, blanking,
 * moving, copying and repeating them. Two primitives carry most of the work: insertion shifts the
 * tail up to open a gap, deletion shifts it down and cuts the file. A move is a gap, a copy into
 * it and a deletion; a repetition is a series of copies. An operation opens the file only if it
 * finds it closed, and then closes it itself, so nested calls share one open file. The functions
 * that take a descriptor return 0 for success, except InsereixRegistresDonatsDBF, which returns 1
 * as the forms taking a file name do.
 */
#include "dbf/dbf_record_blocks.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "general/byte_moves.h"
#include "general/file_dates.h"
#include "general/file_state.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Written just behind the last record when the table grows.
const char FINAL_FITXER_DBF = 0x1A;

// A table opened for writing from scratch or in text mode cannot be edited in place.
bool ModeLecturaEditable(const BASE_DADES_XP *bd)
{
    // A 'w' mode would empty the file on opening, and 't' lets the library translate line ends, so
    // that bytes would no longer sit where the record positions say.
    if (strchr(bd->ModeLectura, 'w') || strchr(bd->ModeLectura, 't'))
    {
        MostraError("Wrong \"ModeLectura\". (99)");
        return false;
    }
    return true;
}

// Opens the data file when it is closed; *obert_aqui then asks the caller to close it again.
bool AsseguraFitxerObert(BASE_DADES_XP *bd, bool *obert_aqui, uint16_t missatge)
{
    *obert_aqui = false;
    // A file that was already open is left to whoever opened it: `*obert_aqui` stays false and
    // TancaObertAqui then does nothing.
    if (EsFitxerBDXPObert(bd)) return true;
    // Opened as not interactive, since the failure is reported here with the caller's own message.
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0)
    {
        MostraErrorMissatge(missatge, bd->NomFitxer);
        return false;
    }
    *obert_aqui = true;
    return true;
}

// Closes a file opened by the operation. A memory-buffered file is saved at its close, so a
// failed close is a failed write (message 24). The access mode survives the close.
bool TancaObertAqui(BASE_DADES_XP *bd, bool obert_aqui)
{
    if (!obert_aqui) return true;
    uint32_t mode = bd->ModeAcces;
    bool ok = TancaFitxersPropisBDXP(bd);
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    // Put back so that the next opening of this descriptor works in the same way, buffered or not.
    bd->ModeAcces = mode;
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    return ok;
}

// Both conditions are needed: the mode says how the file should be opened, the pointer that a
// memory file is really there.
bool UsaMemoria(const BASE_DADES_XP *bd)
{
    return bd->ModeAcces == 1 && bd->FitxerMemoria;
}

// Pushes buffered stream writes to the file so that a failing write is seen here.
bool BuidaStream(BASE_DADES_XP *bd)
{
    if (UsaMemoria(bd)) return true;
    return bd->pf && fflush(bd->pf) == 0;
}

// Byte position of a record counted from 0, worked out in 64 bits. With a 97-byte header and
// 20-byte records, record 3 starts at 157. The record count itself is a valid argument and gives
// the end of the data.
uint64_t PosicioRegistre(const BASE_DADES_XP *bd, uint64_t registre)
{
    return bd->OffsetPrimerRegistre + registre * bd->BytesPerRegistre;
}

// The whole record passes through `buffer`, which must hold BytesPerRegistre bytes. The second
// positioning also matters to a stdio stream opened for update, which may not go from reading to
// writing without one.
bool CopiaRegistre(BASE_DADES_XP *bd, uint64_t font, uint64_t desti, char *buffer)
{
    return PosicionaFitxerBDXP(bd, PosicioRegistre(bd, font)) &&
           LlegeixFitxerBDXP(bd, buffer, bd->BytesPerRegistre) &&
           PosicionaFitxerBDXP(bd, PosicioRegistre(bd, desti)) &&
           EscriuFitxerBDXP(bd, buffer, bd->BytesPerRegistre);
}

char *BufferRegistre(const BASE_DADES_XP *bd)
{
    // At least one byte is asked for, because malloc(0) may return null and would be taken for a
    // lack of memory. The caller frees the buffer.
    char *buffer = static_cast<char *>(malloc(bd->BytesPerRegistre ? bd->BytesPerRegistre : 1));
    if (!buffer) MostraSenseMemoria();
    return buffer;
}

// A record buffer and the file open for writing, as the block moves need them; null on failure.
char *PreparaBlocs(BASE_DADES_XP *bd, bool *obert_aqui)
{
    char *buffer = BufferRegistre(bd);
    if (!buffer) return nullptr;
    // The mode is checked before opening, since opening with 'w' would already have destroyed the
    // records.
    if (!ModeLecturaEditable(bd) || !AsseguraFitxerObert(bd, obert_aqui, msg_general::No_puc_obrir_s))
    {
        free(buffer);
        return nullptr;
    }
    return buffer;
}

// Today's date and the record count into the header.
bool ActualitzaCapcalera(BASE_DADES_XP *bd)
{
    // The caller must have set `nregistres` to the new count already, and the records it covers
    // must be in the file.
    DonaDataAvui(&bd->dia, &bd->mes, &bd->any);
    return EscriuDataDBF(bd) == 1 && EscriuNRegistresDBF(bd) == 1;
}

// The limit follows the size type of each call: 32 bits unsigned for a memory file, 31 bits for a
// stream. A larger size is refused rather than truncated.
bool TallaFitxer(BASE_DADES_XP *bd, uint64_t mida)
{
    if (UsaMemoria(bd))
        return mida <= UINT32_MAX &&
               CanviaMidaFitxerMemoria(bd->FitxerMemoria, static_cast<uint32_t>(mida)) == 0;
    return mida <= INT32_MAX && CanviaMidaFitxerObert(bd->pf, static_cast<int32_t>(mida)) == 0;
}

// The private table of the forms that take a file name.
BASE_DADES_XP *ObreTaulaPrivada(const char *nom, uint32_t mode_acces)
{
    // ObreDBF leaves the file closed, so the modes set here take effect when the operation opens
    // it. "r+b" allows reading and writing without emptying the file. The caller frees the
    // descriptor.
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return nullptr;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = mode_acces;
    return bd;
}

} // namespace

// Closes the hole by copying the records behind the range down over it, then cuts the file.
// `primer` and `darrer` are both included and count from 0; `comprova` only decides whether an
// empty table gets its own message.
int EsborraRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, uint32_t darrer, uint8_t comprova)
{
    if (!bd) return 1;
    if (comprova && bd->nregistres == 0)
    {
        MostraInformacioMissatge(msg_general::Taula_buida);
        return 1;
    }
    // A range outside the table would corrupt it, so it is refused even unchecked.
    if (primer > darrer || darrer >= bd->nregistres)
    {
        MostraErrorMissatge(msg_general::Registre_inicial_final_erronis);
        return 1;
    }
    bool obert_aqui = false;
    char *buffer = PreparaBlocs(bd, &obert_aqui);
    if (!buffer) return 1;
    uint32_t n = darrer - primer + 1;
    bool ok = true;
    // Goes upwards, so that a record is read before another is written over it. Deleting 2 to 4 of
    // ten records (n = 3) copies 5 to 2, 6 to 3 and so on up to 9 to 6, and the file is then cut
    // to seven records.
    for (uint64_t k = static_cast<uint64_t>(darrer) + 1; ok && k < bd->nregistres; k++)
        ok = CopiaRegistre(bd, k, k - n, buffer);
    // Buffered writes must reach the file before it is cut, and a failure among them must show
    // while the count is still the old one.
    if (ok) ok = BuidaStream(bd);
    free(buffer);
    if (!ok)
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    else if (!TallaFitxer(bd, PosicioRegistre(bd, bd->nregistres - n)))
    {
        MostraErrorMissatge(msg_general::Error_fixar_final_fitxer);
        ok = false;
    }
    if (ok)
    {
        // The count drops only after the cut has worked.
        bd->nregistres -= n;
        ok = ActualitzaCapcalera(bd);
    }
    if (!TancaObertAqui(bd, obert_aqui)) ok = false;
    // Taken after the close, so that the state kept includes what the close wrote. The opener
    // compares against it to detect changes made by others.
    if (!DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1)) ok = false;
    return ok ? 0 : 1;
}

int EsborraRegistresDBFObrintFitxer(const char *nom, uint32_t primer, uint32_t darrer, uint8_t comprova)
{
    BASE_DADES_XP *bd = ObreTaulaPrivada(nom, 0);
    if (!bd) return 0;
    // Deleting the tail moves nothing: the plain stream is enough.
    if (bd->nregistres == 0 || darrer != bd->nregistres - 1) bd->ModeAcces = ModeAccesConfiguratBDXP();
    int r = EsborraRegistresDBF(bd, primer, darrer, comprova);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    // Turns the 0 of success into the 1 that the file-name forms return.
    return r == 0 ? 1 : 0;
}

// Opens a gap of `n` records behind record `despres`, where -1 means before the first. With
// `omple` the gap is blanked; without it, it keeps old bytes that the caller must overwrite.
int InsereixRegistresDBF(BASE_DADES_XP *bd, int32_t despres, uint32_t n, uint8_t comprova, uint8_t omple,
                         uint8_t informa)
{
    (void)comprova; // a gap outside the table would corrupt it: the checks always run
    if (!bd) return 1;
    if (n == 0) return 0;
    if (despres < -1)
    {
        if (informa) MostraErrorMissatge(msg_general::Parametre_after_menor_menys_1);
        return 1;
    }
    // The sign is tested first, because -1 as an unsigned number would be larger than any count.
    if (despres >= 0 && static_cast<uint32_t>(despres) >= bd->nregistres)
    {
        if (informa)
            MostraErrorMissatge(msg_general::No_es_poden_afegir_registres_despres_lu, bd->nregistres);
        return 1;
    }
    bool obert_aqui = false;
    char *buffer = PreparaBlocs(bd, &obert_aqui);
    if (!buffer) return 1;
    // The file reaches its new size at once and ends with the end-of-file byte, which no reader
    // takes for a record.
    uint64_t total = static_cast<uint64_t>(bd->nregistres) + n;
    bool ok =
        PosicionaFitxerBDXP(bd, PosicioRegistre(bd, total)) && EscriuFitxerBDXP(bd, &FINAL_FITXER_DBF, 1);
    // Goes downwards, the opposite of a deletion, so that no record is overwritten before it is
    // moved. With five records, `despres` 1 and `n` 2, record 4 goes to 6, 3 to 5 and 2 to 4,
    // leaving 2 and 3 as the gap. `k` is signed so that the loop can end at -1 when inserting
    // before the first record.
    for (int64_t k = static_cast<int64_t>(bd->nregistres) - 1; ok && k > despres; k--)
        ok = CopiaRegistre(bd, static_cast<uint64_t>(k), static_cast<uint64_t>(k) + n, buffer);
    if (ok && omple)
        ok = PosicionaFitxerBDXP(bd, PosicioRegistre(bd, static_cast<uint64_t>(despres + 1))) &&
             EscriuBlancsFitxerBDXP(bd, static_cast<uint64_t>(n) * bd->BytesPerRegistre);
    if (ok) ok = BuidaStream(bd);
    free(buffer);
    if (!ok)
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    else
    {
        // The count grows only once the moved records have been written; after an error the header
        // keeps the old one.
        bd->nregistres = static_cast<uint32_t>(total);
        ok = ActualitzaCapcalera(bd);
    }
    if (!TancaObertAqui(bd, obert_aqui)) ok = false;
    return ok ? 0 : 1;
}

// An operation on a table opened for it and closed after it: 1 done, 0 not.
template <class F> static int AmbTaulaOberta(const char *nom, F operacio)
{
    BASE_DADES_XP *bd = ObreTaulaPrivada(nom, ModeAccesConfiguratBDXP());
    if (!bd) return 0;
    int r = operacio(bd);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return r == 0 ? 1 : 0;
}

int InsereixRegistresDBFObrintFitxer(const char *nom, int32_t despres, uint32_t n, uint8_t comprova,
                                     uint8_t omple)
{
    return AmbTaulaOberta(nom, [&](BASE_DADES_XP *bd)
                          { return InsereixRegistresDBF(bd, despres, n, comprova, omple, 1); });
}

// Writes the caller's records behind record `despres` and stamps the header with the date given.
// Each pointer must lead to BytesPerRegistre bytes laid out as in the file. With `n` 0 only the
// header is rewritten.
int InsereixRegistresDonatsDBF(BASE_DADES_XP *bd, uint32_t n, const void *const *registres, int32_t despres,
                               uint8_t dia, uint8_t mes, uint16_t any)
{
    if (!bd || (n > 0 && !registres)) return 0;
    uint32_t abans = bd->nregistres;
    if (despres < -1)
    {
        MostraErrorMissatge(msg_general::Parametre_after_menor_menys_1);
        return 0;
    }
    if (static_cast<int64_t>(despres) >= static_cast<int64_t>(abans) && !(abans == 0 && despres == -1))
    {
        MostraErrorMissatge(msg_general::No_es_poden_afegir_registres_despres_lu, bd->nregistres);
        return 0;
    }
    // At the end there is nothing to shift, so the records are simply appended. In a table of ten
    // that is `despres` 9; in an empty one it is -1.
    bool al_final = static_cast<int64_t>(despres) == static_cast<int64_t>(abans) - 1;
    // The gap is opened through the table's own handle, so that an open memory-buffered file is
    // never overwritten later by a stale copy.
    if (n > 0 && !al_final)
    {
        if (InsereixRegistresDBF(bd, despres, n, 1, 0, 1) != 0) return 0;
        // The insertion has just changed the file. If it also closed it, the next opening would
        // compare it with the old state and take the change for someone else's.
        DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1);
    }
    bool obert_aqui = false;
    if (!AsseguraFitxerObert(bd, &obert_aqui, msg_general::No_puc_escriure_a_s)) return 0;
    bool ok = PosicionaFitxerBDXP(bd, PosicioRegistre(bd, static_cast<uint64_t>(despres + 1)));
    // A null entry in the list stops the writing and is reported as a write error.
    for (uint32_t i = 0; ok && i < n; i++)
        ok = registres[i] && EscriuFitxerBDXP(bd, registres[i], bd->BytesPerRegistre);
    // Only an append needs the end byte here; opening a gap has already written it behind the last
    // record.
    if (ok && n > 0 && al_final) ok = EscriuFitxerBDXP(bd, &FINAL_FITXER_DBF, 1);
    if (ok) ok = BuidaStream(bd);
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    if (ok)
    {
        // Counted from the number taken at the start: a gap has already raised `nregistres` by
        // `n`, and adding to it again would count the new records twice.
        bd->nregistres = abans + n;
        bd->dia = dia;
        bd->mes = mes;
        bd->any = any;
        ok = EscriuNRegistresDBF(bd) == 1 && EscriuDataDBF(bd) == 1;
    }
    if (!TancaObertAqui(bd, obert_aqui)) ok = false;
    if (!DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1)) ok = false;
    return ok ? 1 : 0;
}

// Overwrites the records from `primer` to `darrer` with blanks, leaving their number and the
// header alone. An empty table counts as done.
int BuidaRegistresDBFObrintFitxer(const char *nom, uint32_t primer, uint32_t darrer, uint8_t comprova)
{
    (void)comprova; // a range outside the table would grow it: the checks always run
    BASE_DADES_XP *bd = ObreTaulaPrivada(nom, ModeAccesConfiguratBDXP());
    if (!bd) return 0;
    if (bd->nregistres == 0)
    {
        AlliberaBDXP(bd);
        return 1;
    }
    if (primer > darrer || darrer >= bd->nregistres)
    {
        MostraErrorMissatge(msg_general::Registre_inicial_final_erronis);
        AlliberaBDXP(bd);
        return 0;
    }
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, bd->NomFitxer);
        AlliberaBDXP(bd);
        return 0;
    }
    uint64_t n = static_cast<uint64_t>(darrer - primer) + 1;
    bool ok = PosicionaFitxerBDXP(bd, PosicioRegistre(bd, primer)) &&
              EscriuBlancsFitxerBDXP(bd, n * bd->BytesPerRegistre) && BuidaStream(bd);
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    // Closed explicitly, because a memory-buffered file is saved only then and a failure there
    // must still change the result.
    if (ok) ok = TancaObertAqui(bd, true);
    TancaIAlliberaBDXP(bd, nullptr, ok ? 0 : 1);
    return ok ? 1 : 0;
}

// Puts a copy of the block behind record `despres` and, for a move, then deletes the original. The
// original goes last, so an error during the copying does not lose the block.
int MouOCopiaBlocRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, uint32_t n, int32_t despres,
                              uint8_t comprova, uint8_t copia)
{
    (void)comprova; // a block outside the table would corrupt it: the checks always run
    if (!bd) return 1;
    if (n == 0) return 0;
    if (despres < -1)
    {
        MostraErrorMissatge(msg_general::Parametre_after_menor_menys_1);
        return 1;
    }
    // Signed 64-bit copies, so that -1 compares correctly and `primer` + `n` cannot wrap.
    int64_t d = despres, p = primer, fi = static_cast<int64_t>(primer) + n;
    // A move into the block itself has no meaning. For records 2 to 4, `despres` 2, 3 and 4 are
    // refused, while a copy may go there. The second part refuses -1 for a block that is already
    // first.
    if (!copia && ((p <= d && d < fi) || (d == -1 && p == 0)))
    {
        MostraErrorMissatge(msg_general::Nova_posicio_bloc_erronia);
        return 1;
    }
    if (primer >= bd->nregistres)
    {
        MostraErrorMissatge(msg_general::Parametre_curent_erroni);
        return 1;
    }
    if (fi > static_cast<int64_t>(bd->nregistres))
    {
        MostraErrorMissatge(msg_general::No_es_poden_moure_ld_registres_despres_ld, static_cast<long>(n),
                            static_cast<long>(primer));
        return 1;
    }
    if (d >= static_cast<int64_t>(bd->nregistres))
    {
        MostraErrorMissatge(msg_general::No_es_poden_afegir_registres_despres_lu, bd->nregistres);
        return 1;
    }
    bool obert_aqui = false;
    // Opened here so that the insertion and the deletion below find the file open and leave it so;
    // it is closed once, at the end.
    if (!ModeLecturaEditable(bd) || !AsseguraFitxerObert(bd, &obert_aqui, msg_general::No_puc_obrir_s))
        return 1;
    // The gap is not blanked, as the block fills it completely.
    bool ok = InsereixRegistresDBF(bd, despres, n, 1, 0, 1) == 0;
    if (ok)
    {
        char *buffer = BufferRegistre(bd);
        ok = buffer != nullptr;
        bool escrit = true;
        // Each record of the block is taken from where the gap left it, also when a copy goes
        // inside the block itself.
        for (uint32_t i = 0; ok && escrit && i < n; i++)
        {
            int64_t font = p + i;
            // Records behind `despres` have moved up by `n`. Copying 1 to 3 behind 2 opens the gap
            // at 3 to 5, so the sources are 1, 2 and 6.
            if (font > d) font += n;
            escrit = CopiaRegistre(bd, static_cast<uint64_t>(font), static_cast<uint64_t>(d + 1 + i), buffer);
        }
        if (ok && escrit) escrit = BuidaStream(bd);
        if (ok && !escrit)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            ok = false;
        }
        free(buffer);
    }
    if (ok)
    {
        if (!copia)
        {
            // The original has moved up if it lay behind the gap. Moving 4 and 5 behind 0 puts the
            // gap at 1 and 2 and the original at 6 and 7, which are the ones deleted.
            uint32_t inici = p > d ? primer + n : primer;
            ok = EsborraRegistresDBF(bd, inici, inici + n - 1, 0) == 0;
        }
        else
        {
            DonaDataAvui(&bd->dia, &bd->mes, &bd->any);
            ok = EscriuDataDBF(bd) == 1;
        }
    }
    if (!TancaObertAqui(bd, obert_aqui)) ok = false;
    return ok ? 0 : 1;
}

int MouBlocRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, uint32_t n, int32_t despres, uint8_t comprova)
{
    return MouOCopiaBlocRegistresDBF(bd, primer, n, despres, comprova, 0);
}

int MouBlocRegistresDBFObrintFitxer(const char *nom, uint32_t primer, uint32_t n, int32_t despres,
                                    uint8_t comprova)
{
    return AmbTaulaOberta(nom, [&](BASE_DADES_XP *bd)
                          { return MouBlocRegistresDBF(bd, primer, n, despres, comprova); });
}

// Adds `vegades` copies right behind the block, so the block ends up there `vegades` + 1 times.
// Zero or negative repetitions, or an empty block, count as done.
int RepeteixBlocRegistresDBF(BASE_DADES_XP *bd, uint32_t primer, uint32_t n, int32_t vegades,
                             uint8_t comprova)
{
    if (!bd) return 1;
    if (vegades <= 0 || n == 0) return 0;
    int64_t despres = static_cast<int64_t>(primer) + n - 1;
    // The position is handed on as a signed 32-bit number and must fit in one.
    if (despres > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::Parametre_curent_erroni);
        return 1;
    }
    // The block stays where it is, so the same arguments serve for each copy. Repeating 2 to 4
    // twice inserts behind 4 both times and fills 5 to 10. If one copy fails, those already made
    // remain.
    for (int32_t v = 0; v < vegades; v++)
        if (MouOCopiaBlocRegistresDBF(bd, primer, n, static_cast<int32_t>(despres), comprova, 1) != 0)
            return 1;
    return 0;
}

int RepeteixBlocRegistresDBFObrintFitxer(const char *nom, uint32_t primer, uint32_t n, int32_t vegades,
                                         uint8_t comprova)
{
    return AmbTaulaOberta(nom, [&](BASE_DADES_XP *bd)
                          { return RepeteixBlocRegistresDBF(bd, primer, n, vegades, comprova); });
}
