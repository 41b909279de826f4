/*
 * Documents a raster once its rows have been burnt. CompletaDocRasterTiraFila first names legend
 * categories from the class field, reading the table through one of two routes that depend on the
 * version of its description, and then works out the value range. Both steps rely on the values
 * and cell counters that the row operations left in the objects, so it has to run after the last
 * row and while the objects still exist. Objects that wrote nothing influence neither the legend
 * nor the range.
 */
#include "rasterproc/row_scan_document.h"

#include "general/message_boxes.h"
#include "general/strings.h"
#include "img/row_nodata.h"
#include "odbc/table_handle.h"
#include "rasterproc/row_scan_table.h"
#include "rasterproc/row_scan_values.h"
#include "relformat/rel_versions.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool TeCampClasse(const CONTEXT_TIRAFILA *ctx)
{
    // A path is enough by itself; for a field number, both -1 and -32768 mean that there is no
    // class field.
    return ctx->cami_camp_classe || (ctx->camp_classe != -1 && ctx->camp_classe != -32768);
}

bool TeSegonCamp(const CONTEXT_TIRAFILA *ctx)
{
    return ctx->cami_camp_valor2 || (ctx->camp_valor2 != -1 && ctx->camp_valor2 != -32768);
}

bool TipusAmbCategories(int32_t codi)
{
    for (int32_t c : {0, 10, 1, -1, 2, -2, 5, -5, 3, -3})
        if (c == codi) return true;
    return false;
}

// Two finite values differ beyond 25 DBL_EPSILON of the larger; a value that is not finite
// differs from a finite one; two values that are not finite do not differ.
bool Difereixen(double a, double b)
{
    const bool fa = std::isfinite(a), fb = std::isfinite(b);
    if (!fa || !fb) return fa != fb;
    return std::fabs(a - b) > 25 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}

void Amplia(DOC_RASTER *d, double v)
{
    // A NaN fails both comparisons and so leaves the range untouched.
    if (v < d->min_value) d->min_value = v;
    if (v > d->max_value) d->max_value = v;
}

std::string TreuBlancsDretaText(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// Names each class not yet named from `text` of the object (right-trimmed); 0, or 1 when the
// legend cannot take it.
template <typename F> int NomenaPerObjecte(CONTEXT_TIRAFILA *ctx, F text)
{
    // One mark per class number, so that the first object with a usable text names the class and
    // later ones are skipped.
    std::vector<uint8_t> nomenades(1000, 0);
    for (uint32_t i = 0; i < ctx->n_objectes; i++)
    {
        const OBJECTE_TIRAFILA &o = ctx->objectes[i];
        if (!o.n_celles || o.referencia == OBJECTE_TIRAFILA_EXCLOS) continue;
        // Written as negated tests so that a NaN is skipped too. The upper bound of 2^31 keeps the
        // class number within the int32_t passed to the legend; fractions are cut, so 3.7 names
        // class 3.
        if (!(o.valor >= 0) || !(o.valor < 2147483648.0)) continue;
        const uint32_t k = static_cast<uint32_t>(o.valor);
        // Grows by at least 200 entries: class 1000 takes the marks from 1000 to 1200, class 1500
        // takes them straight to 1501.
        if (k >= nomenades.size()) nomenades.resize(std::max<size_t>(k + 1, nomenades.size() + 200), 0);
        if (nomenades[k]) continue;
        std::string t;
        // The class is not marked when its text is missing or empty, so a later object of the same
        // class can still name it.
        if (!text(static_cast<uint32_t>(o.referencia), &t) || t.empty()) continue;
        nomenades[k] = 1;
        if (PosaNomCategoriaDoc(ctx->doc_raster, TreuBlancsDretaText(t).c_str(), static_cast<int32_t>(k), 1)) return 1;
    }
    return 0;
}

// The same through the table handle of a version 4 description, by the class field's path.
int NomenaCategoriesREL4(CONTEXT_TIRAFILA *ctx, const std::string &rel)
{
    if (!ctx->cami_camp_classe)
    {
        MostraErrorMissatge(msg_general::Cami_camp_versio_descripcio_taula, 4, rel.c_str(), 1);
        return 1;
    }
    TAULA_BD t{};
    LLISTA_VALORS_TIRAFILA l;
    // The list is filled only when the table has opened. A failure in either step leaves r at 1,
    // which skips the naming but still reaches both releases below.
    int r = ObreTaulaREL4TiraFila(rel, &t) || FesLlistaValorsTiraFila(ctx, &t, &l, ctx->cami_camp_classe, false);
    if (l.amplada > 255) l.amplada = 255;
    if (!r)
        r = NomenaPerObjecte(ctx, [&](uint32_t i, std::string *text)
                             { return TextLlistaValorsTiraFila(l, i, ctx->selector_registre, text); });
    AlliberaLlistaValorsTiraFila(&l);
    AlliberaTaulaBD(&t);
    return r;
}

// Legend categories after the class field of the objects' records.
int NomenaCategories(CONTEXT_TIRAFILA *ctx)
{
    const std::string rel = NomRelTaulaTiraFila(ctx);
    // A version 4 description needs the field's path, any other needs its number; the wrong kind
    // of request ends in a message and 1.
    if (EsREL4(rel.c_str())) return NomenaCategoriesREL4(ctx, rel);
    if (ctx->cami_camp_classe)
    {
        MostraErrorMissatge(msg_general::Cami_camp_versio_descripcio_taula, 1, rel.c_str(), 4);
        return 1;
    }
    TAULA_TIRAFILA t;
    if (ObreTaulaTiraFila(&t, ctx, rel, ctx->camp_enllac_classe, -1))
    {
        // The table is closed after a failed opening as well.
        TancaTaulaTiraFila(&t);
        return 1;
    }
    const int resultat = NomenaPerObjecte(ctx, [&](uint32_t i, std::string *text)
                                          { return TextCampTiraFila(&t, i, ctx->camp_enllac_classe, ctx->camp_classe,
                                                                    ctx->selector_registre, text); });
    TancaTaulaTiraFila(&t);
    return resultat;
}
} // namespace

int PosaDefinicioFlagSegonsObjectes(DOC_RASTER *doc, const DOC_VECTOR *doc_vector)
{
    const char *tipus = doc_vector->object_type;
    uint16_t missatge;
    if (strcmp(tipus, "point") == 0 || strcmp(tipus, "node") == 0)
        missatge = msg_general::Flag_sense_punts;
    else if (strcmp(tipus, "arc") == 0 || strcmp(tipus, "line") == 0)
        missatge = msg_general::Flag_sense_linies;
    else if (strcmp(tipus, "polygon") == 0)
        missatge = msg_general::Flag_fora_poligons;
    else
        return 1;
    const std::string text = DonaTextMissatge(missatge);
    snprintf(doc->flag_defn, sizeof doc->flag_defn, "%.65s", text.c_str());
    // Whatever length was copied above, the definition ends up with at most 24 characters.
    doc->flag_defn[24] = '\0';
    return 0;
}

int CompletaDocRasterTiraFila(CONTEXT_TIRAFILA *ctx)
{
    DOC_RASTER *d = ctx->doc_raster;
    // NomenaCategories stands last in the chain, so it runs only when all the other conditions
    // hold, and its failure returns before the range is touched.
    if (TeCampClasse(ctx) && (!ctx->text_comparacio || ctx->mode_valor == MODE_TIRAFILA_NUMERIC) &&
        ctx->tipus_camp_valor == 'N' && ctx->tipus_objecte >= OBJ_TIRAFILA_POL &&
        ctx->tipus_objecte <= OBJ_TIRAFILA_PNT && TipusAmbCategories(d->type_code) && NomenaCategories(ctx))
        return 1;

    const double flag = d->flag_defined ? atof(d->flag_value) : ValorNoDadaRaster;
    auto Valid = [&](const OBJECTE_TIRAFILA &o) { return o.referencia != OBJECTE_TIRAFILA_EXCLOS; };
    if (ctx->flags & TF_VALOR_CONSTANT)
        d->min_value = d->max_value = ctx->valor_constant;
    else if (!(ctx->flags & TF_ALCADES) && ctx->operacio != TIRAFILA_TRIANGLES)
    {
        // With no raster name the range starts inverted, so the first value sets both ends. With a
        // name, the range already in the documentation is kept and only widened.
        if (!ctx->nom_raster) d->min_value = VALOR_SENSE_VALOR_TIRAFILA, d->max_value = -VALOR_SENSE_VALOR_TIRAFILA;
        for (uint32_t i = 0; i < ctx->n_objectes; i++)
        {
            const OBJECTE_TIRAFILA &o = ctx->objectes[i];
            // Objects burnt with the flag value are left out, so that the no-value does not
            // stretch the range.
            if (Valid(o) && o.n_celles && Difereixen(o.valor, flag)) Amplia(d, o.valor);
        }
    }
    else
    {
        if (!ctx->nom_raster) d->min_value = VALOR_SENSE_VALOR_TIRAFILA, d->max_value = -VALOR_SENSE_VALOR_TIRAFILA;
        for (uint32_t i = 0; i < ctx->n_objectes; i++)
        {
            const OBJECTE_TIRAFILA &o = ctx->objectes[i];
            if (!Valid(o) || !o.n_celles) continue;
            // Here valor2 is an object's low end and valor its high end: an object with 120 and
            // 340 widens a range of 150 to 300 into 120 to 340.
            if (o.valor2 < d->min_value) d->min_value = o.valor2;
            if (o.valor > d->max_value) d->max_value = o.valor;
        }
    }
    if (!(ctx->flags & TF_VALOR2_CONSTANT) && TeSegonCamp(ctx))
    {
        for (uint32_t i = 0; i < ctx->n_objectes; i++)
        {
            const OBJECTE_TIRAFILA &o = ctx->objectes[i];
            // The second value is what outline cells receive, hence the test on n_contorn instead
            // of n_celles.
            if (Valid(o) && o.n_contorn && Difereixen(o.valor2, flag)) Amplia(d, o.valor2);
        }
    }
    else if (ctx->flags & TF_VALOR2_CONSTANT)
        Amplia(d, ctx->valor2_constant);
    return 0;
}
