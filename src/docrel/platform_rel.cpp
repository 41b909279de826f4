// Reading, writing and comparing the platform and instrument section of a ".rel".
#include "docrel/platform_rel.h"

#include "docrel/codelist_sets.h"
#include "docrel/platform_catalogue.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/spatial_reference_sections.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Section shared by the reading and writing below; the reference systems go in sub-sections of it,
// built by SubSeccio as S, a colon and one of the two names that follow.
const char *const S = SECCIO_PLATAFORMA_INSTRUMENT;
const char *const SUB_POSICIO = "INSTRUMENT_POSITION_SRH";
const char *const SUB_PUNT_PRINCIPAL = "LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH";

std::string SubSeccio(const char *nom)
{
    return std::string(S) + ":" + nom;
}

// Relative comparison: the margin is 25 times the double epsilon, about 5.55e-15 of the larger
// magnitude. Near 1000 two numbers may differ by some 5.5e-12 and still be equal. Rounding to 15
// significant digits moves a number by at most 5e-15 of itself, so a value written by Nombres and
// read back still compares equal. Zero equals only zero.
bool SonIguals(double a, double b)
{
    return std::fabs(a - b) <= 25 * 2.220446e-16 * std::fmax(std::fabs(a), std::fabs(b));
}

// A number counts as given when it differs from VALOR_SENSE_MD by more than the margin of
// SonIguals, so a no-value number that has passed through text is still recognised.
bool EsFixat(double x)
{
    return !SonIguals(x, VALOR_SENSE_MD);
}

void LlegeixText(const char *rel, const char *clau, char *camp, size_t mida)
{
    LlegeixCadenaINI(S, clau, "", camp, mida, rel);
}

// The match is exact, upper and lower case included; an empty text passes only if the table itself
// holds an empty code.
bool EsTipusEscena(const char *codi)
{
    for (const TIPUS_ESCENA &t : TaulaTipusEscena)
        if (strcmp(codi, t.codi) == 0) return true;
    return false;
}

// A source read from its key; a message outside the admissible list becomes its text. Bits of
// the result.
uint32_t LlegeixFont(const char *rel, const char *clau, TEXT_MULTILINGUE *font,
                     const FONTS_ADMISSIBLES *fonts)
{
    uint32_t r = 0;
    // A source that could not be taken as written only marks the result; the admissibility check
    // below still runs on whatever was left in `font`.
    if (LlegeixTextMultilingueINI(rel, S, clau, font) != 0) r |= PLATAFORMA_REL_VALOR_CORREGIT;
    if (font->tipus == TEXT_MULTILINGUE_MISSATGE && !EsFontAdmissible(fonts, font->numero))
    {
        const std::string text = DonaTextMissatge(font->numero);
        // The record holds a plain C pointer, so the text needs a heap copy of its own. The type
        // and the pointer change only once that copy exists: on failure the source is still a
        // message and its number is intact.
        char *copia = strdup(text.c_str());
        if (!copia)
        {
            MostraSenseMemoria();
            return r | PLATAFORMA_REL_SENSE_MEMORIA;
        }
        font->tipus = TEXT_MULTILINGUE_PROPI;
        font->text = copia;
    }
    // Turning a message into its text does not by itself add the corrected bit.
    return r;
}

// Leaves a triple that still states the required kind of system but names none: empty identifier
// and "?" as units. LlegeixSistRefTriplet ends here whenever the system found is of the wrong
// kind.
void ReiniciaTriplet(SIST_REF_TRIPLET_MD *t, uint8_t definicio)
{
    t->HorizontalSystemDefinition = definicio;
    t->HorizontalSystemIdentifier[0] = '\0';
    CopiaCadenaLimitada(t->unitats, "?", sizeof t->unitats);
}

// The reference system of the position (Cartographic) or of the principal point (Local).
uint32_t LlegeixSistRefTriplet(const char *rel, const METADADES_CAPA *md, const char *clau_igual,
                               const char *nom_valor, const char *sub, SIST_REF_TRIPLET_MD *t,
                               uint8_t definicio)
{
    const char *nom_definicio =
        definicio == SIST_REF_CARTOGRAFIC ? NOM_SIST_REF_CARTOGRAFIC : NOM_SIST_REF_LOCAL;
    // The writer removes this key when the system is the layer's own, so an absent key has to
    // count as 1. With 1 the triple is copied from the layer's record, otherwise it is read from
    // the sub-section.
    if (LlegeixLongRangINI(rel, S, clau_igual, 0, 1, 1) == 1)
    {
        const uint32_t requisit = definicio == SIST_REF_CARTOGRAFIC ? SIST_REF_CAPA_HA_DE_SER_CARTOGRAFIC
                                                                    : SIST_REF_CAPA_HA_DE_SER_LOCAL;
        // The copy is refused when the layer's system is not of the required kind, for instance a
        // principal point, which needs a local system, in a cartographic layer. The error is then
        // shown and the triple reset below.
        if (CopiaSistRefCapaARef(md, t, requisit) == 0) return 0;
        const std::string nom = std::string(nom_valor) + ":HorizontalSystemDefinition";
        MostraErrorMissatge(msg_general::Parametre_s_ha_de_ser_s_s, nom, nom_definicio, ".");
    }
    else
    {
        const std::string seccio = SubSeccio(sub);
        LlegeixSistRefHoritzontal(rel, seccio.c_str(), nom_definicio, t, false);
        // The outcome is judged by the definition that ended up in the triple, not by what the
        // reading call returned.
        if (t->HorizontalSystemDefinition == definicio) return 0;
        const std::string nom = "HorizontalSystemDefinition [" + seccio + "]";
        MostraErrorMissatge(msg_general::Parametre_s_ha_de_ser_s_s, nom, nom_definicio, ".");
    }
    // Both failed branches arrive here after showing their message.
    ReiniciaTriplet(t, definicio);
    return PLATAFORMA_REL_VALOR_CORREGIT;
}

// Writing: every refusal makes the result 1 and writing goes on.
struct ESCRIPTOR
{
    const char *rel;
    // Goes from 0 to 1 and is not set back, so one refusal among many writes still reaches the
    // caller.
    int resultat = 0;

    // A null `valor` asks for the key to be removed. Callers rely on this to clear keys left by an
    // earlier version of the record in the same ".rel".
    void Escriu(const char *clau, const char *valor, const char *seccio = S)
    {
        if (EscriuCadenaINI(seccio, clau, valor, rel) == 0) resultat = 1;
    }
    // Blank texts are not stored: the key is removed, and LlegeixText gives the empty text for it
    // on reading.
    void Text(const char *clau, const char *valor) { Escriu(clau, EsCadenaEnBlanc(valor) ? nullptr : valor); }
    // A null key together with a null value addresses the whole section instead of one key.
    void EsborraSeccio(const std::string &seccio)
    {
        if (EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel) == 0) resultat = 1;
    }
    // Joins the numbers with commas and no blanks: 1000.5 and 2000 give "1000.5,2000". Components
    // without value are written too, as the no-value number, so that the others keep their place
    // in a partly filled triple.
    void Nombres(const char *clau, const double *valors, int n)
    {
        std::string text;
        for (int i = 0; i < n; i++)
        {
            char xifra[64];
            FormataDoubleXifresSignificatives(xifra, 15, valors[i]);
            TreuZerosFinalsNombre(xifra);
            if (i > 0) text += ",";
            text += xifra;
        }
        Escriu(clau, text.c_str());
    }
    // An own text that is blank removes the key; the other kinds of source go to the multilingual
    // writer, whose nonzero result is the failure here, the opposite of EscriuCadenaINI.
    void Font(const char *clau, const TEXT_MULTILINGUE *font)
    {
        if (font->tipus == TEXT_MULTILINGUE_PROPI && EsCadenaEnBlanc(font->text))
            Escriu(clau, nullptr);
        else if (EscriuTextMultilingueINI(rel, S, clau, font) != 0)
            resultat = 1;
    }
    // The values with their source "font_<clau>", or neither when there are none.
    void NombresAmbFont(bool hi_son, const char *clau, const double *valors, int n,
                        const TEXT_MULTILINGUE *font)
    {
        const std::string clau_font = std::string("font_") + clau;
        if (hi_son)
        {
            Nombres(clau, valors, n);
            Font(clau_font.c_str(), font);
            return;
        }
        // Both keys go together, so no source stays behind in the file without its numbers.
        Escriu(clau, nullptr);
        Escriu(clau_font.c_str(), nullptr);
    }
    // Stores the system in one of two ways that LlegeixSistRefTriplet understands: no key and no
    // sub-section when it is the layer's own, or the key at "0" and the sub-section filled in.
    void SistRef(const METADADES_CAPA *md, const char *clau_igual, const char *sub,
                 const SIST_REF_TRIPLET_MD *t, uint8_t definicio)
    {
        // The comparison takes the layer's type of structure, so the triple is copied into one;
        // the fields that a triple lacks stay zero.
        SIST_REF_HORITZONTAL sistema{};
        sistema.HorizontalSystemDefinition = t->HorizontalSystemDefinition;
        CopiaCadenaLimitada(sistema.HorizontalSystemIdentifier, t->HorizontalSystemIdentifier,
                            sizeof sistema.HorizontalSystemIdentifier);
        CopiaCadenaLimitada(sistema.unitats, t->unitats, sizeof sistema.unitats);
        if (EsMateixSistRefHoritzontal(md, &sistema))
        {
            Escriu(clau_igual, nullptr);
            // A sub-section from an earlier writing would describe another system, so it is
            // removed along with the key.
            EsborraSeccio(SubSeccio(sub));
            return;
        }
        Escriu(clau_igual, "0");
        if (EscriuDefinicioSistRefHoritzontal(rel, SubSeccio(sub).c_str(), definicio, t, false, false) != 0)
            resultat = 1;
    }
};

// Identifiers and units are compared literally, so two spellings of one system or unit count as
// different.
bool TripletsDiferents(const SIST_REF_TRIPLET_MD &a, const SIST_REF_TRIPLET_MD &b)
{
    return a.HorizontalSystemDefinition != b.HorizontalSystemDefinition ||
           strcmp(a.HorizontalSystemIdentifier, b.HorizontalSystemIdentifier) != 0 ||
           strcmp(a.unitats, b.unitats) != 0;
}

// Stops at the first pair outside the margin of SonIguals; two components without value are equal.
bool NombresDiferents(const double *a, const double *b, int n)
{
    for (int i = 0; i < n; i++)
        if (!SonIguals(a[i], b[i])) return true;
    return false;
}
} // namespace

// One given component is enough: a position with only its third number set returns 1. A null
// pointer returns 0.
int HiHaAlgunValorTriple(const double *valors)
{
    return valors && (EsFixat(valors[0]) || EsFixat(valors[1]) || EsFixat(valors[2])) ? 1 : 0;
}

int HiHaAlgunAngleTriple(const double *angles)
{
    return HiHaAlgunValorTriple(angles);
}

// Looks at two numbers only, so it can take the principal point, which is handled as a pair
// throughout.
int HiHaAlgunValorDoble(const double *valors)
{
    return valors && (EsFixat(valors[0]) || EsFixat(valors[1])) ? 1 : 0;
}

// The bits of `requisit` are tested separately, and 0 accepts a system of any kind. All checks
// come before the first assignment, so a refused call leaves the triple untouched and the caller
// must reset it if needed.
int CopiaSistRefCapaARef(const METADADES_CAPA *md, SIST_REF_TRIPLET_MD *triplet, uint32_t requisit)
{
    if (!md || !triplet) return 1;
    const SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    if ((requisit & SIST_REF_CAPA_HA_DE_SER_CARTOGRAFIC) &&
        srh.HorizontalSystemDefinition != SIST_REF_CARTOGRAFIC)
        return 1;
    if ((requisit & SIST_REF_CAPA_HA_DE_SER_LOCAL) && srh.HorizontalSystemDefinition != SIST_REF_LOCAL)
        return 1;
    triplet->HorizontalSystemDefinition = srh.HorizontalSystemDefinition;
    CopiaCadenaLimitada(triplet->HorizontalSystemIdentifier, srh.HorizontalSystemIdentifier,
                        sizeof triplet->HorizontalSystemIdentifier);
    CopiaCadenaLimitada(triplet->unitats, srh.unitats, sizeof triplet->unitats);
    return 0;
}

uint32_t LlegeixPlataformaInstrumentREL(const char *rel, METADADES_CAPA *md)
{
    if (!rel || !md || !ExisteixSeccioINI(S, rel)) return 0;
    // A reference to the record's own pointer, so that releasing and creating act on the record
    // and not on a local copy.
    PLATAFORMA_INSTRUMENT *&desti = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    AlliberaPlataformaInstrumentMD(&desti);
    // The old platform is already gone at this point: if the new one cannot be created, the record
    // is left with none.
    desti = CreaPlataformaInstrument();
    if (!desti) return PLATAFORMA_REL_SENSE_MEMORIA;
    PLATAFORMA_INSTRUMENT *p = desti;
    uint32_t r = 0;

    LlegeixText(rel, "PlatformFullName", p->PlatformFullName, sizeof p->PlatformFullName);
    LlegeixText(rel, "PlatformShortName", p->PlatformShortName, sizeof p->PlatformShortName);
    LlegeixText(rel, "PlatformSerialIdentifier", p->PlatformSerialIdentifier,
                sizeof p->PlatformSerialIdentifier);
    // Read after the serial identifier because the shorthand is expanded from it. With type "ABC"
    // and serial "5", "STB#" becomes "ABC-5". Only the first four characters are looked at, in
    // either case, and whatever follows them is dropped.
    LlegeixText(rel, "MissionName", p->MissionName, sizeof p->MissionName);
    // "STB#" stands for the platform's short name and serial number.
    if (KxIgualsSenseCas1252(std::string(p->MissionName).substr(0, 4), "STB#"))
        snprintf(p->MissionName, sizeof p->MissionName, "%s-%s", DonaTipusPlataformaMD(md),
                 p->PlatformSerialIdentifier);

    LlegeixText(rel, "InstrumentFullName", p->InstrumentFullName, sizeof p->InstrumentFullName);
    LlegeixText(rel, "InstrumentShortName", p->InstrumentShortName, sizeof p->InstrumentShortName);
    LlegeixText(rel, "TipusEscena", p->TipusEscena, sizeof p->TipusEscena);
    if (!EsTipusEscena(p->TipusEscena))
    {
        // Shown before the text is cleared, since the message quotes the wrong value; the other
        // corrections keep the same order.
        MostraErrorValorClau(p->TipusEscena, "TipusEscena", S, rel);
        p->TipusEscena[0] = '\0';
        r |= PLATAFORMA_REL_VALOR_CORREGIT;
    }
    LlegeixText(rel, "PathNumber", p->PathNumber, sizeof p->PathNumber);
    LlegeixText(rel, "RowNumber", p->RowNumber, sizeof p->RowNumber);
    // Checked against the scene type after its correction: a rejected type is now empty, not "C",
    // so it takes a final row with it.
    LlegeixText(rel, "FinalRowNumber", p->FinalRowNumber, sizeof p->FinalRowNumber);
    // Only consecutive scenes have a final row.
    if (strcmp(p->TipusEscena, "C") != 0 && !EsCadenaEnBlanc(p->FinalRowNumber))
    {
        MostraErrorValorClau(p->FinalRowNumber, "FinalRowNumber", S, rel);
        p->FinalRowNumber[0] = '\0';
        r |= PLATAFORMA_REL_VALOR_CORREGIT;
    }
    p->RowNumberIsApprox = static_cast<uint8_t>(LlegeixLongRangINI(rel, S, "RowNumberIsApprox", 0, 1, 0));
    // Full scenes and standard quadrants have exact rows, floating full scenes approximate ones.
    const bool exacta = strlen(p->TipusEscena) == 1 && strchr("F1234", p->TipusEscena[0]);
    // The length is tested first because strchr also finds the terminating null, which would make
    // an empty type count as exact. A type "3" marked approximate goes back to 0; types outside
    // both rules keep the flag as read.
    if (exacta && p->RowNumberIsApprox == 1)
    {
        MostraErrorValorClau("1", "RowNumberIsApprox", S, rel);
        p->RowNumberIsApprox = 0;
        r |= PLATAFORMA_REL_VALOR_CORREGIT;
    }
    else if (strcmp(p->TipusEscena, "E") == 0 && p->RowNumberIsApprox == 0)
    {
        MostraErrorValorClau("0", "RowNumberIsApprox", S, rel);
        p->RowNumberIsApprox = 1;
        r |= PLATAFORMA_REL_VALOR_CORREGIT;
    }

    double *pos = p->InstrumentPosition;
    if (LlegeixDoublesSeparatsINI(rel, S, "InstrumentPosition", VALOR_SENSE_MD, &pos[0], &pos[1], &pos[2]) !=
        0)
        r |= PLATAFORMA_REL_VALOR_CORREGIT;
    // The source is looked for only when at least one component is given; otherwise it stays as
    // the new record had it.
    if (HiHaAlgunValorTriple(pos))
    {
        r |= LlegeixFont(rel, "font_InstrumentPosition", &p->font_InstrumentPosition,
                         &FontsInstrumentPosition);
        // Running out of memory ends the reading at once. What was read so far stays in the
        // record, so the caller has to look at this bit.
        if (r & PLATAFORMA_REL_SENSE_MEMORIA) return r;
    }
    double *act = p->InstrumentAttitude_deg;
    if (LlegeixDoublesSeparatsINI(rel, S, "InstrumentAttitude_deg", VALOR_SENSE_MD, &act[0], &act[1],
                                  &act[2]) != 0)
        r |= PLATAFORMA_REL_VALOR_CORREGIT;
    if (HiHaAlgunAngleTriple(act))
    {
        r |= LlegeixFont(rel, "font_InstrumentAttitude_deg", &p->font_InstrumentAttitude_deg,
                         &FontsInstrumentAttitude);
        if (r & PLATAFORMA_REL_SENSE_MEMORIA) return r;
    }
    // Position and attitude share one reference system, so either of them is reason enough to read
    // it.
    if (HiHaAlgunValorTriple(pos) || HiHaAlgunAngleTriple(act))
        r |= LlegeixSistRefTriplet(rel, md, "InstrumentPosition_SRHIgualBase", "InstrumentPosition",
                                   SUB_POSICIO, &p->InstrumentPosition_SRH, SIST_REF_CARTOGRAFIC);

    p->FocalLength_mm = LlegeixDoubleINI(rel, S, "FocalLength_mm", VALOR_SENSE_MD, 15);
    if (EsFixat(p->FocalLength_mm))
    {
        r |= LlegeixFont(rel, "font_FocalLength_mm", &p->font_FocalLength_mm, &FontsFocalLength);
        if (r & PLATAFORMA_REL_SENSE_MEMORIA) return r;
    }

    double *punt = p->LocalPrincipalPointOfSymmetry;
    if (LlegeixDoublesSeparatsINI(rel, S, "LocalPrincipalPointOfSymmetry", VALOR_SENSE_MD, &punt[0], &punt[1],
                                  nullptr) != 0)
        r |= PLATAFORMA_REL_VALOR_CORREGIT;
    // Here the system is read before the source. No early return is needed after LlegeixFont, as
    // nothing else follows.
    if (HiHaAlgunValorDoble(punt))
    {
        r |= LlegeixSistRefTriplet(rel, md, "LocalPrincipalPointOfSymmetry_SRHIgualBase",
                                   "LocalPrincipalPointOfSymmetry", SUB_PUNT_PRINCIPAL,
                                   &p->LocalPrincipalPointOfSymmetry_SRH, SIST_REF_LOCAL);
        r |= LlegeixFont(rel, "font_LocalPrincipalPointOfSymmetry", &p->font_LocalPrincipalPointOfSymmetry,
                         &FontsLocalPrincipalPoint);
    }
    return r;
}

int EscriuPlataformaInstrumentREL(const char *rel, const METADADES_CAPA *md)
{
    if (!rel || !md) return 1;
    ESCRIPTOR e{rel};
    const PLATAFORMA_INSTRUMENT *p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    if (!p)
    {
        // The sub-sections are separate sections of the file and need a removal each.
        e.EsborraSeccio(S);
        e.EsborraSeccio(SubSeccio(SUB_POSICIO));
        e.EsborraSeccio(SubSeccio(SUB_PUNT_PRINCIPAL));
        return e.resultat;
    }
    if (EsCadenaEnBlanc(p->MissionName))
        e.Escriu("MissionName", nullptr);
    else
    {
        // The inverse of the expansion made on reading: "ABC-5" with type "ABC" and serial "5" is
        // stored as "STB#", so that it follows later changes of those two keys. The match is
        // exact; any other name is stored whole.
        const std::string derivat =
            std::string(DonaTipusPlataformaMD(md)) + "-" + p->PlatformSerialIdentifier;
        e.Escriu("MissionName", derivat == p->MissionName ? "STB#" : p->MissionName);
    }
    e.Text("PlatformFullName", p->PlatformFullName);
    e.Text("PlatformShortName", p->PlatformShortName);
    e.Text("PlatformSerialIdentifier", p->PlatformSerialIdentifier);
    e.Text("InstrumentFullName", p->InstrumentFullName);
    e.Text("InstrumentShortName", p->InstrumentShortName);
    e.Text("TipusEscena", p->TipusEscena);
    e.Text("PathNumber", p->PathNumber);
    e.Text("RowNumber", p->RowNumber);
    e.Text("FinalRowNumber", p->FinalRowNumber);
    // An absent key reads as 0, so only the approximate case is written.
    e.Escriu("RowNumberIsApprox", p->RowNumberIsApprox ? "1" : nullptr);

    // Kept in variables because each decides its own keys and the two together decide the shared
    // reference system.
    const bool posicio = HiHaAlgunValorTriple(p->InstrumentPosition);
    const bool actitud = HiHaAlgunAngleTriple(p->InstrumentAttitude_deg);
    e.NombresAmbFont(posicio, "InstrumentPosition", p->InstrumentPosition, 3, &p->font_InstrumentPosition);
    e.NombresAmbFont(actitud, "InstrumentAttitude_deg", p->InstrumentAttitude_deg, 3,
                     &p->font_InstrumentAttitude_deg);
    if (posicio || actitud)
        e.SistRef(md, "InstrumentPosition_SRHIgualBase", SUB_POSICIO, &p->InstrumentPosition_SRH,
                  SIST_REF_CARTOGRAFIC);
    else
    {
        e.Escriu("InstrumentPosition_SRHIgualBase", nullptr);
        e.EsborraSeccio(SubSeccio(SUB_POSICIO));
    }

    // The single number is passed as an array of one.
    e.NombresAmbFont(EsFixat(p->FocalLength_mm), "FocalLength_mm", &p->FocalLength_mm, 1,
                     &p->font_FocalLength_mm);

    if (HiHaAlgunValorDoble(p->LocalPrincipalPointOfSymmetry))
    {
        e.Nombres("LocalPrincipalPointOfSymmetry", p->LocalPrincipalPointOfSymmetry, 2);
        e.SistRef(md, "LocalPrincipalPointOfSymmetry_SRHIgualBase", SUB_PUNT_PRINCIPAL,
                  &p->LocalPrincipalPointOfSymmetry_SRH, SIST_REF_LOCAL);
        e.Font("font_LocalPrincipalPointOfSymmetry", &p->font_LocalPrincipalPointOfSymmetry);
    }
    else
    {
        e.Escriu("LocalPrincipalPointOfSymmetry", nullptr);
        e.Escriu("LocalPrincipalPointOfSymmetry_SRHIgualBase", nullptr);
        e.EsborraSeccio(SubSeccio(SUB_PUNT_PRINCIPAL));
        e.Escriu("font_LocalPrincipalPointOfSymmetry", nullptr);
    }
    return e.resultat;
}

int ComparaPlataformaInstrument(const PLATAFORMA_INSTRUMENT *a, const PLATAFORMA_INSTRUMENT *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // Both helpers return true for a difference, so the chains below stop at the first one.
    // Mission, full names and scene type ignore case; short names, serial and the path and row
    // texts do not.
    auto sense_cas = [](const char *x, const char *y) { return !KxIgualsSenseCas1252(x, y); };
    auto exacte = [](const char *x, const char *y) { return strcmp(x, y) != 0; };
    if (sense_cas(a->MissionName, b->MissionName) || sense_cas(a->PlatformFullName, b->PlatformFullName) ||
        exacte(a->PlatformShortName, b->PlatformShortName) ||
        exacte(a->PlatformSerialIdentifier, b->PlatformSerialIdentifier) ||
        sense_cas(a->InstrumentFullName, b->InstrumentFullName) ||
        exacte(a->InstrumentShortName, b->InstrumentShortName) || sense_cas(a->TipusEscena, b->TipusEscena) ||
        exacte(a->PathNumber, b->PathNumber) || exacte(a->RowNumber, b->RowNumber) ||
        exacte(a->FinalRowNumber, b->FinalRowNumber) || a->RowNumberIsApprox != b->RowNumberIsApprox)
        return 1;
    // Systems and sources are compared even when their numbers are not given, so two records
    // without a position still differ if their systems do.
    if (NombresDiferents(a->InstrumentPosition, b->InstrumentPosition, 3) ||
        TripletsDiferents(a->InstrumentPosition_SRH, b->InstrumentPosition_SRH) ||
        SonDiferentsTextsMultilingues(&a->font_InstrumentPosition, &b->font_InstrumentPosition) ||
        NombresDiferents(a->InstrumentAttitude_deg, b->InstrumentAttitude_deg, 3) ||
        SonDiferentsTextsMultilingues(&a->font_InstrumentAttitude_deg, &b->font_InstrumentAttitude_deg) ||
        !SonIguals(a->FocalLength_mm, b->FocalLength_mm) ||
        SonDiferentsTextsMultilingues(&a->font_FocalLength_mm, &b->font_FocalLength_mm) ||
        NombresDiferents(a->LocalPrincipalPointOfSymmetry, b->LocalPrincipalPointOfSymmetry, 2) ||
        TripletsDiferents(a->LocalPrincipalPointOfSymmetry_SRH, b->LocalPrincipalPointOfSymmetry_SRH) ||
        SonDiferentsTextsMultilingues(&a->font_LocalPrincipalPointOfSymmetry,
                                      &b->font_LocalPrincipalPointOfSymmetry))
        return 1;
    return 0;
}
