// SPOT DIMAP import: the reading conventions shared by every section reader, the lookup of the
// document beside an image, the driver with its two checking readers (Metadata_Id and
// Raster_Dimensions), the title and the lineage entry.
#include "formats/spot_dimap.h"

#include "docrel/process_registration.h"
#include "formats/spot_dimap_intern.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/xml_query.h"
#include "img/band_set_operations.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/technical_comments.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Composes the messages of the import and drives it from the opened document to the filled
// metadata record. The section readers get their nodes through ElementSpot and ELEMENTS_SPOT and
// their values through TextSpot, AtributSpot or NombreSpot; they return 2 to stop the import,
// while 1 marks a reported problem that lets it go on. Message areas, document name, production
// index and instrument table are global, so one import runs at a time, and ReiniciaImportacioSpot
// must clear them before each. This area holds the last complete message.
char TextInformeSpot[MIDA_TEXT_SPOT];
// The line about the element concerned, without the heading that names the document.
char TextElementSpot[MIDA_TEXT_SPOT];
// -1 while no production process is known; set back to it at the start of each import.
int32_t IndexProcesProduccioSpot = -1;

namespace
{
// The document being imported, named by message 462.
char DocumentSpot[MIDA_TEXT_SPOT];

// imageryBaseMapsEarthCover, ISO topic category 10.
const uint32_t CATEGORIA_IMATGERIA = 10;

// Composed at each use because it depends on the document being imported.
std::string Missatge462()
{
    return FormataMissatge(msg_general::Contingut_inesperat_document_XML_s, DocumentSpot);
}

// Cuts at MIDA_TEXT_SPOT, so the destination must have at least that size. The attribute lets the
// compiler check the arguments against the format.
__attribute__((format(printf, 2, 3))) void FormataSpot(char *area, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(area, MIDA_TEXT_SPOT, format, args);
    va_end(args);
}
} // namespace

// ---- Reading conventions

ELEMENTS_SPOT::ELEMENTS_SPOT(xmlDocPtr doc, xmlNodePtr pare, const char *nom)
{
    // With a parent the name is looked up relative to it; without one, "//" finds the element at
    // any depth of the document.
    std::string xpath = pare ? std::string(nom) : "//" + std::string(nom);
    int r = pare ? SeleccionaNodesXML(pare, &llista_, xpath.c_str(), 0)
                 : (doc ? SeleccionaLlistaNodesDocXML(doc, &llista_, xpath.c_str(), 0) : 1);
    // A failed query counts as no match, so callers have just the count to test.
    if (r != 0) llista_ = nullptr;
    n_ = llista_ ? NombreNodesLlistaXML(llista_) : 0;
}

// Releases the list; the nodes belong to the document and remain usable until it is closed.
ELEMENTS_SPOT::~ELEMENTS_SPOT()
{
    AlliberaLlistaNodesXML(llista_);
}

// An index out of range gives null instead of reaching into the list.
xmlNodePtr ELEMENTS_SPOT::operator[](int i) const
{
    return i >= 0 && i < n_ ? DonaNodeLlistaXML(llista_, i) : nullptr;
}

// The path goes in as an argument, never as the format, so a percent sign in a text is not
// interpreted.
void InformaFaltaSpot(const char *cami)
{
    FormataSpot(TextElementSpot, "%s",
                FormataMissatge(msg_general::Element_de_nom_s_ha_existir, cami).c_str());
    FormataSpot(TextInformeSpot, "%s\n%s", Missatge462().c_str(), TextElementSpot);
    MostraError(TextInformeSpot);
}

// Adds that the first occurrence is the one read, which ElementSpot fulfils by returning item 0.
void InformaRepetitSpot(const char *cami)
{
    FormataSpot(TextElementSpot, "%s",
                FormataMissatge(msg_general::Element_de_nom_s_no_pot_repetir, cami).c_str());
    FormataSpot(TextInformeSpot, "%s\n%s %s", Missatge462().c_str(), TextElementSpot,
                DonaTextMissatge(msg_general::Es_llegeix_nomes_el_primer).c_str());
    MostraError(TextInformeSpot);
}

// For a list with fewer items than expected; the callers still read those present.
void InformaMenysSpot(const char *cami, int n)
{
    FormataSpot(TextElementSpot, "%s",
                FormataMissatge(msg_general::Element_de_nom_s_ha_apareixer_d_vegades, cami, n).c_str());
    FormataSpot(TextInformeSpot, "%s\n%s", Missatge462().c_str(), TextElementSpot);
    MostraError(TextInformeSpot);
}

// Announces that the first n are read, so a caller must stop its loop at n, as the band and
// special value readers do.
void InformaMesSpot(const char *cami, int n)
{
    FormataSpot(TextElementSpot, "%s",
                FormataMissatge(msg_general::Element_de_nom_s_no_mes_de_d_vegades, cami, n).c_str());
    FormataSpot(TextInformeSpot, "%s\n%s %s", Missatge462().c_str(), TextElementSpot,
                FormataMissatge(msg_general::Es_llegeixen_nomes_els_d_primers, n).c_str());
    MostraError(TextInformeSpot);
}

xmlNodePtr ElementSpot(xmlDocPtr doc, xmlNodePtr pare, const char *nom, const char *cami, bool requerit,
                       int *resultat)
{
    // No match gives null, with a message if the element was required; several give the first one
    // after a message. *resultat is raised to 1 and never lowered, so one variable can gather the
    // problems of a whole section.
    ELEMENTS_SPOT e(doc, pare, nom);
    if (e.n() == 0)
    {
        if (requerit)
        {
            InformaFaltaSpot(cami);
            if (resultat) *resultat = 1;
        }
        return nullptr;
    }
    if (e.n() > 1)
    {
        InformaRepetitSpot(cami);
        if (resultat) *resultat = 1;
    }
    // The node stays in its document after the list is released.
    return e[0];
}

// The destination must hold MIDA_TEXT_SPOT characters. It is emptied first, so after a failure the
// caller compares against an empty text rather than an old one.
bool TextSpot(xmlNodePtr element, char *text)
{
    text[0] = '\0';
    char *t = nullptr;
    if (!element || DonaTextNodeXML(element, &t) != 0 || !t) return false;
    // Longer texts are cut; the node's own copy is released here.
    CopiaCadenaLimitada(text, t, MIDA_TEXT_SPOT);
    free(t);
    return true;
}

bool AtributSpot(xmlNodePtr element, const char *nom, char *text)
{
    text[0] = '\0';
    if (!element) return false;
    int r = LlegeixAtributXML(element, nom, text, MIDA_TEXT_SPOT);
    if (r == 0) return true;
    // 2 means that the value exists but does not fit; any other failure is treated as an absent
    // attribute.
    if (r != 2) return false;
    // Present but longer than the area: read whole and cut.
    xmlChar *valor = xmlGetProp(element, BAD_CAST nom);
    if (!valor) return false;
    char *ansi = nullptr;
    // The value is wrapped in a temporary text node so that it passes through the same conversion
    // as element texts. xmlNewText copies it, hence the release on the next line.
    xmlNodePtr n = xmlNewText(valor);
    xmlFree(valor);
    if (!n) return false;
    bool ok = DonaTextNodeXML(n, &ansi) == 0 && ansi;
    xmlFreeNode(n);
    if (ok) CopiaCadenaLimitada(text, ansi, MIDA_TEXT_SPOT);
    free(ansi);
    return ok;
}

// The text is classified first because sscanf alone would take 12 from "12abc". On false *valor is
// not touched.
bool NombreSpot(char *text, double *valor)
{
    int classe = ClassificaTextNumeric(text, nullptr);
    if (classe == TEXT_NO_NUMERIC || classe == TEXT_BUIT) return false;
    double v;
    if (sscanf(text, "%lf", &v) != 1) return false;
    *valor = v;
    return true;
}

// Composes in the shared area, so no argument may point to TextInformeSpot itself.
void MostraTextSpot(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(TextInformeSpot, MIDA_TEXT_SPOT, format, args);
    va_end(args);
    MostraError(TextInformeSpot);
}

// Remarks gather in one comment of the technical aspects, separated by line breaks.
void LiniaComentariSpot(METADADES_CAPA *md, const char *linia)
{
    AfegeixLiniaTextIdioma(&md->DescripcioGeneral.AspectesTecnics.comment, linia, "\r\n", 0);
}

void LiniaComentariFormatSpot(METADADES_CAPA *md, const char *format, ...)
{
    char linia[MIDA_TEXT_SPOT];
    va_list args;
    va_start(args, format);
    vsnprintf(linia, sizeof linia, format, args);
    va_end(args);
    LiniaComentariSpot(md, linia);
}

// The type tag is checked before the cast, because the same pointer may hold another kind of
// table. Callers must expect null.
CONJUNT_BANDES *BandesSpot(METADADES_CAPA *md)
{
    return md->TaulaBD.tipus == TAULA_BD_BANDES ? static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula) : nullptr;
}

// A layer without a band table counts as one band.
uint32_t NombreBandesSpot(METADADES_CAPA *md)
{
    CONJUNT_BANDES *c = BandesSpot(md);
    return c ? c->n_bandes : 1;
}

// May be null; ConstrueixTitolSpot checks for it.
PLATAFORMA_INSTRUMENT *PlataformaSpot(METADADES_CAPA *md)
{
    return md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
}

void MostraEstructuraSpot(const char *segona_linia)
{
    MostraTextSpot("%s\n%s", "Estructura del document XML de metadades incorrecta.", segona_linia);
}

// ---- Metadata_Id and Raster_Dimensions

int LlegeixMetadataIdXMLSpot(xmlDocPtr doc, METADADES_CAPA *)
{
    int r = 0;
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Metadata_Id", "Metadata_Id", true, &r);
    // Unlike in the other sections, a missing element here is fatal: without format and profile
    // the document cannot be recognised.
    if (!seccio) return 2;
    xmlNodePtr format = ElementSpot(doc, seccio, "METADATA_FORMAT", "Metadata_Id:METADATA_FORMAT", true, &r);
    if (!format) return 2;
    char text[MIDA_TEXT_SPOT];
    // Compared only when the attribute can be read: a document without a version is accepted.
    if (AtributSpot(format, "version", text) && strcmp(text, "1.1") != 0)
    {
        MostraTextSpot("Versi\xF3 del format de metadades \"%s\" no suportat", text);
        return 2;
    }
    TextSpot(format, text);
    if (strcmp(text, "DIMAP") != 0)
    {
        MostraTextSpot("Format de metadades \"%s\" no suportat", text);
        return 2;
    }
    xmlNodePtr perfil =
        ElementSpot(doc, seccio, "METADATA_PROFILE", "Metadata_Id:METADATA_PROFILE", true, &r);
    if (!perfil) return 2;
    TextSpot(perfil, text);
    if (strcmp(text, "SPOTSCENE_1B") != 0 && strcmp(text, "SPOTSCENE_1A") != 0)
    {
        MostraTextSpot("Perfil de metadades \"%s\" no suportat", text);
        return 2;
    }
    // Still 1 when an element was repeated, which does not stop the import.
    return r;
}

namespace
{
// One dimension: 0 agrees, 1 not a number (shown and kept as a remark), 2 differs.
int ComprovaDimensioSpot(METADADES_CAPA *md, xmlNodePtr element, const char *nom, int64_t real,
                         bool sense_signe)
{
    char text[MIDA_TEXT_SPOT];
    TextSpot(element, text);
    char linia[MIDA_TEXT_SPOT];
    int64_t documentat = 0;
    bool llegit = false;
    char copia[MIDA_TEXT_SPOT];
    // The classifier takes a non-const pointer, so it works on a copy and the messages quote the
    // text as read.
    CopiaCadenaLimitada(copia, text, sizeof copia);
    int classe = ClassificaTextNumeric(copia, nullptr);
    if (classe != TEXT_NO_NUMERIC && classe != TEXT_BUIT)
    {
        // Both kinds end in a 64-bit integer, which holds the whole signed and unsigned 32-bit
        // ranges, so the comparison below needs no further conversion.
        if (sense_signe)
        {
            unsigned v;
            llegit = sscanf(copia, "%u", &v) == 1;
            documentat = v;
        }
        else
        {
            int32_t v;
            llegit = sscanf(copia, "%" SCNd32, &v) == 1;
            documentat = v;
        }
    }
    // An unreadable number is only a remark, because it does not prove that the document describes
    // another image.
    if (!llegit)
    {
        CopiaCadenaLimitada(
            linia,
            (std::string("Raster_Dimensions:") + nom + " documentades (" + text + ") format incorrecte.")
                .c_str(),
            sizeof linia);
        MostraTextSpot("%s", linia);
        LiniaComentariSpot(md, linia);
        return 1;
    }
    // Documented 3000 against 6000 real columns gives 2, and the import ends: the document does
    // not describe this image.
    if (documentat == real) return 0;
    snprintf(linia, sizeof linia,
             "Raster_Dimensions:%s documentades (%" PRId64 ") diferents a les reals (%" PRId64 ").", nom,
             documentat, real);
    MostraTextSpot("%s", linia);
    LiniaComentariSpot(md, linia);
    return 2;
}
} // namespace

int LlegeixRasterDimensionsXMLSpot(xmlDocPtr doc, METADADES_CAPA *md)
{
    int r = 0;
    xmlNodePtr seccio = ElementSpot(doc, nullptr, "Raster_Dimensions", "Raster_Dimensions", true, &r);
    // A missing section gives 1, so the import continues without this check.
    if (!seccio) return r;
    // The real values come from the layer's record, so its columns, rows and bands must be filled
    // before the import.
    struct
    {
        const char *nom;
        int64_t real;
        bool sense_signe;
    } dimensions[] = {{"NCOLS", md->DescripcioGeneral.AspectesTecnics.columns, false},
                      {"NROWS", md->DescripcioGeneral.AspectesTecnics.rows, false},
                      {"NBANDS", NombreBandesSpot(md), true}};
    for (const auto &d : dimensions)
    {
        std::string cami = std::string("Raster_Dimensions:") + d.nom;
        xmlNodePtr e = ElementSpot(doc, seccio, d.nom, cami.c_str(), true, &r);
        if (!e) continue;
        int c = ComprovaDimensioSpot(md, e, d.nom, d.real, d.sense_signe);
        // The first disagreement ends the check; the dimensions after it are not compared.
        if (c == 2) return 2;
        if (c == 1) r = 1;
    }
    return r;
}

// ---- The driver

namespace
{
// An empty text is blank too, since the loop then has nothing to refuse.
bool EsBlancSpot(const char *t)
{
    for (; *t; t++)
        if (*t != ' ' && *t != '\t') return false;
    return true;
}

// Must run after the section readers, which supply the platform and the date. Four layouts result
// from two questions: whether the platform has a short name and whether there is a date.
void ConstrueixTitolSpot(METADADES_CAPA *md, char *titol)
{
    const PLATAFORMA_INSTRUMENT *p = PlataformaSpot(md);
    // Without a platform record the texts are empty, and that selects the layouts with a blank
    // short name.
    const char *curt = p ? p->PlatformShortName : "";
    const char *serie = p ? p->PlatformSerialIdentifier : "";
    const char *missio = p ? p->MissionName : "";
    const char *instrument = p ? p->InstrumentShortName : "";
    const char *cami = p ? p->PathNumber : "";
    const char *fila = p ? p->RowNumber : "";
    std::string imatge = DonaTextMissatge(msg_general::Imatge);
    std::string orbita = DonaTextMissatge(msg_general::Orbita);
    // The start of the first content date counts, and a year of 0 means that it was never filled.
    const DATA_HORA *data =
        md->Ambit.nContentDate > 0 && md->Ambit.ContentDate && md->Ambit.ContentDate[0].inici.any != 0
            ? &md->Ambit.ContentDate[0].inici
            : nullptr;
    // A blank short name puts the mission name in place of "name-serial". A date of 5 March 1998
    // at 09:07:30 appears as "[05-03-1998 09:07:30 (UTC)]".
    bool blanc = EsBlancSpot(curt);
    if (blanc && !data)
        snprintf(titol, MIDA_TEXT_SPOT, "%s %s %s  [%s:%s-%s]", imatge.c_str(), missio, instrument,
                 orbita.c_str(), cami, fila);
    else if (blanc)
        snprintf(titol, MIDA_TEXT_SPOT, "%s %s %s [%02d-%02d-%d %02d:%02d:%d (UTC)]  [%s:%s-%s]",
                 imatge.c_str(), missio, instrument, data->dia, data->mes, data->any, data->hora, data->minut,
                 data->segon, orbita.c_str(), cami, fila);
    else if (!data)
        snprintf(titol, MIDA_TEXT_SPOT, "%s %s-%s %s  [%s:%s-%s]", imatge.c_str(), curt, serie, instrument,
                 orbita.c_str(), cami, fila);
    else
        snprintf(titol, MIDA_TEXT_SPOT, "%s %s-%s %s  [%02d-%02d-%d %02d:%02d:%d (UTC)]  [%s:%s-%s]",
                 imatge.c_str(), curt, serie, instrument, data->dia, data->mes, data->any, data->hora,
                 data->minut, data->segon, orbita.c_str(), cami, fila);
}

// Common signature of the section readers, which lets the driver call them from a table.
typedef int (*LECTOR_SECCIO_SPOT)(xmlDocPtr, METADADES_CAPA *);

int ImportaDocumentSpot(xmlDocPtr doc, const char *cami, METADADES_CAPA *md)
{
    // The two checks come first, so a rejected document has added at most remarks to the record.
    if (LlegeixMetadataIdXMLSpot(doc, md) == 2) return 1;
    if (LlegeixRasterDimensionsXMLSpot(doc, md) == 2) return 1;

    // Category n is bit n - 1: 10 sets bit 9, value 512, and categories already present stay.
    md->Identificacio.topicCategory.presencia |= 1u << (CATEGORIA_IMATGERIA - 1);
    // Units are set before the section readers run; without a band table there is nothing to mark.
    if (CONJUNT_BANDES *c = BandesSpot(md))
        for (uint32_t i = 0; i < c->n_bandes; i++)
        {
            CopiaCadenaLimitada(c->bandes[i].unitats, "DN", sizeof c->bandes[i].unitats);
            c->bandes[i].MostrarUnitats = 1;
        }
    ActualitzaMDDesDeBandes(md);

    // Dataset_Sources before Image_Interpretation: it selects the band table the latter uses.
    static const LECTOR_SECCIO_SPOT lectors[] = {LlegeixDatasetIdXMLSpot,
                                                 LlegeixDatasetFrameXMLSpot,
                                                 LlegeixCoordinateReferenceSystemXMLSpot,
                                                 LlegeixProductionXMLSpot,
                                                 LlegeixDataProcessingXMLSpot,
                                                 LlegeixImageDisplayXMLSpot,
                                                 LlegeixDatasetSourcesXMLSpot,
                                                 LlegeixImageInterpretationXMLSpot,
                                                 LlegeixDataStripXMLSpot};
    // Only 2 stops the loop. What earlier sections wrote then stays in the record, without title
    // or lineage entry.
    for (LECTOR_SECCIO_SPOT lector : lectors)
        if (lector(doc, md) == 2) return 1;

    char titol[MIDA_TEXT_SPOT];
    ConstrueixTitolSpot(md, titol);
    // Replaces the first title, cut to the size of the field.
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], titol, sizeof md->Identificacio.DatasetTitle[0]);

    char ordre[MIDA_TEXT_SPOT];
    // The entry is written last, so the lineage records an import only if it reached its end.
    snprintf(ordre, sizeof ordre, "OmpleMDDesDeXMLSpot(%s)", cami);
    RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, ordre,
                             DonaTextMissatge(msg_general::Importacio_metadades_SPOT_DIMAP).c_str(), nullptr,
                             nullptr);
    return 0;
}
} // namespace

int OmpleMDDesDeXMLSpot(const char *cami, METADADES_CAPA *md)
{
    if (!md || !cami) return 1;
    // Before the name is copied, because the reset also empties DocumentSpot.
    ReiniciaImportacioSpot();
    CopiaCadenaLimitada(DocumentSpot, cami, sizeof DocumentSpot);
    DOCUMENT_XML doc;
    InicialitzaDocXML(&doc);
    if (ObreDocumentXML(&doc, cami, nullptr, nullptr, OBRE_XML_INFORMA_ERRORS | OBRE_XML_NOMES_LOCAL) != 0)
        return 1;
    int r = ImportaDocumentSpot(doc.document, cami, md);
    // Closed whatever the result. Nodes taken from the document are invalid from here on.
    TancaDocumentXML(&doc);
    return r;
}

// Exchanges the first and third bands, then their NomCamp once more on its own.
// LlegeixInfoBandaSpot finds bands by NomCamp, so this decides which band record receives each
// BAND_INDEX. Fewer than three bands are left alone.
void IntercanviaBandes0i2(METADADES_CAPA *md)
{
    CONJUNT_BANDES *c = md ? BandesSpot(md) : nullptr;
    if (!c || c->n_bandes < 3) return;
    IntercanviaBandes(c, 0, 2);
    std::swap(c->bandes[0].NomCamp, c->bandes[2].NomCamp);
}

// Tries the given document, then the image's name with ".dim", then "Metadata.dim" in the image's
// folder: for scene.tif, scene.dim comes first. The result is 0 whether or not one is found or
// imported, so a missing document does not hinder opening the image.
int CercaMetadadesDimTIFF(METADADES_CAPA *md, const char *imatge, const char *dim)
{
    char cami[MIDA_CAMI];
    // A document named by the caller is not checked for access here; opening it is left to
    // OmpleMDDesDeXMLSpot.
    if (dim)
        CopiaCadenaLimitada(cami, dim, sizeof cami);
    else
    {
        if (!imatge) return 0;
        CopiaCamiSenseExtensio(cami, sizeof cami, imatge);
        // Room is needed for the four characters of ".dim" and the terminator.
        if (strlen(cami) + 4 >= sizeof cami) return 0;
        strcat(cami, ".dim");
        if (ComprovaAccesFitxer(cami, 4) != 0)
        {
            char carpeta[MIDA_CAMI];
            CopiaDirectoriDeCami(carpeta, sizeof carpeta, imatge);
            CopiaCadenaLimitada(cami, "Metadata.dim", sizeof cami);
            if (!ResolCamiRelatiu(carpeta, cami, false) || ComprovaAccesFitxer(cami, 4) != 0) return 0;
        }
    }
    // Done only once there is a document to read, and before the import, which looks the bands up
    // by name.
    IntercanviaBandes0i2(md);
    OmpleMDDesDeXMLSpot(cami, md);
    return 0;
}

// Prevents one import from using what the last one left: a stale instrument table would give the
// new bands the wavelengths and cell sizes of another instrument.
void ReiniciaImportacioSpot()
{
    IndexProcesProduccioSpot = -1;
    BandesInstrumentSpot = nullptr;
    TextInformeSpot[0] = '\0';
    TextElementSpot[0] = '\0';
    DocumentSpot[0] = '\0';
}
