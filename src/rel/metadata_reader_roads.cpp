// The roads of the metadata reader for layers without a current ".rel": the image road, on which
// the record is made from the image file, and the old-documentation road.
#include "docrel/raster_doc.h"
#include "docrel/sibling_bands.h"
#include "docrel/vector_doc.h"
#include "general/library_state.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/bmp_metadata.h"
#include "img/image_adapters.h"
#include "messages/general.h"
#include "refsys/refsys_object.h"
#include "rel/layer_kind_operations.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/rel_table_open.h"
#include "rel/table_rel_read.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_steps.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Both masks carry the not-usable bit, so one assignment records the cause of a failure and also
// that the record cannot be used.
const uint32_t SENSE_REL = MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE;
const uint32_t SENSE_MEMORIA = MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE;

// The box of a documentation that cannot be read, naming the file that failed.
void AvisaDocIllegible(const char *fitxer)
{
    // Starts empty so that the box simply ends at the file name when no long-path warning is
    // added.
    char avis[1024] = "";
    AfegeixAvisCamiLlarg(fitxer, avis, sizeof avis);
    MostraErrorFormat("%s\n -> %s%s", DonaTextMissatge(msg_general::No_puc_obrir_fitxer_metadades).c_str(), fitxer,
                      avis);
}

// A path whose extension cannot be obtained gives "", so the comparisons made with it just fail
// and callers need no separate check.
std::string Extensio(const char *cami)
{
    char ext[7];
    if (!DonaExtensio(ext, sizeof ext, cami)) return "";
    return ext;
}

// The reader of an image format that this library has no reader for: told, and no record.
int SenseLector(const char *fitxer)
{
    // The 1 is the error value that LlegeixCamiImatgeMD turns into a reading without a record.
    MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(), fitxer);
    return 1;
}

// The record made by the registered adapter of the image's kind, else SenseLector.
int LlegeixAmbAdaptador(const char *fitxer, METADADES_CAPA **md)
{
    // Only the absent adapter is translated, because it needs a message of its own; other results
    // pass through unchanged.
    const int r = LlegeixMDImatgeAdaptador(fitxer, md);
    return r == ADAPTADOR_IMATGE_ABSENT ? SenseLector(fitxer) : r;
}

// A one-name list whose file is missing takes the twin extension ("jpg" and "jpeg", "tif" and
// "tiff").
void ProvaBessona(char *fitxer, uint32_t n, const char *curta, const char *llarga_amb_punt, const char *curta_amb_punt)
{
    // A list of several files, or a file that exists, is left alone. A missing "foto.jpg" becomes
    // "foto.jpeg" and a missing "foto.jpeg" becomes "foto.jpg"; the new name is not checked here,
    // so the reader finds out whether it exists.
    if (n != 1 || ComprovaAccesFitxer(fitxer, 0) == 0) return;
    CanviaExtensio(fitxer, KxIgualsSenseCas1252(Extensio(fitxer), curta) ? llarga_amb_punt : curta_amb_punt);
}
} // namespace

// Finds the image files, lets the reader for the suffix letter make the record from the first of
// them, and leaves it in both *md and l->md. Failures show up in l->mascara, which the caller has
// to look at.
void LlegeixCamiImatgeMD(LECTURA_MD *l, const char *cami, METADADES_CAPA **md)
{
    if (!l->sufix)
    {
        MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, l->rel);
        l->mascara |= SENSE_REL;
        return;
    }
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    if (l->rel[0] == '\0')
    {
        // With no ".rel" name the image itself is the whole list. It is allocated, not kept on the
        // stack, so that the single free further down serves both origins.
        fitxers = static_cast<char(*)[MIDA_CAMI]>(calloc(1, MIDA_CAMI));
        if (!fitxers)
        {
            MostraErrorMissatge(msg_general::No_mem);
            l->mascara |= SENSE_REL;
            return;
        }
        CopiaCadenaLimitada(fitxers[0], cami, MIDA_CAMI);
        n = 1;
    }
    else
    {
        char rel[MIDA_CAMI];
        // The search is given a copy, so l->rel keeps its text.
        CopiaCadenaLimitada(rel, l->rel, sizeof rel);
        uint32_t opcions = CERCA_BANDES_INFORMA;
        if (l->flags & LLEGEIX_MD_BANDES_PER_PATRO) opcions |= CERCA_BANDES_GERMANES;
        // An empty list is a failure too, since the code below uses fitxers[0] without checking.
        // The list may still be null here, which free accepts.
        if (!CercaFitxersBandesImatge(rel, nullptr, &fitxers, &n, opcions) || n == 0)
        {
            free(fitxers);
            l->mascara |= SENSE_REL;
            return;
        }
    }
    char *fitxer = fitxers[0];
    // Suffix 'C' covers both extensions, so the search may answer "foto.jpc" when the caller asked
    // for "foto.j2c"; the extension the caller gave wins.
    if (l->sufix == 'C' && n == 1 && KxIgualsSenseCas1252(Extensio(cami), "j2c") &&
        KxIgualsSenseCas1252(Extensio(fitxer), "jpc"))
        CanviaExtensio(fitxer, ".j2c");

    int error;
    switch (l->sufix)
    {
    case 'J':
        ProvaBessona(fitxer, n, "jpg", ".jpeg", ".jpg");
        error = LlegeixAmbAdaptador(fitxer, md);
        break;
    case 'F':
        ProvaBessona(fitxer, n, "tif", ".tiff", ".tif");
        error = LlegeixAmbAdaptador(fitxer, md);
        break;
    case 'G': error = LlegeixAmbAdaptador(fitxer, md); break;
    case 'S':
    case 'W':
    case '2':
    case 'C': error = LlegeixAmbAdaptador(fitxer, md); break;
    default:
        // A ".gif" that arrives with some other letter is read from the path the caller gave, not
        // from the list. Of the remaining letters only 'B' has a reader, and the rest count as an
        // error.
        if (KxIgualsSenseCas1252(Extensio(cami), "gif"))
            error = LlegeixAmbAdaptador(cami, md);
        else if (l->sufix == 'B')
            error = LlegeixMDImatgeBMP(fitxer, md);
        else
            error = 1;
        break;
    }
    // Must come after the switch, because fitxer points into this block.
    free(fitxers);
    if (error) l->mascara |= SENSE_REL;
    // Set even after an error. The branch with no reader does not write *md, so the caller must
    // have given it a value beforehand.
    l->md = *md;
}

// Reads the old documentation of the layer, one raster document per file for suffix 'I' or a
// single vector document otherwise, and has the record made from it. The main table and the
// reference system are added afterwards, and the documents are then handed over or released.
void LlegeixCamiDocumentacioMD(LECTURA_MD *l, const char *cami, METADADES_CAPA **md, void **docs)
{
    const OPERACIONS_TIPUS_CAPA_MD &operacions = DonaOperacionsTipusCapaMD();
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    char rel[MIDA_CAMI];
    CopiaCadenaLimitada(rel, l->rel, sizeof rel);
    // The informing option is left out when the path given is itself a ".rel".
    uint32_t opcions = KxIgualsSenseCas1252(Extensio(cami), "rel") ? 0 : CERCA_BANDES_INFORMA;
    if (l->flags & LLEGEIX_MD_BANDES_PER_PATRO) opcions |= CERCA_BANDES_GERMANES;
    if (!CercaFitxersBandesImatge(rel, nullptr, &fitxers, &n, opcions) || n == 0)
    {
        free(fitxers);
        l->mascara |= SENSE_REL;
        return;
    }

    DOC_RASTER *rasters = nullptr;
    DOC_VECTOR *vector = nullptr;
    if (l->sufix == 'I')
    {
        rasters = static_cast<DOC_RASTER *>(calloc(n, sizeof(DOC_RASTER)));
        if (!rasters)
        {
            MostraErrorMissatge(msg_general::No_mem);
            free(fitxers);
            l->mascara |= SENSE_MEMORIA;
            return;
        }
        for (uint32_t i = 0; i < n; i++)
        {
            DOC_RASTER *doc = LlegeixDocRaster(fitxers[i], 0);
            if (!doc)
            {
                AvisaDocIllegible(fitxers[i]);
                // Releases only the i documents already read: if the third file fails, i is 2 and
                // slots 0 and 1 are freed.
                operacions.AlliberaDocsRaster(rasters, i);
                free(fitxers);
                l->mascara |= SENSE_MEMORIA;
                return;
            }
            // The record's contents move into the array's slot.
            rasters[i] = *doc;
            // Just the outer block is freed. Its inner pointers now belong to rasters[i], and
            // releasing them as well would leave that slot pointing to freed memory.
            free(doc);
        }
        *md = operacions.CreaMDRasterDesDeDoc(rasters, fitxers, n, "\r\n", ORGANITZACIO_USUARI, l->flags);
    }
    else
    {
        vector = LlegeixDocVector(fitxers[0], nullptr, 0);
        if (!vector)
        {
            AvisaDocIllegible(fitxers[0]);
            free(fitxers);
            l->mascara |= SENSE_MEMORIA;
            return;
        }
        *md = operacions.CreaMDVectorDesDeDoc(vector, l->sufix, fitxers[0], "\r\n", ORGANITZACIO_USUARI,
                                              l->flags);
        // The table needs an existing record, because it is stored in it and read with its
        // horizontal units.
        if (*md && !(l->flags & LLEGEIX_MD_SENSE_TAULES) && l->sufix != 'V')
        {
            uint32_t opcions_taula = 0;
            if (l->flags & LLEGEIX_MD_TAULA_DOC) opcions_taula |= REL1_ACCEPTA_ASSOCIADES_FALLIDES;
            if (l->flags & LLEGEIX_MD_SENSE_EXPRESSIONS) opcions_taula |= REL_LLEGEIX_SENSE_EXPRESSIONS;
            // A negative result marks the reading as lacking its table, but the record made so far
            // is kept.
            if (LlegeixTaulaPrincipalREL(l->rel, &(*md)->TaulaBD, (*md)->SistRefHoritzontal.unitats,
                                         opcions_taula, *md) < 0)
                l->mascara |= MD_LLEGIDA_SENSE_TAULA | MD_LLEGIDA_NO_USABLE;
        }
    }
    l->md = *md;
    if (l->md && (l->flags & LLEGEIX_MD_CREA_SIST_REF) && EsSistRefCartograficMD(l->md))
    {
        SIST_REF_HORITZONTAL &s = l->md->SistRefHoritzontal;
        s.SistemaReferencia = CreaSistemaReferencia(s.HorizontalSystemIdentifier, nullptr, l->rel, CREA_SR_INFORMA);
        // Failing to create the reference system adds its own mark without discarding the record.
        if (!s.SistemaReferencia) l->mascara |= MD_LLEGIDA_SIST_REF;
    }
    free(fitxers);
    // Without a record the documents are of no use to the caller, so they are released here and
    // *docs is not written.
    if (!l->md)
    {
        l->mascara |= SENSE_MEMORIA;
        // One of the two pointers is null on each path, so both releases are called and the raster
        // count drops to 0 when there is no array.
        operacions.AlliberaDocsRaster(rasters, rasters ? n : 0);
        AlliberaDocVector(vector);
        return;
    }
    // The caller that passes docs becomes the owner of the documents. What it receives depends on
    // the suffix: an array of DOC_RASTER for 'I', a single DOC_VECTOR for the others, and it must
    // be released accordingly.
    if (docs)
        *docs = rasters ? static_cast<void *>(rasters) : static_cast<void *>(vector);
    else
    {
        operacions.AlliberaDocsRaster(rasters, rasters ? n : 0);
        AlliberaDocVector(vector);
    }
}
