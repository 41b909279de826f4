/*
 * Turns a ".rel" link into an open SDE layer, and deletes the files that temporary links and
 * imported layers leave behind. ObreCapaSDE shows the main path: the descriptor is initialised,
 * LlegeixRelCapaSDE fills in the connection, table and extent, and an opener for vector or raster
 * then connects. For vectors, LlegeixInfoCapaSDE next finds the layer on the server by its id or
 * its table name. TipusCapa, set to 1 while the link is read, steers the later calls to the raster
 * branch. LlegeixRelCapaSDE returns 1 for success, while the openers return 0.
 */
#include "sde/sde_layer_link.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "rel/rel_kinds.h"
#include "rel/rel_names.h"
#include "sde/sde_connection.h"
#include "sde/sde_columns.h"
#include "sde/sde_connection_file.h"
#include "sde/sde_layer_info.h"
#include "sde/sde_library.h"
#include "sde/sde_raster_columns.h"
#include "vector/layer_families.h"
#include "win32/codepages.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The section present decides the kind of link: with ATTRIBUTE_DATA it is a raster, even if the
// other section exists too; otherwise the keys are read from TAULA_PRINCIPAL.
const char *const SECCIO_VECTOR = "TAULA_PRINCIPAL";
const char *const SECCIO_RASTER = "ATTRIBUTE_DATA";

bool EsExtensioRel(const char *cami)
{
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, cami);
    return KxIgualsSenseCas1252(extensio, "rel");
}

// A whole positive number of 32 bits, else false.
bool LlegeixEnterPositiu(const char *text, int32_t *valor)
{
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number look bad.
    errno = 0;
    char *fi = nullptr;
    const long v = strtol(text, &fi, 10);
    while (fi && (*fi == ' ' || *fi == '\t'))
        fi++;
    // Zero is accepted, and so are blanks after the number. "12a" fails because text remains, and
    // an empty string because nothing was consumed. "3000000000" fails through errno where long
    // has 32 bits and through the comparison with INT32_MAX where it has 64. On refusal *valor
    // keeps its value.
    if (errno || fi == text || (fi && *fi) || v < 0 || v > INT32_MAX) return false;
    *valor = static_cast<int32_t>(v);
    return true;
}

// An extent value of the link: a value that is not finite counts as absent.
double ValorAmbit(const char *rel, const char *clau, double defecte)
{
    const double v = LlegeixDoubleINI(rel, "EXTENT", clau, defecte, 15);
    return std::isfinite(v) ? v : defecte;
}

// Deletes a file that exists and can be read, after writing back what the cache holds of it.
bool EsborraSiExisteix(const char *cami)
{
    // False covers an empty name, a file that cannot be read and a failed deletion alike.
    if (!cami[0] || ComprovaFitxerLlegible(cami, false) != 0) return false;
    DesaEscripturesIOblidaFitxerINI(cami);
    return EsborraFitxer(cami) == 0;
}

void NovaColumnaRaster(CAPA_SDE *capa)
{
    if (capa->InfoColumnaRaster)
    {
        // The contents are released before the block that holds them. If calloc then fails the
        // pointer is null, which the caller must test.
        AlliberaColumnaRasterSDE(capa->InfoColumnaRaster);
        free(capa->InfoColumnaRaster);
    }
    capa->InfoColumnaRaster = static_cast<COLUMNA_RASTER_SDE *>(calloc(1, sizeof(COLUMNA_RASTER_SDE)));
    if (capa->InfoColumnaRaster) InicialitzaColumnaRasterSDE(capa->InfoColumnaRaster);
}
} // namespace

// Needs an initialised descriptor with NomFitxer set. A missing name or another extension is
// refused silently, while the later failures show a message. A failure may leave the descriptor
// partly filled, for instance with a raster column already allocated, so the caller still has to
// close it.
int LlegeixRelCapaSDE(CAPA_SDE *capa)
{
    if (!capa || !capa->NomFitxer[0] || !EsExtensioRel(capa->NomFitxer)) return 0;
    const char *rel = capa->NomFitxer;
    if (!EsCapaGeoDatabaseSDE(rel))
    {
        MostraErrorMissatge(msg_general::Fitxer_no_es_rel_capa_s, rel);
        return 0;
    }
    const bool raster = ExisteixSeccioINI(SECCIO_RASTER, rel);
    if (raster)
    {
        // Only the raster case sets the type here. For a vector link it is left as it was, and
        // EsCapaRasterSDE settles it later from the columns of the table.
        capa->TipusCapa = 1;
        NovaColumnaRaster(capa);
        if (!capa->InfoColumnaRaster)
        {
            MostraSenseMemoria();
            return 0;
        }
    }
    const char *seccio = raster ? SECCIO_RASTER : SECCIO_VECTOR;
    char nom[MIDA_CAMI];
    LlegeixCadenaINI(seccio, "NomFitxer", "", nom, sizeof nom, rel);
    if (!nom[0])
    {
        MostraErrorMissatge(msg_general::Fitxer_no_es_rel_capa_s, rel);
        return 0;
    }
    CONNEXIO_SDE &c = capa->Connexio;
    ResolNomDesDeREL(c.NomFitxerSDS, nom, rel);
    if (ComprovaFitxerLlegible(c.NomFitxerSDS, false) != 0)
    {
        MostraErrorMissatge(msg_general::Fitxer_no_es_sds_s, c.NomFitxerSDS);
        return 0;
    }
    if (LlegeixFitxerSDS(&c, false) != 1)
    {
        MostraErrorMissatge(msg_general::Fitxer_no_es_sds_s, c.NomFitxerSDS);
        // The name is cleared so that the descriptor does not keep pointing to a file that could
        // not be read as a connection.
        c.NomFitxerSDS[0] = '\0';
        return 0;
    }
    if (raster)
    {
        LlegeixCadenaINI(SECCIO_RASTER, "Taula", "", capa->Taula, MIDA_TAULA_SDE - 1, rel);
        char id[32];
        // A link without the RasterId key stands for raster 1.
        LlegeixCadenaINI(SECCIO_RASTER, "RasterId", "1", id, sizeof id, rel);
        // The link is outside input: a raster id is a number or the link is refused.
        if (!LlegeixEnterPositiu(id, &capa->InfoColumnaRaster->Raster.IdRaster))
        {
            capa->InfoColumnaRaster->Raster.IdRaster = -1;
            MostraErrorMissatge(msg_general::Fitxer_no_es_rel_capa_s, rel);
            return 0;
        }
    }
    else
    {
        LlegeixCadenaINI(SECCIO_VECTOR, "AssociatRel", "", capa->AssociatRel, sizeof capa->AssociatRel, rel);
        LlegeixCadenaINI(SECCIO_VECTOR, "Taula", "", capa->Taula, MIDA_TAULA_SDE - 1, rel);
        capa->ReservaEspaiPol = capa->ReservaEspaiArc = 0;
    }
    // The defaults are the values of an empty extent, minima positive and maxima negative. Each
    // key falls back separately, so a link with only some of them gives a partly defined extent.
    capa->AmbitRel.MinX = ValorAmbit(rel, "MinX", VALOR_ENVOLUPANT_BUIT);
    capa->AmbitRel.MaxX = ValorAmbit(rel, "MaxX", -VALOR_ENVOLUPANT_BUIT);
    capa->AmbitRel.MinY = ValorAmbit(rel, "MinY", VALOR_ENVOLUPANT_BUIT);
    capa->AmbitRel.MaxY = ValorAmbit(rel, "MaxY", -VALOR_ENVOLUPANT_BUIT);
    return 1;
}

int ObreCapaVectorSDE(CAPA_SDE *capa)
{
    if (!capa) return 1;
    CursorEsperaSDE espera;
    // A connected descriptor already holds its use of the pool.
    if (!capa->Connexio.Connexio && ConnectaSDE(&capa->Connexio, capa->hDlgEstat, capa->IdCtrlEstat) != 0)
        return 1;
    // With neither a table nor a layer id there is nothing to look up: 0 then means connected
    // only, and InfoCapa has not been loaded.
    if (EsCadenaEnBlanc(capa->Taula) && capa->IdCapa == -1) return 0;
    return LlegeixInfoCapaSDE(capa);
}

// Needs an open connection. A known id is asked for directly; otherwise the server's list is
// searched for the table name. A successful search stores the id, so the next call takes the
// direct way.
int LlegeixInfoCapaSDE(CAPA_SDE *capa)
{
    if (!capa || CarregaDLLSDE() != 0) return 1;
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    MostraEstatMissatgeSDE(capa->hDlgEstat, capa->IdCtrlEstat, msg_general::Obtenint_capes_servidor);
    // The destructor clears the status text on whichever return is taken.
    struct NetejaEstat
    {
        CAPA_SDE *c;
        ~NetejaEstat() { MostraEstatSDE(c->hDlgEstat, c->IdCtrlEstat, ""); }
    } neteja{capa};
    SE_CONNECTION connexio = capa->Connexio.Connexio;
    if (capa->InfoCapa)
    {
        // The old handle is freed first, because both branches below create a new one in the same
        // field.
        f.pSE_layerinfo_free(capa->InfoCapa);
        capa->InfoCapa = nullptr;
    }
    int32_t r;
    if (capa->IdCapa != -1)
    {
        char taula[SE_QUALIFIED_TABLE_NAME + 1] = "", columna[SE_MAX_COLUMN_LEN + 1] = "";
        // The chain stops at the first call that fails, and r keeps that call's code for the
        // message.
        if ((r = f.pSE_layerinfo_create(nullptr, &capa->InfoCapa)) != SE_SUCCESS ||
            (r = f.pSE_layer_get_info_by_id(connexio, capa->IdCapa, capa->InfoCapa)) != SE_SUCCESS ||
            (r = f.pSE_layerinfo_get_spatial_column(capa->InfoCapa, taula, columna)) != SE_SUCCESS)
        {
            MostraErrorSDE(r);
            return 1;
        }
        // The buffers have one byte more than the longest name, and the terminator is forced there
        // in case the library filled the whole length.
        taula[SE_QUALIFIED_TABLE_NAME] = columna[SE_MAX_COLUMN_LEN] = '\0';
        // The server's table name replaces the one the descriptor had, so the two agree with the
        // id.
        CopiaCadenaLimitada(capa->Taula, taula, MIDA_TAULA_SDE);
        CopiaCadenaLimitada(capa->ColumnaEspacial, columna, MIDA_COLUMNA_ESPACIAL_SDE);
        ConverteixEntradaSDE(capa->ColumnaEspacial);
        return 0;
    }
    SE_LAYERINFO *llista = nullptr;
    int32_t n = 0;
    if ((r = f.pSE_layer_get_info_list(connexio, &llista, &n)) != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    int resultat = 1;
    bool trobada = false;
    for (int32_t i = 0; i < n && !trobada; i++)
    {
        char taula[SE_QUALIFIED_TABLE_NAME + 1] = "", columna[SE_MAX_COLUMN_LEN + 1] = "";
        if ((r = f.pSE_layerinfo_get_spatial_column(llista[i], taula, columna)) != SE_SUCCESS) break;
        taula[SE_QUALIFIED_TABLE_NAME] = columna[SE_MAX_COLUMN_LEN] = '\0';
        // The comparison is exact: case counts, and the link must write the table as the server
        // returns it, with any qualifier.
        if (strcmp(taula, capa->Taula) != 0) continue;
        trobada = true;
        if ((r = f.pSE_layerinfo_get_id(llista[i], &capa->IdCapa)) != SE_SUCCESS) break;
        CopiaCadenaLimitada(capa->ColumnaEspacial, columna, MIDA_COLUMNA_ESPACIAL_SDE - 1);
        ConverteixEntradaSDE(capa->ColumnaEspacial);
        // The handle is duplicated because the list, and with it llista[i], is freed before
        // returning.
        if ((r = f.pSE_layerinfo_create(nullptr, &capa->InfoCapa)) != SE_SUCCESS ||
            (r = f.pSE_layerinfo_duplicate(llista[i], capa->InfoCapa)) != SE_SUCCESS)
            break;
        resultat = 0;
    }
    if (resultat != 0)
    {
        // An error code in r means that a library call failed. SE_SUCCESS here means that the
        // whole list was walked without finding the table.
        if (r != SE_SUCCESS)
            MostraErrorSDE(r);
        else
            MostraErrorMissatge(msg_general::Capa_no_es_al_servidor_SDE);
    }
    // The failures inside the loop leave it with break rather than return, so that the list is
    // freed here in each case.
    f.pSE_layer_free_info_list(n, llista);
    return resultat;
}

// The strings returned are literals, so callers must not free them. Connecting here does not load
// InfoCapa: a vector layer without it gets an empty extension.
const char *DonaExtensioCapaSDE(CAPA_SDE *capa)
{
    if (!capa || CarregaDLLSDE() != 0) return "";
    if (!capa->Connexio.Connexio && ConnectaSDE(&capa->Connexio, capa->hDlgEstat, capa->IdCtrlEstat) != 0)
        return "";
    if (capa->TipusCapa == 1) return ".img";
    if (!capa->InfoCapa) return "";
    int32_t mascara = 0;
    if (int32_t r = TaulaFuncionsSDE.pSE_layerinfo_get_shape_types(capa->InfoCapa, &mascara); r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return "";
    }
    // The order of the tests sets the priority when a layer admits several shape types: one that
    // takes points and areas gives ".pnt".
    if (mascara & SE_POINT_TYPE_MASK) return ".pnt";
    if (mascara & (SE_LINE_TYPE_MASK | SE_SIMPLE_LINE_TYPE_MASK)) return ".arc";
    if (mascara & SE_AREA_TYPE_MASK) return ".pol";
    return "";
}

int EsborraFitxersConnexioSDE(CAPA_SDE *capa)
{
    // Only a link the descriptor wrote for itself is deleted, never a user's.
    if (!capa || !capa->FitxerTemporal || !capa->NomFitxer[0]) return -1;
    // The connection file is expected beside the link under the same base name: capa.rel goes with
    // capa.sds. Its deletion does not affect the result, which depends on the link alone.
    std::string sds = std::string(DonaCamiSenseExtensio(capa->NomFitxer)) + ".sds";
    EsborraSiExisteix(sds.c_str());
    const bool rel = EsborraSiExisteix(capa->NomFitxer);
    // The name and the mark are cleared even if the deletion failed, so a second call does nothing
    // and returns -1.
    capa->NomFitxer[0] = '\0';
    capa->FitxerTemporal = 0;
    return rel ? 0 : -1;
}

int EsborraFitxersCapaSDE(CAPA_SDE *capa)
{
    if (!capa || !capa->NomFitxerSortida[0]) return -1;
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, capa->NomFitxerSortida);
    if (KxIgualsSenseCas1252(extensio, "pnt"))
        EsborraFitxersCapaPnt(capa->NomFitxerSortida);
    else if (KxIgualsSenseCas1252(extensio, "arc"))
        EsborraFitxersCapaArcs(capa->NomFitxerSortida, ESBORRA_ARCS_I_NODES);
    else if (KxIgualsSenseCas1252(extensio, "pol"))
    {
        // The arcs under the polygons go too, or the folder could never be removed.
        EsborraFitxersCapaArcs(capa->NomFitxerSortida, ESBORRA_ARCS_I_NODES);
        EsborraFitxersCapaPol(capa->NomFitxerSortida);
    }
    char carpeta[MIDA_CAMI];
    // The folder goes last, after the files of the layer. The result is that of removing the
    // folder; with an unknown extension no layer file is deleted, yet the removal is still tried.
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, capa->NomFitxerSortida);
    return EsborraDirectori(carpeta) == 0 ? 0 : -1;
}

// Checks a link without a descriptor and without connecting: 2 it is not a link to an SDE layer, 1
// it is one but a key or its connection file is not valid, 0 it can be used.
int ComprovaRelCapaSDE(const char *rel)
{
    if (!rel || !rel[0] || !EsExtensioRel(rel) || !EsCapaGeoDatabaseSDE(rel)) return 2;
    const bool raster = ExisteixSeccioINI(SECCIO_RASTER, rel);
    const char *seccio = raster ? SECCIO_RASTER : SECCIO_VECTOR;
    char nom[MIDA_CAMI], taula[MIDA_TAULA_SDE], tercera[MIDA_COLUMNA_SDE];
    LlegeixCadenaINI(seccio, "NomFitxer", "", nom, sizeof nom, rel);
    LlegeixCadenaINI(seccio, "Taula", "", taula, sizeof taula, rel);
    // There is no default for RasterId here, so a raster link without the key gives 1, although
    // LlegeixRelCapaSDE would take it as raster 1.
    LlegeixCadenaINI(seccio, raster ? "RasterId" : "AssociatRel", "", tercera, sizeof tercera, rel);
    int32_t id = 0;
    if (!nom[0] || !taula[0] || !tercera[0] || (raster && !LlegeixEnterPositiu(tercera, &id))) return 1;
    CONNEXIO_SDE c{};
    ResolNomDesDeREL(c.NomFitxerSDS, nom, rel);
    const int valid = LlegeixFitxerSDS(&c, true);
    // The password read into the local structure is wiped before returning, whether the file was
    // valid or not.
    EsborraContrasenyaSDE(&c);
    return valid == 1 ? 0 : 1;
}

// A null result means that the link could not be read; an empty string means that the layer could
// not be opened or that its type has no extension.
const char *DonaExtensioRelCapaSDE(const char *rel, const char *contrasenya)
{
    if (!rel) return nullptr;
    CAPA_SDE capa;
    InicialitzaCapaSDE(&capa);
    CopiaCadenaLimitada(capa.NomFitxer, rel, sizeof capa.NomFitxer);
    if (LlegeixRelCapaSDE(&capa) != 1)
    {
        TancaCapaSDE(&capa);
        // A link that is not even a ".rel" was not reported by the reader.
        if (!EsExtensioRel(rel)) MostraErrorMissatge(msg_general::Fitxer_no_es_rel_capa_s, rel);
        return nullptr;
    }
    // The password given replaces the one read from the connection file, so this must come after
    // reading the link and before opening the layer.
    if (contrasenya)
        CopiaCadenaLimitada(capa.Connexio.Contrasenya, contrasenya, sizeof capa.Connexio.Contrasenya);
    const char *extensio = "";
    if (capa.TipusCapa == 1)
        extensio = ObreCapaRasterSDE(&capa) == 0 ? DonaExtensioCapaSDE(&capa) : "";
    else if (ObreCapaVectorSDE(&capa) == 0)
        extensio = DonaExtensioCapaSDE(&capa);
    // The descriptor is this function's own: its use of the pool goes back.
    if (capa.Connexio.Connexio) AlliberaConnexioPoolSDE(&capa.Connexio);
    // The extension was obtained while the layer was open. It points to a literal, so it outlives
    // the descriptor closed here.
    TancaCapaSDE(&capa);
    return extensio;
}

// Returns the index of the first exact match, -1 when there is none and -2 when the text sought is
// null or blank. Null entries in the list are skipped.
int32_t CercaNomEnLlista(int32_t n, const char *const *llista, const char *text)
{
    if (!text || EsCadenaEnBlanc(text)) return -2;
    if (n < 1 || !llista) return -1;
    for (int32_t i = 0; i < n; i++)
        if (llista[i] && strcmp(llista[i], text) == 0) return i;
    return -1;
}

int ObreCapaSDE(const char *rel, HWND dialeg_estat, uint32_t id_estat, CAPA_SDE *capa)
{
    if (!rel || !capa) return 1;
    InicialitzaCapaSDE(capa);
    CopiaCadenaLimitada(capa->NomFitxer, rel, sizeof capa->NomFitxer);
    // The status control is stored before opening, because the openers take it from the descriptor
    // to show their progress. After a failure the descriptor is not closed here; that is left to
    // the caller.
    capa->hDlgEstat = dialeg_estat;
    capa->IdCtrlEstat = id_estat;
    if (LlegeixRelCapaSDE(capa) != 1) return 1;
    return capa->TipusCapa == 1 ? ObreCapaRasterSDE(capa) : ObreCapaVectorSDE(capa);
}

// Returns 0 for a vector layer, 4 for a raster column and 1 on failure. sist_ref needs 80 bytes,
// since the vector branch may write that many.
int LlegeixPropietatsCapaSDE(CAPA_SDE *capa, uint8_t *es_3d, char *sist_ref)
{
    if (!capa || !sist_ref || CarregaDLLSDE() != 0) return 1;
    if (capa->TipusCapa == 1)
    {
        // A raster column is no layer of the server: its system and extent come from the column.
        if (ObreCapaRasterSDE(capa) != 0) return 1;
        if (es_3d) *es_3d = 0;
        DonaSistemaReferenciaRasterSDE(capa, sist_ref);
        // Band 0 stands for the whole column. If there is no such band AmbitCapa is left empty,
        // and the result is still 4.
        DonaAmbitBandaRasterSDE(capa, 0, &capa->AmbitCapa);
        return 4;
    }
    if (!AsseguraInfoCapaSDE(capa)) return 1;
    if (es_3d) *es_3d = TaulaFuncionsSDE.pSE_layerinfo_is_3D(capa->InfoCapa) > 0 ? 1 : 0;
    if (DonaSistemaReferenciaCapaSDE(capa, sist_ref) != 0) return 1;
    SE_ENVELOPE e{};
    if (DonaEnvolupantCapaSDE(capa, &e) != 0) return 1;
    capa->AmbitCapa.MinX = e.minx;
    capa->AmbitCapa.MaxX = e.maxx;
    capa->AmbitCapa.MinY = e.miny;
    capa->AmbitCapa.MaxY = e.maxy;
    // The type may still be unknown at this point, so it is settled last. A table with a raster
    // column then returns 4, with the system and extent taken from the layer, and later calls go
    // through the raster branch above.
    if (!EsCapaRasterSDE(capa)) return 1;
    return capa->TipusCapa == 1 ? 4 : 0;
}
