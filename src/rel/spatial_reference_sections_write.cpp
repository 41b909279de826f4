// Writing the reference-system sections of a ".rel" (or, for an old arcs ".rel", the reference
// system of its vector documentation).
#include "rel/spatial_reference_sections.h"

#include "docrel/quality_rel.h"
#include "docrel/vector_doc.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "rel/metadata_versions.h"
#include "rel/rel_names.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
const char *const MODUL = "refsys_rel_write";

// A null value deletes the key, and the callers lean on this: they pass null wherever a value
// equals what the reader assumes for a missing key. False means that the key was refused.
bool Escriu(const char *rel, const char *seccio, const char *clau, const char *valor)
{
    return EscriuCadenaINI(seccio, clau, valor, rel) != 0;
}

bool Esborra(const char *rel, const char *seccio, const char *clau)
{
    return Escriu(rel, seccio, clau, nullptr);
}

// A number with 15 significant digits and without trailing zeros.
std::string TextNombre(double valor)
{
    // The text is returned as a string, so the pointer its callers take from it stays valid until
    // the end of the whole expression that writes the key.
    char text[64];
    FormataDoubleXifresSignificatives(text, 15, valor);
    TreuZerosFinalsNombre(text);
    return text;
}

// Compares with a relative tolerance of 25 times 2.220446e-16, about 5.6e-15. Near 30 that allows
// a difference of about 1.7e-13, so rounding noise counts as equal but 30 and 30.001 do not. Two
// zeros are equal.
bool SonIguals(double a, double b)
{
    return std::fabs(a - b) <= std::fmax(std::fabs(a), std::fabs(b)) * 2.220446e-16 * 25;
}

// Any code other than the cartographic and local ones comes out as the graphic name, so the code
// must be validated first, as EscriuDefinicio does.
const char *NomDefinicio(uint8_t definicio)
{
    return definicio == SIST_REF_CARTOGRAFIC
               ? NOM_SIST_REF_CARTOGRAFIC
               : (definicio == SIST_REF_LOCAL ? NOM_SIST_REF_LOCAL : NOM_SIST_REF_GRAFIC);
}

// Writes the three keys one after another and stops at the first refusal, so a result of 1 can
// leave the earlier keys already changed.
int EscriuDefinicio(const char *rel, const char *seccio, uint8_t defecte, uint8_t definicio,
                    const char *identificador, const char *unitats, bool grafic, bool esborra_tot)
{
    if (esborra_tot)
    {
        if (!Esborra(rel, seccio, "HorizontalSystemDefinition") ||
            !Esborra(rel, seccio, "HorizontalSystemIdentifier") || !Esborra(rel, seccio, "unitats"))
            return 1;
        return 0;
    }
    // The graphic definition is valid only where the caller allows it, the same condition under
    // which the reader accepts it.
    const bool valida = definicio <= SIST_REF_LOCAL || (definicio == SIST_REF_GRAFIC && grafic);
    if (!valida)
    {
        MostraDefinicioSistRefIncorrecta(seccio, grafic);
        // An invalid definition is reported and the default's name is written out in full. A
        // graphic default becomes Local when `grafic` is false, so a name the reader would refuse
        // is not stored. The identifier and units are still written afterwards.
        const char *nom_defecte =
            defecte == SIST_REF_CARTOGRAFIC
                ? NOM_SIST_REF_CARTOGRAFIC
                : (defecte == SIST_REF_GRAFIC && grafic ? NOM_SIST_REF_GRAFIC : NOM_SIST_REF_LOCAL);
        if (!Escriu(rel, seccio, "HorizontalSystemDefinition", nom_defecte)) return 1;
    }
    else if (!Escriu(rel, seccio, "HorizontalSystemDefinition",
                     definicio == defecte ? nullptr : NomDefinicio(definicio)))
        return 1;

    if (!Escriu(rel, seccio, "HorizontalSystemIdentifier",
                EsCadenaEnBlanc(identificador) ? nullptr : identificador))
        return 1;

    // The reader derives the units of a cartographic system from its identifier and ignores this
    // key, so it is removed.
    if (definicio == SIST_REF_CARTOGRAFIC) return Esborra(rel, seccio, "unitats") ? 0 : 1;
    // The word for pixels goes by its descriptor, so that each language reads its own.
    const bool pixels = KxIgualsSenseCas1252(unitats, DonaTextMissatge(msg_general::T_pixels));
    return Escriu(rel, seccio, "unitats", pixels ? "STB#T_pixels" : unitats) ? 0 : 1;
}

// An arcs ".rel" older than metadata version 4 keeps its system in the ".dva" of its arcs.
int EscriuSistRefDocVectorAntic(const char *rel, const METADADES_CAPA *md)
{
    // The data file's name is built from that of the ".rel": the final A goes and the data
    // extension is added. With the extension ".arc", "riusA.rel" becomes "riusA", then "rius",
    // then "rius.arc". A name not ending in A, in either case, is an internal error.
    const char *extensio = DonaExtensioDeFitxerRel(rel, true);
    if (!extensio) return 1;
    char dades[MIDA_CAMI];
    CopiaCamiSenseExtensio(dades, sizeof dades, rel);
    const size_t n = strlen(dades);
    if (n == 0 || KxMajuscula1252(static_cast<unsigned char>(dades[n - 1])) != 'A')
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    dades[n - 1] = '\0';
    // The sum must stay below the buffer size to leave room for the terminator that strcat adds.
    if (strlen(dades) + strlen(extensio) >= sizeof dades)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    strcat(dades, extensio);
    // The whole documentation is loaded, just its system and units are replaced, and it is written
    // back, so its other contents are carried over.
    DOC_VECTOR *doc = LlegeixDocVector(dades, nullptr, 0);
    if (!doc) return 1;
    const SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    CopiaCadenaLimitada(doc->ref_system, DonaNomSistRefMD(&srh), sizeof doc->ref_system);
    // The units go in their readable form, so "?" is stored as "unknown" and a plane with blank
    // units as "pixels".
    char unitats[MIDA_UNITATS_MD];
    DonaUnitatsSistRefMD(unitats, md, rel);
    CopiaCadenaLimitada(doc->ref_units, unitats, sizeof doc->ref_units);
    // A documentation that cannot be written back is a failure of this writer too.
    const int r = EscriuDocVector(doc, dades, nullptr);
    AlliberaDocVector(doc);
    return r == 0 ? 0 : 1;
}
} // namespace

int EscriuDefinicioSistRefHoritzontal(const char *rel, const char *seccio, uint8_t defecte,
                                      const SIST_REF_TRIPLET_MD *sistema, bool grafic, bool esborra_tot)
{
    if (!rel || !seccio || !sistema) return 1;
    return EscriuDefinicio(rel, seccio, defecte, sistema->HorizontalSystemDefinition,
                           sistema->HorizontalSystemIdentifier, sistema->unitats, grafic, esborra_tot);
}

int EscriuDefinicioSistRefHoritzontal(const char *rel, const char *seccio, uint8_t defecte,
                                      const SIST_REF_HORITZONTAL *sistema, bool grafic, bool esborra_tot)
{
    if (!rel || !seccio || !sistema) return 1;
    return EscriuDefinicio(rel, seccio, defecte, sistema->HorizontalSystemDefinition,
                           sistema->HorizontalSystemIdentifier, sistema->unitats, grafic, esborra_tot);
}

// Checks that the file can be written, picks the layout by metadata version, then writes the
// horizontal block and after it the vertical one. Each key is either written or deleted, so a
// record that changes kind leaves no keys of its former kind. There is no rollback: a failure
// keeps what was already written.
int EscriuSistemesReferenciaMD(const char *rel, const METADADES_CAPA *md, uint32_t flags)
{
    if (!rel || !md) return 1;
    if (!(flags & ESCRIU_SIST_REF_MD_SENSE_COMPROVAR) && ComprovaFitxerEscrivible(rel, false) != 0)
    {
        const std::string text = FormataMissatge(msg_general::No_puc_escriure_a_s, rel) + ". " +
                                 DonaTextMissatge(msg_general::Protegit_escriptura);
        MostraError(text.c_str());
        return 1;
    }
    // A version that could not be read is no older layout: the system would go to another file.
    const int rel4 = EstatVersMetaDadesAlmenys4(rel);
    if (rel4 < 0) return 1;
    if (!rel4) return EscriuSistRefDocVectorAntic(rel, md);

    const char *h = SECCIO_SIST_REF_HORITZONTAL;
    const SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    // An origin other than 0 means the units came from elsewhere; the three definition keys are
    // then deleted instead of written.
    if (EscriuDefinicioSistRefHoritzontal(rel, h, SIST_REF_CARTOGRAFIC, &srh, true, srh.OrigenUnitats != 0) !=
        0)
        return 1;
    if (srh.HorizontalSystemDefinition == SIST_REF_GRAFIC)
    {
        // Y units are stored only when they are the record's own and not equivalent to the X ones,
        // since the reader falls back on the X units.
        const bool y = srh.OrigenUnitats == 0 && !SonUnitatsLongitudEquivalents(srh.unitatsY, srh.unitats);
        if (!Escriu(rel, h, "unitatsY", y ? srh.unitatsY : nullptr)) return 1;
        // A factor of 1 is what the reader assumes without the key, and zero or negative factors
        // are not stored.
        const bool factor =
            srh.OrigenUnitats == 0 && srh.FactorDistorsio > 0 && !SonIguals(srh.FactorDistorsio, 1.0);
        if (!Escriu(rel, h, "FactorDistorsio", factor ? TextNombre(srh.FactorDistorsio).c_str() : nullptr))
            return 1;
        if (!Esborra(rel, h, "resolution") || !Esborra(rel, h, "ResolutionY") ||
            !Esborra(rel, h, "ResolutionUnits"))
            return 1;
        // A graphic system gets an empty quality tree, whatever quality the record holds.
        const ARBRE_QUALITAT buit{};
        if (EscriuQualitatREL(&buit, SECCIO_QUALITAT_SIST_REF_HORITZONTAL, rel) != 0) return 1;
        if (!Esborra(rel, h, "EquivalentScaleDenominator")) return 1;
    }
    else
    {
        if (!Esborra(rel, h, "unitatsY") || !Esborra(rel, h, "FactorDistorsio")) return 1;
        const bool propia = srh.OrigenResolution == 0;
        const bool x = propia && srh.resolution > 0;
        if (!Escriu(rel, h, "resolution", x ? TextNombre(srh.resolution).c_str() : nullptr)) return 1;
        // The reader gives Y the X value when the key is absent. A resolution of 30 by 30 stores
        // just "resolution", while 30 by 20 stores both keys.
        const bool y = propia && srh.ResolutionY > 0 && !SonIguals(srh.ResolutionY, srh.resolution);
        if (!Escriu(rel, h, "ResolutionY", y ? TextNombre(srh.ResolutionY).c_str() : nullptr)) return 1;
        // Resolution units need a resolution to refer to, and are left out when equivalent to the
        // units of the system, their default on reading.
        const bool unitats = propia && (srh.resolution != 0 || srh.ResolutionY != 0) &&
                             !SonUnitatsLongitudEquivalents(srh.ResolutionUnits, srh.unitats);
        if (!Escriu(rel, h, "ResolutionUnits", unitats ? srh.ResolutionUnits : nullptr)) return 1;
        // Quality of another origin is skipped altogether: the section in the file is neither
        // written nor deleted here.
        if (srh.OrigenQualitat == 0 &&
            EscriuQualitatREL(&srh.qualitat, SECCIO_QUALITAT_SIST_REF_HORITZONTAL, rel) != 0)
            return 1;
        // Sixteen characters hold any 32-bit value with its sign and terminator, at most 12.
        char escala[16];
        snprintf(escala, sizeof escala, "%ld", static_cast<long>(srh.EquivalentScaleDenominator));
        const bool te_escala = srh.EquivalentScaleDenominator > 0 && srh.OrigenEscala == 0;
        if (!Escriu(rel, h, "EquivalentScaleDenominator", te_escala ? escala : nullptr)) return 1;
    }

    const SIST_REF_VERTICAL &srv = md->SistRefVertical;
    // The vertical units are deleted for a layer whose `objects` is 'I', for units of another
    // origin, and for blank, unknown or pixel units. The reader then returns "?".
    const bool sense_vertical = md->DescripcioGeneral.objects == 'I' || srv.origen != 0 ||
                                EsCadenaEnBlanc(srv.unitats) || EsUnitatDesconegudaOPixel(srv.unitats);
    if (!Escriu(rel, SECCIO_SIST_REF_VERTICAL, "unitats", sense_vertical ? nullptr : srv.unitats)) return 1;
    if (srv.OrigenQualitat == 0 &&
        EscriuQualitatREL(&srv.qualitat, SECCIO_QUALITAT_SIST_REF_VERTICAL, rel) != 0)
        return 1;
    return 0;
}
