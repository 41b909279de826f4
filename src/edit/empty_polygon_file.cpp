/*
 * Starts a polygon layer over an existing arc file. The arc count is read first because it sizes
 * the block of arc sides in the ".pol"; then come the ".pol", the table with the record of polygon
 * 0, and the metadata that names the arc file as its source. Linking the arcs to the new layer is
 * the last step. The field list and the text of the first record are built separately from the
 * same options and decimals, so they must be changed together.
 */
#include "edit/empty_polygon_file.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "docrel/process_registration.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/layer_records.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "odbc/table_handle.h"
#include "rel/arc_cycles.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "vector/layer_tables.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const double SENSE_VALOR = 2.9e301;
// Ten characters hold any 32-bit number, up to 4294967295.
const uint32_t AMPLADA_ENTER = 10, AMPLADA_MESURA = 21;
// A measure field of 21 characters holds "0." and at most 19 decimals.
const uint8_t MAX_DECIMALS = 19;

// The ".pol": header, the arcs' sides all on the universal polygon, the record of polygon 0.
bool EscriuFitxerPol(const char *cami_pol, uint32_t n_arcs)
{
    FITXER_EDICIO f(cami_pol, "wb", false);
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, cami_pol);
        return false;
    }
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    snprintf(cap.tipus, sizeof cap.tipus, "%s", "POL");
    cap.versio_major = 1;
    cap.versio_minor = 1;
    cap.indicadors = 0x20;
    cap.envolupant = {SENSE_VALOR, -SENSE_VALOR, SENSE_VALOR, -SENSE_VALOR};
    // The universal polygon counts as an element, so the file starts with one and not with none.
    cap.n_elements = 1;
    if (EscriuCapcaleraVector(f, &cap) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    // Two numbers per arc, one for each side, 0 being the universal polygon. The product is made
    // in 64 bits so that a large arc count does not wrap.
    std::vector<uint32_t> costats(2ull * n_arcs, 0);
    if (n_arcs && !EscriuU32Edicio(f, cami_pol, 48, costats.data(), costats.size())) return false;
    REGISTRE_POLIGON p;
    // The sides start at byte 48 and take 8 bytes per arc, and the polygon record follows them.
    // With 3 arcs the sides fill bytes 48 to 71, the record starts at 72, and the offset stored in
    // it is 136, which is 64 bytes further on.
    OmpleRegistrePoligon(&p, &cap.envolupant, 0, 0, 0, 48 + 64 + 8 * n_arcs, 0.0, 0.0);
    if (!EscriuRegistresPoligonsEdicio(f, cami_pol, 48 + 8ull * n_arcs, &p, 1)) return false;
    return f.Tanca() == 0;
}

// Advances `i` through the reference, so the order of the calls fixes the order of the fields.
// That order has to match the text made by RegistrePoligon0, and the calls must not outnumber the
// fields of `bd`.
void PosaCampPol(BASE_DADES_XP *bd, uint32_t &i, const char *nom, const std::string &descripcio,
                 uint32_t amplada, uint8_t decimals, bool visible)
{
    AssignaCampBDXP(&bd->Camp[i++], nom, descripcio.c_str(), 'N', amplada, decimals,
                    visible ? CAMP_DBF_VISIBLE : CAMP_DBF_OCULT);
}

// The record of the universal polygon: a blank deletion flag, then every field 0.
std::string RegistrePoligon0(bool perimetree, bool areae, uint8_t d)
{
    const int w = AMPLADA_ENTER, m = AMPLADA_MESURA;
    // The leading blank is the deletion flag; the id, the vertex count and the perimeter follow.
    std::string r = FormataText(" %*d%*d%*.*f", w, 0, w, 0, m, static_cast<int>(d), 0.0);
    // One pass for AREA and one more for each ellipsoidal field. They share width and decimals, so
    // their order does not matter here. The whole record takes 83 characters without options and
    // 125 with both.
    for (int k = 0; k < (perimetree ? 1 : 0) + 1 + (areae ? 1 : 0); k++)
        r += FormataText("%*.*f", m, static_cast<int>(d), 0.0);
    r += FormataText("%*d%*d", w, 0, w, 0);
    return r;
}
} // namespace

int CreaFitxerPoligonsBuit(const char *cami_pol, const char *cami_arc, const char *descripcio,
                           uint8_t decimals, uint32_t opcions)
{
    if (!cami_pol || !cami_arc) return 1;
    // With more decimals the "%*.*f" of the first record would outgrow its width and push the
    // later fields out of place; 25 becomes 19.
    decimals = std::min(decimals, MAX_DECIMALS);

    // The arc count first: nothing is created for an arc file that cannot be read.
    uint32_t n_arcs = 0;
    {
        // The block ends the reader's life before the arc path is handed on to AfegeixCiclatArcs.
        FITXER_EDICIO f(cami_arc, "rb");
        if (!f) return 1;
        CAPCALERA_VECTOR cap{};
        if (!LlegeixCapcaleraEdicio(f, "arc", cami_arc, &cap)) return 1;
        n_arcs = cap.n_elements;
    }
    if (!EscriuFitxerPol(cami_pol, n_arcs)) return 1;

    const bool perimetree = (opcions & POL_BUIT_AMB_PERIMETREE) != 0;
    const bool areae = (opcions & POL_BUIT_AMB_AREAE) != 0;
    const bool mostra_pe = (opcions & POL_BUIT_MOSTRA_PERIMETREE) != 0;
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_pol);
    const std::string nom_taula = std::string(base) + "P.dbf";

    // Must equal the number of PosaCampPol calls below: six fixed ones and one for each
    // ellipsoidal field, 8 at most.
    const uint32_t n_camps = 6 + (perimetree ? 1 : 0) + (areae ? 1 : 0);
    BASE_DADES_XP *bd = CreaBDXP(n_camps);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_taula);
        return 1;
    }
    uint32_t i = 0;
    PosaCampPol(bd, i, "ID_GRAFIC", DonaTextMissatge(msg_general::T_Identificador_grafic_intern),
                AMPLADA_ENTER, 0, false);
    PosaCampPol(bd, i, "N_VERTEXS", DonaTextMissatge(msg_general::T_Nombre_vertexs), AMPLADA_ENTER, 0, false);
    // The planar perimeter gets description variant 1 when its ellipsoidal twin is also in the
    // table and 0 when it stands alone; the twin gets 2. AREA and AREAE follow the same scheme.
    PosaCampPol(bd, i, "PERIMETRE",
                DescripcioCampTopologic(msg_general::T_Perimetre_poligon, perimetree ? 1 : 0), AMPLADA_MESURA,
                decimals, !mostra_pe);
    if (perimetree)
        PosaCampPol(bd, i, "PERIMETREE", DescripcioCampTopologic(msg_general::T_Perimetre_poligon, 2),
                    AMPLADA_MESURA, decimals, mostra_pe);
    PosaCampPol(bd, i, "AREA", DescripcioCampTopologic(msg_general::T_Area_poligon, areae ? 1 : 0),
                AMPLADA_MESURA, decimals, !mostra_pe);
    // Its visibility has an option of its own, independent of the one that swaps the perimeters.
    if (areae)
        PosaCampPol(bd, i, "AREAE", DescripcioCampTopologic(msg_general::T_Area_poligon, 2), AMPLADA_MESURA,
                    decimals, (opcions & POL_BUIT_MOSTRA_AREAE) != 0);
    PosaCampPol(bd, i, "N_ARCS", DonaTextMissatge(msg_general::T_Nombre_arcs), AMPLADA_ENTER, 0, false);
    PosaCampPol(bd, i, "N_POLIG", DonaTextMissatge(msg_general::T_Nombre_poligons_elementals), AMPLADA_ENTER,
                0, false);
    // ID_GRAFIC was the first field placed, hence index 0.
    bd->IdGrafic = 0;
    DescriuCampsTopologics(bd, "m");

    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (!CreaNouFitxerDBF(bd, nom_taula.c_str(), g_ModeInteraccio == 1))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_taula);
        AlliberaBDXP(bd);
        return 1;
    }
    // Changed before the record is written, since opening with "wb" again would empty the table
    // just created.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    std::string registre = RegistrePoligon0(perimetree, areae, decimals);
    // Brings the text to exactly the record length, which is what the write takes from the buffer.
    registre.resize(bd->BytesPerRegistre, ' ');
    if (EscriuRegistreDBFObrintFitxer(bd, 0, registre.data()) != 1)
    {
        AlliberaBDXP(bd);
        return 1;
    }
    // The count in memory is set only once the record is in the file, and is then stored by the
    // next call.
    bd->nregistres = 1;
    if (EscriuNRegistresDBF(bd) != 1)
    {
        AlliberaBDXP(bd);
        return 1;
    }

    METADADES_CAPA *md = CreaMetaDades();
    if (!md)
    {
        // Up to this point the table has no other owner, so each failing path frees it.
        AlliberaBDXP(bd);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    md->DescripcioGeneral.objects = 'P';
    // The record takes the table over.
    InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, bd, 4);
    const std::string desc = descripcio ? std::string(descripcio).substr(0, 254) : std::string();
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], desc.c_str(),
                        sizeof md->Identificacio.DatasetTitle[0]);
    // Records the arc path in the polygon metadata, so that the layer names the arcs it was built
    // on.
    const std::string arc = std::string(cami_arc).substr(0, 259);
    CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.ArcSource, arc.c_str(),
                        sizeof md->DescripcioGeneral.AspectesTecnics.ArcSource);
    ActualitzaMDDesDeBandes(md);
    int r = 0;
    // The steps run in order and the first failure skips the rest: the process has to be in the
    // lineage before it is saved, and the arc layer is linked only after the polygon metadata has
    // been written.
    if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, cami_pol) != 0)
        r = 1;
    else if (DesaMetaDades(cami_pol, md, nullptr, nullptr, 0) & ~DESA_MD_AVIS)
        r = 1;
    else if (AfegeixCiclatArcs(cami_arc, cami_pol) != 0)
        r = 1;
    // Releases the table along with the metadata, whatever the result.
    AlliberaMetaDades(md);
    return r;
}
