/*
 * Turns an SDE layer into vector files in one or two stages: an import that writes the layer and,
 * in final-name mode, a second step that builds or copies the caller's layer from that import.
 * ConverteixCapaSDE drives both; a descriptor without a link gets a temporary one and goes through
 * the same function a second time. The stages talk through the descriptor's NomFitxerSortida,
 * which in final-name mode holds the caller's name, then the work layer's, then the caller's
 * again. The steps that save, blank and restore that field therefore have to keep their order.
 */
#include "conversions/sde_conversion.h"

#include "edit/layer_copy.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "sde/sde_connection.h"
#include "conversions/sde_layer_import.h"
#include "sde/sde_layer_link.h"
#include "conversions/sdo_conversion.h"
#include "conversions/topology_drivers.h"
#include "vector/layer_families.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char *const MODUL = "sde_conversion";

int Falla(CAPA_SDE *capa)
{
    if (capa->hDlgEstat) MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, "");
    return 1;
}
} // namespace

// A blank work name counts as done, since there is nothing to build from. Polygons and arcs go
// through CreaTopologiaCompleta with the work layer as the single input; another extension goes to
// SuperposaCapesEnPoligons.
int ConstrueixTopologiaSortidaSDE(CAPA_SDE *capa, const CONDICIO_POLIGONS *topologia, const char *final,
                                  const char *extensio)
{
    if (capa == nullptr || EsCadenaEnBlanc(capa->NomFitxerSortida)) return 1;
    if (final == nullptr || extensio == nullptr) return 0;
    const std::string entrada = capa->NomFitxerSortida;
    const char *const entrades[1] = {entrada.c_str()};
    const bool pol = KxIgualsSenseCas1252(extensio, ".pol"), arc = KxIgualsSenseCas1252(extensio, ".arc");
    int r;
    if (pol || arc)
    {
        MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat,
                       DonaTextMissatge(pol ? msg_general::Topologia_poligons : msg_general::Topologia_arcs).c_str());
        // Only polygons take the caller's conditions and the dissolve flag; arcs are built with no
        // conditions and flags 0.
        r = pol ? CreaTopologiaCompleta(final, entrades, 1, topologia, TOPOLOGIA_DISSOL_PER_ATRIBUT)
                : CreaTopologiaCompleta(final, entrades, 1, nullptr, 0);
        if (r != 0) MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, "");
    }
    else
        r = SuperposaCapesEnPoligons(final, entrades, 1, nullptr, 0, nullptr, 1, 0);
    // The topology functions answer 0 for success, while this one answers 1 for done, so the value
    // is turned round here.
    return r == 0 ? 1 : 0;
}

int DesaSortidaFinalSDE(int resultat, CAPA_SDE *capa, const CONDICIO_POLIGONS *topologia, const char *final,
                        const char *extensio)
{
    if (capa == nullptr || final == nullptr || extensio == nullptr) return 0;
    if (resultat == 0) return ConstrueixTopologiaSortidaSDE(capa, topologia, final, extensio);
    // A result such as 1 passes as done here because there is nothing to save; ConverteixCapaSDE
    // keeps its own copy of the result and still returns the failure.
    if (resultat != 2) return 1;
    // CopiaFitxersCapaArcs answers 0 for success and needs the comparison; the polygon and point
    // copies already answer 1 for done.
    if (KxIgualsSenseCas1252(extensio, ".arc")) return CopiaFitxersCapaArcs(final, capa->NomFitxerSortida, 0) == 0;
    if (KxIgualsSenseCas1252(extensio, ".pol")) return CopiaCapaPoligonsSortidaFinal(final, capa->NomFitxerSortida);
    return CopiaCapaPuntsSortidaFinal(final, capa->NomFitxerSortida);
}

int ConverteixCapaSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, const char *capa_seleccio,
                      CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, uint32_t n_camps,
                      const CAMP_LLISTA_SDE *llista, const CONDICIO_POLIGONS *topologia, uint8_t opcions)
{
    if (capa == nullptr) return 1;
    CursorEsperaSDE cursor;

    // An empty NomFitxer means the descriptor has no link. One is written and read back, and the
    // inner call then finds the name filled and skips this block.
    if (capa->NomFitxer[0] == '\0')
    {
        char *nom = CreaNomFitxerTemporal("SdeRelTmp", ".rel");
        if (nom == nullptr)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        // The link and the ".sds" written beside it last as long as the inner call, and go on
        // every way out; the descriptor gets back the connection file it had.
        struct LINK_TEMPORAL
        {
            CAPA_SDE *capa;
            std::string sds;
            ~LINK_TEMPORAL()
            {
                // Set here too, because a failing DesaRelCapaSDE returns before the assignment
                // further down, and the deletion must still find the link marked as temporary.
                capa->FitxerTemporal = 1;
                EsborraFitxersConnexioSDE(capa);
                CopiaCadenaLimitada(capa->Connexio.NomFitxerSDS, sds.c_str(), sizeof capa->Connexio.NomFitxerSDS);
            }
        } link{capa, capa->Connexio.NomFitxerSDS};
        CopiaCadenaLimitada(capa->NomFitxer, nom, sizeof capa->NomFitxer);
        free(nom);
        if (DesaRelCapaSDE(capa) != 0) return 1;
        capa->FitxerTemporal = 1;
        // The output name is kept across the reading of the link and put back, so that the inner
        // call gets the name the caller asked for whatever the reading leaves in the field.
        const std::string sortida = capa->NomFitxerSortida;
        if (!LlegeixRelCapaSDE(capa)) return 1;
        CopiaCadenaLimitada(capa->NomFitxerSortida, sortida.c_str(), sizeof capa->NomFitxerSortida);
        if (capa->NomFitxer[0] == '\0') return 1; // never a second temporary link
        return ConverteixCapaSDE(capa, finestra, capa_seleccio, seleccio, taula, n_camps, llista, topologia,
                                 opcions);
    }

    uint8_t es_3d = 0;
    char sist_ref[96] = {};
    // Result 4, a raster layer, reaches the caller unchanged; other nonzero results become 1 with
    // the status line cleared.
    if (int r = LlegeixPropietatsCapaSDE(capa, &es_3d, sist_ref); r != 0) return r == 4 ? 4 : Falla(capa);

    // Option bits become plain 0 or 1 for the import. With opcions 0x0A (0x08 + 0x02), mante is 1,
    // pregunta is 0 and nom_final further down is true.
    const uint8_t mante = (opcions & CONVERSIO_SDE_MANTE_AMPLADA) ? 1 : 0;
    const uint8_t pregunta = (opcions & CONVERSIO_SDE_PREGUNTA) ? 1 : 0;
    if (opcions & CONVERSIO_SDE_NOMES_ESTRUCTURA)
    {
        // Window, selection and table go as null, so they cannot affect the structure. Only an
        // answer of 1 is a failure; the rest give 0.
        if (ImportaCapaSDE(capa, nullptr, es_3d, sist_ref, 0, 1, mante, pregunta, nullptr, nullptr, nullptr,
                           n_camps, llista) == 1)
            return Falla(capa);
        return 0;
    }

    const bool nom_final = (opcions & CONVERSIO_SDE_NOM_FINAL) != 0;
    const char *extensio = DonaExtensioCapaSDE(capa);
    std::string final;
    if (nom_final)
    {
        // A blank name becomes a layer in a new temporary folder; a name gets its extension.
        if (!PreparaNomSortidaSDE(capa, extensio)) return Falla(capa);
        final = capa->NomFitxerSortida;
        if ((opcions & CONVERSIO_SDE_SUBSTITUEIX) && ComprovaAccesFitxer(final.c_str(), 2) == 0)
        {
            if (ComprovaSobreescripturaFitxer(final.c_str(), 2) == 0) return 1;
            if (KxIgualsSenseCas1252(extensio, ".pnt"))
                EsborraFitxersCapaPnt(final.c_str());
            else if (KxIgualsSenseCas1252(extensio, ".arc"))
                EsborraFitxersCapaArcs(final.c_str(), ESBORRA_ARCS_I_NODES);
            else if (KxIgualsSenseCas1252(extensio, ".pol"))
            {
                // A polygon layer rests on arcs and nodes with files of their own, so both sets
                // are removed.
                EsborraFitxersCapaArcs(final.c_str(), ESBORRA_ARCS_I_NODES);
                EsborraFitxersCapaPol(final.c_str());
            }
            else
            {
                ErrorIntern(__LINE__, MODUL);
                return 1;
            }
        }
        // With the field blank, the import's own call to PreparaNomSortidaSDE makes a work folder.
        // Left filled, the import would write straight onto the final name.
        capa->NomFitxerSortida[0] = '\0';
    }

    int r = ImportaCapaSDE(capa, finestra, es_3d, sist_ref, nom_final ? 1 : 0, 0, mante, pregunta, capa_seleccio,
                           seleccio, taula, n_camps, llista);
    if (nom_final)
    {
        // A window that misses the layer leaves no work layer: nothing to build or copy.
        bool fet = true;
        if (!EsCadenaEnBlanc(capa->NomFitxerSortida))
        {
            fet = DesaSortidaFinalSDE(r, capa, topologia, final.c_str(), extensio) != 0;
            // The work folder goes whatever happened.
            EsborraFitxersCapaSDE(capa);
        }
        // Restored only after the work files are gone: until then the descriptor has to name the
        // work layer, or the removal would be aimed at the final one.
        CopiaCadenaLimitada(capa->NomFitxerSortida, final.c_str(), sizeof capa->NomFitxerSortida);
        // A failed build or copy gives 1 even when the import itself answered 0 or 2.
        if (!fet) return Falla(capa);
    }
    if (r == 1) return Falla(capa);
    return r;
}

// A count of 0 with a null list stands for no choice of fields. Without the structure flag the
// options are 0, so the import writes directly under the descriptor's own output name, with no
// second stage.
int ConverteixCapaSDEPerDefecte(CAPA_SDE *capa, const ENVOLUPANT *finestra, uint32_t nomes_estructura,
                                const char *capa_seleccio, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula)
{
    return ConverteixCapaSDE(capa, finestra, capa_seleccio, seleccio, taula, 0, nullptr, nullptr,
                             nomes_estructura ? CONVERSIO_SDE_NOMES_ESTRUCTURA : 0);
}
