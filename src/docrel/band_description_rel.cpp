/*
 * Reads and writes the description of one raster band in a section of a ".rel" file. Reading
 * builds a fresh description, takes missing units, bits, tones and calibration from the defaults
 * of the band set, and reports contradictory values while keeping them and reading on. Writing
 * mirrors this: unset numbers and fields equal to the set's default lose their key, so a
 * description survives the round trip only if both directions use the same defaults.
 */
#include "docrel/band_description_rel.h"

#include "docrel/band_description.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "img/raster_bands.h"
#include "messages/general.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The same number that CreaDescripcioBanda stores in unset fields; it also serves as the default
// of the reads below, so a missing key and an unset field look alike.
const double SENSE_VALOR = 2.9e+301;

// The tolerance is relative to the larger magnitude, about 1.6e+287 around the marker, so a marker
// slightly altered by arithmetic or text conversion still counts as unset. Ordinary values, 0
// included, lie far outside it. A NaN fails the comparison and therefore counts as unset too.
bool EsValor(double v)
{
    double m = std::fabs(v) > SENSE_VALOR ? std::fabs(v) : SENSE_VALOR;
    return std::fabs(v - SENSE_VALOR) > 25 * 2.220446e-16 * m;
}

// Used for message texts only: "%lf" keeps six decimals, so 0.0000004 would show no significant
// digit. EscriuNombre formats what goes into the file.
std::string Nombre(double v)
{
    char text[64];
    snprintf(text, sizeof(text), "%lf", v);
    TreuZerosFinalsNombre(text);
    return text;
}

// Message 398 for the value and key, without its final period.
std::string Base398(const std::string &valor, const char *clau, const char *seccio, const char *rel)
{
    std::string t = FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor.c_str(), clau,
                                    seccio, rel);
    // The callers continue the sentence with the band and the two values in conflict, so a period
    // here would cut it in the middle.
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

std::string NomBanda(const BANDA_RASTER *banda)
{
    if (!banda->NomFitxer) return "";
    char *nom = DonaNomFitxerDeCami(banda->NomFitxer);
    return nom ? nom : "";
}

// Single-precision real types are not checked against the bits of their values.
bool EsTipusRealSimple(const BANDA_RASTER *banda)
{
    // Without compression information the type is unknown, and the tone check is applied.
    if (!banda->TipusCompressio) return false;
    switch (banda->TipusCompressio->codi)
    {
    case 4: case -4: case 40: case 42: case 43: case 44: case 45: return true;
    default: return false;
    }
}

// The destination must have room for MIDA_UNITATS_DESCRIPCIO_BANDA characters, the size passed as
// the limit.
void LlegeixUnitats(const char *rel, const char *seccio, const char *clau, const char *defecte, char *desti)
{
    LlegeixCadenaINI(seccio, clau, defecte, desti, MIDA_UNITATS_DESCRIPCIO_BANDA, rel);
}

// Writes or removes one key; false when the INI layer failed.
bool Escriu(const char *rel, const char *seccio, const char *clau, const char *valor)
{
    return EscriuCadenaINI(seccio, clau, valor, rel) != 0;
}

bool EscriuNombre(const char *rel, const char *seccio, const char *clau, double v)
{
    // Removing the key keeps an older value from staying in the file, and the next read then
    // yields the unset marker again.
    if (!EsValor(v)) return Escriu(rel, seccio, clau, nullptr);
    char text[64];
    // Rounding to 15 significant digits changes a value by at most 5 parts in 1e15, which is below
    // the 25 epsilons (about 5.55e-15) that ComparaDescripcionsBanda tolerates.
    FormataDoubleXifresSignificatives(text, 15, v);
    TreuZerosFinalsNombre(text);
    return Escriu(rel, seccio, clau, text);
}

// A value equal to the band set's default is not stored; the reader fills it in from the set. A
// band without the key therefore follows any later change of that default.
bool EscriuEnter(const char *rel, const char *seccio, const char *clau, long valor, long defecte)
{
    if (valor == defecte) return Escriu(rel, seccio, clau, nullptr);
    char text[32];
    snprintf(text, sizeof(text), "%ld", valor);
    return Escriu(rel, seccio, clau, text);
}

// The default is read over its full 66 bytes, so it must be a buffer of that size and not a short
// literal.
bool EscriuUnitats(const char *rel, const char *seccio, const char *clau, const char *valor, const char *defecte)
{
    if (memcmp(valor, defecte, MIDA_UNITATS_DESCRIPCIO_BANDA) == 0) return Escriu(rel, seccio, clau, nullptr);
    return Escriu(rel, seccio, clau, valor);
}
} // namespace

uint32_t LlegeixDescripcioBandaREL(BANDA_RASTER *banda, const char *seccio, const char *rel,
                                   const CONJUNT_BANDES *conjunt)
{
    // A missing section is no error: the band keeps the description it already had.
    if (!banda || !seccio || !rel || !conjunt || !ExisteixSeccioINI(seccio, rel)) return 0;
    // From here the previous description is gone, and pointers to it taken earlier are no longer
    // valid.
    free(banda->DescripcioBanda);
    banda->DescripcioBanda = CreaDescripcioBanda();
    // Running out of memory returns the same flag as incoherent values; the null description tells
    // the two apart.
    if (!banda->DescripcioBanda) return DESCRIPCIO_BANDA_REL_INCOHERENT;
    DESCRIPCIO_BANDA *d = banda->DescripcioBanda;
    uint32_t resultat = 0;
    const std::string text_banda = DonaTextMissatge(msg_general::Banda);
    const std::string nom = NomBanda(banda);

    d->MinimumWavelength = LlegeixDoubleINI(rel, seccio, "MinimumWavelength", SENSE_VALOR, 15);
    d->MaximumWavelength = LlegeixDoubleINI(rel, seccio, "MaximumWavelength", SENSE_VALOR, 15);
    // Both ends must be present to be compared, and equal ends pass. With a minimum of 0.52 and a
    // maximum of 0.45 the message appears, yet both values stay in the description.
    if (EsValor(d->MinimumWavelength) && EsValor(d->MaximumWavelength) &&
        d->MaximumWavelength < d->MinimumWavelength)
    {
        MostraErrorFormat("%s (%s: %s):\r\n\t%s > %s (%s)",
                          Base398(Nombre(d->MaximumWavelength), "MaximumWavelength", seccio, rel).c_str(),
                          text_banda.c_str(), nom.c_str(), "MaximumWavelength",
                          Nombre(d->MinimumWavelength).c_str(), "MinimumWavelength");
        resultat |= DESCRIPCIO_BANDA_REL_INCOHERENT;
    }
    d->CenterWavelength = LlegeixDoubleINI(rel, seccio, "CenterWavelength", SENSE_VALOR, 15);
    d->WidthWavelength = LlegeixDoubleINI(rel, seccio, "WidthWavelength", SENSE_VALOR, 15);
    LlegeixUnitats(rel, seccio, "unitatsWavelength", conjunt->unitatsWavelength, d->unitatsWavelength);

    d->PeakResponse = LlegeixDoubleINI(rel, seccio, "PeakResponse", SENSE_VALOR, 15);
    // Needs the two wavelength limits already read. Each limit is tested only if present, so a
    // peak with just a minimum is still checked against it; a peak exactly on a limit is accepted.
    if (EsValor(d->PeakResponse) &&
        ((EsValor(d->MinimumWavelength) && d->PeakResponse < d->MinimumWavelength) ||
         (EsValor(d->MaximumWavelength) && d->PeakResponse > d->MaximumWavelength)))
    {
        std::string t = FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s,
                                        Nombre(d->PeakResponse).c_str(), "PeakResponse", seccio, rel);
        MostraErrorFormat("%s (%s: %s)", t.c_str(), text_banda.c_str(), nom.c_str());
        resultat |= DESCRIPCIO_BANDA_REL_INCOHERENT;
    }

    d->BitsPerValue = static_cast<uint8_t>(LlegeixLongINI(rel, seccio, "BitsPerValue", conjunt->BitsPerValue));
    d->ToneGradation = LlegeixLongINI(rel, seccio, "ToneGradation", conjunt->ToneGradation);
    // Zero bits or a tone gradation of -1 leaves nothing to compare.
    if (d->BitsPerValue != 0 && d->ToneGradation != -1 && !EsTipusRealSimple(banda))
    {
        // The 64-bit type lets 32 bits give 4294967296, which a 32-bit integer could not hold.
        uint64_t limit = uint64_t{1} << d->BitsPerValue;
        // One code is reserved for NODATA: with 8 bits, 256 tones are accepted without it, but at
        // most 255 with it.
        if (banda->TeNODATA) limit -= 1;
        // A negative count other than -1 turns into a huge one: -2 becomes 4294967294 and exceeds
        // the limit of an 8-bit band.
        uint32_t tons = static_cast<uint32_t>(d->ToneGradation);
        if (tons > limit)
        {
            std::string t = FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s,
                                            std::to_string(d->ToneGradation).c_str(), "ToneGradation", seccio, rel);
            if (banda->TeNODATA)
                MostraErrorFormat("%s (%s: %s):\r\n\t%ld > 2^%hu - 1 (%s > 2^%s - 1 [NODATA])", t.c_str(),
                                  text_banda.c_str(), nom.c_str(), static_cast<long>(d->ToneGradation),
                                  static_cast<unsigned short>(d->BitsPerValue), "ToneGradation", "BitsPerValue");
            else
                MostraErrorFormat("%s (%s: %s):\r\n\t%ld > 2^%hu (%s>2^%s)", t.c_str(), text_banda.c_str(),
                                  nom.c_str(), static_cast<long>(d->ToneGradation),
                                  static_cast<unsigned short>(d->BitsPerValue), "ToneGradation", "BitsPerValue");
            resultat |= DESCRIPCIO_BANDA_REL_INCOHERENT;
        }
    }

    d->CalibRadiom = static_cast<uint8_t>(LlegeixLongRangINI(rel, seccio, "CalibRadiom", 0, 3, conjunt->CalibRadiom));
    d->DN2L_ScaleFactorCoefficient = LlegeixDoubleINI(rel, seccio, "DN2L_ScaleFactorCoefficient", SENSE_VALOR, 15);
    d->DN2L_OffsetCoefficient = LlegeixDoubleINI(rel, seccio, "DN2L_OffsetCoefficient", SENSE_VALOR, 15);
    d->MinL = LlegeixDoubleINI(rel, seccio, "MinL", SENSE_VALOR, 15);
    d->MaxL = LlegeixDoubleINI(rel, seccio, "MaxL", SENSE_VALOR, 15);
    // Same rule as for the wavelengths: only two present values are compared, and equal ones pass.
    if (EsValor(d->MinL) && EsValor(d->MaxL) && d->MaxL < d->MinL)
    {
        MostraErrorFormat("%s (%s: %s):\r\n\t%s > %s (%s)", Base398(Nombre(d->MaxL), "MaxL", seccio, rel).c_str(),
                          text_banda.c_str(), nom.c_str(), "MaxL", Nombre(d->MinL).c_str(), "MinL");
        resultat |= DESCRIPCIO_BANDA_REL_INCOHERENT;
    }
    LlegeixUnitats(rel, seccio, "unitatsL", conjunt->unitatsL, d->unitatsL);
    return resultat;
}

int EscriuDescripcioBandaREL(const BANDA_RASTER *banda, const char *seccio, const char *rel,
                             const CONJUNT_BANDES *conjunt)
{
    if (!banda || !seccio || !rel || !conjunt) return 1;
    const DESCRIPCIO_BANDA *d = banda->DescripcioBanda;
    // A band without description makes this single call, with neither key nor value, and none of
    // the keys below is touched.
    if (!d) return Escriu(rel, seccio, nullptr, nullptr) ? 0 : 1;
    // The &= operator does not short-circuit, so a failed key does not keep the following ones
    // from being written. The result is 1 if any call failed, and the keys already written stay in
    // the file.
    bool be = true;
    be &= EscriuNombre(rel, seccio, "MinimumWavelength", d->MinimumWavelength);
    be &= EscriuNombre(rel, seccio, "MaximumWavelength", d->MaximumWavelength);
    be &= EscriuNombre(rel, seccio, "CenterWavelength", d->CenterWavelength);
    be &= EscriuNombre(rel, seccio, "WidthWavelength", d->WidthWavelength);
    be &= EscriuUnitats(rel, seccio, "unitatsWavelength", d->unitatsWavelength, conjunt->unitatsWavelength);
    be &= EscriuNombre(rel, seccio, "PeakResponse", d->PeakResponse);
    be &= EscriuEnter(rel, seccio, "BitsPerValue", d->BitsPerValue, conjunt->BitsPerValue);
    be &= EscriuEnter(rel, seccio, "ToneGradation", d->ToneGradation, conjunt->ToneGradation);
    be &= EscriuEnter(rel, seccio, "CalibRadiom", d->CalibRadiom, conjunt->CalibRadiom);
    be &= EscriuNombre(rel, seccio, "DN2L_ScaleFactorCoefficient", d->DN2L_ScaleFactorCoefficient);
    be &= EscriuNombre(rel, seccio, "DN2L_OffsetCoefficient", d->DN2L_OffsetCoefficient);
    be &= EscriuNombre(rel, seccio, "MinL", d->MinL);
    be &= EscriuNombre(rel, seccio, "MaxL", d->MaxL);
    be &= EscriuUnitats(rel, seccio, "unitatsL", d->unitatsL, conjunt->unitatsL);
    return be ? 0 : 1;
}
