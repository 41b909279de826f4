/*
 * Imports the line or polygon geometries of a spatial table, read over ODBC, as a topological
 * layer of arcs, nodes, polygons and their tables. ImportaArcsPoligonsSDO splits the keys into
 * ranges and, for a range, runs the element query and opens two streams, one of vertices and one
 * of attributes, that advance together in key order. LlegeixGeometries joins the three by key; the
 * geometry goes into the arrays of IMPORTACIO, while its table rows are written at once. The
 * vector files come after the last range, because their records need totals, offsets and node
 * numbers. Everything is written under a temporary name and put in place at the end.
 */
#include "sdo/sdo_arc_import.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/areas.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/printf_text.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_queries.h"
#include "odbc/sql_names.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "sdo/sdo_batch_sizes.h"
#include "sdo/sdo_columns.h"
#include "sdo/sdo_columns_fetch.h"
#include "sdo/sdo_element_walk.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_layer_metadata.h"
#include "sdo/sdo_output_files.h"
#include "sdo/sdo_point_import.h"
#include "sdo/sdo_queries.h"
#include "sdo/sdo_slots.h"
#include "sdo/sdo_vector_import.h"
#include "vector/height_section.h"
#include "vector/layer_replacement.h"
#include "vector/layer_tables.h"
#include "vector/node_files.h"
#include "vector/topology_index.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Owner of a table descriptor, which is released on an early return. Setting bd to null gives the
// ownership up, as the import does before the final metadata call; the A and T of IMPORTACIO only
// borrow the pointers.
struct BDXP_PROPIA
{
    BASE_DADES_XP *bd = nullptr;
    ~BDXP_PROPIA()
    {
        if (bd) AlliberaBDXP(bd);
    }
};

// The state of one import. The vectors are tied by position: arc a is arcs[a] and vertexs[a], with
// alcades[a] when there are heights and longituds_e[a] when there are ellipsoidal measures;
// extrems holds its two ends at 2a and 2a + 1. Polygon p is pols[p] and llistes[p], 0 being the
// universal polygon. An element added to one vector and not to its companions would shift all that
// follow.
struct IMPORTACIO
{
    CAPA_SDO *capa = nullptr;
    BD_ODBC *bd = nullptr;
    bool pol = false, amb_z = false, mante = false;
    uint32_t d = 2;
    BASE_DADES_XP *A = nullptr, *T = nullptr;
    uint32_t primer = 0; // T's first attribute field
    // The key's place among A's fields, or -1 when it is not one of them; attribute rows are then
    // taken in the order they come, with no key to compare.
    int32_t col_clau = -1;
    std::string where, clau_sql;
    std::vector<REGISTRE_ARC> arcs;
    std::vector<std::vector<PUNT_2D>> vertexs;
    std::vector<std::vector<double>> alcades;
    std::vector<EXTREM_ARC> extrems;
    // Two entries an arc, the polygons on its two sides; filled for polygon layers only.
    std::vector<uint32_t> costats;
    std::vector<REGISTRE_POLIGON> pols;
    std::vector<std::vector<ENTRADA_LLISTA_ARCS>> llistes;
    bool dos_exteriors = false;
    ENVOLUPANT env{};
    FLUX_SDO a, v;
    // Ellipsoidal measures: the layer's system, its way to geographic coordinates, each arc's
    // length.
    bool elip = false;
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_SR *tr = nullptr;
    std::vector<double> longituds_e;
    // The geographic vertices of the last arc added, and of no other: the area sum must read them
    // before the next AfegeixArc.
    std::vector<PUNT_GEO_MESURES> geo;
    char *registre_a = nullptr, *registre_t = nullptr, *valor = nullptr;
    uint32_t mida_valor = 0;
    std::string fila;
    ESCRIPTOR_REGISTRES_SDO escriptor;

    ~IMPORTACIO()
    {
        // The transformation goes before the reference system it was created from.
        AlliberaTransformacioSistRef(tr);
        AlliberaSistemaReferencia(sr);
        free(registre_a);
        free(registre_t);
        free(valor);
    }
};

// The condition that picks one geometry within the current range. The existing conditions are
// wrapped in parentheses because AND binds tighter than OR: "WHERE A = 1 OR B = 2" becomes "WHERE
// (A = 1 OR B = 2) AND KK.key = value". Without them the rows with A = 1 would come in whatever
// their key.
std::string WhereClau(const IMPORTACIO *im, const std::string &clau)
{
    const std::string condicio = "KK." + im->clau_sql + " = " + LiteralTextSQL(clau);
    std::string w = im->where;
    const size_t p = w.find("WHERE ");
    if (p == std::string::npos) return " WHERE " + condicio;
    return " WHERE (" + w.substr(p + 6) + ") AND " + condicio;
}

// The status text of the geometries numbered so far.
std::string TextComptador(const IMPORTACIO *im, uint32_t n)
{
    char comptador[32];
    snprintf(comptador, sizeof comptador, "%10" PRIu32, n);
    return DonaTextMissatge(im->pol ? msg_general::Poligons_llegits : msg_general::Arcs_llegits) + " " + comptador +
           ".";
}

uint32_t GeometriesNumerades(const IMPORTACIO *im)
{
    // Polygon 0 is the universal one and is not counted, so for polygons this holds only once it
    // has been added; on an empty vector the subtraction would wrap.
    return im->pol ? static_cast<uint32_t>(im->pols.size() - 1) : static_cast<uint32_t>(im->arcs.size());
}

// T's row: the formatted topological values, then the attribute record. 0 done, 1 failure.
int EscriuFila(IMPORTACIO *im, const std::string &valors, uint32_t numero)
{
    BASE_DADES_XP *T = im->T;
    // The row starts blank, so fields that nothing below covers stay blank and nothing of the
    // previous row remains. The copies are cut at the record's length.
    im->fila.assign(T->BytesPerRegistre, ' ');
    memcpy(im->fila.data(), valors.data(), std::min<size_t>(valors.size(), T->BytesPerRegistre));
    // A's fields stand in T in the same order from `primer` on, so the whole attribute record goes
    // over in one copy. registre_a must already hold the row of this geometry.
    if (im->primer < T->ncamps && im->A->ncamps > 0)
        memcpy(im->fila.data() + T->Camp[im->primer].BytesAcumulats, im->registre_a,
               std::min<size_t>(im->A->BytesPerRegistre, T->BytesPerRegistre - T->Camp[im->primer].BytesAcumulats));
    if (im->mante)
    {
        // The kept identifier is the last field of T: the polygon's number once more, aligned to
        // the right.
        const CAMP_BD_XP &c = T->Camp[T->ncamps - 1];
        char t[32];
        snprintf(t, sizeof t, "%*" PRIu32, static_cast<int>(c.BytesPerCamp), numero);
        memcpy(im->fila.data() + c.BytesAcumulats, t, std::min<size_t>(strlen(t), c.BytesPerCamp));
    }
    if (!EscriuRegistreSeguentSDO(T, im->fila.data(), &im->escriptor)) return 1;
    // Counted only after the write has succeeded; the count is written to the table's file at the
    // end of the import.
    T->nregistres++;
    return 0;
}

// An int because the * width of a printf format takes one.
int W(const BASE_DADES_XP *T, uint32_t i)
{
    return static_cast<int>(T->Camp[i].BytesPerCamp);
}

// A measure as the text of field i: blank when it overflowed (finite corners far apart).
struct MESURA_CAMP
{
    char t[400];
    // The text lives as long as the object. Used as a temporary in a call's arguments, it lasts
    // until the full expression ends, so t may be passed to the formatter but not kept for a later
    // statement.
    MESURA_CAMP(const BASE_DADES_XP *T, uint32_t i, double v)
    {
        FormataCampNumericDecimals(t, sizeof t, W(T, i), static_cast<int>(T->Camp[i].decimals), v);
    }
};

// One arc of the walk into the topology. Its number.
uint32_t AfegeixArc(IMPORTACIO *im, const ARC_ELEMENT_SDO &e)
{
    // The number is the position the arc is about to take. It must have at least one vertex, since
    // its first and last are read below.
    const uint32_t a = static_cast<uint32_t>(im->arcs.size());
    REGISTRE_ARC r{};
    InicialitzaRegistreArc(&r);
    InicialitzaEnvolupantBuit(&r.envolupant);
    // The coordinates come flat, x then y: six numbers make three vertices.
    std::vector<PUNT_2D> v(e.vertexs.size() / 2);
    for (size_t i = 0; i < v.size(); i++)
    {
        v[i] = PUNT_2D{e.vertexs[2 * i], e.vertexs[2 * i + 1]};
        AmpliaEnvolupantAmbVertex(&v[i], &r.envolupant);
        if (i > 0) AcumulaLongitudIArea(nullptr, &r, &v[i - 1], &v[i]);
    }
    r.n_vertexs = static_cast<uint32_t>(v.size());
    // Provisional nodes, one to each end: arc 3 gets 6 and 7, the positions of its ends in
    // extrems. The real numbers come when GeneraFitzerNodes has joined the ends.
    r.node_ini = 2 * a;
    r.node_fi = 2 * a + 1;
    const uint8_t o = im->pol ? e.sentit : 0;
    EXTREM_ARC x0{}, x1{};
    OmpleExtremArc(&x0, v.front().x, v.front().y, o, a, 0xFFFFFFFFu);
    OmpleExtremArc(&x1, v.back().x, v.back().y, static_cast<uint8_t>(1 - o), a, 0xFFFFFFFFu);
    im->extrems.push_back(x0);
    im->extrems.push_back(x1);
    AmpliaEnvolupantCapaAmbArc(&im->env, &r.envolupant);
    if (im->elip)
    {
        uint32_t n = static_cast<uint32_t>(v.size());
        // The transformation works in place, so it is given a copy: the layer's own coordinates
        // are still to be stored and written.
        std::vector<PUNT_2D> g = v;
        TransformaPuntsSistRef(im->tr, &g[0].x, &n, 1);
        im->geo.resize(g.size());
        for (size_t i = 0; i < g.size(); i++)
            im->geo[i] = PUNT_GEO_MESURES{g[i].x, g[i].y};
        im->longituds_e.push_back(CalculaLongitudEllipsoidal(im->geo.data(), n));
    }
    im->arcs.push_back(r);
    // The vertices are moved, not copied, so v is of no use after this line; whatever needs them
    // has to come before.
    im->vertexs.push_back(std::move(v));
    if (im->amb_z) im->alcades.push_back(e.z);
    return a;
}

// The arcs of one geometry: rows of A.dbf (lines) or one polygon with its row of P.dbf.
int AfegeixGeometria(IMPORTACIO *im, const std::vector<ARC_ELEMENT_SDO> &arcs)
{
    const BASE_DADES_XP *T = im->T;
    std::string t;
    if (!im->pol)
    {
        // A geometry of several arcs gives several rows, one an arc, with the same attributes
        // repeated in each. Row and arc numbers stay equal, which EscriuNodesFiles relies on to
        // find the row of an arc.
        for (const ARC_ELEMENT_SDO &e : arcs)
        {
            const uint32_t a = AfegeixArc(im, e);
            // The reference points into the vector and may dangle once another arc is added; it is
            // used only within this turn of the loop.
            const REGISTRE_ARC &r = im->arcs[a];
            // The ellipsoidal length takes field 3 and pushes the nodes from fields 3 and 4 to 4
            // and 5. The formats must follow the field order laid out in PreparaTaules. The node
            // numbers written here are the provisional ones.
            if (im->elip)
                t = FormataTextPrintf(" %*" PRIu32 "%*" PRIu32 "%s%s%*" PRIu32 "%*" PRIu32, W(T, 0), a,
                                         W(T, 1), r.n_vertexs, MESURA_CAMP(T, 2, r.longitud).t,
                                         MESURA_CAMP(T, 3, im->longituds_e[a]).t, W(T, 4), r.node_ini,
                                         W(T, 5), r.node_fi);
            else
                t = FormataTextPrintf(" %*" PRIu32 "%*" PRIu32 "%s%*" PRIu32 "%*" PRIu32, W(T, 0), a,
                                         W(T, 1), r.n_vertexs, MESURA_CAMP(T, 2, r.longitud).t, W(T, 3),
                                         r.node_ini, W(T, 4), r.node_fi);
            if (EscriuFila(im, t, a)) return 1;
        }
        return 0;
    }
    // Without arcs there is no polygon, no number and no row. The attributes and vertices of the
    // geometry have been read by now, so the streams are already past it.
    if (arcs.empty()) return 0;
    // The number is the position in pols and llistes and also the row of the table, whose row 0
    // belongs to the universal polygon.
    const uint32_t p = static_cast<uint32_t>(im->pols.size());
    REGISTRE_POLIGON rp{};
    InicialitzaRegistrePoligon(&rp);
    ENVOLUPANT env;
    InicialitzaEnvolupantBuit(&env);
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    uint32_t n_vertexs = 0;
    double perimetre_e = 0, suma_e = 0;
    for (const ARC_ELEMENT_SDO &e : arcs)
    {
        const uint32_t a = AfegeixArc(im, e);
        if (im->elip)
        {
            perimetre_e += im->longituds_e[a];
            // The terms of all the rings go into a single sum; the sign is dropped and the half
            // taken only when the row is formatted.
            for (size_t i = 1; i < im->geo.size(); i++)
                suma_e += CalculaTermeAreaEllipsoidal(&im->geo[i - 1], &im->geo[i]);
        }
        // For polygon 5 an outer ring adds the pair 0, 5 and an inner one 5, 0, where 0 is the
        // universal polygon. The pair lands at 2a and 2a + 1, so it must be added once for each
        // arc, in arc order.
        im->costats.push_back(e.interior ? p : 0);
        im->costats.push_back(e.interior ? 0 : p);
        llista.push_back(ENTRADA_LLISTA_ARCS{e.indicadors, a});
        AmpliaEnvolupantPolAmbArc(&env, &im->arcs[a].envolupant);
        n_vertexs += im->arcs[a].n_vertexs;
    }
    const MESURA_POLIGON_SDO m = MesuraPoligonSDO(arcs);
    // One polygon with two outer rings is enough to mark the whole layer; the flag goes into the
    // header of the polygon file.
    if (m.anells_exteriors >= 2) im->dos_exteriors = true;
    // The word at +40 and N_POLIG count the outer rings.
    OmpleRegistrePoligon(&rp, &env, static_cast<uint32_t>(llista.size()), 0xFFFFFFFFu, m.anells_exteriors, 0,
                         m.perimetre, m.area);
    im->pols.push_back(rp);
    im->llistes.push_back(std::move(llista));
    if (im->elip)
        t = FormataTextPrintf(" %*" PRIu32 "%*" PRIu32 "%s%s%s%s%*" PRIu32 "%*" PRIu32, W(T, 0), p,
                                 W(T, 1), n_vertexs, MESURA_CAMP(T, 2, m.perimetre).t,
                                 MESURA_CAMP(T, 3, perimetre_e).t, MESURA_CAMP(T, 4, m.area).t,
                                 MESURA_CAMP(T, 5, fabs(suma_e * 0.5)).t, W(T, 6),
                                 static_cast<uint32_t>(arcs.size()), W(T, 7), m.anells_exteriors);
    else
        t = FormataTextPrintf(" %*" PRIu32 "%*" PRIu32 "%s%s%*" PRIu32 "%*" PRIu32, W(T, 0), p, W(T, 1),
                                 n_vertexs, MESURA_CAMP(T, 2, m.perimetre).t, MESURA_CAMP(T, 3, m.area).t,
                                 W(T, 4), static_cast<uint32_t>(arcs.size()), W(T, 5), m.anells_exteriors);
    return EscriuFila(im, t, p);
}

// T: the topological fields, A's fields, and the kept identifiers. 0 done, 1 failure.
int PreparaTaules(IMPORTACIO *im, BDXP_PROPIA *a, BDXP_PROPIA *t)
{
    CAPA_SDO *capa = im->capa;
    const BASE_DADES_XP *font = capa->TaulaAtributs;
    // A key that is the ROWID is not among the source table's fields, so it needs a field of its
    // own.
    const uint32_t n = font->ncamps + (capa->ClauEsROWID ? 1 : 0);
    // Lines have five topological fields and polygons six. Ellipsoidal measures add one for the
    // length of a line, or two for the perimeter and area of a polygon.
    const uint32_t n_topo = im->pol ? (im->elip ? 8 : 6) : (im->elip ? 6 : 5);
    a->bd = CreaBDXP(n);
    t->bd = CreaBDXP(n_topo + n + (im->mante ? 1 : 0));
    if (!a->bd || !t->bd)
    {
        MostraSenseMemoria();
        return 1;
    }
    if (OmpleTaulaAtributsSDO(capa, a->bd, n)) return 1;
    const uint32_t fets = im->pol ? CreaCampsTaulaPoligons(t->bd, nullptr, nullptr, 0, im->elip ? 0 : 3, 6, "m")
                                  : CreaCampsTaulaArcs(t->bd, nullptr, nullptr, 0, 0, im->elip, im->elip, 6, "m");
    // The rest of the import places A's fields and formats the rows by n_topo, so a different
    // number of created fields would put values under the wrong columns.
    if (fets != n_topo) return ErrorGeometriaSDO(__LINE__, "");
    for (uint32_t i = 0; i < n; i++)
        if (CopiaCampBDXP(&t->bd->Camp[n_topo + i], &a->bd->Camp[i]) != 0) return 1;
    t->bd->IdGrafic = 0;
    // One past the last field stands for no match. When several fields have the name sought, the
    // last one stays.
    t->bd->IdEntitat = t->bd->ncamps;
    for (uint32_t i = n_topo; i < n_topo + n; i++)
        if (strcmp(t->bd->Camp[i].NomCamp, capa->AssociatRel) == 0) t->bd->IdEntitat = i;
    if (im->mante)
    {
        // The extra field is a copy of the definition of T's first, hence the same width for the
        // same number. It needs another name, because two fields of a table cannot share one.
        CAMP_BD_XP &c = t->bd->Camp[t->bd->ncamps - 1];
        if (CopiaCampBDXP(&c, &t->bd->Camp[0]) != 0) return 1;
        FesUnicNomCamp(&c, t->bd, 0, 0);
        c.visible = 1;
        c.TipusCampGeoTopo = 0;
    }
    PreparaEstructuraDBF(a->bd);
    PreparaEstructuraDBF(t->bd);
    im->A = a->bd;
    im->T = t->bd;
    im->primer = n_topo;
    im->col_clau = -1;
    // The comparison ignores case. Without a match col_clau stays at -1 and the rows are not
    // checked against the key.
    for (uint32_t i = 0; i < a->bd->ncamps; i++)
        if (KxIgualsSenseCas1252(a->bd->Camp[i].NomCamp, capa->ClauPrimaria)) im->col_clau = static_cast<int32_t>(i);
    return 0;
}

// The attribute and vertex streams, and the descriptions fitted to the attribute columns, before
// the table's file is made. 0 done, 1 failure.
int ObreFluxos(IMPORTACIO *im, bool ajusta)
{
    const MIDES_LOT_SDO &mides = DonaMidesLotSDO();
    std::string sql_v, sql_a;
    // Both queries are built on the same conditions as the element query, so the three cover the
    // same range of keys.
    if (ConstrueixSQLVertexsClauSDO(im->capa, im->where.c_str(), sql_v) != 0 ||
        ConstrueixSQLCampsSDO(im->capa, im->where.c_str(), im->A, sql_a) != 0)
        return 1;
    im->a.bd = im->v.bd = im->bd;
    if (!im->a.Obre(sql_a, mides.atributs)) return 1;
    // For a later range only the streams are opened. The table's file already has rows, so its
    // field widths can no longer change, and the record buffers are still there.
    if (!ajusta) return im->v.Obre(sql_v, mides.vertexs) ? 0 : 1;
    // The fitting looks at the columns of the attribute query, so that query has to be open by
    // now.
    if (!AjustaCampsTaulaSDO(im->capa, static_cast<uint32_t>(im->a.q), im->A, im->T, im->primer, 0))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, im->T->NomFitxer);
        return 1;
    }
    // Reserved after the fitting, which can change the record's length. One byte more than the
    // record, zeroed, leaves a terminator; the destructor of IMPORTACIO frees both.
    im->registre_a = static_cast<char *>(calloc(im->A->BytesPerRegistre + 1, 1));
    im->registre_t = static_cast<char *>(calloc(im->T->BytesPerRegistre + 1, 1));
    if (!im->registre_a || !im->registre_t)
    {
        MostraSenseMemoria();
        return 1;
    }
    return im->v.Obre(sql_v, mides.vertexs) ? 0 : 1;
}

// The triplets of the element query, a geometry after another. 0 done, 1 failure.
int LlegeixGeometries(IMPORTACIO *im, uint32_t qe, uint32_t n_files)
{
    const BD_ODBC *bd = im->bd;
    // An element takes three rows, with the key in column 0 and one number in column 1. A count
    // such as 7 means an incomplete triplet, and the import stops.
    if (n_files % 3 != 0)
        return ErrorGeometriaSDO(__LINE__, RetallaSDO(ValorFilaSDO(bd, qe, 0, 0)), "triplets");
    const uint32_t n_t = n_files / 3;
    FLUX_SDO &v = im->v, &a = im->a;
    std::vector<TRIPLET_SDO> t;
    std::vector<double> xy, z;
    std::vector<ARC_ELEMENT_SDO> arcs;
    char unitats[] = "m";
    std::unordered_set<std::string> amb_geometria;
    // The keys that have a geometry in this range. They let the attribute reading tell a row with
    // a null geometry, to be skipped, from the row of a geometry still to come.
    for (uint32_t k = 0; k < n_t; k++)
        amb_geometria.insert(RetallaSDO(ValorFilaSDO(bd, qe, 3 * k, 0)));
    // The outer loop does not advance k; the inner one does, over the triplets with the same key.
    // With keys A, A, B the first turn takes triplets 0 and 1 and the second takes 2. Rows of the
    // same key must therefore be adjacent.
    for (uint32_t k = 0; k < n_t;)
    {
        const std::string clau = RetallaSDO(ValorFilaSDO(bd, qe, 3 * k, 0));
        t.clear();
        for (; k < n_t && RetallaSDO(ValorFilaSDO(bd, qe, 3 * k, 0)) == clau; k++)
        {
            long long o[3];
            for (int j = 0; j < 3; j++)
            {
                const std::string s = RetallaSDO(ValorFilaSDO(bd, qe, 3 * k + j, 1));
                char *fi = nullptr;
                o[j] = strtoll(s.c_str(), &fi, 10);
                // The whole text has to be a number: an empty text, or one with anything after the
                // digits, is refused rather than read as 0 or cut short.
                if (s.empty() || !fi || *fi) return ErrorGeometriaSDO(__LINE__, clau, "triplet");
            }
            t.push_back(TRIPLET_SDO{o[0], o[1], o[2]});
        }
        const uint32_t numerades = GeometriesNumerades(im);
        // The count goes up by arcs for lines, so a geometry with several can jump over a multiple
        // of 100 and that text is not shown.
        if (numerades % 100 == 0)
            MostraEstatSDO(im->capa->hDlgEstat, im->capa->IdCtrlEstat, TextComptador(im, numerades).c_str());
        const std::string where_clau = WhereClau(im, clau);
        if (LlegeixVertexsClauSDO(im->capa, &v, where_clau, im->amb_z, clau, &xy, &z)) return 1;
        // The record is filled before AfegeixGeometria, which copies it into the rows it writes.
        if (LlegeixAtributsClauSDO(im->capa, &a, im->A, im->T, &im->registre_a, &im->registre_t, &im->valor,
                                   &im->mida_valor, im->primer, im->col_clau, clau, where_clau,
                                   &amb_geometria))
            return 1;
        std::string motiu;
        if (CaminaElementsSDO(t.data(), static_cast<uint32_t>(t.size()), xy.data(), z.data(),
                              static_cast<uint32_t>(xy.size() / 2), im->d, im->pol, im->amb_z, unitats, &arcs,
                              &motiu) != 0)
            return ErrorGeometriaSDO(__LINE__, clau, motiu);
        if (AfegeixGeometria(im, arcs)) return 1;
    }
    return 0;
}

// The arc file: vertex data behind the room of the records, then the header and records, and the
// height section. 1 done, 0 failure.
int EscriuFitxerArcs(IMPORTACIO *im, const std::string &nom, uint8_t indicadors)
{
    const uint32_t n = static_cast<uint32_t>(im->arcs.size());
    // The vertices begin after the header and the n records, whose size is known now that all the
    // arcs are. The sum is made in 64 bits because offsets are stored in 32 and have to be checked
    // first.
    const uint64_t base = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_ARC) * n;
    FILE *f = nullptr;
    if (base > UINT32_MAX || !ObreNouFitxerTopologic(&f, nom.c_str(), static_cast<uint32_t>(base))) return 0;
    // Closes the file on the early returns. It is released before the final fclose so that the
    // result of that one can be examined.
    std::unique_ptr<FILE, int (*)(FILE *)> tanca(f, fclose);
    uint64_t offset = base;
    for (uint32_t a = 0; a < n; a++)
    {
        if (offset > UINT32_MAX) return 0;
        im->arcs[a].offset_vertexs = static_cast<uint32_t>(offset);
        if (!EscriuVertexs(f, im->vertexs[a].data(), im->arcs[a].n_vertexs)) return 0;
        // A vertex is two doubles, 16 bytes: after an arc of 3 vertices the next one starts 48
        // bytes further on.
        offset += 16ull * im->arcs[a].n_vertexs;
    }
    // Despite its name this call leaves the file open: the height section is still to be appended,
    // and the closing is done below.
    if (!TancaFitxerArcs(f, im->arcs.data(), nom.c_str(), ".arc", 0, n, indicadors, &im->env, true)) return 0;
    if (im->amb_z)
    {
        FILE *fz = nullptr;
        char *nom_z = nullptr;
        if (!ObreNouFitxerTopologic3D(&fz, &nom_z, nullptr, nullptr, nullptr)) return 0;
        std::vector<REGISTRE_3D> r(n);
        uint64_t offz = 0;
        double zmin = VALOR_ENVOLUPANT_BUIT, zmax = -VALOR_ENVOLUPANT_BUIT;
        // From here a failure is noted instead of returned, so that the temporary heights' file is
        // removed on either outcome.
        bool ok = true;
        for (uint32_t a = 0; ok && a < n; a++)
        {
            InicialitzaRegistre3D(&r[a], static_cast<uint32_t>(offz), 1);
            double rang[2] = {VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT};
            // After a first failure the && skips the remaining writes. alcades[a] has one height a
            // vertex, the number by which the offset advances below.
            for (double h : im->alcades[a])
                ok = ok && EscriuValorZ(fz, rang, h, nom_z, "") == 0;
            r[a].z_min = rang[0];
            r[a].z_max = rang[1];
            ActualitzaRangZIOffset(&r[a], im->arcs[a].n_vertexs, &offz, &zmin, &zmax);
        }
        // The header and records have just been written at the start of the file, so the position
        // must go back to the end before the section is appended.
        ok = ok && fseeko(f, 0, SEEK_END) == 0 && EscriuSeccio3D(f, fz, nom.c_str(), nom_z, r.data(), -1, n) == 0;
        TancaIEsborraFitxerTemporal(fz, nom_z);
        if (!ok) return 0;
    }
    tanca.release();
    if (fclose(f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return 0;
    }
    return 1;
}

// The polygon file: the arc lists behind the room of the records, then the header, the arc
// sides and the records. 1 done, 0 failure.
int EscriuFitxerPoligons(IMPORTACIO *im, const std::string &nom, uint8_t indicadors)
{
    const uint32_t n = static_cast<uint32_t>(im->pols.size()), n_arcs = static_cast<uint32_t>(im->arcs.size());
    // Between the header and the polygon records there is room for the sides of the arcs: two
    // 32-bit numbers an arc, hence 8 bytes.
    const uint64_t base = MIDA_CAPCALERA_VECTOR + 8ull * n_arcs + static_cast<uint64_t>(MIDA_REGISTRE_POLIGON) * n;
    FILE *f = nullptr;
    if (base > UINT32_MAX || !ObreNouFitxerTopologic(&f, nom.c_str(), static_cast<uint32_t>(base))) return 0;
    std::unique_ptr<FILE, int (*)(FILE *)> tanca(f, fclose);
    uint32_t mida = 0;
    // The universal polygon has no arc list here, so the lists start at polygon 1 and its offset
    // stays as it was initialised.
    for (uint32_t p = 1; p < n; p++)
    {
        if (base + mida > UINT32_MAX) return 0;
        im->pols[p].offset_arcs = static_cast<uint32_t>(base + mida);
        for (const ENTRADA_LLISTA_ARCS &e : im->llistes[p])
            if (!EscriuEntradaLlistaArcsPol(f, &e, nom.c_str(), ".pol")) return 0;
        // Closes the list of this polygon and brings mida up to date, from which the next offset
        // is taken; without it two polygons would share an offset.
        if (!CompletaLlistaArcsPol(f, nom.c_str(), ".pol", static_cast<uint32_t>(im->llistes[p].size()), &mida))
            return 0;
    }
    if (!TancaFitxerPoligons(f, im->pols.data(), im->costats.data(), nom.c_str(), ".pol", 0, n, n_arcs, indicadors,
                             &im->env, false, true))
        return 0;
    tanca.release();
    if (fclose(f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return 0;
    }
    return 1;
}

// The node numbers of each arc into its row of A.dbf, once the nodes are built. 1 done, 0 failure.
int EscriuNodesFiles(IMPORTACIO *im)
{
    BASE_DADES_XP *T = im->T;
    // The two node fields are the last topological ones, just before the attributes: 3 and 4 when
    // primer is 5, 4 and 5 when it is 6.
    const uint32_t i_ini = im->primer - 2;
    const CAMP_BD_XP &ini = T->Camp[i_ini], &fi = T->Camp[i_ini + 1];
    for (uint32_t a = 0; a < im->arcs.size(); a++)
    {
        char t[64];
        snprintf(t, sizeof t, "%*" PRIu32 "%*" PRIu32, W(T, i_ini), im->arcs[a].node_ini, W(T, i_ini + 1),
                 im->arcs[a].node_fi);
        // Row a belongs to arc a: with records of 100 bytes, that of arc 2 starts 200 bytes after
        // the first. Adjacent fields let both numbers go in a single write over the provisional
        // ones.
        const uint64_t pos = T->OffsetPrimerRegistre + static_cast<uint64_t>(a) * T->BytesPerRegistre + ini.BytesAcumulats;
        if (fseeko(T->pf, static_cast<off_t>(pos), SEEK_SET) != 0 ||
            fwrite(t, 1, ini.BytesPerCamp + fi.BytesPerCamp, T->pf) != ini.BytesPerCamp + fi.BytesPerCamp)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, T->NomFitxer);
            return 0;
        }
    }
    return 1;
}
// The WHERE texts of the key ranges: one when the layer has few geometries, else one a range of
// the key query's order, the boundaries taken from it, each range bounded on both sides with the
// caller's conditions kept together. 0 done, 1 failure.
int PreparaRangs(IMPORTACIO *im, const ENVOLUPANT *finestra, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula,
                 const LLISTA_CLAUS_SDO *claus, uint32_t n_geometries, std::vector<std::string> *wheres)
{
    CAPA_SDO *capa = im->capa;
    const uint32_t rang = DonaMidesLotSDO().rang;
    wheres->clear();
    std::vector<std::string> limits;
    // The number received counts triplets, so it is never below that of geometries. The key query
    // may run and still find too few keys for a boundary; a single range is then returned.
    if (n_geometries > rang)
    {
        std::string sql;
        if (ConstrueixSQLClausSDO(capa, im->where.c_str(), sql) != 0) return 1;
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat,
                       (DonaTextMissatge(msg_general::Executant_consulta) + "...").c_str());
        if (ConsultaSDO(capa, sql.c_str(), 0) != 0) return 1;
        const uint32_t n = NFilesConsultaSDO(capa);
        // With ranges of 1000 and 2500 keys the boundaries are keys 1000 and 2000, counted from 0,
        // which make three ranges. The counter has 64 bits so that adding the step near the 32-bit
        // limit does not wrap.
        for (uint64_t p = rang; p < n; p += rang)
            limits.push_back(RetallaSDO(ValorConsultaSDO(capa, static_cast<uint32_t>(p), 0).c_str()));
    }
    if (limits.empty())
    {
        wheres->push_back(im->where);
        return 0;
    }
    const std::string k = "KK." + im->clau_sql;
    // One range more than boundaries. Each starts at its boundary and stops short of the next, so
    // a boundary key belongs to the upper range and to no other; the first is open below and the
    // last open above.
    for (size_t i = 0; i <= limits.size(); i++)
    {
        std::string condicio;
        if (i == 0)
            condicio = k + " < " + LiteralTextSQL(limits[0]);
        else if (i == limits.size())
            condicio = k + " >= " + LiteralTextSQL(limits[i - 1]);
        else
            condicio = "(" + k + " >= " + LiteralTextSQL(limits[i - 1]) + " AND " + k + " < " +
                       LiteralTextSQL(limits[i]) + ")";
        std::string w;
        // Built again from the caller's conditions rather than by adding to the text of im->where,
        // with the limits of the range passed as one more condition.
        if (ConstrueixWhereSDO(capa, finestra, seleccio, taula, capa->TaulaAtributs, claus, condicio.c_str(), w) != 0)
            return 1;
        wheres->push_back(w);
    }
    return 0;
}

// The element query of a WHERE text, all of it. 0 done, 1 failure.
int ConsultaElements(IMPORTACIO *im, uint32_t *qe, uint32_t *n)
{
    std::string sql;
    if (ConstrueixSQLElemInfoSDO(im->capa, im->where.c_str(), sql) != 0) return 1;
    MostraEstatSDO(im->capa->hDlgEstat, im->capa->IdCtrlEstat,
                   (DonaTextMissatge(msg_general::Executant_consulta) + "...").c_str());
    // The query just run is the last in the connection's list, hence the index one below the
    // count.
    if (ConsultaSDO(im->capa, sql.c_str(), 0) != 0) return 1;
    *qe = im->bd->NConsultesSQL - 1;
    *n = im->bd->ConsultaSQL[*qe].NFilesLlegides;
    return 0;
}
} // namespace

bool FLUX_SDO::Obre(const std::string &sql, uint32_t mida)
{
    lot = mida;
    cursor = 0;
    lots = 1;
    fallat = false;
    if (ObreConsultaNovaSDO(bd, sql.c_str(), &q, &s, mida) != 0) return false;
    llegides = bd->ConsultaSQL[q].NFilesLlegides;
    // A batch that is not full is the last: with batches of 500, 320 rows end the reading, while
    // 500 may have more behind them. A size of 0 reads everything at once, so nothing follows.
    darrer = mida == 0 || llegides < mida;
    return true;
}

// Makes sure there is a row under the cursor, bringing the next batch when the current one is used
// up. It does not step over a row: the caller moves the cursor. False means the end or a failure,
// and `fallat` tells which.
bool FLUX_SDO::Avanca()
{
    if (cursor < llegides) return true;
    if (darrer || fallat) return false;
    if (LlegeixLotFilesSDO(bd, s, q, nullptr, lot, &cursor, &llegides, &lots) != 2)
    {
        fallat = true;
        return false;
    }
    darrer = llegides < lot;
    // When the rows are an exact multiple of the batch, the last full batch is followed by an
    // empty one, and the end is seen only here.
    return llegides > 0;
}

// Only valid with the cursor on a row, which Avanca guarantees when it returns true.
const char *FLUX_SDO::Valor(uint32_t columna) const
{
    return ValorFilaSDO(bd, static_cast<uint32_t>(q), cursor, columna);
}

// A geometry can spread over several batches, so the reading repeats while the batch runs out in
// the middle of it. With batches of 500 and 700 vertices from the start of one, the first turn
// takes 500 and the second 200.
int LlegeixVertexsClauSDO(CAPA_SDO *capa, FLUX_SDO *v, const std::string &where_clau, bool amb_z,
                          const std::string &clau, std::vector<double> *xy, std::vector<double> *z)
{
    xy->clear();
    z->clear();
    for (;;)
    {
        // The end of the stream is not a failure here: the next call can still find the geometry
        // with a query of its own.
        if (!v->Avanca() && v->fallat) return 1;
        const int estat = LlegeixVertexsGeometriaSDO(capa, v, where_clau, clau, amb_z, xy, z);
        if (estat == 1) return 1;
        if (estat == 0) break;
        if (v->fallat) return 1;
        if (v->darrer) break;
    }
    if (xy->empty()) return ErrorGeometriaSDO(__LINE__, clau, "no vertex");
    return 0;
}

// Takes the vertices of the key from the current batch. It returns 0 when the geometry is
// complete, 1 on failure and 2 when the batch ended first, in which case more rows may follow.
int LlegeixVertexsGeometriaSDO(CAPA_SDO *capa, FLUX_SDO *v, const std::string &where_clau, const std::string &clau,
                               bool amb_z, std::vector<double> *xy, std::vector<double> *z)
{
    // The position is checked only before the first vertex. With some already taken, another key
    // at the cursor means that the geometry has ended, and the loop below returns 0.
    if (xy->empty() && (v->cursor >= v->llegides || RetallaSDO(v->Valor(0)) != clau))
    {
        // The stream is not at this geometry: a query of its key, read as a stream of its own
        // that looks no further.
        if (where_clau.empty()) return 0;
        std::string sql;
        if (ConstrueixSQLVertexsClauSDO(capa, where_clau.c_str(), sql) != 0) return 1;
        FLUX_SDO k;
        k.bd = v->bd;
        if (!k.Obre(sql, 0)) return 1;
        // The empty conditions keep the nested reading from opening yet another query when this
        // one has no rows; the absence of vertices is then reported there.
        const int r = LlegeixVertexsClauSDO(capa, &k, "", amb_z, clau, xy, z);
        // Closed before the result is looked at, so that a failed reading does not leave the query
        // open.
        if (TancaConsultaSDO(v->bd, &k.q, k.s) != 0) return 1;
        return r == 0 ? 0 : 1;
    }
    for (; v->cursor < v->llegides; v->cursor++)
    {
        // The cursor stays on the first row of the next geometry, where the next call expects it.
        if (RetallaSDO(v->Valor(0)) != clau) return 0;
        double x, y, h = ALTURA_ABSENT;
        if (!LlegeixNombreSDO(v->bd, v->Valor(1), &x) || !LlegeixNombreSDO(v->bd, v->Valor(2), &y))
        {
            ErrorGeometriaSDO(__LINE__, clau, "coordinate");
            return 1;
        }
        // A height that cannot be read does not stop the import as a coordinate does: the vertex
        // keeps its place with the absent value, so that xy and z stay in step.
        if (amb_z && !LlegeixNombreSDO(v->bd, v->Valor(3), &h)) h = ALTURA_ABSENT;
        xy->push_back(x);
        xy->push_back(y);
        if (amb_z) z->push_back(h);
    }
    return 2;
}

int LlegeixAtributsClauSDO(CAPA_SDO *capa, FLUX_SDO *a, BASE_DADES_XP *A, BASE_DADES_XP *T, char **registre_a,
                           char **registre_t, char **valor, uint32_t *mida_valor, uint32_t primer,
                           int32_t col_clau, const std::string &clau, const std::string &where_clau,
                           const std::unordered_set<std::string> *amb_geometria)
{
    // With no key column any row is accepted, and the match rests on the order of the rows alone.
    auto es_clau = [&](const FLUX_SDO &f)
    { return col_clau < 0 || RetallaSDO(f.Valor(static_cast<uint32_t>(col_clau))) == clau; };
    // A null geometry has a row here but none in the element query: left where it stands, it
    // would send every later geometry to a query of its own key.
    if (amb_geometria && col_clau >= 0)
        while (a->Avanca() && !es_clau(*a) &&
               amb_geometria->count(RetallaSDO(a->Valor(static_cast<uint32_t>(col_clau)))) == 0)
            a->cursor++;
    if (a->Avanca() && es_clau(*a))
    {
        if (!OmpleRegistreSDO(capa, static_cast<uint32_t>(a->q), T, primer, A, a->cursor, registre_a, registre_t,
                              valor, mida_valor))
            return 1;
        // Steps on only when the record has been filled; the next geometry then starts from the
        // following row.
        a->cursor++;
        return 0;
    }
    // Avanca returns false for a failure as well as for the end; only the end, or a row of another
    // key, justifies asking again.
    if (a->fallat) return 1;
    // The stream is not at this geometry: a query of its key.
    std::string sql;
    if (ConstrueixSQLCampsSDO(capa, where_clau.c_str(), A, sql) != 0) return 1;
    FLUX_SDO k;
    k.bd = a->bd;
    if (!k.Obre(sql, 1)) return 1;
    // The separate query must give a row, fill the record and, where there is a key column, show
    // the key asked for. The check keeps the attributes of another geometry from being joined to
    // this one.
    const bool ok = k.llegides == 1 &&
                    OmpleRegistreSDO(capa, static_cast<uint32_t>(k.q), T, primer, A, 0, registre_a, registre_t,
                                     valor, mida_valor) &&
                    es_clau(k);
    if (TancaConsultaSDO(a->bd, &k.q, k.s) != 0) return 1;
    return ok ? 0 : ErrorGeometriaSDO(__LINE__, clau, "attributes");
}

// Returns 0 when the layer has geometries, 2 when it was written with none, and 1 on failure. With
// sense_consulta nothing is queried, so the layer comes out empty.
int ImportaArcsPoligonsSDO(CAPA_SDO *capa, uint32_t sense_consulta, TAULA_BD *taula, const ENVOLUPANT *finestra,
                           uint8_t mante_identificadors, CONDICIONS_SELECCIO *seleccio, const LLISTA_CLAUS_SDO *claus)
{
    if (capa == nullptr) return 1;
    if (RefusaDimensionsSDO(capa)) return 1;
    IMPORTACIO im;
    im.capa = capa;
    im.bd = capa->FontODBC;
    // 2 and 6 are lines, single and multiple; 3 and 7 are polygons, single and multiple. Other
    // types are refused.
    if (capa->GType == 2 || capa->GType == 6)
        im.pol = false;
    else if (capa->GType == 3 || capa->GType == 7)
        im.pol = true;
    else
        return ErrorGeometriaSDO(__LINE__, "GType");
    im.mante = im.pol && mante_identificadors;
    im.amb_z = capa->NDimensions >= 3;
    im.d = im.amb_z ? 3 : 2;
    const char *ext = im.pol ? ".pol" : ".arc";
    if (EsCadenaEnBlanc(capa->NomFitxerSortida))
    {
        if (!PreparaNomSortidaSDO(capa, ext)) return 1;
    }
    else
    {
        // Four characters of extension and the terminator must fit in the same field, because the
        // extension is added to the name in place.
        if (strlen(capa->NomFitxerSortida) + 5 >= sizeof capa->NomFitxerSortida)
            return ErrorGeometriaSDO(__LINE__, "");
        AfegeixExtensioSiCal(capa->NomFitxerSortida, ext);
    }
    if (!sense_consulta && im.bd == nullptr) return ErrorGeometriaSDO(__LINE__, "");
    if (capa->TaulaAtributs == nullptr)
    {
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat,
                       DonaTextMissatge(msg_general::Llegint_metadades_capa).c_str());
        if (CreaTaulaAtributsSDO(capa, &capa->TaulaAtributs) != 0 || capa->TaulaAtributs == nullptr) return 1;
    }
    // Ellipsoidal measures: a setting that has been read and is on, a layer with rows to read in a
    // system that is not "plane" and goes to geographic coordinates.
    {
        char nom_sr[MIDA_SIST_REF_SDO];
        DonaSistRefCapaSDO(capa, nom_sr);
        if (SonLlegidesMesuresEllipsoidals() && CAMPS_MESURES_ELLIPSOIDALS != 0 && !sense_consulta &&
            !KxIgualsSenseCas1252(nom_sr, "plane"))
        {
            im.sr = CreaSistemaReferencia(nom_sr, nullptr, nullptr, 1);
            if (im.sr)
                im.tr = CreaTransformacioSistRef(im.sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
            // All three must succeed; otherwise the import goes on with plane measures only. It is
            // settled before PreparaTaules, since the number and order of the fields depend on it.
            im.elip = im.sr && im.tr && FixaEllipsoideMesures(im.sr) == 0;
        }
    }
    // Declared after im and therefore destroyed before it, which does no harm because the
    // destructor of IMPORTACIO does not touch A or T.
    BDXP_PROPIA a, t;
    if (PreparaTaules(&im, &a, &t)) return 1;
    im.clau_sql = NomObjecteSDO(capa, capa->ClauPrimaria);
    if (!sense_consulta &&
        ConstrueixWhereSDO(capa, finestra, seleccio, taula, capa->TaulaAtributs, claus, nullptr, im.where) != 0)
        return 1;

    // The element count; the key ranges; the first range's queries.
    uint32_t qe = 0, n_files_e = 0;
    std::vector<std::string> wheres;
    if (!sense_consulta)
    {
        if (ConsultaElements(&im, &qe, &n_files_e)) return 1;
        if (n_files_e > 0)
        {
            // The key query, when read, took the element query's place: run again, as the first
            // range or as the one range.
            const bool consulta_claus = n_files_e / 3 > DonaMidesLotSDO().rang;
            if (PreparaRangs(&im, finestra, seleccio, taula, claus, n_files_e / 3, &wheres)) return 1;
            if (wheres.size() > 1 || consulta_claus)
            {
                // The first range stands in for the full conditions from here on: the streams and
                // the queries by key all start from im.where.
                im.where = wheres[0];
                if (ConsultaElements(&im, &qe, &n_files_e)) return 1;
            }
            // Has to come before the table's file is created, because it fits the widths of the
            // fields to the columns read.
            if (ObreFluxos(&im, true)) return 1;
        }
    }

    // The new layer under a temporary name beside the old one.
    char base[MIDA_CAMI];
    CAPA_TEMPORAL_SDO descarta;
    if (CreaCapaTemporalSDO(capa, ext, base, sizeof base, &descarta)) return 1;
    const char *temporal = descarta.nom;
    const std::string nom_arc = std::string(temporal) + ".arc", nom_pol = std::string(temporal) + ".pol";
    const std::string nom_dbf = std::string(temporal) + (im.pol ? "P.dbf" : "A.dbf");
    BASE_DADES_XP *T = im.T;
    // Declared after descarta and t, so on an early return it is destroyed before the temporary
    // layer's guard and the descriptor's owner.
    TAULA_OBERTA_SDO tanca_t;
    if (CreaFitxerTaulaSDO(T, nom_dbf, &tanca_t)) return 1;
    InicialitzaEnvolupantBuit(&im.env);
    if (im.pol)
    {
        // Polygon 0, the outside of all the others, takes the first place in pols, in llistes and
        // in the table, so that polygon p is row p. Its envelope is filled in when the reading is
        // over.
        REGISTRE_POLIGON universal{};
        im.pols.push_back(universal);
        im.llistes.emplace_back();
        char fila[64];
        // The leading space is the record's deletion mark, which in a DBF means a live row; the
        // number follows, aligned to the right. With a width of 6 that gives one space, five more
        // and a 0.
        snprintf(fila, sizeof fila, " %*u", W(T, 0), 0u);
        im.fila.assign(T->BytesPerRegistre, ' ');
        memcpy(im.fila.data(), fila, std::min<size_t>(strlen(fila), T->BytesPerRegistre));
        if (!EscriuRegistreSeguentSDO(T, im.fila.data(), &im.escriptor)) return 1;
        T->nregistres++;
    }
    // A reading that stops, in a range or between two, leaves a layer cut short: it is not put
    // in the place of the old one, and the user is told.
    auto interromp = [&]
    {
        MostraErrorMissatge(msg_general::Lectura_s_interrompuda, capa->Taula ? capa->Taula : "");
        return 1;
    };
    for (size_t i = 0; i < wheres.size(); i++)
    {
        // The first range was queried, and its streams opened, before the table's file existed;
        // only the later ones are opened here.
        if (i > 0)
        {
            im.where = wheres[i];
            if (ConsultaElements(&im, &qe, &n_files_e)) return interromp();
            if (n_files_e == 0) continue;
            if (ObreFluxos(&im, false)) return interromp();
        }
        if (n_files_e == 0) continue;
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, (DonaTextMissatge(msg_general::Llegint_files) + "...").c_str());
        if (LlegeixGeometries(&im, qe, n_files_e)) return interromp();
    }
    const uint32_t n_elements = GeometriesNumerades(&im);
    MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, TextComptador(&im, n_elements).c_str());
    const int resultat = n_elements == 0 ? 2 : 0;
    // With no geometry the envelope is still the inverted one it was initialised with, so a
    // defined extent takes its place before it reaches the headers.
    if (n_elements == 0) im.env = capa->AmbitSenseObjectes;
    // With an SQL sentence of the layer's own, its extent becomes that of the geometries read.
    if (!sense_consulta && capa->SentenciaSQL != nullptr && n_elements > 0) capa->AmbitCapa = im.env;
    if (im.pol) im.pols[0].envolupant = im.env;

    // Metadata of the arcs and nodes.
    std::unique_ptr<METADADES_CAPA, void (*)(METADADES_CAPA *)> md(CreaMetaDades(), AlliberaMetaDades);
    if (!md) return 1;
    char sist_ref[MIDA_SIST_REF_SDO];
    DonaSistRefCapaSDO(capa, sist_ref);
    AssignaSistRefMD(md.get(), sist_ref);
    md->Ambit.EXTENT = EsAmbitDefinitSDO(capa->AmbitMetaDades) ? capa->AmbitMetaDades : capa->AmbitCapa;
    md->DescripcioGeneral.objects = 'A';

    // Arc file, nodes, tables.
    const uint32_t n_arcs = static_cast<uint32_t>(im.arcs.size());
    // This call also sets the vertex offset in each arc record, so it goes before the records are
    // used again below.
    if (!EscriuFitxerArcs(&im, nom_arc, im.amb_z ? 0x10 : 0)) return 1;
    uint32_t n_nodes = 0;
    const std::string arc_final = std::string(base) + ".arc";
    // Receives the arcs with their provisional nodes and the list of ends, and gives the number of
    // nodes. The arc file is still under the temporary name, so its final name is passed as well.
    if (GeneraFitxerNodes(nom_arc.c_str(), im.arcs.data(), &n_nodes, im.extrems.data(), n_arcs, nullptr, md.get(),
                          nullptr, 0, false, 1e-5f, 1e-5f, 0, 0, 0, 0, 0, false, arc_final.c_str()) != 0)
        return 1;
    // The records again, with their node numbers.
    {
        // "r+b" keeps the vertices and heights already in the file, which "wb" would erase; only
        // the header and the records are written over.
        FILE *f = ObreFitxer(nom_arc.c_str(), "r+b");
        if (!f) return 1;
        const bool ok = TancaFitxerArcs(f, im.arcs.data(), nom_arc.c_str(), ".arc", 0, n_arcs,
                                        im.amb_z ? 0x10 : 0, &im.env, true);
        if (fclose(f) != 0 || !ok) return 1;
    }
    // Only for lines is T the arc table. It has to happen while the table is still open, before
    // its record count is written.
    if (!im.pol && !EscriuNodesFiles(&im)) return 1;
    if (EscriuNRegistresTaulaSDO(T, nom_dbf)) return 1;
    tanca_t.T = nullptr;
    if (im.pol)
    {
        // In a polygon layer T is P.dbf, so the arc table is made here from the arrays, when the
        // nodes have their final numbers.
        char base_arc[MIDA_CAMI];
        CopiaCamiSenseExtensio(base_arc, sizeof base_arc, nom_arc.c_str());
        if (EscriuTaulaArcs(base_arc, im.arcs.data(), n_arcs, n_nodes, im.elip ? im.longituds_e.data() : nullptr,
                            im.elip, md->SistRefHoritzontal.unitats, 0) != 0)
            return 1;
        // 0x20 with 0x10 added for heights, and 0x08 added when some polygon has several outer
        // rings: a layer with both gets 0x38.
        uint8_t indicadors = im.amb_z ? 0x30 : 0x20;
        if (im.dos_exteriors) indicadors += 0x08;
        if (!EscriuFitxerPoligons(&im, nom_pol, indicadors)) return 1;
    }

    // Every file in place, then the metadata under the final names.
    // The arcs and the polygons take their places together or not at all.
    const char *const families[] = {".arc", ".pol"};
    if (SubstitueixCapesPerTemporal(temporal, base, families, im.pol ? 2 : 1) != 0) return 1;
    // Set only after the replacement has succeeded: until then an early return still discards the
    // temporary layer, and from now on its guard must leave the files alone.
    descarta.substituida = true;
    // The warning bit is masked out, so a warning alone does not make the import fail.
    if (im.pol && (DesaMetaDades(arc_final.c_str(), md.get(), nullptr, nullptr, DESA_MD_NOMES_REL4) & ~DESA_MD_AVIS))
        return 1;
    // The table is described by the layer, not by the name it was written under.
    T->NomFitxer[0] = '\0';
    BASE_DADES_XP *taula_md = T;
    // The descriptor is handed over by address to the next call, so its owner lets go of it first
    // to avoid a second release.
    t.bd = nullptr;
    if (!DesaMetaDadesCapaSDO(capa, &taula_md, im.pol ? METADADES_SDO_POLIGONS : METADADES_SDO_ARCS,
                              im.pol ? arc_final.c_str() : nullptr))
        return 1;
    MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, "");
    return resultat;
}
