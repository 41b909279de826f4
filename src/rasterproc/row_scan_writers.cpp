/*
 * Writes the raster values gathered for vector objects back into a copy of the layer, as heights
 * or as a table field. EscriuValorsComAlcades reopens the source and gives binary points and arcs
 * to EscriuSeccioBinaria, which patches a file copy, and text vectors to EscriuVecAmbAlcades,
 * which writes a new file line by line. Both pair elements with ctx->objectes through a
 * forward-only walk, so entries must follow file order. EscriuCampValorsRaster instead adds a
 * field to the output table, reopens the table and fills its cells by graphic identifier. Failures
 * come back as 1.
 */
#include "rasterproc/row_scan_writers.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/table_handle_types.h"
#include "docrel/category_tables.h"
#include "docrel/doc_utilities.h"
#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/units.h"
#include "img/row_nodata.h"
#include "odbc/associated_tables.h"
#include "odbc/table_handle.h"
#include "rasterproc/row_scan_aliases.h"
#include "rasterproc/row_scan_samples.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "vector/graphic_element_records.h"
#include "vector/height_section.h"
#include "vector/layer_tables.h"
#include "vector/vec_ascii.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Relative comparison at float precision: the tolerance is about 3e-6 of the larger magnitude, so
// near 1000 two values match within about 0.003. Against zero only zero itself matches, and a NaN
// matches nothing.
bool IgualFloat(double a, double b)
{
    // An infinite operand would make the tolerance infinite too, and every finite number would
    // then equal it.
    if (std::isinf(a) || std::isinf(b)) return a == b;
    return std::fabs(a - b) <= 25 * FLT_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}

// A height without value: the missing height, and the raster no-value of a sample without data.
bool SenseAlcada(double z)
{
    return IgualFloat(z, ALCADA_SENSE_VALOR_TIRAFILA) || IgualFloat(z, ValorNoDadaRaster);
}

bool SenseValorRaster(double v)
{
    return IgualFloat(v, ValorNoDadaRaster);
}

// A null extension matches nothing, so a layer without one falls through to the other branches of
// the callers.
bool Extensio(const char *e, const char *f)
{
    return e && KxIgualsSenseCas1252(e, f);
}

// The result of this close is lost. It serves the early error returns; on the success path the
// writers release the pointer and check fclose themselves.
struct TANCA_FITXER
{
    void operator()(FILE *f) const
    {
        if (f) fclose(f);
    }
};
using FITXER = std::unique_ptr<FILE, TANCA_FITXER>;

// True means that the stream accepted the bytes; a full disk may show up only at the close.
bool Escriu(FILE *f, const void *p, size_t n)
{
    return fwrite(p, 1, n, f) == n;
}

// Stores the bit pattern low byte first whatever the byte order of the machine: 1.0 goes out as 00
// 00 00 00 00 00 F0 3F.
bool EscriuDouble(FILE *f, double v)
{
    uint64_t b;
    memcpy(&b, &v, 8);
    uint8_t o[8];
    for (int k = 0; k < 8; k++)
        o[k] = static_cast<uint8_t>(b >> (8 * k));
    return Escriu(f, o, 8);
}

// Same byte order as EscriuDouble, so 0x01020304 goes out as 04 03 02 01.
bool EscriuU32(FILE *f, uint32_t v)
{
    const uint8_t o[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    return Escriu(f, o, 4);
}

// The entries of the objects in file order: entry k belongs to element i when its reference is i.
struct RECORREGUT_ENTRADES
{
    const CONTEXT_TIRAFILA *ctx;
    uint32_t k = 0;
    const OBJECTE_TIRAFILA *De(int64_t referencia)
    {
        // Excluded entries would never match a requested reference and would block the walk, so
        // they are stepped over first.
        while (k < ctx->n_objectes && ctx->objectes[k].referencia == OBJECTE_TIRAFILA_EXCLOS)
            k++;
        // A match is consumed and the walk never goes back, so callers must ask in ascending
        // order. An entry whose reference is never asked for holds the cursor, and all later
        // requests then return null.
        if (k < ctx->n_objectes && ctx->objectes[k].referencia == referencia) return &ctx->objectes[k++];
        return nullptr;
    }
};

// Point samples keep a single value in the object, whatever v is. Other operations keep an array
// with one slot per vertex, and the caller must keep v below the vertex count.
double ValorVertex(const CONTEXT_TIRAFILA *ctx, const OBJECTE_TIRAFILA *o, uint32_t v)
{
    if (ctx->operacio == TIRAFILA_MOSTRES_PUNTS) return o->valor;
    const double *s = SlotsVertexsTiraFila(ctx, o);
    return s ? s[v] : ALCADA_SENSE_VALOR_TIRAFILA;
}

// The heights of a binary point or arc copy. 0, or 1 after a message.
int EscriuSeccioBinaria(CONTEXT_TIRAFILA *ctx, FILE *font, const std::string &nom_copia, bool punts)
{
    // Opened for update without truncating: the caller has already copied the source here, and
    // only the height section and perhaps the header are rewritten.
    FITXER copia(ObreFitxer(nom_copia.c_str(), "r+b"));
    if (!copia)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_copia.c_str());
        return 1;
    }
    CAPCALERA_VECTOR c;
    if (LlegeixCapcaleraVector(font, punts ? ".pnt" : ".arc", &c))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return 1;
    }
    const uint32_t n = c.n_elements;
    const bool amb_alcades = (c.indicadors & INDICADOR_SECCIO_3D) != 0;
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> arcs(nullptr, free);
    if (!punts)
    {
        // The arc records are needed for the vertex counts and for locating the height section. A
        // null result is accepted when the layer has no arcs.
        arcs.reset(LlegeixRegistresArcs(font, n, nom_copia.c_str(), true));
        if (!arcs && n) return 1;
    }
    std::unique_ptr<REGISTRE_3D, decltype(&free)> font_3d(nullptr, free);
    if (amb_alcades)
    {
        // The source's own heights are read so that elements or vertices without a raster value
        // can keep them.
        font_3d.reset(punts ? LlegeixRegistres3DPunts(font, n, nullptr, nullptr)
                            : LlegeixRegistres3DArcs(font, arcs.get(), n, nullptr, nullptr));
        if (!font_3d) return 1;
    }
    if ((punts ? SituaSeccio3DPunts(copia.get(), n) : PosicionaSeccio3DArcs(copia.get(), arcs.get(), n)) != 0)
        return 1;
    const int64_t s = ftello(copia.get());
    // Room for the section header (16 zero bytes and two doubles, 32 in all) and for 24 bytes per
    // element. With s = 1000 and 10 elements the heights begin at 1000 + 32 + 240 = 1272.
    const uint64_t inici_alcades = static_cast<uint64_t>(s) + 32 + 24ull * n;
    // Height offsets are stored in 32 bits, so a section starting beyond that range is refused
    // before anything is written.
    if (s < 0 || inici_alcades > UINT32_MAX || fseeko(copia.get(), static_cast<off_t>(inici_alcades), SEEK_SET))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    // The records precede the heights in the file, but their extremes and offsets are known only
    // once the heights are written. They wait here and are written in a second pass.
    std::vector<REGISTRE_3D> registres(n);
    // The ends start crossed so that the first height replaces both.
    double rang[2] = {VALOR_SENSE_VALOR_TIRAFILA, -VALOR_SENSE_VALOR_TIRAFILA};
    // Tracks the write position of the copy by count, without asking the file. Each write of
    // heights below must advance it by exactly the bytes written, or later records point to the
    // wrong place.
    uint64_t offset = inici_alcades;
    RECORREGUT_ENTRADES entrades{ctx};
    auto Error40 = [&]()
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_copia.c_str());
        return 1;
    };
    for (uint32_t i = 0; i < n; i++)
    {
        REGISTRE_3D &r = registres[i];
        // Default record of an element without heights; it stays as it is when neither the raster
        // nor the source gives one.
        r = {0, 0, 0, OFFSET_Z_SENSE_VALORS};
        // A point has one vertex; an arc takes its count from its own record.
        const uint32_t nv = punts ? 1 : arcs.get()[i].n_vertexs;
        const OBJECTE_TIRAFILA *o = entrades.De(i);
        const REGISTRE_3D *rf = amb_alcades ? &font_3d.get()[i] : nullptr;
        std::vector<double> z;
        // An entry that touched no cells is treated like a missing entry, and the element falls
        // back to the source's heights.
        if (o && o->n_celles)
        {
            bool algun = false;
            for (uint32_t v = 0; v < nv; v++)
            {
                double h = ValorVertex(ctx, o, v);
                if (SenseAlcada(h))
                {
                    // The raster's no-value is turned into the missing height here, so that the
                    // file holds a single mark. The source height of the same vertex then replaces
                    // it if there is one.
                    h = ALCADA_SENSE_VALOR_TIRAFILA;
                    if (rf && rf->codi_nz != 0 && rf->offset_z != OFFSET_Z_SENSE_VALORS)
                        h = DonaZVertexElement(font, v, nv, rf, 0);
                }
                algun = algun || !SenseAlcada(h);
                z.push_back(h);
            }
            // With no raster height and no source section there is nothing worth storing, and the
            // element keeps its default record.
            if (!rf && !algun) z.clear();
        }
        else if (rf && rf->offset_z != OFFSET_Z_SENSE_VALORS && rf->codi_nz != 0)
        {
            // Copied as it stands from the source.
            r = *rf;
            // Extremes and code remain valid for the copied heights, but the position does not,
            // since the heights are packed anew in this section.
            r.offset_z = static_cast<uint32_t>(offset);
            if (fseeko(font, rf->offset_z, SEEK_SET))
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                return 1;
            }
            // The result is the number of 8-byte heights copied, or negative on failure; the
            // offset grows by that number times 8.
            const int64_t k = CopiaValorsZElement(copia.get(), font, nv, rf);
            if (k < 0) return Error40();
            offset += 8ull * static_cast<uint64_t>(k);
            if (offset > UINT32_MAX) return Error40();
            if (r.z_min < rang[0]) rang[0] = r.z_min;
            if (r.z_max > rang[1]) rang[1] = r.z_max;
            continue;
        }
        if (z.empty()) continue;
        // The cast cannot lose bits: the offset was checked against 32 bits at the start and after
        // each element that wrote heights.
        r = {VALOR_SENSE_VALOR_TIRAFILA, -VALOR_SENSE_VALOR_TIRAFILA, 1, static_cast<uint32_t>(offset)};
        for (double h : z)
        {
            if (!EscriuDouble(copia.get(), h)) return Error40();
            // A missing height is still written, to keep the heights aligned with the vertices,
            // but it must not enter the extremes.
            if (SenseAlcada(h)) continue;
            if (h < r.z_min) r.z_min = h;
            if (h > r.z_max) r.z_max = h;
        }
        // Still crossed means that all the heights were missing; 0 and 0 are stored instead of the
        // starting values.
        if (r.z_min > r.z_max) r.z_min = r.z_max = 0;
        offset += 8ull * z.size();
        if (offset > UINT32_MAX) return Error40();
        if (r.z_min < rang[0]) rang[0] = r.z_min;
        if (r.z_max > rang[1]) rang[1] = r.z_max;
    }
    // Second pass: back to the start of the section to fill the space reserved for its header and
    // records.
    bool ok = fseeko(copia.get(), s, SEEK_SET) == 0;
    const uint8_t zeros[16] = {};
    ok = ok && Escriu(copia.get(), zeros, 16) && EscriuDouble(copia.get(), rang[0]) && EscriuDouble(copia.get(), rang[1]);
    for (uint32_t i = 0; ok && i < n; i++)
    {
        const REGISTRE_3D &r = registres[i];
        // Two doubles and two 32-bit numbers make the 24 bytes reserved per element; a change here
        // must also change the computation of inici_alcades.
        ok = EscriuDouble(copia.get(), r.z_min) && EscriuDouble(copia.get(), r.z_max) &&
             EscriuU32(copia.get(), static_cast<uint32_t>(r.codi_nz)) && EscriuU32(copia.get(), r.offset_z);
    }
    // The header announces the section only after it has been written completely. A source that
    // had heights already carries the flag in the copy.
    if (ok && !amb_alcades)
    {
        c.indicadors |= INDICADOR_SECCIO_3D;
        ok = EscriuCapcaleraVector(copia.get(), &c) == 0;
    }
    FILE *f = copia.release();
    // The close comes first in the expression so that it happens even after a failed write, and
    // its own failure counts as well.
    ok = (fclose(f) == 0) && ok;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    return 0;
}

// Drops any mix of line ends, so that the writer can add its own CR LF once. Null gives an empty
// text.
std::string SenseFinal(const char *l)
{
    std::string s(l ? l : "");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The third column of a text vector copy. 0, or 1 after a message.
int EscriuVecAmbAlcades(CONTEXT_TIRAFILA *ctx, FILE *font, const std::string &nom_font, const std::string &nom_sortida,
                        double factor)
{
    FITXER sortida(ObreFitxer(nom_sortida.c_str(), "w+b"));
    if (!sortida)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_sortida.c_str());
        return 1;
    }
    // Read as a signed number: -1 asks for the number of decimals found in the source file.
    int decimals = static_cast<int32_t>(ctx->opcio_usuari);
    if (decimals == -1)
    {
        rewind(font);
        kxvec::LINIA capcalera;
        // The first line is consumed beforehand, so the decimals are looked for from the second
        // line on.
        if (capcalera.Llegeix(font)) decimals = DonaDecimalsVec(font);
        if (decimals == -1)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_font.c_str());
            return 1;
        }
    }
    // Looking for the decimals may have moved the file, and the copy must begin with the first
    // element.
    if (fseeko(font, 0, SEEK_SET)) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_font.c_str());
    // Tells whether the source lines already have a third column, which is then replaced instead
    // of appended.
    const bool font_3d = EsVector3D(nom_font.c_str(), false) == 1;
    RECORREGUT_ENTRADES entrades{ctx};
    kxvec::LINIA linia;
    std::string text;
    auto Posa = [&](const std::string &t) { return Escriu(sortida.get(), t.data(), t.size()); };
    auto Error40 = [&]()
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_sortida.c_str());
        return 1;
    };
    for (;;)
    {
        // In a text layer an element's reference is the byte position of its header line, not its
        // ordinal as in the binary files. It must be taken before the line is read.
        const int64_t posicio = ftello(font);
        if (posicio < 0 || !linia.Llegeix(font))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_font.c_str());
            return 1;
        }
        const std::string capcalera = SenseFinal(linia.text);
        // The header parser gets a writable copy, so the line goes to the output as it was read.
        std::vector<char> copia(capcalera.begin(), capcalera.end());
        copia.push_back('\0');
        const uint32_t n = LlegeixCapcaleraElementVec(copia.data(), false);
        // A header announcing no vertices ends the file; the closing line is written anew and
        // nothing after it is copied.
        if (n == 0)
        {
            if (!Posa("0 0\r\n")) return Error40();
            break;
        }
        if (!Posa(capcalera + "\r\n")) return Error40();
        const OBJECTE_TIRAFILA *o = entrades.De(posicio);
        // Elements without usable values are still copied, with all their heights treated as
        // missing.
        const bool amb_valors = o && o->n_celles;
        for (uint32_t v = 0; v < n; v++)
        {
            if (!linia.Llegeix(font))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_font.c_str());
                return 1;
            }
            const std::string l = SenseFinal(linia.text);
            const double z = amb_valors ? ValorVertex(ctx, o, v) : ALCADA_SENSE_VALOR_TIRAFILA;
            char numero[64];
            // The factor scales only the printed number. The tests for a missing height below use
            // the unscaled z, and the text made here for such a height is not used.
            snprintf(numero, sizeof numero, "%.*f", decimals, factor * z);
            // In a source without heights each vertex line gains a third column, with NODATA where
            // there is no value. In a source with heights a vertex without a value keeps its line
            // untouched.
            if (!font_3d)
                text = l + " " + (SenseAlcada(z) ? std::string("NODATA") : std::string(numero));
            else if (SenseAlcada(z))
                text = l;
            else
            {
                // Each buffer can hold the whole line, so no word overflows it. Only the first two
                // columns survive, followed by the new height.
                std::vector<char> x(l.size() + 1), y(l.size() + 1);
                if (sscanf(l.c_str(), "%s %s", x.data(), y.data()) != 2)
                {
                    MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_font.c_str());
                    return 1;
                }
                text = std::string(x.data()) + " " + y.data() + " " + numero;
            }
            if (!Posa(text + "\r\n")) return Error40();
        }
    }
    FILE *f = sortida.release();
    if (fclose(f) != 0) return Error40();
    return 0;
}
} // namespace

// With alcades at 0 a binary layer is just copied and a text layer gets no output here. On success
// the source is closed and its pointer cleared; if the writing fails it stays open in ctx.
int EscriuValorsComAlcades(CONTEXT_TIRAFILA *ctx, int32_t alcades)
{
    const DOC_RASTER *d = ctx->doc_raster;
    double factor = 1;
    // The factor takes the raster's value units to its horizontal units. It stays 1 without a
    // raster document, or when those units are degrees, which no length converts to.
    if (alcades && d && !SonUnitatsEquivalents(d->ref_units, "deg"))
        DonaFactorUnitatsLongitud(d->value_units, &factor, d->ref_units);
    const std::string nom = std::string(ctx->nom_capa) + ctx->extensio_capa;
    const std::string sortida = std::string(ctx->nom_sortida) + ctx->extensio_sortida;
    // The source is opened afresh for reading. The pointer is overwritten at once with the new
    // result, so no closed handle remains in ctx even if the opening fails.
    if (ctx->f_capa) fclose(ctx->f_capa);
    ctx->f_capa = ObreFitxer(nom.c_str(), "rb");
    if (!ctx->f_capa)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return 1;
    }
    int r = 0;
    const bool punts = Extensio(ctx->extensio_capa, ".pnt"), arcs = Extensio(ctx->extensio_capa, ".arc");
    if (punts || arcs)
    {
        // The full copy must exist before the section is written, because EscriuSeccioBinaria
        // opens it for update.
        if (CopiaFitxer(nom.c_str(), sortida.c_str(), 1) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, sortida.c_str());
            r = 1;
        }
        else if (alcades)
            r = EscriuSeccioBinaria(ctx, ctx->f_capa, sortida, punts);
    }
    else if (alcades)
        r = EscriuVecAmbAlcades(ctx, ctx->f_capa, nom, sortida, factor);
    if (r == 0)
    {
        fclose(ctx->f_capa);
        ctx->f_capa = nullptr;
    }
    return r;
}

namespace
{
// Hangs a table of the raster's categories from the new field in the output table's metadata.
// The field and its values stay written whatever happens here.
int DocumentaCategoriesCamp(const CONTEXT_TIRAFILA *ctx, const std::string &taula, const std::string &nom_camp,
                            bool flag_numeric, double flag)
{
    const DOC_RASTER *d = ctx->doc_raster;
    // Swaps a four-character extension, as in "a.dbf" to "a.rel"; the name must be at least that
    // long.
    const std::string rel = taula.substr(0, taula.size() - 4) + ".rel";
    METADADES_CAPA *md = nullptr;
    const uint32_t lectura = LlegeixMetaDades(rel.c_str(), &md, nullptr, 0);
    // Releases the metadata on every return. The table and field pointers taken below belong to it
    // and must not outlive it.
    std::unique_ptr<METADADES_CAPA, void (*)(METADADES_CAPA *)> propietari(md, [](METADADES_CAPA *m)
                                                                           { if (m) AlliberaMetaDades(m); });
    if (!md || (lectura & MD_LLEGIDA_NO_USABLE) || md->TaulaBD.tipus != TAULA_BD_DBF || !md->TaulaBD.taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    auto *bd = static_cast<BASE_DADES_XP *>(md->TaulaBD.taula);
    CAMP_BD_XP *camp = nullptr;
    // The exact name is searched because the caller passes it as it ended up after being made
    // unique.
    for (uint32_t k = 0; k < bd->ncamps && !camp; k++)
        if (nom_camp == bd->Camp[k].NomCamp) camp = &bd->Camp[k];
    if (!camp)
    {
        MostraErrorMissatge(msg_general::Camp_s_no_trobat_PRINCIPAL, nom_camp.c_str());
        return 1;
    }
    const std::string cami = std::string(ctx->nom_sortida) + ".dbf";
    TAULA_BD categories{};
    // The table is named after the output layer and is created under the no-overwrite option.
    if (CreaTaulaCategoriesMD(&categories, cami.c_str(), d->value_units, d->categories,
                              static_cast<uint32_t>(d->legend_cats), nullptr, flag_numeric, flag,
                              TAULA_CATEGORIES_NO_SOBREESCRIU, 1, &md->TaulaBD, nullptr) != 0)
        return 1;
    // The new table is released here only if it could not be hung from the field.
    if (AfegeixTaulaAssociadaCamp(&categories, 0, camp, nullptr, nullptr) != 0)
    {
        AlliberaTaulaBD(&categories);
        return 1;
    }
    // A warning alone leaves the record written; every other failure is told, not all of them are
    // reported by the writer itself.
    if ((DesaMetaDades(rel.c_str(), md, nullptr, nullptr, 0) & ~static_cast<uint32_t>(DESA_MD_AVIS)) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, rel.c_str());
        return 1;
    }
    return 0;
}
} // namespace

int EscriuCampValorsRaster(CONTEXT_TIRAFILA *ctx)
{
    // Only point layers are handled; the check comes before any table is touched.
    if (!Extensio(ctx->extensio_capa, ".pnt"))
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    const DOC_RASTER *d = ctx->doc_raster;
    const bool flag_numeric = d->flag_defined != 0;
    const double flag = flag_numeric ? atof(d->flag_value) : ValorNoDadaRaster;
    // With categories and a numeric no-data flag, missing values become that flag, in ctx itself.
    // With a flag of 255 the cell then shows 255 instead of blanks, and the value also counts for
    // the field width.
    if (flag_numeric && d->legend_cats > 0)
        for (uint32_t i = 0; i < ctx->n_objectes; i++)
            if (SenseValorRaster(ctx->objectes[i].valor)) ctx->objectes[i].valor = flag;
    // Either seven decimals or none. The cell writing below relies on this pair: its non-zero
    // branch formats with a fixed 7.
    const int decimals = (d->type_code == 4 || d->type_code == -4 || (ctx->flags & (TF_20000 | TF_40000))) ? 7 : 0;
    double minim = HUGE_VAL, maxim = -HUGE_VAL;
    for (uint32_t i = 0; i < ctx->n_objectes; i++)
    {
        const OBJECTE_TIRAFILA &o = ctx->objectes[i];
        // Only values that may be printed count for the width; missing ones are written as blanks.
        if (o.referencia == OBJECTE_TIRAFILA_EXCLOS || SenseValorRaster(o.valor)) continue;
        minim = std::fmin(minim, o.valor);
        maxim = std::fmax(maxim, o.valor);
    }
    // Still crossed when no object has a value; a 0 to 0 range then gives the width.
    if (minim > maxim) minim = maxim = 0;
    const int amplada = DonaAmpladaCampDocRaster(d, minim, maxim, decimals);

    const std::string taula = std::string(ctx->nom_sortida) + DonaNomTaulaCapa(ctx->extensio_sortida);
    BASE_DADES_XP *bd = ObreDBFAmbREL(taula.c_str());
    if (!bd) return 1;
    CAMP_BD_XP camp;
    InicialitzaCampBDXP(&camp);
    std::string descripcio = DonaTextMissatge(msg_general::T_Valor);
    // Units are added only for a raster without categories, and only if they are not all spaces:
    // strspn equals the length just for a blank text.
    if (d->legend_cats == 0 && d->value_units[0] && strspn(d->value_units, " ") != strlen(d->value_units))
        descripcio += std::string(" (") + d->value_units + ")";
    {
        // The description is a table text: in the tables' character set.
        std::vector<char> t(descripcio.begin(), descripcio.end());
        t.push_back('\0');
        TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF].text(t.data());
        descripcio = t.data();
    }
    AssignaCampBDXP(&camp, "ATR_RAS", descripcio.c_str(), 'N', static_cast<uint32_t>(amplada),
                    static_cast<uint8_t>(decimals), 1);
    // May change the name held in camp if the table already uses it, so the final name is read
    // from camp further down.
    const int unic = FesUnicNomCamp(&camp, bd, 1, 0);
    // This description predates the new field, so it is released before the file changes and the
    // table is opened again afterwards.
    AlliberaBDXPAmbAssociades(bd);
    if (unic == 2 || !CreaCamp(taula.c_str(), 1, DESPRES_DARRER_CAMP, &camp, 0, 0, 1, 0, 0))
    {
        AlliberaCampBDXP(&camp);
        return 1;
    }
    // Copied before camp is released; it is the key for finding the field in the reopened table.
    const std::string nom_camp = camp.NomCamp;
    AlliberaCampBDXP(&camp);

    bd = ObreDBFAmbREL(taula.c_str());
    if (!bd) return 1;
    // The mode must be set before ObreFitxerBDXP opens the file, as cells will be written.
    strcpy(bd->ModeLectura, "r+b");
    int r = 0;
    INDEX_REGISTRES_ELEMENT *index = nullptr;
    // The field count stands for "not found", since valid positions are below it.
    uint32_t n_camp = bd->ncamps;
    for (uint32_t k = 0; k < bd->ncamps; k++)
        if (nom_camp == bd->Camp[k].NomCamp) n_camp = k;
    // The order matters: the file is opened only once both the new field and the graphic
    // identifier field are known to exist.
    if (n_camp == bd->ncamps || bd->IdGrafic >= bd->ncamps || ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, taula.c_str());
        r = 1;
    }
    else
    {
        const CAMP_BD_XP &id = bd->Camp[bd->IdGrafic];
        // Either way the index gives, for each graphic identifier, the offset of its first record
        // and how many records it has; only the place the table is read from differs.
        index = bd->ModeAcces == 1
                    ? IndexaRegistresPerIdGraficMemoria(bd->FitxerMemoria, ctx->n_objectes_fitxer, bd->nregistres,
                                                        bd->OffsetPrimerRegistre, bd->BytesPerRegistre,
                                                        id.BytesAcumulats, id.BytesPerCamp)
                    : IndexaRegistresPerIdGrafic(bd->pf, ctx->n_objectes_fitxer, bd->nregistres,
                                                 bd->OffsetPrimerRegistre, bd->BytesPerRegistre, id.BytesAcumulats,
                                                 id.BytesPerCamp);
        // A null index is no failure for a layer without objects: the range test in the loop then
        // skips every entry, and the index is not touched.
        if (!index && ctx->n_objectes_fitxer) r = 1;
    }
    std::vector<char> text(static_cast<size_t>(amplada) + 64);
    for (uint32_t i = 0; r == 0 && i < ctx->n_objectes; i++)
    {
        const OBJECTE_TIRAFILA &o = ctx->objectes[i];
        // The reference is used directly as a position in the index, so anything outside it is
        // skipped.
        if (o.referencia == OBJECTE_TIRAFILA_EXCLOS || o.referencia < 0 ||
            static_cast<uint64_t>(o.referencia) >= ctx->n_objectes_fitxer)
            continue;
        // A missing value is blank over the whole width of the field.
        if (SenseValorRaster(o.valor))
            snprintf(text.data(), text.size(), "%*s", amplada, "");
        else if (decimals == 0)
            snprintf(text.data(), text.size(), "%*.0f", amplada, o.valor);
        else
            FormataDoubleAmpladaDecimals(text.data(), amplada, 7, o.valor);
        const INDEX_REGISTRES_ELEMENT &e = index[o.referencia];
        // The object has no record in the table, so there is no cell to write.
        if (e.n == 0) continue;
        // From byte offset to record number: with a first record at 97, records of 50 bytes and an
        // offset of 247, (247 - 97) / 50 = 3.
        const uint32_t primer = (e.offset - bd->OffsetPrimerRegistre) / bd->BytesPerRegistre;
        // All records of the object get the same value. They are taken as consecutive from the
        // first one.
        for (uint32_t k = 0; k < e.n && r == 0; k++)
        {
            // Each write gets its own copy, so the formatted text stays intact for the object's
            // next record.
            std::vector<char> cella(text.begin(), text.end());
            if (!EscriuCellaDBFObrintFitxer(bd, n_camp, primer + k, cella.data())) r = 1;
        }
    }
    free(index);
    // The cells written are only sure once the table closes well.
    if (r != 0)
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    else if (TancaTaulaEscritaBDXP(bd, taula.c_str()) != 1)
        r = 1;
    AlliberaBDXPAmbAssociades(bd);
    // Only a kernel that keeps cell values (no blending) leaves them as the raster's classes.
    if (r == 0 && d->legend_cats > 0 && (ctx->flags & (TF_10000 | TF_80000)))
        r = DocumentaCategoriesCamp(ctx, taula, nom_camp, flag_numeric, flag);
    return r;
}
