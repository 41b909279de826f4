// The measure fields of a polygon layer's table (N_VERTEXS, PERIMETRE, AREA and their ellipsoidal
// counterparts) recomputed from the polygons' vertices and written in place, polygon p into
// record p. The ".pol" and the ".arc" are only read.
#include "topo/polygon_building.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "general/areas.h"
#include "general/file_system.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/transformations.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/polygon_arc_source.h"
#include "vector/vector_header.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Measures polygons from their vertices and writes the numbers into the layer's existing table.
// RecalculaMesuresPoligons settles whether ellipsoidal measures are possible, finds the table
// fields, opens the .pol and the .arc, and then for each polygon joins its arcs, measures the
// plane coordinates and, where wanted, transforms them and measures again. RECURSOS holds what was
// opened or allocated and lets go of it on every return. A failure midway leaves the earlier
// records already rewritten. CAP stands for a field the table lacks or, as a polygon count, for
// taking the count from the header.
const uint32_t CAP = static_cast<uint32_t>(-1);

// The reference system name of the layer: "plane" for a local system without a name.
std::string NomSistemaRef(const METADADES_CAPA *md)
{
    const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    if (s.HorizontalSystemDefinition == SIST_REF_GRAFIC) return "Grafic-KeraXon";
    std::string id = s.HorizontalSystemIdentifier;
    // The blanks are removed in this copy only to test for an empty name; the name returned keeps
    // its own. The test goes through c_str() because trimming the characters in place does not
    // change the string's size.
    std::string net = id;
    TreuBlancsExtrems(net.data());
    if (s.HorizontalSystemDefinition == SIST_REF_LOCAL && std::string(net.c_str()).empty()) return "plane";
    return id;
}

// A field that is none (CAP) takes nothing. False when the write failed.
bool EscriuNumero(BASE_DADES_XP *bd, uint32_t camp, uint32_t p, double v, bool enter)
{
    if (camp == CAP) return true;
    const CAMP_BD_XP &c = bd->Camp[camp];
    char t[512];
    if (enter)
        FormataCampEnterSenseSigne(t, sizeof t, static_cast<int>(c.BytesPerCamp), static_cast<uint64_t>(v));
    else
        FormataCampNumericDecimals(t, sizeof t, static_cast<int>(c.BytesPerCamp),
                                   static_cast<int>(c.decimals), v);
    return EscriuCellaDBF(bd, camp, p, t, 0) == 1;
}

struct RECURSOS
{
    BASE_DADES_XP *bd = nullptr;
    FILE *f_pol = nullptr, *f_arc = nullptr;
    REGISTRE_POLIGON *propis = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    VERTEXS_ARCS lector{};
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_SR *tr = nullptr;
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr;
    // The vertex reader goes before the arc records and the .arc file it was prepared with, and
    // the transformation before the system it was made from.
    ~RECURSOS()
    {
        AlliberaReunioVertexs(&v, &nv);
        AlliberaLectorVertexs(&lector);
        free(arcs);
        free(propis);
        if (f_pol) fclose(f_pol);
        if (f_arc) fclose(f_arc);
        AlliberaTransformacioSistRef(tr);
        AlliberaSistemaReferencia(sr);
        if (bd)
        {
            if (bd->pf) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
            AlliberaBDXPAmbAssociades(bd);
        }
    }
};
} // namespace

// Returns 0, or 1 on failure. Null poligons makes it read them from the .pol, and null
// transformacio makes it derive one from the metadata. What the caller passes stays the caller's:
// only r.propis and r.tr are released here.
int32_t RecalculaMesuresPoligons(const char *pol, uint32_t n_poligons, const REGISTRE_POLIGON *poligons,
                                 const TRANSFORMACIO_SR *transformacio)
{
    RECURSOS r;
    std::string base = pol;
    // "zones.pol" becomes "zones"; a name without a dot four places from the end is kept whole.
    if (base.size() > 4 && base[base.size() - 4] == '.') base.resize(base.size() - 4);
    if (!transformacio)
    {
        METADADES_CAPA *md = nullptr;
        uint32_t l = LlegeixMetaDades(pol, &md, nullptr, 3);
        if (l & MD_LLEGIDA_NO_USABLE)
        {
            if (md) AlliberaMetaDades(md);
            return 1;
        }
        // A layer without metadata counts as plane, and so gets no ellipsoidal measures.
        std::string nom = md ? NomSistemaRef(md) : "plane";
        if (md) AlliberaMetaDades(md);
        if (nom != "plane")
        {
            r.sr = CreaSistemaReferencia(nom.c_str(), nullptr, nullptr, CREA_SR_INFORMA);
            if (r.sr)
                r.tr =
                    CreaTransformacioSistRef(r.sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
            // Failing here does not end the run, which goes on with plane measures only. The
            // pointers are cleared because RECURSOS would otherwise release them a second time.
            if (!r.tr || FixaEllipsoideMesures(r.sr) != 0)
            {
                AlliberaTransformacioSistRef(r.tr);
                AlliberaSistemaReferencia(r.sr);
                r.tr = nullptr;
                r.sr = nullptr;
            }
        }
        transformacio = r.tr;
    }
    std::string dbf = base + "P.dbf";
    r.bd = ObreDBFAmbREL(dbf.c_str());
    if (!r.bd)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, dbf);
        return 1;
    }
    CopiaCadenaLimitada(r.bd->ModeLectura, "r+b", sizeof r.bd->ModeLectura);
    if (ObreFitxerBDXP(r.bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, dbf);
        return 1;
    }
    uint32_t c_nv = CercaCampTipusGeoTopoBDXP(r.bd, GEOTOPO_N_VERTEXS);
    uint32_t c_per = CercaCampTipusGeoTopoBDXP(r.bd, GEOTOPO_PERIMETRE);
    uint32_t c_area = CercaCampTipusGeoTopoBDXP(r.bd, GEOTOPO_AREA);
    // Without a transformation the ellipsoidal fields are not looked for, so values already in
    // them stay as they are.
    uint32_t c_per_e = transformacio ? CercaCampTipusGeoTopoBDXP(r.bd, GEOTOPO_PERIMETRE_EL) : CAP;
    uint32_t c_area_e = transformacio ? CercaCampTipusGeoTopoBDXP(r.bd, GEOTOPO_AREA_EL) : CAP;

    std::string nom_pol = base + ".pol";
    r.f_pol = ObreFitxer(nom_pol.c_str(), "rb");
    if (!r.f_pol)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_pol);
        return 1;
    }
    CAPCALERA_VECTOR cp;
    if (LlegeixCapcaleraVectorV11(r.f_pol, ".pol", &cp, nom_pol.c_str())) return 1;
    if (n_poligons == CAP) n_poligons = cp.n_elements;
    char arc[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(arc, nom_pol.c_str())) return 1;
    r.f_arc = ObreFitxer(arc, "rb");
    if (!r.f_arc)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, arc);
        return 1;
    }
    CAPCALERA_VECTOR ca;
    if (LlegeixCapcaleraVectorV11(r.f_arc, ".arc", &ca, arc)) return 1;
    r.arcs = ca.n_elements ? LlegeixRegistresArcs(r.f_arc, ca.n_elements, arc, true) : nullptr;
    if (ca.n_elements && !r.arcs) return 1;
    if (!poligons)
    {
        r.propis = LlegeixRegistresPoligons(r.f_pol, n_poligons, ca.n_elements, nom_pol.c_str(), true);
        if (!r.propis) return 1;
        poligons = r.propis;
    }
    PreparaLectorVertexs(&r.lector, r.f_arc, r.arcs, ca.n_elements);
    // The vertex arrays and their capacities pass from polygon to polygon, so they live outside
    // the loop and RECURSOS releases them once.
    uint32_t cap_v = 0, cap_a = 0;
    for (uint32_t p = 0; p < n_poligons; p++)
    {
        const REGISTRE_POLIGON &g = poligons[p];
        // A polygon without arcs keeps whatever its record held.
        if (g.n_arcs == 0) continue;
        std::vector<uint8_t> b(static_cast<size_t>(g.n_arcs) * MIDA_ENTRADA_LLISTA_ARCS);
        if (fseeko(r.f_pol, static_cast<off_t>(g.offset_arcs), SEEK_SET) != 0 ||
            fread(b.data(), 1, b.size(), r.f_pol) != b.size())
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_pol);
            return 1;
        }
        std::vector<COSTAT_ARC> e(g.n_arcs);
        for (uint32_t i = 0; i < g.n_arcs; i++)
        {
            // An entry starts with one byte, and the arc number follows it as a little-endian
            // 32-bit integer: 01 05 00 00 00 is arc 5 with 1 as the second member.
            e[i] = COSTAT_ARC{kxle::TreuU32(&b[i * MIDA_ENTRADA_LLISTA_ARCS + 1]),
                              b[i * MIDA_ENTRADA_LLISTA_ARCS], static_cast<int32_t>(p)};
            // Checked before the number serves to look up the arc's record.
            if (e[i].arc >= ca.n_elements)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_pol);
                return 1;
            }
        }
        uint32_t n_anells = 0;
        if (LlegeixVertexsPoligonFitxer(&r.v, &r.nv, &n_anells, &cap_v, &cap_a, &r.lector, e.data(), r.arcs,
                                        g.n_arcs, p))
            return 1;
        if (n_anells == 0 || r.nv[0] == 0) continue;
        uint64_t total = 0;
        double perimetre = 0;
        // The comma adds nv[k] before k moves on, so o is the first vertex of ring k: rings of 5
        // and 4 vertices start at 0 and 5 and total 9.
        for (uint32_t k = 0, o = 0; k < n_anells; o += r.nv[k], k++)
        {
            total += r.nv[k];
            // Starting at 1 keeps the rings apart. The closing side counts only if the last vertex
            // repeats the first, as in a unit square of 5 vertices with perimeter 4.
            for (uint32_t i = 1; i < r.nv[k]; i++)
                perimetre += std::hypot(r.v[o + i].x - r.v[o + i - 1].x, r.v[o + i].y - r.v[o + i - 1].y);
        }
        double area = CalculaAreaAnells(&r.v[0].x, r.nv, n_anells);
        // The chain stops at the first failed write; a field the table lacks counts as written.
        bool escrit = EscriuNumero(r.bd, c_nv, p, static_cast<double>(total), true) &&
                      EscriuNumero(r.bd, c_per, p, perimetre, false) &&
                      EscriuNumero(r.bd, c_area, p, area, false);
        if (escrit && (c_per_e != CAP || c_area_e != CAP))
        {
            // This overwrites r.v with geographic coordinates, so the plane perimeter and area
            // must have been taken already.
            TransformaPuntsSistRef(transformacio, &r.v[0].x, r.nv, n_anells);
            PUNT_GEO_MESURES *geo = reinterpret_cast<PUNT_GEO_MESURES *>(r.v);
            if (c_per_e != CAP)
                escrit =
                    EscriuNumero(r.bd, c_per_e, p, CalculaPerimetreEllipsoidal(geo, r.nv, n_anells), false);
            // The absolute value drops the sign of the ellipsoidal area before it is written.
            if (escrit && c_area_e != CAP)
                escrit = EscriuNumero(r.bd, c_area_e, p,
                                      std::fabs(CalculaAreaEllipsoidal(geo, r.nv, n_anells)), false);
        }
        if (!escrit)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, dbf);
            return 1;
        }
    }
    // The measures written are only sure once the table closes well.
    return TancaTaulaEscritaBDXP(r.bd, dbf.c_str()) == 1 ? 0 : 1;
}
