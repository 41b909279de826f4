// The line reader of the style import: the colour and the width of the lines, each a constant
// or a classification by a filter property.
#include "docrel/sld_import.h"
#include "docrel/sld_support.h"

#include "general/xml_document.h"

#include <string>
#include <vector>

namespace
{
// One stroke parameter as text; the value is turned into a colour or a number where it is used.
struct PARAMETRE_TRAC
{
    std::string nom, valor;
};

// The parameters of every stroke of a rule, stroke by stroke: the child at position j is named
// by the j-th CssParameter's name attribute.
std::vector<std::vector<PARAMETRE_TRAC>> ParametresTracos(xmlNodePtr regla, const std::string &prefix)
{
    // Names and values come from separate queries and are joined by position, so the pairing
    // relies on a Stroke whose element children are all CssParameter elements.
    std::vector<std::vector<PARAMETRE_TRAC>> tracos;
    for (xmlNodePtr tr : NodesSLD(regla, CamiSLD({"LineSymbolizer", "Stroke"}, prefix.c_str())))
    {
        std::vector<PARAMETRE_TRAC> parametres;
        std::vector<xmlNodePtr> fills = NodesSLD(tr, "*");
        for (size_t j = 0; j < fills.size(); j++)
        {
            PARAMETRE_TRAC p;
            TextSLD(tr, CamiSLD({"CssParameter"}, prefix.c_str()) + "[" + std::to_string(j) + "]/@name",
                    p.nom);
            TextNodeSLD(fills[j], p.valor);
            parametres.push_back(p);
        }
        tracos.push_back(parametres);
    }
    return tracos;
}

// Which filter property drives the colour (classe, t_classe) and which the width (gruix, t_gruix).
// A text has meaning only while its flag is true.
struct PROPIETATS_LINIA
{
    bool classe = false, gruix = false;
    std::string t_classe, t_gruix;
};

// Decides from the first conclusive rule what each filter property classifies. A property whose
// literal equals the rule's stroke-width is the width property, and the other one is the colour
// property. With CLASS = road, W = 2 and a stroke-width of 2, t_gruix becomes W and t_classe
// becomes CLASS.
PROPIETATS_LINIA CercaPropietats(const std::vector<xmlNodePtr> &regles, const std::string &prefix)
{
    PROPIETATS_LINIA p;
    for (xmlNodePtr regla : regles)
    {
        CONDICIONS_FILTRE_SLD c;
        RecullCondicionsFiltreSLD(regla, &c);
        // Releases the conditions however the iteration ends, as the body leaves by continue and
        // break in several places. The property names kept in the result are copies.
        struct ALLIBERA
        {
            CONDICIONS_FILTRE_SLD *c;
            ~ALLIBERA() { AlliberaCondicionsFiltreSLD(c); }
        } allibera{&c};
        // An n of 0 ends the whole search, while 3 or more just passes on to the next rule.
        if (c.n == 0) break;
        if (c.n >= 3) continue;
        // Two equal literals cannot tell which of the two properties holds the width.
        if (c.n == 2 && c.literals[0] && c.literals[1] && IgualsSenseCasSLD(c.literals[0], c.literals[1]))
            continue;
        auto tracos = ParametresTracos(regla, prefix);
        if (tracos.empty()) continue;
        for (size_t t = 0; !p.gruix && t < tracos.size(); t++)
            for (size_t j = 0; !p.gruix && j < tracos[t].size(); j++)
            {
                if (!IgualsSenseCasSLD(tracos[t][j].nom, "stroke-width")) continue;
                // Guardades() bounds the index, and either pointer of an entry may be null.
                for (int k = 0; k < c.Guardades(); k++)
                    if (c.literals[k] && c.propietats[k] &&
                        IgualsSenseCasSLD(c.literals[k], tracos[t][j].valor.c_str()))
                    {
                        p.gruix = true;
                        p.t_gruix = c.propietats[k];
                        break;
                    }
            }
        // Both roles are settled here. Two conditions without a matching width leave the search
        // open for the next rule.
        if (c.n == 2 && p.gruix)
        {
            const char *classe = c.propietats[0] && IgualsSenseCasSLD(c.propietats[0], p.t_gruix.c_str())
                                     ? c.propietats[1]
                                     : c.propietats[0];
            if (classe) p.classe = true, p.t_classe = classe;
            break;
        }
        // A single condition ends the search: its property stands for the width if the literal
        // matched, otherwise for the colour.
        if (c.n == 1)
        {
            if (!p.gruix && c.propietats[0]) p.classe = true, p.t_classe = c.propietats[0];
            break;
        }
    }
    return p;
}
} // namespace

int ImportaSimbolitzacioLiniesSLD(xmlNodeSetPtr llista, int n_regles, const char *rel,
                                  const char *prefix_donat, const char *cami_capa)
{
    std::string prefix = prefix_donat ? prefix_donat : "";
    std::vector<xmlNodePtr> regles;
    for (int i = 0; i < n_regles; i++)
        regles.push_back(DonaNodeLlistaXML(llista, i));
    PROPIETATS_LINIA p = CercaPropietats(regles, prefix);
    TaulaEstilSLD taula;
    // The table is created only when colours are classified; the width keys name their property
    // directly.
    if (p.classe &&
        !taula.Crea(
            cami_capa, "_DC",
            {{"CLAUSIMBOL", 'C', 254}, {"R_COLOR", 'N', 4}, {"G_COLOR", 'N', 4}, {"B_COLOR", 'N', 4}}))
        return 1;
    std::string color_constant;
    bool hi_ha_gruix = false;
    double gruix_constant = 0;
    for (xmlNodePtr regla : regles)
    {
        auto tracos = ParametresTracos(regla, prefix);
        if (p.classe)
        {
            CONDICIONS_FILTRE_SLD c;
            RecullCondicionsFiltreSLD(regla, &c);
            for (int k = 0; k < c.Guardades(); k++)
            {
                if (!c.propietats[k] || !c.literals[k] ||
                    !IgualsSenseCasSLD(c.propietats[k], p.t_classe.c_str()))
                    continue;
                std::string literal = c.literals[k];
                // The first rule that gives a literal a readable colour decides its row. A rule
                // without such a colour adds nothing and leaves the literal open for a later one.
                if (taula.Conte(literal)) continue;
                for (const auto &t : tracos)
                    for (const auto &par : t)
                    {
                        int16_t rgb[3];
                        if (!IgualsSenseCasSLD(par.nom, "stroke") || !LlegeixColorSLD(par.valor.c_str(), rgb))
                            continue;
                        // The column must fit the key before the row is added: a literal of 300
                        // bytes widens the 254 given at creation to 300.
                        if (literal.size() > taula.Amplada(0))
                            taula.Eixampla(0, static_cast<uint32_t>(literal.size()));
                        taula.Afegeix({literal, std::to_string(rgb[0]), std::to_string(rgb[1]),
                                       std::to_string(rgb[2])});
                    }
            }
            AlliberaCondicionsFiltreSLD(&c);
        }
        // With both parts classified there is no constant left to look for.
        if (p.classe && p.gruix) continue;
        for (const auto &t : tracos)
            for (const auto &par : t)
            {
                int16_t rgb[3];
                double d;
                // Constants are overwritten as the rules go by, so the last readable colour and
                // the last readable width are the ones written.
                if (!p.classe && IgualsSenseCasSLD(par.nom, "stroke") &&
                    LlegeixColorSLD(par.valor.c_str(), rgb))
                    color_constant = FormataColorParentesisSLD(rgb);
                if (!p.gruix && IgualsSenseCasSLD(par.nom, "stroke-width") &&
                    LlegeixNombreSLD(par.valor.c_str(), &d))
                {
                    hi_ha_gruix = true;
                    gruix_constant = d;
                }
            }
    }
    EscriuClausVersioSLD(rel);
    if (p.classe)
    {
        // The table is finished before a key names it. A failure here leaves the version keys in
        // the cache but no colour or width key.
        if (!taula.Acaba({true, false, false, false})) return 1;
        EscriuClauSLD(rel, "ColorConstant_L", "0");
        EscriuClausClassesColorSLD(rel, "Color_", taula.NomFitxer(), p.t_classe);
    }
    else if (!color_constant.empty())
    {
        EscriuClauSLD(rel, "ColorConstant_L", "1");
        EscriuClauSLD(rel, "ColorLinia", color_constant);
    }
    // Width and colour are settled independently, so one may be classified and the other constant.
    // A part for which nothing was found gets no keys.
    if (p.gruix)
    {
        EscriuClauSLD(rel, "GruixConstant_L", "0");
        EscriuClauSLD(rel, "UnitatsGruix_L", "0");
        EscriuClausClassesGruixSLD(rel, p.t_gruix);
    }
    else if (hi_ha_gruix)
    {
        EscriuClauSLD(rel, "GruixConstant_L", "1");
        EscriuClauSLD(rel, "GruixLinia", FormataLfSenseZerosSLD(gruix_constant));
        EscriuClauSLD(rel, "UnitatsGruix_L", "0");
    }
    // The entry writes the keys back, and says when that fails.
    return 0;
}
