/*
 * Turns the parsed old documentation of a vector layer into a new metadata record.
 * CreaMDVectorDesDeDoc drives everything: title, dates and identifier come first, then the
 * reference system, the comments and the paths of related files. The extent goes last, into the
 * record itself or, for an ASCII layer, into a single band that describes its identifiers. The
 * reference system must be filled before the band, which takes its units from there. The helpers
 * attach what they allocate to the record, so releasing the record is the one cleanup after a
 * failure.
 */
#include "docrel/vector_doc_metadata.h"

#include "docrel/doc_comments_lineage.h"
#include "docrel/doc_to_metadata.h"
#include "docrel/vector_doc.h"
#include "general/file_dates.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Identifier types of an ASCII vector layer: IdType and band type code.
constexpr struct
{
    int16_t id_type;
    int8_t codi;
} TIPUS_IDENTIFICADORS_VEC[] = {{0, 127}, {2, 30}, {4, 40}};
// Used, after a message, for an IdType that the table does not hold.
constexpr int8_t CODI_IDENTIFICADORS_VEC_DEFECTE = 127;

// The extension carries its point. Null means that the letter names no description file of its
// own, and the caller then identifies the record by the data file.
const char *ExtensioDocDeTipus(char tipus)
{
    switch (tipus)
    {
    case 'T':
        return ".dvt";
    case 'A':
        return ".dva";
    case 'N':
        return ".dvn";
    case 'P':
        return ".dvp";
    default:
        return nullptr;
    }
}

// The texts are compared whole and with case: "arc" and "line" both give 'A', while "Arc" gives 0,
// which the caller reports.
char LletraDeTipusObjecte(const char *text)
{
    if (strcmp(text, "point") == 0) return 'T';
    if (strcmp(text, "node") == 0) return 'N';
    if (strcmp(text, "arc") == 0 || strcmp(text, "line") == 0) return 'A';
    if (strcmp(text, "polygon") == 0) return 'P';
    return 0;
}

// The name with the extension when it has none, resolved against the data file's folder and
// made absolute, into `desti` (MIDA_CAMI bytes).
void CompletaCamiFitxer(char *desti, const char *nom, const char *extensio, const char *carpeta)
{
    char cami[MIDA_CAMI + 8];
    // The name is cut short of the buffer to leave room for the extension that may be added.
    CopiaCadenaLimitada(cami, nom, MIDA_CAMI - 5);
    AfegeixExtensioSiCal(cami, extensio);
    if (carpeta)
    {
        // The resolved path may be `cami` itself, which needs no copy; memmove also stays correct
        // if it lies inside that buffer.
        char *resolt = ResolCamiRelatiu(carpeta, cami, true);
        if (resolt && resolt != cami) memmove(cami, resolt, strlen(resolt) + 1);
    }
    // When no absolute path can be made, the path reached so far is kept.
    if (!DonaCamiAbsolut(desti, cami)) CopiaCadenaLimitada(desti, cami, MIDA_CAMI);
}

// The resolution and the positional accuracy of the one band of an ASCII layer. 0, or 1 out of
// memory (after message 264).
int OmpleResolucioBanda(BANDA_RASTER *banda, const DOC_VECTOR *doc, const METADADES_CAPA *md)
{
    const SIST_REF_HORITZONTAL &sist = md->SistRefHoritzontal;
    // With this system definition neither resolution nor accuracy is filled in, and that counts as
    // success.
    if (sist.HorizontalSystemDefinition == SIST_REF_GRAFIC) return 0;
    double resolucio = 0;
    char c = doc->resolution[0];
    // Only a text that starts like an unsigned number is parsed: "12.5" is tried, while "-5",
    // "unknown" or an empty text ends as resolution 0 with no units.
    if ((c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '+')
    {
        const char *normalitzat = CompletaXifresSignificatives(doc->resolution);
        if (!normalitzat || sscanf(normalitzat, "%lf", &resolucio) != 1) resolucio = 0;
    }
    if (resolucio > 0)
    {
        banda->resolution = banda->ResolutionY = resolucio;
        CopiaCadenaLimitada(banda->ResolutionUnits, sist.unitats, sizeof banda->ResolutionUnits);
    }
    else
    {
        banda->resolution = banda->ResolutionY = 0;
        banda->ResolutionUnits[0] = '\0';
    }
    // The accuracy is added even when the resolution is unknown.
    return AfegeixPrecisioPosicional(&banda->QualitatHoritzontal, doc->posn_error, sist.unitats);
}

// The identifiers of an ASCII layer as a band set of one band. 0, or 1 out of memory (after
// message 264).
int DescriuIdentificadorsComBanda(METADADES_CAPA *md, const DOC_VECTOR *doc, const char *cami)
{
    // Nothing is released here on failure: what already hangs from `md` goes when the caller
    // releases the record.
    CONJUNT_BANDES *conjunt = CreaTaulaBDBandes(&md->TaulaBD);
    if (!conjunt) return 1;
    conjunt->bandes = CreaBandes(1);
    if (!conjunt->bandes) return 1;
    // The count is set only once the array exists, so the record does not announce a band it
    // lacks.
    conjunt->n_bandes = 1;
    BANDA_RASTER *banda = &conjunt->bandes[0];
    char id[16];
    snprintf(id, sizeof id, "%d", 1);
    // Index and field name are both "1", but as separate copies, each with its own allocation.
    banda->index = strdup(id);
    banda->NomCamp = strdup(id);
    if (!banda->index || !banda->NomCamp || (cami && !(banda->NomFitxer = strdup(cami))))
    {
        MostraSenseMemoria();
        return 1;
    }

    int8_t codi = CODI_IDENTIFICADORS_VEC_DEFECTE;
    bool conegut = false;
    // An id_type_code of 2 gives code 30; a code of 3 is not in the table, so the default 127
    // stays and the message below is shown without stopping the work.
    for (const auto &t : TIPUS_IDENTIFICADORS_VEC)
        if (t.id_type == doc->id_type_code)
        {
            codi = t.codi;
            conegut = true;
        }
    if (!conegut) MostraErrorMissatge(msg_general::Parametre_s_incorrecte, "IdType");
    DonaTipusDadaDeCodi(&banda->TipusCompressio, codi);

    if (OmpleResolucioBanda(banda, doc, md)) return 1;
    banda->ambit.EXTENT.MinX = doc->min_X;
    banda->ambit.EXTENT.MaxX = doc->max_X;
    banda->ambit.EXTENT.MinY = doc->min_Y;
    banda->ambit.EXTENT.MaxY = doc->max_Y;
    // Runs last, when the band already has its type, resolution and extent.
    ActualitzaMDDesDeBandes(md);
    return 0;
}
} // namespace

char DonaLletraObjectesDeSufixRel(char sufix)
{
    switch (sufix)
    {
    case 'J':
    case 'G':
    case '2':
    case 'C':
    case 'S':
    case 'B':
    case 'W':
    case 'F':
        return 'I';
    // 'V' alone does not tell the kind of object; CreaMDVectorDesDeDoc reads it from the
    // documentation's object type.
    case 'V':
        return 0;
    default:
        return sufix;
    }
}

METADADES_CAPA *CreaMDVectorDesDeDoc(const DOC_VECTOR *doc, char tipus, const char *cami, const char *separador,
                                     const char *organitzacio, uint32_t flags)
{
    if (!doc) return nullptr;
    METADADES_CAPA *md = CreaMetaDades();
    if (!md) return nullptr;
    if (tipus == 'I')
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        AlliberaMetaDades(md);
        return nullptr;
    }
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], doc->file_title, sizeof md->Identificacio.DatasetTitle[0]);

    const char *carpeta = nullptr;
    std::string directori;
    if (cami && cami[0])
    {
        char noms[1][MAX_PATH];
        CopiaCadenaLimitada(noms[0], cami, sizeof noms[0]);
        // The creation date comes from the data file, while the metadata date below comes from the
        // description file.
        CalculaIntervalDatesFitxers(&md->DescripcioGeneral.CreationDate, 1, noms, true);
        const char *identificat = cami;
        char fitxer_doc[MIDA_CAMI];
        if (const char *extensio = ExtensioDocDeTipus(tipus))
        {
            // The 5 bytes held back are for an extension such as ".dva" and its terminator.
            CopiaCamiSenseExtensio(fitxer_doc, sizeof fitxer_doc - 5, cami);
            strcat(fitxer_doc, extensio);
            CopiaCadenaLimitada(noms[0], fitxer_doc, sizeof noms[0]);
            CalculaIntervalDatesFitxers(&md->MetaMetaDades.dateStamp, 1, noms, true);
            identificat = fitxer_doc;
        }
        const char *identificador = CreaIdentificadorMD(identificat);
        CopiaCadenaLimitada(md->FileIdentifier, identificador ? identificador : "", sizeof md->FileIdentifier);
        char *d = DonaDirectoriDeCami(cami);
        // `carpeta` points into this string, which is declared outside the block because the paths
        // are completed further down.
        directori = d ? d : "";
        carpeta = directori.c_str();
    }
    else
    {
        // Without a data file the dates stay as created and `carpeta` stays null, so related names
        // are not resolved against a folder.
        const char *identificador = CreaIdentificadorMD("");
        CopiaCadenaLimitada(md->FileIdentifier, identificador ? identificador : "", sizeof md->FileIdentifier);
    }

    if (tipus == 'V')
    {
        // An unknown object type is reported, but the record is still built, with `objects` left
        // as it was created.
        char lletra = LletraDeTipusObjecte(doc->object_type);
        if (lletra)
            md->DescripcioGeneral.objects = static_cast<uint8_t>(lletra);
        else
            MostraErrorMissatge(msg_general::Tipus_objecte_incorrecte_doc_vector);
    }
    else
        md->DescripcioGeneral.objects = static_cast<uint8_t>(tipus);
    md->DescripcioGeneral.AspectesTecnics.TipusEstructura = static_cast<uint8_t>(doc->file_type);

    OmpleSistRefMDDesDeDocVector(doc, md);
    double tolerancia = 0;
    // A tolerance that is not a number counts as 0.
    if (sscanf(doc->tolerance, "%lf", &tolerancia) != 1) tolerancia = 0;
    LlegeixComentarisDoc(md, doc->comment, tolerancia, separador, organitzacio);

    ASPECTES_TECNICS_MD &tecnics = md->DescripcioGeneral.AspectesTecnics;
    if (tipus == 'A' && doc->Nr_Ciclats > 0 && doc->Ciclats)
    {
        auto n = static_cast<uint32_t>(doc->Nr_Ciclats);
        tecnics.Ciclat = static_cast<char(*)[MIDA_CAMI]>(calloc(n, MIDA_CAMI));
        if (!tecnics.Ciclat)
        {
            // Running out of memory here loses only this list; the record is still returned.
            MostraSenseMemoria();
            tecnics.nCiclat = 0;
        }
        else
        {
            tecnics.nCiclat = n;
            for (uint32_t i = 0; i < n; i++)
                CompletaCamiFitxer(tecnics.Ciclat[i], doc->Ciclats[i], "pol", carpeta);
        }
    }
    else if (tipus == 'P' && doc->ARC_source[0])
        CompletaCamiFitxer(tecnics.ArcSource, doc->ARC_source, "arc", carpeta);

    // Other layers keep the extent in the record; an ASCII layer's goes into its band, so the flag
    // below leaves out both.
    if (tipus != 'V')
    {
        md->Ambit.EXTENT.MinX = doc->min_X;
        md->Ambit.EXTENT.MaxX = doc->max_X;
        md->Ambit.EXTENT.MinY = doc->min_Y;
        md->Ambit.EXTENT.MaxY = doc->max_Y;
        return md;
    }
    if (flags & MD_DOC_VECTOR_SENSE_BANDA) return md;
    if (DescriuIdentificadorsComBanda(md, doc, cami))
    {
        AlliberaMetaDades(md);
        return nullptr;
    }
    return md;
}
