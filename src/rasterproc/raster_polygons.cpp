// Polygons of a raster-to-vector conversion: the traced arcs closed into polygons, and one field
// per band in "P.dbf" holding the value on the polygon's side of the first arc of its list.
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/raster_polygon_stream.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_stream_blocks.h"
#include "dbf/table_handle_types.h"
#include "general/charsets.h"
#include "general/dates.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "img/row_nodata.h"
#include "messages/general.h"
#include "refsys/refsys_units.h"
#include "rel/map_keys.h"
#include "rel/metadata_record.h"
#include "odbc/associated_tables.h"
#include "odbc/table_handle.h"
#include "docrel/quality_trees.h"
#include "rel/rel_names.h"
#include "rel/rel_table_open.h"
#include "rel/table_rel1.h"
#include "topo/polygon_building.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/file_mapping.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
const BANDA_RASTER *BandaPoligons(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k)
{
    const METADADES_CAPA *md = ctx->metadades ? ctx->metadades[k] : nullptr;
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    const CONJUNT_BANDES *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    const uint32_t i = ctx->i_bandes ? ctx->i_bandes[k] : 0;
    return i < c->n_bandes ? &c->bandes[i] : nullptr;
}

bool EsReal(const BANDA_RASTER *b)
{
    const int8_t codi = b->TipusCompressio ? b->TipusCompressio->codi : 0;
    return codi == 4 || codi == -4 || codi == 8 || codi == -8;
}

bool EsFloat(const BANDA_RASTER *b)
{
    const int8_t codi = b->TipusCompressio ? b->TipusCompressio->codi : 0;
    return codi == 4 || codi == -4;
}

bool NomRepetit(const std::vector<CAMP_BD_XP> &camps, const char *nom)
{
    for (const CAMP_BD_XP &c : camps)
        if (IgualsSenseCasANSIN(c.NomCamp, nom, 129)) return true;
    return false;
}

// The value of side s (0 left, 1 right) of arc a in band k as the table shows it: a band whose
// codes are explained by join tables gives its NODATA code to the sides without data, so that the
// polygons without data are described too.
double ValorCostat(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k, uint32_t a, int s)
{
    const double v = ctx->valors_costats[static_cast<size_t>(a) * 2 * ctx->n_bandes + 2 * k + s];
    if (!EsNoDadaCellaTracat(v)) return v;
    const BANDA_RASTER *b = BandaPoligons(ctx, k);
    return b && b->TeNODATA && b->visible == BANDA_AMB_TAULES_JOIN && b->NJoinTaules ? b->ValorNODATA : v;
}

} // namespace

namespace
{
bool g_poligons_des_d_arcs = false;
} // namespace

void ForcaPoligonsDesDArcsRaster(bool forca)
{
    g_poligons_des_d_arcs = forca;
}

bool PoligonsEnTracatRaster(const CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (g_poligons_des_d_arcs) return false;
    const uint32_t o = ctx->opcions;
    if ((o & (RV_NOMES_ARCS_NODES | RV_CONTORN_NODATA | RV_SENSE_INDICADOR_8)) || !(o & RV_SENSE_SUAVITZAR) ||
        ctx->opcions_poligons || !(ctx->cella_x > 0) || !(ctx->cella_y > 0))
        return false;
    // Measures on the ellipsoid, where the polygon building would make them, are left to it.
    const char *id = ctx->metadades && ctx->metadades[0]
                         ? ctx->metadades[0]->SistRefHoritzontal.HorizontalSystemIdentifier
                         : nullptr;
    if (EsCampsAmbMesuresEllipsoidals() && id && *id)
    {
        const int d = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
        if (d >= 0 && d <= 2) return false;
    }
    // Integer values group by value as their texts in the table do; a join table's code for the
    // cells without data is not blank.
    for (uint32_t k = 0; k < ctx->n_bandes; k++)
    {
        const BANDA_RASTER *b = BandaPoligons(ctx, k);
        if (!b || EsReal(b) || (b->TeNODATA && b->visible == BANDA_AMB_TAULES_JOIN && b->NJoinTaules))
            return false;
    }
    return true;
}

void OmpleCampBandaRaster(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k,
                          const std::vector<CAMP_BD_XP> &anteriors, double minim, double maxim,
                          CAMP_BD_XP *camp)
{
    const BANDA_RASTER *b = BandaPoligons(ctx, k);
    memset(camp, 0, sizeof *camp);
    const char *nom = b->NomCamp;
    if (nom && *nom && (ctx->canvi_noms || !NomRepetit(anteriors, nom)))
        snprintf(camp->NomCamp, sizeof camp->NomCamp, "%s", nom);
    else
        snprintf(camp->NomCamp, sizeof camp->NomCamp, EsFloat(b) ? "ATR_F_%03u" : "ATR_L_%03u", k + 1);
    camp->TipusCamp = 'N';
    camp->decimals = EsReal(b) ? 7 : 0;
    if (minim > maxim) minim = maxim = 0;
    const int amplada = DonaAmpladaValorsBanda(b, minim, maxim, camp->decimals);
    camp->BytesPerCamp = static_cast<uint32_t>(amplada > 0 ? amplada : 15);
    camp->simbolitzable = 1;
    camp->CampDescripcioLink = -1;
    snprintf(camp->descripcio[0], sizeof camp->descripcio[0], "%s", b->descriptor[0]);
    camp->TractamentVariable = b->TractamentVariable;
    snprintf(camp->unitats, sizeof camp->unitats, "%s", b->unitats);
    camp->MostrarUnitats = b->MostrarUnitats;
    camp->estadistiques = b->estadistiques;
}

namespace
{
// The field of band k from the side values the tracing left: numeric, 7 decimals for real bands
// (double ones included, whose values would otherwise be rounded away) and the width of the
// values it will hold.
void OmpleCampBanda(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k, const std::vector<CAMP_BD_XP> &anteriors,
                    CAMP_BD_XP *camp)
{
    double minim = std::numeric_limits<double>::infinity(), maxim = -minim;
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
        for (int s = 0; s < 2; s++)
        {
            const double v = ValorCostat(ctx, k, a, s);
            if (EsNoDadaCellaTracat(v)) continue;
            if (v < minim) minim = v;
            if (v > maxim) maxim = v;
        }
    OmpleCampBandaRaster(ctx, k, anteriors, minim, maxim, camp);
}

} // namespace

void EscriuTextValorRaster(const CAMP_BD_XP &camp, double v, char *desti, std::vector<char> &buffer)
{
    const size_t amplada = camp.BytesPerCamp;
    memset(desti, ' ', amplada);
    if (EsNoDadaCellaTracat(v)) return;
    buffer.assign(amplada + 64, '\0');
    if (camp.decimals == 0)
        FormataCampNumericDecimals(buffer.data(), buffer.size(), static_cast<int>(amplada), 0, v);
    else
        FormataDoubleAmpladaDecimals(buffer.data(), static_cast<int>(amplada), camp.decimals, v);
    const size_t n = strlen(buffer.data());
    if (n >= amplada)
        memcpy(desti, buffer.data(), amplada);
    else
        memcpy(desti + (amplada - n), buffer.data(), n);
}

namespace
{
// The first content date of a band; null when it has none.
const DATA_HORA *DataContingut(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k)
{
    const BANDA_RASTER *b = BandaPoligons(ctx, k);
    return b && b->ambit.nContentDate && b->ambit.ContentDate ? &b->ambit.ContentDate[0].inici : nullptr;
}

bool MesRecent(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k, uint32_t triada)
{
    const DATA_HORA *a = DataContingut(ctx, k), *b = DataContingut(ctx, triada);
    if (!a || !b) return false;
    DATA_HORA copia = *b;
    return ComparaDates(a, &copia, false) > 0;
}

// 1 when an earlier band field of the table (from `primer` up to field k) already has a join
// table of that alias.
bool AliesUsat(const BASE_DADES_XP *bd, uint32_t primer, size_t k, const char *alies)
{
    for (size_t j = primer; j < primer + k; j++)
        for (uint32_t t = 0; t < bd->Camp[j].NTaulesAssociades; t++)
            if (ExisteixAliesTaulaBD(&bd->Camp[j].TaulaAssociada[t], alies)) return true;
    return false;
}

// The band's join tables copied to its field (which becomes a link field); an alias that an
// earlier band field already uses gets "_2", "_3", ... so that every table keeps its own. 0, or 1
// after a message.
int CopiaJoinsBanda(BASE_DADES_XP *bd, uint32_t primer, size_t k, const BANDA_RASTER *b)
{
    CAMP_BD_XP &d = bd->Camp[primer + k];
    for (uint32_t t = 0; t < d.NTaulesAssociades; t++)
        AlliberaTaulaBD(&d.TaulaAssociada[t]);
    free(d.TaulaAssociada);
    d.TaulaAssociada = nullptr;
    d.NTaulesAssociades = 0;
    if (CopiaTaulesAssociades(&d.TaulaAssociada, &d.NTaulesAssociades, b->JoinTaules, b->NJoinTaules))
        return 1;
    d.visible = CAMP_DBF_LINK_REL4;
    for (uint32_t t = 0; t < d.NTaulesAssociades && k > 0; t++)
    {
        TAULA_BD &a = d.TaulaAssociada[t];
        if (!a.alies || !AliesUsat(bd, primer, k, a.alies)) continue;
        const std::string abans = a.alies;
        std::string nou;
        int n = 2;
        for (; n < 100000; n++)
        {
            nou = abans + "_" + std::to_string(n);
            if (!AliesUsat(bd, primer, k, nou.c_str())) break;
        }
        if (n == 100000)
        {
            ErrorIntern(__LINE__, "RasterAVector");
            return 1;
        }
        char *copia = strdup(nou.c_str());
        if (!copia)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        if (a.alies_join && abans == a.alies_join)
        {
            char *copia_join = strdup(nou.c_str());
            if (!copia_join)
            {
                free(copia);
                MostraErrorMissatge(msg_general::No_mem);
                return 1;
            }
            free(a.alies_join);
            a.alies_join = copia_join;
        }
        free(a.alies);
        a.alies = copia;
    }
    return 0;
}

} // namespace

int DescriuCampsBandesRaster(const CONTEXT_RASTER_A_VECTOR *ctx, const std::string &rel,
                             const std::vector<CAMP_BD_XP> &camps)
{
    TAULA_BD taula{};
    const char *unitats = ctx->metadades[0]->SistRefHoritzontal.unitats;
    if (ObreTaulaDeREL(rel.c_str(), &taula, unitats, 2) != 0) return 1;
    BASE_DADES_XP *bd = taula.tipus == TAULA_BD_DBF ? static_cast<BASE_DADES_XP *>(taula.taula) : nullptr;
    if (!bd || bd->ncamps < camps.size())
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        AlliberaTaulaBD(&taula);
        return 1;
    }
    const uint32_t primer = bd->ncamps - static_cast<uint32_t>(camps.size());
    for (size_t k = 0; k < camps.size(); k++)
    {
        CAMP_BD_XP &d = bd->Camp[primer + k];
        snprintf(d.descripcio[0], sizeof d.descripcio[0], "%s", camps[k].descripcio[0]);
        snprintf(d.unitats, sizeof d.unitats, "%s", camps[k].unitats);
        d.MostrarUnitats = camps[k].MostrarUnitats;
        d.TractamentVariable = camps[k].TractamentVariable;
        d.estadistiques = camps[k].estadistiques;
        d.simbolitzable = 1;
        const BANDA_RASTER *b = BandaPoligons(ctx, static_cast<uint32_t>(k));
        if (!b) continue;
        if (AfegeixArbreQualitat(&d.ParametresQualitat, &b->Qualitat, nullptr) ||
            (b->visible == BANDA_AMB_TAULES_JOIN && b->NJoinTaules && CopiaJoinsBanda(bd, primer, k, b)))
        {
            AlliberaTaulaBD(&taula);
            return 1;
        }
    }
    const int r = CreaRELDeTaula(rel.c_str(), &taula, 0);
    AlliberaTaulaBD(&taula);
    if (r != 0)
    {
        OblidaFitxerINI(rel.c_str());
        return 1;
    }
    return DesaEscripturesIOblidaFitxerINI(rel.c_str()) == 0 ? 0 : 1;
}

namespace
{
// The side values that the tracing left in its work file: the file mapped, its pages those the
// tracing wrote and the system still holds, so that nothing is copied into fresh memory; where it
// cannot be mapped, read back whole and the file goes. 0, or 1 after message 3, 20 or 264.
int RecuperaValorsCostats(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (!ctx->nom_valors || ctx->f_valors) return ErrorIntern(__LINE__, "RasterAVector");
    const size_t n = static_cast<size_t>(ctx->n_arcs) * 2 * ctx->n_bandes;
    FILE *f = ObreFitxer(ctx->nom_valors, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, ctx->nom_valors);
        return 1;
    }
    uint64_t mida = 0;
    if (!DonaMidaStream(f, &mida) || mida < n * sizeof(double))
    {
        fclose(f);
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, ctx->nom_valors);
        return 1;
    }
    if (const void *mapa = KxMapaFitxerLectura(f, n * sizeof(double)))
    {
        fclose(f);
        ctx->valors_costats = static_cast<const double *>(mapa);
        ctx->mida_mapa_valors = n * sizeof(double);
        return 0;
    }
    double *valors = static_cast<double *>(malloc(n * sizeof(double)));
    ctx->valors_costats = valors;
    if (!valors)
    {
        fclose(f);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    const size_t llegits = fread(valors, sizeof(double), n, f);
    fclose(f);
    if (llegits != n)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, ctx->nom_valors);
        return 1;
    }
    DescartaValorsCostats(ctx);
    return 0;
}

int MarcaCapcaleraPoligons(const std::string &pol)
{
    FILE *f = ObreFitxer(pol.c_str(), "r+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, pol.c_str());
        return 1;
    }
    CAPCALERA_VECTOR c{};
    if (LlegeixCapcaleraVector(f, ".pol", &c))
    {
        fclose(f);
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return 1;
    }
    c.indicadors |= 0x04;
    const int r = EscriuCapcaleraVector(f, &c);
    if (fclose(f) || r)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    return 0;
}
} // namespace

int CopiaColorsRasterAPoligons(const CONTEXT_RASTER_A_VECTOR *ctx, const char *rel_poligons,
                               const BASE_DADES_XP *bd)
{
    const std::string img = std::string(ctx->noms_raster[0]) + ".img";
    const std::string rel_raster = DonaNomFitxerRel(img.c_str(), nullptr, false);
    if (rel_raster.empty() || !bd || bd->ncamps < ctx->n_bandes) return 0;
    const uint32_t primer = bd->ncamps - ctx->n_bandes;
    auto nom_camp = [&](uint32_t k) { return std::string(bd->Camp[primer + k].NomCamp); };
    auto seccio_camp = [&](uint32_t k) { return std::string("COLOR_TEXT:") + nom_camp(k); };
    const bool general = ExisteixSeccioINI("COLOR_TEXT", rel_raster.c_str());
    uint32_t triada = 0;
    std::string seccio;
    if (ctx->n_bandes == 1)
    {
        if (!general) return 0;
        seccio = "COLOR_TEXT";
    }
    else if (general)
    {
        for (uint32_t k = 1; k < ctx->n_bandes; k++)
            if (MesRecent(ctx, k, triada)) triada = k;
        seccio = ExisteixSeccioINI(seccio_camp(triada).c_str(), rel_raster.c_str()) ? seccio_camp(triada)
                                                                                    : "COLOR_TEXT";
    }
    else
    {
        bool trobada = false;
        for (uint32_t k = 0; k < ctx->n_bandes; k++)
        {
            if (!ExisteixSeccioINI(seccio_camp(k).c_str(), rel_raster.c_str())) continue;
            if (!trobada || MesRecent(ctx, k, triada)) triada = k;
            trobada = true;
        }
        if (!trobada) return 0;
        seccio = seccio_camp(triada);
    }
    EscriuCadenaINI("COLOR_TEXT", nullptr, nullptr, rel_poligons);
    CopiaSeccioINI(seccio.c_str(), rel_poligons, rel_raster.c_str(), false);
    ReubicaFitxersSimbolitzacio(seccio.c_str(), rel_poligons, rel_raster.c_str());
    if (seccio != "COLOR_TEXT") CanviaNomSeccioINI("COLOR_TEXT", seccio.c_str(), rel_poligons);
    // The keys below are read from the file as the copy left it.
    if (DesaEscripturesIOblidaFitxerINI(rel_poligons) != 0) return 1;

    // A sentinel default tells an absent key from an empty one.
    const char absent[] = "\x01";
    char paleta[1024];
    LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", absent, paleta, sizeof paleta, rel_poligons);
    if (strcmp(paleta, absent) != 0 && paleta[0])
    {
        EscriuCadenaINI("COLOR_TEXT", "Color_CampTextOQueIndexaColor", nom_camp(triada).c_str(),
                        rel_poligons);
        EscriuCadenaINI("COLOR_TEXT", "PintarInteriorPOL", "1", rel_poligons);
    }
    else
    {
        if (strcmp(paleta, absent) == 0)
            EscriuCadenaINI("COLOR_TEXT", "PintarInteriorPOL", "1", rel_poligons);
        else
            EscriuCadenaINI("COLOR_TEXT", "PintarInteriorPOL", nullptr, rel_poligons);
        char smb[1024];
        LlegeixCadenaINI("COLOR_TEXT", "Color_Smb", absent, smb, sizeof smb, rel_poligons);
        if (strcmp(smb, absent) != 0)
        {
            EscriuCadenaINI("COLOR_TEXT", "Color_Smb", nullptr, rel_poligons);
            EscriuCadenaINI("COLOR_TEXT", "ColorPoligon", smb, rel_poligons);
        }
    }
    return DesaEscripturesIOblidaFitxerINI(rel_poligons) == 0 ? 0 : 1;
}

int CreaPoligonsRaster(CONTEXT_RASTER_A_VECTOR *ctx)
{
    const std::string base = ctx->nom_sortida;
    const std::string pol = base + ".pol", taula = base + "P.dbf";
    // The side values wait on disk, where the tracing put them, while the polygons are built.
    const uint32_t construits = CreaPoligonsDesDeArcs(pol.c_str(), (base + ".arc").c_str(),
                                                      CREA_POL_SENSE_PENJANTS | CREA_POL_ANELLS_DIFERITS);
    if (!construits && RecuperaValorsCostats(ctx)) return 1;
    if (construits)
    {
        // The arc and node layers are already in place: the user is told what is left (nothing of
        // them when an earlier layer comes back).
        if (!(ctx->opcions & RV_SENSE_SUAVITZAR))
        {
            char text[2048];
            snprintf(text, sizeof text, ctx->capa_anterior ? "%s\n%s" : "%s\n%s\n",
                     FormataMissatge(msg_general::Poligons_raster_no_construits).c_str(),
                     FormataMissatge(msg_general::No_es_pot_continuar).c_str());
            MostraError(
                ctx->capa_anterior
                    ? text
                    : (std::string(text) + FormataMissatge(msg_general::Arcs_raster_conservats)).c_str());
        }
        return 1;
    }

    // The first entry of every polygon's arc list: the side it takes of that arc.
    FILE *f = ObreFitxer(pol.c_str(), "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, pol.c_str());
        return 1;
    }
    CAPCALERA_VECTOR c{};
    if (LlegeixCapcaleraVectorV11(f, ".pol", &c, pol.c_str()))
    {
        fclose(f);
        return 1;
    }
    // Only where each list starts is wanted: the records are read in blocks, not held (64 bytes a
    // polygon), the place parked in the entry's arc until the entries are read.
    std::vector<ENTRADA_LLISTA_ARCS> primeres(c.n_elements);
    bool sense_arcs = false;
    if (!RecorreRegistresPoligons(f, c.n_elements, ctx->n_arcs, pol.c_str(), true,
                                  [&](uint32_t p, const REGISTRE_POLIGON &r)
                                  {
                                      primeres[p].arc = r.offset_arcs;
                                      sense_arcs = sense_arcs || r.n_arcs == 0;
                                  }))
    {
        fclose(f);
        return 1;
    }
    // The lists follow one another in the file: they are read in large blocks, not sought one by one.
    LECTOR_BLOCS_STREAM lector(f);
    for (uint32_t p = 0; p < c.n_elements; p++)
    {
        ENTRADA_LLISTA_ARCS &e = primeres[p];
        uint8_t entrada[5];
        if (sense_arcs || !lector.Llegeix(e.arc, entrada, sizeof entrada) ||
            (e.indicadors = entrada[0], memcpy(&e.arc, entrada + 1, 4), e.arc >= ctx->n_arcs))
        {
            fclose(f);
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, pol.c_str());
            return 1;
        }
    }
    fclose(f);

    std::vector<CAMP_BD_XP> camps;
    for (uint32_t k = 0; k < ctx->n_bandes; k++)
    {
        CAMP_BD_XP camp;
        OmpleCampBanda(ctx, k, camps, &camp);
        camps.push_back(camp);
    }
    // The band fields are filled as the table is rewritten to hold them: a second pass over the
    // table to write the values would read and write it all again.
    std::vector<char> buffer;
    auto valors = [&](uint32_t p, char *camps_nous)
    {
        if (p >= primeres.size()) return;
        const ENTRADA_LLISTA_ARCS &e = primeres[p];
        for (uint32_t k = 0; k < ctx->n_bandes; k++)
        {
            // Traversed from its final node, the arc has the polygon on its left. Numeric cells:
            // no code-page conversion.
            const double v = ValorCostat(ctx, k, e.arc, (e.indicadors & ARC_INVERTIT) ? 0 : 1);
            EscriuTextValorRaster(camps[k], v, camps_nous, buffer);
            camps_nous += camps[k].BytesPerCamp;
        }
    };
    const int afegits = CreaCampOmplert(taula.c_str(), ctx->n_bandes, camps.data(), 1, valors);
    // A work file cut while it was mapped reads as zeros from the cut on: those values are not the
    // tracing's.
    const bool tallat = ctx->mida_mapa_valors && KxMapaFitxerTallat(ctx->valors_costats);
    if (tallat) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, ctx->nom_valors);
    // The table holds the values now; the rebuild that follows needs its memory.
    AlliberaValorsCostats(ctx);
    if (tallat || !afegits || DescriuCampsBandesRaster(ctx, base + "P.rel", camps)) return 1;
    BASE_DADES_XP *bd = ObreDBFAmbREL(taula.c_str());
    if (!bd) return 1;
    const int colors = CopiaColorsRasterAPoligons(ctx, (base + "P.rel").c_str(), bd);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    if (colors != 0) return 1;
    return MarcaCapcaleraPoligons(pol);
}
