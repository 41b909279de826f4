// The polygon reader of the style import: fill colour, border colour and border width, each a
// constant or a classification by the filter property whose literal changes with it from one
// rule to the next.
#include "docrel/sld_import.h"
#include "docrel/sld_support.h"

#include "general/xml_document.h"

#include <optional>
#include <string>
#include <vector>

namespace
{
// One parameter of a fill or a stroke: nom holds its name attribute, empty when the attribute
// could not be read, and valor the text that goes with it.
struct PARAMETRE_POL
{
    std::string nom, valor;
};

typedef std::optional<std::string> TEXT_OPCIONAL;

// A condition of a rule, property and literal, either of them missing.
struct CONDICIO_POL
{
    TEXT_OPCIONAL propietat, literal;
};

// Copies the equalities of a rule's filter into strings that own their memory, so the C strings
// can be released before returning. An absent property or literal arrives as null and stays an
// empty optional, which differs from a present but empty text. When n is given it receives the
// full count of equalities, which can exceed the size of the result.
std::vector<CONDICIO_POL> Condicions(xmlNodePtr regla, int *n = nullptr)
{
    CONDICIONS_FILTRE_SLD c;
    RecullCondicionsFiltreSLD(regla, &c);
    std::vector<CONDICIO_POL> v;
    for (int k = 0; k < c.Guardades(); k++)
    {
        CONDICIO_POL p;
        if (c.propietats[k]) p.propietat = c.propietats[k];
        if (c.literals[k]) p.literal = c.literals[k];
        v.push_back(p);
    }
    // Read before the release below, which sets c.n back to 0.
    if (n) *n = c.n;
    AlliberaCondicionsFiltreSLD(&c);
    return v;
}

// Two missing values are not equal, so a negated result does not prove that both sides exist;
// callers that negate it must test for presence first.
bool Iguals(const TEXT_OPCIONAL &a, const TEXT_OPCIONAL &b)
{
    return a && b && IgualsSenseCasSLD(*a, *b);
}

// An empty text counts as blank too, since the search then also finds nothing.
bool EsBlanc(const std::string &text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// One varying quantity (fill, stroke colour, stroke width) along the rules.
struct VALOR_VARIABLE
{
    // primer keeps the first value of the whole import and is what later values are compared with.
    // actual is the value taken in the rule being read, and the caller resets it for each rule.
    // anterior is the last value taken, set by the caller after it has looked for the property.
    TEXT_OPCIONAL primer, actual, anterior;
    // Once true it stays true: one value that differs from the first is enough to make the
    // quantity a classification.
    bool varia = false;

    // A value met; false when it equals the first one.
    bool Pren(const std::string &valor)
    {
        if (!primer)
        {
            primer = valor;
            actual = valor;
            return true;
        }
        if (!IgualsSenseCasSLD(*primer, valor))
        {
            varia = true;
            actual = valor;
            return true;
        }
        // actual is left as it was. With red, blue, red in three rules the third is refused
        // although it differs from blue, so no property search starts from it and anterior stays
        // blue.
        return false;
    }
};

// Reads the symbolizer nodes of a rule. It holds nothing but the prefix and queries the document
// on each call, so both passes of the import can ask for the same rule again.
class LectorPoligons
{
  public:
    LectorPoligons(const std::string &prefix) : prefix_(prefix) {}

    std::vector<PARAMETRE_POL> Farcits(xmlNodePtr regla) const
    {
        std::vector<PARAMETRE_POL> v;
        for (xmlNodePtr f : NodesSLD(regla, Cami({"PolygonSymbolizer", "Fill"})))
        {
            PARAMETRE_POL p;
            if (!TextSLD(f, Cami({"CssParameter", "@name"}), p.nom)) p.nom.clear();
            TextNodeSLD(f, p.valor);
            v.push_back(p);
        }
        return v;
    }

    std::vector<xmlNodePtr> Tracos(xmlNodePtr regla) const
    {
        return NodesSLD(regla, Cami({"PolygonSymbolizer", "Stroke"}));
    }

    // Each child of the stroke is one parameter, named by the CssParameter at its position.
    std::vector<PARAMETRE_POL> ParametresTrac(xmlNodePtr trac) const
    {
        std::vector<PARAMETRE_POL> v;
        std::vector<xmlNodePtr> fills = NodesSLD(trac, "*");
        for (size_t j = 0; j < fills.size(); j++)
        {
            PARAMETRE_POL p;
            TextSLD(trac, Cami({"CssParameter"}) + "[" + std::to_string(j) + "]/@name", p.nom);
            TextNodeSLD(fills[j], p.valor);
            v.push_back(p);
        }
        return v;
    }

    // A stroke as one parameter: its first parameter's name and its whole text.
    PARAMETRE_POL TracSencer(xmlNodePtr trac) const
    {
        PARAMETRE_POL p;
        if (!TextSLD(trac, Cami({"CssParameter", "@name"}), p.nom)) p.nom.clear();
        TextNodeSLD(trac, p.valor);
        return p;
    }

    // The array size is deduced from the braced list of steps. The prefix must bring its own
    // colon: with "sld:" the steps PolygonSymbolizer and Fill give
    // "sld:PolygonSymbolizer/sld:Fill".
    template <size_t N> std::string Cami(const char *const (&passos)[N]) const
    {
        return CamiSLD(passos, prefix_.c_str());
    }

  private:
    std::string prefix_;
};

// The one property whose literal changes between this rule's and the previous rule's
// conditions, leaving out the properties already given to the other quantities.
void CercaPropietat(const std::vector<CONDICIO_POL> &actuals, const std::vector<CONDICIO_POL> &anteriors,
                    const TEXT_OPCIONAL &exclosa1, const TEXT_OPCIONAL &exclosa2, TEXT_OPCIONAL &propietat)
{
    // Counts the pairs with the same property and different literals. USE=1 before and USE=2 now
    // make one pair, so USE is chosen; if ZONE changes in the same step there are two pairs, the
    // choice is ambiguous and propietat is left untouched for a later rule to settle.
    int parells = 0;
    TEXT_OPCIONAL primera;
    for (const CONDICIO_POL &a : actuals)
        for (const CONDICIO_POL &b : anteriors)
        {
            if (!a.propietat || !a.literal || !b.propietat || !b.literal) continue;
            if (!Iguals(a.propietat, b.propietat) || Iguals(a.literal, b.literal)) continue;
            // Needed for a property assigned while this same rule is being read, because the
            // caller blanked its conditions before that happened.
            if (Iguals(a.propietat, exclosa1) || Iguals(a.propietat, exclosa2)) continue;
            if (parells++ == 0) primera = a.propietat;
        }
    if (parells == 1) propietat = primera;
}
} // namespace

// Works in two passes over the rules. The first finds which quantities vary and which property
// drives each one; the second collects the class records and the constant values. The keys are
// written after both. Returns 0, or 1 when a style table cannot be created or completed.
int ImportaSimbolitzacioPoligonsSLD(xmlNodeSetPtr llista, int n_regles, const char *rel, const char *prefix,
                                    const char *cami_capa)
{
    // A null prefix becomes an empty one, since a std::string cannot be built from null.
    LectorPoligons lector(prefix ? prefix : "");
    std::vector<xmlNodePtr> regles;
    for (int i = 0; i < n_regles; i++)
        regles.push_back(DonaNodeLlistaXML(llista, i));

    TEXT_OPCIONAL prop_farcit, prop_vora, prop_gruix;
    VALOR_VARIABLE farcit, vora, gruix;
    bool hi_ha_farcits = false, hi_ha_tracos = false;
    std::vector<CONDICIO_POL> anteriors;
    for (size_t i = 0; i < regles.size(); i++)
    {
        std::vector<CONDICIO_POL> condicions = Condicions(regles[i]);
        // Conditions on a property already assigned are blanked, so they can take no part in the
        // searches below nor in those of the next rule, which receives them as anteriors. While a
        // property is still unset Iguals gives false and nothing is blanked.
        for (CONDICIO_POL &c : condicions)
            if (Iguals(c.propietat, prop_farcit) || Iguals(c.propietat, prop_vora) ||
                Iguals(c.propietat, prop_gruix))
                c = CONDICIO_POL{};
        std::vector<PARAMETRE_POL> farcits = lector.Farcits(regles[i]);
        if (!farcits.empty()) hi_ha_farcits = true;
        if (!prop_farcit)
        {
            farcit.actual.reset();
            for (const PARAMETRE_POL &f : farcits)
            {
                if (!IgualsSenseCasSLD(f.nom, "fill")) continue;
                // Matters when a rule has several fills: one that repeats the first colour of the
                // import cancels the value taken from an earlier fill of the same rule.
                if (!farcit.Pren(f.valor)) farcit.actual.reset();
            }
            if (farcit.actual)
            {
                // A change of colour between two rules is compared with the change of their
                // conditions. The search may fail and is then tried again at the next change,
                // because prop_farcit is still empty.
                if (farcit.anterior && !Iguals(farcit.anterior, farcit.actual) && i > 0)
                    CercaPropietat(condicions, anteriors, prop_vora, prop_gruix, prop_farcit);
                farcit.anterior = farcit.actual;
            }
        }
        std::vector<xmlNodePtr> tracos = lector.Tracos(regles[i]);
        if (!tracos.empty()) hi_ha_tracos = true;
        vora.actual.reset();
        gruix.actual.reset();
        for (xmlNodePtr t : tracos)
            for (const PARAMETRE_POL &p : lector.ParametresTrac(t))
            {
                if (IgualsSenseCasSLD(p.nom, "stroke"))
                    vora.Pren(p.valor);
                else if (IgualsSenseCasSLD(p.nom, "stroke-width"))
                    gruix.Pren(p.valor);
                // This runs after every parameter, yet a colour starts one search at most:
                // anterior is made equal to actual straight after it, whether or not a property
                // was found.
                if (vora.actual && !prop_vora)
                {
                    if (vora.anterior && !Iguals(vora.anterior, vora.actual) && i > 0)
                        CercaPropietat(condicions, anteriors, prop_farcit, prop_gruix, prop_vora);
                    vora.anterior = vora.actual;
                }
                // The width finds its property differently from the colours: the condition's
                // literal must equal the width's text. A width of "3" in a rule with CLASS=3
                // selects CLASS, and if several conditions match, the last one stays.
                if (gruix.actual && !prop_gruix)
                    for (const CONDICIO_POL &c : condicions)
                        if (c.propietat && Iguals(c.literal, gruix.actual)) prop_gruix = c.propietat;
            }
        anteriors = condicions;
    }

    TaulaEstilSLD taula_farcit, taula_vora;
    // The order must match the values that afegeix puts in a record, because the table pairs them
    // by position.
    const std::vector<CAMP_ESTIL_SLD> camps = {
        {"CLAUSIMBOL", 'C', 254}, {"R_COLOR", 'N', 4}, {"G_COLOR", 'N', 4}, {"B_COLOR", 'N', 4}};
    // Both parts are required, so a true flag also guarantees that the property dereferenced
    // further down has a value.
    bool classes_farcit = farcit.varia && prop_farcit, classes_vora = vora.varia && prop_vora;
    // Both tables are created before the first key is written, so a failure here returns with the
    // keys untouched; the destructors discard the temporary files already made.
    if (classes_farcit && !taula_farcit.Crea(cami_capa, "_DI", camps)) return 1;
    if (classes_vora && !taula_vora.Crea(cami_capa, "_DV", camps)) return 1;

    bool hi_ha_farcit_constant = false, hi_ha_vora_constant = false, hi_ha_gruix_constant = false;
    int16_t farcit_constant[3] = {0, 0, 0}, vora_constant[3] = {0, 0, 0};
    double gruix_constant = 0;
    auto afegeix = [](TaulaEstilSLD &taula, const std::string &literal, const int16_t rgb[3])
    {
        // Done before adding, because Acaba can narrow the first field but does not widen it: a
        // literal of 300 bytes needs the field to grow beyond its initial 254.
        if (literal.size() > taula.Amplada(0)) taula.Eixampla(0, static_cast<uint32_t>(literal.size()));
        taula.Afegeix({literal, std::to_string(rgb[0]), std::to_string(rgb[1]), std::to_string(rgb[2])});
    };
    for (xmlNodePtr regla : regles)
    {
        std::vector<PARAMETRE_POL> farcits = lector.Farcits(regla);
        std::vector<xmlNodePtr> tracos = lector.Tracos(regla);
        if (farcit.varia || vora.varia || gruix.varia)
        {
            // Read again from the document, since the first pass blanked the conditions on the
            // very properties that are needed here.
            for (const CONDICIO_POL &c : Condicions(regla))
            {
                if (!c.literal || EsBlanc(*c.literal)) continue;
                std::string literal = *c.literal;
                // The first rule with a given literal supplies its colour; later rules with the
                // same literal, ignoring case, add nothing.
                if (classes_farcit && Iguals(c.propietat, prop_farcit) && !taula_farcit.Conte(literal))
                    for (const PARAMETRE_POL &f : farcits)
                    {
                        int16_t rgb[3];
                        if (!f.nom.empty() && LlegeixColorSLD(f.valor.c_str(), rgb))
                            afegeix(taula_farcit, literal, rgb);
                    }
                if (classes_vora && Iguals(c.propietat, prop_vora) && !taula_vora.Conte(literal))
                    for (xmlNodePtr t : tracos)
                    {
                        PARAMETRE_POL p = lector.TracSencer(t);
                        int16_t rgb[3];
                        if (IgualsSenseCasSLD(p.nom, "stroke") && LlegeixColorSLD(p.valor.c_str(), rgb))
                            afegeix(taula_vora, literal, rgb);
                    }
            }
        }
        // The first colour that can be read wins. LlegeixColorSLD leaves the array alone on
        // failure, so an unreadable one does not disturb the search.
        if (!farcit.varia && hi_ha_farcits && !hi_ha_farcit_constant)
            for (const PARAMETRE_POL &f : farcits)
                if (!f.nom.empty() && LlegeixColorSLD(f.valor.c_str(), farcit_constant))
                {
                    hi_ha_farcit_constant = true;
                    break;
                }
        for (xmlNodePtr t : tracos)
            for (const PARAMETRE_POL &p : lector.ParametresTrac(t))
            {
                if (!vora.varia && hi_ha_tracos && !hi_ha_vora_constant &&
                    IgualsSenseCasSLD(p.nom, "stroke") && LlegeixColorSLD(p.valor.c_str(), vora_constant))
                    hi_ha_vora_constant = true;
                if (!gruix.varia && hi_ha_tracos && !hi_ha_gruix_constant &&
                    IgualsSenseCasSLD(p.nom, "stroke-width"))
                {
                    // The first stroke-width settles the constant even when its text is not a
                    // number; the width is then 0.
                    hi_ha_gruix_constant = true;
                    gruix_constant = NombreInicialSLD(p.valor.c_str());
                }
            }
    }

    if (farcit.varia || vora.varia || gruix.varia || hi_ha_farcits || hi_ha_tracos)
    {
        EscriuClausVersioSLD(rel);
        for (const char *clau :
             {"UnificVisCons", "visualitzable", "consultable", "copiable", "connectable", "TipusLinia"})
            EscriuClauSLD(rel, clau, "1");
    }
    if (classes_farcit)
    {
        // The table must be complete before the keys that name it are written.
        if (!taula_farcit.Acaba({true, false, false, false})) return 1;
        EscriuClauSLD(rel, "PintarInteriorPOL", "1");
        EscriuClauSLD(rel, "ColorConstant_P", "0");
        EscriuClausClassesColorSLD(rel, "Color_", taula_farcit.NomFitxer(), *prop_farcit);
    }
    else if (!farcit.varia && hi_ha_farcits && hi_ha_farcit_constant)
    {
        EscriuClauSLD(rel, "PintarInteriorPOL", "1");
        EscriuClauSLD(rel, "ColorConstant_P", "1");
        EscriuClauSLD(rel, "ColorPoligon", FormataColorParentesisSLD(farcit_constant));
    }
    else
        EscriuClauSLD(rel, "PintarInteriorPOL", "0");
    bool vora_escrita = false;
    if (classes_vora)
    {
        if (!taula_vora.Acaba({true, false, false, false})) return 1;
        EscriuClauSLD(rel, "ColorConstant_L", "0");
        EscriuClausClassesColorSLD(rel, "ColorVores_", taula_vora.NomFitxer(), *prop_vora);
        vora_escrita = true;
    }
    else if (!vora.varia && hi_ha_tracos && hi_ha_vora_constant)
    {
        EscriuClauSLD(rel, "ColorConstant_L", "1");
        EscriuClauSLD(rel, "ColorLinia", FormataColorParentesisSLD(vora_constant));
        vora_escrita = true;
    }
    // Independent of the colour branches above: a border may have classified colours and a
    // constant width, or the reverse.
    if (gruix.varia && prop_gruix)
    {
        EscriuClauSLD(rel, "GruixConstant_L", "0");
        EscriuClauSLD(rel, "UnitatsGruix_L", "0");
        EscriuClausClassesGruixSLD(rel, *prop_gruix);
        vora_escrita = true;
    }
    else if (!gruix.varia && hi_ha_tracos && hi_ha_gruix_constant)
    {
        EscriuClauSLD(rel, "GruixConstant_L", "1");
        EscriuClauSLD(rel, "GruixLinia", FormataLfSenseZerosSLD(gruix_constant));
        EscriuClauSLD(rel, "UnitatsGruix_L", "0");
        vora_escrita = true;
    }
    // Each branch that describes the border sets the flag, so the border is turned off only when
    // neither its colour nor its width produced any keys.
    if (!vora_escrita) EscriuClauSLD(rel, "PintarVoraPOL", "0");
    // The entry writes the keys back, and says when that fails.
    return 0;
}
