// The release of a metadata record and of each of its sub-records: every text and list is left
// empty, so that releasing twice does no harm.
#include "rel/metadata_record.h"

#include "dbf/dbf_descriptors.h"
#include "general/arrays.h"
#include "general/growable_array.h"
#include "refsys/refsys_object.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Takes the address of the pointer so that it can be set null: a second call then frees null,
// which does nothing.
void AlliberaText(char **text)
{
    free(*text);
    *text = nullptr;
}

// Frees the array alone. Whatever its elements own must be released first, because they can no
// longer be reached afterwards.
template <typename T> void AlliberaBloc(T **array, uint32_t *n)
{
    free(*array);
    *array = nullptr;
    *n = 0;
}

// Releases each multilingual text and then the array that holds them. A null array is skipped
// whatever its count says, and the count ends at 0.
void AlliberaCadenes(CADENA_MULTIIDIOMA **cadenes, uint32_t *n)
{
    for (uint32_t i = 0; *cadenes && i < *n; i++)
        AlliberaCadenaMultiidioma(&(*cadenes)[i]);
    AlliberaBloc(cadenes, n);
}

// HTML and XML exports hold the same two members under their own names.
template <typename E>
void AlliberaExportacio(E *exportacio, char *E::*plantilla, CADENA_MULTIIDIOMA E::*fitxer)
{
    // The members arrive as pointers to members, so one body serves both export types; the export
    // itself sits inside the metadata block and is not freed.
    if (!exportacio) return;
    AlliberaText(&(exportacio->*plantilla));
    AlliberaCadenaMultiidioma(&(exportacio->*fitxer));
}
} // namespace

void AlliberaCadenaMultiidiomaMD(CADENA_MULTIIDIOMA *cadena)
{
    AlliberaCadenaMultiidioma(cadena);
}

// Empties the holder but does not free it; that is left to the caller, as BuidaMetaDades does. The
// kind decides which type the untyped descriptor is cast to, so both fields must agree.
void AlliberaCapaBDMD(CAPA_BD_MD *capa_bd)
{
    if (!capa_bd || !capa_bd->capa) return;
    if (capa_bd->tipus == CAPA_BD_MD_SDE)
    {
        auto *sde = static_cast<CAPA_SDE *>(capa_bd->capa);
        // Only a connected descriptor holds a use of the pool: an unconnected copy took none.
        if (sde->Connexio.Connexio) AlliberaConnexioPoolSDE(&sde->Connexio);
        // Closing comes after the pool connection is given back, because that step still reads the
        // descriptor's connection, and before the free.
        TancaCapaSDE(sde);
        free(sde);
    }
    else if (capa_bd->tipus == CAPA_BD_MD_SDO)
    {
        auto *sdo = static_cast<CAPA_SDO *>(capa_bd->capa);
        TancaCapaSDO(sdo);
        free(sdo);
    }
    else
        return; // a holder of no known kind is not touched
    // Reached only for the two known kinds; with the descriptor null, a second call returns at the
    // first test.
    capa_bd->capa = nullptr;
    capa_bd->tipus = 0;
}

// Callable by itself to drop the keyword-type table and its loaded columns while the keywords
// stay.
void AlliberaTaulaTipusParaulesClau(IDENTIFICACIO_MD *identificacio)
{
    if (!identificacio) return;
    AlliberaBDXP(identificacio->TaulaTipusParaulesClau);
    identificacio->TaulaTipusParaulesClau = nullptr;
    if (identificacio->ColumnesTipusCarregades)
    {
        AlliberaMatriu2D(identificacio->ColumnesTipusCarregades);
        identificacio->ColumnesTipusCarregades = nullptr;
    }
}

void AlliberaIdentificacioMD(IDENTIFICACIO_MD *id)
{
    if (!id) return;
    id->codi.code[0] = id->codi.codeSpace[0] = '\0';
    for (char *titol : id->DatasetTitle)
        titol[0] = '\0';
    id->codi.origen = 0;
    AlliberaBloc(&id->AlternateTitle, &id->nAlternateTitle);
    AlliberaBloc(&id->language, &id->nLanguage);
    // A keyword keeps its texts in fixed arrays inside the element, so no release per keyword is
    // needed; the reserved capacity goes along with the count.
    AlliberaVector(id->ParaulesClau, id->n_keywords, id->nParaulesClauReservades);
    AlliberaTaulaTipusParaulesClau(id);
    // Aggregation entries also hold only fixed arrays and plain values, so freeing the block is
    // enough.
    AlliberaBloc(&id->Agregacions, &id->nAgregacions);
}

void AlliberaPlataformaDeAspectesMD(ASPECTES_TECNICS_MD *aspectes)
{
    if (aspectes) AlliberaPlataformaInstrumentMD(&aspectes->PlataformaInstrument);
}

// Releases what the technical aspects own and leaves plain numbers such as columns, rows and cell
// sizes as they were.
void AlliberaAspectesTecnicsMD(ASPECTES_TECNICS_MD *at)
{
    if (!at) return;
    AlliberaCadenaMultiidioma(&at->DescMidaUsuari);
    AlliberaText(&at->UbicacioAlternativa);
    AlliberaText(&at->BaseAlternativa);
    // One block of fixed-size paths, not an array of separately allocated texts, so a single free
    // releases them all.
    AlliberaBloc(&at->Ciclat, &at->nCiclat);
    at->ArcSource[0] = '\0';
    AlliberaCadenaMultiidioma(&at->comment);
    AlliberaPlataformaDeAspectesMD(at);
}

// Releases the members only. The structure is a separate allocation that
// AlliberaDescripcioGeneralMD frees afterwards.
void AlliberaMantenimentContingut(MANTENIMENT_CONTINGUT *manteniment)
{
    if (!manteniment) return;
    manteniment->ContentMaintenanceCode = 0;
    free(manteniment->ContentMaintenancePeriode);
    manteniment->ContentMaintenancePeriode = nullptr;
    AlliberaCadenaMultiidioma(&manteniment->ContentMaintenance);
}

void AlliberaLimitacionsUsMD(RESTRICCIO_MD *restriccio)
{
    if (restriccio) AlliberaCadenes(&restriccio->useLimitation, &restriccio->nUseLimitation);
}

void AlliberaRestriccioLegalMD(RESTRICCIO_LEGAL_MD *legal)
{
    if (legal) AlliberaCadenes(&legal->otherConstraints, &legal->nOtherConstraints);
}

// Works on an element of the Constraints array, so the constraint itself is not freed here; the
// array goes later as one block.
void AlliberaRestriccioMD(RESTRICCIO_MD *restriccio)
{
    if (!restriccio) return;
    AlliberaLimitacionsUsMD(restriccio);
    // A legal record is owned whatever the kind says, so it never outlives its constraint.
    if (restriccio->RestriccioLegal)
    {
        // The list of other constraints hangs from the legal record, so it goes before the record
        // that points to it.
        AlliberaRestriccioLegalMD(restriccio->RestriccioLegal);
        free(restriccio->RestriccioLegal);
        restriccio->RestriccioLegal = nullptr;
    }
    restriccio->origen = 0;
}

void AlliberaDescripcioGeneralMD(DESCRIPCIO_GENERAL_MD *dg)
{
    if (!dg) return;
    AlliberaAspectesTecnicsMD(&dg->AspectesTecnics);
    AlliberaCadenaMultiidioma(&dg->summary);
    dg->DocumentalSummary = 0;
    AlliberaCadenaMultiidioma(&dg->purpose);
    AlliberaLlistaResponsables(&dg->Organismes, &dg->nOrganismes);
    // Each constraint owns lists and perhaps a legal record, so this loop must run before the
    // array is freed below.
    for (uint32_t i = 0; dg->Constraints && i < dg->nConstraints; i++)
        AlliberaRestriccioMD(&dg->Constraints[i]);
    AlliberaBloc(&dg->Constraints, &dg->nConstraints);
    AlliberaBloc(&dg->ActualizationDate, &dg->nActualizationDate);
    if (dg->ContentMaintenance)
    {
        // Two steps: first the period and the text it owns, then the structure, whose pointer is
        // set null so that the next release skips it.
        AlliberaMantenimentContingut(dg->ContentMaintenance);
        free(dg->ContentMaintenance);
        dg->ContentMaintenance = nullptr;
    }
}

void AlliberaSistRefHoritzontalMD(SIST_REF_HORITZONTAL *s)
{
    if (!s) return;
    s->HorizontalSystemIdentifier[0] = '\0';
    s->ResolutionUnits[0] = '\0';
    // The units end empty, unlike those of a new record, which hold "?".
    s->unitats[0] = '\0';
    s->unitatsY[0] = '\0';
    s->resolution = s->ResolutionY = 0;
    s->EquivalentScaleDenominator = 0;
    // Back to the initial value of InicialitzaMetaDades; as a factor, 1.0 changes nothing while 0
    // would wipe out what it multiplies.
    s->FactorDistorsio = 1.0;
    // The object is built on demand, so the pointer may well be null here; it is cleared next so
    // that no released object stays reachable.
    AlliberaSistemaReferencia(s->SistemaReferencia);
    s->SistemaReferencia = nullptr;
    AlliberaArbreQualitat(&s->qualitat);
}

void AlliberaSistRefVerticalMD(SIST_REF_VERTICAL *s)
{
    if (!s) return;
    s->unitats[0] = '\0';
    AlliberaArbreQualitat(&s->qualitat);
}

void AlliberaSistRefsMD(METADADES_CAPA *md)
{
    if (!md) return;
    AlliberaSistRefHoritzontalMD(&md->SistRefHoritzontal);
    AlliberaSistRefVerticalMD(&md->SistRefVertical);
}

void AlliberaExportacioHTMMD(EXPORTACIO_HTM_MD *exportacio)
{
    AlliberaExportacio(exportacio, &EXPORTACIO_HTM_MD::PlantillaHTM, &EXPORTACIO_HTM_MD::FitxerHTM);
}

void AlliberaExportacioXMLMD(EXPORTACIO_XML_MD *exportacio)
{
    AlliberaExportacio(exportacio, &EXPORTACIO_XML_MD::PlantillaXML, &EXPORTACIO_XML_MD::FitxerXML);
}

void AlliberaMetaMetaDadesMD(METAMETADADES_MD *mm)
{
    if (!mm) return;
    // Taken by reference, so that the pointers set null are those of the record and not of a copy.
    for (EXPORTACIO_HTM_MD &e : mm->ExportacioHTM)
        AlliberaExportacioHTMMD(&e);
    for (EXPORTACIO_XML_MD &e : mm->ExportacioXML)
        AlliberaExportacioXMLMD(&e);
    AlliberaBloc(&mm->language, &mm->nLanguage);
    AlliberaLlistaResponsables(&mm->Organismes, &mm->nOrganismes);
}

// Works from the inside out: first what each order process, transfer option and format owns, then
// the three arrays. The distributor itself is an element of its owner's array and is not freed.
void AlliberaDistribuidorMD(DISTRIBUIDOR_MD *d)
{
    if (!d) return;
    AlliberaResponsable(&d->distribuidor);
    for (uint32_t i = 0; d->OrderProcess && i < d->nOrderProcess; i++)
    {
        PROCES_COMANDA_MD &p = d->OrderProcess[i];
        AlliberaCadenaMultiidioma(&p.fees);
        AlliberaCadenaMultiidioma(&p.orderingInstructions);
        AlliberaCadenaMultiidioma(&p.turnaround);
    }
    for (uint32_t i = 0; d->TransferOptions && i < d->nTransferOptions; i++)
    {
        OPCIO_TRANSFERENCIA_MD &o = d->TransferOptions[i];
        AlliberaCadenaMultiidioma(&o.unitsOfDistribution);
        // Of each online resource only the description is released separately; the resources then
        // go as one block.
        for (uint32_t j = 0; o.onlineResource && j < o.nOnlineResource; j++)
            AlliberaText(&o.onlineResource[j].description);
        AlliberaBloc(&o.onlineResource, &o.nOnlineResource);
        // The medium is optional and allocated by itself, so its note, the structure and the
        // pointer are handled one after another.
        if (o.medium)
        {
            AlliberaCadenaMultiidioma(&o.medium->mediumNote);
            free(o.medium);
            o.medium = nullptr;
        }
    }
    for (uint32_t i = 0; d->Formats && i < d->nFormats; i++)
    {
        FORMAT_DISTRIBUCIO_MD &f = d->Formats[i];
        AlliberaCadenaMultiidioma(&f.name);
        AlliberaCadenaMultiidioma(&f.normaFormat);
        AlliberaText(&f.version);
        AlliberaText(&f.amendmentNumber);
        AlliberaText(&f.fileDecompressionTechnique);
    }
    // The arrays are freed only now because the loops above reach the owned texts through them.
    AlliberaBloc(&d->OrderProcess, &d->nOrderProcess);
    AlliberaBloc(&d->TransferOptions, &d->nTransferOptions);
    AlliberaBloc(&d->Formats, &d->nFormats);
    d->origen = 0;
}

void AlliberaDistribuidorsMD(DISTRIBUIDOR_MD **distribuidors, uint32_t *n)
{
    if (!distribuidors || !n) return;
    // Both the array and its count are passed by address, so the owner ends with null and 0 and
    // can release again.
    for (uint32_t i = 0; *distribuidors && i < *n; i++)
        AlliberaDistribuidorMD(&(*distribuidors)[i]);
    AlliberaBloc(distribuidors, n);
}

void AlliberaMetaDadesPares(METADADES_CAPA *pares, char (*noms)[MIDA_CAMI], bool buida_noms)
{
    if (!pares || !noms) return;
    for (int i = 0; i < N_PARES_MD; i++)
    {
        // The name alone tells whether a slot is in use, so a parent record that has been filled
        // must have its name set, or its contents are passed over here.
        if (!noms[i][0]) continue;
        // The option stops the recursion at one level, since parent records have no parents of
        // their own.
        BuidaMetaDades(&pares[i], BUIDA_MD_SENSE_PARES);
        // When the names are kept, the emptied slots still count as in use.
        if (buida_noms) noms[i][0] = '\0';
    }
}

void AlliberaParesMD(METADADES_CAPA **pares, char (**noms)[MIDA_CAMI], uint32_t)
{
    if (!pares || !noms) return;
    // Must come before both frees: it reads the names to find the slots in use and releases what
    // those records own. If the arrays were never reserved it does nothing, and freeing null is
    // harmless.
    AlliberaMetaDadesPares(*pares, *noms, true);
    free(*pares);
    *pares = nullptr;
    free(*noms);
    *noms = nullptr;
}

// Empties the record without freeing it, which suits both parent records, elements of one array,
// and a record about to be freed by AlliberaMetaDades.
void BuidaMetaDades(METADADES_CAPA *md, uint32_t opcions)
{
    if (!md) return;
    if (md->CapaBD)
    {
        AlliberaCapaBDMD(md->CapaBD);
        // AlliberaCapaBDMD releases only the descriptor, so the holder is freed here, after it.
        free(md->CapaBD);
        md->CapaBD = nullptr;
    }
    md->FileIdentifier[0] = '\0';
    AlliberaText(&md->BD_Documental);
    md->Id_BD_Documental[0] = '\0';
    md->parentFileIdentifier[0] = md->parentCode[0] = md->parentCodeSpace[0] = '\0';
    md->ReservatPares = 0;
    md->parentIdentifierFile[0] = '\0';
    // The donor entry holds a fixed path and a byte, so a plain free is enough, also when there is
    // none.
    free(md->DonaMetaDades);
    md->DonaMetaDades = nullptr;
    AlliberaIdentificacioMD(&md->Identificacio);
    AlliberaDescripcioGeneralMD(&md->DescripcioGeneral);
    AlliberaSistRefsMD(md);
    AlliberaAmbit(&md->Ambit);
    AlliberaTaulaBD(&md->TaulaBD);
    AlliberaQualitatMD(&md->Qualitat);
    AlliberaMetaMetaDadesMD(&md->MetaMetaDades);
    AlliberaDistribuidorsMD(&md->Distribuidors, &md->nDistribuidors);
    // Without the option the parents go too: their contents, both arrays and both pointers.
    if (!(opcions & BUIDA_MD_SENSE_PARES)) AlliberaParesMD(&md->MetaDadesPares, &md->NomsRelPares, 0);
}

void AlliberaMetaDades(METADADES_CAPA *md)
{
    if (!md) return;
    // Options 0 include the parents; this must precede the free, which would otherwise lose every
    // block the record points to.
    BuidaMetaDades(md, 0);
    free(md);
}
