/*
 * Stores a band set as keys in a ".rel", largely as differences: a band value equal to what it
 * would inherit from the set, the layer or the reference system has its key deleted, and some keys
 * get an empty value to block inheritance. EscriuConjuntBandesREL writes the set's keys, then
 * passes its bands to the list writer with EscriuBandaREL as callback, which does the same for
 * join tables with EscriuTaulaJoin. Each band looks up its set through md->TaulaBD, so the set
 * being written must already be installed there. A failed key write makes the later ones be
 * skipped; keys already written are not rolled back.
 */
#include "img/raster_keys_write.h"

#include "docrel/band_description_rel.h"
#include "docrel/quality_rel.h"
#include "general/dates.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/units.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "img/raster_keys_read.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"
#include "rel/table_rel_separators.h"
#include "relformat/table_rel_keys.h"
#include "rel/table_rel_write.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

using namespace msg_general;

namespace
{
// The band list call at the end of EscriuConjuntBandesREL spells this name again in its
// "ATTRIBUTE_DATA:" prefix, so the two must change together.
const char *const SECCIO_BANDES = "ATTRIBUTE_DATA";

bool Iguals(double a, double b)
{
    // The tolerance is relative, about 5.6e-15 of the larger magnitude: near 1000 two values may
    // differ by some 5.6e-12. Two zeros are equal, but zero never equals a nonzero value of
    // ordinary size, and a NaN equals nothing, so it counts as a difference.
    return std::fabs(a - b) <= 25 * 2.220446e-16 * std::fmax(std::fabs(a), std::fabs(b));
}

bool EnBlanc(const char *t)
{
    // strspn gives the index of the first character that is neither space nor tab; if that is the
    // terminator, the text is blank. Null and "" are blank too, but a line break is not.
    return !t || t[strspn(t, " \t")] == '\0';
}

std::string Xifres(double v, int xifres)
{
    // The g format drops trailing zeros and turns to an exponent for very large or small values,
    // so 64 characters are ample for the 15 or 16 digits asked for here.
    char t[64];
    snprintf(t, sizeof t, "%.*g", xifres, v);
    return t;
}

std::string Long(int64_t v)
{
    return std::to_string(v);
}

// Writes (or, with a null value, deletes) one key; false after a failure.
bool Escriu(const char *seccio, const char *clau, const char *valor, const char *rel)
{
    // Only a result of 1 counts as success. A null value has to reach this call as null, since ""
    // stores an empty key instead of deleting it, and the two mean different things to
    // inheritance.
    return EscriuCadenaINI(seccio, clau, valor, rel) == 1;
}
bool Esborra(const char *seccio, const char *clau, const char *rel)
{
    return Escriu(seccio, clau, static_cast<const char *>(nullptr), rel);
}

const char *Fitxer(const BANDA_RASTER &b)
{
    // A missing name becomes "", so file names can be compared without null checks and two bands
    // without a file count as having the same one.
    return b.NomFitxer ? b.NomFitxer : "";
}

// Whether every band has the first band's file (without regard to case).
bool MateixFitxerTotes(const CONJUNT_BANDES *c)
{
    // Starting at 1 means that a set with one band, or none, gives true without touching
    // bandes[0].
    for (uint32_t i = 1; i < c->n_bandes; i++)
        if (!KxIgualsSenseCas1252(Fitxer(c->bandes[i]), Fitxer(c->bandes[0]))) return false;
    return true;
}

std::string Relatiu(const char *fitxer, const char *rel)
{
    // The relative path is worked out in a local buffer because the call needs writable text. The
    // result is returned as a std::string, which copies it before the buffer goes away. A path too
    // long for the buffer is returned unchanged rather than cut, as is one for which no relative
    // form is obtained. The file name must not be null.
    char cami[MIDA_CAMI];
    if (strlen(fitxer) >= sizeof cami) return fitxer;
    CopiaCadenaLimitada(cami, fitxer, sizeof cami);
    std::string carpeta = DonaDirectoriDeCami(rel);
    char *r = FesCamiRelatiu(carpeta.c_str(), cami);
    return r ? r : fitxer;
}

bool EsCodiCodec(int8_t codi)
{
    // Codes outside these groups give false: 13 is accepted, while 16 and 62 are not.
    // EscriuConjuntBandesREL uses this to leave such a type out of the set's keys.
    return codi == 11 || (codi >= 12 && codi <= 15) || (codi >= 22 && codi <= 25) ||
           (codi >= 32 && codi <= 35) || (codi >= 42 && codi <= 45) || (codi >= 52 && codi <= 55) ||
           (codi >= 82 && codi <= 85);
}

// The set in the layer's table that holds the band, or null.
// Tells the user about each join table whose file bears the name that the next temporary file
// would take. The name made for the comparison is given back at once.
void AvisaTaulesJoinTemporals(const BANDA_RASTER *b)
{
    for (uint32_t i = 0; i < b->NJoinTaules; i++)
    {
        // A fresh name is made for every table. If none can be made, that table is skipped without
        // a warning.
        char *temporal = CreaNomFitxerTemporal("K", "");
        if (!temporal) continue;
        const char *font = DonaNomFontDadesBD(&b->JoinTaules[i]);
        char nom_temporal[MIDA_CAMI], nom_font[MIDA_CAMI];
        CopiaNomFitxerDeCami(nom_temporal, sizeof nom_temporal, temporal);
        // Only the file names are compared, not their folders. The order of the && terms matters:
        // nom_font has no contents until its copy has succeeded, so the comparison must come last.
        const bool igual = font && CopiaNomFitxerDeCami(nom_font, sizeof nom_font, font) &&
                           KxIgualsSenseCas1252(nom_temporal, nom_font);
        EsborraFitxer(temporal);
        free(temporal);
        if (igual)
            MostraInformacioFormat("%s\n%s", DonaTextMissatge(Taula_join_banda_fitxer_temporal).c_str(),
                                   FormataMissatge(Fitxer_s, font).c_str());
    }
}

// Finds the set that owns a band, by address and not by content: a copy of a band is not
// recognised, even with identical values. EscriuBandaREL depends on this to get the values its
// keys are compared with.
const CONJUNT_BANDES *ConjuntDeBanda(const METADADES_CAPA *md, const BANDA_RASTER *b)
{
    // The table pointer is untyped, so the type must be checked before the cast below.
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    const auto *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    for (uint32_t i = 0; i < c->n_bandes; i++)
        if (&c->bandes[i] == b) return c;
    return nullptr;
}

// Callback for the join table list. The cast holds because the list is passed with b->JoinTaules
// and a stride of sizeof(TAULA_BD).
int EscriuTaulaJoin(const char *seccio, void *element, const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    // A join table that cannot be described is reported by the table writer; the band stays.
    EscriuSeccioTaulaREL(seccio, static_cast<TAULA_BD *>(element), rel, md, flags);
    return 1;
}

// Resolution keys, against the reference system's.
bool EscriuResolucioBanda(const char *seccio, const BANDA_RASTER *b, const SIST_REF_HORITZONTAL &srh,
                          const char *rel)
{
    bool ok = true;
    auto escriu = [&](const char *clau, const char *valor)
    {
        // After one failure the remaining calls do nothing, so the keys can be listed without a
        // check after each. Text from a temporary string passed as the value stays valid, because
        // the temporary lives until the whole call ends.
        if (ok) ok = Escriu(seccio, clau, valor, rel);
    };
    // With a geographic reference system the band's resolution keys are removed, whatever values
    // the record holds.
    if (srh.HorizontalSystemDefinition == SIST_REF_GRAFIC)
    {
        for (const char *clau :
             {"resolution", "ResolutionY", "ResolutionUnits", "EquivalentScaleDenominator"})
            escriu(clau, nullptr);
    }
    else
    {
        escriu("resolution", b->resolution > 0 && !Iguals(b->resolution, srh.resolution)
                                 ? Xifres(b->resolution, 15).c_str()
                                 : nullptr);
        // The vertical resolution is compared with the band's own horizontal one, not with the
        // reference system's. With 30 and 30 the key is deleted; with 30 and 20 it is written as
        // "20", even if the reference system also has 20.
        escriu("ResolutionY", b->ResolutionY > 0 && !Iguals(b->ResolutionY, b->resolution)
                                  ? Xifres(b->ResolutionY, 15).c_str()
                                  : nullptr);
        // Units without any resolution would say nothing, so they are dropped when both values are
        // 0. Otherwise they are written only if they are not equivalent to the reference system's.
        escriu("ResolutionUnits", (b->resolution == 0 && b->ResolutionY == 0) ||
                                          SonUnitatsEquivalents(b->ResolutionUnits, srh.ResolutionUnits)
                                      ? nullptr
                                      : b->ResolutionUnits);
        escriu("EquivalentScaleDenominator",
               b->EquivalentScaleDenominator >= 1 &&
                       b->EquivalentScaleDenominator != srh.EquivalentScaleDenominator
                   ? Long(b->EquivalentScaleDenominator).c_str()
                   : nullptr);
    }
    return ok;
}

// Extent: the bounds that differ from the layer's, and any tolerance but 0.
bool EscriuAmbitBanda(const char *seccio, const BANDA_RASTER *b, const METADADES_CAPA *md, const char *rel)
{
    bool ok = true;
    std::string s = std::string(seccio) + ":EXTENT";
    const ENVOLUPANT &e = b->ambit.EXTENT, &capa = md->Ambit.EXTENT;
    const struct
    {
        const char *clau;
        double valor, capa;
    } limits[] = {{"MinX", e.MinX, capa.MinX},
                  {"MaxX", e.MaxX, capa.MaxX},
                  {"MinY", e.MinY, capa.MinY},
                  {"MaxY", e.MaxY, capa.MaxY}};
    // Each bound is decided separately. If the layer has MinX 400000 and MaxX 500000 and the band
    // 400000 and 450000.5, MinX is deleted and MaxX becomes "450000.5".
    for (const auto &l : limits)
        if (ok)
            ok = Escriu(s.c_str(), l.clau, !Iguals(l.valor, l.capa) ? Xifres(l.valor, 15).c_str() : nullptr,
                        rel);
    if (ok)
        ok = Escriu(s.c_str(), "toler_env",
                    b->ambit.toler_env != 0 ? Xifres(b->ambit.toler_env, 15).c_str() : nullptr, rel);
    return ok;
}

// Value range, with the digits of the band's type.
bool EscriuIntervalValorsBanda(const char *seccio, const BANDA_RASTER *b, const char *rel)
{
    bool ok = true;
    auto escriu = [&](const char *clau, const char *valor)
    {
        if (ok) ok = Escriu(seccio, clau, valor, rel);
    };
    // A minimum above the maximum marks a range that is not known, and both keys are then deleted.
    // Equal values are a valid range, as in a constant band.
    if (b->estadistiques.minim <= b->estadistiques.maxim)
    {
        // These defaults, 15 digits without trailing zeros, hold for a band without a type.
        uint32_t xifres = 15, treu_zeros = 1;
        if (b->TipusCompressio) DonaXifresTipus(b->TipusCompressio->codi, &xifres, &treu_zeros);
        for (const auto &[clau, v] : {std::pair<const char *, double>{"min", b->estadistiques.minim},
                                      std::pair<const char *, double>{"max", b->estadistiques.maxim}})
        {
            char t[64];
            // The # flag keeps trailing zeros: with 4 digits, 2.5 comes out as "2.500" with it and
            // as "2.5" without it.
            snprintf(t, sizeof t, treu_zeros ? "%.*g" : "%#.*g", static_cast<int>(xifres), v);
            escriu(clau, t);
        }
    }
    else
    {
        escriu("min", nullptr);
        escriu("max", nullptr);
    }
    return ok;
}

// Sun angles: an empty value where the band must not take the set's.
bool EscriuAnglesSolBanda(const char *seccio, const BANDA_RASTER *b, const CONJUNT_BANDES *c, const char *rel)
{
    bool ok = true;
    auto escriu = [&](const char *clau, const char *valor)
    {
        if (ok) ok = Escriu(seccio, clau, valor, rel);
    };
    const struct
    {
        const char *clau;
        double banda, conjunt;
    } angles[] = {{"IluminationElevationAngle", b->IluminationElevationAngle, c->IluminationElevationAngle},
                  {"IluminationAzimuthAngle", b->IluminationAzimuthAngle, c->IluminationAzimuthAngle}};
    for (const auto &a : angles)
    {
        // Suppose the set has 45. A band with 45 gets no key, one with 50 gets "50", and one
        // without a valid angle gets an empty value. If the set has no valid angle either, the key
        // is deleted.
        if (EsNombreValidREL(a.banda))
            escriu(a.clau, EsNombreValidREL(a.conjunt) && Iguals(a.banda, a.conjunt)
                               ? nullptr
                               : Xifres(a.banda, 16).c_str());
        else
            escriu(a.clau, EsNombreValidREL(a.conjunt) ? "" : nullptr);
    }
    return ok;
}
} // namespace

// Returns 0 on success and 1 at the first key that fails, the opposite sense to the bool helpers
// above. It shows no message; EscriuBandaREL reports the failure.
int EscriuResolucioEscanneigBanda(const char *rel, const char *seccio, const BANDA_RASTER *b,
                                  const METADADES_CAPA *md)
{
    const ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    const struct
    {
        const char *clau;
        double valor, capa;
    } claus[] = {{"ResolucioEscanneig_DPI", b->ResolucioEscanneig_DPI, a.ResolucioEscanneig_DPI},
                 {"ResolucioEscanneig_Y_DPI", b->ResolucioEscanneig_Y_DPI, a.ResolucioEscanneig_Y_DPI}};
    for (const auto &k : claus)
    {
        bool ok;
        // Each resolution is compared with the layer's value for the same axis, so the Y key does
        // not depend on the band's X value. Zero and negative values delete the key.
        if (k.valor > 0 && !Iguals(k.valor, k.capa))
        {
            char t[64];
            snprintf(t, sizeof t, "%f", k.valor);
            TreuZerosFinalsNombre(t);
            ok = Escriu(seccio, k.clau, t, rel);
        }
        else
            ok = Esborra(seccio, k.clau, rel);
        if (!ok) return 1;
    }
    return 0;
}

// Writes one band and returns 1, or 0 after reporting a failure. The element must be a band inside
// the set held by md, not a copy. Failures in the spectral description, the content dates and the
// join tables do not change the result.
int EscriuBandaREL(const char *seccio, void *element, const char *rel, METADADES_CAPA *md, uint32_t opcions)
{
    auto *b = static_cast<BANDA_RASTER *>(element);
    const CONJUNT_BANDES *c = ConjuntDeBanda(md, b);
    // Without the set there is nothing to compare the band with, so no key is written.
    if (!c)
    {
        ErrorIntern(3616, "ZIVeroro");
        return 0;
    }
    const ASPECTES_TECNICS_MD &aspectes = md->DescripcioGeneral.AspectesTecnics;
    const SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    const CLASSE_BANDA_REL classe = DonaClasseBandaREL(b->NomFitxer);
    bool ok = true;
    auto escriu = [&](const char *clau, const char *valor)
    {
        if (ok) ok = Escriu(seccio, clau, valor, rel);
    };
    auto escriu_s = [&](const char *clau, const std::string &valor) { escriu(clau, valor.c_str()); };

    // The file, when the bands do not all share one.
    if (c->n_bandes > 1 && b->NomFitxer && b->NomFitxer[0] && !MateixFitxerTotes(c))
        escriu_s("NomFitxer", Relatiu(b->NomFitxer, rel));
    else
        escriu("NomFitxer", nullptr);

    // Alternative location and base: an empty value blocks the layer's.
    const struct
    {
        const char *clau;
        const char *banda, *capa;
    } alternatius[] = {{"UbicacioAlternativa", b->UbicacioAlternativa, aspectes.UbicacioAlternativa},
                       {"BaseAlternativa", b->BaseAlternativa, aspectes.BaseAlternativa}};
    for (const auto &a : alternatius)
    {
        // With "D:\img" in the layer, a band with "d:\IMG" gets no key, since case is ignored, one
        // with another path gets that path, and one without any gets an empty value. If both lack
        // it, the key is deleted.
        if (a.banda && a.banda[0])
            escriu(a.clau, a.capa && KxIgualsSenseCas1252(a.banda, a.capa) ? nullptr : a.banda);
        else
            escriu(a.clau, a.capa && a.capa[0] ? "" : nullptr);
    }

    // Size, channel and scan resolution, for the classes whose keys the reader reads.
    if (!EsClasseBandaImatge(classe))
    {
        escriu("columns", b->columns != aspectes.columns ? Long(b->columns).c_str() : nullptr);
        escriu("rows", b->rows != aspectes.rows ? Long(b->rows).c_str() : nullptr);
    }
    else
    {
        // Deleting the sizes here clears keys that may remain from a time when the band had a file
        // of another class.
        escriu("columns", nullptr);
        escriu("rows", nullptr);
        // The record counts channels from 0 and the key from 1, so channel 0 is written as "1".
        // The sum is made in 64 bits so that the largest channel number cannot overflow.
        escriu_s("canal", Long(static_cast<int64_t>(b->canal) + 1));
    }
    if (ok && TeResolucioEscanneigREL(classe) && EscriuResolucioEscanneigBanda(rel, seccio, b, md))
        ok = false;
    if (!TeResolucioEscanneigREL(classe))
    {
        escriu("ResolucioEscanneig_DPI", nullptr);
        escriu("ResolucioEscanneig_Y_DPI", nullptr);
    }

    // Type: only IMG and BMP bands read it, and only when it is not the set's.
    const bool llegeix_tipus = classe == CLASSE_BANDA_IMG || classe == CLASSE_BANDA_BMP;
    // Types are compared by address, so a separate copy of the set's type would count as different
    // and be written by name.
    escriu("TipusCompressio", llegeix_tipus && b->TipusCompressio && b->TipusCompressio != c->TipusCompressio
                                  ? b->TipusCompressio->nom
                                  : nullptr);
    // The separator writer below does not look at ok, so a pending failure must leave here. It
    // also reports the opposite way: nonzero is its failure.
    if (!ok) goto error;

    if (EscriuSeparadorREL(seccio, rel, md, &b->Separa, opcions)) goto error;
    // All language variants are deleted before the current ones are written; otherwise a
    // description since emptied, or one in a language no longer used, would remain in the file.
    for (const char *sufix : SUFIXOS_IDIOMA_TAULA_REL)
        escriu((std::string("descriptor") + sufix).c_str(), nullptr);
    for (int s = 0; s < N_IDIOMES_CADENA_MULTIIDIOMA; s++)
    {
        // A slot without a suffix has no key to go to, so its text is not written.
        const char *sufix = DonaSufixSlotTaulaREL(md, s, opcions);
        if (sufix && !EnBlanc(b->descriptor[s]))
            escriu((std::string("descriptor") + sufix).c_str(), b->descriptor[s]);
    }
    escriu("visible", b->visible == BANDA_OCULTA ? "0" : b->visible == BANDA_VISIBLE_2 ? "2" : nullptr);
    if (!ok) goto error;

    // Treatment, units and NODATA against the set's.
    if (!EscriuTractamentVariableREL(seccio, "TractamentVariable", rel, c->TractamentVariable,
                                     b->TractamentVariable, 0))
        goto error;
    // Units belong only to continuous quantitative bands. For other treatments both keys are
    // removed, even if the record still holds a unit.
    if (b->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU)
    {
        // The comparison is exact, so "m" and "M" differ. A band with no unit in a set that uses
        // "m" also differs and gets an empty value.
        escriu("unitats", strcmp(b->unitats, c->unitats) != 0 ? b->unitats : nullptr);
        escriu("MostrarUnitats",
               b->MostrarUnitats != c->MostrarUnitats ? Long(b->MostrarUnitats).c_str() : nullptr);
    }
    else
    {
        escriu("unitats", nullptr);
        escriu("MostrarUnitats", nullptr);
    }
    // The no-value is compared as text, not as a number: "-9999" and "-9999.0" differ, so the band
    // would get its own key. A band without a no-value in a set that has one gets an empty value.
    if (b->TeNODATA && b->TextNODATA)
    {
        escriu("NODATA", c->TeNODATA && c->TextNODATA && strcmp(c->TextNODATA, b->TextNODATA) == 0
                             ? nullptr
                             : b->TextNODATA);
        escriu("NODATADef",
               !EnBlanc(b->NODATADef) && strcmp(b->NODATADef, c->NODATADef) != 0 ? b->NODATADef : nullptr);
    }
    else
    {
        escriu("NODATA", c->TeNODATA ? "" : nullptr);
        escriu("NODATADef", nullptr);
    }

    // Resolution and planimetric quality.
    if (ok) ok = EscriuResolucioBanda(seccio, b, srh, rel);
    if (!ok) goto error;
    if (b->QualitatHoritzontal.nParametres > 0 && !SonIgualsQualitats(&b->QualitatHoritzontal, &srh.qualitat))
    {
        // With a geographic reference system this empty tree is written instead of the band's
        // quality.
        ARBRE_QUALITAT buit{};
        std::string s = std::string(seccio) + ":HORIZONTAL:QUALITY";
        if (EscriuQualitatREL(srh.HorizontalSystemDefinition == SIST_REF_GRAFIC ? &buit
                                                                                : &b->QualitatHoritzontal,
                              s.c_str(), rel))
            goto error;
    }

    if (ok) ok = EscriuAmbitBanda(seccio, b, md, rel);
    if (ok) ok = EscriuIntervalValorsBanda(seccio, b, rel);
    if (!ok) goto error;
    if (b->Qualitat.nParametres > 0)
    {
        std::string s = std::string(seccio) + ":QUALITY";
        EscriuQualitatREL(&b->Qualitat, s.c_str(), rel);
    }

    if (ok) ok = EscriuAnglesSolBanda(seccio, b, c, rel);
    if (!ok) goto error;

    // Spectral description: a failure there is reported and the band goes on.
    {
        // The braces end the life of this string before the error label: a goto may not jump
        // forward past its initialisation while it is still in scope.
        std::string s = std::string(seccio) + ":" + SUFIX_SECCIO_DESCRIPCIO_BANDA;
        if (EscriuDescripcioBandaREL(b, s.c_str(), rel, c) != 0)
            MostraErrorMissatge(Error_escriptura_s_Disc_ple, rel);
    }

    // Dates and their quality.
    if (b->ambit.nContentDate > 0 && !b->ambit.NivellJerarquicContentDate &&
        !ComparaLlistesIntervals(b->ambit.nContentDate, b->ambit.ContentDate, md->Ambit.nContentDate,
                                 md->Ambit.ContentDate))
    {
        // Every path below reaches the free, which accepts the null left when no text was made.
        // Running out of memory or failing to write the dates is reported, but the band goes on.
        char *text = nullptr;
        std::string s = std::string(seccio) + ":TEMPORAL";
        if (EscriuLlistaIntervalsDates(&text, b->ambit.nContentDate, b->ambit.ContentDate, false) != 0 ||
            !text)
            MostraSenseMemoria();
        else if (!EnBlanc(text) && !Escriu(s.c_str(), "ContentDate", text, rel))
            MostraErrorMissatge(Error_escriptura_s_Disc_ple, rel);
        free(text);
    }
    if (b->ambit.QualitatTemporal.nParametres > 0 && !b->ambit.NivellJerarquicQualitatTemporal &&
        !SonIgualsQualitats(&b->ambit.QualitatTemporal, &md->Ambit.QualitatTemporal))
    {
        std::string s = std::string(seccio) + ":TEMPORAL:QUALITY";
        // Unlike the dates themselves, a failure in their quality fails the whole band.
        if (EscriuQualitatREL(&b->ambit.QualitatTemporal, s.c_str(), rel)) goto error;
    }

    // Join tables; their own failures do not fail the band.
    if (b->visible == BANDA_AMB_TAULES_JOIN && b->NJoinTaules > 0)
        EscriuIndexsNomsCampsREL(seccio, "IndexsJoinTaula", "JoinTaula_", rel, b->NJoinTaules, b->JoinTaules,
                                 sizeof(TAULA_BD), offsetof(TAULA_BD, alies_join), offsetof(TAULA_BD, alies),
                                 0, md, opcions | REL_TAULA_ESCRIVIBLE_COMPROVAT, "TAULA_", EscriuTaulaJoin);
    if (b->visible == BANDA_AMB_TAULES_JOIN && b->NJoinTaules > 0 && b->JoinTaulesTemporals)
    {
        AvisaTaulesJoinTemporals(b);
        // Clearing the mark makes the warning appear once, not at each save. It is the one change
        // that this function itself makes to the band record.
        b->JoinTaulesTemporals = 0;
    }
    return 1;

error:
    MostraErrorMissatge(Error_escriptura_s_Disc_ple, rel);
    return 0;
}

// Returns 0, or ESCRIU_BANDES_ERROR after a failure. Null arguments give the error without a
// message. Here c must be the set in md->TaulaBD, because the band callback searches there and
// refuses a band it does not find.
uint32_t EscriuConjuntBandesREL(CONJUNT_BANDES *c, const char *rel, METADADES_CAPA *md, uint32_t opcions)
{
    if (!c || !rel || !md) return ESCRIU_BANDES_ERROR;
    const char *s = SECCIO_BANDES;
    bool ok = true;
    auto escriu = [&](const char *clau, const char *valor)
    {
        if (ok) ok = Escriu(s, clau, valor, rel);
    };

    // The shared file, unless the ".rel" name gives it.
    if (c->n_bandes > 0 && c->bandes[0].NomFitxer && c->bandes[0].NomFitxer[0] && MateixFitxerTotes(c))
    {
        std::string base = DonaCamiSenseExtensio(rel);
        // The last character of the ".rel" name is dropped before comparing, so "sceneI.rel" gives
        // "scene" and matches "scene.img". The check for an empty name is needed because pop_back
        // on an empty string is undefined.
        if (!base.empty()) base.pop_back();
        std::string sense = DonaCamiSenseExtensio(c->bandes[0].NomFitxer);
        char ext[8] = "";
        DonaExtensio(ext, sizeof ext, c->bandes[0].NomFitxer);
        // The name can be left out only for a single band whose file is not a "gif". The texts are
        // compared first; the second test covers two spellings of the same path.
        if (c->n_bandes == 1 && !KxIgualsSenseCas1252(ext, "gif") &&
            (KxIgualsSenseCas1252(sense.c_str(), base.c_str()) ||
             EsMateixFitxer(sense.c_str(), base.c_str(), false, nullptr) == 1))
            Esborra(s, "NomFitxer", rel);
        else
            escriu("NomFitxer", Relatiu(c->bandes[0].NomFitxer, rel).c_str());
    }
    else
        Esborra(s, "NomFitxer", rel);

    escriu("TipusCompressio",
           c->TipusCompressio && !EsCodiCodec(c->TipusCompressio->codi) ? c->TipusCompressio->nom : nullptr);
    // A set has no parent to inherit from, so continuous quantitative takes the place that the
    // set's treatment has in the band's call.
    if (ok && !EscriuTractamentVariableREL(s, "TractamentVariable", rel, TRACTAMENT_QUANTITATIU_CONTINU,
                                           c->TractamentVariable, 0))
        ok = false;
    const bool continu = c->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU;
    escriu("unitats", continu ? c->unitats : nullptr);
    escriu("MostrarUnitats", continu && c->MostrarUnitats != 1 ? Long(c->MostrarUnitats).c_str() : nullptr);
    escriu("NODATA", c->TeNODATA && c->TextNODATA ? c->TextNODATA : nullptr);
    // The definition goes with the no-value: without a no-value in the set it is deleted, even if
    // the record holds a text.
    escriu("NODATADef", c->TeNODATA && c->TextNODATA && !EnBlanc(c->NODATADef) ? c->NODATADef : nullptr);
    if (!ok) goto error;

    // The offsets tell the list writer where each band record keeps its index and field name. The
    // bands may follow the set's keys because their comparisons use the records in memory, not
    // what is already in the file.
    if (c->n_bandes > 0 &&
        EscriuIndexsNomsCampsREL(s, "IndexsNomsCamps", "NomCamp_", rel, c->n_bandes, c->bandes,
                                 sizeof(BANDA_RASTER), offsetof(BANDA_RASTER, index),
                                 offsetof(BANDA_RASTER, NomCamp), 0, md, opcions,
                                 "ATTRIBUTE_DATA:", EscriuBandaREL) != 0)
        goto error;

    // Nothing stands above the set in these keys, so an invalid angle simply deletes the key; no
    // blocking empty value is needed as in a band.
    escriu("IluminationElevationAngle", EsNombreValidREL(c->IluminationElevationAngle)
                                            ? Xifres(c->IluminationElevationAngle, 16).c_str()
                                            : nullptr);
    escriu("IluminationAzimuthAngle", EsNombreValidREL(c->IluminationAzimuthAngle)
                                          ? Xifres(c->IluminationAzimuthAngle, 16).c_str()
                                          : nullptr);
    escriu("unitatsWavelength", EnBlanc(c->unitatsWavelength) ? nullptr : c->unitatsWavelength);
    escriu("BitsPerValue", c->BitsPerValue ? Long(c->BitsPerValue).c_str() : nullptr);
    // Here -1 means not set, so a gradation of 0 is written. In BitsPerValue and CalibRadiom it is
    // 0 that means not set.
    escriu("ToneGradation", c->ToneGradation != -1 ? Long(c->ToneGradation).c_str() : nullptr);
    escriu("CalibRadiom", c->CalibRadiom ? Long(c->CalibRadiom).c_str() : nullptr);
    escriu("unitatsL", EnBlanc(c->unitatsL) ? nullptr : c->unitatsL);
    if (!ok) goto error;
    return 0;

error:
    MostraErrorMissatge(Error_escriptura_s_Disc_ple, rel);
    return ESCRIU_BANDES_ERROR;
}
