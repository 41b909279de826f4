// Outlines and rectangles drawn by the editing tools classified against polygons: a nested
// lines-to-arcs run cuts the shape by the chosen polygons' arcs and drops what lies outside them;
// whether the shape survives as one closed line says whether it crosses their boundary.
#include "topo/outline_classification.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "odbc/condition_sets.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/polygon_arc_source.h"
#include "topo/clipping_outline.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/lines_to_arcs_run.h"
#include "vector/envelope_files.h"
#include "vector/plane_geometry.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <algorithm>
#include <cmath>
#include <string>

// The vertices are written as given and nothing here closes the ring: the caller must repeat the
// first vertex at the end, because PrimeraLinia later tells a whole ring from a cut one by
// comparing the two ends. The envelope is gathered during the same loop, for the documentation
// written after the text is confirmed.
uint32_t EscriuContornVec(const char *cami, const PUNT_2D *vertexs, uint32_t n, const char *etiqueta,
                          const char *tipus_element, const char *sistema_referencia, const char *unitats)
{
    if (!cami || (!vertexs && n)) return 1;
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, cami, "wt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, cami);
        return 1;
    }
    // Inside out at the start, so that the first vertex sets all four sides.
    ENVOLUPANT env{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    fprintf(f, "%s %d\n", etiqueta ? etiqueta : "POL", static_cast<int>(n));
    for (uint32_t k = 0; k < n; k++)
    {
        fprintf(f, "%f %f", vertexs[k].x, vertexs[k].y);
        fprintf(f, "\n");
        env.MinX = std::min(env.MinX, vertexs[k].x);
        env.MaxX = std::max(env.MaxX, vertexs[k].x);
        env.MinY = std::min(env.MinY, vertexs[k].y);
        env.MaxY = std::max(env.MaxY, vertexs[k].y);
    }
    fprintf(f, "0 0\n");
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, cami);
        return 1;
    }
    // The documentation of a one-ring text is that of a rectangle text with the ring's extent.
    return EscriuDocRectanglesVec(cami, &env, tipus_element, sistema_referencia, unitats) ? 1 : 0;
}

namespace
{
// The nested run of a classification: its store, the shape's temporary text and the polygon
// layer's metadata, all released on every road.
struct CLASSIFICACIO
{
    MAGATZEM_LINIES m{};
    std::string text; // the shape's ".vec"
    METADADES_CAPA *md = nullptr;
    ~CLASSIFICACIO()
    {
        AlliberaContornRetall(&m);
        AlliberaMagatzemLinies(&m);
        if (md) AlliberaMetaDades(md);
        // The name is stored before the shape is written, so a run that fails midway still removes
        // the text and its documentation. This comes after the store that read them is released.
        if (!text.empty())
        {
            EsborraFitxer(text.c_str());
            std::string dvc = std::string(DonaCamiSenseExtensio(text.c_str())) + ".dvc";
            EsborraFitxer(dvc.c_str());
        }
    }
};

// Steps 1 to 3 up to the load: the temporary name, the metadata, the shape written by `escriu`,
// the two layers and the tolerances. False after a message.
template <typename ESCRIU>
bool Prepara(CLASSIFICACIO *c, const char *poligons, CONDICIONS_SELECCIO *condicions, uint32_t capa,
             const char *prefix, ESCRIU escriu)
{
    MAGATZEM_LINIES &m = c->m;
    // With messages on, a conversion that leaves no line would fail with a message; here an empty
    // result is a valid answer, the -1 of PrimeraLinia.
    m.mostra_missatges = 0;
    m.substitueix_ambit = 1;
    m.opcions = OPCIO_LINIES_ARCS;
    m.tipus_sortida = TIPUS_CAPA_ARC;
    m.n_capes = 2;
    m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(2, sizeof(CAPA_ENTRADA_LINIES)));
    if (!m.capes)
    {
        // The count goes back to 0 to agree with the null array when the destructor releases the
        // store.
        m.n_capes = 0;
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    char *nom = CreaNomFitxerTemporal(prefix, ".vec");
    if (!nom) return false;
    c->text = nom;
    free(nom);
    // The metadata are read before the shape is written because the shape's text takes its
    // reference system and units from the polygon layer; the tolerance check below uses the same
    // units.
    if (LlegeixMetaDades(poligons, &c->md, nullptr, 3) & MD_LLEGIDA_NO_USABLE) return false;
    const char *unitats = c->md->SistRefHoritzontal.unitats;
    if (!escriu(c->text.c_str(), c->md->SistRefHoritzontal.HorizontalSystemIdentifier, unitats)) return false;
    if (ObreCapaEntradaLinies(&m.capes[0], c->text.c_str(), 1)) return false;
    m.capes[0].geometria = GEOMETRIA_LINIES;
    if (ObreCapaEntradaLinies(&m.capes[1], poligons, 0)) return false;
    m.capes[1].retall = 1;
    m.capes[1].condicions = condicions;
    m.capes[1].geometria = GEOMETRIA_POLIGONS;
    // With `capa` 0 the shape is read as polygons too; 1 changes nothing, since that layer already
    // is, and a larger value is ignored.
    if (capa < m.n_capes) m.capes[capa].geometria = GEOMETRIA_POLIGONS;
    m.tolerancies = TOLERANCIES_LINIES{};
    m.tolerancies.arc_snap = 0.0f;
    m.tolerancies.indicadors = TOLERANCIES_UN_AJUST;
    return ComprovaToleranciesLinies(&m.tolerancies, unitats) == 0;
}

// A point against the outline: 0 outside, 1 inside, 2 on the boundary.
int Classe(const MAGATZEM_LINIES *m, const PUNT_2D &p)
{
    double q[2] = {p.x, p.y};
    // The contour's points are handed over as a plain run of doubles, x and y in turn, starting at
    // the first x. The callers check that there is at least one ring before coming here.
    return EsPuntDinsPoligon(&m->contorn->x, m->n_vertexs_contorn, m->n_anells_contorn, q,
                             &m->envolupants_contorn, m->tolerancies.precisio * FACTOR_TOLERANCIA_CONTORN);
}

// The points against the rings, by the rule of the shape: the first point's class, 2 as soon as a
// further point lies on the boundary.
int ClasseVertexs(const double *anells, const uint32_t *n_anell, uint32_t n_anells, const PUNT_2D *v,
                  uint32_t n, double tolerancia)
{
    int c = 0;
    for (uint32_t k = 0; k < n; k++)
    {
        double q[2] = {v[k].x, v[k].y};
        int a = EsPuntDinsPoligon(anells, n_anell, n_anells, q, nullptr, tolerancia);
        // Only the first point sets the class; later ones can change it only by lying on the
        // boundary. Classes 1, 0, 1 give 1, while 1, 2, 0 give 2 at the second point. Without
        // points the answer is 0.
        if (k == 0) c = a;
        if (a == PUNT_A_LA_VORA) return PUNT_A_LA_VORA;
    }
    return c;
}

// The first line left after the conversion: -1 none, 0 cut open, 1 closed, 9 failure (486).
int PrimeraLinia(const MAGATZEM_LINIES *m)
{
    if (m->n_linies == 0) return -1;
    const LINIA_MAGATZEM *l = &m->linies[0];
    if (l->n_vertexs < 2)
    {
        ErrorIntern(__LINE__, "linarc2r");
        return 9;
    }
    const PUNT_2D *v = DonaVertexsLinia(m, l);
    double a[2] = {v[0].x, v[0].y}, b[2] = {v[l->n_vertexs - 1].x, v[l->n_vertexs - 1].y};
    // A ring that nothing cut still begins and ends at one point within the tolerance, while a cut
    // one leaves a first line with separate ends. Only this first line is looked at.
    return ComparaPuntsEpsilon(a, b) ? 1 : 0;
}

bool Converteix(MAGATZEM_LINIES *m)
{
    // The contour has to outlive the conversion, because the point tests read it afterwards; of
    // the result only the lines left in the store are used, so no arcs are asked for.
    m->opcions |= OPCIO_LINIES_MANTE_CONTORN | OPCIO_LINIES_SENSE_ARCS;
    return ConverteixLiniesEnArcs(m) == 0;
}

// Step 6 of the ring: the holes of the chosen polygon against the ring. c is the class so far.
uint32_t ClasseForats(const char *poligons, const CONDICIONS_SELECCIO *condicions, const PUNT_2D *anell,
                      uint32_t n, double tolerancia, uint32_t c)
{
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, poligons);
    if (!*arcs || !condicions || !condicions->Condicio[0].Valor) return CLASSIFICACIO_FALLADA;
    // A value that does not start with a number gives 0, which the range check after the headers
    // rejects along with numbers beyond the last polygon.
    uint32_t p = static_cast<uint32_t>(strtoul(condicions->Condicio[0].Valor, nullptr, 10));
    std::string pol = std::string(DonaCamiSenseExtensio(poligons)) + ".pol";
    // Both files are only read.
    FILE *fp = ObreFitxer(pol.c_str(), "rb");
    // The arcs are opened only once the polygons are, so the message below names the file that
    // really failed.
    FILE *fa = fp ? ObreFitxer(arcs, "rb") : nullptr;
    // Closes whichever files were opened on every return below, as ALLIBERA does for the two
    // record tables.
    struct TANCA
    {
        FILE *a, *b;
        ~TANCA()
        {
            if (a) fclose(a);
            if (b) fclose(b);
        }
    } tanca{fp, fa};
    if (!fp || !fa)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, !fp ? pol.c_str() : arcs);
        return CLASSIFICACIO_FALLADA;
    }
    CAPCALERA_VECTOR cp{}, ca{};
    if (LlegeixCapcaleraVectorV11(fp, ".pol", &cp, pol.c_str()) ||
        LlegeixCapcaleraVectorV11(fa, ".arc", &ca, arcs) || p == 0 || p >= cp.n_elements)
        return CLASSIFICACIO_FALLADA;
    REGISTRE_POLIGON *rp = LlegeixRegistresPoligons(fp, cp.n_elements, ca.n_elements, pol.c_str(), true);
    REGISTRE_ARC *ra = LlegeixRegistresArcs(fa, ca.n_elements, arcs, true);
    struct ALLIBERA
    {
        void *a, *b;
        ~ALLIBERA()
        {
            free(a);
            free(b);
        }
    } allibera{rp, ra};
    if (!rp || !ra) return CLASSIFICACIO_FALLADA;
    // Each entry takes five bytes, a flag byte and then a four-byte arc number: entry 3 has its
    // flags at byte 15 and its number at bytes 16 to 19. The number is not aligned, hence the
    // memcpy in the loop.
    std::vector<uint8_t> llista(static_cast<size_t>(rp[p].n_arcs) * MIDA_ENTRADA_LLISTA_ARCS);
    if (!llista.empty() && (fseeko(fp, static_cast<off_t>(rp[p].offset_arcs), SEEK_SET) != 0 ||
                            fread(llista.data(), 1, llista.size(), fp) != llista.size()))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, pol.c_str());
        return CLASSIFICACIO_FALLADA;
    }
    const uint32_t n_anell[1] = {n};
    std::vector<PUNT_2D> v;
    for (uint32_t i = 0; i < rp[p].n_arcs; i++)
    {
        // Arcs of the outer ring are passed over, as the caller has already placed the ring
        // against the contour; what remains are the arcs of the holes.
        if (llista[5 * i] & ARC_ANELL_EXTERIOR) continue;
        uint32_t a;
        memcpy(&a, &llista[5 * i + 1], 4);
        // The number comes from the file and indexes `ra`, so it is checked before use.
        if (a >= ca.n_elements) return CLASSIFICACIO_FALLADA;
        try
        {
            v.resize(ra[a].n_vertexs);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return CLASSIFICACIO_FALLADA;
        }
        if (fseeko(fa, static_cast<off_t>(ra[a].offset_vertexs), SEEK_SET) != 0 ||
            fread(v.data(), MIDA_VERTEX, v.size(), fa) != v.size())
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, arcs);
            return CLASSIFICACIO_FALLADA;
        }
        // The roles are swapped here: the drawn ring serves as a polygon of one ring, and the
        // vertices of the hole's arc are the points tested against it.
        int classe = ClasseVertexs(&anell->x, n_anell, 1, v.data(), ra[a].n_vertexs, tolerancia);
        if (classe == PUNT_FORA)
            c = 1;
        else if (classe == PUNT_DINS)
            return 0;
        else
            c = 2;
    }
    return c;
}
} // namespace

// Cuts the ring in a nested run and reads the answer from what is left: an open first line means
// the boundary was met, a closed one or none leaves the decision to point tests against the
// contour. Only a ring found inside goes on to ClasseForats, which reads the polygon and arc files
// directly.
uint32_t IntersecaContornAmbArcs(const char *poligons, CONDICIONS_SELECCIO *condicions, const PUNT_2D *anell,
                                 uint32_t n, uint32_t capa)
{
    if (!poligons || !anell || n == 0) return CLASSIFICACIO_FALLADA;
    CLASSIFICACIO c;
    auto escriu = [&](const char *cami, const char *sist_ref, const char *unitats)
    { return EscriuContornVec(cami, anell, n, nullptr, "line", sist_ref, unitats) == 0; };
    if (!Prepara(&c, poligons, condicions, capa, "POLIGON", escriu)) return CLASSIFICACIO_FALLADA;
    if (CarregaCapesEntradaLinies(&c.m, CARREGA_NOMES_GEOMETRIA) || !Converteix(&c.m))
        return CLASSIFICACIO_FALLADA;
    // Without a contour ring the point tests below have nothing to measure against.
    if (c.m.n_anells_contorn == 0) return CLASSIFICACIO_FALLADA;
    const double tolerancia = c.m.tolerancies.precisio * FACTOR_TOLERANCIA_CONTORN;
    int primera = PrimeraLinia(&c.m);
    if (primera == 9) return CLASSIFICACIO_FALLADA;
    uint32_t classe;
    if (primera == 0)
        classe = PUNT_A_LA_VORA;
    else if (primera == 1)
        classe = static_cast<uint32_t>(ClasseVertexs(&c.m.contorn->x, c.m.n_vertexs_contorn,
                                                     c.m.n_anells_contorn, anell, n, tolerancia));
    else
        classe = static_cast<uint32_t>(Classe(&c.m, anell[0]));
    if (classe == PUNT_A_LA_VORA) return 2;
    // Holes matter only to a ring inside the polygon: one outside it stays outside.
    if (classe == PUNT_FORA) return 0;
    return ClasseForats(poligons, condicions, anell, n, tolerancia, classe);
}

// Works like the ring's classification, but without the separate step for holes and with a further
// answer, 3, for polygons that lie within the rectangle.
uint32_t ClassificaRectangleAmbPoligons(const char *poligons, CONDICIONS_SELECCIO *condicions,
                                        const double rectangle[4], uint32_t capa)
{
    if (!poligons || !rectangle) return CLASSIFICACIO_FALLADA;
    const ENVOLUPANT r{rectangle[0], rectangle[1], rectangle[2], rectangle[3]};
    CLASSIFICACIO c;
    auto escriu = [&](const char *cami, const char *sist_ref, const char *unitats)
    { return EscriuRectanglesVec(cami, &r, nullptr, "line", sist_ref, unitats) == 0; };
    if (!Prepara(&c, poligons, condicions, capa, "RECT", escriu)) return CLASSIFICACIO_FALLADA;
    if (CarregaCapesEntradaLinies(&c.m, CARREGA_NOMES_GEOMETRIA)) return CLASSIFICACIO_FALLADA;
    if (c.m.n_anells_contorn == 0) return CLASSIFICACIO_FALLADA;
    const PUNT_2D a{r.MinX, r.MinY};
    double pa[2] = {r.MinX, r.MinY}, pb[2] = {r.MaxX, r.MaxY};
    // A rectangle whose opposite corners coincide is classified as a single point. This needs the
    // contour, so it follows the load, and it comes before the conversion, which would have no
    // real outline to cut.
    if (ComparaPuntsEpsilon(pa, pb)) return static_cast<uint32_t>(Classe(&c.m, a));
    if (!Converteix(&c.m)) return CLASSIFICACIO_FALLADA;
    int primera = PrimeraLinia(&c.m);
    if (primera == 9) return CLASSIFICACIO_FALLADA;
    // An uncut outline lies on one side of the boundary, so one corner decides; a corner on the
    // boundary itself gives 2.
    if (primera == 1) return static_cast<uint32_t>(Classe(&c.m, a));
    if (primera == 0) return 2;
    // No line is left, so the outline lies outside the polygons: either they are within the
    // rectangle or apart from it, and the first contour vertex decides. For a rectangle from 0 to
    // 10 on both axes, a vertex at (4, 5) gives 3 and one at (12, 5) gives 0. The precision widens
    // the rectangle, so a vertex on its edge counts as within.
    const PUNT_2D &v = c.m.contorn[0];
    const double t = c.m.tolerancies.precisio;
    bool dins = r.MinX - t < v.x && r.MaxX + t > v.x && r.MinY - t < v.y && r.MaxY + t > v.y;
    return dins ? 3 : 0;
}
