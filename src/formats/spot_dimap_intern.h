// What the section readers of the SPOT DIMAP import share: the two 512-byte report areas, the
// selection of elements with the reports of missing, repeated and miscounted elements, texts,
// attributes and numbers of elements, remark lines of the record and the instrument band table
// that Dataset_Sources selects for Image_Interpretation. Not for use outside the import.
#pragma once

#include "general/xml_document.h"

#include <cstdarg>
#include <cstdint>

struct METADADES_CAPA;
struct CONJUNT_BANDES;
struct PLATAFORMA_INSTRUMENT;

#define MIDA_TEXT_SPOT 512

// The report text and the element message a report quotes.
extern char TextInformeSpot[MIDA_TEXT_SPOT];
extern char TextElementSpot[MIDA_TEXT_SPOT];

// Wavelengths (µm) and cell sizes (m) of the bands of one instrument, by band code (PAN, XS1,
// XS2, XS3, SWIR); rows of bands the instrument lacks are zeros.
struct BANDES_INSTRUMENT
{
    uint32_t n_bandes;
    double fila[9][4]; // minimum and maximum wavelength, cell width, cell height
};
extern const BANDES_INSTRUMENT BandesHRG;
extern const BANDES_INSTRUMENT BandesHRVIR;
extern const BANDES_INSTRUMENT BandesHRV;
// The table Dataset_Sources selected for this import, or null.
extern const BANDES_INSTRUMENT *BandesInstrumentSpot;

// The elements of a name: anywhere in the document (no parent) or among a parent's children, in
// document order. The list is released with the holder.
class ELEMENTS_SPOT
{
  public:
    ELEMENTS_SPOT(xmlDocPtr doc, xmlNodePtr pare, const char *nom);
    ~ELEMENTS_SPOT();
    ELEMENTS_SPOT(const ELEMENTS_SPOT &) = delete;
    ELEMENTS_SPOT &operator=(const ELEMENTS_SPOT &) = delete;
    int n() const { return n_; }
    xmlNodePtr operator[](int i) const;

  private:
    xmlNodeSetPtr llista_ = nullptr;
    int n_ = 0;
};

// Reports of the structure (messages 462 to 468 with the element path), shown with MostraError.
void InformaFaltaSpot(const char *cami);
void InformaRepetitSpot(const char *cami);
void InformaMenysSpot(const char *cami, int n);
void InformaMesSpot(const char *cami, int n);

// The first element of a name, checked as single (required or optional): a missing required or
// a repeated element is reported and sets *resultat to 1 (when given). Null when there is none.
xmlNodePtr ElementSpot(xmlDocPtr doc, xmlNodePtr pare, const char *nom, const char *cami, bool requerit,
                       int *resultat);

// The element's text with its descendants' (ANSI), cut to 511 characters; false when it cannot be
// had (the buffer then empty).
bool TextSpot(xmlNodePtr element, char *text);
// An attribute's text; false when the element has none of that name.
bool AtributSpot(xmlNodePtr element, const char *nom, char *text);
// A number text (ClassificaTextNumeric neither "not a number" nor blank) read by one conversion
// of "%lf". The text is left as the classification normalises it.
bool NombreSpot(char *text, double *valor);

// Formats into the report area (cut at 511 characters) and shows it.
__attribute__((format(printf, 1, 2))) void MostraTextSpot(const char *format, ...);
// Appends a remark line to the record's technical comment (first language slot).
void LiniaComentariSpot(METADADES_CAPA *md, const char *linia);
__attribute__((format(printf, 2, 3))) void LiniaComentariFormatSpot(METADADES_CAPA *md, const char *format,
                                                                    ...);

// The record's band set and its number of bands (the set's count for a band set, else 1).
CONJUNT_BANDES *BandesSpot(METADADES_CAPA *md);
uint32_t NombreBandesSpot(METADADES_CAPA *md);
PLATAFORMA_INSTRUMENT *PlataformaSpot(METADADES_CAPA *md);

// The Catalan structure report of the readers ("Estructura del document XML...") with its
// second line.
void MostraEstructuraSpot(const char *segona_linia);
