/*
 * Appends the records of one DBF table to another of the same structure, creating the destination
 * from the source's layout when it does not exist. Both tables are opened and compared, and if
 * stretching is allowed, differing widths are made equal first: the destination is widened in
 * place, the source on a temporary copy. Records are then copied as raw bytes, which is why the
 * widths must agree beforehand. The destination's header is updated after the data, and its old
 * length and final bytes are kept in memory during the copy so that a failed copy can be undone.
 */
#include "dbf/dbf_append.h"

#include "dbf/dbf_call_table.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_structure.h"
#include "general/byte_moves.h"
#include "general/file_dates.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Records are moved in blocks of at most this many bytes.
constexpr uint64_t MIDA_BLOC = 16u << 20;

// Closes the table's own data file; false when what was written could not be kept.
bool TancaDades(BASE_DADES_XP *bd)
{
    // The result of closing matters because buffered bytes may reach the disk only then.
    bool ok = TancaFitxersPropisBDXP(bd);
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    return ok;
}

// The destination back to its length and last bytes from before the copy, and closed. False
// when that failed too.
bool RestauraFinal(BASE_DADES_XP *bd, uint64_t mida, uint64_t posicio, const std::string &cua)
{
    // A table held in memory has no file to reopen: it is cut to its old size and the saved bytes
    // go back through its own memory functions.
    if (bd->FitxerMemoria)
    {
        FITXER_MEMORIA *m = bd->FitxerMemoria;
        bool ok = CanviaMidaFitxerMemoria(m, static_cast<uint32_t>(mida)) == 0 &&
                  (cua.empty() || (PosicionaFitxerMemoria(m, static_cast<int64_t>(posicio), 0) == 0 &&
                                   EscriuFitxerMemoria(cua.data(), cua.size(), 1, m) == 1));
        // TancaDades stands first so that the table is closed even when the restoring failed.
        return TancaDades(bd) && ok;
    }
    // What the stream still held unwritten goes with it.
    TancaDades(bd);
    // "r+b" opens for writing without emptying the file.
    FILE *f = ObreFitxer(bd->NomFitxer, "r+b");
    if (!f) return false;
    // The file is resized first, which drops the appended records, and then the saved bytes
    // overwrite what the copy put in their place. The resize takes a signed 32-bit length, so a
    // longer file is reported as not restored.
    bool ok = mida <= INT32_MAX && CanviaMidaFitxerObert(f, static_cast<int32_t>(mida)) == 0 &&
              (cua.empty() || (PosicionaStream(f, posicio) && fwrite(cua.data(), cua.size(), 1, f) == 1));
    if (fclose(f) != 0) ok = false;
    // The file was changed through a separate stream, so the state kept in the descriptor is read
    // again.
    DonaEstatFitxer(bd->NomFitxer, &bd->EstatFitxer, 1);
    return ok;
}

// 0 when the structures match; otherwise reported and 1.
int ComparaEstructures(const BASE_DADES_XP *f, const BASE_DADES_XP *d, bool estira)
{
    // Stretching excuses different record lengths but never a different number of fields.
    if (f->ncamps != d->ncamps || (!estira && f->BytesPerRegistre != d->BytesPerRegistre))
    {
        MostraErrorMissatge(msg_general::Taules_fusionar_estructura_diferent);
        return 1;
    }
    if (f->JocCaracters != d->JocCaracters)
    {
        MostraErrorFormat("%s %s", DonaTextMissatge(msg_general::Taules_fusionar_estructura_diferent).c_str(),
                          DonaTextMissatge(msg_general::Jocs_caracters_diferents).c_str());
        return 1;
    }
    for (uint32_t i = 0; i < f->ncamps; i++)
    {
        // Fields are paired by position, not looked up by name. When stretching, numeric fields of
        // 8 bytes with 2 decimals and 10 bytes with 3 are accepted, but two of 8 bytes with 2 and
        // 3 decimals are refused.
        const CAMP_BD_XP &a = f->Camp[i], &b = d->Camp[i];
        bool amplades = a.BytesPerCamp != b.BytesPerCamp;
        // Widening takes the wider field's decimals, so only fields of equal width must agree.
        if (ComparaInsensible(a.NomCamp, b.NomCamp) != 0 || a.TipusCamp != b.TipusCamp ||
            (amplades && !estira) || (!amplades && a.TipusCamp == 'N' && a.decimals != b.decimals))
        {
            MostraErrorMissatge(msg_general::Taules_fusionar_estructura_diferent);
            return 1;
        }
    }
    return 0;
}

// The destination file `nom` with the structure of `font` and no records. Null (reported).
BASE_DADES_XP *CreaDesti(const BASE_DADES_XP *font, const char *nom)
{
    BASE_DADES_XP *nova = CopiaDisposicioBDXP(font, 1, 0);
    if (!nova) return nullptr;
    // The new header must not announce the source's records, which are copied later.
    nova->nregistres = 0;
    CopiaCadenaLimitada(nova->ModeLectura, "wb", sizeof nova->ModeLectura);
    int r = CreaNouFitxerDBF(nova, nom, g_ModeInteraccio == 1);
    AlliberaBDXP(nova);
    if (r != 1)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return nullptr;
    }
    // The table is read back from disk, so the caller gets the same kind of descriptor as for a
    // destination that already existed.
    return ObreDBFAmbREL(nom);
}

// Copies the records of `f` after those of `d`, both open. False when reported.
bool CopiaRegistres(BASE_DADES_XP *f, BASE_DADES_XP *d)
{
    const uint64_t llarg = f->BytesPerRegistre;
    // A block holds whole records: at 200 bytes each, 16 MiB takes 83886 of them, or 16777200
    // bytes. A record longer than the limit would give 0, so at least one is taken, and a small
    // table reserves no more than it needs.
    uint64_t per_bloc = MIDA_BLOC / (llarg ? llarg : 1);
    if (per_bloc == 0) per_bloc = 1;
    if (per_bloc > f->nregistres) per_bloc = f->nregistres;
    const uint64_t mida_bloc = per_bloc * llarg;
    char *bloc = static_cast<char *>(malloc(mida_bloc ? mida_bloc : 1));
    if (!bloc)
    {
        MostraSenseMemoria();
        return false;
    }
    // Writing starts right after the destination's last record, over any end-of-file byte there.
    if (!PosicionaFitxerBDXP(f, f->OffsetPrimerRegistre) ||
        !PosicionaFitxerBDXP(d, d->OffsetPrimerRegistre +
                                    static_cast<uint64_t>(d->nregistres) * d->BytesPerRegistre))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        free(bloc);
        return false;
    }
    bool ok = true;
    for (uint64_t fets = 0; ok && fets < f->nregistres;)
    {
        // The last block takes just the records that remain.
        uint64_t n = f->nregistres - fets < per_bloc ? f->nregistres - fets : per_bloc;
        if (!LlegeixFitxerBDXP(f, bloc, n * llarg))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            ok = false;
        }
        else if (!EscriuFitxerBDXP(d, bloc, n * llarg))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            ok = false;
        }
        fets += n;
    }
    free(bloc);
    return ok;
}

bool ObreDades(BASE_DADES_XP *bd, const char *mode)
{
    if (ObreFitxerBDXPPerCrida(bd, mode, 0) == 0) return true;
    MostraErrorMissatge(msg_general::No_puc_escriure_a_s, bd->NomFitxer);
    return false;
}

// Appends the open tables' records and updates the destination's header; on any failure the
// destination's file is put back as it was. True when done.
bool Afegeix(BASE_DADES_XP *f, BASE_DADES_XP *d)
{
    // Last check before raw copying: with unequal lengths each record after the first would land
    // out of step.
    if (f->BytesPerRegistre != d->BytesPerRegistre)
    {
        MostraErrorMissatge(msg_general::Taules_fusionar_estructura_diferent);
        return false;
    }
    if (!ObreDades(d, "r+b")) return false;
    if (!ObreDades(f, "rb"))
    {
        TancaDades(d);
        return false;
    }
    // What lies after the last record (the end-of-file byte) is kept to put it back on failure.
    const uint64_t posicio =
        d->OffsetPrimerRegistre + static_cast<uint64_t>(d->nregistres) * d->BytesPerRegistre;
    // For a header of 97 bytes and 10 records of 20, posicio is 297; a file of 298 bytes leaves
    // one byte in cua. A file that ends at posicio leaves cua empty.
    uint64_t mida = 0;
    std::string cua;
    bool ok = DonaMidaFitxerBDXP(d, &mida);
    if (ok && mida > posicio)
    {
        cua.resize(mida - posicio);
        ok = PosicionaFitxerBDXP(d, posicio) && LlegeixFitxerBDXP(d, cua.data(), cua.size());
        if (!ok) MostraErrorMissatge(msg_general::Error_lectura_fitxer);
    }
    if (ok) ok = CopiaRegistres(f, d);
    TancaDades(f);
    const uint32_t abans = d->nregistres;
    if (ok)
    {
        // The count is raised after all the data is written, so until then the header describes
        // the old records alone.
        d->nregistres += f->nregistres;
        DonaDataAvui(&d->dia, &d->mes, &d->any);
        ok = EscriuDataDBF(d) == 1 && EscriuNRegistresDBF(d) == 1;
        // Flushing brings out buffered write errors while the old ending can still be restored. A
        // table without a stream skips it.
        if (ok && d->pf && fflush(d->pf) != 0)
        {
            ok = false;
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        }
        if (!ok) d->nregistres = abans;
    }
    if (!ok)
    {
        // The old record count is still (or again) in the header.
        if (EsFitxerBDXPObert(d)) EscriuNRegistresDBF(d);
        // If the restoring fails too, the destination may hold part of the new records, and the
        // user is told so.
        if (!RestauraFinal(d, mida, posicio, cua))
            MostraErrorMissatge(msg_general::Taula_probablement_corrompuda, d->NomFitxer);
        return false;
    }
    if (!TancaDades(d))
    {
        d->nregistres = abans;
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    return true;
}
} // namespace

void TancaIAlliberaBDXPITemporal(BASE_DADES_XP *bd, void *bloc, uint8_t avisa, char **temporal)
{
    // Takes over the heap name: the file is deleted, the text freed and the caller's pointer
    // cleared, so a second call does not delete it again. Without a temporary name just the table
    // is closed.
    if (temporal && *temporal)
    {
        EsborraFitxer(*temporal);
        free(*temporal);
        *temporal = nullptr;
    }
    TancaIAlliberaBDXP(bd, bloc, avisa);
}

int FusionaTaulesDBF(const char *font, const char *desti, uint32_t opcions)
{
    if (!font || !desti) return 0;
    {
        std::string text = FormataMissatge(msg_general::Taules_no_poden_ser_iguals, font, desti);
        if (EsMateixFitxer(font, desti, true, text.c_str()) != 0) return 0;
    }
    const bool estira = (opcions & FUSIONA_ESTIRA_CAMPS) != 0;
    BASE_DADES_XP *f = ObreDBFAmbREL(font);
    if (!f) return 0;
    // Only a destination that does not exist is created: an unreadable one is never truncated.
    BASE_DADES_XP *d = ComprovaAccesFitxer(desti, 0) == 0 ? ObreDBFAmbREL(desti) : CreaDesti(f, desti);
    if (!d)
    {
        AlliberaBDXP(f);
        return 0;
    }
    char *temporal = nullptr;
    // Captures by reference, so it releases whichever descriptors f and d hold at that moment,
    // after any reopening, and deletes the temporary copy if there is one. Both must be non-null.
    auto falla = [&]()
    {
        TancaIAlliberaBDXPITemporal(f, nullptr, 0, &temporal);
        TancaIAlliberaBDXP(d, nullptr, 0);
        return 0;
    };
    if (ComparaEstructures(f, d, estira) != 0) return falla();
    for (uint32_t i = 0; i < f->ncamps; i++)
    {
        // Widths are read again on each pass, since f or d may have been reopened after the
        // previous field.
        const uint32_t af = f->Camp[i].BytesPerCamp, ad = d->Camp[i].BytesPerCamp;
        if (af == ad) continue;
        // The narrower side takes the width and decimals of the wider: source 10 and destination 8
        // widen the destination to 10, the reverse widens the source's copy.
        if (ad < af)
        {
            // The name is copied because d, which holds it, is released before the table is
            // reopened.
            std::string nom = d->NomFitxer;
            if (CanviaMidaCampDBFObrintFitxer(nom.c_str(), i, af, f->Camp[i].decimals, 0, 0,
                                              MIDA_CAMP_MANTE_DIGITS_2) != 1)
                return falla();
            AlliberaBDXP(d);
            d = ObreDBFAmbREL(nom.c_str());
            if (!d)
            {
                // d is null here, so falla cannot be used; the source and its copy are released
                // directly.
                TancaIAlliberaBDXPITemporal(f, nullptr, 0, &temporal);
                return 0;
            }
        }
        else
        {
            // The source itself never changes: its narrower fields are widened on a copy.
            if (!temporal)
            {
                // Made once, at the first narrower field; later ones are widened on the same copy.
                // f still names the original at this point.
                temporal = CreaNomFitxerTemporal("FUS", ".dbf");
                if (!temporal || CopiaFitxer(f->NomFitxer, temporal, 1) != 0) return falla();
            }
            if (CanviaMidaCampDBFObrintFitxer(temporal, i, ad, d->Camp[i].decimals, 0, 0,
                                              MIDA_CAMP_MANTE_DIGITS_2) != 1)
                return falla();
            AlliberaBDXP(f);
            f = ObreDBFAmbREL(temporal);
            if (!f)
            {
                // f is null, so the copy is deleted and its name freed by hand.
                EsborraFitxer(temporal);
                free(temporal);
                AlliberaBDXP(d);
                return 0;
            }
        }
    }
    // An empty source counts as success, though the destination may already have been created or
    // widened.
    if (f->nregistres == 0)
    {
        MostraInformacioMissatge(msg_general::No_hi_ha_registres_fusionar);
        TancaIAlliberaBDXPITemporal(f, nullptr, 0, &temporal);
        TancaIAlliberaBDXP(d, nullptr, 0);
        return 1;
    }
    bool ok = Afegeix(f, d);
    TancaIAlliberaBDXPITemporal(f, nullptr, 0, &temporal);
    TancaIAlliberaBDXP(d, nullptr, 0);
    return ok ? 1 : 0;
}
