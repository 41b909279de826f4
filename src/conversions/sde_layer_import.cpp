/*
 * Imports one SDE layer by making at most one filter shape, preparing the output name and calling
 * the point importer or the arc and polygon importer. In ImportaCapaSDE a selection layer takes
 * precedence over the window as the source of the shape, though the window is still passed on to
 * the importer. The shape and its blocks belong to a FILTRE_IMPORTACIO that lives until the
 * importer returns, because the query filter only refers to the shape. The output name is prepared
 * after the filter, so a window that misses the layer returns 2 without creating a folder.
 */
#include "conversions/sde_layer_import.h"

#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "sde/sde_arc_import.h"
#include "sde/sde_connection.h"
#include "sde/sde_filter_shapes.h"
#include "sde/sde_import_estimate.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_library.h"
#include "sde/sde_point_import.h"
#include "odbc/condition_sets.h"
#include "sdo/sdo_output_files.h"
#include "conversions/extract_entry.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char *const MODUL = "sde_layer_import";

// The shape and the blocks of the filter, released on every way out; the status line cleared on
// every way out but a written layer.
struct FILTRE_IMPORTACIO
{
    CAPA_SDE *capa = nullptr;
    SE_SHAPE forma = nullptr;
    int32_t n_punts = 0, n_parts = 0;
    // Null unless FormaSDEDeFitxer fills them for a selection layer; they are released with
    // AlliberaGlobal, not with free.
    int32_t *offsets = nullptr;
    SE_POINT *punts = nullptr;

    // The handle goes back to null, so the destructor cannot free it a second time after an early
    // release, and the later test of `forma` sees that there is no filter.
    void AlliberaForma()
    {
        if (forma) TaulaFuncionsSDE.pSE_shape_free(forma);
        forma = nullptr;
    }
    ~FILTRE_IMPORTACIO()
    {
        AlliberaForma();
        if (offsets) AlliberaGlobal(offsets);
        if (punts) AlliberaGlobal(punts);
    }
    // Hands back the result it is given, so it serves 2 (nothing written) as well as 1. It reads
    // `capa`, which must be set before the first call.
    int Falla(int resultat)
    {
        if (capa->hDlgEstat) MostraEstatSDE(capa->hDlgEstat, capa->IdCtrlEstat, "");
        return resultat;
    }
};

// Compares the last characters with case aside: for "capes.POL" and ".pol" the lengths are 9 and
// 4, and the comparison starts at position 5. The length test comes first because n - m is
// unsigned and would wrap for a path shorter than the extension.
bool TeExtensio(const char *cami, const char *extensio)
{
    const size_t n = strlen(cami), m = strlen(extensio);
    return n >= m && KxIgualsSenseCas1252(std::string(cami + n - m), extensio);
}

// A window value not defined stands for the layer's own bound.
double ValorOLimit(double v, double limit)
{
    return EsValorFinestraRealSDE(v) ? v : limit;
}
} // namespace

// An extension for which there is no default layer name is an internal error even when the caller
// gave a name, since that lookup comes first.
int PreparaNomSortidaSDE(CAPA_SDE *capa, const char *extensio)
{
    if (capa == nullptr || extensio == nullptr) return 0;
    const char *nom = DonaNomCapaCarpetaPropia(extensio);
    if (nom == nullptr)
    {
        ErrorIntern(__LINE__, MODUL);
        return 0;
    }
    if (!EsCadenaEnBlanc(capa->NomFitxerSortida))
    {
        if (!TeExtensio(capa->NomFitxerSortida, extensio))
        {
            // The end zero needs a byte too: in a field of 100 bytes, 95 + 4 characters fit and 96
            // + 4 do not. The check is made here because AfegeixExtensioSiCal is not told the size
            // of the field.
            if (strlen(capa->NomFitxerSortida) + strlen(extensio) >= sizeof capa->NomFitxerSortida)
            {
                MostraErrorMissatge(msg_general::No_puc_escriure_a_s, capa->NomFitxerSortida);
                return 0;
            }
            AfegeixExtensioSiCal(capa->NomFitxerSortida, extensio);
        }
        return 1;
    }
    std::string complet;
    const int r = CreaCarpetaTemporalAmbFitxer("SDETop", nom, capa->NomFitxerSortida,
                                               sizeof capa->NomFitxerSortida, complet);
    // A negative result is shown with the path that could not be made; 0 also fails, but with no
    // message from here.
    if (r < 0) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, complet.c_str());
    return r > 0 ? 1 : 0;
}

int ImportaCapaSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, uint32_t es_3d, const char *sist_ref,
                   uint8_t nom_mogut, uint32_t nomes_estructura, uint8_t mante_amplada, uint8_t pregunta,
                   const char *capa_seleccio, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula,
                   uint32_t n_camps, const CAMP_LLISTA_SDE *llista)
{
    if (capa == nullptr) return 1;
    const TAULA_FUNCIONS_SDE &sde = TaulaFuncionsSDE;
    FILTRE_IMPORTACIO f;
    f.capa = capa;
    if (!nomes_estructura && capa->hDlgEstat)
        MostraEstatSDE(
            capa->hDlgEstat, capa->IdCtrlEstat,
            (DonaTextMissatge(msg_general::Important_capa_SDE) + "... [" + capa->Taula + "]\n").c_str());

    int32_t metode = SM_ENVP;
    if (capa_seleccio)
    {
        if (int32_t r = sde.pSE_shape_create(capa->CoordRef, &f.forma); r != SE_SUCCESS)
        {
            // Nulled so that the destructor does not free a shape that was never created.
            f.forma = nullptr;
            MostraErrorSDE(r);
            return f.Falla(1);
        }
        const size_t n = strlen(capa_seleccio);
        // Only polygon selection layers that come with conditions take the detour through a
        // temporary layer; others are read directly by FormaSDEDeFitxer. The length is tested
        // before stepping back four characters from the end.
        if (seleccio && n >= 4 && KxIgualsSenseCas1252(std::string(capa_seleccio + n - 4), ".pol"))
        {
            // The polygons that meet the conditions, saved by the selection tool into a folder of
            // its own; when the tool cannot meet them the layer is imported without a filter.
            char cami[MIDA_CAMI];
            std::string complet;
            const int c =
                CreaCarpetaTemporalAmbFitxer("VecSeltmp", "VecSeltmp.pol", cami, sizeof cami, complet);
            if (c <= 0)
            {
                if (c < 0) MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, complet);
                return f.Falla(1);
            }
            char carpeta[MIDA_CAMI];
            CopiaDirectoriDeCami(carpeta, sizeof carpeta, cami);
            // Zeroed so that the releases below work even when CopiaCondicions fails. As r starts
            // at 1, that failure follows the same path as a failed selection.
            SELECCIO_OBJECTES s{};
            int r = 1;
            if (!CopiaCondicions(&s.condicions, seleccio))
                MostraSenseMemoria();
            else
                r = DesaSeleccioComVectorEstructurat(cami, capa_seleccio, &s, 1, nullptr, 0,
                                                     SELECCIO_SENSE_EFECTE_80);
            AlliberaCondicions(&s.condicions, 1);
            if (s.llista) AlliberaGlobal(s.llista);
            bool ok = true;
            // Dropping the shape leaves the filter pointer null further down, which is how the
            // layer comes to be imported whole.
            if (r != 0)
                f.AlliberaForma();
            else
                ok = FormaSDEDeFitxer(cami, f.forma, &f.n_punts, &f.n_parts, &f.offsets, &f.punts);
            // Removed before `ok` is tested, so the folder also goes when the shape could not be
            // read; by now the temporary layer is no longer needed.
            EsborraCarpetaTemporalPropia(carpeta);
            if (!ok) return f.Falla(1);
        }
        else if (!FormaSDEDeFitxer(capa_seleccio, f.forma, &f.n_punts, &f.n_parts, &f.offsets, &f.punts))
            return f.Falla(1);
        metode = SM_AI;
    }
    else if (finestra && !(EsValorFinestraRealSDE(finestra->MinX) || EsValorFinestraRealSDE(finestra->MaxX) ||
                           EsValorFinestraRealSDE(finestra->MinY) || EsValorFinestraRealSDE(finestra->MaxY)))
        finestra = nullptr; // no value defined: no window at all
    else if (finestra)
    {
        if (int32_t r = sde.pSE_shape_create(capa->CoordRef, &f.forma); r != SE_SUCCESS)
        {
            f.forma = nullptr;
            MostraErrorSDE(r);
            return f.Falla(1);
        }
        const ENVOLUPANT &a = capa->AmbitCapa;
        // The comparisons are strict, so a window whose MinX equals the layer's MaxX is not a miss
        // and goes on to the clipping.
        if (finestra->MinX > a.MaxX || finestra->MinY > a.MaxY || finestra->MaxX < a.MinX ||
            finestra->MaxY < a.MinY)
            return f.Falla(2);
        const double x0 = ValorOLimit(finestra->MinX, a.MinX), x1 = ValorOLimit(finestra->MaxX, a.MaxX);
        const double y0 = ValorOLimit(finestra->MinY, a.MinY), y1 = ValorOLimit(finestra->MaxY, a.MaxY);
        // Each thin side gets 0.5 at both ends: a window from 10.0 to 10.4 in a layer from 0 to
        // 100 becomes 9.5 to 10.9.
        const double marge_x = x1 - x0 < 1.0 ? 0.5 : 0.0, marge_y = y1 - y0 < 1.0 ? 0.5 : 0.0;
        // Clipping keeps the rectangle inside the layer: 100 to 120 against a layer of 0 to 100
        // leaves 100 to 100, the touching edge. An inverted 60 to 40 becomes 59.5 to 40.5 and is
        // turned away just below.
        SE_ENVELOPE r{std::max(x0 - marge_x, a.MinX), std::max(y0 - marge_y, a.MinY),
                      std::min(x1 + marge_x, a.MaxX), std::min(y1 + marge_y, a.MaxY)};
        // A window that only touches the layer filters by the touching edge (or corner), never by
        // nothing at all; an inverted window meets nothing.
        if (r.minx > r.maxx || r.miny > r.maxy) return f.Falla(2);
        if (int32_t e = sde.pSE_shape_generate_rectangle(&r, f.forma); e != SE_SUCCESS)
        {
            MostraErrorSDE(e);
            return f.Falla(1);
        }
        metode = SM_ENVP;
    }

    SE_FILTER filtre{};
    if (f.forma)
    {
        CopiaCadenaLimitada(filtre.table, capa->Taula, sizeof filtre.table);
        CopiaCadenaLimitada(filtre.column, capa->ColumnaEspacial[0] ? capa->ColumnaEspacial : "Shape",
                            sizeof filtre.column);
        filtre.filter_type = SE_SHAPE_FILTER;
        filtre.shape = f.forma;
        filtre.method = metode;
        // Keeps the elements for which the spatial test holds, rather than those for which it does
        // not.
        filtre.truth = 1;
    }
    // Null tells the importers that there is no spatial filter.
    const SE_FILTER *pfiltre = f.forma ? &filtre : nullptr;

    const char *extensio = DonaExtensioCapaSDE(capa);
    if (!PreparaNomSortidaSDE(capa, extensio)) return f.Falla(1);
    int resultat;
    if (KxIgualsSenseCas1252(extensio, ".pnt"))
        resultat = ImportaPuntsSDE(capa, es_3d, sist_ref, finestra, nomes_estructura, mante_amplada, pregunta,
                                   pfiltre, seleccio, taula, n_camps, llista);
    else
    {
        const uint8_t poligons = KxIgualsSenseCas1252(extensio, ".pol") ? 1 : 0;
        if (poligons) capa->ReservaEspaiPol = capa->ReservaEspaiArc = 1;
        // `nom_mogut` matters only to polygon layers; an arc layer gets 0 whatever the caller
        // passed.
        resultat = ImportaArcsPoligonsSDE(capa, es_3d, poligons, sist_ref, poligons ? nom_mogut : 0, finestra,
                                          nomes_estructura, mante_amplada, pregunta, pfiltre, seleccio, taula,
                                          n_camps, llista);
    }
    if (resultat != 0) return f.Falla(resultat);
    if (capa->hDlgEstat)
        MostraEstatSDE(
            capa->hDlgEstat, capa->IdCtrlEstat,
            (FormataMissatge(msg_general::Capa_s_generada_SDE, capa->NomFitxerSortida) + "\n").c_str());
    return 0;
}
