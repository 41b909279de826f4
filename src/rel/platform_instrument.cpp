/*
 * Creates, copies and frees platform and instrument records and gives their names as text. The
 * first three go through one accessor that lists the multilingual sources, the only members that
 * can own memory; the other fields are copied by plain assignment. The getters share a template
 * that reaches the platform through the layer's record and leaves the looked-up text in a static
 * buffer, which threads calling the same getter would share.
 */
#include "rel/platform_instrument.h"

#include "general/descriptor_texts.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "rel/metadata_record.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
// The four sources of a record, in order.
TEXT_MULTILINGUE *Fonts(PLATAFORMA_INSTRUMENT *p, int i)
{
    // i must be from 0 to N_FONTS - 1; it is not checked. A source added to the record must be
    // added here and counted in N_FONTS, or it would be neither freed nor duplicated.
    TEXT_MULTILINGUE *fonts[] = {&p->font_InstrumentPosition, &p->font_InstrumentAttitude_deg,
                                 &p->font_FocalLength_mm, &p->font_LocalPrincipalPointOfSymmetry};
    return fonts[i];
}
const int N_FONTS = 4;

void AlliberaFonts(PLATAFORMA_INSTRUMENT *p)
{
    for (int i = 0; i < N_FONTS; i++)
        AlliberaTextMultilingue(Fonts(p, i));
}

const PLATAFORMA_INSTRUMENT *Plataforma(const METADADES_CAPA *md)
{
    return md ? md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument : nullptr;
}

// The field's text through the descriptor lookup, cut to the buffer.
const char *TextCamp(char *buffer, size_t mida, const char *camp)
{
    buffer[0] = '\0';
    if (!camp) return buffer;
    char *text = DonaTextSTB(camp);
    // The looked-up text has to be copied before it is released on the next line.
    CopiaCadenaLimitada(buffer, text, mida);
    AlliberaTextSTB(text);
    return buffer;
}

// Field `camp` of the record's platform through the descriptor lookup, in a buffer of its own
// for each field (valid until the next call for that field); "" without a platform.
template <auto camp> const char *TextPlataforma(const METADADES_CAPA *md)
{
    // Each field instantiates its own function and so its own buffer, as large as the field: 60
    // bytes for PlatformFullName, 20 for PlatformShortName. A longer message is cut to that.
    static char buffer[sizeof(std::declval<PLATAFORMA_INSTRUMENT &>().*camp)];
    const PLATAFORMA_INSTRUMENT *p = Plataforma(md);
    return TextCamp(buffer, sizeof buffer, p ? p->*camp : nullptr);
}
} // namespace

PLATAFORMA_INSTRUMENT *CreaPlataformaInstrument()
{
    auto *p = static_cast<PLATAFORMA_INSTRUMENT *>(calloc(1, sizeof(PLATAFORMA_INSTRUMENT)));
    if (!p)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // The names start as descriptors, not as final text; the getters pass them through the
    // descriptor lookup.
    CopiaCadenaLimitada(p->PlatformFullName, "STB#Pl_Desconeguda", sizeof p->PlatformFullName);
    CopiaCadenaLimitada(p->PlatformShortName, "STB#T_Desconegut", sizeof p->PlatformShortName);
    CopiaCadenaLimitada(p->InstrumentFullName, "STB#Sen_Desconegut", sizeof p->InstrumentFullName);
    CopiaCadenaLimitada(p->InstrumentShortName, "STB#T_Desconegut", sizeof p->InstrumentShortName);
    // The zeros left by calloc would read as real coordinates and angles, so absent numbers need
    // their own mark.
    for (double &v : p->InstrumentPosition)
        v = VALOR_SENSE_MD;
    for (double &v : p->InstrumentAttitude_deg)
        v = VALOR_SENSE_MD;
    p->FocalLength_mm = VALOR_SENSE_MD;
    for (double &v : p->LocalPrincipalPointOfSymmetry)
        v = VALOR_SENSE_MD;
    p->InstrumentPosition_SRH.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
    p->LocalPrincipalPointOfSymmetry_SRH.HorizontalSystemDefinition = SIST_REF_LOCAL;
    for (int i = 0; i < N_FONTS; i++)
        if (InicialitzaTextMultilingue(Fonts(p, i)) != 0)
        {
            // Sources not yet reached by the loop are still all zero bytes from calloc when they
            // are released here.
            AlliberaFonts(p);
            free(p);
            return nullptr;
        }
    return p;
}

void AlliberaPlataformaInstrumentMD(PLATAFORMA_INSTRUMENT **plataforma)
{
    if (!plataforma || !*plataforma) return;
    AlliberaFonts(*plataforma);
    free(*plataforma);
    *plataforma = nullptr;
}

int CopiaPlataformaInstrumentMD(PLATAFORMA_INSTRUMENT **desti, PLATAFORMA_INSTRUMENT *const *font)
{
    // What the destination pointed to is not freed, so the caller must have released it. It is
    // nulled before the source is looked at, so both arguments must not be the same pointer.
    if (!desti) return 1;
    *desti = nullptr;
    if (!font || !*font) return 0;
    auto *p = static_cast<PLATAFORMA_INSTRUMENT *>(malloc(sizeof(PLATAFORMA_INSTRUMENT)));
    if (!p)
    {
        MostraSenseMemoria();
        return 1;
    }
    *p = **font;
    // The assignment above also copied the text pointers of the source record. Without this mark,
    // a failure at the second source would make AlliberaFonts free texts that still belong to the
    // original.
    for (int i = 0; i < N_FONTS; i++)
        Fonts(p, i)->tipus = TEXT_MULTILINGUE_MISSATGE; // nothing owned until copied
    for (int i = 0; i < N_FONTS; i++)
        if (CopiaTextMultilingue(Fonts(p, i), Fonts(*font, i)) != 0)
        {
            AlliberaFonts(p);
            free(p);
            return 1;
        }
    *desti = p;
    return 0;
}

const char *DonaNomPlataformaMD(const METADADES_CAPA *md)
{
    return TextPlataforma<&PLATAFORMA_INSTRUMENT::PlatformFullName>(md);
}

const char *DonaTipusPlataformaMD(const METADADES_CAPA *md)
{
    return TextPlataforma<&PLATAFORMA_INSTRUMENT::PlatformShortName>(md);
}

const char *DonaNomSensorMD(const METADADES_CAPA *md)
{
    return TextPlataforma<&PLATAFORMA_INSTRUMENT::InstrumentFullName>(md);
}

const char *DonaTipusSensorMD(const METADADES_CAPA *md)
{
    return TextPlataforma<&PLATAFORMA_INSTRUMENT::InstrumentShortName>(md);
}
