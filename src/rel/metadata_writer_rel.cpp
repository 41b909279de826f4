// The REL 4 writer: the sections of a record in their fixed order, the delegation to a donor
// file, and the reference system that a node or polygon layer keeps in its arcs' ".rel".
#include "rel/metadata_writer.h"

#include "docrel/documentary_database.h"
#include "docrel/identification_rel.h"
#include "docrel/lineage_rel.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_settings.h"
#include "rel/metadata_versions.h"
#include "rel/spatial_reference_sections.h"
#include "rel/rel_names.h"
#include "relformat/rel_versions.h"
#include "rel/table_rel1.h"
#include "rel/table_rel_separators.h"
#include "relformat/table_rel_keys.h"
#include "rel/table_rel_write.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The writer's steps in their order (the entry adds what the INI layer met on the way).
uint32_t EscriuMetaDadesRELPas(const char *rel, METADADES_CAPA *md, uint32_t flags);

const char SECCIO_VERSIO[] = "VERSIO";
const char SECCIO_DONANT[] = "DONA_METADADES";
const char SECCIO_METADADES[] = "METADADES";
const char SECCIO_IDENTIFICACIO[] = "IDENTIFICATION";
const char SECCIO_OVERVIEW[] = "OVERVIEW";
const char TIPUS_DONANT_PNT[] = "Tipus_BDPNT_f";
const char *const SUFIXOS_IDIOMA[] = {"_cat", "_spa", "_eng", "_alt"};
const uint8_t TIPUS_DONANT_TAULA_PNT = 1;
// A creation date with this mark is not stored: EscriuDelegacio deletes the CreationDate key
// instead of calling DesaDataCreacio.
const uint8_t MARCA_DATA_NO_DESADA = 7;

// Turns the INI layer's nonzero-for-success into a bool. The writers below rely on two
// conventions: a null value deletes the key, and a null key deletes the whole section.
bool Escriu(const char *seccio, const char *clau, const char *valor, const char *rel)
{
    return EscriuCadenaINI(seccio, clau, valor, rel) != 0;
}

// A refused key stops the writer: message 40, the mask with 0x100.
uint32_t FallaEscriptura(const char *rel, uint32_t mascara)
{
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
    return mascara | DESA_MD_ERROR_ESCRIPTURA;
}

// Flags of the table writers from those of the record writer.
uint32_t FlagsTaula(uint32_t flags, bool rel1)
{
    // The REL 1 choices are passed on only when rel1 is true. EscriuTaula passes false for the
    // ATTRIBUTE_DATA section of an 'I' record, so DESA_MD_NOMES_REL4 and DESA_MD_NOMES_DOC have no
    // effect there.
    uint32_t f = REL_TAULA_ESCRIVIBLE_COMPROVAT;
    if (rel1 && (flags & DESA_MD_NOMES_REL4)) f |= REL_TAULA_MAI_REL1;
    if (rel1 && (flags & DESA_MD_NOMES_DOC)) f |= REL_TAULA_SEMPRE_REL1;
    if (flags & DESA_MD_SUFIX_PRIMER) f |= REL_TAULA_SUFIX_PRIMER;
    if (flags & DESA_MD_DONANT_NO_ESCRIT) f |= REL_TAULA_NO_REESCRIU_REL_PROPI;
    return f;
}

// Writes the link to the donor into rel and, unless DESA_MD_DONANT_NO_ESCRIT is set, the record
// itself into the donor by calling EscriuMetaDadesREL again. The nested call carries
// DESA_MD_SENSE_DONANT, which keeps it from delegating once more and so ends the recursion. Only
// the table donor goes on to write the date, the table and the lineage in rel.
uint32_t EscriuDelegacio(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    uint32_t mascara = 0;
    const DONANT_MD *d = md->DonaMetaDades;
    if (!Escriu(SECCIO_DONANT, "NomFitxer", DonaCamiRelatiuMD(rel, d->NomFitxer).c_str(), rel))
        return FallaEscriptura(rel, mascara);
    if (d->TipusDonaMetaDades != TIPUS_DONANT_TAULA_PNT)
    {
        // Any type other than the table one is expressed by the absence of the key, so a value
        // from an earlier write has to go. In this case rel keeps nothing but the link, and the
        // result is that of the donor's write.
        if (!Escriu(SECCIO_DONANT, "TipusDonaMetaDades", nullptr, rel)) return FallaEscriptura(rel, mascara);
        if (flags & DESA_MD_DONANT_NO_ESCRIT) return mascara;
        return EscriuMetaDadesREL(d->NomFitxer, md, flags | DESA_MD_SENSE_DONANT);
    }
    if (!Escriu(SECCIO_DONANT, "TipusDonaMetaDades", TIPUS_DONANT_PNT, rel)) return FallaEscriptura(rel, mascara);
    if (!(flags & DESA_MD_DONANT_NO_ESCRIT))
    {
        // The donor file gets the whole record as a point layer of its table, without the table.
        const std::string donant = d->NomFitxer;
        // The level name is changed in the caller's record because the nested writer reads it from
        // there. Afterwards it is set to the fixed NOM_NIVELL_CAPA_FULL, not to a saved value, so
        // the record leaves this block with that level whatever it had before.
        md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL_PNT_DE_TAULA;
        // Errors of the donor are added to the mask but do not stop the writing of rel, which goes
        // on with the date, the table and the lineage.
        mascara |= EscriuMetaDadesREL(donant.c_str(), md, flags | DESA_MD_SENSE_TAULA | DESA_MD_SENSE_DONANT);
        md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL;
    }
    if (md->DescripcioGeneral.CreationDate.marca == MARCA_DATA_NO_DESADA)
    {
        if (!Escriu(SECCIO_OVERVIEW, "CreationDate", nullptr, rel)) return FallaEscriptura(rel, mascara);
    }
    else if (DesaDataCreacio(rel, md, 0) != 0)
        return FallaEscriptura(rel, mascara | DESA_MD_AVIS);
    if (EscriuTaulaAlREL(rel, &md->TaulaBD, FlagsTaula(flags, true), md) == -1)
        return FallaEscriptura(rel, mascara | DESA_MD_ERROR_TAULA);
    if (EscriuLlinatgeDonantREL(&md->Qualitat, SECCIO_LLINATGE_REL, SECCIO_LLINATGE_REL, rel, 6,
                                md->MetaMetaDades.MDIdiom.idioma, flags) != 0)
        return mascara | DESA_MD_ERROR_ESCRIPTURA; // message 40 already shown
    return mascara;
}

// Writes the keys of [METADADES] that tie the record to other files and to a documentary database.
// It returns the mask it was given, with the write error added on failure; the caller tests that
// bit to know whether to go on.
uint32_t EscriuMetaDadesPropies(const char *rel, METADADES_CAPA *md, uint32_t mascara)
{
    if (EsCadenaEnBlanc(md->parentIdentifierFile))
    {
        if (!Escriu(SECCIO_METADADES, "parentIdentifierFile1", nullptr, rel)) return FallaEscriptura(rel, mascara);
    }
    else if (!Escriu(SECCIO_METADADES, "parentIdentifierFile1",
                     DonaCamiRelatiuMD(rel, md->parentIdentifierFile).c_str(), rel))
        return FallaEscriptura(rel, mascara);
    // A record without an identifier gets one now, and it is kept in md, so writing the same
    // record again reuses it. The text is cut to the size of the field, and a null result leaves
    // it empty.
    if (EsCadenaEnBlanc(md->FileIdentifier))
    {
        const char *nou = CreaIdentificadorMD(rel);
        snprintf(md->FileIdentifier, sizeof md->FileIdentifier, "%s", nou ? nou : "");
    }
    if (!Escriu(SECCIO_METADADES, "FileIdentifier", md->FileIdentifier, rel)) return FallaEscriptura(rel, mascara);
    bool ok;
    // Name and identifier of the database go together: without a name both keys are deleted, so no
    // identifier is left pointing to a database that is no longer named.
    if (md->BD_Documental && !EsCadenaEnBlanc(md->BD_Documental))
        ok = Escriu(SECCIO_METADADES, "BD_Documental", md->BD_Documental, rel) &&
             Escriu(SECCIO_METADADES, "Id_BD_Documental",
                    EsCadenaEnBlanc(md->Id_BD_Documental) ? nullptr : md->Id_BD_Documental, rel);
    else
        ok = Escriu(SECCIO_METADADES, "BD_Documental", nullptr, rel) &&
             Escriu(SECCIO_METADADES, "Id_BD_Documental", nullptr, rel);
    if (!ok) return FallaEscriptura(rel, mascara);
    LlegeixDocumentBDDocumental(DOC_BD_COMPARA, md, 0);
    // The relative path is held in a local string because the pointer given to Escriu must stay
    // valid during the call; a blank path deletes the key.
    const std::string propi = EsCadenaEnBlanc(md->FitxerRELPropi) ? "" : DonaCamiRelatiuMD(rel, md->FitxerRELPropi);
    if (!Escriu(SECCIO_METADADES, "FitxerRELPropi", propi.empty() ? nullptr : propi.c_str(), rel))
        return FallaEscriptura(rel, mascara);
    return mascara;
}

// Works by deleting first and writing after: the code, its space and the titles of all suffixes
// go, then those the record has are written. A title whose language was removed from the record
// therefore does not survive from an earlier write.
uint32_t EscriuIdentificacio(const char *rel, METADADES_CAPA *md, uint32_t flags, uint32_t mascara)
{
    const IDENTIFICACIO_MD &id = md->Identificacio;
    bool ok = Escriu(SECCIO_IDENTIFICACIO, "code", nullptr, rel) &&
              Escriu(SECCIO_IDENTIFICACIO, "codeSpace", nullptr, rel) &&
              Escriu(SECCIO_IDENTIFICACIO, "code", id.codi.code, rel);
    // With a nonzero origen the deletion above stands and no codeSpace is stored.
    if (ok && !id.codi.origen) ok = Escriu(SECCIO_IDENTIFICACIO, "codeSpace", id.codi.codeSpace, rel);
    ok = ok && Escriu(SECCIO_IDENTIFICACIO, "DatasetTitle", nullptr, rel);
    // Once ok is false the && skips the remaining writes, so the first refused key ends the
    // sequence and the message is shown once, further down.
    for (const char *sufix : SUFIXOS_IDIOMA)
        ok = ok && Escriu(SECCIO_IDENTIFICACIO, ("DatasetTitle" + std::string(sufix)).c_str(), nullptr, rel);
    // Slots with a blank language code are skipped, not taken as the end of the list, so slots 0
    // and 2 are both written when slot 1 is blank.
    for (int k = 0; ok && k < N_SLOTS_IDIOMA_MD; k++)
    {
        if (EsCadenaEnBlanc(md->MetaMetaDades.MDIdiom.idioma[k].codi)) continue;
        const std::string clau = "DatasetTitle" + std::string(DonaSufixIdiomaMD(md, k, flags));
        // The marker stands in for the title text, which is then not written. Only slot 0 can
        // carry it; the other languages still store their own text.
        if (k == 0 && id.DocumentalDatasetTitle)
            ok = Escriu(SECCIO_IDENTIFICACIO, clau.c_str(), "#BD_DOCUMENTAL#", rel);
        else if (!EsCadenaEnBlanc(id.DatasetTitle[k]))
            ok = Escriu(SECCIO_IDENTIFICACIO, clau.c_str(), id.DatasetTitle[k], rel);
    }
    if (!ok) return FallaEscriptura(rel, mascara);
    // Its failure is already shown: the aggregations left unwritten stop the writer.
    if (EscriuAgregacionsREL(md, rel) != 0) return mascara | DESA_MD_ERROR_ESCRIPTURA;
    return mascara;
}

// Steps whose failure is already reported: 0 go on, else the mask to return.
uint32_t EscriuSistemesArcs(const char *rel_arcs, const METADADES_CAPA *md)
{
    // Arcs whose system could not be written, to the model or back to the disk, are said so.
    if (EscriuSistemesReferenciaMD(rel_arcs, md, 0) != 0 || DesaEscripturesIOblidaFitxerINI(rel_arcs) != 0)
        MostraErrorMissatge(msg_general::No_actualitzar_sist_ref_arcs);
    // A failure on the arcs is only shown. The result stays 0 and the callers' mask does not
    // change, so the node or polygon record goes on being written.
    return 0;
}

// Chooses which file receives the reference system. A record with its own REL file writes none;
// 'N' and 'P' records outside a geodatabase layer send it to the ".rel" of their arcs, and only if
// DESA_MD_SIST_REF_ARCS asks for it; the others write it in rel.
uint32_t EscriuSistemesReferencia(const char *rel, const METADADES_CAPA *md, bool capa_bd, uint32_t flags,
                                  uint32_t mascara)
{
    if (!EsCadenaEnBlanc(md->FitxerRELPropi)) return mascara;
    const uint8_t objects = md->DescripcioGeneral.objects;
    const char *arc_source = md->DescripcioGeneral.AspectesTecnics.ArcSource;
    if (!capa_bd && objects == 'N')
    {
        const size_t n = strlen(rel), n_sufix = strlen(SUFIX_REL_NOD);
        // The length is compared before the suffix because rel + n - n_sufix would point before
        // the start of a shorter name. The strict comparison also rejects a name that is nothing
        // but the suffix.
        if ((flags & DESA_MD_SIST_REF_ARCS) && n > n_sufix && KxIgualsSenseCas1252(rel + n - n_sufix, SUFIX_REL_NOD))
        {
            std::string arcs(rel, n - n_sufix);
            arcs += SUFIX_REL_ARC;
            EscriuSistemesArcs(arcs.c_str(), md);
        }
        return mascara;
    }
    if (!capa_bd && objects == 'P')
    {
        if ((flags & DESA_MD_SIST_REF_ARCS) && !EsCadenaEnBlanc(arc_source))
        {
            char ext[MIDA_CAMI];
            DonaExtensio(ext, sizeof ext, arc_source);
            // Accepts the extension with or without its dot: ".arc" and "arc" both compare as
            // "arc".
            const char *e = ext[0] == '.' ? ext + 1 : ext;
            // The arcs' ".rel" is touched only if ArcSource has the arc extension and passes the
            // access check; otherwise nothing is written and it does not count as an error.
            if (KxIgualsSenseCas1252(e, "arc") && ComprovaAccesFitxer(arc_source, 0) == 0)
            {
                const char *nom = DonaNomFitxerRel(arc_source, nullptr, true);
                if (nom && nom[0])
                {
                    // Copied so that the calls below do not depend on how long the returned
                    // pointer stays valid.
                    const std::string arcs = nom;
                    EscriuSistemesArcs(arcs.c_str(), md);
                }
            }
        }
        return mascara;
    }
    if (EscriuSistemesReferenciaMD(rel, md, ESCRIU_SIST_REF_MD_SENSE_COMPROVAR) != 0)
        return FallaEscriptura(rel, mascara);
    return mascara;
}

// Writes the table of the record, if there is one to write: an 'I' record uses the ATTRIBUTE_DATA
// section, the others go through EscriuTaulaAlREL. A failure adds both the table bit and the write
// bit, and the latter is what stops the caller.
uint32_t EscriuTaula(const char *rel, METADADES_CAPA *md, uint32_t flags, uint32_t mascara)
{
    if ((flags & DESA_MD_SENSE_TAULA) || md->TaulaBD.tipus == TAULA_BD_BUIDA || !md->TaulaBD.taula)
        return mascara;
    if (md->DescripcioGeneral.objects == 'I')
    {
        // This writer reports failure with 0, while EscriuTaulaAlREL below reports it with -1; the
        // two tests are not interchangeable.
        if (EscriuSeccioTaulaREL("ATTRIBUTE_DATA", &md->TaulaBD, rel, md, FlagsTaula(flags, false)) == 0)
            return FallaEscriptura(rel, mascara | DESA_MD_ERROR_TAULA);
    }
    else
    {
        uint32_t f = FlagsTaula(flags, true);
        if (md->hierarchyLevel == NIVELL_JERARQUIC_SERIE && md->hierarchyLevelName == NOM_NIVELL_SERIE)
            f |= REL_TAULA_DESCRIU_ESTRUCTURA;
        if (EscriuTaulaAlREL(rel, &md->TaulaBD, f, md) == -1)
            return FallaEscriptura(rel, mascara | DESA_MD_ERROR_TAULA);
    }
    // When the record has no REL file of its own and its table is marked as not written to the
    // REL, the version in [VERSIO] is set to 4, 3, 0, replacing what EscriuVersMetaDades put there
    // at the start.
    if (EsCadenaEnBlanc(md->FitxerRELPropi) && md->TaulaBD.NoEscriureAlREL)
    {
        const VERSIO_REL versio = {4, 3, 0};
        if (!EscriuVersSubVersVariant(rel, SECCIO_VERSIO, "", &versio))
            return FallaEscriptura(rel, mascara | DESA_MD_ERROR_TAULA);
    }
    return mascara;
}

// Empty sections go, the file is written with [VERSIO] in front and forgotten by the cache.
uint32_t Acaba(const char *rel, uint32_t mascara)
{
    // Deletions made by the earlier steps can leave sections without keys, so this has to run
    // before the first write to disk.
    EsborraSeccionsBuidesINI(rel);
    // A write-back that fails (a full disk) is a failed write, and nothing of it stays cached.
    if (DesaEscripturesIOblidaFitxerINI(rel) != 0)
    {
        OblidaFitxerINI(rel);
        return mascara | DESA_MD_ERROR_ESCRIPTURA;
    }
    size_t n = 0;
    // The cache forgot the file just above, so the order of the sections is read from what was
    // really written. An empty list counts as already in order; a null list with a nonzero count
    // does not, and leads to the move.
    char **seccions = DonaSeccionsINI(rel, &n);
    const bool versio_primer = n == 0 || (seccions && strcmp(seccions[0], SECCIO_VERSIO) == 0);
    AlliberaSeccionsINI(seccions);
    // Written back whole, or the record is not written: a model left cached would be written later
    // over whatever the file then holds.
    const uint64_t sense_memoria = DonaFalladesMemoria();
    if (DesaEscripturesIOblidaFitxerINI(rel) != 0)
    {
        OblidaFitxerINI(rel);
        return mascara | DESA_MD_ERROR_ESCRIPTURA | (DonaFalladesMemoria() != sense_memoria ? DESA_MD_SENSE_MEMORIA : 0);
    }
    // The move is done after the file has been written and forgotten by the cache, so no cached
    // copy is left to overwrite the new order. Its failure adds the write bit without a message.
    if (!versio_primer && MouVersioAlPrincipiREL(rel) != 0) mascara |= DESA_MD_ERROR_ESCRIPTURA;
    return mascara;
}
} // namespace

// Returns 0 on success. A null quality gives 1, which the record writer treats as a refused write.
int EscriuQualitatLlinatgeREL(const QUALITAT_MD *qualitat, const char *rel, const SLOT_IDIOMA_MD *idiomes,
                              int sufix_primer)
{
    if (!qualitat) return 1;
    return EscriuLlinatgeREL(&qualitat->llinatge, rel, idiomes, sufix_primer ? LLINATGE_REL_SUFIX_PRIMER : 0);
}

// Same lineage as EscriuQualitatLlinatgeREL, but written in the section the caller names, and with
// the suffix option taken from the record writer's flags.
int EscriuLlinatgeDonantREL(const QUALITAT_MD *qualitat, const char *seccio, const char *base, const char *rel,
                            uint8_t rol_defecte, const SLOT_IDIOMA_MD *idiomes, uint32_t flags)
{
    (void)base;
    (void)rol_defecte;
    if (!qualitat) return 1;
    return EscriuLlinatgeSeccioREL(&qualitat->llinatge, seccio, rel, idiomes,
                                   (flags & DESA_MD_SUFIX_PRIMER) ? LLINATGE_REL_SUFIX_PRIMER : 0);
}

// Entry of the writer, also used by EscriuDelegacio for the donor file. It compares the failure
// counters before and after the steps, so a lack of memory inside a nested donor write is reported
// by the outer call too. A null argument gives DESA_MD_ERROR_INTERN before any file is touched.
uint32_t EscriuMetaDadesREL(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    if (!rel || !md) return DESA_MD_ERROR_INTERN;
    // A read that ran out of memory answered with its default: what was written on it may lack
    // deletions, so the write reports the lack of memory; so does a table writer that ran out.
    const uint64_t fallades = DonaFalladesINI(), fallades_taules = DonaFalladesMemoria();
    uint32_t mascara = EscriuMetaDadesRELPas(rel, md, flags);
    if (DonaFalladesINI() != fallades || DonaFalladesMemoria() != fallades_taules)
        mascara |= DESA_MD_SENSE_MEMORIA;
    return mascara;
}

namespace
{
// Runs the sections in order and threads one mask through them. DESA_MD_ERROR_ESCRIPTURA ends the
// run before Acaba, whereas DESA_MD_AVIS is only collected and the writing goes on.
uint32_t EscriuMetaDadesRELPas(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    uint32_t mascara = 0;
    if (!EscriuVersMetaDades(rel)) return FallaEscriptura(rel, mascara);
    // The level, the level name and both pointers are needed. The value then makes the technical
    // aspects skip their branches by object type, and makes the reference system go to rel even
    // for 'N' and 'P'.
    const bool capa_bd = md->hierarchyLevel == NIVELL_JERARQUIC_CAPA &&
                         md->hierarchyLevelName == NOM_NIVELL_CAPA_FULL_DE_GEODATABASE && md->CapaBD &&
                         md->CapaBD->capa;
    if (md->DonaMetaDades && !(flags & DESA_MD_SENSE_DONANT)) return EscriuDelegacio(rel, md, flags);
    // A record that does not delegate must not keep an old link. In the nested call for a donor
    // this also removes any link the donor had, so the donor holds its record itself.
    if (!Escriu(SECCIO_DONANT, nullptr, nullptr, rel)) return FallaEscriptura(rel, mascara);

    if (EscriuMetaMetaDadesREL(rel, md, flags) != 0) mascara |= DESA_MD_AVIS;
    if (EscriuNivellJerarquicREL(rel, md) != 0) return FallaEscriptura(rel, mascara);
    mascara = EscriuMetaDadesPropies(rel, md, mascara);
    if (mascara & DESA_MD_ERROR_ESCRIPTURA) return mascara;
    mascara = EscriuIdentificacio(rel, md, flags, mascara);
    if (mascara & DESA_MD_ERROR_ESCRIPTURA) return mascara;

    if ((md->hierarchyLevel == NIVELL_JERARQUIC_SERIE && md->hierarchyLevelName == NOM_NIVELL_SERIE) || capa_bd)
    {
        // The one-character code becomes a string, 'P' giving "P"; a zero code gives an empty
        // string and deletes the key.
        char objects[2] = {static_cast<char>(md->DescripcioGeneral.objects), '\0'};
        if (!Escriu(SECCIO_OVERVIEW, "objects", objects[0] ? objects : nullptr, rel))
            return FallaEscriptura(rel, mascara);
    }
    // This step sets its own bits through the pointer and has already shown its message, so
    // FallaEscriptura is not called here: it would show the message twice.
    if (EscriuAspectesTecnicsREL(rel, md, capa_bd, flags, &mascara) != 0) return mascara;

    mascara = EscriuSistemesReferencia(rel, md, capa_bd, flags, mascara);
    if (mascara & DESA_MD_ERROR_ESCRIPTURA) return mascara;
    if (EscriuQualitatLlinatgeREL(&md->Qualitat, rel, md->MetaMetaDades.MDIdiom.idioma,
                                  (flags & DESA_MD_SUFIX_PRIMER) ? 1 : 0) != 0)
        return FallaEscriptura(rel, mascara);
    if (EscriuAmbitREL(rel, md) != 0) return FallaEscriptura(rel, mascara);
    // A write error of the second level does not prevent the table from being written; its bit is
    // tested after EscriuTaula and then keeps Acaba from running.
    if (!(flags & DESA_MD_SENSE_NIVELL2)) mascara |= DesaMetaDadesNivell2(rel, md, flags);
    mascara = EscriuTaula(rel, md, flags, mascara);
    if (mascara & DESA_MD_ERROR_ESCRIPTURA) return mascara;
    return Acaba(rel, mascara);
}
} // namespace
