/*
 * Converts an Oracle Spatial (SDO) layer into vector files, and holds the point and polygon copies
 * that the SDE conversion uses too. ConverteixCapaSDO makes a temporary link when there is none,
 * settles the output name and calls ImportaCapaSDO, which picks the importer by geometry type. In
 * final-name mode the import goes to a work layer, and DesaSortidaFinalSDO builds the final layer
 * from it by topology or copies it. NomFitxerSortida is shared by these steps and changes meaning
 * on the way, so it is saved, blanked and restored in a fixed order.
 */
#include "conversions/sdo_conversion.h"

#include "edit/layer_copy.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/layer_metadata_copy.h"
#include "sdo/sdo_arc_import.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_output_files.h"
#include "sdo/sdo_point_import.h"
#include "sdo/sdo_slots.h"
#include "conversions/topology_drivers.h"
#include "vector/layer_families.h"
#include "vector/layer_replacement.h"
#include "win32/codepages.h"
#include "win32/windows.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char MODUL_SDO[] = "SDOTop";

// The path without its extension, ready for the suffixes of companion files: "camps.pol" gives
// "camps", from which "campsP.dbf" and "campsP.rel" are made.
std::string Base(const char *cami)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami);
    return base;
}

} // namespace

// Copies into a temporary layer beside the final one and swaps it in only when complete, so a
// failed copy does not touch a layer already there.
int CopiaCapaPuntsSortidaFinal(const char *final, const char *font)
{
    const std::string base = Base(final);
    char *temporal = CreaCapaTemporal(base.c_str(), ".pnt");
    if (!temporal) return 0;
    const std::string desti = std::string(temporal) + ".pnt";
    // Both calls answer 0 for success, and the && keeps the replacement from running after a
    // failed copy.
    int ok = CopiaCapaPunts(desti.c_str(), font, 0) == 0 &&
             SubstitueixCapaPerTemporal(temporal, base.c_str(), ".pnt") == 0;
    if (!ok) DescartaCapaTemporal(temporal);
    free(temporal);
    return ok ? 1 : 0;
}

// Copies the polygon file, its table, its metadata and lastly the arcs, stopping with 0 at the
// first step that fails. Dates are carried over as well, so the copies keep the dates of their
// sources.
int CopiaCapaPoligonsSortidaFinal(const char *final, const char *font)
{
    const std::string bf = Base(font), bd = Base(final);
    if (CopiaFitxer(font, final, 1) != 0) return 0;
    CopiaDatesFitxer(font, final);
    const std::string dbf_f = bf + "P.dbf", dbf_d = bd + "P.dbf";
    if (CopiaFitxer(dbf_f.c_str(), dbf_d.c_str(), 1) != 0) return 0;
    CopiaDatesFitxer(dbf_f.c_str(), dbf_d.c_str());
    const std::string rel_f = bf + "P.rel", rel_d = bd + "P.rel";
    // Writes still held in the INI cache must reach the source file before it is copied, or the
    // copy would lack them.
    DesaEscripturesIOblidaFitxerINI(rel_f.c_str());
    const uint32_t r = CopiaMetaDadesFitxer(rel_d.c_str(), rel_f.c_str(), 0);
    // Drops what the cache holds of the destination, so that later reads see the file just
    // written.
    OblidaFitxerINI(rel_d.c_str());
    if (r != 0) return 0;
    if (CopiaCapaArcsPoligons(final, font, 1) != 0) return 0;
    // The arcs take the date of the polygon file, which already has the source's, so the two
    // agree.
    CopiaDatesFitxer((bd + ".arc").c_str(), final);
    return 1;
}

int ImportaCapaSDO(CAPA_SDO *capa, uint32_t sense_consulta, TAULA_BD *taula, const ENVOLUPANT *finestra,
                   uint8_t mante_identificadors, CONDICIONS_SELECCIO *seleccio, const LLISTA_CLAUS_SDO *claus)
{
    if (capa == nullptr) return 1;
    // The numbers are Oracle Spatial's geometry types: 5, 6 and 7 are the multiple forms of 1, 2
    // and 3 and share their importers. A collection, 4, ends in the default branch.
    switch (capa->GType)
    {
    case 1:
    case 5:
        return ImportaPuntsSDO(capa, sense_consulta, taula, finestra, seleccio, claus);
    case 2:
    case 6:
        // Lines always pass 0 here; the caller's `mante_identificadors` counts only for polygons.
        return ImportaArcsPoligonsSDO(capa, sense_consulta, taula, finestra, 0, seleccio, claus);
    case 3:
    case 7:
        return ImportaArcsPoligonsSDO(capa, sense_consulta, taula, finestra, mante_identificadors, seleccio, claus);
    default:
        MostraError("opci\xF3 no implementada");
        return 1;
    }
}

int ConstrueixTopologiaSortidaSDO(CAPA_SDO *capa, uint32_t valor_topologia, const char *final,
                                  const char *extensio, uint32_t opcions_topologia)
{
    // No caller hands polygon criteria through the topology value: it stands for none.
    (void)valor_topologia;
    if (capa == nullptr || EsCadenaEnBlanc(capa->NomFitxerSortida)) return 1;
    if (final == nullptr || extensio == nullptr) return 0;
    const std::string entrada = capa->NomFitxerSortida;
    const char *const entrades[1] = {entrada.c_str()};
    const bool pol = KxIgualsSenseCas1252(extensio, ".pol");
    const bool arc = KxIgualsSenseCas1252(extensio, ".arc");
    int r;
    if (pol || arc)
    {
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat,
                       DonaTextMissatge(pol ? msg_general::Topologia_poligons : msg_general::Topologia_arcs).c_str());
        // The caller's topology options reach arcs only, cut to their low byte (0x102 would arrive
        // as 0x02). Polygons always dissolve by attribute.
        r = pol ? CreaTopologiaCompleta(final, entrades, 1, nullptr, TOPOLOGIA_DISSOL_PER_ATRIBUT)
                : CreaTopologiaCompleta(final, entrades, 1, nullptr, static_cast<uint8_t>(opcions_topologia));
        if (r != 0) MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, "");
    }
    else
        r = SuperposaCapesEnPoligons(final, entrades, 1, nullptr, 0, nullptr, 1, 0);
    return r == 0 ? 1 : 0;
}

// Result 0 builds by topology and 2 copies the work layer by its extension; for the rest there is
// nothing to save and the answer is 1, leaving the caller to act on the import's own result.
int DesaSortidaFinalSDO(int resultat, CAPA_SDO *capa, uint32_t valor_topologia, const char *final,
                        const char *extensio, uint32_t opcions_topologia)
{
    if (capa == nullptr || final == nullptr || extensio == nullptr) return 0;
    if (resultat == 0) return ConstrueixTopologiaSortidaSDO(capa, valor_topologia, final, extensio, opcions_topologia);
    if (resultat != 2) return 1;
    if (KxIgualsSenseCas1252(extensio, ".arc")) return CopiaFitxersCapaArcs(final, capa->NomFitxerSortida, 0) == 0;
    if (KxIgualsSenseCas1252(extensio, ".pol")) return CopiaCapaPoligonsSortidaFinal(final, capa->NomFitxerSortida);
    return CopiaCapaPuntsSortidaFinal(final, capa->NomFitxerSortida);
}

int ConverteixCapaSDO(CAPA_SDO *capa, TAULA_BD *taula, const ENVOLUPANT *finestra, CONDICIONS_SELECCIO *seleccio,
                      uint32_t opcions, uint32_t valor_topologia, uint32_t opcions_topologia)
{
    if (capa == nullptr) return 1;
    struct CURSOR_ESPERA
    {
        HCURSOR anterior = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        ~CURSOR_ESPERA() { SetCursor(anterior); }
    } cursor;
    // A temporary link never outlives the call.
    struct LINK_TEMPORAL
    {
        CAPA_SDO *capa;
        ~LINK_TEMPORAL()
        {
            // The flag is tested on the way out, not when the guard is made, so the guard covers a
            // link created later in the call and leaves a permanent one alone.
            if (capa->FitxerTemporal) EsborraRELTemporalSDO(capa);
        }
    } link{capa};

    if (capa->NomRel[0] == '\0')
    {
        char *nom = CreaNomFitxerTemporal("SdoRelTmp", ".rel");
        if (nom == nullptr)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        CopiaCadenaLimitada(capa->NomRel, nom, sizeof capa->NomRel);
        free(nom);
        if (DesaRELCapaSDO(capa->NomRel, capa->NomDSN, capa->Taula, 0) != 0)
        {
            // The flag is not set yet, so the guard would not remove this file. Blanking NomRel
            // leaves the descriptor without a link, as it came.
            EsborraFitxer(capa->NomRel);
            capa->NomRel[0] = '\0';
            return 1;
        }
        capa->FitxerTemporal = 1;
        // Released before the link is read back into the descriptor, and nulled so that no pointer
        // to freed memory remains if the reading fails.
        free(capa->Taula);
        capa->Taula = nullptr;
        const std::string sortida = capa->NomFitxerSortida;
        // A copy of the path, because the reading fills the very descriptor that holds it, and the
        // clean-up after a failure needs the same path.
        const std::string rel = capa->NomRel;
        if (LlegeixRELCapaSDO(rel.c_str(), 1, capa) != 0)
        {
            OblidaFitxerINI(rel.c_str());
            EsborraFitxer(rel.c_str());
            capa->NomRel[0] = '\0';
            return 1;
        }
        CopiaCadenaLimitada(capa->NomFitxerSortida, sortida.c_str(), sizeof capa->NomFitxerSortida);
    }

    // Returns the import's answer as it is, before the output name, the replacement question or
    // the final stage come into play.
    if (opcions & CONVERSIO_SDO_NOMES_ESTRUCTURA) return ImportaCapaSDO(capa, 1, taula, finestra, 0, seleccio, nullptr);

    const char *ext = DonaExtensioCapaSDO(capa);
    auto falla = [&]()
    {
        MostraEstatSDO(capa->hDlgEstat, capa->IdCtrlEstat, "");
        return 1;
    };
    if (EsCadenaEnBlanc(capa->NomFitxerSortida))
    {
        if (!PreparaNomSortidaSDO(capa, ext)) return falla();
    }
    else if (strlen(capa->NomFitxerSortida) + strlen(ext) < sizeof capa->NomFitxerSortida)
        AfegeixExtensioSiCal(capa->NomFitxerSortida, ext);
    // From here on this is the name the caller ends up with, whatever the import puts in the
    // field.
    const std::string sortida = capa->NomFitxerSortida;

    if ((opcions & CONVERSIO_SDO_SUBSTITUEIX) && ComprovaAccesFitxer(sortida.c_str(), 2) == 0)
    {
        if (!KxIgualsSenseCas1252(ext, ".pnt") && !KxIgualsSenseCas1252(ext, ".arc") &&
            !KxIgualsSenseCas1252(ext, ".pol"))
        {
            ErrorIntern(__LINE__, MODUL_SDO);
            return 1;
        }
        // Agreed, the old layer stays until the new one is complete and takes its place.
        if (ComprovaSobreescripturaFitxer(sortida.c_str(), 2) == 0) return 1;
    }

    const bool final = (opcions & CONVERSIO_SDO_NOM_FINAL) != 0;
    // Blanked so that a name found after the import can only be that of the work layer, which the
    // next step reads and the clean-up removes.
    if (final) capa->NomFitxerSortida[0] = '\0';
    int r = ImportaCapaSDO(capa, 0, taula, finestra, final ? 1 : 0, seleccio, nullptr);
    if (final)
    {
        // The final stage needs a work layer: if the import left the name blank,
        // DesaSortidaFinalSDO is not called and the conversion answers 1.
        const bool fet = !EsCadenaEnBlanc(capa->NomFitxerSortida) &&
                         DesaSortidaFinalSDO(r, capa, valor_topologia, sortida.c_str(), ext, opcions_topologia);
        // The work folder goes whatever happened.
        if (!EsCadenaEnBlanc(capa->NomFitxerSortida)) EsborraFitxersCapaSDO(capa);
        // Comes after the removal, which needs the descriptor to name the work layer still.
        CopiaCadenaLimitada(capa->NomFitxerSortida, sortida.c_str(), sizeof capa->NomFitxerSortida);
        if (!fet) return falla();
    }
    // In final-name mode a failed import passes the test above, since DesaSortidaFinalSDO answers
    // 1 for it, and is caught here. Results 0 and 2 go back unchanged.
    if (r == 1) return falla();
    return r;
}
