// The documentation records themselves; the comment lines and the world file are in
// doc_from_metadata.cpp.
#include "docrel/band_legend.h"
#include "docrel/doc_from_metadata.h"
#include "docrel/metadata_doc_texts.h"
#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The cast is made only after the type tag says that the table holds bands. Null tells the callers
// to fall back on the values of the whole layer.
const CONJUNT_BANDES *DonaConjunt(const METADADES_CAPA *md)
{
    if (md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    return static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
}

// Null when there is no band set, when it is empty or when its array is missing, so callers need a
// single test.
const BANDA_RASTER *DonaBanda0(const METADADES_CAPA *md)
{
    const CONJUNT_BANDES *c = DonaConjunt(md);
    return c && c->n_bandes > 0 && c->bandes ? &c->bandes[0] : nullptr;
}

// The size comes from the destination's array type, so it cannot disagree with the field, and a
// plain pointer does not compile. A null source gives an empty text.
template <size_t N> void Copia(char (&desti)[N], const char *font)
{
    CopiaCadenaLimitada(desti, font ? font : "", N);
}

// A path made relative to the folder, into a field of MIDA_CAMI bytes.
void CopiaRelatiu(char *desti, const char *cami, const char *carpeta)
{
    // The conversion gets a local copy, so the path in the metadata stays as it is. When no
    // relative path comes back, the original one is stored.
    char buffer[MIDA_CAMI];
    CopiaCadenaLimitada(buffer, cami, sizeof buffer);
    char *relatiu = FesCamiRelatiu(carpeta, buffer);
    CopiaCadenaLimitada(desti, relatiu ? relatiu : cami, MIDA_CAMI);
}
} // namespace

// The record starts zeroed, so fields without a source stay 0, null or empty, and the comment
// builder starts from a null comment. The caller owns the result.
DOC_VECTOR *CreaDocVectorDesDeMD(const METADADES_CAPA *md, const char *cami)
{
    if (!md) return nullptr;
    auto *doc = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
    if (!doc)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    char titol[MIDA_TITOL_CAPA_BANDA];
    PosaTitolDocVector(doc, DonaTitolCapaBanda(titol, md, 0));

    // The record's own file name wins over `cami`, and it also fixes the type letter and the
    // folder used further down.
    const char *nom = !EsCadenaEnBlanc(md->FitxerRELPropi) ? md->FitxerRELPropi : (cami ? cami : "");
    size_t llarg = strlen(nom);
    // Six characters are the least that hold a letter, a four-character extension and something
    // before them. The title is already set here, so the record is released with its own function
    // rather than a plain free.
    if (llarg < 6)
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Nom_fitxer_incorrecte).c_str(), cami ? cami : "");
        AlliberaDocVector(doc);
        return nullptr;
    }
    // The type letter is the fifth character from the end: in "riusA.rel", of length 9, it is
    // index 4, 'A'.
    char tipus = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(nom[llarg - 5])));

    const BANDA_RASTER *banda0 = DonaBanda0(md);
    // Only a 'V' name whose first band has a compression type takes its id type from there. Other
    // cases get the fixed pair "long" and 2, and the two fields must stay in step.
    if (tipus == 'V' && banda0 && banda0->TipusCompressio)
    {
        Copia(doc->id_type, banda0->TipusCompressio->nom);
        doc->id_type_code = banda0->TipusCompressio->MidaAmbSigne;
    }
    else
    {
        Copia(doc->id_type, "long");
        doc->id_type_code = 2;
    }
    doc->file_type = md->DescripcioGeneral.AspectesTecnics.TipusEstructura;
    Copia(doc->object_type, DonaTextTipusObjectes(md));
    Copia(doc->ref_system, DonaNomSistRefMD(&md->SistRefHoritzontal));
    char unitats[66];
    Copia(doc->ref_units, DonaUnitatsSistRefMD(unitats, md, nom));
    doc->unit_dist = 1.0f;
    doc->min_X = md->Ambit.EXTENT.MinX;
    doc->max_X = md->Ambit.EXTENT.MaxX;
    doc->min_Y = md->Ambit.EXTENT.MinY;
    doc->max_Y = md->Ambit.EXTENT.MaxY;
    // For SIST_REF_GRAFIC both texts stay empty, as the zeroed record left them.
    if (md->SistRefHoritzontal.HorizontalSystemDefinition != SIST_REF_GRAFIC)
    {
        Copia(doc->posn_error, DonaTextQualitatHoritzontal(md, 0));
        Copia(doc->resolution, DonaTextResolucio(md, 0));
    }

    std::string carpeta = DonaDirectoriDeCami(nom) ? DonaDirectoriDeCami(nom) : "";
    const ASPECTES_TECNICS_MD &tecnics = md->DescripcioGeneral.AspectesTecnics;
    if (tipus == 'P')
        CopiaRelatiu(doc->ARC_source, tecnics.ArcSource, carpeta.c_str());
    else if (tipus == 'A')
    {
        for (uint32_t i = 0; tecnics.Ciclat && i < tecnics.nCiclat; i++)
        {
            char relatiu[MIDA_CAMI];
            CopiaRelatiu(relatiu, tecnics.Ciclat[i], carpeta.c_str());
            // A nonzero result ends the list early; the record is still returned with the names
            // added until then.
            if (AfegeixCiclatDocVector(doc, relatiu)) break;
        }
    }
    Copia(doc->tolerance, DonaTextToleranciaMaximaMD(md));
    // A failure leaves the comment as far as it got.
    AfegeixComentarisLlinatgeDoc(&doc->comment, tecnics.comment.text[0], &md->Qualitat.llinatge);
    return doc;
}

// All elements share one zeroed block, so they must be released together through
// AlliberaDocsRasterDeMD. Extent, size and statistics differ by band, while the comment is built
// anew for each element from the same text and lineage.
DOC_RASTER *CreaDocsRasterDesDeMD(const METADADES_CAPA *md, const char *cami)
{
    if (!md) return nullptr;
    const CONJUNT_BANDES *conjunt = DonaConjunt(md);
    // Without a usable band set one element is still made. `banda` is then null in the loop, and
    // the layer's own columns, rows, cell size and extent are used. NombreDocsMD repeats this
    // condition and must change with it.
    uint32_t n = conjunt && conjunt->n_bandes > 0 && conjunt->bandes ? conjunt->n_bandes : 1;
    auto *docs = static_cast<DOC_RASTER *>(calloc(n, sizeof(DOC_RASTER)));
    if (!docs)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    const ASPECTES_TECNICS_MD &tecnics = md->DescripcioGeneral.AspectesTecnics;
    bool grafic = md->SistRefHoritzontal.HorizontalSystemDefinition == SIST_REF_GRAFIC;
    for (uint32_t b = 0; b < n; b++)
    {
        DOC_RASTER &doc = docs[b];
        const BANDA_RASTER *banda = conjunt && conjunt->bandes && b < conjunt->n_bandes ? &conjunt->bandes[b] : nullptr;
        char titol[MIDA_TITOL_CAPA_BANDA];
        PosaTitolDocRaster(&doc, DonaTitolCapaBanda(titol, md, b));
        if (banda && banda->TipusCompressio)
        {
            Copia(doc.data_type, banda->TipusCompressio->nom);
            doc.cell_bytes = banda->TipusCompressio->MidaAmbSigne;
            doc.value_bytes = banda->TipusCompressio->BytesPerValor;
            doc.type_code = banda->TipusCompressio->codi;
        }
        doc.file_type = tecnics.TipusEstructura;
        doc.columns = banda ? banda->columns : tecnics.columns;
        // The layer-wide values offer no row size, so without a band it is 0.
        doc.row_bytes = banda ? static_cast<int32_t>(banda->BytesFila) : 0;
        doc.rows = banda ? banda->rows : tecnics.rows;
        Copia(doc.ref_system, DonaNomSistRefMD(&md->SistRefHoritzontal));
        char unitats[66];
        Copia(doc.ref_units, DonaUnitatsSistRefMD(unitats, md, cami));
        doc.unit_dist = 1.0f;
        const ENVOLUPANT &env = banda ? banda->ambit.EXTENT : md->Ambit.EXTENT;
        doc.min_X = env.MinX;
        doc.max_X = env.MaxX;
        doc.min_Y = env.MinY;
        doc.max_Y = env.MaxY;
        doc.cell_X = banda ? banda->CellX : tecnics.CellX;
        doc.cell_Y = banda ? banda->CellY : tecnics.CellY;
        if (!grafic)
        {
            Copia(doc.posn_error, DonaTextQualitatHoritzontal(md, b));
            Copia(doc.resolution, DonaTextResolucio(md, b));
        }
        // A failure leaves the comment as far as it got.
        AfegeixComentarisLlinatgeDoc(&doc.comment, tecnics.comment.text[0], &md->Qualitat.llinatge);
        if (banda)
        {
            doc.min_value = banda->estadistiques.minim;
            doc.max_value = banda->estadistiques.maxim;
            doc.flag_defined = banda->TeNODATA ? 1 : 0;
            // Three cases: no NODATA gives "none", NODATA with a text gives that text, and NODATA
            // without one gives an empty field.
            Copia(doc.flag_value, !banda->TeNODATA ? "none" : banda->TextNODATA ? banda->TextNODATA : "");
            Copia(doc.flag_defn, banda->TeNODATA && !EsCadenaEnBlanc(banda->NODATADef) ? banda->NODATADef : "none");
        }
        else
        {
            Copia(doc.flag_value, "none");
            Copia(doc.flag_defn, "none");
        }
        Copia(doc.value_units, DonaTextUnitatsBanda(md, b));
        Copia(doc.value_error, DonaTextQualitatValorsBanda(md, b));
        CreaLlegendaBandaDeTaula(&doc.categories, &doc.legend_cats, nullptr, ", ", md, b, nullptr);
    }
    return docs;
}

// Must agree with the array length chosen in CreaDocsRasterDesDeMD, since the count is what a
// release needs: too low loses the parts of the last records, too high reads past the array. A
// null record counts as 1.
uint32_t NombreDocsMD(const METADADES_CAPA *md)
{
    if (!md || md->DescripcioGeneral.objects != 'I') return 1;
    const CONJUNT_BANDES *conjunt = DonaConjunt(md);
    return conjunt && conjunt->n_bandes > 0 && conjunt->bandes ? conjunt->n_bandes : 1;
}

// The result has no type of its own. The same objects letter must be given to AlliberaDocsDeMD,
// which picks the cast from it.
void *ConverteixMDADoc(const METADADES_CAPA *md, const char *cami)
{
    if (!md) return nullptr;
    if (md->DescripcioGeneral.objects == 'I') return CreaDocsRasterDesDeMD(md, cami);
    return CreaDocVectorDesDeMD(md, cami);
}

void AlliberaDocsDeMD(void *docs, uint32_t n, char objectes)
{
    if (objectes != 'I')
        AlliberaDocVector(static_cast<DOC_VECTOR *>(docs));
    else
        AlliberaDocsRasterDeMD(static_cast<DOC_RASTER *>(docs), n);
}

// AlliberaDocRaster frees the record it is given as well as its parts, so it cannot take a pointer
// into the middle of the array. For n = 3, elements 1 and 2 are moved to blocks of their own and
// released, then element 0 takes the array with it.
void AlliberaDocsRasterDeMD(DOC_RASTER *rasters, uint32_t n)
{
    if (!rasters) return;
    // Each element after the first is released from a block of its own; the first goes with the
    // array.
    for (uint32_t i = 1; i < n; i++)
    {
        auto *doc = static_cast<DOC_RASTER *>(malloc(sizeof(DOC_RASTER)));
        if (!doc) continue; // its parts are lost rather than freed twice
        *doc = rasters[i];
        AlliberaDocRaster(doc);
    }
    // This has to come last, because the loop still reads from the array. With n = 0 no element's
    // parts are touched and only the block is freed.
    if (n > 0)
        AlliberaDocRaster(rasters);
    else
        free(rasters);
}
