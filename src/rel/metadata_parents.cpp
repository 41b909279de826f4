// The reader's parent steps: the parent path, the levels of a hierarchical layer read into the
// record's level slots and merged, and the reference system of a topology parent.

#include "rel/metadata_parents.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/hierarchy_extent.h"
#include "docrel/hierarchy_levels.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_aggregations.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_hierarchy.h"
#include "rel/metadata_languages.h"
#include "rel/metadata_reader.h"
#include "rel/rel_kinds.h"
#include "relformat/table_rel_keys.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char MODUL[] = "metadata";
// The first mask tests what a reading returned: any of its bits means the record is not to be
// used. The two below are what these steps themselves add to the caller's mask when they end the
// reading.
const uint32_t LLEGIDA_MALAMENT = MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE;
const uint32_t ACABA_SENSE_MEMORIA = MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE;
const uint32_t ACABA_REBUTJAT = MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE;

bool EsNivell(const METADADES_CAPA *md, uint8_t nivell, uint8_t nom)
{
    return md->hierarchyLevel == nivell && md->hierarchyLevelName == nom;
}

// A ".rel" named by a key: not blank and of extension "rel".
bool EsNomRel(const char *cami)
{
    if (EsCadenaEnBlanc(cami)) return false;
    char e[7];
    return DonaExtensio(e, sizeof e, cami) && KxIgualsSenseCas1252(e, "rel");
}

// The slot's file can be read and its levels go to the slot record's level bytes.
bool ComprovaNivellsSlot(METADADES_CAPA *md, int slot)
{
    // The level bytes are written into the slot's record before the file is read in full, so
    // callers can check with EsNivell that it is the right kind of level first.
    METADADES_CAPA &pare = md->MetaDadesPares[slot];
    const char *nom = md->NomsRelPares[slot];
    return ComprovaAccesFitxer(nom, 4) == 0 &&
           LlegeixNivellJerarquicREL(nom, &pare.hierarchyLevel, &pare.hierarchyLevelName) == 0;
}

// A record read by the reader moved into a slot (the slot takes what it owns).
void PosaASlot(METADADES_CAPA *md, int slot, METADADES_CAPA *llegit, const char *nom)
{
    // A shallow copy: all that the record points to now belongs to the slot, so only the outer
    // block is freed. Releasing it with AlliberaMetaDades would destroy what the slot has just
    // taken. What the slot owned before must already have been released, since it is overwritten.
    memcpy(&md->MetaDadesPares[slot], llegit, sizeof *llegit);
    free(llegit);
    // The test avoids copying a name onto itself.
    if (nom != md->NomsRelPares[slot]) CopiaCadenaLimitada(md->NomsRelPares[slot], nom, MIDA_CAMI);
}

// The slot emptied: its record released with its name.
void BuidaSlot(METADADES_CAPA *md, int slot)
{
    BuidaMetaDades(&md->MetaDadesPares[slot], BUIDA_MD_SENSE_PARES);
    // Clears the pointers just released, so that a later release or reading of the slot does not
    // meet them again. The empty name is what the other steps test to see that the slot is unused.
    memset(&md->MetaDadesPares[slot], 0, sizeof(METADADES_CAPA));
    md->NomsRelPares[slot][0] = '\0';
}

// The slot's file read without parents into the slot; false (the slot emptied, message 1715
// with the level's name) when it cannot be read.
bool LlegeixSlot(METADADES_CAPA *md, int slot, uint32_t flags, uint16_t nom_nivell)
{
    // Kept in a copy, apart from the slot that is emptied or refilled below.
    std::string nom = md->NomsRelPares[slot];
    METADADES_CAPA *llegit = nullptr;
    // Without parents, the reading of a level does not start another hierarchy of its own.
    uint32_t r = LlegeixMetaDades(nom.c_str(), &llegit, nullptr, flags | LLEGEIX_MD_SENSE_PARES);
    // A record can come back together with a failure bit, so it is released before the slot is
    // emptied.
    if ((r & LLEGIDA_MALAMENT) || !llegit)
    {
        AlliberaMetaDades(llegit);
        MostraErrorMissatge(msg_general::No_puc_llegir_metadades_s, DonaTextMissatge(nom_nivell));
        BuidaSlot(md, slot);
        return false;
    }
    // The old contents go only after the new record has been read, just before PosaASlot
    // overwrites them.
    BuidaMetaDades(&md->MetaDadesPares[slot], BUIDA_MD_SENSE_PARES);
    PosaASlot(md, slot, llegit, nom.c_str());
    return true;
}

// One aggregated level of the multiseries (a sheet or a series) into its slot. 0 go on; else
// the reading ends with that mask (the record may have been released: *md null).
uint32_t LlegeixNivellAgregat(METADADES_CAPA **md, const char *fitxer, int slot, uint8_t nom, uint16_t missatge,
                              uint32_t flags)
{
    // Valid only up to the language question, which may release the record; after that just *md
    // tells whether it still exists.
    METADADES_CAPA *m = *md;
    CopiaCadenaLimitada(m->NomsRelPares[slot], fitxer, MIDA_CAMI);
    // A file that cannot be read or has no level ends the whole reading, while a readable file of
    // the wrong level only loses its slot and the reading goes on.
    if (!ComprovaNivellsSlot(m, slot))
    {
        MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, fitxer);
        BuidaSlot(m, slot);
        return ACABA_REBUTJAT;
    }
    bool llegit = false;
    if (EsNivell(&m->MetaDadesPares[slot], NIVELL_JERARQUIC_SERIE, nom))
        llegit = LlegeixSlot(m, slot, flags, missatge);
    else
    {
        MostraErrorMissatge(msg_general::Nivell_jerarquic_no_valid_s_s,
                            FormataMissatge(msg_general::Agregat_no_es_s, DonaTextMissatge(missatge)),
                            DonaTextMissatge(missatge == msg_general::T_Full ? msg_general::T_Multiserie : missatge));
        BuidaSlot(m, slot);
    }
    // A level that was dropped has no languages to offer.
    if (!llegit) return 0;
    // A result other than IDIOMES_DONANT_MD_CONTINUA is handed back as it is and goes into the
    // reader's mask, so the numbers of those results are also mask bits.
    int r = ComprovaIdiomesDonantMD(md, &m->MetaDadesPares[slot].MetaMetaDades.MDIdiom, missatge);
    return r == IDIOMES_DONANT_MD_CONTINUA ? 0 : static_cast<uint32_t>(r);
}
} // namespace

void LlegeixCamiPareMD(METADADES_CAPA *md, const char *rel)
{
    if (!md || !rel) return;
    char pare[MIDA_CAMI];
    LlegeixCadenaINI("METADADES", "parentIdentifierFile1", "", pare, sizeof pare, rel);
    // Without a usable name the parent fields keep what they had.
    if (!EsNomRel(pare)) return;
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    // A relative path is resolved from the folder of the ".rel" that names it; if that gives
    // nothing, the name is stored as written.
    const char *resolt = ResolCamiRelatiu(carpeta, pare, true);
    CopiaCadenaLimitada(md->parentIdentifierFile, resolt ? resolt : pare, sizeof md->parentIdentifierFile);
    // From here on the identifiers are read from the parent's own file, not from `rel`.
    const char *p = md->parentIdentifierFile;
    char text[MIDA_FILE_IDENTIFIER_MD];
    LlegeixCadenaINI("METADADES", "FileIdentifier", "", text, sizeof text, p);
    if (!EsCadenaEnBlanc(text)) CopiaCadenaLimitada(md->parentFileIdentifier, text, sizeof md->parentFileIdentifier);
    LlegeixCadenaINI("IDENTIFICATION", "code", "", md->parentCode, sizeof md->parentCode, p);
    // A parent without a code is known by its file identifier, so this has to follow the reading
    // of that identifier.
    if (!md->parentCode[0]) CopiaCadenaLimitada(md->parentCode, md->parentFileIdentifier, sizeof md->parentCode);
    LlegeixCadenaINI("IDENTIFICATION", "codeSpace", "", md->parentCodeSpace, sizeof md->parentCodeSpace, p);
}

// Fills one slot per level and merges them into *pmd. PARES_MD_CONTINUA lets the caller go on as
// for a layer without parents, PARES_MD_FUSIONAT means the merge is done, and PARES_MD_ACABA ends
// the reading with the bits added to `mascara`. After PARES_MD_ACABA the caller must look at *pmd
// again, since the record may have been released or read anew.
int LlegeixParesJerarquiaMD(METADADES_CAPA **pmd, const char *rel, uint32_t flags, uint32_t *mascara)
{
    if (!pmd || !*pmd || !rel || !mascara) return PARES_MD_CONTINUA;
    METADADES_CAPA *md = *pmd;
    // These two levels take no parent: the path is dropped after a message and the record is read
    // as one without parents.
    if ((EsNivell(md, NIVELL_JERARQUIC_CAPA, NOM_NIVELL_TALL) || EsNivell(md, NIVELL_JERARQUIC_SERIE, NOM_NIVELL_MULTISERIE)) &&
        md->parentIdentifierFile[0])
    {
        MostraErrorMissatge(msg_general::Tall_o_multiserie_amb_pare);
        md->parentIdentifierFile[0] = '\0';
        return PARES_MD_CONTINUA;
    }
    // This is also where the nested readings made below turn back, since they carry
    // LLEGEIX_MD_SENSE_PARES.
    if ((flags & LLEGEIX_MD_SENSE_PARES) || !md->parentIdentifierFile[0]) return PARES_MD_CONTINUA;

    if (!md->MetaDadesPares && AssignaParesMD(md) != 0)
    {
        *mascara |= ACABA_SENSE_MEMORIA;
        return PARES_MD_ACABA;
    }
    const int multi = SLOT_NIVELL_MULTISERIE;
    CopiaCadenaLimitada(md->NomsRelPares[multi], md->parentIdentifierFile, MIDA_CAMI);
    // A parent that cannot be opened does not spoil the layer: the slot is emptied and the reading
    // goes on without it.
    if (!ComprovaNivellsSlot(md, multi))
    {
        MostraErrorFormat("%s (%s) %s", FormataMissatge(msg_general::No_puc_obrir_s, md->NomsRelPares[multi]).c_str(),
                          DonaTextMissatge(msg_general::T_Multiserie).c_str(),
                          DonaTextMissatge(msg_general::Ignorat).c_str());
        BuidaSlot(md, multi);
        return PARES_MD_CONTINUA;
    }
    if (!EsNivell(&md->MetaDadesPares[multi], NIVELL_JERARQUIC_SERIE, NOM_NIVELL_MULTISERIE))
    {
        MostraErrorMissatge(msg_general::Nivell_jerarquic_no_valid_s_s,
                            FormataMissatge(msg_general::Pare_no_es_s, DonaTextMissatge(msg_general::T_Multiserie)));
        BuidaSlot(md, multi);
        return PARES_MD_CONTINUA;
    }

    // The layer itself, alone: the own-level record of the merge.
    METADADES_CAPA *propi = nullptr;
    // `md` will receive the merged result, so the layer's own values are read once more into a
    // separate record that becomes one of the levels.
    uint32_t r = LlegeixMetaDades(rel, &propi, nullptr, flags | LLEGEIX_MD_SENSE_PARES);
    if ((r & LLEGIDA_MALAMENT) || !propi)
    {
        // The mask is added even when a record came back, and the unusable bit is forced when none
        // did.
        AlliberaMetaDades(propi);
        *mascara |= r | (propi ? 0 : MD_LLEGIDA_NO_USABLE);
        return PARES_MD_ACABA;
    }
    // The own record goes to the slot of its level: layer, sheet or, for what is left, series. The
    // message number names that level in the language question.
    int slot_propi;
    uint16_t missatge_propi;
    if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA)
    {
        if (propi->DescripcioGeneral.objects == 'I')
        {
            // A raster member keeps its own metadata only.
            BuidaMetaDades(md, 0);
            // The contents are moved into the existing block, so the caller's pointer stays valid;
            // only the outer block of `propi` is freed.
            memcpy(md, propi, sizeof *md);
            free(propi);
            MostraInformacioMissatge(msg_general::Raster_multiserie_sense_pares);
            *mascara |= r;
            return PARES_MD_ACABA;
        }
        slot_propi = SLOT_NIVELL_CAPA_FULL;
        missatge_propi = msg_general::T_CapaFull;
    }
    else if (md->hierarchyLevelName == NOM_NIVELL_FULL)
    {
        slot_propi = SLOT_NIVELL_FULL;
        missatge_propi = msg_general::T_Full;
    }
    else
    {
        slot_propi = SLOT_NIVELL_SERIE;
        missatge_propi = msg_general::T_Serie;
    }
    // From here the slot owns the record and `propi` no longer points to anything.
    PosaASlot(md, slot_propi, propi, rel);
    *mascara |= r;

    // The level bytes are read from the file again. At this point a file that cannot be read ends
    // the reading, whereas the first check only left the parent out.
    if (!ComprovaNivellsSlot(md, multi))
    {
        *mascara |= ACABA_REBUTJAT;
        return PARES_MD_ACABA;
    }
    // The result of LlegeixSlot needs no test: on failure it empties the slot, and the steps below
    // look at the slot's name.
    if (EsNivell(&md->MetaDadesPares[multi], NIVELL_JERARQUIC_SERIE, NOM_NIVELL_MULTISERIE))
        LlegeixSlot(md, multi, flags, msg_general::T_Multiserie);
    else
    {
        MostraErrorMissatge(msg_general::Nivell_jerarquic_no_valid_s_s,
                            FormataMissatge(msg_general::Pare_no_es_s, DonaTextMissatge(msg_general::T_Multiserie)));
        BuidaSlot(md, multi);
    }

    // The own slot's languages are the ones compared; if the user accepts, the multiseries'
    // languages replace them before the merge.
    int idiomes = ComprovaIdiomesDonantMD(pmd, &md->MetaDadesPares[slot_propi].MetaMetaDades.MDIdiom, missatge_propi);
    if (idiomes != IDIOMES_DONANT_MD_CONTINUA)
    {
        // A refusal released the record: *pmd is null.
        *mascara |= static_cast<uint32_t>(idiomes);
        return PARES_MD_ACABA;
    }

    // Only a layer looks for further levels; a sheet or a series is merged with the multiseries
    // alone.
    if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && md->NomsRelPares[multi][0])
    {
        // The multiseries names the series and the sheet of its layers. Its own record holds no
        // flags (a multiseries reads none for itself), so its sections are read as the layer
        // sees them, into a list of this step: the language question may release the record.
        AGREGACIO_MD *agregacions = nullptr;
        uint32_t n = 0;
        if (LlegeixAgregacionsMD(&n, &agregacions, md->NomsRelPares[multi], md->hierarchyLevel,
                                 md->hierarchyLevelName, true, false) != 0)
        {
            MostraSenseMemoria();
            *mascara |= ACABA_SENSE_MEMORIA;
            return PARES_MD_ACABA;
        }
        uint32_t fi = 0;
        // `fi` has to be tested before the body touches `md`: a refused language question sets it
        // and has released the record by then.
        for (uint32_t i = 0; i < n && !fi; i++)
        {
            // Enough once both slots have a name. A level rejected for its kind leaves its slot
            // without one, so a later entry can still fill it.
            if (md->NomsRelPares[SLOT_NIVELL_SERIE][0] && md->NomsRelPares[SLOT_NIVELL_FULL][0]) break;
            const AGREGACIO_MD &a = agregacions[i];
            if (!a.EsRelDeSerie || !a.aggregateDatasetIdentifierFile[0]) continue;
            // The association type decides the slot: ASSOCIACIO_MD_OBRA_MES_GRAN leads to the
            // sheet and ASSOCIACIO_MD_BD_CONTINUA to the series; other types are ignored.
            if (a.associationType == ASSOCIACIO_MD_OBRA_MES_GRAN)
                fi = LlegeixNivellAgregat(pmd, a.aggregateDatasetIdentifierFile, SLOT_NIVELL_FULL, NOM_NIVELL_FULL,
                                          msg_general::T_Full, flags);
            else if (a.associationType == ASSOCIACIO_MD_BD_CONTINUA)
                fi = LlegeixNivellAgregat(pmd, a.aggregateDatasetIdentifierFile, SLOT_NIVELL_SERIE,
                                          NOM_NIVELL_SERIE, msg_general::T_Serie, flags);
        }
        // Freed before looking at `fi`, so that both ways out release the list.
        free(agregacions);
        if (fi)
        {
            *mascara |= fi;
            return PARES_MD_ACABA;
        }
    }

    if (CombinaMDJerarquia(md, HERETA_AMBIT_ABSORBEIX) == 0) return PARES_MD_FUSIONAT;
    // The merge released the record; the layer is read again on its own.
    *pmd = nullptr;
    // LLEGEIX_MD_SENSE_PARES keeps this second reading from returning to the merge that has just
    // failed.
    MostraErrorMissatge(msg_general::Error_heretant_metadades_s, DonaNomFitxerDeCami(rel));
    *mascara |= LlegeixMetaDades(rel, pmd, nullptr, flags | LLEGEIX_MD_SENSE_PARES);
    return PARES_MD_ACABA;
}

void AcabaParesJerarquiaMD(METADADES_CAPA *md, uint32_t flags)
{
    // With LLEGEIX_MD_MANTE_PARES the level records stay attached, and whoever asked for them
    // works with them afterwards.
    if (!md || (flags & LLEGEIX_MD_MANTE_PARES) || !md->MetaDadesPares) return;
    AlliberaParesMD(&md->MetaDadesPares, &md->NomsRelPares, 0);
}

int CopiaSistRefDeREL(const char *rel, METADADES_CAPA *md, bool sistema_referencia)
{
    if (!rel || !md) return 1;
    METADADES_CAPA *altre = nullptr;
    // Tables and second-level dates are left out, as only the reference system is taken.
    // LLEGEIX_MD_SENSE_PARES is not set, so the other record's own parent steps can still run.
    uint32_t flags = LLEGEIX_MD_SENSE_TAULES | LLEGEIX_MD_SENSE_DATES_NIVELL2;
    if (sistema_referencia) flags |= LLEGEIX_MD_CREA_SIST_REF;
    uint32_t r = LlegeixMetaDades(rel, &altre, nullptr, flags);
    // A record the reader calls unusable gives no reference system either.
    if ((r & MD_LLEGIDA_NO_USABLE) || !altre)
    {
        AlliberaMetaDades(altre);
        return 1;
    }
    // The old reference system is given up only once the other record is known to be usable; every
    // earlier return leaves `md` as it was. The block is then zeroed so that the copy starts
    // without the released pointers.
    AlliberaSistRefHoritzontalMD(&md->SistRefHoritzontal);
    memset(&md->SistRefHoritzontal, 0, sizeof md->SistRefHoritzontal);
    int resultat = CopiaSistRefHoritzontalMD(&md->SistRefHoritzontal, &altre->SistRefHoritzontal, 0) != 0 ? 1 : 0;
    if (md->TaulaBD.tipus == TAULA_BD_DBF && md->TaulaBD.taula)
    {
        auto *bd = static_cast<BASE_DADES_XP *>(md->TaulaBD.taula);
        // Fields with a geometric or topological type carry units that depend on the horizontal
        // system, so they are worked out again from the new one. Other fields keep theirs.
        for (uint32_t i = 0; i < bd->ncamps; i++)
            if (bd->Camp[i].TipusCampGeoTopo != 0)
                DonaUnitatsCampGeoTopo(bd->Camp[i].TipusCampGeoTopo, md->SistRefHoritzontal.unitats,
                                       bd->Camp[i].unitats, sizeof bd->Camp[i].unitats, 0);
    }
    AlliberaMetaDades(altre);
    return resultat;
}

int LlegeixSistRefTopologiaMD(METADADES_CAPA *md, const char *rel, uint32_t *mascara)
{
    if (!md || !rel || !mascara) return 0;
    const SIST_REF_HORITZONTAL &sr = md->SistRefHoritzontal;
    // Only a local system without an identifier is looked up elsewhere; a record that already
    // names its system is left alone.
    if (sr.HorizontalSystemDefinition != SIST_REF_LOCAL || !EsCadenaEnBlanc(sr.HorizontalSystemIdentifier)) return 0;
    uint8_t objectes = md->DescripcioGeneral.objects;
    if (objectes != 'A' && objectes != 'N') return 0;
    // For objects 'A' a parent of its own rules out the search; for 'N' it does not.
    if (objectes == 'A' && md->parentIdentifierFile[0]) return 0;
    size_t n = strlen(rel);
    // The last five characters, a letter and ".rel", are about to be replaced, so a shorter name
    // cannot be handled.
    if (n < 5)
    {
        ErrorIntern(__LINE__, MODUL);
        *mascara |= MD_LLEGIDA_SENSE_MEMORIA;
        return 1;
    }
    // For objects 'N' the "A.rel" sibling is tried before the "P.rel" one; for 'A' only "P.rel"
    // is.
    const char *sufixos[2] = {objectes == 'N' ? "A.rel" : "P.rel", objectes == 'N' ? "P.rel" : nullptr};
    for (const char *sufix : sufixos)
    {
        if (!sufix) break;
        // With objects 'N', "xarxaN.rel" loses "N.rel" and becomes "xarxaA.rel", then
        // "xarxaP.rel".
        std::string altre = std::string(rel, n - 5) + sufix;
        if (ComprovaAccesFitxer(altre.c_str(), 0) != 0) continue;
        char pare[MIDA_CAMI];
        LlegeixCadenaINI("METADADES", "parentIdentifierFile1", "", pare, sizeof pare, altre.c_str());
        // A sibling counts only when it names a ".rel" parent; otherwise the next suffix is tried.
        if (!EsNomRel(pare)) continue;
        // The first sibling with a parent ends the search, whether or not its reference system
        // could be copied.
        CopiaSistRefDeREL(altre.c_str(), md, true);
        break;
    }
    return 0;
}
