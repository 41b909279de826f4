/*
 * Builds a TAULA_BD handle from a table description and opens or closes the data file behind such
 * a table. ObreTaulaDeREL lends a temporary record to ObreTaulaDeRELAmbMetaDades, which branches
 * on the version: REL 4 is read straight into the handle, while an older file is loaded as a DBF
 * table that CreaTaulaBDDeDBF rebuilds field by field, with TaulaDeLink adding a join table for
 * each link field. The rebuilt handle has its own fields and indexes, so the loaded table is
 * released right after the conversion. Blocks are hung on the handle as soon as they exist, so one
 * release of the handle also clears a half-built one.
 */
#include "rel/rel_table_open.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel1.h"
#include "dbf/dbf_settings.h"
#include "general/file_state.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/statistics.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"
#include "relformat/rel_versions.h"
#include "relformat/table_rel_keys.h"
#include "rel/table_rel_read.h"
#include "win32/global_memory.h"
#include "win32/ui.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
const char MODUL[] = "FFmetadata";

void *NouBlocGlobal(size_t mida)
{
    // At least one byte is asked for, because a movable global block of size 0 is created
    // discarded and GlobalLock would give null, making an empty index look like a lack of memory.
    // GHND also zeroes the block.
    HGLOBAL h = GlobalAlloc(GHND, mida ? mida : 1);
    return h ? GlobalLock(h) : nullptr;
}

// A field copied for a handle: nothing shared with the source, no REL 1 link block, no join
// tables, no quality, no statistics. False when out of memory.
bool CopiaCampPerHandle(CAMP_BD_XP *desti, const CAMP_BD_XP *font)
{
    *desti = *font;
    // The structure copy has just brought in the source's pointers. They are wiped before anything
    // can fail, so releasing a partly copied handle cannot free memory that still belongs to the
    // source; the separator is then duplicated from `font`, not from the wiped copy.
    memset(&desti->separador, 0, sizeof desti->separador);
    memset(&desti->TaulaAssociadaREL1, 0, sizeof desti->TaulaAssociadaREL1);
    desti->TaulaAssociadaREL1.CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    desti->NTaulesAssociades = 0;
    desti->TaulaAssociada = nullptr;
    memset(&desti->ParametresQualitat, 0, sizeof desti->ParametresQualitat);
    InicialitzaEstadistiquesBasiques(&desti->estadistiques);
    return DuplicaCadenaMultiidioma(&desti->separador, &font->separador) == 0;
}

// The header bytes of an associated table that its descriptor keeps.
void LlegeixCapcaleraAssociada(BASE_DADES_XP *t)
{
    unsigned char c[32];
    FILE *f = ObreFitxer(t->NomFitxer, "rb");
    bool ok = f && fread(c, 1, sizeof c, f) == sizeof c;
    if (f) fclose(f);
    // An unreadable header does not stop the opening: the table gets the date 1901-01-01, the user
    // is told, and the other header members stay as the caller left them.
    if (!ok)
    {
        t->any = 1901;
        t->mes = t->dia = 1;
        MostraErrorFormat("%s Date will be set to 01-01-1901.",
                          FormataMissatge(msg_general::No_puc_obrir_s, t->NomFitxer).c_str());
        return;
    }
    // Offsets follow the dBASE header. The year is stored as years since 1900, so a byte of 124
    // gives 2024. Bytes 4 to 11 (record count, header and record lengths) and byte 29 (language)
    // are passed over, since TaulaDeLink has already taken those values from the link block.
    t->versio = c[0];
    t->any = static_cast<uint16_t>(1900 + c[1]);
    t->mes = c[2];
    t->dia = c[3];
    memcpy(t->reserved_1, c + 12, 2);
    t->transaction_flag = c[14];
    t->encryption_flag = c[15];
    memcpy(t->dbf_on_a_LAN, c + 16, 12);
    t->MDX_flag = c[28];
    memcpy(t->reserved_2, c + 30, 2);
}

// The join table of a REL 1 link field, built from its link block. False after a reported
// failure (the handle may hold a partial table, released by the caller).
bool TaulaDeLink(TAULA_BD *h, uint32_t posicio, const CAMP_BD_XP &link)
{
    char alies[16];
    // The alias of a join table is the position of its link field written in decimal: the link in
    // field 3 gets the alias "3". Positions differ within a table, so the aliases do too.
    snprintf(alies, sizeof alies, "%" PRIu32, posicio);
    h->tipus = TAULA_BD_DBF;
    h->TipusRelacio = RELACIO_N_1_DICC;
    if (!DuplicaText(&h->alies_join, alies) || !DuplicaText(&h->alies, alies)) return false;
    BASE_DADES_XP *t = static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP)));
    if (!t)
    {
        free(t);
        return false;
    }
    // Attached before it is filled, so that on any later failure the caller's release of the
    // handle reaches this table as well.
    h->taula = t;
    const TAULA_ASSOCIADA_REL1 &a = link.TaulaAssociadaREL1;
    CopiaCadenaLimitada(t->NomFitxer, a.NomFitxer ? a.NomFitxer : "", sizeof t->NomFitxer);
    t->EstatFitxer = a.EstatFitxer;
    memcpy(t->Certificat, a.Certificat, sizeof t->Certificat);
    t->JocCaracters = a.JocCaracters;
    CopiaCadenaLimitada(t->ModeLectura, "rb", sizeof t->ModeLectura);
    t->nregistres = a.nregistres;
    t->BytesPerRegistre = a.BytesPerRegistre;
    t->OffsetPrimerRegistre = a.OffsetPrimerRegistre;
    // Room for one field is requested even when the table has none, so that a null result can be
    // read as a failure; `ncamps` still receives the true count.
    t->Camp = CreaCampsBDXP(a.ncamps ? a.ncamps : 1);
    if (!t->Camp) return false;
    t->ncamps = a.ncamps;
    for (uint32_t k = 0; k < a.ncamps; k++)
    {
        CAMP_BD_XP &c = t->Camp[k];
        if (!CopiaCampPerHandle(&c, &a.Camp[k])) return false;
        c.TractamentVariable = DonaTractamentVariableDefecte(c.TipusCamp);
        c.simbolitzable = 1;
        // A numeric key holds codes that join records, not quantities, so it is treated as
        // categories and kept out of symbolization, overriding the defaults set just above.
        if (k == a.CampClau && c.TipusCamp == 'N')
        {
            c.TractamentVariable = TRACTAMENT_CATEGORIC;
            c.simbolitzable = 0;
        }
        CopiaCadenaLimitada(c.unitats, "?", sizeof c.unitats);
        c.MostrarUnitats = 0;
    }
    // The field count is one past the last valid index, so here it means that the associated table
    // has no graphic identifier field.
    t->IdGrafic = t->ncamps;
    t->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    t->CampQueTeFitxerObert = a.CampQueTeFitxerObert;
    t->CampRelacional = a.CampClau;
    t->PucFerCercaBinaria = a.PucFerCercaBinaria;
    // The index was laid out by the key field of the associated table, whose width may differ
    // from the link field's.
    if (a.IndexRelacional && a.CampClau < a.ncamps)
    {
        // The copy is laid out by the key field's type and width, so it must be given
        // `a.Camp[a.CampClau]` and not `link`: with a key 8 wide and a link field 5 wide, the
        // texts lie 9 bytes apart, not 6.
        t->IndexRelacional = DuplicaColumnaMemoria(a.IndexRelacional, &a.Camp[a.CampClau], a.nregistres);
        if (!t->IndexRelacional) return false;
    }
    LlegeixCapcaleraAssociada(t);
    return true;
}

bool UnitatsDeg(const char *unitats)
{
    // Null units count as not being degrees.
    return unitats && SonUnitatsEquivalents(unitats, "deg");
}
} // namespace

// Works in three passes: the table and its fields are copied, the geotopological fields receive
// their treatment and units, and then the remaining fields get defaults and the link fields their
// join tables. The last pass reads visibility from the source field, because the copy's own value
// is changed for links.
TAULA_BD *CreaTaulaBDDeDBF(const BASE_DADES_XP *bd, const char *unitats)
{
    if (!bd) return nullptr;
    TAULA_BD *h = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
    BASE_DADES_XP *t = h ? static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP))) : nullptr;
    auto allibera = [&]() -> TAULA_BD *
    {
        if (h)
        {
            AlliberaTaulaBD(h);
            free(h);
        }
        return nullptr;
    };
    auto sense_memoria = [&]() -> TAULA_BD *
    {
        MostraErrorMissatge(msg_general::No_mem);
        return allibera();
    };
    // Without a table there is nothing inside the handle to release, so its block is freed here
    // and the pointer cleared, which makes `allibera` skip it.
    if (!t)
    {
        free(h);
        h = nullptr;
        return sense_memoria();
    }
    *t = *bd;
    // These members still point into the source after the structure copy. Clearing them and the
    // field count keeps a failure exit from closing or freeing what the caller owns.
    t->pf = nullptr;
    t->FitxerMemoria = nullptr;
    t->Camp = nullptr;
    t->ncamps = 0;
    t->IndexRelacional = nullptr;
    h->tipus = TAULA_BD_DBF;
    h->taula = t;
    h->TipusRelacio = RELACIO_1_N_DICC;
    // The copies report their own want of memory.
    if (!DuplicaText(&h->alies_join, "PRINCIPAL") || !DuplicaText(&h->alies, "PRINCIPAL")) return allibera();
    t->Camp = CreaCampsBDXP(bd->ncamps ? bd->ncamps : 1);
    if (!t->Camp) return sense_memoria();
    t->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    t->CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    // The main table is related to the graphic objects through its graphic identifier, so that
    // field becomes its relational one.
    t->CampRelacional = bd->IdGrafic;
    t->PucFerCercaBinaria = 0;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        // Counted as it is copied, so that a failure releases only what was copied.
        t->ncamps = i + 1;
        if (!CopiaCampPerHandle(&t->Camp[i], &bd->Camp[i])) return sense_memoria();
    }

    // For each geotopological type the search stops at the first field that has it. A second field
    // of the same type keeps the treatment and units copied from the source, since the next loop
    // gives defaults just to fields of type 0.
    for (const CAMP_GEOTOPO_REL &g : TaulaCampsGeoTopo)
        for (uint32_t i = 0; i < t->ncamps; i++)
            if (t->Camp[i].TipusCampGeoTopo == g.tipus)
            {
                CAMP_BD_XP &c = t->Camp[i];
                c.TractamentVariable = g.tractament;
                DonaUnitatsCampGeoTopo(g.tipus, unitats, c.unitats, sizeof c.unitats,
                                       UnitatsDeg(unitats) ? 0 : 1);
                c.MostrarUnitats = g.MostrarUnitats;
                break;
            }

    for (uint32_t i = 0; i < t->ncamps; i++)
    {
        CAMP_BD_XP &c = t->Camp[i];
        const CAMP_BD_XP &font = bd->Camp[i];
        if (c.TipusCampGeoTopo == 0)
        {
            c.TractamentVariable = DonaTractamentVariableDefecte(c.TipusCamp);
            CopiaCadenaLimitada(c.unitats, "?", sizeof c.unitats);
            c.MostrarUnitats = 0;
        }
        // The identifier and the geotopological fields can be symbolized when they are plainly
        // visible in the source; other fields can be whatever their visibility.
        if (i == bd->IdGrafic || c.TipusCampGeoTopo != 0)
            c.simbolitzable = font.visible == CAMP_DBF_VISIBLE ? 1 : 0;
        else
            c.simbolitzable = 1;
        if (font.visible != CAMP_DBF_LINK_REL1) continue;
        // Must come after the default treatment, which it overrides: the numbers in a link field
        // are keys of another table.
        if (c.TipusCamp == 'N') c.TractamentVariable = TRACTAMENT_CATEGORIC;
        c.visible = CAMP_DBF_LINK_REL4;
        c.TaulaAssociada = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
        if (!c.TaulaAssociada) return sense_memoria();
        // The count is raised before the join table is filled, so that a failure inside
        // TaulaDeLink leaves a handle that declares the partial table and can release it.
        c.NTaulesAssociades = 1;
        if (!TaulaDeLink(c.TaulaAssociada, i, font))
        {
            // A failure that reported nothing yet is out of memory.
            return sense_memoria();
        }
    }
    return h;
}

// A text index is two blocks: the entries, and one block of n texts of width + 1 bytes that they
// point into. Both are copied and each entry is pointed at the same offset in the new block. With
// width 5 and n = 3 the text block takes 18 bytes, and an entry 12 bytes into the source ends 12
// bytes into the copy. With n = 0 the result is an empty index, not null.
void *DuplicaColumnaMemoria(const void *columna, const CAMP_BD_XP *camp, uint32_t n)
{
    if (!columna || !camp) return nullptr;
    const char tipus = camp->TipusCamp;
    if (tipus == 'C' || tipus == 'D' || tipus == 'L')
    {
        const auto *font = static_cast<const ENTRADA_INDEX_RELACIONAL_TEXT *>(columna);
        const uint64_t w = static_cast<uint64_t>(camp->BytesPerCamp) + 1;
        uint64_t mida = static_cast<uint64_t>(n) * sizeof(ENTRADA_INDEX_RELACIONAL_TEXT);
        auto *entrades = static_cast<ENTRADA_INDEX_RELACIONAL_TEXT *>(NouBlocGlobal(mida));
        if (!entrades)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, mida);
            return nullptr;
        }
        const uint64_t mida_bloc = static_cast<uint64_t>(n) * w;
        char *bloc = static_cast<char *>(NouBlocGlobal(mida_bloc));
        if (!bloc)
        {
            AlliberaGlobal(entrades);
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, mida_bloc);
            return nullptr;
        }
        // The first entry addresses the start of the source block.
        const char *bloc_font = n ? font[0].valor : nullptr;
        if (bloc_font) memcpy(bloc, bloc_font, mida_bloc);
        for (uint32_t i = 0; i < n; i++)
        {
            entrades[i].registre = font[i].registre;
            uint64_t desp = static_cast<uint64_t>(font[i].valor - bloc_font);
            // The difference is unsigned, so an address before the block turns into a huge offset
            // and fails the same test as one past the end. Such an entry, or one with a null text,
            // falls back to slot i: entry 2 of width 5 gets offset 12.
            if (!bloc_font || !font[i].valor || desp >= mida_bloc) desp = static_cast<uint64_t>(i) * w;
            entrades[i].valor = bloc + desp;
            bloc[desp + w - 1] = '\0';
        }
        return entrades;
    }
    if (tipus == 'N')
    {
        uint64_t mida = static_cast<uint64_t>(n) * sizeof(ENTRADA_INDEX_RELACIONAL_NUMERIC);
        void *entrades = NouBlocGlobal(mida);
        if (!entrades)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, mida);
            return nullptr;
        }
        // Numeric entries are copied byte for byte, as there is no second block whose addresses
        // would need changing.
        memcpy(entrades, columna, mida);
        return entrades;
    }
    MostraErrorFormat("Unexpected error. Field type: %c. Abort!", tipus);
    return nullptr;
}

int TancaTaulaLlegidaMalament(TAULA_BD *taula, int resultat, void *buffer, const char *missatge)
{
    if (missatge && *missatge) MostraError(missatge);
    free(buffer);
    // An absent or empty handle has nothing to close, but the message and the buffer have been
    // dealt with by now.
    if (!taula || taula->tipus == TAULA_BD_BUIDA) return resultat;
    if (taula->tipus == TAULA_BD_DBF)
    {
        // Files are closed while the table structure still exists; AlliberaTaulaBD below releases
        // the description that holds their pointers.
        if (taula->taula) TancaTotsFitxersBDXP(static_cast<BASE_DADES_XP *>(taula->taula));
    }
    else
        ErrorIntern(__LINE__, MODUL,
                    "\nA table description could not be read and its database connection is being closed. If "
                    "this message repeats, please contact technical support.");
    // Nothing of a failed read stays open: the files closed, the connection released.
    AlliberaTaulaBD(taula);
    return resultat;
}

int ObreTaulaDeRELAmbMetaDades(const char *rel, TAULA_BD *taula, const char *unitats, uint32_t flags,
                               METADADES_CAPA *md)
{
    if (!taula || !rel) return -1;
    // The handle is overwritten without being released, so the caller must not pass one that still
    // owns a table.
    memset(taula, 0, sizeof *taula);
    if (!EsREL4(rel))
    {
        char dbf[MIDA_CAMI];
        // For "parcels.rel" the table opened is "parcels.dbf" in the same folder.
        CopiaCamiSenseExtensio(dbf, sizeof dbf, rel);
        AfegeixCadenaLimitada(dbf, ".dbf", sizeof dbf);
        BASE_DADES_XP *bd = ObreDBFAmbREL(dbf);
        if (!bd) return -1;
        // With REL1_SENSE_ASSOCIADES the associated tables are not opened at all. With
        // REL1_ACCEPTA_ASSOCIADES_FALLIDES they are tried and a failure is put up with.
        if (!(flags & REL1_SENSE_ASSOCIADES) && ObreTaulesAssociadesBDXP(bd) != 0 &&
            !(flags & REL1_ACCEPTA_ASSOCIADES_FALLIDES))
        {
            AlliberaBDXPAmbAssociades(bd);
            return -1;
        }
        TAULA_BD *h = CreaTaulaBDDeDBF(bd, unitats);
        // Released whether or not the conversion worked, since the handle has copies of its own.
        AlliberaBDXPAmbAssociades(bd);
        if (!h) return -1;
        *taula = *h;
        // Just the outer block goes: its contents were moved into `taula` by the assignment, and
        // releasing them here would leave the caller with dangling pointers.
        free(h);
        return 0;
    }
    // Freed on every way out, memory running out in the reading included.
    std::unique_ptr<void, void (*)(void *)> buffer(malloc(MIDA_CAMI), free);
    if (!buffer)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return -1;
    }
    taula->taula = nullptr;
    // On this branch `unitats` is not passed on, so units reach the reader through `md` alone. On
    // failure `buffer.release()` hands the block to the function that frees it, which avoids a
    // second free by the unique_ptr.
    if (!LlegeixSeccioTaulaREL("TAULA_PRINCIPAL", taula, nullptr, 0, rel, md, flags))
        return TancaTaulaLlegidaMalament(taula, -1, buffer.release(), "");
    return 0;
}

int ObreTaulaDeREL(const char *rel, TAULA_BD *taula, const char *unitats, uint32_t flags)
{
    // When the record cannot be created the table is still opened, with a null `md`.
    METADADES_CAPA *md = CreaMetaDades();
    if (md && unitats)
        CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, unitats, sizeof md->SistRefHoritzontal.unitats);
    int r = ObreTaulaDeRELAmbMetaDades(rel, taula, unitats, flags, md);
    if (md)
    {
        // The handle is the caller's: the record only borrowed it.
        memset(&md->TaulaBD, 0, sizeof md->TaulaBD);
        AlliberaMetaDades(md);
    }
    return r;
}

int ObreFitxerTaulaAmbCertificat(BASE_DADES_XP *bd)
{
    if (!bd) return 1;
    ESTAT_FITXER actual;
    if (!DonaEstatFitxer(bd->NomFitxer, &actual, 1)) return 1;
    // The comparison does not decide whether the file opens. Outside interactive mode a change
    // other than size passes without a question and the stored state stays as it was, so a later
    // call finds the same difference again.
    int r = ComparaEstatsFitxer(&actual, &bd->EstatFitxer);
    if (r == ESTAT_FITXER_MIDA)
        MostraInformacioMissatge(msg_general::Fitxer_s_canviat_Sera_rellegit, bd->NomFitxer);
    else if (r != ESTAT_FITXER_IGUAL && MODE_INTERACCIO == 1)
    {
        std::string pregunta =
            FormataMissatge(msg_general::Fitxer_s_canviat_Vols_recarregar_lo, bd->NomFitxer);
        if (CaixaMissatge(GetActiveWindow(), pregunta.c_str(), TITOL_PROGRAMA, MB_YESNO | MB_ICONQUESTION,
                          IDYES) != IDYES)
            bd->EstatFitxer = actual;
    }
    // The access mode selects a memory file or a stdio one. The other pointer is set to null
    // because TancaFitxerTaula tells them apart by which one is set.
    if (bd->ModeAcces == 1)
    {
        bd->pf = nullptr;
        bd->FitxerMemoria = ObreFitxerMemoria(bd->NomFitxer, "rb");
        if (bd->FitxerMemoria) return 0;
    }
    else
    {
        bd->FitxerMemoria = nullptr;
        bd->pf = ObreFitxer(bd->NomFitxer, "rb");
        if (bd->pf) return 0;
    }
    MostraErrorMissatge(msg_general::No_puc_obrir_s, bd->NomFitxer);
    return 1;
}

void TancaFitxerTaula(BASE_DADES_XP *bd)
{
    if (!bd) return;
    bool error = false;
    if (bd->pf)
        error = fclose(bd->pf) != 0;
    else if (bd->FitxerMemoria)
        error = TancaFitxerMemoria(bd->FitxerMemoria) != 0;
    if (error) MostraErrorFormat("%s (7712)", DonaTextMissatge(msg_general::Error_tancant_fitxer).c_str());
    // Both pointers are cleared even after a failed close, so a second call does nothing.
    bd->pf = nullptr;
    bd->FitxerMemoria = nullptr;
}
