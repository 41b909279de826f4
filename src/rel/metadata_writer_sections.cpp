// Sections of the ".rel" writer that depend only on the record: the hierarchy level, the
// aggregations, the technical aspects and the extent.
#include "rel/metadata_writer.h"

#include "docrel/iso_code_lists.h"
#include "docrel/second_level_keys.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/metadata_settings.h"
#include "rel/rel_kinds.h"
#include "rel/technical_comments.h"
#include "img/raster_bands.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char MODUL[] = "metadata_writer_sections";
const char SECCIO_METADADES[] = "METADADES";
const char SECCIO_AMBIT[] = "EXTENT";
const char PREFIX_AGREGACIO[] = "IDENTIFICATION:AGGREGATION_INFO";
const char ENTITAT_MULTISERIE[] = "##Multiserie##";
// Association and initiative rows that mark the link to the parent series.
const uint8_t ASSOCIACIO_LARGER_WORK = 2;
const uint8_t ASSOCIACIO_FULL = 3;
const uint8_t INICIATIVA_COLLECTION = 2;

bool Escriu(const char *seccio, const char *clau, const char *valor, const char *rel)
{
    return EscriuCadenaINI(seccio, clau, valor, rel) != 0;
}

// Gives the code at least three digits, filled with zeros: 7 becomes "007" and 255, the largest
// uint8_t, stays "255".
std::string Codi3(uint8_t codi)
{
    char text[8];
    snprintf(text, sizeof text, "%03d", codi);
    return text;
}

// Relative comparison: the difference may reach about 5.55e-15 times the larger magnitude, some
// 1.7e-12 for values near 300. Against 0 the margin shrinks with the value itself, so only 0
// equals 0.
bool SonIguals(double a, double b)
{
    const double major = std::fmax(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= major * 2.220446e-16 * 25;
}

// The no-data value counts as missing with either sign, and so do both infinities.
bool EsValorUsable(double v)
{
    return v != VALOR_SENSE_MD && v != -VALOR_SENSE_MD && !std::isinf(v);
}

// The entry that only links the record to its parent series: the reader adds it back.
bool EsEnllacPare(const METADADES_CAPA *md, const AGREGACIO_MD *a)
{
    // All five conditions must hold; an entry that differs in one of them is written as an
    // ordinary aggregation. The limit of 26 exceeds the 14 characters of the marker, so the
    // comparison includes its end and a longer text that merely starts with it does not match.
    return KxIgualsSenseCas1252(a->aggregateDatasetIdentifierFile, md->parentIdentifierFile) &&
           a->associationType == ASSOCIACIO_LARGER_WORK && a->EsRelDeSerie &&
           strncmp(a->aggregateDataSetIdEntitat, ENTITAT_MULTISERIE, 26) == 0 &&
           a->initiativeType == INICIATIVA_COLLECTION;
}

// Writes one aggregation in its numbered section. Missing values delete their keys, because the
// section may hold those of another aggregation from an earlier write. Each step runs only while
// ok holds, and the caller shows the message.
bool EscriuAgregacio(const METADADES_CAPA *md, const AGREGACIO_MD *a, const char *seccio, const char *rel)
{
    bool ok = true;
    if (EsCadenaEnBlanc(a->aggregateDatasetIdentifierFile))
        ok = Escriu(seccio, "aggregateDatasetIdentifierFile", nullptr, rel);
    else
        ok = Escriu(seccio, "aggregateDatasetIdentifierFile",
                    DonaCamiRelatiuMD(rel, a->aggregateDatasetIdentifierFile).c_str(), rel);
    // A zero type deletes the key. Otherwise the internal value is translated to its list code and
    // written with three digits; the temporary string lasts until the call ends.
    if (ok)
        ok = Escriu(seccio, "associationType",
                    a->associationType ? Codi3(DonaCodiTipusAssociacio(a->associationType)).c_str() : nullptr,
                    rel);
    // The two cases exclude each other because they ask for different hierarchy levels, so testing
    // capa alone is enough to choose the key below.
    const bool capa = md->hierarchyLevel == NIVELL_JERARQUIC_CAPA &&
                      (a->associationType == ASSOCIACIO_LARGER_WORK || a->associationType == ASSOCIACIO_FULL);
    const bool full = md->hierarchyLevel == NIVELL_JERARQUIC_SERIE &&
                      md->hierarchyLevelName == NOM_NIVELL_FULL && a->associationType == ASSOCIACIO_FULL;
    if (ok && (capa || full))
    {
        // The same field EsRelDeSerie is stored under either name, according to the level. A false
        // value deletes the key instead of writing "0".
        const char *clau = capa ? "EsRelDeSerie" : "EsRelDeTall";
        ok = Escriu(seccio, clau, a->EsRelDeSerie ? "1" : nullptr, rel);
        if (ok && full)
            ok = Escriu(
                seccio, "aggregateDataSetIdEntitat",
                EsCadenaEnBlanc(a->aggregateDataSetIdEntitat) ? nullptr : a->aggregateDataSetIdEntitat, rel);
    }
    else if (ok)
    {
        // For the other combinations of level and association none of these keys applies, so all
        // three are removed.
        ok = Escriu(seccio, "EsRelDeSerie", nullptr, rel) && Escriu(seccio, "EsRelDeTall", nullptr, rel) &&
             Escriu(seccio, "aggregateDataSetIdEntitat", nullptr, rel);
    }
    if (ok)
        ok = Escriu(seccio, "initiativeType",
                    a->initiativeType ? Codi3(DonaCodiTipusIniciativa(a->initiativeType)).c_str() : nullptr,
                    rel);
    return ok;
}

// The list must end in nullptr, which is what stops the loop. A null file name is treated as an
// empty one, and the dot of the extension is skipped before comparing.
bool EsExtensioDe(const char *fitxer, const char *const *extensions)
{
    char ext[MIDA_CAMI];
    DonaExtensio(ext, sizeof ext, fitxer ? fitxer : "");
    const char *e = ext[0] == '.' ? ext + 1 : ext;
    for (; *extensions; extensions++)
        if (KxIgualsSenseCas1252(e, *extensions)) return true;
    return false;
}

void Error40(const char *rel)
{
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
}
} // namespace

// Returns 0 on success and 1 on failure without showing a message; the record writer does that.
// The layer level is expressed by the absence of the hierarchyLevel key, the others by their
// three-digit code.
int EscriuNivellJerarquicREL(const char *rel, const METADADES_CAPA *md)
{
    if (!rel || !md) return 1;
    bool ok;
    if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA)
        ok = Escriu(SECCIO_METADADES, "hierarchyLevel", nullptr, rel);
    else
        ok = Escriu(SECCIO_METADADES, "hierarchyLevel",
                    Codi3(DonaCodiNivellJerarquic(md->hierarchyLevel)).c_str(), rel);
    if (!ok) return 1;
    const uint8_t nom = md->hierarchyLevelName;
    // Only 1 to 6 index the table of names; 0 or anything above 6 deletes the key and never
    // reaches the array.
    const char *valor = nom >= 1 && nom <= 6 ? NOMS_NIVELL_JERARQUIC[nom].nom : nullptr;
    return Escriu(SECCIO_METADADES, "hierarchyLevelName", valor, rel) ? 0 : 1;
}

// Writes the aggregations in consecutively numbered sections and then deletes the leftover ones.
// It shows its own message on failure, so the caller only adds the bit to its mask.
int EscriuAgregacionsREL(const METADADES_CAPA *md, const char *rel)
{
    if (!md || !rel) return 1;
    int escrites = 0;
    // The size of the prefix already counts its terminator, and the 16 extra characters are enough
    // for the digits of an int.
    char seccio[sizeof PREFIX_AGREGACIO + 16];
    for (uint32_t i = 0; i < md->Identificacio.nAgregacions && md->Identificacio.Agregacions; i++)
    {
        const AGREGACIO_MD *a = &md->Identificacio.Agregacions[i];
        if (EsEnllacPare(md, a)) continue;
        // The number advances only for entries that are written. With three aggregations of which
        // the second is the parent link, the first and third become sections 1 and 2, without a
        // gap.
        snprintf(seccio, sizeof seccio, "%s%d", PREFIX_AGREGACIO, ++escrites);
        if (!EscriuAgregacio(md, a, seccio, rel))
        {
            Error40(rel);
            return 1;
        }
    }
    // Counted after writing, so the new sections are included. With 2 written and a count of 5,
    // the loop deletes sections 3 to 6, the last being one past the count.
    const int n = ComptaSeccionsNumeradesINI(PREFIX_AGREGACIO, rel);
    for (int k = escrites + 1; k <= n + 1; k++)
    {
        snprintf(seccio, sizeof seccio, "%s%d", PREFIX_AGREGACIO, k);
        if (!Escriu(seccio, nullptr, nullptr, rel))
        {
            Error40(rel);
            return 1;
        }
    }
    return 0;
}

// Writes the technical aspects that suit the object type: size, scanning resolution and JPEG
// quality for 'I', the Ciclat list for 'A', the arc source for 'P'. With capa_bd only the
// alternative location and the comments are written. A result of 1 tells the caller to stop, with
// the reason already in *mascara; warnings are set there too, but with a result of 0.
int EscriuAspectesTecnicsREL(const char *rel, const METADADES_CAPA *md, bool capa_bd, uint32_t flags,
                             uint32_t *mascara)
{
    const ASPECTES_TECNICS_MD &at = md->DescripcioGeneral.AspectesTecnics;
    const char *S = SECCIO_ASPECTES_TECNICS;
    // A failure of the alternative location does not stop the writing.
    if (!Escriu(S, "UbicacioAlternativa", at.OrigenUbicacioAlternativa ? nullptr : at.UbicacioAlternativa,
                rel) ||
        !Escriu(S, "BaseAlternativa", at.OrigenBaseAlternativa ? nullptr : at.BaseAlternativa, rel))
    {
        Error40(rel);
        *mascara |= DESA_MD_AVIS;
    }
    const uint8_t objects = md->DescripcioGeneral.objects;
    if (!capa_bd && objects == 'I')
    {
        static const char *const COMPRIMITS[] = {"jpg", "jpeg", "png", "gif", nullptr};
        static const char *const AMB_MIDA[] = {"jp2", "j2c", "jpc", "sid", "ecw", "tiff", "tif", nullptr};
        // The cast is valid only for a table of bands, hence the test of its type. For any other
        // table c is null, the loop does not run, and of the image keys only QualitatJPEG is
        // handled.
        const CONJUNT_BANDES *c = md->TaulaBD.tipus == TAULA_BD_BANDES
                                      ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)
                                      : nullptr;
        bool algun_no_comprimit = false, algun_sense_mida = false;
        for (uint32_t i = 0; c && i < c->n_bandes; i++)
        {
            // With bands "a.jpg" and "b.tif" only algun_no_comprimit is set, so the resolutions
            // are handled but not the size; a further "c.img" would set algun_sense_mida and add
            // columns and rows.
            if (EsExtensioDe(c->bandes[i].NomFitxer, COMPRIMITS)) continue;
            algun_no_comprimit = true;
            if (!EsExtensioDe(c->bandes[i].NomFitxer, AMB_MIDA)) algun_sense_mida = true;
        }
        if (algun_no_comprimit)
        {
            if (algun_sense_mida)
            {
                char text[32];
                snprintf(text, sizeof text, "%ld", static_cast<long>(at.columns));
                bool ok = Escriu(S, "columns", text, rel);
                snprintf(text, sizeof text, "%ld", static_cast<long>(at.rows));
                if (!ok || !Escriu(S, "rows", text, rel))
                {
                    Error40(rel);
                    *mascara |= DESA_MD_ERROR_ESCRIPTURA;
                    return 1;
                }
            }
            const bool x = !SonIguals(at.ResolucioEscanneig_DPI, 0);
            // The vertical resolution is stored only if it differs from the horizontal one: 300
            // and 300 give one key, 300 and 600 give two. A zero horizontal resolution deletes its
            // key.
            const bool y = !SonIguals(at.ResolucioEscanneig_Y_DPI, at.ResolucioEscanneig_DPI);
            if (!Escriu(S, "ResolucioEscanneig_DPI",
                        x ? FormataNombreNivell2(at.ResolucioEscanneig_DPI, 16).c_str() : nullptr, rel) ||
                !Escriu(S, "ResolucioEscanneig_Y_DPI",
                        y ? FormataNombreNivell2(at.ResolucioEscanneig_Y_DPI, 16).c_str() : nullptr, rel))
            {
                Error40(rel);
                *mascara |= DESA_MD_AVIS;
            }
        }
        char q[16];
        snprintf(q, sizeof q, "%hu", static_cast<unsigned short>(at.QualitatJPEG));
        if (!Escriu(S, "QualitatJPEG", at.QualitatJPEG ? q : nullptr, rel))
        {
            Error40(rel);
            *mascara |= DESA_MD_ERROR_ESCRIPTURA;
            return 1;
        }
    }
    else if (!capa_bd && objects == 'A')
    {
        // First number the cleaning loop will look at. It stays at 1 when OrigenCiclat is not 0,
        // so a list written earlier is then removed from its first key.
        uint32_t primer = 1;
        if (at.OrigenCiclat == 0)
        {
            // A count without a list is an inconsistent record, caught before the loop would
            // dereference the null pointer.
            if (at.nCiclat && !at.Ciclat)
            {
                ErrorIntern(__LINE__, MODUL);
                *mascara |= DESA_MD_ERROR_INTERN;
                return 1;
            }
            for (uint32_t i = 0; i < at.nCiclat; i++)
            {
                // A blank entry would break the numbering, which must have no gaps: the loop that
                // removes old keys stops at the first empty one.
                if (EsCadenaEnBlanc(at.Ciclat[i]))
                {
                    ErrorIntern(__LINE__, MODUL);
                    *mascara |= DESA_MD_ERROR_INTERN;
                    return 1;
                }
                char clau[32];
                snprintf(clau, sizeof clau, "%s%d", "Ciclat", static_cast<int>(i + 1));
                if (!Escriu(S, clau, DonaCamiRelatiuMD(rel, at.Ciclat[i]).c_str(), rel))
                {
                    Error40(rel);
                    *mascara |= DESA_MD_ERROR_ESCRIPTURA;
                    return 1;
                }
            }
            // With 3 entries in the record and Ciclat1 to Ciclat5 in the file, cleaning starts at
            // 4, deletes 4 and 5, and ends at 6.
            primer = at.nCiclat + 1;
        }
        // Keys of a longer list written before go, up to the first gap.
        for (uint32_t k = primer;; k++)
        {
            char clau[32], valor[MIDA_CAMI];
            snprintf(clau, sizeof clau, "%s%d", "Ciclat", static_cast<int>(k));
            // The default is empty, so a missing key and a key without a value end the loop alike.
            LlegeixCadenaINI(S, clau, "", valor, sizeof valor, rel);
            if (valor[0] == '\0') break;
            if (!Escriu(S, clau, nullptr, rel))
            {
                Error40(rel);
                *mascara |= DESA_MD_ERROR_ESCRIPTURA;
                return 1;
            }
        }
    }
    else if (!capa_bd && objects == 'P' && !EsCadenaEnBlanc(at.ArcSource))
    {
        const bool ok = at.OrigenArcSource == 0
                            ? Escriu(S, "ArcSource", DonaCamiRelatiuMD(rel, at.ArcSource).c_str(), rel)
                            : Escriu(S, "ArcSource", nullptr, rel);
        if (!ok)
        {
            Error40(rel);
            *mascara |= DESA_MD_ERROR_ESCRIPTURA;
            return 1;
        }
    }
    // Done for every object type, after the keys that depend on it.
    if (EscriuComentarisTecnicsMD(md, rel, flags) != 0)
    {
        Error40(rel);
        *mascara |= DESA_MD_ERROR_ESCRIPTURA;
        return 1;
    }
    return 0;
}

// Writes the four sides and the tolerance, or deletes them when they should not be stored in this
// record. Returns 1 at the first refused key without a message, which the caller shows.
int EscriuAmbitREL(const char *rel, const METADADES_CAPA *md)
{
    const ENVOLUPANT &e = md->Ambit.EXTENT;
    const ASPECTES_TECNICS_MD &at = md->DescripcioGeneral.AspectesTecnics;
    // An image of 1000 columns by 800 rows with sides 0, 1000, 0 and 800 only repeats its pixel
    // frame, so that envelope is not stored as an extent.
    const bool marc_pixel = md->DescripcioGeneral.objects == 'I' && e.MinX == 0 && e.MinY == 0 &&
                            e.MaxX == static_cast<double>(at.columns) &&
                            e.MaxY == static_cast<double>(at.rows);
    const bool usable =
        EsValorUsable(e.MinX) || EsValorUsable(e.MaxX) || EsValorUsable(e.MinY) || EsValorUsable(e.MaxY);
    // The sides are written or deleted together: one usable side is enough to write all four, and
    // a nonzero NivellJerarquicEXTENT deletes them all.
    const bool escriu = !marc_pixel && usable && md->Ambit.NivellJerarquicEXTENT == 0;
    const char *claus[4] = {"MinX", "MaxX", "MinY", "MaxY"};
    const double valors[4] = {e.MinX, e.MaxX, e.MinY, e.MaxY};
    for (int i = 0; i < 4; i++)
        if (!Escriu(SECCIO_AMBIT, claus[i], escriu ? FormataNombreNivell2(valors[i], 15).c_str() : nullptr,
                    rel))
            return 1;
    const double t = md->Ambit.toler_env;
    // The tighter limit decides: 1e-12 passes the first test but not the second, so it counts as a
    // real tolerance and is written.
    const bool zero = (t >= -1e-9 && t <= 1e-9) && std::fabs(t) <= 5.55e-15;
    const bool toler = md->Ambit.NivellJerarquicToler == 0 && !zero;
    return Escriu(SECCIO_AMBIT, "toler_env", toler ? FormataNombreNivell2(t, 15).c_str() : nullptr, rel) ? 0
                                                                                                         : 1;
}
