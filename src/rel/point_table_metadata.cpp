// The record of a point layer built from a table.
#include "rel/point_table_metadata.h"

#include "docrel/identification_rel.h"
#include "docrel/lineage.h"
#include "docrel/lineage_rel.h"
#include "general/dates.h"
#include "general/file_system.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/rel_names.h"
#include "rel/rel_table_open.h"
#include "win32/codepages.h"
#include "win32/types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// An empty envelope has BUIT as its minimums and -BUIT as its maximums.
const double BUIT = VALOR_ENVOLUPANT_BUIT;

// The tolerance is relative, 25 times the double epsilon: around 1000000 values up to about 5.6e-9
// apart are equal, while zero equals only zero.
bool Iguals(double a, double b)
{
    return std::fabs(a - b) <= 25 * 2.220446e-16 * std::max(std::fabs(a), std::fabs(b));
}

// Neither of the two empty-envelope values nor infinite.
bool EsCoordenadaReal(double v)
{
    return !std::isinf(v) && !Iguals(v, BUIT) && !Iguals(v, -BUIT);
}

bool SonReals(const ENVOLUPANT &e)
{
    return EsCoordenadaReal(e.MinX) && EsCoordenadaReal(e.MaxX) && EsCoordenadaReal(e.MinY) &&
           EsCoordenadaReal(e.MaxY);
}

void NetejaMinim(double *v)
{
    // Infinite, not-a-number and out-of-range values all become the one empty minimum, so later
    // tests have a single value to look for.
    if (!std::isfinite(*v) || *v > BUIT) *v = BUIT;
}

void NetejaMaxim(double *v)
{
    if (!std::isfinite(*v) || *v < -BUIT) *v = -BUIT;
}

// 0, or 4 after the message of a reversed pair.
uint32_t ComprovaParell(double *minim, double *maxim, uint16_t missatge, const char *rel)
{
    // Equal values pass, so a single point or a vertical or horizontal row of points is accepted.
    if (!(*maxim < *minim)) return 0;
    NetejaMinim(minim);
    NetejaMaxim(maxim);
    // An empty pair is reversed by construction and must not be reported. A minimum of 10 with a
    // maximum of 5 goes on to the message.
    if (!EsCoordenadaReal(*minim) || !EsCoordenadaReal(*maxim)) return 0;
    MostraErrorFormat("%s (%s)", DonaTextMissatge(missatge).c_str(), rel);
    return MD_LLEGIDA_NO_USABLE;
}

// The envelope of the point file's header (32 bytes at offset 8), each value cleaned.
void LlegeixAmbitCapcalera(ENVOLUPANT *e, const char *rel)
{
    char sense[MIDA_CAMI];
    CopiaCamiSenseExtensio(sense, sizeof sense, rel);
    size_t n = strlen(sense);
    if (n <= 1) return;
    // Drops the final T of the name: "wellsT.rel" has become "wellsT" and now "wells", to which
    // the extension of the data file is added. A path of one character would leave no stem, hence
    // the test above.
    sense[n - 1] = '\0';
    const char *extensio = DonaExtensioDadesDeRel(rel, false);
    if (!extensio) return;
    std::string fitxer = std::string(sense) + extensio;
    FILE *f = ObreFitxer(fitxer.c_str(), "rb");
    if (!f) return;
    uint8_t b[32];
    // A file too short for the 32 bytes leaves the envelope as the caller had it.
    bool llegit = fseek(f, 8, SEEK_SET) == 0 && fread(b, 1, sizeof b, f) == sizeof b;
    fclose(f);
    if (!llegit) return;
    // The order in the header is MinX, MaxX, MinY, MaxY, little-endian doubles of 8 bytes each.
    e->MinX = kxle::TreuF64(b);
    e->MaxX = kxle::TreuF64(b + 8);
    e->MinY = kxle::TreuF64(b + 16);
    e->MaxY = kxle::TreuF64(b + 24);
    NetejaMinim(&e->MinX);
    NetejaMaxim(&e->MaxX);
    NetejaMinim(&e->MinY);
    NetejaMaxim(&e->MaxY);
}

uint32_t OmpleAmbit(METADADES_CAPA *md, const char *rel)
{
    ENVOLUPANT *e = &md->Ambit.EXTENT;
    // An extent that already has four real values is kept and the ".rel" is not asked.
    if (SonReals(*e)) return 0;
    // The defaults are the empty values, so one missing key is enough to make the test below fail
    // and send the whole extent to the file's header.
    e->MinX = LlegeixDoubleINI(rel, "EXTENT", "MinX", BUIT, 15);
    e->MaxX = LlegeixDoubleINI(rel, "EXTENT", "MaxX", -BUIT, 15);
    e->MinY = LlegeixDoubleINI(rel, "EXTENT", "MinY", BUIT, 15);
    e->MaxY = LlegeixDoubleINI(rel, "EXTENT", "MaxY", -BUIT, 15);
    if (!SonReals(*e))
    {
        LlegeixAmbitCapcalera(e, rel);
        return 0;
    }
    // Both pairs are checked before returning, so an extent reversed in X and in Y gives both
    // messages.
    uint32_t r = ComprovaParell(&e->MinX, &e->MaxX, msg_general::MaxX_menor_igual_MinX_metadades, rel);
    r |= ComprovaParell(&e->MinY, &e->MaxY, msg_general::MaxY_menor_MinY_metadades, rel);
    return r;
}

void MarcaNivell(NIVELL_LLINATGE *nivell, uint8_t marca)
{
    for (uint32_t i = 0; i < nivell->nProcessos; i++)
        nivell->proces[i].marca = marca;
    for (uint32_t i = 0; i < nivell->nFonts; i++)
    {
        nivell->font[i].marca = marca;
        // Sources have a level of their own with more processes and sources; the recursion ends at
        // levels without sources.
        MarcaNivell(&nivell->font[i].nivell, marca);
    }
}
} // namespace

void MarcaOrigenLlinatge(LLINATGE *llinatge, uint8_t marca)
{
    if (llinatge) MarcaNivell(&llinatge->nivell, marca);
}

uint32_t LlegeixMDPuntsDeTaula(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    if (!md) return MD_PUNTS_SENSE_REGISTRE;
    if (!rel) return MD_LLEGIDA_NO_USABLE;
    md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL;
    size_t n = strlen(rel);
    if (n > 5 && !KxIgualsSenseCas1252(rel + n - 5, "T.rel")) return MD_LLEGIDA_NO_USABLE;
    md->DescripcioGeneral.objects = 'T';
    md->DescripcioGeneral.AspectesTecnics.TipusEstructura = 1;

    uint32_t r = OmpleAmbit(md, rel);
    // After a reversed extent nothing more is read: dates, main table and lineage stay as the
    // donor's record had them.
    if (r) return r;

    // Clears the dates that came with the donor, which would otherwise remain if the layer's
    // ".rel" gives none.
    InicialitzaIntervalDates(&md->DescripcioGeneral.CreationDate);
    // A bad date only adds its bit to the result; the reading goes on.
    r |= LlegeixDataCreacio(rel, md);

    uint32_t opcions = 0;
    if (flags & LLEGEIX_MD_SUFIX_PRIMER) opcions |= 0x10;
    if (flags & LLEGEIX_MD_SENSE_EXPRESSIONS) opcions |= 0x80;
    if (LlegeixTaulaPrincipalREL(rel, &md->TaulaBD, md->SistRefHoritzontal.unitats, opcions, md) < 0)
        return r | MD_LLEGIDA_SENSE_TAULA | MD_LLEGIDA_NO_USABLE;

    LLINATGE llinatge;
    // The lineage must be a valid empty one even if the section gives nothing, since it is marked,
    // appended and released in any case.
    memset(&llinatge, 0, sizeof llinatge);
    LlegeixLlinatgeSeccioREL(&llinatge, SECCIO_LLINATGE_REL, rel, md->MetaMetaDades.MDIdiom.idioma,
                             (flags & LLEGEIX_MD_SUFIX_PRIMER) ? LLINATGE_REL_SUFIX_PRIMER : 0);
    // Marked while still apart: done after the append, it would also overwrite the marks of the
    // processes and sources already in the record.
    MarcaOrigenLlinatge(&llinatge, MARCA_LLINATGE_DONANT);
    if (AfegeixProcessosLlinatge(&llinatge, &md->Qualitat.llinatge) != 0) r |= MD_LLEGIDA_SENSE_MEMORIA;
    AlliberaLlinatge(&llinatge);
    return r;
}
