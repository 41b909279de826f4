// The label point layer of a polygon layer: the universal polygon's point far to the left, then one
// point for each part (an outer ring and the holes after it) of every polygon; a table of graphic
// identifiers or of copies of the polygons' records; metadata copied from the polygon layer.
#include "topo/label_layer.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/table_handle_types.h"
#include "docrel/process_registration.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "refsys/refsys_units.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"
#include "rel/rel_table_open.h"
#include "rel/technical_comments.h"
#include "topo/label_points.h"
#include "vector/graphic_element_records.h"
#include "vector/polygon_rings.h"
#include "vector/record_bytes.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Fixed x of point 0, the universal polygon's. That point is left out of the layer's extent, which
// would otherwise stretch this far.
const double X_UNIVERSAL = -1e10;

// Closes its file on every way out of a function. The result of fclose is not looked at, so a
// written file is flushed explicitly before success is reported.
struct FITXER
{
    FILE *f = nullptr;
    ~FITXER()
    {
        if (f) fclose(f);
    }
};

bool EscriuPunt(FILE *f, double x, double y)
{
    uint8_t b[16];
    kxle::PosaF64(b, x);
    kxle::PosaF64(b + 8, y);
    return fwrite(b, 1, 16, f) == 16;
}

// The polygon table of the layer: a DBF table with a graphic-id field, or null after 9074 or 359.
struct TAULA_POLIGONS
{
    TAULA_BD taula{};
    // Points into `taula` and is released with it; valid only while this object lives.
    BASE_DADES_XP *bd = nullptr;
    ~TAULA_POLIGONS() { AlliberaTaulaBD(&taula); }
};

bool ObreTaulaPoligons(const CONTEXT_ETIQUETES *ctx, TAULA_POLIGONS *t)
{
    std::string rel = std::string(ctx->poligons) + "P.rel";
    if (ObreTaulaDeREL(rel.c_str(), &t->taula, nullptr, 0) < 0) return false;
    if (t->taula.tipus != TAULA_BD_DBF || !t->taula.taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return false;
    }
    t->bd = static_cast<BASE_DADES_XP *>(t->taula.taula);
    // IdGrafic is a field index, and one past the fields means there is none; EscriuTaulaPunts
    // indexes Camp with it and relies on this check.
    if (t->bd->IdGrafic >= t->bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return false;
    }
    return true;
}

// "T.dbf": its description, widened for the last point number, and its records. `punts_poligon`
// gives the number of points of each polygon. False after a failure that stops the table; `falla`
// is set when a record could not be read or written.
bool EscriuTaulaPunts(CONTEXT_ETIQUETES *ctx, BASE_DADES_XP *font, const std::vector<uint32_t> &punts_poligon,
                      uint32_t n_punts, bool *falla)
{
    const CAMP_BD_XP &id = font->Camp[font->IdGrafic];
    // Option 1 copies the polygon table's whole structure; other values make a table with the
    // identifier field alone.
    BASE_DADES_XP *bd = ctx->opcio_taula == 1 ? CreaBDXPBuida(0) : CreaBDXP(1);
    if (!bd || (ctx->opcio_taula == 1 ? CopiaBDXP(bd, font) != 0 : CopiaCampBDXP(&bd->Camp[0], &id) != 0))
    {
        if (bd) AlliberaBDXP(bd);
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    bd->pf = nullptr;
    // From here the context owns the table. CreaPuntsEtiquetaPoligons releases it, and takes a
    // pointer that is not null as the sign that the point file was finished.
    ctx->taula_punts = bd;
    const uint32_t i_id = ctx->opcio_taula == 1 ? font->IdGrafic : 0;
    char text[32];
    // Points are numbered from 0, so the width needed is that of the count less one: 12345 points
    // end at 12344, and a field of 4 grows to 5. A wider field is left as it is.
    int xifres = snprintf(text, sizeof text, "%d", static_cast<int>(n_punts ? n_punts - 1 : 0));
    // The field is widened before the table exists; the fields after it move with it.
    if (static_cast<uint32_t>(xifres) > bd->Camp[i_id].BytesPerCamp)
    {
        bd->Camp[i_id].BytesPerCamp = static_cast<uint32_t>(xifres);
        bd->Camp[i_id].decimals = 0;
    }
    PreparaEstructuraDBF(bd);
    std::string nom = std::string(ctx->punts) + "T.dbf";
    CopiaCadenaLimitada(bd->ModeLectura, "w+b", sizeof bd->ModeLectura);
    if (!CreaNouFitxerDBF(bd, nom.c_str(), 0)) return false;
    // Opening again with "w+b" would empty the file just created.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return false;
    // Closes the table on the early returns. It is disarmed before the final close, which reports
    // its result and must not be followed by a second one.
    struct TANCA
    {
        BASE_DADES_XP *bd;
        ~TANCA()
        {
            if (bd) TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        }
    } tanca{bd};
    if (fseeko(bd->pf, static_cast<off_t>(bd->OffsetPrimerRegistre), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        return false;
    }
    const CAMP_BD_XP &nou_id = bd->Camp[i_id];
    // Starts as blanks, and the first byte of a DBF record is its deletion mark, where a blank
    // means a live record. The same buffer serves for all the records.
    std::vector<char> r(bd->BytesPerRegistre + 64, ' ');
    // A failed record does not stop the table: it is left out of the count, `falla` is set and the
    // next one is tried.
    auto escriu = [&](uint32_t punt) -> bool
    {
        char t[64];
        // Right-aligned with blanks: number 42 in a field of 5 becomes three blanks and 42. The
        // copy takes the field's width only, without the closing zero.
        snprintf(t, sizeof t, "%*" PRIu32, static_cast<int>(nou_id.BytesPerCamp), punt);
        memcpy(&r[nou_id.BytesAcumulats], t, nou_id.BytesPerCamp);
        if (fwrite(r.data(), 1, bd->BytesPerRegistre, bd->pf) == bd->BytesPerRegistre) return true;
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        // Where the next record goes does not depend on this one.
        fseeko(bd->pf, 0, SEEK_END);
        *falla = true;
        return false;
    };
    uint32_t escrits = 0;
    if (ctx->opcio_taula != 1)
    {
        for (uint32_t p = 0; p < n_punts; p++)
            if (escriu(p)) escrits++;
    }
    else
    {
        std::string dbf_font = font->NomFitxer;
        FITXER in;
        in.f = ObreFitxer(dbf_font.c_str(), "rb");
        if (!in.f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, dbf_font.c_str());
            return false;
        }
        uint32_t n_pol = static_cast<uint32_t>(punts_poligon.size());
        // Gives for each polygon where its records begin and how many there are; they are read
        // below as consecutive ones.
        INDEX_REGISTRES_ELEMENT *index =
            IndexaRegistresPerIdGrafic(in.f, n_pol, font->nregistres, font->OffsetPrimerRegistre,
                                       font->BytesPerRegistre, id.BytesAcumulats, id.BytesPerCamp);
        if (!index)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        std::vector<char> rf(font->BytesPerRegistre, ' ');
        uint32_t punt = 0;
        // Each point takes a copy of all the records of its polygon under its own number: a
        // polygon with 2 parts and 3 records gives 6. Numbers advance in the order in which the
        // points were written, and a polygon without records still uses up its numbers.
        for (uint32_t p = 0; p < n_pol; p++)
            for (uint32_t k = 0; k < punts_poligon[p]; k++, punt++)
                for (uint32_t j = 0; j < index[p].n; j++)
                {
                    // Calculated in 64 bits, as the offset in a large table can pass 4 GB.
                    uint64_t o = index[p].offset + static_cast<uint64_t>(j) * font->BytesPerRegistre;
                    if (fseeko(in.f, static_cast<off_t>(o), SEEK_SET) != 0 ||
                        fread(rf.data(), 1, rf.size(), in.f) != rf.size())
                    {
                        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, dbf_font.c_str());
                        *falla = true;
                        continue;
                    }
                    // Field by field: the widened identifier moves the fields after it.
                    r[0] = rf[0];
                    // Copying with the source's widths fits, because only the identifier, which is
                    // skipped here, was widened.
                    for (uint32_t c = 0; c < bd->ncamps; c++)
                        if (c != i_id)
                            memcpy(&r[bd->Camp[c].BytesAcumulats], &rf[font->Camp[c].BytesAcumulats],
                                   font->Camp[c].BytesPerCamp);
                    if (escriu(punt)) escrits++;
                }
        free(index);
    }
    // Brings out write errors that buffering has held back, before the count is stored.
    if (fflush(bd->pf) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        return false;
    }
    bd->nregistres = escrits;
    if (EscriuNRegistresDBF(bd) == 0) return false;
    // The records and the count are only sure once the table closes well.
    tanca.bd = nullptr;
    return TancaTaulaEscritaBDXP(bd, nom.c_str()) == 1;
}
} // namespace

// The polygon table is opened before any point is calculated, so a layer without a usable one is
// refused early. Returns 0 when everything was written and 1 otherwise, also when only some
// records of the table were lost.
uint32_t EscriuPuntsEtiquetaPoligons(CONTEXT_ETIQUETES *ctx)
{
    std::string pol = std::string(ctx->poligons) + ctx->tipus_poligons;
    std::string pnt = std::string(ctx->punts) + ctx->tipus_punts;
    FITXER fpol, fpnt, farc;
    // Both files are only read.
    fpol.f = ObreFitxer(pol.c_str(), "rb");
    if (!fpol.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, pol.c_str());
        return 1;
    }
    fpnt.f = ObreFitxer(pnt.c_str(), "w+b");
    if (!fpnt.f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, pnt.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap_pol{}, cap_arc{};
    if (LlegeixCapcaleraVectorV11(fpol.f, ctx->tipus_poligons, &cap_pol, pol.c_str())) return 1;
    DonaFitxerArcsDePoligons(ctx->arcs, pol.c_str());
    if (!ctx->arcs[0]) return 1;
    farc.f = ObreFitxer(ctx->arcs, "rb");
    if (!farc.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, ctx->arcs);
        return 1;
    }
    if (LlegeixCapcaleraVectorV11(farc.f, ".arc", &cap_arc, ctx->arcs)) return 1;
    TAULA_POLIGONS taula;
    if (!ObreTaulaPoligons(ctx, &taula)) return 1;

    const uint32_t n_pol = cap_pol.n_elements, n_arcs = cap_arc.n_elements;
    ctx->n_poligons = n_pol;
    std::vector<uint32_t> punts_poligon;
    try
    {
        punts_poligon.assign(n_pol, 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(farc.f, n_arcs, ctx->arcs, true);
    // Null is a failure only when there was something to read.
    if (!arcs && n_arcs) return 1;
    REGISTRE_POLIGON *poligons = LlegeixRegistresPoligons(fpol.f, n_pol, n_arcs, pol.c_str(), true);
    // Holds the buffers that LlegeixVertexsElement reuses from polygon to polygon and frees them
    // on every way out. It is set up before the polygon records are checked, so that the arcs are
    // freed if those fail.
    struct ALLIBERA
    {
        REGISTRE_ARC *a;
        REGISTRE_POLIGON *p;
        CONTEXT_ETIQUETES *c;
        INFO_ANELL *info = nullptr;
        uint32_t cap_v = 0, cap_a = 0;
        ~ALLIBERA()
        {
            free(a);
            free(p);
            AlliberaVertexsElement(&c->vertexs, &c->n_vertexs_anell, &c->n_anells, nullptr, &info, nullptr,
                                   &cap_v, &cap_a);
            free(c->limits);
            c->limits = nullptr;
            c->n_limits = 0;
            AlliberaTallsEtiqueta();
        }
    } allibera{arcs, poligons, ctx};
    if (!poligons && n_pol) return 1;

    // Minimum above maximum, so that the first point sets both.
    ctx->envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    CAPCALERA_VECTOR cap{};
    InicialitzaCapcaleraVector(&cap);
    CopiaCadenaLimitada(cap.tipus, "PNT", sizeof cap.tipus);
    // The header goes out first to hold its place; its count and extent are known only after the
    // loop, when it is written again. The universal point lies at half the layer's height.
    if (EscriuCapcaleraVector(fpnt.f, &cap) != 0 ||
        !EscriuPunt(fpnt.f, X_UNIVERSAL, (cap_pol.envolupant.MinY + cap_pol.envolupant.MaxY) * 0.5))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    uint32_t n_punts = 1;
    // A layer without polygons still gets its universal point, but has no entry to count it in.
    if (n_pol) punts_poligon[0] = 1;
    for (uint32_t p = 1; p < n_pol; p++)
    {
        if (LlegeixVertexsElement(&ctx->vertexs, &ctx->n_vertexs_anell, &ctx->n_anells, nullptr, nullptr,
                                  &allibera.info, nullptr, &allibera.cap_v, &allibera.cap_a, fpol.f, farc.f,
                                  arcs, n_arcs, nullptr, poligons, p, false, 0, pol.c_str()))
            return 1;
        if (ctx->n_anells == 0) return ErrorIntern(__LINE__, "etiquet2");
        uint64_t inici = 0;
        // Takes an outer ring with the holes after it as one part. Rings of 5, 4 and 6 vertices,
        // the second a hole, give a part from vertex 0 with 9 vertices in 2 rings and another from
        // vertex 9 with 6.
        for (uint32_t r = 0; r < ctx->n_anells;)
        {
            uint64_t v = inici;
            // Advances past skipped rings too, or the later ones would be read from the wrong
            // vertex.
            inici += ctx->n_vertexs_anell[r];
            // Rings before the first outer ring belong to no part.
            if (allibera.info[r].exterior != 1)
            {
                r++;
                continue;
            }
            uint32_t primer = r++;
            while (r < ctx->n_anells && allibera.info[r].exterior != 1)
                inici += ctx->n_vertexs_anell[r++];
            uint32_t n_vertexs = static_cast<uint32_t>(inici - v);
            ENVOLUPANT env;
            CalculaEnvolupantVertexs(ctx->vertexs + v, n_vertexs, &env);
            PUNT_2D punt;
            // The pointers are moved to the part's first vertex and first ring; `limits` is kept
            // in the context for the next part.
            if (CalculaPuntEtiqueta(&punt, ctx->vertexs + v, ctx->n_vertexs_anell + primer, r - primer,
                                    env.MinY, env.MaxY, &ctx->limits, &ctx->n_limits, ctx->tolerancia_2, p))
                return 1;
            if (!EscriuPunt(fpnt.f, punt.x, punt.y))
            {
                MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                return 1;
            }
            ctx->envolupant.MinX = std::min(ctx->envolupant.MinX, punt.x);
            ctx->envolupant.MaxX = std::max(ctx->envolupant.MaxX, punt.x);
            ctx->envolupant.MinY = std::min(ctx->envolupant.MinY, punt.y);
            ctx->envolupant.MaxY = std::max(ctx->envolupant.MaxY, punt.y);
            punts_poligon[p]++;
            n_punts++;
        }
    }
    cap.indicadors = 0x05;
    cap.envolupant = ctx->envolupant;
    cap.n_elements = n_punts;
    if (EscriuCapcaleraVector(fpnt.f, &cap) != 0 || fflush(fpnt.f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    bool falla = false;
    if (!EscriuTaulaPunts(ctx, taula.bd, punts_poligon, n_punts, &falla)) return 1;
    return falla ? 1 : 0;
}

uint32_t CreaPuntsEtiquetaPoligons(const char *punts, const char *poligons, uint32_t opcio_taula)
{
    if (!punts || !poligons) return 1;
    CONTEXT_ETIQUETES ctx;
    // Null pointers from the start let the clean-up release only what was really made.
    memset(&ctx, 0, sizeof ctx);
    ctx.opcio_taula = opcio_taula;
    ctx.tria_interval = 2;
    ctx.lloc_universal = 2;
    CopiaCamiSenseExtensio(ctx.poligons, sizeof ctx.poligons, poligons);
    CopiaCamiSenseExtensio(ctx.punts, sizeof ctx.punts, punts);
    ctx.tipus_poligons = ".pol";
    ctx.tipus_punts = ".pnt";
    std::string pol = std::string(ctx.poligons) + ".pol";
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, pol.c_str())) CopiaCadenaLimitada(absolut, pol.c_str(), sizeof absolut);
    if (LlegeixMetaDades(absolut, &ctx.metadades_poligons, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
    {
        // Released by hand here, as the object that does it is not yet in place.
        if (ctx.metadades_poligons) AlliberaMetaDades(ctx.metadades_poligons);
        return 1;
    }
    struct ALLIBERA
    {
        CONTEXT_ETIQUETES *c;
        ~ALLIBERA()
        {
            if (c->metadades_poligons) AlliberaMetaDades(c->metadades_poligons);
            if (c->taula_punts) AlliberaBDXP(c->taula_punts);
        }
    } allibera{&ctx};
    const char *unitats = ctx.metadades_poligons->SistRefHoritzontal.unitats;
    bool graus = SonUnitatsLongitudEquivalents(unitats, "\xB0");
    ctx.tolerancia = graus ? 8.997940382504015e-11f : 1e-5f;
    // A thousandth of the tolerance: 1e-8 for units other than degrees.
    ctx.tolerancia_2 = 0.001f * ctx.tolerancia;
    uint32_t r = EscriuPuntsEtiquetaPoligons(&ctx);
    // A failure with the table already described still goes on to the metadata, so the points
    // written get their record; `r` keeps the failure for the end.
    if (r && !ctx.taula_punts) return 1;

    METADADES_CAPA *md = DuplicaMetaDades(ctx.metadades_poligons, 0x2000000);
    if (!md) return 1;
    struct MD
    {
        METADADES_CAPA *md;
        ~MD() { AlliberaMetaDades(md); }
    } allibera_md{md};
    md->DescripcioGeneral.objects = 'T';
    // The copy of the polygon layer's record gets an identifier of its own.
    std::string trel = std::string(ctx.punts) + "T.rel";
    const char *id = CreaIdentificadorMD(trel.c_str());
    CopiaCadenaLimitada(md->FileIdentifier, id ? id : "", sizeof md->FileIdentifier);
    md->Ambit.EXTENT = ctx.envolupant;
    std::string linia =
        FormataMissatge(msg_general::Punts_etiqueta_poligons_s, DonaNomFitxerDeCami(pol.c_str()));
    std::string pnt = std::string(ctx.punts) + ".pnt";
    if (AfegeixLiniaTextIdioma(&md->DescripcioGeneral.AspectesTecnics.comment, linia.c_str(), "\r\n", 0) ||
        RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, pnt.c_str()))
        return 1;
    // The copied record still describes the polygons' table, which is released before the points'
    // table takes its place.
    AlliberaTaulaBD(&md->TaulaBD);
    InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, ctx.taula_punts, 0);
    // The record owns the table from here; without this the table would be released twice.
    ctx.taula_punts = nullptr;
    uint32_t d = DesaMetaDades(pnt.c_str(), md, nullptr, nullptr, 0);
    // Bits that only warn do not make the layer fail.
    if (d & ~DESA_MD_AVIS) return 1;
    return r;
}
