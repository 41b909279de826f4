/*
 * Builds, copies, compares and releases the in-memory descriptors of tables and their fields.
 * Creation starts from zeroed blocks and then sets the values that mean "none"; copying starts
 * from a raw memcpy and then replaces each owned pointer, so that source and copy can be released
 * separately. Comparison walks the table first and then its fields, stopping at the first
 * difference, with flags that choose how much counts. Release is split: REL1 blocks have their own
 * routine, which the plain field release does not call. Lists of REL4 table handles go through a
 * set of registered function pointers that all these steps share.
 */
#include "dbf/dbf_descriptors.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel1.h"
#include "dbf/dbf_settings.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace
{
// Being zero before any start-up code runs, it cannot wipe out a registration made by another
// unit's initialisation.
OPERACIONS_TAULES_CAMP_BDXP OPERACIONS_TAULES{};

// The registered operations, or what they come to on the empty lists that are all a field can
// hold before the table handle registers.
int CopiaTaulesAssociades(TAULA_BD **desti, uint32_t *n_desti, const TAULA_BD *font, uint32_t n)
{
    if (OPERACIONS_TAULES.CopiaTaulesAssociades)
        return OPERACIONS_TAULES.CopiaTaulesAssociades(desti, n_desti, font, n);
    *n_desti = 0;
    // With no operations registered, an empty list counts as copied and a list with entries as a
    // failure. `*desti` is not written, so the caller sets it to null beforehand.
    return (n == 0 || !font) ? 0 : 1;
}
int ComparaTaulaBD(const TAULA_BD *a, const TAULA_BD *b, uint8_t flags)
{
    return OPERACIONS_TAULES.ComparaTaulaBD ? OPERACIONS_TAULES.ComparaTaulaBD(a, b, flags) : 0;
}
void AlliberaTaulaBD(TAULA_BD *taula)
{
    if (OPERACIONS_TAULES.AlliberaTaulaBD) OPERACIONS_TAULES.AlliberaTaulaBD(taula);
}

// A field-level difference: the text alone, when asked.
int Diferent(uint8_t flags, const char *text)
{
    // The result is 1 whether or not a message is shown, so that comparisons can return this call
    // directly.
    if (flags & COMPARA_BDXP_INFORMA) MostraError(text);
    return 1;
}

int DiferentTaula(const BASE_DADES_XP *a, const BASE_DADES_XP *b, uint8_t flags, const char *text)
{
    if (flags & COMPARA_BDXP_INFORMA)
        MostraDiferenciaBDXP(a ? a->NomFitxer : nullptr, b ? b->NomFitxer : nullptr, text);
    return 1;
}

// `tipus` must be the type of the indexed key. A numeric index is one block, whereas a text index
// has a second block of values reached through entry 0; taking one for the other would treat a
// double as a pointer or leave the values unreleased.
void AlliberaIndexREL1(TAULA_ASSOCIADA_REL1 *t, char tipus)
{
    if (!t->IndexRelacional) return;
    if (tipus == 'N')
        AlliberaGlobal(t->IndexRelacional);
    else
    {
        auto *entrades = static_cast<ENTRADA_INDEX_RELACIONAL_TEXT *>(t->IndexRelacional);
        if (entrades[0].valor) AlliberaGlobal(entrades[0].valor);
        AlliberaGlobal(entrades);
    }
    t->IndexRelacional = nullptr;
}

// The sibling rule: "nameA" and "nameN" (either way round) describe one table.
bool SonTaulesGermanes(const char *a, const char *b)
{
    char x[MIDA_CAMI], y[MIDA_CAMI];
    CopiaCamiSenseExtensio(x, sizeof x, a);
    CopiaCamiSenseExtensio(y, sizeof y, b);
    size_t nx = strlen(x), ny = strlen(y);
    // At least one character must remain before the final letter; the test also keeps nx - 1 from
    // wrapping round on an empty name.
    if (nx <= 1 || ny <= 1) return false;
    char fx = x[nx - 1], fy = y[ny - 1];
    // The final letters must be capitals, while the rest is compared without regard to case:
    // RiusA.dbf and riusN.dbf are siblings, Riusa.dbf and riusN.dbf are not.
    if (!((fx == 'A' && fy == 'N') || (fx == 'N' && fy == 'A'))) return false;
    x[nx - 1] = y[ny - 1] = '\0';
    return ComparaInsensible(x, y) == 0;
}
} // namespace

// Overwrites the field without releasing anything, so it suits new memory or a field already
// emptied; BuidaCampBDXP is the way to reset one that still owns blocks.
void InicialitzaCampBDXP(CAMP_BD_XP *camp)
{
    if (!camp) return;
    memset(camp, 0, sizeof *camp);
    camp->TipusCamp = 'C';
    camp->visible = CAMP_DBF_VISIBLE;
    camp->simbolitzable = 1;
    camp->CampDescripcioLink = -1;
    camp->TractamentVariable = 0;
    camp->TipusCampGeoTopo = 0;
    InicialitzaEstadistiquesBasiques(&camp->estadistiques);
}

CAMP_BD_XP *CreaCampsBDXP(uint32_t n)
{
    // At least one element is requested, so that a null result means lack of memory and not n = 0.
    // The array comes from calloc and must go back through free, unlike the global block of fields
    // inside a REL1 link.
    CAMP_BD_XP *camps = static_cast<CAMP_BD_XP *>(calloc(n ? n : 1, sizeof(CAMP_BD_XP)));
    if (!camps)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++)
        InicialitzaCampBDXP(&camps[i]);
    return camps;
}

// With n = 0 the descriptor has a null Camp, which the other routines here accept. If the fields
// cannot be created, the descriptor is freed as well and nothing is left for the caller to
// release.
BASE_DADES_XP *CreaBDXPBuida(uint32_t n)
{
    BASE_DADES_XP *bd = static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP)));
    if (!bd)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    bd->ncamps = n;
    if (n > 0)
    {
        bd->Camp = CreaCampsBDXP(n);
        if (!bd->Camp)
        {
            free(bd);
            return nullptr;
        }
    }
    return bd;
}

BASE_DADES_XP *CreaBDXP(uint32_t n)
{
    BASE_DADES_XP *bd = CreaBDXPBuida(n);
    if (!bd) return nullptr;
    bd->JocCaracters = DonaDriverIdiomaDBFPerDefecte();
    CopiaCadenaLimitada(bd->ModeLectura, "a+b", sizeof bd->ModeLectura);
    // IdGrafic and CampRelacional say "none" with n, one past the last field, whereas IdEntitat
    // uses the reserved field number. ComparaBDXP relies on this when it tests IdGrafic < ncamps.
    bd->IdGrafic = n;
    bd->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    // Up to 255 fields give the classic version byte, 256 or more the extended one.
    bd->versio = n > 255 ? VERSIO_DBF_ESTESA : VERSIO_DBF_CLASSICA;
    bd->CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    bd->CampRelacional = n;
    for (uint32_t i = 0; i < n; i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        // Names count from 1: the first field is CAMP00001, the 99999th CAMP99999 and the next
        // CM100000. Record offsets and the record length are not worked out here and stay 0.
        if (i < 99999)
            snprintf(c.NomCamp, sizeof c.NomCamp, "CAMP%05" PRIu32, i + 1);
        else
            snprintf(c.NomCamp, sizeof c.NomCamp, "CM%" PRIu32, i + 1);
        c.TipusCamp = 'C';
        c.decimals = 0;
        c.BytesPerCamp = 50;
        c.visible = CAMP_DBF_VISIBLE;
    }
    return bd;
}

int AssignaCampBDXP(CAMP_BD_XP *camp, const char *nom, const char *descripcio, char tipus, uint32_t amplada,
                    uint8_t decimals, uint8_t visible)
{
    if (!camp) return 0;
    if (nom)
    {
        // The name is classified before anything is written, which is what leaves a refused field
        // untouched. A null name skips the check and keeps the current one.
        int classe = ClasseNomCampDBF(nom);
        if (classe == NOM_CAMP_DBF_INVALID) return 0;
        CopiaCadenaLimitada(camp->NomCamp, nom, sizeof camp->NomCamp);
        if (classe == NOM_CAMP_DBF_ESTES)
        {
            FixaLongitudNomLlargCamp(camp);
            char classic[MIDA_NOM_CAMP_DBF];
            // The classic name is derived in a scratch copy, so NomCamp keeps the extended form;
            // the final copy is limited to the 11 bytes of NomCampClassic.
            CopiaCadenaLimitada(classic, nom, sizeof classic);
            CorregeixNomCampDBFClassic(classic);
            CopiaCadenaLimitada(camp->NomCampClassic, classic, sizeof camp->NomCampClassic);
        }
    }
    // Only the first language of the description is set; the others keep what they had.
    CopiaCadenaLimitada(camp->descripcio[0], descripcio ? descripcio : "", sizeof camp->descripcio[0]);
    camp->TipusCamp = tipus;
    camp->BytesPerCamp = amplada;
    camp->decimals = decimals;
    camp->visible = visible;
    return 1;
}

// `desti` must own nothing on entry, since its contents are overwritten without being released.
// After the memcpy its owned pointers still lead to the source's blocks, so each one is emptied or
// duplicated before any step that could release the copy.
int CopiaCampBDXP(CAMP_BD_XP *desti, const CAMP_BD_XP *font)
{
    if (!desti || !font) return 1;
    memcpy(desti, font, sizeof *desti);
    // The quality measures are added to this tree further down, so it must start empty; otherwise
    // they would be added to nodes belonging to the source.
    desti->ParametresQualitat = {};
    if (font->visible == CAMP_DBF_LINK_REL1)
    {
        MostraErrorFormat("%s -> Link REL1", DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
        // The copy never shares the source's associated table: it is left a plain field, so that
        // releasing both descriptors cannot free or close the same block twice.
        memset(&desti->TaulaAssociadaREL1, 0, sizeof desti->TaulaAssociadaREL1);
        // This value marks the field as owner of its file and index, but both are null after the
        // memset, so a later release finds nothing to close.
        desti->TaulaAssociadaREL1.CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
        desti->visible = CAMP_DBF_VISIBLE;
    }
    // The copy owns no list of the source's until it has its own.
    desti->NTaulesAssociades = 0;
    desti->TaulaAssociada = nullptr;
    if (DuplicaCadenaMultiidioma(&desti->separador, &font->separador) != 0) return 1;
    if (font->visible == CAMP_DBF_LINK_REL4 &&
        CopiaTaulesAssociades(&desti->TaulaAssociada, &desti->NTaulesAssociades, font->TaulaAssociada,
                              font->NTaulesAssociades) != 0)
    {
        // The whole copy can be released at this point because its separator is its own, its
        // quality tree is still empty and its list holds none of the source's handles.
        AlliberaCampBDXP(desti);
        return 1;
    }
    if (AfegeixArbreQualitatCamp(&desti->ParametresQualitat, &font->ParametresQualitat) != 0)
    {
        AlliberaArbreQualitatCamp(&desti->ParametresQualitat);
        AlliberaCadenaMultiidioma(&desti->separador);
        return 1;
    }
    return 0;
}

// The copy gets no open stream, memory file or relational index, so it has to be opened on its
// own. After a failure `desti` may hold some finished fields, and ncamps counts just those.
int CopiaBDXP(BASE_DADES_XP *desti, const BASE_DADES_XP *font)
{
    if (!desti || !font) return 1;
    memcpy(desti, font, sizeof *desti);
    // The memcpy brought over the source's handles and field array. They are cleared before the
    // first possible return, so that releasing a half-made copy cannot close or free what the
    // source still uses.
    desti->pf = nullptr;
    desti->FitxerMemoria = nullptr;
    desti->IndexRelacional = nullptr;
    desti->Camp = nullptr;
    desti->ncamps = 0;
    if (font->EsTaulaTemporal)
    {
        // A new file of its own in the private temporary folder, made exclusively there.
        char *nom = CreaNomFitxerTemporal("expr", ".dbf");
        if (!nom) return 1;
        CopiaCadenaLimitada(desti->NomFitxer, nom, sizeof desti->NomFitxer);
        free(nom);
        if (CopiaFitxer(font->NomFitxer, desti->NomFitxer, 1) != 0)
        {
            EsborraFitxer(desti->NomFitxer);
            // The partial file has just been deleted, so the mark goes too, and DestrueixBDXP will
            // not try to delete it again.
            desti->EsTaulaTemporal = 0;
            return 1;
        }
        CopiaDatesFitxer(font->NomFitxer, desti->NomFitxer);
    }
    if (font->ncamps > 0 && font->Camp)
    {
        desti->Camp = static_cast<CAMP_BD_XP *>(calloc(font->ncamps, sizeof(CAMP_BD_XP)));
        if (!desti->Camp)
        {
            MostraSenseMemoria();
            return 1;
        }
        for (uint32_t i = 0; i < font->ncamps; i++)
        {
            if (CopiaCampBDXP(&desti->Camp[i], &font->Camp[i]) != 0)
            {
                // Field i failed and is left out of the count: if the copy of field 3 fails,
                // ncamps is 3 and a release covers fields 0 to 2.
                desti->ncamps = i;
                return 1;
            }
            desti->ncamps = i + 1;
        }
    }
    desti->ncamps = font->ncamps;
    // A source that has a count but no array would otherwise pass on a count with nothing behind
    // it.
    if (!desti->Camp) desti->ncamps = 0;
    return 0;
}

void MostraDiferenciaBDXP(const char *cami_a, const char *cami_b, const char *text)
{
    // Different paths may mean that the data files themselves differ, so the advice names the DBF
    // too; with the same path, or one missing, it names just the REL.
    const char *consell = (cami_a && cami_b && ComparaInsensible(cami_a, cami_b) != 0)
                              ? "Check DBF or the corresponding REL."
                              : "Check the corresponding REL.";
    MostraErrorFormat("Comparing\n\t%s\nand\n\t%s\n\n-> %s.\n\n%s", cami_a ? cami_a : "NULL",
                      cami_b ? cami_b : "NULL", text ? text : "", consell);
}

// There are three depths. With COMPARA_BDXP_ESTRUCTURA only name, type and decimals count. With
// COMPARA_BDXP_ESTRUCTURA_LAXA decimals are ignored, but the descriptive members, such as
// separators, descriptions, units and links, are compared. With neither flag, widths, offsets,
// quality, statistics and header bytes count as well.
int ComparaCampBDXP(const CAMP_BD_XP *a, const CAMP_BD_XP *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return Diferent(flags, "Null field pointer");
    const bool estructura = flags & (COMPARA_BDXP_ESTRUCTURA | COMPARA_BDXP_ESTRUCTURA_LAXA);
    // Field names must match in case too, whereas the classic names below may differ in it.
    if (strcmp(a->NomCamp, b->NomCamp) != 0) return Diferent(flags, "Different field name");
    if (!estructura && ComparaInsensible(a->NomCampClassic, b->NomCampClassic) != 0)
        return Diferent(flags, "Different classical field name");
    if (a->TipusCamp != b->TipusCamp) return Diferent(flags, "Different field type");
    if (!(flags & COMPARA_BDXP_ESTRUCTURA_LAXA) && a->decimals != b->decimals)
        return Diferent(flags, "Different decimal figures");
    if (!estructura)
    {
        if (a->BytesPerCamp != b->BytesPerCamp) return Diferent(flags, "Different bytes per field");
        if (a->BytesAcumulats != b->BytesAcumulats) return Diferent(flags, "Different accumulated bytes");
    }
    if (!(flags & COMPARA_BDXP_ESTRUCTURA))
    {
        // One index walks both the separators and the descriptions, so the number of separator
        // languages must not grow past the rows of `descripcio`.
        for (int i = 0; i < N_IDIOMES_CADENA_MULTIIDIOMA; i++)
        {
            const char *sa = a->separador.text[i], *sb = b->separador.text[i];
            // Two null separators are equal and a single null is a difference. Once this test has
            // passed, checking `sa` alone is enough to call strcmp.
            if ((sa == nullptr) != (sb == nullptr)) return Diferent(flags, "Null separator pointer");
            if (sa && strcmp(sa, sb) != 0) return Diferent(flags, "Different separator");
            if (strcmp(a->descripcio[i], b->descripcio[i]) != 0)
                return Diferent(flags, "Different field description");
        }
        if (a->simbolitzable != b->simbolitzable) return Diferent(flags, "Different symbolizable");
        if (a->CampDescripcioLink != b->CampDescripcioLink)
            return Diferent(flags, "Different field description of link");
        if (a->EsLink != b->EsLink) return Diferent(flags, "Different field is link");
        if (a->EsEmbed != b->EsEmbed) return Diferent(flags, "Different field is embed");
        if (a->EsExpressio != b->EsExpressio) return Diferent(flags, "Different field is expression");
        if (a->NivellJerarquic != b->NivellJerarquic)
            return Diferent(flags, "Different field is jerarquic level");
        if (a->visible != b->visible) return Diferent(flags, "Different visible");
        // Both fields have the same `visible` by now, so testing one is enough. The counts and the
        // presence of the arrays are matched next, which lets a single bound serve both lists.
        if (a->visible == CAMP_DBF_LINK_REL4)
        {
            if (a->NTaulesAssociades != b->NTaulesAssociades)
                return Diferent(flags, "Different number of associated tables");
            if ((a->TaulaAssociada == nullptr) != (b->TaulaAssociada == nullptr))
                return Diferent(flags, "Null Associated table pointer");
            for (uint32_t i = 0; a->TaulaAssociada && i < a->NTaulesAssociades; i++)
                if (ComparaTaulaBD(&a->TaulaAssociada[i], &b->TaulaAssociada[i], flags) != 0) return 1;
        }
        if (a->TractamentVariable != b->TractamentVariable)
            return Diferent(flags, "Different variable treatment");
        if (strcmp(a->unitats, b->unitats) != 0) return Diferent(flags, "Different field units");
        if (a->MostrarUnitats != b->MostrarUnitats) return Diferent(flags, "Different show units");
        if (strcmp(a->DefinicioNoData, b->DefinicioNoData) != 0)
            return Diferent(flags, "Different nodata definition");
        if (a->TipusCampGeoTopo != b->TipusCampGeoTopo)
            return Diferent(flags, "Different GeoTopo field type");
        if (a->color != b->color) return Diferent(flags, "Different color");
    }
    if (estructura) return 0;
    if (!SonIgualsQualitatsCamp(&a->ParametresQualitat, &b->ParametresQualitat))
        return Diferent(flags, "Different quality parameters");
    if (a->AmpladaDesitjada != b->AmpladaDesitjada) return Diferent(flags, "Different desired width");
    if (a->AmpladaOriginalDesitjada != b->AmpladaOriginalDesitjada)
        return Diferent(flags, "Different desired original width");
    if (memcmp(a->reserved_1, b->reserved_1, sizeof a->reserved_1) != 0)
        return Diferent(flags, "Different reserved_1");
    if (memcmp(a->reserved_2, b->reserved_2, sizeof a->reserved_2) != 0)
        return Diferent(flags, "Different reserved_2");
    if (a->MDX_camp != b->MDX_camp) return Diferent(flags, "Different MDX field");
    if (ComparaEstadistiquesBasiques(&a->estadistiques, &b->estadistiques) != 0)
        return Diferent(flags, "Different statistics");
    if (EsMateixFitxer(a->TaulaOrigen, b->TaulaOrigen, false, nullptr) != 1)
        return Diferent(flags, "Different origin table");
    return 0;
}

// Takes the same depth flags as ComparaCampBDXP and passes them on to it. Sibling tables are
// declared equal before anything else is looked at, even if their fields differ.
int ComparaBDXP(const BASE_DADES_XP *a, const BASE_DADES_XP *b, uint8_t flags)
{
    if (!a && !b) return 0;
    if (!a || !b) return DiferentTaula(a, b, flags, "Null pointer");
    if (SonTaulesGermanes(a->NomFitxer, b->NomFitxer)) return 0;
    // The caller's setting of this flag is overwritten: it is on only when both tables have a
    // valid graphic identifier field. With 5 fields, IdGrafic 0 to 4 is valid, and 5, the value
    // CreaBDXP gives, is not.
    if (a->IdGrafic < a->ncamps && b->IdGrafic < b->ncamps)
        flags |= COMPARA_BDXP_AMB_ID_GRAFIC;
    else
        flags &= static_cast<uint8_t>(~COMPARA_BDXP_AMB_ID_GRAFIC);
    const bool estructura = flags & (COMPARA_BDXP_ESTRUCTURA | COMPARA_BDXP_ESTRUCTURA_LAXA);
    // Path, file state, certificate, access mode and record count belong to one particular file,
    // so neither structural comparison looks at them.
    if (!estructura)
    {
        if (a->EsTaulaTemporal != b->EsTaulaTemporal)
            return DiferentTaula(a, b, flags, "Different EsTaulaTemporal field");
        if (strcmp(a->NomFitxer, b->NomFitxer) != 0)
            return DiferentTaula(a, b, flags, "Different file names");
        if (a->EstatFitxer.existeix != b->EstatFitxer.existeix)
            return DiferentTaula(a, b, flags, "Different \"reliable data\"");
        if (ComparaEstatsFitxer(&a->EstatFitxer, &b->EstatFitxer) != ESTAT_FITXER_IGUAL)
            return DiferentTaula(a, b, flags, "Different file attributes");
        if (strcmp(a->Certificat, b->Certificat) != 0)
            return DiferentTaula(a, b, flags, "Different certificate");
        if (a->JocCaracters != b->JocCaracters) return DiferentTaula(a, b, flags, "Different character set");
        if (strcmp(a->ModeLectura, b->ModeLectura) != 0)
            return DiferentTaula(a, b, flags, "Different fopen mode");
        if (a->ModeAcces != b->ModeAcces) return DiferentTaula(a, b, flags, "Different file access mode");
        if (a->nregistres != b->nregistres) return DiferentTaula(a, b, flags, "Different number of records");
    }
    // The lax comparison ignores field widths, so the record length that follows from them is
    // ignored as well.
    if (!(flags & COMPARA_BDXP_ESTRUCTURA_LAXA) && a->BytesPerRegistre != b->BytesPerRegistre)
        return DiferentTaula(a, b, flags, "Different bytes per record");
    if (a->ncamps != b->ncamps) return DiferentTaula(a, b, flags, "Different number of fields");
    if (a->Camp && b->Camp)
    {
        for (uint32_t i = 0; i < a->ncamps; i++)
            if (ComparaCampBDXP(&a->Camp[i], &b->Camp[i], flags) != 0)
            {
                char text[64];
                // The number counts from 0, so "(0)" is the first field. When messages are on,
                // this one follows the message that ComparaCampBDXP has already shown with the
                // detail.
                snprintf(text, sizeof text, "Different field (%" PRIu32 ")", i);
                return DiferentTaula(a, b, flags, text);
            }
    }
    else if (a->Camp || b->Camp)
        return DiferentTaula(a, b, flags, "No fields on one table ");
    if (estructura) return 0;
    // From here on come the header values and field roles, for the full comparison alone. The
    // stream, the memory file and the relational index are not compared, so being open or closed
    // is no difference in itself.
    if (a->OffsetPrimerRegistre != b->OffsetPrimerRegistre)
        return DiferentTaula(a, b, flags, "Different Offset first record");
    if (a->IdGrafic != b->IdGrafic) return DiferentTaula(a, b, flags, "Different IdGrafic field");
    if (a->IdEntitat != b->IdEntitat) return DiferentTaula(a, b, flags, "Different IdEntitat field");
    if (a->any != b->any) return DiferentTaula(a, b, flags, "Different year");
    if (a->mes != b->mes) return DiferentTaula(a, b, flags, "Different month");
    if (a->dia != b->dia) return DiferentTaula(a, b, flags, "Different day");
    if (a->versio != b->versio) return DiferentTaula(a, b, flags, "Different DBF version");
    if (memcmp(a->reserved_1, b->reserved_1, sizeof a->reserved_1) != 0)
        return DiferentTaula(a, b, flags, "Different reserved_1");
    if (a->transaction_flag != b->transaction_flag)
        return DiferentTaula(a, b, flags, "Different transaction flag");
    if (a->encryption_flag != b->encryption_flag)
        return DiferentTaula(a, b, flags, "Different encryption flag");
    if (memcmp(a->dbf_on_a_LAN, b->dbf_on_a_LAN, sizeof a->dbf_on_a_LAN) != 0)
        return DiferentTaula(a, b, flags, "Different dbf_on_a_LAN");
    if (a->MDX_flag != b->MDX_flag) return DiferentTaula(a, b, flags, "Different MDX_flag");
    if (memcmp(a->reserved_2, b->reserved_2, sizeof a->reserved_2) != 0)
        return DiferentTaula(a, b, flags, "Different reserved_2");
    if (a->CampQueTeFitxerObert != b->CampQueTeFitxerObert)
        return DiferentTaula(a, b, flags, "Different CampQueTeFitxerObert");
    if (a->CampRelacional != b->CampRelacional)
        return DiferentTaula(a, b, flags, "Different relational field");
    if (a->PucFerCercaBinaria != b->PucFerCercaBinaria)
        return DiferentTaula(a, b, flags, "Different \"can do binary search\"");
    return 0;
}

void BuidaTaulaAssociadaREL1(CAMP_BD_XP *camp)
{
    if (!camp) return;
    TAULA_ASSOCIADA_REL1 &t = camp->TaulaAssociadaREL1;
    free(t.NomFitxer);
    t.NomFitxer = nullptr;
    // Only the field that opened the file may close it and free the index. Other fields of the
    // table can hold the same pointers, and for them clearing the pointers is enough.
    if (t.CampQueTeFitxerObert == MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        if (t.pf && fclose(t.pf) != 0) MostraErrorMissatge(msg_general::Error_tancant_fitxer);
        // The key's type decides how the index is freed, so it must be read before the associated
        // fields go. The link field's own type stands in when the key field cannot be reached.
        char tipus = camp->TipusCamp;
        if (t.Camp && t.CampClau < t.ncamps) tipus = t.Camp[t.CampClau].TipusCamp;
        AlliberaIndexREL1(&t, tipus);
    }
    t.pf = nullptr;
    t.IndexRelacional = nullptr;
    if (t.Camp)
    {
        // The separator is the only block released for each associated field before the array
        // goes, so anything else such a field came to own would need its release added here.
        for (uint32_t i = 0; i < t.ncamps; i++)
            AlliberaCadenaMultiidioma(&t.Camp[i].separador);
        AlliberaGlobal(t.Camp);
    }
    // Leaves the owner mark at 0 and all pointers null, so a second call finds nothing to release.
    // `visible` is not changed; the caller decides what the field becomes.
    memset(&t, 0, sizeof t);
}

void TancaFitxersREL1BDXP(BASE_DADES_XP *bd)
{
    TancaFitxersAssociatsREL1(bd);
}

// Releases the REL4 tables, the separator and the quality tree, but not the REL1 block, which
// needs BuidaTaulaAssociadaREL1. The CAMP_BD_XP itself belongs to the caller.
void AlliberaCampBDXP(CAMP_BD_XP *camp)
{
    if (!camp) return;
    // An array present in a field not marked as REL4 is released as well.
    if (camp->visible == CAMP_DBF_LINK_REL4 || camp->TaulaAssociada)
    {
        for (uint32_t i = 0; camp->TaulaAssociada && i < camp->NTaulesAssociades; i++)
        {
            TAULA_BD *t = &camp->TaulaAssociada[i];
            // A DBF table gives back the search index it owns before the handle goes.
            if (t->tipus == TAULA_BD_DBF && t->taula)
                AlliberaIndexRelacionalTaula(camp, static_cast<BASE_DADES_XP *>(t->taula));
            AlliberaTaulaBD(t);
        }
        free(camp->TaulaAssociada);
        camp->TaulaAssociada = nullptr;
        camp->NTaulesAssociades = 0;
        // Without its tables the field can no longer act as a link, so it goes back to being a
        // plain visible one.
        if (camp->visible == CAMP_DBF_LINK_REL4) camp->visible = CAMP_DBF_VISIBLE;
    }
    AlliberaCadenaMultiidioma(&camp->separador);
    AlliberaArbreQualitatCamp(&camp->ParametresQualitat);
}

void BuidaCampBDXP(CAMP_BD_XP *camp)
{
    if (!camp) return;
    // The REL1 block goes first, while the type and the owner mark that steer its release are
    // still there; InicialitzaCampBDXP then wipes everything and would lose any block not yet
    // freed.
    BuidaTaulaAssociadaREL1(camp);
    AlliberaCampBDXP(camp);
    InicialitzaCampBDXP(camp);
}

// The descriptor stays usable with no fields. REL1 blocks are not released here, so a table with
// such links needs them emptied first, as AlliberaBDXPAmbAssociades does.
void AlliberaCampsBDXP(BASE_DADES_XP *bd)
{
    if (!bd) return;
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        AlliberaCampBDXP(&bd->Camp[i]);
    free(bd->Camp);
    bd->Camp = nullptr;
    bd->ncamps = 0;
}

void AlliberaBDXP(BASE_DADES_XP *bd)
{
    if (!bd) return;
    // Files are closed while the descriptor and its fields still exist, since the handles are
    // reached through them.
    TancaTotsFitxersBDXP(bd);
    AlliberaCampsBDXP(bd);
    free(bd);
}

// Differs from AlliberaBDXP in that it closes nothing and deletes the file of a temporary table.
// Streams must be closed beforehand, because their pointers are lost with the descriptor.
void DestrueixBDXP(BASE_DADES_XP *bd)
{
    if (!bd) return;
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        AlliberaCampBDXP(&bd->Camp[i]);
    free(bd->Camp);
    // The path lives inside the descriptor, so the file has to be deleted before `bd` is freed.
    if (bd->EsTaulaTemporal) EsborraFitxer(bd->NomFitxer);
    free(bd);
}

void AlliberaBDXPAmbAssociades(BASE_DADES_XP *bd)
{
    if (!bd) return;
    // The associated tables hang from the fields, so they must go before AlliberaBDXP frees the
    // field array.
    AlliberaTaulesAssociadesREL1(bd);
    AlliberaBDXP(bd);
}

uint8_t DonaTractamentVariableDefecte(char tipus)
{
    return tipus == 'N' ? 3 : 1;
}

// Returns the first field with the code, or the "no field" number when none has it or `bd` is
// null. InicialitzaCampBDXP sets the code to 0, so searching for 0 finds the first field without a
// role.
uint32_t CercaCampTipusGeoTopoBDXP(const BASE_DADES_XP *bd, uint8_t codi)
{
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
        if (bd->Camp[i].TipusCampGeoTopo == codi) return i;
    return MAX_TIPUS_NUMERADOR_CAMP_DBF;
}

void RegistraOperacionsTaulesCampBDXP(const OPERACIONS_TAULES_CAMP_BDXP &operacions)
{
    // The whole set is replaced, so a later registration overrides an earlier one, and a member
    // left null returns to the behaviour for empty lists.
    OPERACIONS_TAULES = operacions;
}
