// Index: the shapefile's attribute table copied after the topological fields (CreaTaulaPunts...);
// the point conversion; the entry that dispatches by shape type; the style import.
#include "shp/shapefile_import.h"
#include "general/internal_error.h"
#include "shp/shapefile_import_internal.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_stream_blocks.h"
#include "docrel/process_registration.h"
#include "docrel/sld_import.h"
#include "general/charsets.h"
#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "rel/rel_table_open.h"
#include "rel/table_rel1.h"
#include "shp/shapefile_prj.h"
#include "shp/selection_records.h"
#include "topo/shapefile_line_arcs.h"
#include "vector/height_section.h"
#include "vector/layer_replacement.h"
#include "vector/layer_tables.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "vector/shapefile_hooks.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
const char MODUL[] = "include\\shp\\shptop2.cpp";
} // namespace

namespace shp_importacio
{

// ---- The attribute table

// A new table whose first `n_topologics` fields the caller fills, followed by every field of the
// source (names made unique, hidden ones visible, 'F' written as 'N').
BASE_DADES_XP *CreaEstructuraTaula(const BASE_DADES_XP *font, uint32_t n_topologics,
                                   uint32_t (*crea)(BASE_DADES_XP *, void *), void *dades, bool extra)
{
    // Room for all the fields at once: 4 topological ones, 10 of the source and the extra one make
    // 15.
    BASE_DADES_XP *bd = CreaBDXP(n_topologics + font->ncamps + (extra ? 1 : 0));
    if (!bd)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // The callback must make exactly the announced number of fields, because the source's fields
    // are placed from index `n_topologics` on.
    if (crea(bd, dades) != n_topologics)
    {
        ErrorIntern(__LINE__, MODUL);
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return nullptr;
    }
    // Only the fields made so far count when names are made unique.
    uint32_t n_total = bd->ncamps;
    bd->ncamps = n_topologics;
    for (uint32_t i = 0; i < font->ncamps; i++)
    {
        CAMP_BD_XP *c = &bd->Camp[n_topologics + i];
        // The new field is not yet counted in `ncamps`, so its name is checked against those
        // before it and not against itself.
        if (CopiaCampBDXP(c, &font->Camp[i]) != 0 || FesUnicNomCamp(c, bd, 0, 0) == 2)
        {
            // The full count goes back before the release, so that the table is handed over with
            // the size it was created with.
            bd->ncamps = n_total;
            MostraSenseMemoria();
            TancaIAlliberaBDXP(bd, nullptr, 0);
            return nullptr;
        }
        if (c->visible == 0) c->visible = 1;
        if (c->TipusCamp == 'F') c->TipusCamp = 'N';
        bd->ncamps++;
    }
    if (extra)
    {
        // The polygon number kept in a field of its own, a copy of the graphic identifier's.
        CAMP_BD_XP *c = &bd->Camp[bd->ncamps];
        if (CopiaCampBDXP(c, &bd->Camp[bd->IdGrafic]) != 0 || FesUnicNomCamp(c, bd, 0, 0) == 2)
        {
            bd->ncamps = n_total;
            MostraSenseMemoria();
            TancaIAlliberaBDXP(bd, nullptr, 0);
            return nullptr;
        }
        // The copy keeps the identifier's width and decimals but drops its topological type, so it
        // is an ordinary field and not a second identifier.
        c->TipusCampGeoTopo = 0;
        c->visible = 1;
        bd->ncamps++;
    }
    bd->ncamps = n_total;
    // Offsets and record length from the widths.
    uint32_t offset = 1;
    // Offsets start at 1 because the first byte of a DBF record is its deletion mark. Widths 10, 5
    // and 8 give offsets 1, 11 and 16 and a record of 24 bytes.
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        bd->Camp[i].BytesAcumulats = offset;
        offset += bd->Camp[i].BytesPerCamp;
    }
    bd->BytesPerRegistre = offset;
    return bd;
}

// First step of a table: it sets the source name, the source table and its code page, which
// CopiaCampsFont later needs for the text fields. False leaves `t.font` null.
bool ObreFont(TAULA_SHAPEFILE &t, const char *shapefile)
{
    t.nom_font = std::string(shapefile) + ".dbf";
    t.font = ObreDBF(t.nom_font.c_str(), OBRE_DBF_SENSE_REL);
    if (!t.font) return false;
    t.pagina_font = DonaPaginaCodisDBF(t.font->JocCaracters, 0);
    return true;
}

// Needs `t.font` from ObreFont and `t.bd` from CreaEstructuraTaula. It creates the new file, opens
// both tables and leaves each at its first record with a record buffer ready, so that the rows can
// then be read and written straight through.
bool ComencaTaulaShapefile(TAULA_SHAPEFILE &t, const char *base, const char *sufix)
{
    t.registre_font = static_cast<char *>(malloc(static_cast<size_t>(t.font->BytesPerRegistre) + 1));
    if (!t.registre_font)
    {
        MostraSenseMemoria();
        return false;
    }
    t.nom = std::string(base) + sufix + ".dbf";
    t.rel = std::string(base) + sufix + ".rel";
    CopiaCadenaLimitada(t.bd->ModeLectura, "wb", sizeof t.bd->ModeLectura);
    if (!CreaNouFitxerDBF(t.bd, t.nom.c_str(), g_ModeInteraccio == 1)) return false;
    // The mode changes between creating and reopening: "wb" again would truncate the file and lose
    // the header just written.
    CopiaCadenaLimitada(t.bd->ModeLectura, "r+b", sizeof t.bd->ModeLectura);
    t.bd->ModeAcces = 0;
    if (ObreFitxerBDXP(t.bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return false;
    t.font->ModeAcces = 0;
    CopiaCadenaLimitada(t.font->ModeLectura, "rb", sizeof t.font->ModeLectura);
    if (ObreFitxerBDXP(t.font, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return false;
    t.obert = true;
    // From here on LlegeixFontFinsA reads without seeking, so both files must stand at their first
    // record.
    if (fseeko(t.bd->pf, t.bd->OffsetPrimerRegistre, SEEK_SET) != 0 ||
        fseeko(t.font->pf, t.font->OffsetPrimerRegistre, SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t.nom_font.c_str());
        return false;
    }
    t.registre = static_cast<char *>(malloc(static_cast<size_t>(t.bd->BytesPerRegistre) + 1));
    if (!t.registre)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// Reads source records forward up to record `shape` included. A shape past the table's records
// leaves the last one read (or blanks) in the buffer.
bool LlegeixFontFinsA(TAULA_SHAPEFILE &t, uint32_t shape)
{
    // `llegits` is the number of records read, so the buffer holds record `llegits` - 1. With 3
    // read, asking for shape 5 reads records 3, 4 and 5 and leaves 6; asking for 5 again reads
    // nothing. There is no way back, which is why shapes must come in ascending order.
    while (t.llegits <= shape && t.llegits < t.font->nregistres)
    {
        if (fread(t.registre_font, 1, t.font->BytesPerRegistre, t.font->pf) != t.font->BytesPerRegistre)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t.nom_font.c_str());
            return false;
        }
        t.llegits++;
    }
    // Nothing was ever read, as with a table without records: blanks make every copied field
    // empty.
    if (t.llegits == 0) memset(t.registre_font, ' ', t.font->BytesPerRegistre);
    return true;
}

// The source fields into the new record from field `primer` on, cut to what fits.
void CopiaCampsFont(TAULA_SHAPEFILE &t, uint32_t primer)
{
    if (t.font->ncamps == 0 || primer >= t.bd->ncamps) return;
    uint32_t cap = t.bd->BytesPerRegistre;
    uint32_t desti = t.bd->Camp[primer].BytesAcumulats;
    // The source fields keep their widths and order, so one block copy places them all; the + 1
    // skips the source's deletion mark. A source record of 24 bytes behind one identifier of width
    // 10 gives a new record of 34: 23 bytes go to offset 11, exactly up to the end.
    uint32_t n = std::min(t.font->BytesPerRegistre - 1, cap - desti);
    memcpy(t.registre + desti, t.registre_font + 1, n);
    for (uint32_t i = 0; i < t.font->ncamps; i++)
    {
        const CAMP_BD_XP &f = t.font->Camp[i];
        const CAMP_BD_XP &d = t.bd->Camp[primer + i];
        // A field that would pass the end of the record ends the loop, as do those after it, since
        // offsets only grow.
        if (d.BytesAcumulats + d.BytesPerCamp > cap) break;
        char *cella = t.registre + d.BytesAcumulats;
        std::string valor(cella, d.BytesPerCamp);
        if (f.TipusCamp == 'F')
        {
            // An empty number stays empty; strtod would turn it into 0.
            if (valor.find_first_not_of(' ') == std::string::npos) continue;
            double x = strtod(valor.c_str(), nullptr);
            // Room for the widest field a table holds: the text fills the field's width.
            char text[512];
            // An 'F' field may hold an exponent, but the new field is an 'N' with plain decimals:
            // "1.5E+01" in width 10 with 3 decimals becomes "    15.000". A text wider than the
            // field is not written, and the copied bytes stay.
            int w = snprintf(text, sizeof text, "%*.*f", static_cast<int>(d.BytesPerCamp),
                             static_cast<int>(d.decimals), x);
            if (w > 0 && static_cast<uint32_t>(w) <= d.BytesPerCamp && static_cast<size_t>(w) < sizeof text)
                memcpy(cella, text, static_cast<size_t>(w));
        }
        else if (f.TipusCamp == 'C')
        {
            std::string text = valor;
            // Two steps: text in the OEM page is first brought to the internal character set, then
            // all text goes from the internal set to that of the DBF. The work is done on a copy,
            // and no more than the field's width is written back.
            if (t.pagina_font == PAGINA_CODIS_OEM)
                TaulaConversioJocCaracters[CONV_JC_DBF_A_INTERN_PAGINA].text_pagina(text.data(),
                                                                                    t.pagina_font);
            TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF].text(text.data());
            memcpy(cella, text.data(), std::min<size_t>(text.size(), d.BytesPerCamp));
        }
    }
}

// Writes the number over the field's cell only when its text fits the width; otherwise the cell
// keeps what it had, blanks in a freshly cleared record.
void PosaEnter(char *registre, const CAMP_BD_XP &c, uint64_t valor)
{
    char text[32];
    int w = FormataCampEnterSenseSigne(text, sizeof text, static_cast<int>(c.BytesPerCamp), valor);
    if (w > 0 && static_cast<uint32_t>(w) <= c.BytesPerCamp) memcpy(registre + c.BytesAcumulats, text, w);
}

// The same rule as PosaEnter, with the field's own number of decimals.
void PosaReal(char *registre, const CAMP_BD_XP &c, double valor)
{
    char text[64];
    int w = FormataCampNumericDecimals(text, sizeof text, static_cast<int>(c.BytesPerCamp),
                                       static_cast<int>(c.decimals), valor);
    if (w > 0 && static_cast<uint32_t>(w) <= c.BytesPerCamp) memcpy(registre + c.BytesAcumulats, text, w);
}

// Rows go through `t.pendents`, which AcabaTaulaShapefile passes on when it finishes the table;
// until then the file may lack the last rows.
bool EscriuRegistre(TAULA_SHAPEFILE &t)
{
    return AfegeixRegistrePendent(t.bd->pf, t.pendents, t.registre, t.bd->BytesPerRegistre, t.nom.c_str());
}

// Last step of a table: closes the source, completes the DBF with its final count `n`, then
// derives the ".rel" from the finished table. The order matters, as the description is built from
// `t.bd`.
bool AcabaTaulaShapefile(TAULA_SHAPEFILE &t, uint32_t n, const char *unitats)
{
    // The source table was only read.
    TancaFitxerBDXP(t.font, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    if (!AcabaTaulaRegistresDBF(t.bd, t.pendents, n, t.nom.c_str())) return false;
    // Freed on every way out, memory running out on the way included.
    TAULA_BD_PROPIA taula{CreaTaulaBDDeDBF(t.bd, unitats ? unitats : "")};
    if (!taula.t) return false;
    taula.t->opcions = 2;
    // A failure here does not return at once: the cached ".rel" still has to be written out and
    // forgotten below.
    bool ok = CreaRELDeTaula(t.rel.c_str(), taula.t, 0) != -1;
    // Written back whole, or the table fails: a model left cached would later be written over
    // the file.
    if (DesaEscripturesIOblidaFitxerINI(t.rel.c_str()) != 0) ok = false;
    return ok;
}

// Adapts the point fields to the callback of CreaEstructuraTaula; `n` points to the number of
// points. The returned field count has to match the 1 that CreaTaulaPuntsShapefile announces.
uint32_t CreaCampsPunts(BASE_DADES_XP *bd, void *n)
{
    return CreaCampsTaulaPunts(bd, *static_cast<uint32_t *>(n), 0);
}

// ---- Points

bool PreparaEsborratAlcades(const char *nom, std::string &esborrat)
{
    if (PreparaEsborrat(nom, esborrat) == 0) return true;
    // errno tells lack of memory from a file problem, so it is read before any other call could
    // change it.
    if (errno == ENOMEM)
        MostraSenseMemoria();
    else
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
    return false;
}

void EsborraAlcades(const std::string &esborrat, const char *nom)
{
    // The prepared deletion comes first; the plain name serves only when the file was made but its
    // deletion could not be prepared. With neither there is nothing to delete.
    if (!esborrat.empty())
        EsborraPreparat(esborrat);
    else if (nom)
        EsborraFitxer(nom);
}

// Recognises two marks for a missing height: anything down from -1e38, and values within about
// 3e-6 of 1e308 in relative terms. So 1.000001e308 counts as missing (off by 1e302, allowed
// 2.98e302), while 100 is a real height, being about 1e308 away.
bool EsSenseAlcada(double z)
{
    if (z <= -1e38) return true;
    double m = std::max(std::fabs(z), 1e308);
    return std::fabs(z - 1e308) <= 25 * 1.1920928955078125e-07 * m;
}

// A range of 0 to 0 is taken as no data at all: 0 to 35 and 5 to 5 are valid, but a layer whose
// heights are all zero is treated as having none.
bool RangValid(double a, double b)
{
    return !std::isnan(a) && !std::isnan(b) && !(a == 0 && b == 0);
}

bool EsTipusZ(int tipus)
{
    return tipus == SHPT_POINTZ || tipus == SHPT_MULTIPOINTZ;
}

// The Z types are included because their shapes can carry measures as well.
bool EsTipusM(int tipus)
{
    return tipus == SHPT_POINTZ || tipus == SHPT_MULTIPOINTZ || tipus == SHPT_POINTM ||
           tipus == SHPT_MULTIPOINTM;
}

// Grows the pair and height arrays to hold `cal` points. False after message 264.
bool Amplia(CONVERSIO_PUNTS_SHAPE *e, uint64_t cal, uint64_t pas)
{
    if (cal <= e->capacitat) return true;
    // Grows by at least `pas` so that realloc is not called for each shape: capacity 50, 51 needed
    // and a step of 200 give 250. The sum is made in 64 bits and cannot wrap.
    uint64_t nova = std::max<uint64_t>(cal, static_cast<uint64_t>(e->capacitat) + pas);
    // Keeps the byte size of the height array within 32 bits, and with it the count stored in
    // `capacitat`.
    if (nova > UINT32_MAX / sizeof(REGISTRE_3D))
    {
        MostraSenseMemoria();
        return false;
    }
    auto *p = static_cast<PARELLA_ELEMENT_SHAPE *>(realloc(e->parelles, nova * sizeof *e->parelles));
    if (!p)
    {
        MostraSenseMemoria();
        return false;
    }
    // Stored at once, because realloc may have moved the block and freed the old one. If the
    // heights then fail to grow, the owner still frees the right pointer, and `capacitat` keeps
    // the old value that both arrays can hold.
    e->parelles = p;
    if (e->amb_z)
    {
        auto *r = static_cast<REGISTRE_3D *>(realloc(e->registres_z, nova * sizeof *e->registres_z));
        if (!r)
        {
            MostraSenseMemoria();
            return false;
        }
        e->registres_z = r;
    }
    e->capacitat = static_cast<uint32_t>(nova);
    return true;
}

void ErrorCasNoPrevist(uint16_t missatge)
{
    MostraErrorFormat("%s.\n%s", DonaTextMissatge(missatge).c_str(),
                      DonaTextMissatge(msg_general::Cas_no_previst).c_str());
}

// The message is given here, but the caller must still test `o` for null before using it.
OBJECTE_SHAPEFILE::OBJECTE_SHAPEFILE(CAPA_SHAPEFILE *capa, int shape) : o(SHPReadObject(capa->shp, shape))
{
    if (!o) MostraErrorMissatge(msg_general::FormatIncorrecte_s, capa->nom_shapefile);
}

// The selection must go up, shape by shape, and name shapes of the file. False after message 7473.
bool SeleccioAscendent(const SELECCIO_OBJECTES *s, int32_t n_shapes)
{
    if (!s || !s->llista) return true;
    for (uint32_t i = 0; i < s->n_objectes; i++)
        if ((i > 0 && s->llista[i].element < s->llista[i - 1].element) ||
            s->llista[i].element >= static_cast<uint32_t>(n_shapes))
        {
            MostraErrorMissatge(msg_general::Objectes_seleccionats_no_ordenats);
            return false;
        }
    return true;
}

// A missing list means every shape of the file, whereas a list with no entries converts none.
// ShapeNumero makes the same distinction and must stay in step with this.
uint32_t NombreAConvertir(const CAPA_SHAPEFILE *capa, const SELECCIO_OBJECTES *s)
{
    return s && s->llista ? s->n_objectes : static_cast<uint32_t>(capa->n_objectes);
}

uint32_t ShapeNumero(const SELECCIO_OBJECTES *s, uint32_t i)
{
    return s && s->llista ? s->llista[i].element : i;
}

// The metadata of a new layer: title 1016, lineage, extent, reference system from the ".prj".
METADADES_CAPA *CreaMetaDadesImportacio(const CAPA_SHAPEFILE *capa, const ENVOLUPANT &env, uint8_t objectes,
                                        const std::string &fitxer_capa)
{
    // Freed on every way out but the last, memory running out on the way included.
    struct METADADES
    {
        METADADES_CAPA *md;
        ~METADADES() { AlliberaMetaDades(md); }
    } m{CreaMetaDades()};
    METADADES_CAPA *md = m.md;
    if (!md) return nullptr;
    md->Ambit.EXTENT = env;
    md->DescripcioGeneral.objects = objectes;
    char shp[MIDA_CAMI];
    snprintf(shp, sizeof shp, "%s.shp", capa->nom_shapefile);
    // Only this copy, meant for the title, is shortened; the ".prj" path below is built again from
    // the full name.
    EscurcaCami(shp, 33);
    std::string titol = FormataMissatge(msg_general::Fitxer_extret_de_s, shp);
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], titol.c_str(), 255);
    if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                                 fitxer_capa.c_str()))
        return nullptr;
    char id[MIDA_ID_SIST_REF_PRJ];
    std::string prj = std::string(capa->nom_shapefile) + ".prj";
    // A missing or unrecognised ".prj" is no error: the layer is just left without a reference
    // system.
    if (DonaSistRefDePrj(prj.c_str(), id)) AssignaSistRefMD(md, id);
    // Ownership passes to the caller; otherwise the guard would free the record being returned.
    m.md = nullptr;
    return md;
}

// Writes the metadata under the temporary layer, with the identifier of the final name.
bool DesaMetaDadesImportacio(METADADES_CAPA *md, const std::string &temporal, const char *base,
                             const char *ext, const char *sufix_rel)
{
    std::string rel = std::string(base) + sufix_rel;
    // The identifier comes from the final base name although the file is saved under the temporary
    // one, so it stays right once the layer is renamed. A null identifier is stored as an empty
    // text.
    const char *id = CreaIdentificadorMD(rel.c_str());
    snprintf(md->FileIdentifier, sizeof md->FileIdentifier, "%s", id ? id : "");
    uint32_t r = DesaMetaDades((temporal + ext).c_str(), md, nullptr, nullptr, DESA_MD_SENSE_TAULA);
    // Warnings alone count as success; any other bit is a failure.
    return (r & ~DESA_MD_AVIS) == 0;
}

// Owner of what a point conversion allocates.
struct RECURSOS_PUNTS
{
    CONVERSIO_PUNTS_SHAPE e{};
    char *temporal = nullptr; // base of the temporary layer
    char *nom_z = nullptr;
    std::string esborrat_z; // the deletion of `nom_z`, made ready when it was made
    std::string nom_pnt;
    METADADES_CAPA *md = nullptr;
    bool acabat = false;

    ~RECURSOS_PUNTS()
    {
        AlliberaMetaDades(md);
        // The files are closed before they are deleted, since an open file may refuse deletion,
        // and the names are freed only after their last use.
        if (e.f_pnt) fclose(e.f_pnt);
        if (e.f_z) fclose(e.f_z);
        // The names are the library's (drive paths): removed through the library's own file
        // layer, which may run out of memory itself; nothing is thrown out of a destructor.
        try
        {
            EsborraAlcades(esborrat_z, nom_z);
            if (temporal && !acabat) DescartaCapaTemporal(temporal);
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
        }
        free(nom_z);
        free(e.parelles);
        free(e.registres_z);
        free(temporal);
    }
};

} // namespace shp_importacio

using namespace shp_importacio;

// Writes one row per point: its number, then the attributes of the shape it came from, so the
// points of a multipoint repeat the same values. `parelles` must be ordered by shape.
int CreaTaulaPuntsShapefile(const char *base, const char *shapefile, const PARELLA_ELEMENT_SHAPE *parelles,
                            uint32_t n_punts, uint32_t n_shapes)
try
{
    TAULA_SHAPEFILE t;
    if (!ObreFont(t, shapefile)) return 1;
    t.bd = CreaEstructuraTaula(t.font, 1, CreaCampsPunts, &n_punts, false);
    if (!t.bd) return 1;
    // The new record holds the source's fields and one more, so it has to be the longer; a shorter
    // one is refused before any file is made.
    if (t.bd->BytesPerRegistre < t.font->BytesPerRegistre)
    {
        MostraErrorFormat("%s. %s", DonaTextMissatge(msg_general::Error_important).c_str(),
                          DonaTextMissatge(msg_general::Usa_opcio_1_DezoVI).c_str());
        return 1;
    }
    if (!ComencaTaulaShapefile(t, base, "T")) return 1;
    for (uint32_t k = 0; k < n_punts; k++)
    {
        // The source is read only when the shape changes: pairs with shapes 0, 0, 0, 2 read record
        // 0 once, then records 1 and 2. The limit keeps the number within the shapefile's shapes,
        // and is 0 when there are none.
        if (k == 0 || parelles[k].shape != parelles[k - 1].shape)
            if (!LlegeixFontFinsA(t, std::min(parelles[k].shape, n_shapes ? n_shapes - 1 : 0))) return 1;
        // Blanks also fill the first byte, where a space marks the record as not deleted, and any
        // field that receives no value.
        memset(t.registre, ' ', t.bd->BytesPerRegistre);
        PosaEnter(t.registre, t.bd->Camp[0], k);
        CopiaCampsFont(t, 1);
        if (!EscriuRegistre(t)) return 1;
    }
    return AcabaTaulaShapefile(t, n_punts, "") ? 0 : 1;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

// Appends the points of one shape to the layer being built. Returns 0 when converted, 2 when the
// shape holds nothing to convert, and 1 after an error; the caller stops only at 1.
int ConverteixObjectePuntsShape(CAPA_SHAPEFILE *capa, int shape, CONVERSIO_PUNTS_SHAPE *e)
try
{
    const OBJECTE_SHAPEFILE objecte(capa, shape);
    SHPObject *o = objecte.o;
    if (!o) return 1;
    // Tested before the type, because a file of any type may contain null shapes, and these are
    // skipped instead of being reported as mixed types.
    if (o->nSHPType == SHPT_NULL) return 2;
    if (o->nSHPType != capa->tipus)
    {
        ErrorCasNoPrevist(msg_general::Tipus_elements_diferents_mateix_fitxer);
        return 1;
    }
    if (o->nParts > 1)
    {
        ErrorCasNoPrevist(msg_general::Punts_en_molts_llocs);
        return 1;
    }
    if (o->nVertices < 0) return 2;
    // Checked before the first write, so a refused shape adds no points to the file.
    if (!ObjecteShapeFinit(o, shape, capa->nom_shapefile)) return 1;
    uint64_t cal = static_cast<uint64_t>(e->n_punts) + static_cast<uint64_t>(o->nVertices);
    // Stepping by the number of shapes keeps reallocations few: 10000 multipoints need one about
    // every 10000 points, not one per shape.
    uint64_t pas = std::max<uint64_t>({static_cast<uint64_t>(o->nVertices),
                                       static_cast<uint64_t>(std::max(capa->n_objectes, 0)),
                                       static_cast<uint64_t>(std::max(o->nParts, 0))});
    if (!Amplia(e, cal, pas)) return 1;
    for (int i = 0; i < o->nVertices; i++)
    {
        // Scale first, then offset: 2.5 with scale 1000 and offset 500 gives 3000. The envelope is
        // widened with these converted values, so it matches what the file holds.
        double xy[2] = {o->padfX[i] * capa->escala + capa->offset_x,
                        o->padfY[i] * capa->escala + capa->offset_y};
        if (fwrite(xy, sizeof(double), 2, e->f_pnt) != 2)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e->nom_pnt);
            return 1;
        }
        PUNT_2D p{xy[0], xy[1]};
        AmpliaEnvolupantAmbVertex(&p, &e->envolupant);
        if (e->amb_z)
        {
            REGISTRE_3D &r = e->registres_z[e->n_punts];
            double z = o->padfZ ? o->padfZ[i] : 0.0;
            // A point without height writes nothing to the heights' file and gets a record with no
            // heights and an offset of all ones. Any other has one height, both minimum and
            // maximum, and moves the offset on by 8 bytes: heights 12, none, 15 take offsets 0,
            // none and 8.
            if (EsSenseAlcada(z))
                r = {-1e300, -1e300, 0, 0xFFFFFFFFu};
            else
            {
                if (fwrite(&z, sizeof z, 1, e->f_z) != 1)
                {
                    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e->nom_z);
                    return 1;
                }
                r = {z, z, 1, e->offset_z};
                e->offset_z += 8;
            }
        }
        // Links the point to its shape, which is how the table later finds its attributes. Points
        // are numbered in writing order, without gaps for skipped shapes.
        e->parelles[e->n_punts] = {e->n_punts, static_cast<uint32_t>(shape)};
        e->n_punts++;
    }
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

// Builds the whole layer under a temporary name (points, heights, table, metadata) and puts it in
// place of the result only at the end. Any earlier return leaves the cleaning up to
// RECURSOS_PUNTS.
int ConverteixPuntsShapefile(CAPA_SHAPEFILE *capa, const SELECCIO_OBJECTES *seleccio)
try
{
    if (!SeleccioAscendent(seleccio, capa->n_objectes)) return 1;
    RECURSOS_PUNTS r;
    CONVERSIO_PUNTS_SHAPE &e = r.e;
    // Decided before the first Amplia, which allocates the height records only when this is set.
    // Index 2 of the limits is the height and index 3 the measure.
    e.amb_z = EsTipusZ(capa->tipus) && RangValid(capa->minim[2], capa->maxim[2]);
    // Measures are not converted; the user is told and the import goes on.
    if (EsTipusM(capa->tipus) && RangValid(capa->minim[3], capa->maxim[3]))
        MostraInformacioMissatge(msg_general::Fitxer_amb_mesura_per_vertex);

    // The first room is one point per shape but at least 50: 12 shapes give 50, 200 give 200.
    if (!Amplia(&e, std::max<uint32_t>(static_cast<uint32_t>(capa->n_objectes), 50), 0)) return 1;
    r.temporal = CreaCapaTemporal(capa->nom_resultat, ".pnt");
    if (!r.temporal) return 1;
    r.nom_pnt = std::string(r.temporal) + ".pnt";
    e.nom_pnt = r.nom_pnt.c_str();
    // The size of the header is passed on opening because its content, the envelope and the number
    // of points, is known only after all shapes are converted.
    if (!ObreNouFitxerTopologic(&e.f_pnt, e.nom_pnt, MIDA_CAPCALERA_VECTOR)) return 1;
    if (e.amb_z)
    {
        if (!ObreNouFitxerTopologic3D(&e.f_z, &r.nom_z, nullptr, nullptr, nullptr)) return 1;
        e.nom_z = r.nom_z;
        // Its deletion is made ready now: the heights' file never stays in the temporary folder.
        if (!PreparaEsborratAlcades(r.nom_z, r.esborrat_z)) return 1;
    }
    InicialitzaEnvolupantBuit(&e.envolupant);

    uint32_t n = NombreAConvertir(capa, seleccio);
    for (uint32_t i = 0; i < n; i++)
        if (ConverteixObjectePuntsShape(capa, static_cast<int>(ShapeNumero(seleccio, i)), &e) == 1) return 1;

    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    CopiaCadenaLimitada(cap.tipus, "pnt", sizeof cap.tipus);
    cap.indicadors = e.amb_z ? INDICADOR_SECCIO_3D : 0;
    cap.envolupant = e.envolupant;
    cap.n_elements = e.n_punts;
    if (EscriuCapcaleraVector(e.f_pnt, &cap) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    if (e.amb_z)
    {
        // The heights gathered in their own file are added to the ".pnt", with one record for each
        // point; that file is then no longer needed.
        if (EscriuSeccio3D(e.f_pnt, e.f_z, e.nom_pnt, e.nom_z, e.registres_z, 0, e.n_punts)) return 1;
        fclose(e.f_z);
        e.f_z = nullptr;
        // Deleted here, where a failure is the conversion's, not only by the resources' end.
        EsborraPreparat(r.esborrat_z);
        // Both the prepared deletion and the name are cleared: with only the first one empty, the
        // destructor would fall back to deleting by name.
        r.esborrat_z.clear();
        free(r.nom_z);
        r.nom_z = nullptr;
        e.nom_z = nullptr;
    }
    int tancat = fclose(e.f_pnt);
    // Cleared before the result is looked at, so that the destructor does not close the stream a
    // second time on the error path.
    e.f_pnt = nullptr;
    if (tancat != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e.nom_pnt);
        return 1;
    }

    if (CreaTaulaPuntsShapefile(r.temporal, capa->nom_shapefile, e.parelles, e.n_punts,
                                static_cast<uint32_t>(capa->n_objectes)))
        return 1;

    // The lineage records the final name of the layer, not the temporary one.
    r.md = CreaMetaDadesImportacio(capa, e.envolupant, 'T', std::string(capa->nom_resultat) + ".pnt");
    if (!r.md || !DesaMetaDadesImportacio(r.md, r.temporal, capa->nom_resultat, ".pnt", "T.rel")) return 1;
    // Set before the replacement: from here on the temporary files are left to that call, and the
    // destructor no longer discards them, even if it fails.
    r.acabat = true;
    return SubstitueixCapaPerTemporal(r.temporal, capa->nom_resultat, ".pnt") ? 1 : 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

// Without a style path there is nothing to do and the result is 0. The style goes to `nom_estil`
// when given, else beside the resulting layer. The record only borrows the layer's texts, so they
// must outlive the call.
int ImportaEstilSLDShapefile(const CAPA_SHAPEFILE *capa)
{
    if (!capa || !capa->cami_estil || !*capa->cami_estil) return 0;
    CONVERSIO_SHP c{};
    c.ExtensioCapa = capa->extensio_resultat;
    c.NomShapefile = capa->nom_shapefile;
    c.CamiCapaSortida = capa->nom_estil && *capa->nom_estil ? capa->nom_estil : capa->nom_resultat;
    c.FitxerSLD = capa->cami_estil;
    return ImportaEstilSLD(&c);
}

// Opens the shapefile, checks its type, settles the name of the result and hands over to the point
// or the arc and polygon conversion. On the way it fills fields of `capa`: limits, extension, and
// a result name without extension that replaces the caller's, which is freed and so must come from
// malloc.
int ConverteixShapefileATopologia(CAPA_SHAPEFILE *capa, uint8_t identificador_extra, uint8_t poligons,
                                  const SELECCIO_OBJECTES *seleccio)
try
{
    if (!capa || !capa->nom_shapefile) return 1;
    // The work files of the import: gone with the next use of their folder when the process dies.
    AMBIT_TEMPORALS temporals;
    capa->shp = ObreShapefileLectura(capa->nom_shapefile);
    if (!capa->shp)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, capa->nom_shapefile);
        return 1;
    }
    // Closes the shapefile on every way out from here and clears the handle, so `capa` does not
    // keep a dangling one.
    struct Tanca
    {
        CAPA_SHAPEFILE *c;
        ~Tanca()
        {
            SHPClose(c->shp);
            c->shp = nullptr;
        }
    } tanca{capa};
    SHPGetInfo(capa->shp, &capa->n_objectes, &capa->tipus, capa->minim, capa->maxim);
    if (capa->n_objectes <= 0 || capa->tipus == 0)
    {
        MostraErrorMissatge(msg_general::No_hi_ha_objectes_importar);
        return 1;
    }
    if (capa->tipus == SHPT_MULTIPATCH)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    const char *tipus = DonaExtensioTopologicaShape(capa);
    if (!*tipus)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, capa->nom_shapefile);
        return 1;
    }
    // The extension is either filled in or must agree with the file: asking for ".pol" from a file
    // of points ends with a message and 1.
    if (!capa->extensio_resultat)
        capa->extensio_resultat = tipus;
    else if (strcmp(capa->extensio_resultat, tipus) != 0)
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s,
                            std::string(capa->nom_resultat ? capa->nom_resultat : "") +
                                capa->extensio_resultat);
        return 1;
    }
    // The name made here is reserved by an empty file, which a failed conversion must not leave.
    struct NOM_RESERVAT
    {
        std::string nom;
        bool usat = false;
        ~NOM_RESERVAT()
        {
            try
            {
                if (!nom.empty() && !usat) EsborraFitxer(nom.c_str());
            }
            catch (const std::bad_alloc &)
            {
                MostraSenseMemoria();
            }
        }
    } reservat;
    if (!capa->nom_resultat)
    {
        // Room first: once the name is reserved, keeping it must not fail.
        reservat.nom.reserve(MIDA_CAMI);
        capa->nom_resultat = CreaNomFitxerTemporal("TMP", tipus);
        if (!capa->nom_resultat) return 1;
        reservat.nom = capa->nom_resultat;
    }
    // Copied before the old name is freed, so that when memory runs out `nom_resultat` still holds
    // a valid name.
    char *sense_extensio = strdup(DonaCamiSenseExtensio(capa->nom_resultat));
    if (!sense_extensio)
    {
        MostraSenseMemoria();
        return 1;
    }
    free(capa->nom_resultat);
    capa->nom_resultat = sense_extensio;
    // The journal of the result's folder, from before the first file of the new layer is made
    // beside it: a process that dies leaves there neither them nor the earlier layer set aside.
    PROTECCIO_FITXERS proteccio;
    const std::string fitxer_capa = std::string(capa->nom_resultat) + tipus;
    proteccio.FixaCapa(fitxer_capa);
    if (!proteccio.PreparaCarpeta(fitxer_capa)) return 1;

    int r;
    // Only the polygon case uses the caller's `identificador_extra` and `poligons`; lines go
    // through the same function with fixed values.
    if (strcmp(tipus, ".pnt") == 0)
        r = ConverteixPuntsShapefile(capa, seleccio);
    else if (strcmp(tipus, ".arc") == 0)
        r = ConverteixArcsPoligonsShapefile(capa, 0, 1, seleccio);
    else
        r = ConverteixArcsPoligonsShapefile(capa, identificador_extra, poligons, seleccio);
    // After a success the reserved name belongs to the new layer and must stay; otherwise the
    // guard deletes the reserving file.
    reservat.usat = r == 0;
    // The style is imported only once the layer is in place, and its outcome does not change the
    // result of the conversion.
    if (r == 0 && capa->cami_estil) ImportaEstilSLDShapefile(capa);
    return r;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}
