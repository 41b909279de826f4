/*
 * Turns field texts or element labels into the numeric values of the objects. A preparation call
 * runs once and fills the value source with the open table, the reference number, the categories,
 * the selected identifiers and the rescaling; the per-object calls then read from it until
 * AlliberaValorsTiraFila releases it. Tables are reached by two routes, a directly opened table
 * (amb_taula) or a table handle with value lists (rel4), and both end in DonaValorObjecteTiraFila.
 * Preparation also rewrites the context: it can swap value and class fields, change the value mode
 * and drop the comparison text, so later steps must take these from the context afterwards.
 */
#include "rasterproc/row_scan_values.h"

#include "dbf/dbf_cells.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/text_lists.h"
#include "img/type_ranges.h"
#include "odbc/condition_sets.h"
#include "odbc/distinct_values.h"
#include "rasterproc/row_scan_aliases.h"
#include "rel/selected_graphic_ids.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "relformat/rel_versions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr double SENSE_REFERENCIA = VALOR_SENSE_VALOR_TIRAFILA;

int Falla(uint16_t missatge)
{
    MostraErrorMissatge(missatge);
    return 1;
}

// Both -1 and -32768 mean that no field is given; a path is enough by itself.
bool TeSegonCamp(const CONTEXT_TIRAFILA *ctx)
{
    return ctx->cami_camp_valor2 || (ctx->camp_valor2 != -1 && ctx->camp_valor2 != -32768);
}

bool TeCampClasse(const CONTEXT_TIRAFILA *ctx)
{
    return ctx->cami_camp_classe || (ctx->camp_classe != -1 && ctx->camp_classe != -32768);
}

// An empty text counts as blank. Line ends do not, although TreuBlancsDreta strips them.
bool EsBlanc(const char *t)
{
    for (; *t; t++)
        if (*t != ' ' && *t != '\t') return false;
    return true;
}

// Null gives an empty string.
std::string TreuBlancsDreta(const char *t)
{
    std::string s(t ? t : "");
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// The result points into `t` and lives no longer than it.
const char *TreuBlancsEsquerra(const char *t)
{
    while (*t == ' ' || *t == '\t')
        t++;
    return t;
}

// One number and nothing else after it but blanks.
bool LlegeixUnNumero(const char *t, double *v)
{
    // The second conversion catches whatever follows the number: "12 " converts one item and
    // passes, "12 m" converts two and is refused, and a blank text converts none.
    char resta[2];
    return sscanf(t, "%lf %1s", v, resta) == 1;
}

bool IgualsFloat(double a, double b)
{
    // The tolerance is relative, about 3 in a million: 1000000 equals 1000002, but 1000 does not
    // equal 1000.01. Zero equals only zero.
    return std::fabs(a - b) <= 25 * FLT_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}

bool EsSenseReferencia(double r)
{
    return IgualsFloat(r, SENSE_REFERENCIA);
}

// Sorting and searching share this order; a change to one without the other would make lookups
// miss.
int ComparaCategories(const void *a, const void *b)
{
    return strcmp(static_cast<const PARELL_CATEGORIA_TIRAFILA *>(a)->text,
                  static_cast<const PARELL_CATEGORIA_TIRAFILA *>(b)->text);
}

// Null when the text is no category. The stored texts have lost their trailing blanks, so `text`
// must have lost them too.
const PARELL_CATEGORIA_TIRAFILA *CercaCategoria(const PARELL_CATEGORIA_TIRAFILA *c, uint32_t n,
                                                const char *text)
{
    const PARELL_CATEGORIA_TIRAFILA clau = {0, text};
    return static_cast<const PARELL_CATEGORIA_TIRAFILA *>(
        bsearch(&clau, c, n, sizeof clau, ComparaCategories));
}

// The categories from distinct texts in the order given: class i for text i.
int FesCategories(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f, char **textos, uint32_t n)
{
    // Having no category at all is an error with its own message, since no object could then get a
    // class.
    if (n == 0)
    {
        MostraErrorMissatge(msg_general::Sense_categories_d, 0);
        return 1;
    }
    f->textos_categories.clear();
    for (uint32_t i = 0; i < n; i++)
        f->textos_categories.push_back(TreuBlancsDreta(textos[i]));
    // The pairs keep pointers into textos_categories, so they are made in a second loop, once that
    // vector has stopped growing. Growth could move the strings and leave the pointers dangling.
    for (uint32_t i = 0; i < n; i++)
    {
        if (PosaNomCategoriaDoc(ctx->doc_raster, f->textos_categories[i].c_str(), static_cast<int32_t>(i), 0))
            return 1;
        f->categories.push_back({i, f->textos_categories[i].c_str()});
    }
    // Sorting for the binary search moves the pairs but not their class: "B", "A" get classes 0
    // and 1 and end up as A(1), B(0).
    qsort(f->categories.data(), f->categories.size(), sizeof(PARELL_CATEGORIA_TIRAFILA), ComparaCategories);
    return 0;
}

// Reference value of a comparison text, for a numeric or a logical field.
void PosaReferencia(const CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f, char tipus)
{
    // A numeric field compared with a text that is no number keeps this mark, and each later
    // comparison then gives no value. Character and date fields keep it too, as they are compared
    // as texts.
    f->referencia = SENSE_REFERENCIA;
    if (!ctx->text_comparacio) return;
    if (tipus == 'N')
    {
        double v;
        if (LlegeixUnNumero(ctx->text_comparacio, &v)) f->referencia = v;
    }
    else if (tipus == 'L')
        f->referencia =
            NormalitzaValorLogic(*TreuBlancsEsquerra(ctx->text_comparacio), 'F') == 'F' ? 0.0 : 1.0;
}

// The checks of the value and class fields of the table read directly.
int ComprovaCamps(CONTEXT_TIRAFILA *ctx, const BASE_DADES_XP *bd)
{
    // With no value field, the object's graphic identifier becomes its value, taken from the table
    // itself and from the first record.
    if (ctx->camp_valor == -1)
    {
        ctx->camp_valor = static_cast<int32_t>(bd->IdGrafic);
        ctx->camp_enllac_valor = -1;
        ctx->selector_registre = 0;
    }
    const int32_t nc = static_cast<int32_t>(bd->ncamps);
    // Neither helper checks `e` against the number of fields, so the range tests below must stand
    // before them.
    auto EsEnllac = [&](int32_t e) { return bd->Camp[e].TaulaAssociadaREL1.Camp != nullptr; };
    auto CampsAssociada = [&](int32_t e)
    { return static_cast<int32_t>(bd->Camp[e].TaulaAssociadaREL1.ncamps); };
    const int32_t v = ctx->camp_valor, ev = ctx->camp_enllac_valor;
    if (v == -4 || v < 0) return Falla(msg_general::Cap_camp_indicat);
    if (ev < 0)
    {
        if (v >= nc) return Falla(msg_general::Camp_no_existeix_taula);
    }
    else
    {
        if (ev >= nc) return Falla(msg_general::Camp_enllac_no_existeix);
        if (!EsEnllac(ev)) return Falla(msg_general::Camp_no_es_enllac);
        if (v >= CampsAssociada(ev)) return Falla(msg_general::Camp_no_existeix_taula_associada);
    }
    const int32_t c = ctx->camp_classe, ec = ctx->camp_enllac_classe;
    // Both marks mean no class field and skip the checks; other negative numbers are refused.
    if (c != -1 && c != -32768)
    {
        if (c < 0) return Falla(msg_general::Camp_classe_no_valid);
        if (ec < 0)
        {
            if (c >= nc) return Falla(msg_general::Camp_classe_no_valid);
        }
        else
        {
            if (ec >= nc || !EsEnllac(ec)) return Falla(msg_general::Camp_enllac_classe_no_valid);
            if (c >= CampsAssociada(ec)) return Falla(msg_general::Camp_classe_no_valid);
        }
    }
    const int32_t s = ctx->camp_valor2, es = ctx->camp_enllac_valor2;
    // The same tests as for the value field, gathered in one condition whose order keeps the range
    // test of the link ahead of its use.
    if (s != -1 && s != -32768)
    {
        if (s < 0 || (es < 0 && s >= nc) ||
            (es >= 0 && (es >= nc || !EsEnllac(es) || s >= CampsAssociada(es))))
            return Falla(msg_general::Cap_camp_indicat);
    }
    return 0;
}

// Keeps, ascending, the identifiers that a lookup with result `r` gave (and frees them): 0; 1
// when the lookup failed or, after the message, when it gave none.
int GuardaSeleccionats(FONT_VALORS_TIRAFILA *f, const BASE_DADES_XP *bd, int r, uint32_t *ids, uint32_t n_ids)
{
    // Copied before the list is freed. The list is freed whatever the lookup gave, so the caller
    // must not touch `ids` afterwards.
    if (r == 0 && n_ids) f->seleccionats.assign(ids, ids + n_ids);
    free(ids);
    if (r) return 1;
    if (f->seleccionats.empty())
    {
        MostraErrorMissatge(msg_general::No_genera_marc_retall_s, bd->NomFitxer);
        return 1;
    }
    // ObjecteSeleccionatTiraFila looks identifiers up by binary search, which needs them
    // ascending.
    std::sort(f->seleccionats.begin(), f->seleccionats.end());
    return 0;
}

// Value mode 'r': the graphic identifiers of the records that the conditions select.
int SeleccionaObjectes(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f)
{
    // The conditions take the place of the comparison text; without it PosaReferencia leaves no
    // reference.
    free(ctx->text_comparacio);
    ctx->text_comparacio = nullptr;
    BASE_DADES_XP *bd = f->taula.bd;
    uint32_t n = 0, *registres = nullptr;
    // Missing conditions fail here before any search, and only that case shows its message in this
    // branch.
    if (!ctx->condicions ||
        SeleccionaRegistresCondicio(bd, nullptr, ctx->condicions, nullptr, &n, &registres))
    {
        free(registres);
        if (!ctx->condicions) MostraErrorMissatge(msg_general::No_genera_marc_retall_s, bd->NomFitxer);
        return 1;
    }
    if (n == 0)
    {
        free(registres);
        MostraErrorMissatge(msg_general::No_genera_marc_retall_s, bd->NomFitxer);
        return 1;
    }
    uint32_t n_ids = 0, *ids = nullptr;
    // The highest identifier that the layer can hold: 499 for 500 objects, and 0 for an empty
    // layer, where the subtraction would wrap round.
    const uint32_t maxim = ctx->n_objectes_fitxer ? ctx->n_objectes_fitxer - 1 : 0;
    const int r = DonaIdGraficsDeRegistres(&n_ids, &ids, bd, maxim, n, registres);
    free(registres);
    return GuardaSeleccionats(f, bd, r, ids, n_ids);
}

// Polygon 0's envelope is usable when one bound is a number other than the no-values and one
// bound is not 0.
bool Poligon0Usable(const ENVOLUPANT &e)
{
    // Bounds 0, 10, 0, 10 are usable. Four zeros fail for want of a bound other than 0, and four
    // no-values fail for want of a real number.
    bool numero = false, no_zero = false;
    for (double b : {e.MinX, e.MaxX, e.MinY, e.MaxY})
    {
        auto Igual = [&](double c) { return std::fabs(b - c) <= 25 * DBL_EPSILON * std::fabs(c); };
        if (std::isfinite(b) && !Igual(VALOR_SENSE_VALOR_TIRAFILA) && !Igual(-VALOR_SENSE_VALOR_TIRAFILA))
            numero = true;
        if (std::fabs(b) > 5.551115e-15) no_zero = true;
    }
    return numero && no_zero;
}

// What both value sources end with: the rescaling, and polygon 0 marked when it cannot be used.
void AcabaPreparacioValors(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f)
{
    if (ctx->flags & TF_REESCALA)
        DonaGuanyOffsetRang(&f->guany, &f->offset, ctx->rang_desti_min, ctx->rang_desti_max,
                            ctx->rang_font_min, ctx->rang_font_max);
    // The value mode must be final by now, because the switch from "equal to 0" to presence is
    // what makes this test matter. Both routes therefore call this function last. Polygons that
    // are not loaded count as not usable.
    if (ctx->tipus_objecte == OBJ_TIRAFILA_POL && ctx->mode_valor == MODE_TIRAFILA_PRESENCIA &&
        !(ctx->flags & TF_POLIGON0_NO_USABLE) &&
        (!ctx->poligons || !Poligon0Usable(ctx->poligons[0].envolupant)))
        ctx->flags |= TF_POLIGON0_NO_USABLE;
}

// Null for a handle of another kind. ObreTaulaREL4TiraFila refuses those, so the calls made after
// it get a table.
BASE_DADES_XP *BD4(FONT_VALORS_TIRAFILA *f)
{
    return f->taula4.tipus == TAULA_BD_DBF ? static_cast<BASE_DADES_XP *>(f->taula4.taula) : nullptr;
}

// The type letter of a field path of the handle ('\0' when it names none).
char TipusCami(FONT_VALORS_TIRAFILA *f, const char *cami)
{
    // The access serves only to ask for the type and is released before returning.
    ACCES_A_CAMP_BD4 a{0, nullptr};
    if (!Cadena_a_AccesACampBD4(&f->taula4, &a, cami, 7, 1)) return '\0';
    const char t = DonaTipusCampAccesBD4(&f->taula4, &a);
    AlliberaAccesACampBD4(&a);
    return t;
}

// The route through the table handle of a version 4 description: the value path (and the class
// and second paths) over the table, the conditions, the categories, the value lists.
int PreparaValorsREL4(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f, const std::string &rel)
{
    // This route names fields by path, so a field number without a path is refused. With neither,
    // the graphic identifier is used.
    if (!ctx->cami_camp_valor && ctx->camp_valor != -1)
    {
        MostraErrorMissatge(msg_general::Cami_camp_versio_descripcio_taula, 1, rel.c_str(), 4);
        return 1;
    }
    // Set before opening, so that AlliberaValorsTiraFila also frees the handle when the opening
    // fails.
    f->rel4 = true;
    if (ObreTaulaREL4TiraFila(rel, &f->taula4)) return 1;
    BASE_DADES_XP *bd = BD4(f);
    const std::string id = bd->Camp[bd->IdGrafic].NomCamp;
    ctx->tipus_camp_valor = TipusCami(f, ctx->cami_camp_valor ? ctx->cami_camp_valor : id.c_str());
    if (!ctx->tipus_camp_valor) return 1;
    const char tipus_classe = ctx->cami_camp_classe ? TipusCami(f, ctx->cami_camp_classe) : 'C';
    f->tipus_valor2 = ctx->cami_camp_valor2 ? TipusCami(f, ctx->cami_camp_valor2) : 'N';
    if (ctx->mode_valor == MODE_TIRAFILA_CONDICIONS)
    {
        free(ctx->text_comparacio);
        ctx->text_comparacio = nullptr;
        uint32_t n = 0, *registres = nullptr;
        // Field names must be resolved against this handle before the selection can use them. The
        // accesses made for them are released below, whether or not the selection worked.
        int r = !ctx->condicions || ResolNomsCampsCondicions(ctx->condicions, &f->taula4);
        if (!r)
            r = SeleccionaRegistresCondicio(nullptr, &f->taula4, ctx->condicions, nullptr, &n, &registres);
        if (ctx->condicions) AlliberaAccessosCondicions(ctx->condicions);
        uint32_t n_ids = 0, *ids = nullptr;
        // With no record selected the lookup is skipped and the empty list goes on to
        // GuardaSeleccionats, which shows the message and fails.
        if (!r && n)
            r = DonaIdGraficsDeRegistres(
                &n_ids, &ids, bd, ctx->n_objectes_fitxer ? ctx->n_objectes_fitxer - 1 : 0, n, registres);
        free(registres);
        if (GuardaSeleccionats(f, bd, r, ids, n_ids) != 0) return 1;
    }
    const char tv = ctx->tipus_camp_valor;
    if (tv != 'N' && tv != 'L' && tv != 'C' && tv != 'D')
    {
        const std::string lletra(1, tv);
        MostraErrorMissatge(msg_general::Tipus_camp_valor_s_no_admes, lletra.c_str());
        return 1;
    }
    // In class mode a character field cannot supply the number, so value and class fields change
    // places and the value's type becomes that of the former class field. Number, link and path
    // move together, as the readers later use them as one.
    if (ctx->mode_valor == MODE_TIRAFILA_CLASSE && ctx->cami_camp_classe && tv == 'C')
    {
        std::swap(ctx->camp_valor, ctx->camp_classe);
        std::swap(ctx->camp_enllac_valor, ctx->camp_enllac_classe);
        std::swap(ctx->cami_camp_valor, ctx->cami_camp_classe);
        ctx->tipus_camp_valor = tipus_classe;
    }
    return 0;
}

// The common end of the route through the table handle.
int PreparaValorsTaulaBD(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f, const std::string &rel)
{
    if (PreparaValorsREL4(ctx, f, rel)) return 1;
    const char tv = ctx->tipus_camp_valor;
    BASE_DADES_XP *bd = BD4(f);
    double zero;
    // Polygons whose identifier equals 0, written as "0" or "0.0", means polygon 0 alone. That
    // comparison becomes the presence mode, which DonaValorObjecteTiraFila decides from the object
    // number and the state of polygon 0.
    if (ctx->tipus_objecte == OBJ_TIRAFILA_POL && tv == 'N' && ctx->mode_valor == MODE_TIRAFILA_IGUAL &&
        ctx->text_comparacio && LlegeixUnNumero(ctx->text_comparacio, &zero) && zero == 0 &&
        (!ctx->cami_camp_valor || strcmp(ctx->cami_camp_valor, bd->Camp[bd->IdGrafic].NomCamp) == 0))
        ctx->mode_valor = MODE_TIRAFILA_PRESENCIA;
    PosaReferencia(ctx, f, tv);
    if (ctx->mode_valor == MODE_TIRAFILA_CATEGORIES)
    {
        // Categories are made from texts, so numeric fields are turned away.
        if (tv != 'C' && tv != 'D' && tv != 'L')
        {
            MostraErrorFormat("%s --> 'N'", DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
            return 1;
        }
        ACCES_A_CAMP_BD4 a{0, nullptr};
        if (!Cadena_a_AccesACampBD4(&f->taula4, &a, ctx->cami_camp_valor, 7, 1)) return 1;
        char **textos = nullptr;
        double *numeros = nullptr;
        uint32_t n = 0, no_numeros = 0, amplada = 0;
        uint8_t decimals = 0;
        const uint32_t r = DonaValorsDiferentsCampBD(&textos, &numeros, &n, &no_numeros, &amplada, &decimals,
                                                     &f->taula4, &a);
        AlliberaAccesACampBD4(&a);
        // Only a result of texts can make categories. FesCategories copies them, which allows the
        // selection to be freed straight after.
        const int fet = r == VALORS_DIFERENTS_TEXTOS ? FesCategories(ctx, f, textos, n) : 1;
        AlliberaSeleccio(&textos, &numeros);
        if (fet) return 1;
    }
    // Without a value path the list is made over the graphic identifier. The second list exists
    // only when a second path is given, and its texts are held to a smaller width.
    if (FesLlistaValorsTiraFila(ctx, &f->taula4, &f->valors, ctx->cami_camp_valor, false)) return 1;
    if (ctx->cami_camp_valor2 &&
        FesLlistaValorsTiraFila(ctx, &f->taula4, &f->valors2, ctx->cami_camp_valor2, true))
        return 1;
    AcabaPreparacioValors(ctx, f);
    return 0;
}
} // namespace

// Returns 0 with the value set, 1 when the object has no value and is to be left out, and 2 after
// a message when the field cannot give numbers. `categories` must be sorted by text. With `primer`
// false the value comes back raw, neither rescaled nor fitted to the output type. After a 1,
// *valor may already have been written.
int DonaValorObjecteTiraFila(CONTEXT_TIRAFILA *ctx, uint32_t objecte, const char *text_brut, double *valor,
                             const PARELL_CATEGORIA_TIRAFILA *categories, uint32_t n_categories, char tipus,
                             double referencia, int reescala, double guany, double offset, bool primer)
{
    const std::string t = TreuBlancsDreta(text_brut);
    const char *text = t.c_str();
    const char mode = ctx->mode_valor;
    bool fet = false;
    if (mode == MODE_TIRAFILA_PRESENCIA)
    {
        // With polygon 0 usable, only object 0 gets 1.0; with the flag set, each object does.
        if (objecte != 0 && !(ctx->flags & TF_POLIGON0_NO_USABLE)) return 1;
        *valor = 1.0;
        fet = true;
    }
    else if (mode == MODE_TIRAFILA_CATEGORIES)
    {
        // The categories were made from the texts of the same field, so a text not found among
        // them is an internal error and not an object without value.
        const PARELL_CATEGORIA_TIRAFILA *c = CercaCategoria(categories, n_categories, text);
        if (!c) return ErrorIntern(__LINE__, "row_scan_values.cpp", 2);
        *valor = c->classe;
        fet = true;
    }
    else if (!ctx->text_comparacio || (mode != MODE_TIRAFILA_IGUAL && mode != MODE_TIRAFILA_DIFERENT))
    {
        // The numeric mode reads a field of whatever type as a number. Here only the beginning has
        // to be one: "12 m" gives 12, while a comparison would refuse it.
        if (tipus == 'N' || mode == MODE_TIRAFILA_NUMERIC)
        {
            double v;
            if (EsBlanc(text) || sscanf(text, "%lg", &v) != 1) return 1;
            *valor = v;
        }
        else if (tipus == 'L')
        {
            // A logical value that is neither true nor false leaves the object without value,
            // unlike in a comparison, where everything but false counts as true.
            const char l = NormalitzaValorLogic(*text, '$');
            if (l == 'F')
                *valor = 0.0;
            else if (l == 'T')
                *valor = 1.0;
            else
                return 1;
        }
        else
        {
            const std::string lletra(1, tipus);
            // A character or date field in a mode that needs a number is a fault of the request
            // and not of one object, so it returns 2 instead of 1.
            MostraErrorMissatge(msg_general::Camp_s_no_numeric_capa_s_s, lletra.c_str(), ctx->nom_capa,
                                ctx->extensio_capa ? ctx->extensio_capa : "");
            return 2;
        }
        fet = true;
    }
    if (!fet)
    {
        // A comparison with the reference text.
        bool igual = false;
        switch (tipus)
        {
        case 'C':
        case 'D':
        {
            // Trailing blanks do not count, leading ones do: "A " equals "A", but " A" does not.
            const std::string r = TreuBlancsDreta(ctx->text_comparacio);
            igual = strcmp(text, r.c_str()) == 0 || (EsBlanc(text) && EsBlanc(r.c_str()));
            break;
        }
        case 'N':
        {
            double v;
            // A blank or unreadable number, or a missing reference, gives no value in both modes,
            // so such an object does not pass as "different" either.
            if (EsBlanc(text) || EsSenseReferencia(referencia) || !LlegeixUnNumero(text, &v)) return 1;
            // Relative tolerance as in IgualsFloat; a reference of 0 is matched only by 0.
            igual = std::fabs(v - referencia) <=
                    25 * FLT_EPSILON * std::fmax(std::fabs(v), std::fabs(referencia));
            break;
        }
        case 'L':
        {
            // PosaReferencia has stored exactly 0.0 or 1.0 for logical fields, so plain equality
            // is enough.
            const double l = NormalitzaValorLogic(*TreuBlancsEsquerra(text), 'F') == 'F' ? 0.0 : 1.0;
            igual = l == referencia;
            break;
        }
        default:
            *valor = 0.0;
            break;
        }
        if (tipus == 'C' || tipus == 'D' || tipus == 'N' || tipus == 'L')
        {
            // The "different" mode is the reverse of the "equal" one. An object that does not
            // match gets 0, or is left out when the flag asks for it.
            const bool u = mode == MODE_TIRAFILA_IGUAL ? igual : !igual;
            if (u)
                *valor = 1.0;
            else if (ctx->flags & TF_DESCARTA_COMPARACIO)
                return 1;
            else
                *valor = 0.0;
        }
        else if (ctx->flags & TF_DESCARTA_COMPARACIO)
            return 1;
    }
    if (!primer) return 0;
    // Rescaling comes first, because what has to fit the output type is the rescaled value. A
    // value that the fitting refuses leaves the object out.
    if (reescala) AplicaGuanyOffset(valor, guany, offset);
    if (ctx->ajusta_valor && ctx->ajusta_valor(valor, ctx->doc_raster->type_code)) return 1;
    return 0;
}

int PreparaValorsTiraFila(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f)
{
    const std::string rel = NomRelTaulaTiraFila(ctx);
    // The handle route is taken for a version 4 description, and also when the first condition
    // gives its field by name (number -4), since names are resolved only there.
    if (EsREL4(rel.c_str()) ||
        (ctx->mode_valor == MODE_TIRAFILA_CONDICIONS && ctx->condicions &&
         ctx->condicions->Condicio[0].Camp == -4 && ctx->condicions->Condicio[0].NomCamp))
        return PreparaValorsTaulaBD(ctx, f, rel);
    // From here on fields go by number, so a value path cannot be followed.
    if (ctx->cami_camp_valor)
    {
        MostraErrorMissatge(msg_general::Cami_camp_versio_descripcio_taula, 4, rel.c_str(), 1);
        return 1;
    }
    if (ObreTaulaTiraFila(&f->taula, ctx, rel, ctx->camp_enllac_valor, ctx->camp_enllac_valor2)) return 1;
    f->amb_taula = true;
    BASE_DADES_XP *bd = f->taula.bd;
    // Comes before the types are asked for: it replaces a missing value field by the graphic
    // identifier and refuses numbers out of range.
    if (ComprovaCamps(ctx, bd)) return 1;
    ctx->tipus_camp_valor = TipusCampTiraFila(&f->taula, ctx->camp_enllac_valor, ctx->camp_valor);
    const char tipus_classe = (ctx->camp_classe != -1 && ctx->camp_classe != -32768)
                                  ? TipusCampTiraFila(&f->taula, ctx->camp_enllac_classe, ctx->camp_classe)
                                  : 'C';
    f->tipus_valor2 = (ctx->camp_valor2 != -1 && ctx->camp_valor2 != -32768)
                          ? TipusCampTiraFila(&f->taula, ctx->camp_enllac_valor2, ctx->camp_valor2)
                          : 'N';
    if (ctx->mode_valor == MODE_TIRAFILA_CONDICIONS && SeleccionaObjectes(ctx, f)) return 1;
    // Keeps the type from before the swap below. The category test can still use it, because the
    // swap happens only in class mode.
    const char tv = ctx->tipus_camp_valor;
    if (tv != 'N' && tv != 'L' && tv != 'C' && tv != 'D')
    {
        const std::string lletra(1, tv);
        MostraErrorMissatge(msg_general::Tipus_camp_valor_s_no_admes, lletra.c_str());
        return 1;
    }
    // The same exchange as in the handle route: the number is then read from the former class
    // field.
    if (ctx->mode_valor == MODE_TIRAFILA_CLASSE && TeCampClasse(ctx) && tv == 'C')
    {
        std::swap(ctx->camp_valor, ctx->camp_classe);
        std::swap(ctx->camp_enllac_valor, ctx->camp_enllac_classe);
        std::swap(ctx->cami_camp_valor, ctx->cami_camp_classe);
        ctx->tipus_camp_valor = tipus_classe;
    }
    double zero;
    // The "equal to 0" case of the handle route, told here by field number: the field must be the
    // identifier of the table itself, not one reached through a link.
    if (ctx->tipus_objecte == OBJ_TIRAFILA_POL && ctx->tipus_camp_valor == 'N' &&
        ctx->mode_valor == MODE_TIRAFILA_IGUAL && ctx->text_comparacio &&
        LlegeixUnNumero(ctx->text_comparacio, &zero) && zero == 0 && ctx->camp_enllac_valor < 0 &&
        ctx->camp_valor == static_cast<int32_t>(bd->IdGrafic))
        ctx->mode_valor = MODE_TIRAFILA_PRESENCIA;
    PosaReferencia(ctx, f, ctx->tipus_camp_valor);
    if (ctx->mode_valor == MODE_TIRAFILA_CATEGORIES)
    {
        if (tv != 'C' && tv != 'D' && tv != 'L')
        {
            MostraErrorFormat("%s --> 'N'", DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
            return 1;
        }
        char **textos = nullptr;
        double *numeros = nullptr;
        uint32_t n = 0, no_numeros = 0;
        const uint32_t r = DonaValorsDiferentsCampDBF(
            &textos, &numeros, &n, &no_numeros, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, bd,
            ctx->camp_enllac_valor, static_cast<uint32_t>(ctx->camp_valor));
        // Only texts can become categories; other results fail, and the selection is freed in both
        // cases.
        const int fet = r == VALORS_DIFERENTS_TEXTOS ? FesCategories(ctx, f, textos, n) : 1;
        AlliberaSeleccio(&textos, &numeros);
        if (fet) return 1;
    }
    AcabaPreparacioValors(ctx, f);
    return 0;
}

int PreparaValorsVecTiraFila(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f)
{
    f->referencia = SENSE_REFERENCIA;
    double v;
    // Only the beginning of the text must be a number here: "5 m" gives 5, which PosaReferencia
    // would refuse. Without a number the reference stays unset.
    if ((ctx->mode_valor == MODE_TIRAFILA_IGUAL || ctx->mode_valor == MODE_TIRAFILA_DIFERENT) &&
        ctx->text_comparacio && sscanf(ctx->text_comparacio, "%lf", &v) == 1)
        f->referencia = v;
    if (ctx->flags & TF_REESCALA)
        DonaGuanyOffsetRang(&f->guany, &f->offset, ctx->rang_desti_min, ctx->rang_desti_max,
                            ctx->rang_font_min, ctx->rang_font_max);
    if (ctx->mode_valor != MODE_TIRAFILA_CATEGORIES) return 0;
    char **etiquetes = nullptr;
    int n = 0;
    // The labels are read through the layer's own file, which is put back to its start before and
    // after, so that the reading of the elements begins there.
    rewind(ctx->f_capa);
    if (!DonaEtiquetesDiferentsVec(ctx->f_capa, &etiquetes, &n)) return 1;
    // A count of zero or less ends in the message for no categories.
    const int r = FesCategories(ctx, f, etiquetes, static_cast<uint32_t>(n > 0 ? n : 0));
    BuidaVectorCadenes(&etiquetes, &n);
    rewind(ctx->f_capa);
    return r;
}

bool ObjecteSeleccionatTiraFila(const CONTEXT_TIRAFILA *ctx, const FONT_VALORS_TIRAFILA *f, uint32_t i)
{
    // Outside the conditions mode, or with no table behind the values, each object passes.
    if (ctx->mode_valor != MODE_TIRAFILA_CONDICIONS || !(f->amb_taula || f->rel4)) return true;
    return std::binary_search(f->seleccionats.begin(), f->seleccionats.end(), i);
}

// Returns 0 when the object stays, 1 when it has no value, 3 when its second text gives no value,
// and otherwise the failure code of DonaValorObjecteTiraFila. Constant values are left as the
// caller put them in `obj`.
int ValorObjecteTiraFila(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f, OBJECTE_TIRAFILA *obj, uint32_t i)
{
    const PARELL_CATEGORIA_TIRAFILA *c = f->categories.empty() ? nullptr : f->categories.data();
    const uint32_t nc = static_cast<uint32_t>(f->categories.size());
    int r;
    if (!(ctx->flags & TF_VALOR_CONSTANT))
    {
        std::string text;
        // The two routes treat an empty text differently: the handle route hands it on, so it can
        // match a blank category or comparison text, while the direct route drops the object at
        // once.
        if (f->rel4)
        {
            if (!TextLlistaValorsTiraFila(f->valors, i, ctx->selector_registre, &text)) return 1;
        }
        else if (!TextCampTiraFila(&f->taula, i, ctx->camp_enllac_valor, ctx->camp_valor,
                                   ctx->selector_registre, &text) ||
                 text.empty())
            return 1;
        r = DonaValorObjecteTiraFila(ctx, i, text.c_str(), &obj->valor, c, nc, ctx->tipus_camp_valor,
                                     f->referencia, (ctx->flags & TF_REESCALA) != 0, f->guany, f->offset);
        if (r) return r;
    }
    // A constant second value, or no second field, ends the work here.
    if ((ctx->flags & TF_VALOR2_CONSTANT) || !TeSegonCamp(ctx)) return 0;
    std::string text2;
    // The result is not looked at, because the text is emptied first: an object without such a
    // record goes on with an empty text. In the direct route the object stays, with the no-value
    // as second value, and is counted.
    if (f->rel4)
        TextLlistaValorsTiraFila(f->valors2, i, ctx->selector_registre, &text2);
    else if (!TextCampTiraFila(&f->taula, i, ctx->camp_enllac_valor2, ctx->camp_valor2,
                               ctx->selector_registre, &text2) ||
             text2.empty())
    {
        ctx->n_sense_valor2++;
        obj->valor2 = VALOR_SENSE_VALOR_TIRAFILA;
        return 0;
    }
    // The second value gets gain 1, offset 0 and no fitting, so it keeps the units of its field.
    r = DonaValorObjecteTiraFila(ctx, i, text2.c_str(), &obj->valor2, c, nc, f->tipus_valor2, f->referencia,
                                 0, 1, 0, false);
    if (r == 1)
    {
        ctx->n_sense_valor2++;
        obj->valor2 = VALOR_SENSE_VALOR_TIRAFILA;
        // Counted without second value and dropped.
        return 3;
    }
    return r;
}

// The counterpart of ValorObjecteTiraFila for elements that carry their value in their label.
// Returns 0 with obj->valor set, or 1 when the element gives no value.
int ValorElementVecTiraFila(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *f, OBJECTE_TIRAFILA *obj,
                            const char *etiqueta_bruta)
{
    const char *l = TreuBlancsEsquerra(etiqueta_bruta);
    const char mode = ctx->mode_valor;
    double v = 0;
    if (mode == MODE_TIRAFILA_CATEGORIES)
    {
        // Categories are stored without trailing blanks, so the label must lose them before the
        // search.
        const std::string t = TreuBlancsDreta(l);
        const PARELL_CATEGORIA_TIRAFILA *c =
            CercaCategoria(f->categories.data(), static_cast<uint32_t>(f->categories.size()), t.c_str());
        if (!c) return ErrorIntern(__LINE__, "row_scan_values.cpp", 2);
        v = c->classe;
    }
    else if (!ctx->text_comparacio || (mode != MODE_TIRAFILA_IGUAL && mode != MODE_TIRAFILA_DIFERENT))
    {
        // An identifier type code of 0 marks labels that are texts. Outside the class and numeric
        // modes these count as presence and give 1.0; other labels must begin with a number.
        const bool ids_text = ctx->doc_vector && ctx->doc_vector->id_type_code == 0;
        if (mode == MODE_TIRAFILA_PRESENCIA ||
            (ids_text && mode != MODE_TIRAFILA_CLASSE && mode != MODE_TIRAFILA_NUMERIC))
            v = 1.0;
        else if (sscanf(l, "%lg", &v) != 1)
            return 1;
    }
    else
    {
        const bool ids_text = ctx->doc_vector && ctx->doc_vector->id_type_code == 0;
        bool igual;
        if (ids_text)
        {
            // Text labels are compared without trailing blanks; the label has already lost its
            // leading ones, the comparison text keeps them.
            const std::string t = TreuBlancsDreta(l), r = TreuBlancsDreta(ctx->text_comparacio);
            igual = t == r || (EsBlanc(t.c_str()) && EsBlanc(r.c_str()));
        }
        else
        {
            double x;
            // As for table fields, an unreadable label or a missing reference gives no value in
            // both comparison modes.
            if (EsBlanc(l) || EsSenseReferencia(f->referencia) || !LlegeixUnNumero(l, &x)) return 1;
            igual = std::fabs(x - f->referencia) <=
                    25 * FLT_EPSILON * std::fmax(std::fabs(x), std::fabs(f->referencia));
        }
        const bool u = mode == MODE_TIRAFILA_IGUAL ? igual : !igual;
        if (u)
            v = 1.0;
        else if (ctx->flags & TF_DESCARTA_COMPARACIO)
            return 1;
        else
            v = 0.0;
    }
    // Rescaled and then fitted, in the same order as table values.
    if (ctx->flags & TF_REESCALA) AplicaGuanyOffset(&v, f->guany, f->offset);
    if (ctx->ajusta_valor && ctx->ajusta_valor(&v, ctx->doc_raster->type_code)) return 1;
    // Written last, so an element that returns 1 keeps the value it had.
    obj->valor = v;
    return 0;
}

void AlliberaValorsTiraFila(FONT_VALORS_TIRAFILA *f)
{
    // The flags tell which route was opened and are cleared afterwards, so a second call closes
    // nothing twice.
    if (f->amb_taula) TancaTaulaTiraFila(&f->taula);
    f->amb_taula = false;
    // The lists hold accesses built on the table handle, so they are released before the handle.
    AlliberaLlistaValorsTiraFila(&f->valors);
    AlliberaLlistaValorsTiraFila(&f->valors2);
    if (f->rel4) AlliberaTaulaBD(&f->taula4);
    f->rel4 = false;
    // The pairs point into the texts and are cleared before them.
    f->categories.clear();
    f->textos_categories.clear();
    f->seleccionats.clear();
}

int ObreTaulaREL4TiraFila(const std::string &rel, TAULA_BD *t)
{
    if (ObreTaulaDeREL(rel.c_str(), t, nullptr, 0) != 0) return 1;
    const BASE_DADES_XP *bd =
        t->tipus == TAULA_BD_DBF ? static_cast<const BASE_DADES_XP *>(t->taula) : nullptr;
    // On failure the handle is left as it is for the caller to free. The main table must be a DBF,
    // because later code reads its identifier field directly.
    if (!bd) return Falla(msg_general::Taula_principal_ha_de_ser_DBF);
    if (bd->IdGrafic >= bd->ncamps) return Falla(msg_general::Camp_IdGrafic_no_trobat);
    return 0;
}

int FesLlistaValorsTiraFila(const CONTEXT_TIRAFILA *ctx, TAULA_BD *t, LLISTA_VALORS_TIRAFILA *l,
                            const char *cami, bool segon)
{
    // Declared outside the block because `cami` may point into it until the access is made.
    std::string nom;
    if (!cami)
    {
        const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(t->taula);
        nom = bd->Camp[bd->IdGrafic].NomCamp;
        cami = nom.c_str();
    }
    if (!Cadena_a_AccesACampBD4(t, &l->acces, cami, 7, 1)) return 1;
    l->parelles = DonaParellesValorsCamps(t, &l->acces, 1, SENSE_DIFERENTS_ODBC, 0, 0, 0);
    if (!l->parelles) return 1;
    l->amplada = l->parelles->AmpladaSegon;
    // Limits second texts to 255 characters, as TextLlistaValorsTiraFila reads one less than the
    // width.
    if (segon && l->amplada > 256) l->amplada = 256;
    l->index = IndexaIdentificadorsLlista(l->parelles, ctx->n_objectes_fitxer);
    // A missing index is accepted only for a layer without objects.
    return l->index || ctx->n_objectes_fitxer == 0 ? 0 : 1;
}

bool TextLlistaValorsTiraFila(const LLISTA_VALORS_TIRAFILA &l, uint32_t i, int16_t k, std::string *text)
{
    text->clear();
    // A list without pairs gives an empty text and counts as success; false is kept for an object
    // that lacks the record asked for.
    if (!l.parelles || l.parelles->n == 0 || !l.index) return true;
    const INDEX_IDENTIFICADOR_PARELLES &e = l.index[i];
    // A negative first pair means that the object has none, so every selector fails below.
    const uint32_t n = e.PrimeraParella < 0 ? 0 : e.NParelles;
    if (k >= 0 ? static_cast<uint32_t>(k) >= n : static_cast<uint32_t>(-k) > n) return false;
    // With first pair 10 and 3 pairs, selector 1 takes pair 11 and selector -1 takes pair 12, the
    // last one.
    const uint32_t p = static_cast<uint32_t>(e.PrimeraParella) + (k >= 0 ? k : n + k);
    const PARELLA_VALORS &v = l.parelles->parella[p];
    // The length is bounded by the list's width, so reading stops there even when no terminator
    // comes earlier. An empty second value leaves the text empty and still succeeds.
    if (!v.SegonBuit && v.segon) text->assign(v.segon, strnlen(v.segon, l.amplada ? l.amplada - 1 : 0));
    return true;
}

void AlliberaLlistaValorsTiraFila(LLISTA_VALORS_TIRAFILA *l)
{
    AlliberaParellesValors(&l->parelles);
    free(l->index);
    // Set to null so that a second release does not free the index again.
    l->index = nullptr;
    AlliberaAccesACampBD4(&l->acces);
}
