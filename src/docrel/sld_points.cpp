// The point reader of the style import: circles and graphic symbols from the point symbolizers,
// label fields and fonts from the text symbolizers.
#include "docrel/sld_import.h"
#include "docrel/sld_support.h"

#include "odbc/table_handle.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "general/ini.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/xml_document.h"

#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The steps in these arrays carry no prefix; Cami() adds the document's own. The paths with "ogc:"
// are used as they stand, whatever prefix the style elements have.
const char *const CAMI_REGLES[] = {"UserStyle", "FeatureTypeStyle", "Rule"};
const char PRIMERA_PROPIETAT[] = "ogc:Filter[0]/ogc:PropertyIsEqualTo[0]/ogc:PropertyName[0]";
const char *const CAMI_MIDA[] = {"PointSymbolizer", "Graphic", "Size"};
const char *const CAMI_GRAFICS[] = {"PointSymbolizer", "Graphic", "ExternalGraphic"};
const char *const CAMI_REFERENCIA[] = {"PointSymbolizer", "Graphic", "ExternalGraphic", "OnlineResource",
                                       "@xlink:href"};
const char CAMI_IGUALTAT[] = "ogc:Filter/ogc:PropertyIsEqualTo";
const char CAMI_LITERAL_IGUALTAT[] = "ogc:Filter/ogc:PropertyIsEqualTo/ogc:Literal";
const char CAMI_PROPIETAT_IGUALTAT[] = "ogc:Filter/ogc:PropertyIsEqualTo/ogc:PropertyName";
const char CAMI_CONJUNCIO[] = "ogc:Filter/ogc:And";
const char CAMI_IGUALTATS_CONJUNCIO[] = "ogc:Filter/ogc:And/ogc:PropertyIsEqualTo";
// Longest font description.
const size_t MAX_DESCRIPCIO_FONT = 254;

// A running range of sizes. While posat is false the two zeros are not a range, so users test
// posat before writing the limits.
struct INTERVAL_SLD
{
    bool posat = false;
    double minim = 0, maxim = 0;
    void Afegeix(double v)
    {
        // The first value sets both ends, since starting from 0 would pull the minimum down: 5, 2,
        // 9 give 2 to 9, not 0 to 9.
        if (!posat)
        {
            posat = true;
            minim = maxim = v;
            return;
        }
        if (v < minim) minim = v;
        if (v > maxim) maxim = v;
    }
};

// What the steps of one import share. The pointers are borrowed from the call of
// ImportaSimbolitzacioPuntsSLD and must outlive the reader.
struct LECTOR_PUNTS
{
    xmlNodePtr capa;
    std::vector<xmlNodePtr> regles;
    const char *rel;
    std::string prefix;
    const char *sld;
    const char *cami_capa;

    // Taking the array by reference lets N be deduced both from the named constants and from a
    // braced list at the call.
    template <size_t N> std::string Cami(const char *const (&passos)[N]) const
    {
        return CamiSLD(passos, prefix.c_str());
    }
};

// The fields of the layer's main table, in order, from its metadata record. False when the
// record cannot be read (the reader's messages shown).
bool LlegeixCampsCapa(const char *rel, std::vector<std::string> &camps)
{
    // Only the fields' names are needed: no second level, parents or expression tables.
    METADADES_CAPA *md = nullptr;
    const uint32_t r = LlegeixMetaDades(
        rel, &md, nullptr, LLEGEIX_MD_SENSE_DATES_NIVELL2 | LLEGEIX_MD_SENSE_PARES | LLEGEIX_MD_SENSE_EXPRESSIONS);
    // A record may come back and still be flagged unusable, so the pointer alone does not decide.
    const bool llegit = md && !(r & MD_LLEGIDA_NO_USABLE);
    if (llegit)
        for (uint32_t i = 0; i < DonaNCampsBD(&md->TaulaBD); i++)
        {
            // A field without a name still takes its place as an empty text; skipping it would
            // shift the index of the fields after it.
            const char *nom = DonaNomCampBD(&md->TaulaBD, i, false);
            camps.push_back(nom ? nom : "");
        }
    // The names were copied into strings, so the record can go, also when it was not usable.
    AlliberaMetaDades(md);
    return llegit;
}

// Position of the field in the table, counted from 0 and ignoring case, or -1 when the layer has
// no such field.
long IndexCamp(const std::vector<std::string> &camps, const std::string &nom)
{
    for (size_t i = 0; i < camps.size(); i++)
        if (IgualsSenseCasSLD(camps[i], nom)) return static_cast<long>(i);
    return -1;
}

// A field named by the first filter property of successive rules, and the range of the sizes of
// the rules that filter on it. `en_trobar` runs at the rule that finds the field.
template <typename F>
bool RecorreMidesPerCamp(const LECTOR_PUNTS &l, const std::vector<std::string> &camps, std::string &nom_camp,
                         long &index, INTERVAL_SLD &interval, F en_trobar)
{
    // One pass does both jobs: it looks for the first rule whose property is a real field, then
    // collects sizes from that rule on. Rules on POP with sizes 4 and 10 and one on NAME give the
    // index of POP and the range 4 to 10.
    bool trobat = false;
    for (xmlNodePtr regla : l.regles)
    {
        std::string propietat;
        if (!trobat)
        {
            if (!TextSLD(regla, PRIMERA_PROPIETAT, propietat)) continue;
            long i = IndexCamp(camps, propietat);
            // A property that is not a field of the layer does not stop the search; a later rule
            // may name one that is.
            if (i < 0) continue;
            trobat = true;
            nom_camp = propietat;
            index = i;
            // Runs once, before the size of this rule is looked at, so it is called even if the
            // rule has no size.
            en_trobar(regla);
        }
        // The rule that found the field passes this test too, so its own size enters the range.
        if (!TextSLD(regla, PRIMERA_PROPIETAT, propietat) || !IgualsSenseCasSLD(propietat, nom_camp))
            continue;
        std::string mida;
        if (TextSLD(regla, l.Cami(CAMI_MIDA), mida)) interval.Afegeix(NombreInicialSLD(mida.c_str()));
    }
    return trobat;
}

// Writes the circle radius: a constant when the layer has exactly one Mark, otherwise a range
// indexed by a field. A Mark count of zero also takes the second way. It fails only when the
// layer's fields cannot be read.
int Cercles(const LECTOR_PUNTS &l)
{
    const std::string r = l.Cami(CAMI_REGLES);
    int marques = CompteSLD(l.capa, r + "/" + l.Cami({"PointSymbolizer", "Graphic", "Mark"}));
    if (marques == 1)
    {
        std::vector<xmlNodePtr> mides = NodesSLD(l.capa, r + "/" + l.Cami(CAMI_MIDA));
        std::string mida;
        // The Size path does not ask for a Mark, so a size belonging to an external graphic counts
        // too; with two sizes in the layer no constant is written.
        if (mides.size() == 1 && TextNodeSLD(mides[0], mida)) EscriuClauSLD(l.rel, "RadiPnt", mida);
        return 0;
    }
    std::vector<std::string> camps;
    if (!LlegeixCampsCapa(l.rel, camps)) return 1;
    std::string nom;
    long index = -1;
    INTERVAL_SLD interval;
    bool trobat = RecorreMidesPerCamp(l, camps, nom, index, interval, [](xmlNodePtr) {});
    // A field without any size among its rules gives no range, and then no radius key is written.
    if (trobat && interval.posat)
    {
        char text[32];
        snprintf(text, sizeof text, "%ld", index);
        EscriuClauSLD(l.rel, "RadiConstant", "0");
        EscriuClauSLD(l.rel, "CampQueIndexaRadi", text);
        EscriuClauSLD(l.rel, "RadiMin", FormataLfSLD(interval.minim));
        EscriuClauSLD(l.rel, "RadiMax", FormataLfSLD(interval.maxim));
    }
    return 0;
}

void EscriuPosicioSimbol(const char *rel)
{
    EscriuClauSLD(rel, "UnitatsCostatSimbol", "0");
    EscriuClauSLD(rel, "PosicioSimbol", "C");
}

// For a layer with one external graphic: the first rule with both a reference and a size, and a
// reference that is accepted, gives the constant symbol. If no rule qualifies, nothing is written.
void UnGrafic(const LECTOR_PUNTS &l)
{
    for (xmlNodePtr regla : l.regles)
    {
        std::string referencia, mida;
        if (!TextSLD(regla, l.Cami(CAMI_REFERENCIA), referencia) || !TextSLD(regla, l.Cami(CAMI_MIDA), mida))
            continue;
        // The test comes before the path is built, so a refused reference does not reach the
        // ".rel".
        if (!ReferenciaSimbolAcceptadaSLD(referencia)) continue;
        EscriuClauSLD(l.rel, "NomSimbolConstant", "1");
        EscriuClauSLD(l.rel, "FitxerSimbol", CamiFitxerSimbolSLD(l.sld, referencia));
        EscriuPosicioSimbol(l.rel);
        EscriuClauSLD(l.rel, "MidaSimbolConstant", "1");
        EscriuClauSLD(l.rel, "MidaSimbol", mida);
        EscriuClauSLD(l.rel, "MidaSimbolImpr", "WYSIWYG");
        return;
    }
}

// How the rules choose among several graphics: by one text equality, by a conjunction of two
// equalities, or by a field that sets the size of one symbol.
enum MODE_GRAFICS
{
    MODE_TEXT,
    MODE_DUES_CONDICIONS,
    MODE_ATRIBUT
};

// Whether a text is a number; an empty one is not. When asked for, normalitzat receives the buffer
// as the classifier left it, also for texts that are not numbers.
bool EsNumero(const std::string &text, std::string *normalitzat = nullptr)
{
    // The classifier takes a writable, terminated buffer, so it works on a copy and the caller's
    // text stays as it was.
    std::vector<char> t(text.begin(), text.end());
    t.push_back('\0');
    int classe = ClassificaTextNumeric(t.data(), nullptr);
    if (normalitzat) *normalitzat = t.data();
    return classe != TEXT_NO_NUMERIC && classe != TEXT_BUIT;
}

// The first rule with a graphic that settles the question decides for the whole layer. A single
// equality with a numeric literal, or several direct equalities, settle nothing and the next rule
// is tried; if none decides, the mode is MODE_ATRIBUT.
MODE_GRAFICS TriaMode(const LECTOR_PUNTS &l)
{
    for (xmlNodePtr regla : l.regles)
    {
        if (CompteSLD(regla, l.Cami(CAMI_GRAFICS)) == 0) continue;
        int igualtats = CompteSLD(regla, CAMI_IGUALTAT);
        if (igualtats == 1)
        {
            std::string literal;
            TextSLD(regla, CAMI_LITERAL_IGUALTAT, literal);
            std::vector<char> t(literal.begin(), literal.end());
            t.push_back('\0');
            // An empty literal is classed apart from a text that is not numeric, so it does not
            // select MODE_TEXT.
            if (ClassificaTextNumeric(t.data(), nullptr) == TEXT_NO_NUMERIC) return MODE_TEXT;
        }
        else if (igualtats == 0)
        {
            int conjuncions = CompteSLD(regla, CAMI_CONJUNCIO);
            // One conjunction can be split into a name and a size; a rule with more of them falls
            // back to the field method.
            if (conjuncions > 0) return conjuncions == 1 ? MODE_DUES_CONDICIONS : MODE_ATRIBUT;
        }
    }
    return MODE_ATRIBUT;
}

// Builds the table of symbols, one row per accepted symbol name, and the keys that point to it. In
// the filter elements a text literal is taken as the symbol name and a numeric one as the size:
// NAME = tree.png and HEIGHT = 8 give symbol "tree.png" and size 8.
int GrafiosPerClasse(const LECTOR_PUNTS &l, MODE_GRAFICS mode)
{
    TaulaEstilSLD taula;
    if (!taula.Crea(l.cami_capa, "_s",
                    {{"NOM_SIMBOL", 'C', 254}, {"DESCRIPCIO", 'C', 254}, {"FI_SIMBOL", 'C', 254}}))
        return 1;
    bool hi_ha_propietat_text = false, hi_ha_propietat_numero = false, hi_ha_mida = false;
    std::string propietat_text, propietat_numero, mida_constant;
    INTERVAL_SLD interval;
    for (xmlNodePtr regla : l.regles)
    {
        std::vector<xmlNodePtr> grafics = NodesSLD(regla, l.Cami(CAMI_GRAFICS));
        if (grafics.empty()) continue;
        std::string referencia;
        // The reference is read only when the rule has a single graphic; with more it would be
        // unclear which one the literal should match.
        bool te_referencia =
            grafics.size() == 1 && TextSLD(grafics[0], l.Cami({"OnlineResource", "@xlink:href"}), referencia);
        std::vector<xmlNodePtr> elements =
            NodesSLD(regla, mode == MODE_TEXT ? CAMI_IGUALTAT : CAMI_IGUALTATS_CONJUNCIO);
        // A rule with another number of conditions gives neither name nor size through its filter,
        // but in MODE_TEXT its Size element may still supply the constant.
        if (elements.size() != (mode == MODE_TEXT ? 1u : 2u)) elements.clear();
        bool passa = false, te_nom = false, te_mida = false;
        std::string nom_simbol, text_mida;
        for (xmlNodePtr e : elements)
        {
            std::string propietat, literal;
            bool te_propietat, te_literal;
            if (!CondicioDeElementSLD(e, propietat, te_propietat, literal, te_literal)) continue;
            std::string normalitzat;
            if (!EsNumero(literal, &normalitzat))
            {
                if (!hi_ha_propietat_text)
                {
                    hi_ha_propietat_text = true;
                    propietat_text = propietat;
                }
                else if (!IgualsSenseCasSLD(propietat, propietat_text) &&
                         !(te_referencia && IgualsSenseCasSLD(literal, referencia)))
                {
                    // The first text condition fixes the property. A rule on a different one is
                    // dropped whole, unless its literal is the very reference of its graphic.
                    passa = true;
                    break;
                }
                te_nom = true;
                nom_simbol = literal;
            }
            else
            {
                if (!hi_ha_propietat_numero)
                {
                    hi_ha_propietat_numero = true;
                    propietat_numero = propietat;
                }
                else if (!IgualsSenseCasSLD(propietat, propietat_numero))
                {
                    // Sizes from two different properties cannot share one range, so a rule on a
                    // second numeric property is dropped whole.
                    passa = true;
                    break;
                }
                te_mida = true;
                text_mida = normalitzat;
            }
        }
        if (passa) continue;
        double mida;
        // The range comes from the filter literals, not from the Size elements: conditions with 8
        // and 12 give 8 to 12.
        if (mode == MODE_DUES_CONDICIONS && te_mida && LlegeixNombreSLD(text_mida.c_str(), &mida))
            interval.Afegeix(mida);
        if (te_nom)
        {
            std::string nom = nom_simbol;
            // Rules may repeat a symbol with other sizes; one row per name is enough.
            if (!taula.Conte(nom) && ReferenciaSimbolAcceptadaSLD(nom_simbol))
            {
                std::string fitxer = CamiFitxerSimbolSLD(l.sld, nom_simbol);
                if (nom.size() > taula.Amplada(0))
                {
                    // The second column is widened as well because it holds the same name without
                    // its extension. A name of 300 bytes makes both 301 wide.
                    taula.Eixampla(0, static_cast<uint32_t>(nom.size() + 1));
                    taula.Eixampla(1, static_cast<uint32_t>(nom.size() + 1));
                }
                if (fitxer.size() > taula.Amplada(2))
                    taula.Eixampla(2, static_cast<uint32_t>(fitxer.size() + 1));
                // For "tree.png" the row holds "tree.png", "tree" and the path resolved against
                // the style file.
                taula.Afegeix({nom, DonaCamiSenseExtensio(nom.c_str()), fitxer});
            }
        }
        // The first rule with a usable size sets the constant for the layer. The text is taken
        // from the first child element of Size, so a Size without child elements does not count.
        if (mode == MODE_TEXT && !hi_ha_mida)
        {
            std::vector<xmlNodePtr> mides = NodesSLD(regla, l.Cami(CAMI_MIDA));
            std::vector<xmlNodePtr> fills =
                mides.size() == 1 ? NodesSLD(mides[0], "*") : std::vector<xmlNodePtr>();
            std::string text;
            if (!fills.empty() && TextNodeSLD(fills[0], text) && EsNumero(text))
            {
                hi_ha_mida = true;
                mida_constant = text;
            }
        }
    }
    // The table is finished before the keys that name it, so a failure leaves none of the symbol
    // keys below.
    if (!taula.Acaba({true, false, false})) return 1;
    EscriuClauSLD(l.rel, "NomSimbolConstant", "0");
    EscriuClauSLD(l.rel, "TipusSimbols_CampQueIndexaNomSimbol", "NOM_SIMBOL");
    EscriuClauSLD(l.rel, "TaulaSimbols", taula.Cami());
    EscriuClauSLD(l.rel, "EvitaSolapSimbols", "1");
    EscriuPosicioSimbol(l.rel);
    if (mode == MODE_TEXT)
    {
        EscriuClauSLD(l.rel, "MidaSimbolConstant", "1");
        // Null removes the key, so a layer without a readable size does not keep an earlier one.
        EscriuClauSLD(l.rel, "MidaSimbol", hi_ha_mida ? mida_constant.c_str() : nullptr);
    }
    else
    {
        EscriuClauSLD(l.rel, "MidaSimbolConstant", "0");
        EscriuClauSLD(l.rel, "MidaSimbols_CampQueIndexaMidaSimbol",
                      hi_ha_propietat_numero ? propietat_numero.c_str() : nullptr);
        // Without any number condition there is no range: the keys go rather than hold an
        // unset one.
        EscriuClauSLD(l.rel, "RadiMinSimbol",
                      interval.posat ? FormataLfSLD(interval.minim).c_str() : nullptr);
        EscriuClauSLD(l.rel, "RadiMaxSimbol",
                      interval.posat ? FormataLfSLD(interval.maxim).c_str() : nullptr);
    }
    EscriuClauSLD(l.rel, "MidaSimbolImpr", "WYSIWYG");
    return 0;
}

// One symbol for all objects, with its size driven by a field. The field and the range come from
// RecorreMidesPerCamp, as for the circles.
int GrafiosPerAtribut(const LECTOR_PUNTS &l)
{
    std::vector<std::string> camps;
    if (!LlegeixCampsCapa(l.rel, camps)) return 1;
    std::string nom, referencia;
    long index = -1;
    INTERVAL_SLD interval;
    // The callback takes the symbol from the rule that finds the field; graphics of later rules
    // are not looked at.
    bool trobat =
        RecorreMidesPerCamp(l, camps, nom, index, interval,
                            [&](xmlNodePtr regla) { TextSLD(regla, l.Cami(CAMI_REFERENCIA), referencia); });
    if (!trobat || !interval.posat) return 0;
    // A reference that is not accepted is emptied rather than ending the import, so the size keys
    // are still written.
    if (!referencia.empty() && !ReferenciaSimbolAcceptadaSLD(referencia)) referencia.clear();
    char text[32];
    snprintf(text, sizeof text, "%ld", index);
    EscriuClauSLD(l.rel, "NomSimbolConstant", "1");
    EscriuClauSLD(l.rel, "FitxerSimbol", CamiFitxerSimbolSLD(l.sld, referencia));
    EscriuPosicioSimbol(l.rel);
    EscriuClauSLD(l.rel, "MidaSimbolConstant", "0");
    EscriuClauSLD(l.rel, "MidaSimbols_CampQueIndexaMidaSimbol", text);
    EscriuClauSLD(l.rel, "RadiMinSimbol", FormataLfSLD(interval.minim));
    EscriuClauSLD(l.rel, "RadiMaxSimbol", FormataLfSLD(interval.maxim));
    EscriuClauSLD(l.rel, "MidaSimbolImpr", "WYSIWYG");
    return 0;
}

// Chooses the method by the number of external graphics in the whole layer, not in one rule. Zero
// is a normal end with nothing written.
int Simbols(const LECTOR_PUNTS &l)
{
    const std::string r = l.Cami(CAMI_REGLES);
    int grafics = CompteSLD(l.capa, r + "/" + l.Cami(CAMI_GRAFICS));
    if (grafics == 0) return 0;
    if (grafics == 1)
    {
        UnGrafic(l);
        return 0;
    }
    MODE_GRAFICS mode = TriaMode(l);
    return mode == MODE_ATRIBUT ? GrafiosPerAtribut(l) : GrafiosPerClasse(l, mode);
}

// The font switches of one rule's text symbolizer.
struct FONT_ETIQUETA
{
    // A flag tells that the style gave the value, which an empty text alone could not tell.
    bool familia = false, estil = false, pes = false, mida = false, dx = false, dy = false, halo = false,
         color = false, rotacio = false;
    std::string t_familia, t_estil, t_pes, t_mida, t_dx, t_dy, t_halo, t_color, t_rotacio;

    bool TeAlgun() const { return familia || estil || pes || mida || dx || dy || halo || color || rotacio; }

    // Switches that would make the description longer than it may be are left out.
    std::string Descripcio() const
    {
        std::string d;
        // Once one switch does not fit, the later ones are dropped too, even short ones. The order
        // below is therefore an order of priority, with family and size first.
        bool cap = true;
        auto afegeix = [&](const std::string &s)
        {
            // With 250 characters written, "/B900" would reach 255 and pass the limit of 254, so
            // the description ends at 250.
            if (cap && d.size() + s.size() <= MAX_DESCRIPCIO_FONT)
                d += s;
            else
                cap = false;
        };
        // A family with a space needs quotes to stay one switch: /N"Times New Roman", but /NArial.
        if (familia)
            afegeix(t_familia.find(' ') != std::string::npos ? "/N\"" + t_familia + "\"" : "/N" + t_familia);
        if (mida) afegeix("/H" + TreuZerosSLD(t_mida));
        // Weights other than bold, and styles other than italic, add no switch.
        if (pes && IgualsSenseCasSLD(t_pes, "bold")) afegeix("/B900");
        if (estil && IgualsSenseCasSLD(t_estil, "italic")) afegeix("/I");
        int16_t rgb[3];
        if (color && LlegeixColorSLD(t_color.c_str(), rgb))
            afegeix("/C" + FormataColorSenseParentesisSLD(rgb));
        if (halo && LlegeixColorSLD(t_halo.c_str(), rgb))
            afegeix("/K" + FormataColorSenseParentesisSLD(rgb) + "/h");
        // The angle changes sign and is given in tenths: a rotation of 45 becomes "/E-450".
        if (rotacio) afegeix("/E" + FormataLfSenseZerosSLD(-NombreInicialSLD(t_rotacio.c_str()) * 10));
        if (dx) afegeix("/X" + TreuZerosSLD(t_dx));
        if (dy) afegeix("/Y" + TreuZerosSLD(t_dy));
        return d;
    }
};

// Collects what the rule says about its label without judging it; Descripcio() later decides what
// can be expressed. If a parameter is repeated, the last one stays.
FONT_ETIQUETA LlegeixFont(const LECTOR_PUNTS &l, xmlNodePtr regla)
{
    FONT_ETIQUETA f;
    for (xmlNodePtr p : NodesSLD(regla, l.Cami({"TextSymbolizer", "Font", "CssParameter"})))
    {
        std::string nom, valor;
        TextSLD(p, "@name", nom);
        TextNodeSLD(p, valor);
        if (IgualsSenseCasSLD(nom, "font-family"))
            f.familia = true, f.t_familia = valor;
        else if (IgualsSenseCasSLD(nom, "font-style"))
            f.estil = true, f.t_estil = valor;
        else if (IgualsSenseCasSLD(nom, "font-weight"))
            f.pes = true, f.t_pes = valor;
        else if (IgualsSenseCasSLD(nom, "font-size"))
            f.mida = true, f.t_mida = valor;
    }
    for (xmlNodePtr item : NodesSLD(regla, l.Cami({"TextSymbolizer", "LabelPlacement", "PointPlacement", "*"})))
    {
        std::string nom = NomNodeSLD(item);
        // Names are searched for a part of the text because they may carry the element prefix, as
        // in "sld:Rotation".
        if (nom.find("AnchorPoint") != std::string::npos) continue;
        if (nom.find("Displacement") != std::string::npos)
        {
            // The flag is the result of the read, so a displacement with just one of its two axes
            // gives just that switch.
            f.dx = TextSLD(item, l.Cami({"DisplacementX", "ogc:Literal"}), f.t_dx);
            f.dy = TextSLD(item, l.Cami({"DisplacementY", "ogc:Literal"}), f.t_dy);
        }
        else if (nom.find("Rotation") != std::string::npos)
            f.rotacio = TextSLD(item, "ogc:Literal", f.t_rotacio);
    }
    f.halo = TextSLD(regla, l.Cami({"TextSymbolizer", "Halo", "Fill"}), f.t_halo);
    f.color = TextSLD(regla, l.Cami({"TextSymbolizer", "Fill"}), f.t_color);
    return f;
}

// Writes the label field and its fonts. One text symbolizer in the layer gives a constant font;
// more give a table from filter value to font description, made even if several symbolizers sit in
// one rule.
int Etiquetes(const LECTOR_PUNTS &l, int n_textos)
{
    bool diverses = n_textos > 1;
    TaulaEstilSLD taula;
    if (diverses && !taula.Crea(l.cami_capa, "_font", {{"CLAUSIMBOL", 'C', 254}, {"FONT", 'C', 254}}))
        return 1;
    std::string propietat_classe;
    bool te_etiqueta_darrera = false;
    std::string etiqueta_darrera;
    for (xmlNodePtr regla : l.regles)
    {
        std::string etiqueta, propietat, valor;
        // Set again at every rule, also by one without a label, so after the loop it describes the
        // last rule.
        te_etiqueta_darrera = TextSLD(regla, l.Cami({"TextSymbolizer", "Label", "ogc:PropertyName"}), etiqueta);
        etiqueta_darrera = etiqueta;
        if (!te_etiqueta_darrera) continue;
        // A label is used only when its rule has a direct equality, whose value is the key of the
        // font row.
        if (!TextSLD(regla, CAMI_PROPIETAT_IGUALTAT, propietat) ||
            !TextSLD(regla, CAMI_LITERAL_IGUALTAT, valor))
            continue;
        propietat_classe = propietat;
        FONT_ETIQUETA f = LlegeixFont(l, regla);
        // A rule that gives no font source gets an empty description.
        std::string descripcio = f.TeAlgun() ? f.Descripcio() : "";
        // A single symbolizer needs no table: the first rule that gets this far writes its keys
        // and ends the work.
        if (!diverses)
        {
            EscriuClausVersioSLD(l.rel);
            EscriuClauSLD(l.rel, "Font_Const", "1");
            EscriuClauSLD(l.rel, "Font_UsarTipusFonts", "1");
            EscriuClauSLD(l.rel, "Font_Smb", descripcio);
            EscriuClauSLD(l.rel, "Font_CampText", etiqueta);
            return 0;
        }
        std::string clau = valor, font = descripcio;
        // The first rule for a value decides its font; later ones with the same value are ignored.
        if (taula.Conte(clau)) continue;
        if (clau.size() > taula.Amplada(0)) taula.Eixampla(0, static_cast<uint32_t>(clau.size() + 1));
        if (font.size() > taula.Amplada(1)) taula.Eixampla(1, static_cast<uint32_t>(font.size() + 1));
        taula.Afegeix({clau, font});
    }
    // Reached with a single symbolizer whose rule had no label field or no equality: nothing is
    // written, and that is not a failure.
    if (!diverses) return 0;
    // As with the symbols, the keys are written after the table is complete.
    if (!taula.Acaba({true, true})) return 1;
    EscriuClausVersioSLD(l.rel);
    EscriuClauSLD(l.rel, "Font_Const", "0");
    EscriuClausClassesColorSLD(l.rel, "Font_", taula.Cami(), propietat_classe);
    // If the last rule had no label field the key is removed, even when earlier rules had one.
    EscriuClauSLD(l.rel, "Font_CampText", te_etiqueta_darrera ? etiqueta_darrera.c_str() : nullptr);
    EscriuClauSLD(l.rel, "NomSimbolConstant", "-1");
    return 0;
}
} // namespace

int ImportaSimbolitzacioPuntsSLD(xmlNodePtr capa, xmlNodeSetPtr regles, int n_regles, const char *rel,
                                 const char *prefix, const char *fitxer_sld, const char *cami_capa)
{
    LECTOR_PUNTS l{capa, {}, rel, prefix ? prefix : "", fitxer_sld, cami_capa};
    // The nodes still belong to the document, which must stay open while the reader works.
    for (int i = 0; i < n_regles; i++)
        l.regles.push_back(DonaNodeLlistaXML(regles, i));
    const std::string r = l.Cami(CAMI_REGLES);
    // Both counts cover the whole layer, and a layer with neither symbolizer ends as a success
    // with no keys.
    int punts = CompteSLD(capa, r + "/" + l.Cami({"PointSymbolizer"}));
    int textos = CompteSLD(capa, r + "/" + l.Cami({"TextSymbolizer"}));
    if (punts == 0 && textos == 0) return 0;
    // Circles come before symbols and both before labels. A failure stops the steps after it,
    // while the keys already written stay in the cache for the caller to save.
    if (punts > 0 && (Cercles(l) != 0 || Simbols(l) != 0)) return 1;
    if (textos > 0 && Etiquetes(l, textos) != 0) return 1;
    // The entry writes the keys back, and says when that fails.
    return 0;
}
