// The polygon layer of a raster from the rings gathered while tracing (see raster_polygon_stream.h),
// byte for byte the layer that the polygon building from the arc layer and the final rebuild
// write:
//   MesuraPoligons  the rings in their order: each ring from the side the building starts it, its
//                   entries into the lists' work file, each source polygon's sums (arcs,
//                   perimeter, vertices, the arcs of its outer ring, the areas of its rings, the
//                   envelope of its outer ring) added into its polygon in the rebuild's order,
//                   each polygon's record into the records' work file;
//   EscriuPol       header, the polygons of each arc's sides, the records with their lists'
//                   offsets, the lists;
//   EscriuTaula     "P.dbf" as the rebuild writes it (the fixed fields, then the band values of the
//                   polygon's first source polygon);
//   the ".rel"      written by the same steps as the building's: the fixed fields' table, then the
//                   band fields added and described, then the colours.
#include "rasterproc/raster_polygon_stream.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_stream_blocks.h"
#include "dbf/table_handle_types.h"
#include "general/areas.h"
#include "general/file_system.h"
#include "general/units.h"
#include "general/windows_wrappers.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "refsys/refsys_units.h"
#include "rel/arc_cycles.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "topo/polygon_building.h"
#include "vector/layer_replacement.h"
#include "vector/layer_tables.h"
#include "vector/record_bytes.h"
#include "vector/topology_records.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/file_mapping.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "EscripturaPoligonsRV";

// The arc file read where it lies: mapped, the pages read given back as the reads move on; else
// through the stream in blocks.
class LECTOR_ARCS_RV
{
  public:
    ~LECTOR_ARCS_RV()
    {
        if (mapa_) KxDesfesMapaFitxer(const_cast<char *>(mapa_), mida_);
        if (f_) fclose(f_);
    }
    // 0, or 1 after message 3.
    int Obre(const std::string &nom)
    {
        nom_ = nom;
        f_ = ObreFitxer(nom.c_str(), "rb");
        uint64_t mida = 0;
        if (!f_ || !DonaMidaStream(f_, &mida))
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
            return 1;
        }
        mida_ = static_cast<size_t>(mida);
        mapa_ = static_cast<const char *>(KxMapaFitxerLectura(f_, mida_));
        lectura_ = KX_LECTURA_MAPA{};
        return 0;
    }
    bool Llegeix(uint64_t posicio, void *p, size_t n)
    {
        if (posicio + n > mida_) return Error();
        if (!mapa_)
        {
            if (!blocs_) blocs_ = std::make_unique<LECTOR_BLOCS_STREAM>(f_, size_t{1} << 16, true);
            return blocs_->Llegeix(posicio, p, n) || Error();
        }
        const char *q = mapa_ + posicio;
        KxNotaLecturaMapa(&lectura_, q);
        memcpy(p, q, n);
        KxNotaLecturaMapa(&lectura_, q + n - 1);
        return true;
    }
    bool Registre(uint32_t arc, REGISTRE_ARC *r)
    {
        uint8_t b[MIDA_REGISTRE_ARC];
        if (!Llegeix(MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(arc) * MIDA_REGISTRE_ARC, b, sizeof b))
            return false;
        TreuRegistreArc(b, r);
        return r->n_vertexs >= 2 || Error();
    }
    // After each arc: the mapped pages read go back once they are many.
    void Pas()
    {
        if (mapa_) KxAlliberaLecturaMapa(const_cast<char *>(mapa_), mida_, &lectura_, size_t{16} << 20);
    }
    bool Tallat() const { return mapa_ && KxMapaFitxerTallat(mapa_); }

  private:
    bool Error()
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_.c_str());
        return false;
    }
    std::string nom_;
    FILE *f_ = nullptr;
    const char *mapa_ = nullptr;
    size_t mida_ = 0;
    KX_LECTURA_MAPA lectura_{};
    std::unique_ptr<LECTOR_BLOCS_STREAM> blocs_;
};

// A polygon's record as the rebuild makes it, with its vertex count and the values of its first
// source polygon.
struct REGISTRE_RV
{
    REGISTRE_POLIGON r;
    uint32_t n_vertexs;
};

// The sums of one source polygon, added into its polygon once its rings are done.
struct SUMES_ORIGEN
{
    REGISTRE_POLIGON r{};
    uint32_t n_vertexs = 0;
};

struct ESCRIPTURA
{
    CONTEXT_RASTER_A_VECTOR *ctx;
    NUMERACIO_RV *n;
    FITXER_TREBALL_RV llistes;   // the arc lists as the file holds them
    FITXER_TREBALL_RV registres; // REGISTRE_RV and the band values, polygon after polygon
    MAXIMS_POLIGONS maxims;
    bool parts = false, universal = false;
};

// The rings in their order into the lists and records' work files. 0, or 1 after a message.
int MesuraPoligons(ESCRIPTURA &e)
{
    CONTEXT_RASTER_A_VECTOR *ctx = e.ctx;
    POLIGONS_TRACAT_RV &p = *ctx->poligons_tracat;
    const std::string pol = std::string(ctx->nom_sortida) + ".pol";
    if (e.llistes.Crea(pol.c_str(), ".llt") || e.registres.Crea(pol.c_str(), ".rgp")) return 1;
    LECTOR_ARCS_RV arcs;
    if (arcs.Obre(std::string(ctx->nom_sortida) + ".arc")) return 1;
    LECTOR_BLOCS_TREBALL_RV anells(&p.anells);
    const uint32_t nb = p.n_bandes;
    std::vector<uint32_t> costats;
    std::vector<double> punts, valors(nb);
    std::vector<PUNT_2D> v;
    std::vector<uint8_t> bloc;
    REGISTRE_RV poligon{};
    SUMES_ORIGEN origen;
    uint32_t actual = UINT32_MAX, origen_actual = UINT32_MAX, n_origens = 0, anells_exteriors = 0;
    auto acaba_origen = [&]()
    {
        if (origen_actual == UINT32_MAX) return;
        const REGISTRE_POLIGON &r = origen.r;
        if (n_origens++ == 0)
        {
            poligon.r = r;
            poligon.n_vertexs = origen.n_vertexs;
            return;
        }
        SumaRegistrePoligonCiclat(&poligon.r, r);
        poligon.n_vertexs += origen.n_vertexs;
    };
    auto acaba_poligon = [&]()
    {
        if (actual == UINT32_MAX) return true;
        acaba_origen();
        const REGISTRE_POLIGON &r = poligon.r;
        // Several outer rings in a polygon other than 0 make it one of several parts; an outer ring
        // in polygon 0, one without data joined to the outside.
        if (actual != 0 && anells_exteriors > 1) e.parts = true;
        if (actual == 0 && anells_exteriors > 0) e.universal = true;
        MAXIMS_POLIGONS &m = e.maxims;
        if (actual == 0) m.min_area = m.max_area = r.area;
        m.n_vertexs = std::max(m.n_vertexs, poligon.n_vertexs);
        m.n_arcs = std::max(m.n_arcs, r.n_arcs);
        m.n_anells_exteriors = std::max(m.n_anells_exteriors, r.n_anells_exteriors);
        m.perimetre = std::max(m.perimetre, r.perimetre);
        m.min_area = std::min(m.min_area, r.area);
        m.max_area = std::max(m.max_area, r.area);
        const size_t farciment = (8 - (5ull * r.n_arcs) % 8) % 8;
        static const uint8_t zeros[8] = {};
        return e.llistes.Escriu(zeros, farciment) && e.registres.Escriu(poligon) &&
               e.registres.Escriu(valors.data(), nb * sizeof(double));
    };
    bool error = false;
    DESCRIPTOR_ANELL_RV d;
    while (e.n->anells.Seguent(&d, &error))
    {
        if (d.poligon != actual)
        {
            if (!acaba_poligon()) return 1;
            if (d.poligon != (actual == UINT32_MAX ? 0 : actual + 1)) return ErrorIntern(__LINE__, MODUL);
            actual = d.poligon;
            origen_actual = UINT32_MAX;
            n_origens = anells_exteriors = 0;
            poligon = REGISTRE_RV{};
        }
        if (d.origen != origen_actual)
        {
            acaba_origen();
            origen_actual = d.origen;
            origen = SUMES_ORIGEN{};
            // The outside's envelope is the layer's; polygon 0 has holes only.
            if (d.origen == 0)
                origen.r.envolupant = ctx->env_arcs;
            else
                origen.r.n_anells_exteriors = 1;
        }
        // The ring's record: length, region, set, the region's values, its sides.
        uint32_t capcalera[3];
        if (!anells.Llegeix(d.posicio, capcalera, sizeof capcalera)) return 1;
        if (capcalera[0] != d.n || d.n == 0) return ErrorIntern(__LINE__, MODUL);
        // A polygon's band values are those of its first ring's region.
        if (origen.r.n_arcs == 0 && n_origens == 0 &&
            !anells.Llegeix(d.posicio + sizeof capcalera, valors.data(), nb * sizeof(double)))
            return 1;
        try
        {
            costats.resize(d.n);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        if (!anells.Llegeix(d.posicio + sizeof capcalera + nb * sizeof(double), costats.data(),
                            d.n * sizeof(uint32_t)))
            return 1;
        const uint32_t inici =
            static_cast<uint32_t>(std::find(costats.begin(), costats.end(), d.inici) - costats.begin());
        if (inici == d.n) return ErrorIntern(__LINE__, MODUL);
        punts.clear();
        bloc.clear();
        for (uint32_t k = 0; k < d.n; k++)
        {
            const uint32_t costat = costats[(inici + k) % d.n];
            const uint32_t a = costat / 2;
            REGISTRE_ARC r;
            if (!arcs.Registre(a, &r)) return 1;
            // Side 2a is walked from the arc's final node.
            const bool invertit = !(costat & 1), darrer = k + 1 == d.n;
            const uint8_t indicadors =
                static_cast<uint8_t>((invertit ? ARC_INVERTIT : 0) | (d.exterior ? ARC_ANELL_EXTERIOR : 0) |
                                     (darrer ? ARC_TANCA_ANELL : 0));
            uint8_t entrada[MIDA_ENTRADA_LLISTA_ARCS];
            entrada[0] = indicadors;
            kxle::PosaU32(entrada + 1, a);
            bloc.insert(bloc.end(), entrada, entrada + sizeof entrada);
            REGISTRE_POLIGON &s = origen.r;
            s.perimetre += r.longitud;
            s.n_arcs++;
            if (d.origen != 0 && s.n_parts == 0 && darrer) s.n_parts = s.n_arcs;
            origen.n_vertexs += r.n_vertexs - 1;
            try
            {
                v.resize(r.n_vertexs);
            }
            catch (const std::bad_alloc &)
            {
                MostraErrorMissatge(msg_general::No_mem);
                return 1;
            }
            if (!arcs.Llegeix(r.offset_vertexs, v.data(), r.n_vertexs * sizeof(PUNT_2D))) return 1;
            // A long ring (the outer boundary of the raster) reads arcs from all over the file.
            arcs.Pas();
            // Each arc but the last gives its vertices but its final one, which the next begins with.
            const uint32_t m = darrer ? r.n_vertexs : r.n_vertexs - 1;
            for (uint32_t i = 0; i < m; i++)
            {
                const PUNT_2D &q = invertit ? v[r.n_vertexs - 1 - i] : v[i];
                punts.push_back(q.x);
                punts.push_back(q.y);
            }
        }
        origen.n_vertexs += 1;
        const uint32_t nv = static_cast<uint32_t>(punts.size() / 2);
        origen.r.area += CalculaAreaAnells(punts.data(), &nv, 1);
        if (d.exterior)
        {
            anells_exteriors++;
            ENVOLUPANT env;
            CalculaEnvolupantVertexs(reinterpret_cast<const PUNT_2D *>(punts.data()), nv, &env);
            origen.r.envolupant = env;
        }
        if (!e.llistes.Escriu(bloc.data(), bloc.size())) return 1;
    }
    if (error || !acaba_poligon()) return 1;
    if (actual + 1 != e.n->n_poligons) return ErrorIntern(__LINE__, MODUL);
    if (arcs.Tallat())
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput,
                            (std::string(ctx->nom_sortida) + ".arc").c_str());
        return 1;
    }
    return 0;
}

// The ".pol" under `base`: header, the polygons of each arc's sides, the records with their lists'
// offsets, the lists. 0, or 1 after a message.
int EscriuPol(ESCRIPTURA &e, const std::string &base)
{
    const std::string nom = base + ".pol";
    FILE *f = ObreFitxer(nom.c_str(), "w+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, (std::string(e.ctx->nom_sortida) + ".pol").c_str());
        return 1;
    }
    auto falla = [&]()
    {
        fclose(f);
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    };
    const uint32_t n_arcs = e.n->n_arcs, n_pol = e.n->n_poligons;
    // Offsets are 32-bit: the file must end within 4 GiB.
    const uint64_t inici_llistes =
        MIDA_CAPCALERA_VECTOR + 8ull * n_arcs + uint64_t{MIDA_REGISTRE_POLIGON} * n_pol;
    if (inici_llistes + e.llistes.Mida() > UINT32_MAX)
    {
        fclose(f);
        MostraErrorFitxerMassaGran();
        return 1;
    }
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    CopiaCadenaLimitada(c.tipus, "POL", sizeof c.tipus);
    // Version 1.1 and the rebuild's flags: 0x08 for polygons of several parts, 0x40 for a polygon 0 that took
    // polygons of its own.
    c.indicadors = static_cast<uint8_t>(0x01 | 0x02 | (e.parts ? 0x08 : 0) | (e.universal ? 0x40 : 0));
    c.envolupant = e.ctx->env_arcs;
    c.n_elements = n_pol;
    if (EscriuCapcaleraVector(f, &c) != 0) return falla();
    std::vector<uint8_t> b;
    constexpr uint32_t PER_BLOC = 1u << 14;
    if (!e.n->costats.Situa(0)) return falla();
    std::vector<uint32_t> x(3 * PER_BLOC);
    for (uint32_t primer = 0; primer < n_arcs; primer += PER_BLOC)
    {
        const uint32_t m = std::min(PER_BLOC, n_arcs - primer);
        if (!e.n->costats.Llegeix(x.data(), 3 * m * sizeof(uint32_t)))
        {
            fclose(f);
            return 1;
        }
        b.resize(8ull * m);
        for (uint32_t k = 0; k < m; k++)
        {
            kxle::PosaU32(&b[8ull * k], e.n->poligon_cara[x[3 * k]]);
            kxle::PosaU32(&b[8ull * k + 4], e.n->poligon_cara[x[3 * k + 1]]);
        }
        if (fwrite(b.data(), 1, b.size(), f) != b.size()) return falla();
    }
    const uint32_t nb = e.ctx->poligons_tracat->n_bandes;
    if (!e.registres.Situa(0))
    {
        fclose(f);
        return 1;
    }
    uint64_t offset = inici_llistes;
    std::vector<double> valors(nb);
    b.clear();
    for (uint32_t i = 0; i < n_pol; i++)
    {
        REGISTRE_RV r;
        if (!e.registres.Llegeix(&r) || !e.registres.Llegeix(valors.data(), nb * sizeof(double)))
        {
            fclose(f);
            return 1;
        }
        r.r.offset_arcs = static_cast<uint32_t>(offset);
        offset += 5ull * r.r.n_arcs + (8 - (5ull * r.r.n_arcs) % 8) % 8;
        uint8_t q[MIDA_REGISTRE_POLIGON];
        PosaRegistrePoligon(q, r.r);
        b.insert(b.end(), q, q + sizeof q);
        if (b.size() >= (size_t{1} << 16))
        {
            if (fwrite(b.data(), 1, b.size(), f) != b.size()) return falla();
            b.clear();
        }
    }
    if (!b.empty() && fwrite(b.data(), 1, b.size(), f) != b.size()) return falla();
    if (!e.llistes.Situa(0))
    {
        fclose(f);
        return 1;
    }
    b.resize(size_t{1} << 20);
    for (uint64_t fet = 0; fet < e.llistes.Mida();)
    {
        const size_t m = static_cast<size_t>(std::min<uint64_t>(b.size(), e.llistes.Mida() - fet));
        if (!e.llistes.Llegeix(b.data(), m))
        {
            fclose(f);
            return 1;
        }
        if (fwrite(b.data(), 1, m, f) != m) return falla();
        fet += m;
    }
    e.llistes.Descarta();
    if (fflush(f) != 0) return falla();
    if (fclose(f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    return 0;
}

const char *UnitatsArcs(const METADADES_CAPA *md)
{
    return md ? md->SistRefHoritzontal.unitats : nullptr;
}

uint8_t DecimalsMesures(const char *unitats)
{
    return unitats && SonUnitatsEquivalents(unitats, "m") ? 3 : 9;
}

// "P.dbf" under `base` as the rebuild writes it: the fixed fields from the records, then the band
// values. 0, or 1 after a message.
int EscriuTaula(ESCRIPTURA &e, const std::string &base, const std::vector<CAMP_BD_XP> &camps,
                const char *unitats)
{
    const uint32_t nb = static_cast<uint32_t>(camps.size()), n_pol = e.n->n_poligons;
    BASE_DADES_XP *bd = CreaBDXP(6 + nb);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    struct ALLIBERA
    {
        BASE_DADES_XP *bd;
        ~ALLIBERA() { AlliberaBDXP(bd); }
    } allibera{bd};
    CreaCampsTaulaPoligonsMaxims(bd, &e.maxims, n_pol, MODE_POLIGONS_PLANIMETRIC, DecimalsMesures(unitats),
                                 unitats);
    for (uint32_t k = 0; k < nb; k++)
        if (CopiaCampBDXP(&bd->Camp[6 + k], &camps[k]))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
    const std::string nom = base + "P.dbf";
    if (!CreaFitxerTaulaCiclat(bd, nom)) return 1;
    const size_t mida = bd->BytesPerRegistre;
    std::vector<char> bloc;
    std::vector<char> buffer;
    std::vector<double> valors(nb);
    bool ok = e.registres.Situa(0);
    for (uint32_t i = 0; ok && i < n_pol; i++)
    {
        REGISTRE_RV r;
        ok = e.registres.Llegeix(&r) && e.registres.Llegeix(valors.data(), nb * sizeof(double));
        if (!ok) break;
        const size_t lloc = bloc.size();
        bloc.resize(lloc + mida, ' ');
        char *registre = bloc.data() + lloc;
        struct FIX
        {
            double v;
            bool enter;
        };
        const FIX fixos[6] = {{double(i), true},          {double(r.n_vertexs), true},
                              {r.r.perimetre, false},     {r.r.area, false},
                              {double(r.r.n_arcs), true}, {double(r.r.n_anells_exteriors), true}};
        for (uint32_t k = 0; k < 6; k++)
        {
            const CAMP_BD_XP &c = bd->Camp[k];
            char t[512];
            const int m =
                FormataCampNumericDecimals(t, sizeof t, static_cast<int>(c.BytesPerCamp),
                                           fixos[k].enter ? 0 : static_cast<int>(c.decimals), fixos[k].v);
            if (m < 0 || static_cast<uint32_t>(m) > c.BytesPerCamp)
            {
                MostraErrorMissatge(msg_general::Mesures_poligon_no_caben_taula);
                ok = false;
                break;
            }
            memcpy(registre + c.BytesAcumulats, t, c.BytesPerCamp);
        }
        for (uint32_t k = 0; ok && k < nb; k++)
            EscriuTextValorRaster(camps[k], valors[k], registre + bd->Camp[6 + k].BytesAcumulats, buffer);
        if (ok && (bloc.size() >= (size_t{1} << 20) || i + 1 == n_pol))
        {
            ok = fwrite(bloc.data(), 1, bloc.size(), bd->pf) == bloc.size();
            if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
            bloc.clear();
        }
    }
    ok = ok && AcabaTaulaCiclat(bd, n_pol, nom);
    const bool tancada = TancaTaulaCiclat(bd, ok, nom) && ok;
    e.registres.Descarta();
    return tancada ? 0 : 1;
}
} // namespace

namespace
{
// The ".rel" of the polygon layer under `base`, by the building's own steps: its record written
// over a table of the fixed fields only (as the building writes it), the band fields added to that
// table and described, the raster's colours copied. The table is written again whole afterwards.
// 0, or 1 after a message.
int EscriuRelPoligons(CONTEXT_RASTER_A_VECTOR *ctx, METADADES_CAPA *md, const std::string &base,
                      const std::vector<CAMP_BD_XP> &camps)
{
    const char *unitats = UnitatsArcs(md);
    BASE_DADES_XP *bd = CreaBDXP(6);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    CreaCampsTaulaPoligonsMaxims(bd, nullptr, 0, MODE_POLIGONS_PLANIMETRIC, DecimalsMesures(unitats),
                                 unitats);
    const std::string taula = base + "P.dbf", rel = base + "P.rel";
    bool escrita = CreaFitxerTaulaCiclat(bd, taula);
    if (escrita)
    {
        const bool acabada = AcabaTaulaCiclat(bd, 0, taula);
        escrita = TancaTaulaCiclat(bd, acabada, taula) && acabada;
    }
    if (!escrita)
    {
        AlliberaBDXP(bd);
        return 1;
    }
    CONTEXT_CICLAT c{};
    c.tipus_ciclat = CICLAT_ARCS;
    c.nom_arcs = strdup(ctx->nom_sortida);
    c.nom_poligons = strdup(ctx->nom_sortida);
    c.metadades = DuplicaMetaDades(md, 0x2000000);
    c.envolupant = ctx->env_arcs;
    c.taula_poligons = bd;
    int r = 1;
    if (!c.nom_arcs || !c.nom_poligons)
        MostraErrorMissatge(msg_general::No_mem);
    else if (c.metadades)
        r = EscriuMetadadesPoligonsCiclat(&c, base.c_str()) ? 1 : 0;
    // The record took the table; without a record it is still ours.
    if (c.taula_poligons) AlliberaBDXP(c.taula_poligons);
    if (c.metadades) AlliberaMetaDades(c.metadades);
    free(c.nom_arcs);
    free(c.nom_poligons);
    if (r) return 1;
    if (!CreaCampOmplert(taula.c_str(), static_cast<uint32_t>(camps.size()), camps.data(), 1,
                         [](uint32_t, char *) {}) ||
        DescriuCampsBandesRaster(ctx, rel, camps))
        return 1;
    BASE_DADES_XP *amb_bandes = ObreDBFAmbREL(taula.c_str());
    if (!amb_bandes) return 1;
    const int colors = CopiaColorsRasterAPoligons(ctx, rel.c_str(), amb_bandes);
    TancaIAlliberaBDXP(amb_bandes, nullptr, 0);
    return colors;
}

// The arc file of a layer whose polygons refuse dangling arcs says so (version 1.1, flag 0x04),
// its header rewritten in place: false after the message when it could not be.
bool MarcaArcsSensePenjants(const std::string &nom)
{
    FILE *f = ObreFitxer(nom.c_str(), "r+b");
    if (!f) return true;
    CAPCALERA_VECTOR c;
    bool escrita = true;
    if (LlegeixCapcaleraVector(f, ".arc", &c) == 0 && c.versio_major == 1 && c.versio_minor == 1 &&
        !(c.indicadors & 0x04))
    {
        c.indicadors |= 0x04;
        escrita = EscriuCapcaleraVector(f, &c) == 0;
    }
    if (fclose(f) != 0) escrita = false;
    if (!escrita) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
    return escrita;
}
} // namespace

int EscriuPoligonsTracats(CONTEXT_RASTER_A_VECTOR *ctx)
{
    NUMERACIO_RV n;
    ESCRIPTURA e{ctx, &n, {}, {}, {}, false, false};
    if (NumeraPoligonsTracats(ctx, &n) || MesuraPoligons(e)) return 1;
    const std::string sortida = ctx->nom_sortida, arcs = sortida + ".arc", pol = sortida + ".pol";
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetaDades(arcs.c_str(), &md, nullptr, 3) & MD_LLEGIDA_NO_USABLE)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    const POLIGONS_TRACAT_RV &p = *ctx->poligons_tracat;
    std::vector<CAMP_BD_XP> camps;
    for (uint32_t k = 0; k < ctx->n_bandes; k++)
    {
        CAMP_BD_XP camp;
        OmpleCampBandaRaster(ctx, k, camps, p.minims[k], p.maxims[k], &camp);
        camps.push_back(camp);
    }
    char *temporal = CreaCapaTemporal(ctx->nom_sortida, ".pol");
    int r = 1;
    if (temporal)
    {
        r = EscriuPol(e, temporal) || EscriuRelPoligons(ctx, md, temporal, camps) ||
                    EscriuTaula(e, temporal, camps, UnitatsArcs(md))
                ? 1
                : 0;
        if (r)
            DescartaCapaTemporal(temporal);
        else
            r = SubstitueixCapaPerTemporal(temporal, ctx->nom_sortida, ".pol") ? 1 : 0;
        free(temporal);
    }
    AlliberaMetaDades(md);
    if (r) return 1;
    if (!MarcaArcsSensePenjants(arcs)) return 1;
    return AfegeixCiclatArcs(arcs.c_str(), pol.c_str()) ? 1 : 0;
}
