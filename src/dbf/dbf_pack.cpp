/*
 * Builds new table files out of whole records of an existing table, either a chosen list or those
 * not marked as deleted. Records are read through the source's descriptor and written as raw bytes
 * to the stream of a replacement file, so no field is interpreted on the way. Both operations keep
 * the same order: header, records, record count, and only then the confirmation that gives the
 * file its final name. A failed write leads to the replacement being discarded, and the
 * descriptors are freed on the way out.
 */
#include "dbf/dbf_pack.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
bool Interactiu()
{
    return g_ModeInteraccio == 1;
}

// Opens the table's own data file for reading, reported by the opener on failure.
bool ObreLectura(BASE_DADES_XP *bd)
{
    CopiaCadenaLimitada(bd->ModeLectura, "rb", sizeof bd->ModeLectura);
    return ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, Interactiu()) == 0;
}

bool LlegeixA(BASE_DADES_XP *bd, uint64_t posicio, void *buffer, size_t n)
{
    return PosicionaFitxerBDXP(bd, posicio) && LlegeixFitxerBDXP(bd, buffer, n);
}

// A short write counts as a failure. True means only that the stream took the bytes: they may
// still be in its buffer.
bool EscriuA(FILE *f, uint64_t posicio, const void *dades, size_t n)
{
    return PosicionaStream(f, posicio) && fwrite(dades, 1, n, f) == n;
}

// Writes the descriptor's record count into the header of the open stream, through the
// descriptor, which is then detached from the stream again.
bool EscriuNRegistresAStream(BASE_DADES_XP *bd, FILE *f)
{
    // The descriptor's own stream, memory file and modes are put back whether or not the write
    // succeeds, so the caller goes on with the descriptor as it was. The mode text is copied to a
    // local array because its field is overwritten in place.
    FILE *pf = bd->pf;
    FITXER_MEMORIA *fm = bd->FitxerMemoria;
    uint32_t mode_acces = bd->ModeAcces;
    char mode[sizeof bd->ModeLectura];
    CopiaCadenaLimitada(mode, bd->ModeLectura, sizeof mode);
    bd->pf = f;
    // With no memory file and access mode 0, the descriptor stands for the plain stream `f` alone.
    bd->FitxerMemoria = nullptr;
    bd->ModeAcces = 0;
    CopiaCadenaLimitada(bd->ModeLectura, "w+b", sizeof bd->ModeLectura);
    bool ok = EscriuNRegistresDBF(bd) == 1;
    bd->pf = pf;
    bd->FitxerMemoria = fm;
    bd->ModeAcces = mode_acces;
    CopiaCadenaLimitada(bd->ModeLectura, mode, sizeof bd->ModeLectura);
    return ok;
}

// Puts the finished replacement in place of its target; false (reported) when it could not be,
// the target being then as it was.
bool PosaNouEnLloc(SUBSTITUCIO_FITXER *s)
{
    if (ConfirmaSubstitucioFitxer(s)) return true;
    MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    return false;
}

// True stops the caller. That covers both the same file (1) and a comparison that ran out of
// memory (2), since the names are then not known to differ. The message has already been shown.
bool MateixFitxer(const char *a, const char *b)
{
    uint8_t r = EsMateixFitxer(a, b, false, nullptr);
    if (r == 1)
    {
        MostraErrorMissatge(msg_general::Taules_no_poden_ser_iguals, a, b);
    }
    else if (r == 2)
        MostraSenseMemoria();
    return r != 0;
}
} // namespace

uint32_t CopiaRegistresDBF(const char *font, const char *desti, uint32_t n, const uint32_t *registres)
{
    if (!registres)
    {
        MostraErrorMissatge(msg_general::Punter_invalid);
        return 0;
    }
    if (n == 0)
    {
        // An empty list counts as done, but no target is created.
        MostraErrorMissatge(msg_general::No_hi_ha_registres_cercar);
        return 1;
    }
    if (!font || !desti)
    {
        MostraErrorMissatge(msg_general::Punter_invalid);
        return 0;
    }
    if (MateixFitxer(font, desti)) return 0;
    BASE_DADES_XP *bd = ObreDBFAmbREL(font);
    if (!bd) return 0;
    // The opener may have completed the name: the target must not be the table read either.
    if (MateixFitxer(bd->NomFitxer, desti))
    {
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 0;
    }
    // The whole list is checked before a file is created. Indices start at 0, so in a table of 10
    // records 9 is accepted and 10 refused.
    for (uint32_t i = 0; i < n; i++)
        if (registres[i] >= bd->nregistres)
        {
            MostraErrorMissatge(msg_general::Index_registre_erroni);
            TancaIAlliberaBDXP(bd, nullptr, 0);
            return 0;
        }

    BASE_DADES_XP *nova = CreaBDXPBuida(0);
    if (!nova || CopiaBDXP(nova, bd) != 0)
    {
        if (nova) AlliberaBDXP(nova);
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 0;
    }
    // The header is first written with no records; the real count follows once they have all been
    // copied.
    nova->nregistres = 0;
    nova->EsTaulaTemporal = 0;
    CopiaCadenaLimitada(nova->NomFitxer, desti, sizeof nova->NomFitxer);

    std::vector<char> registre;
    SUBSTITUCIO_FITXER substitucio;
    bool ok = false;
    try
    {
        registre.resize(bd->BytesPerRegistre);
    }
    catch (...)
    {
        MostraSenseMemoria();
        AlliberaBDXP(nova);
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 0;
    }
    FILE *f = ObreSubstitucioFitxer(&substitucio, desti, "w+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    }
    else if (ObreLectura(bd))
    {
        // The new descriptor borrows the stream only to write the header. It is detached straight
        // after, because the stream belongs to the replacement, which is confirmed or discarded
        // further down.
        nova->pf = f;
        nova->ModeAcces = 0;
        CopiaCadenaLimitada(nova->ModeLectura, "w+b", sizeof nova->ModeLectura);
        ok = EscriuCapcaleraDBF(nova, CAPCALERA_DBF_ACTUALITZA, Interactiu()) == 1;
        nova->pf = nullptr;
        // The header is laid out again from the fields: records must still fit as they are.
        if (ok && nova->BytesPerRegistre != bd->BytesPerRegistre)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            ok = false;
        }
        const uint64_t mida = bd->BytesPerRegistre;
        for (uint32_t i = 0; ok && i < n; i++)
        {
            // Each side uses its own first-record offset, as the two headers may differ in length.
            // With 50-byte records and the list 7, 2, 7, the reads start 350, 100 and 350 bytes
            // into the source's records and the writes 0, 50 and 100 into the target's. `mida` is
            // 64 bits wide, so the products are too.
            if (!LlegeixA(bd, bd->OffsetPrimerRegistre + registres[i] * mida, registre.data(), mida) ||
                !EscriuA(f, nova->OffsetPrimerRegistre + i * mida, registre.data(), mida))
            {
                MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                ok = false;
            }
        }
        if (ok)
        {
            nova->nregistres = n;
            ok = EscriuNRegistresAStream(nova, f);
        }
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    }
    if (ok)
        ok = PosaNouEnLloc(&substitucio);
    else
        DescartaSubstitucioFitxer(&substitucio);
    AlliberaBDXP(nova);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return ok ? 1 : 0;
}

// Works in two passes: the first reads the deletion mark of each record and counts those to keep,
// the second copies them. The table's own file is only read, so an error in either pass leaves it
// as it was.
uint32_t CompactaDBF(const char *nom)
{
    BASE_DADES_XP *bd = ObreDBF(nom, OBRE_DBF_SENSE_REL);
    if (!bd) return 1;
    if (!ObreLectura(bd))
    {
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 1;
    }
    const uint64_t mida = bd->BytesPerRegistre;
    std::vector<uint8_t> conserva;
    std::vector<char> registre;
    try
    {
        conserva.resize(bd->nregistres);
        registre.resize(bd->BytesPerRegistre);
    }
    catch (...)
    {
        MostraSenseMemoria();
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 1;
    }
    uint32_t n = 0;
    for (uint32_t r = 0; r < bd->nregistres; r++)
    {
        // The first byte of a DBF record is its deletion mark: '*' when deleted.
        char marca;
        if (!LlegeixA(bd, bd->OffsetPrimerRegistre + r * mida, &marca, 1))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            TancaIAlliberaBDXP(bd, nullptr, 0);
            return 1;
        }
        conserva[r] = marca != '*';
        if (conserva[r]) n++;
    }
    // Nothing is marked, or the table is empty: the file is not rewritten.
    if (n == bd->nregistres)
    {
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 0;
    }

    // The kept records go, in their order, into a new file behind a copy of the header.
    SUBSTITUCIO_FITXER substitucio;
    FILE *f = ObreSubstitucioFitxer(&substitucio, bd->NomFitxer, "w+b");
    bool ok = f != nullptr;
    if (ok)
    {
        std::vector<char> capcalera;
        try
        {
            // The header is copied byte for byte up to the first record, so the same offset serves
            // for reading and writing.
            capcalera.resize(bd->OffsetPrimerRegistre);
        }
        catch (...)
        {
            MostraSenseMemoria();
            DescartaSubstitucioFitxer(&substitucio);
            TancaIAlliberaBDXP(bd, nullptr, 0);
            return 1;
        }
        ok = LlegeixA(bd, 0, capcalera.data(), capcalera.size()) &&
             EscriuA(f, 0, capcalera.data(), capcalera.size());
        uint64_t nou = 0;
        for (uint32_t r = 0; ok && r < bd->nregistres; r++)
        {
            if (!conserva[r]) continue;
            // `r` walks the old positions and `nou` the new ones. With records 1 and 3 of five
            // marked, 0, 2 and 4 become 0, 1 and 2.
            ok = LlegeixA(bd, bd->OffsetPrimerRegistre + r * mida, registre.data(), mida) &&
                 EscriuA(f, bd->OffsetPrimerRegistre + nou * mida, registre.data(), mida);
            nou++;
        }
    }
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    // Reading is over. The table's file is closed before the replacement takes its name, as some
    // systems refuse to replace an open file.
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (ok)
    {
        // Lowered only now, because the loops above need the old count to reach the last record.
        bd->nregistres = n;
        ok = EscriuNRegistresAStream(bd, f);
    }
    if (ok)
        ok = PosaNouEnLloc(&substitucio);
    else
        DescartaSubstitucioFitxer(&substitucio);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return ok ? 0 : 1;
}
