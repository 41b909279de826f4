/*
 * Creates the files of arc-node and point layers that have no elements. For each half or layer the
 * order is the same: the vector file with just its header, then the DBF table, then the metadata,
 * which takes the table over and is saved beside the vector file. The first step that fails ends
 * the call. The table passes from CreaTaula to DesaMetaDadesMeitat, which disposes of it on
 * success and on failure, so the public functions do not free it.
 */
#include "edit/empty_layer.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "docrel/process_registration.h"
#include "edit/edit_files.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "odbc/table_handle.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "vector/layer_tables.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The envelope gets this value and its negative in turn, an inverted range that stands for an
// envelope with nothing in it.
const double SENSE_VALOR = 2.9e301;

bool CreaFitxerVector(const std::string &nom, const char *tipus, uint8_t indicadors)
{
    FITXER_EDICIO f(nom.c_str(), "wb", false);
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return false;
    }
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    // Cut to the size of the header's type field, terminator included.
    snprintf(cap.tipus, sizeof cap.tipus, "%s", tipus);
    cap.versio_major = 1;
    cap.versio_minor = 1;
    cap.indicadors = indicadors;
    cap.envolupant = {SENSE_VALOR, -SENSE_VALOR, SENSE_VALOR, -SENSE_VALOR};
    cap.n_elements = 0;
    if (EscriuCapcaleraVector(f, &cap) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    // The close counts too, since buffered data may fail to reach the disk only then.
    return f.Tanca() == 0;
}

// The table made with `camps` fields by `crea`, written as `nom`; null after message 51.
template <typename F> BASE_DADES_XP *CreaTaula(const std::string &nom, uint32_t camps, F crea)
{
    BASE_DADES_XP *bd = CreaBDXP(camps);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return nullptr;
    }
    // Fills the field descriptors, which must be ready before CreaNouFitxerDBF makes the file from
    // them. `camps` has to cover every field that `crea` touches.
    crea(bd);
    // "wb" serves for the creation only. The mode becomes "r+b" afterwards because opening the
    // file again with "wb" would empty it.
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (!CreaNouFitxerDBF(bd, nom.c_str(), g_ModeInteraccio == 1))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        // Released here, so a null result leaves the caller nothing to free.
        AlliberaBDXP(bd);
        return nullptr;
    }
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    return bd;
}

// The metadata of one half, with the new table (handed over to it), written beside `cami`.
int DesaMetaDadesMeitat(const std::string &cami, BASE_DADES_XP *bd, char objectes, const std::string &titol)
{
    METADADES_CAPA *md = CreaMetaDades();
    if (!md)
    {
        // The table is not yet attached to any metadata, so this path has to free it itself.
        AlliberaBDXP(bd);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    md->DescripcioGeneral.objects = static_cast<uint8_t>(objectes);
    // From here on the table belongs to `md` and goes with it in AlliberaMetaDades; freeing `bd`
    // separately would release it twice.
    InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, bd, 4);
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], titol.substr(0, 255).c_str(),
                        sizeof md->Identificacio.DatasetTitle[0]);
    AssignaSistRefMD(md, "plane");
    CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, "pixels",
                        std::min<size_t>(67, sizeof md->SistRefHoritzontal.unitats));
    ActualitzaMDDesDeBandes(md);
    int r = 0;
    // The process is recorded before saving so that the saved lineage includes it; if recording
    // fails, nothing is saved.
    if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, cami.c_str()) !=
        0)
        r = 1;
    // A failed write is reported by the writer's message and by the result.
    else if (DesaMetaDades(cami.c_str(), md, nullptr, nullptr, 0) & ~DESA_MD_AVIS)
        r = 1;
    AlliberaMetaDades(md);
    return r;
}
} // namespace

int CreaCapaArcsBuida(const char *cami_arc, const char *descripcio, uint8_t decimals, uint32_t indicadors,
                      int part)
{
    if (!cami_arc) return 1;
    char base_c[MIDA_CAMI];
    // The other names grow from the path without extension: "x/roads.arc" gives "x/roads.nod",
    // "x/roadsN.dbf" and "x/roadsA.dbf".
    CopiaCamiSenseExtensio(base_c, sizeof base_c, cami_arc);
    const std::string base = base_c;
    const std::string desc = descripcio ? descripcio : "";
    const uint8_t capcalera = (indicadors & CAPA_BUIDA_SENSE_01) ? 0 : 0x01;

    // Each half is skipped only when `part` names the other one, so any value besides the two
    // constants makes both.
    if (part != CAPA_BUIDA_ARCS)
    {
        const std::string nod = base + ".nod";
        if (!CreaFitxerVector(nod, ".nod", capcalera)) return 1;
        // The 3 must agree with the number of fields CreaCampsTaulaNodes fills.
        BASE_DADES_XP *bd =
            CreaTaula(base + "N.dbf", 3, [](BASE_DADES_XP *t) { CreaCampsTaulaNodes(t, nullptr, 0); });
        if (!bd) return 1;
        char nom[MIDA_CAMI], sense_ext[MIDA_CAMI];
        CopiaNomFitxerDeCami(nom, sizeof nom, cami_arc);
        CopiaCamiSenseExtensio(sense_ext, sizeof sense_ext, nom);
        // With no description the node title falls back on the file name, without folder or
        // extension. The arc half below has no such fallback and takes the description as it is.
        std::string titol = FormataText("%s [%s]", desc.empty() ? sense_ext : desc.c_str(),
                                        DonaTextMissatge(msg_general::T_Nodes).c_str());
        if (DesaMetaDadesMeitat(nod, bd, 'N', titol) != 0) return 1;
    }
    if (part != CAPA_BUIDA_NODES)
    {
        const std::string arc = base + ".arc";
        // The height section flag goes to the arc header alone; the node header has just the
        // common flag.
        if (!CreaFitxerVector(
                arc, ".arc",
                static_cast<uint8_t>(capcalera | ((indicadors & CAPA_BUIDA_3D) ? INDICADOR_SECCIO_3D : 0))))
            return 1;
        const bool ellipsoidal = (indicadors & CAPA_BUIDA_ELLIPSOIDAL) != 0;
        // The sixth field is the ellipsoidal length, so the count and the flags given to
        // CreaCampsTaulaArcs must follow the same option.
        BASE_DADES_XP *bd = CreaTaula(
            base + "A.dbf", ellipsoidal ? 6 : 5,
            [&](BASE_DADES_XP *t)
            { CreaCampsTaulaArcs(t, nullptr, nullptr, 0, 0, ellipsoidal, ellipsoidal, decimals, "m"); });
        if (!bd) return 1;
        if (DesaMetaDadesMeitat(arc, bd, 'A', desc) != 0) return 1;
    }
    return 0;
}

int CreaCapaPuntsBuida(const char *cami_pnt, const char *camp_text, uint32_t amplada)
{
    if (!cami_pnt) return 1;
    char base_c[MIDA_CAMI];
    CopiaCamiSenseExtensio(base_c, sizeof base_c, cami_pnt);
    const std::string base = base_c;
    const std::string pnt = base + ".pnt";
    if (!CreaFitxerVector(pnt, ".pnt", 0)) return 1;
    BASE_DADES_XP *bd = CreaTaula(base + "T.dbf", amplada ? 2 : 1,
                                  [&](BASE_DADES_XP *t)
                                  {
                                      CreaCampsTaulaPunts(t, 0, 1);
                                      // Camp[1] exists only when a width made the table two fields
                                      // long, hence the test of `amplada` before touching it.
                                      if (amplada && camp_text)
                                          AssignaCampBDXP(&t->Camp[1], camp_text, "", 'C', amplada, 0, 1);
                                  });
    if (!bd) return 1;
    return DesaMetaDadesMeitat(pnt, bd, 'T', "");
}
