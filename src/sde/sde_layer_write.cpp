// Writing the link ".rel" of an SDE layer through the metadata writer.
#include "dbf/dbf_descriptors.h"
#include "dbf/table_handle_types.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/rel_names.h"
#include "sde/sde_columns.h"
#include "sde/sde_connection_file.h"
#include "sde/sde_layer_info.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_raster_columns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
char *Duplica(const char *text)
{
    char *c = strdup(text ? text : "");
    if (!c) MostraSenseMemoria();
    return c;
}

// The record's band set: one band a band of the raster, named by its number. False: failure (shown).
bool ConjuntBandesSDE(METADADES_CAPA *md, const CAPA_SDE *capa)
{
    const RASTER_SDE &r = capa->InfoColumnaRaster->Raster;
    const TIPUS_DADA_RASTER *tipus = nullptr;
    if (r.NBandes < 1 || DonaTipusDadaPixelSDE(&tipus, r.Bandes[0].CodiPixel) != 0) return false;
    CONJUNT_BANDES *conjunt = CreaTaulaBDBandes(&md->TaulaBD);
    if (!conjunt) return false;
    if (!(conjunt->NomFitxer = Duplica(capa->Connexio.NomFitxerSDS))) return false;
    conjunt->TipusCompressio = tipus;
    conjunt->TractamentVariable = 3;
    if (!(conjunt->bandes = CreaBandes(static_cast<uint32_t>(r.NBandes)))) return false;
    conjunt->n_bandes = static_cast<uint32_t>(r.NBandes);
    for (int32_t i = 0; i < r.NBandes; i++)
    {
        BANDA_RASTER &b = conjunt->bandes[i];
        const std::string numero = std::to_string(r.Bandes[i].NumeroBanda);
        if (!(b.index = Duplica(numero.c_str())) || !(b.NomCamp = Duplica(numero.c_str())) ||
            !(b.NomFitxer = Duplica(capa->Connexio.NomFitxerSDS)))
            return false;
        if (DonaTipusDadaPixelSDE(&b.TipusCompressio, r.Bandes[i].CodiPixel) != 0) return false;
    }
    return true;
}
} // namespace

int DesaRelCapaSDE(CAPA_SDE *capa)
{
    if (!capa || EsCadenaEnBlanc(capa->NomFitxer)) return 1;
    CONNEXIO_SDE &c = capa->Connexio;
    if (EsCadenaEnBlanc(c.NomFitxerSDS))
    {
        // Written without password and for its owner only.
        std::string sds = std::string(DonaCamiSenseExtensio(capa->NomFitxer)) + ".sds";
        CopiaCadenaLimitada(c.NomFitxerSDS, sds.c_str(), sizeof c.NomFitxerSDS);
        DesaFitxerSDS(c.NomFitxerSDS, &c, false);
    }
    DesaEscripturesIOblidaFitxerINI(capa->NomFitxer);
    if (ComprovaFitxerLlegible(capa->NomFitxer, false) == 0) EsborraFitxer(capa->NomFitxer);

    METADADES_CAPA *md = CreaMetaDades();
    if (!md)
    {
        MostraSenseMemoria();
        return 1;
    }
    auto falla = [md]()
    {
        AlliberaMetaDades(md);
        return 1;
    };
    md->hierarchyLevel = NIVELL_JERARQUIC_CAPA;
    md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL_DE_GEODATABASE;
    if (capa->TipusCapa == 1)
    {
        if (ObreCapaRasterSDE(capa) != 0) return falla();
    }
    else if ((EsCadenaEnBlanc(capa->AssociatRel) && !TrobaColumnaIdentificadorSDE(capa)) ||
             !AsseguraInfoCapaSDE(capa))
        return falla();
    // Once the layer is open its kind of file is known.
    md->DescripcioGeneral.objects =
        static_cast<uint8_t>(DonaSufixRelDeExtensio(DonaExtensioCapaSDE(capa))[0]);

    md->CapaBD = static_cast<CAPA_BD_MD *>(calloc(1, sizeof(CAPA_BD_MD)));
    CAPA_SDE *copia = static_cast<CAPA_SDE *>(calloc(1, sizeof(CAPA_SDE)));
    if (!md->CapaBD || !copia)
    {
        free(copia);
        MostraSenseMemoria();
        return falla();
    }
    md->CapaBD->tipus = CAPA_BD_MD_SDE;
    md->CapaBD->capa = copia;
    InicialitzaCapaSDE(copia);
    // The copy dies with the record, which deletes nothing: the duty to delete a temporary link
    // stays with the descriptor.
    const uint8_t temporal = capa->FitxerTemporal;
    const int copiada = DuplicaCapaSDE(copia, capa, 0);
    capa->FitxerTemporal = temporal;
    copia->FitxerTemporal = 0;
    if (copiada != 0) return falla();

    if (capa->TipusCapa == 1)
    {
        if (!capa->InfoColumnaRaster || !ConjuntBandesSDE(md, capa)) return falla();
    }
    else
    {
        BASE_DADES_XP *bd = nullptr;
        if (LlistaCampsCapaSDE(capa, nullptr, nullptr, &bd) != 1)
        {
            if (bd) AlliberaBDXP(bd);
            return falla();
        }
        md->TaulaBD.tipus = TAULA_BD_DBF;
        md->TaulaBD.opcions = 2;
        md->TaulaBD.taula = bd;
        if (!(md->TaulaBD.alies_join = Duplica(capa->AssociatRel)) ||
            !(md->TaulaBD.alies = Duplica(capa->AssociatRel)))
            return falla();
    }
    // The table of the new record is the one to write.
    md->TaulaBD.NoEscriureAlREL = 0;
    DesaMetaDades(capa->NomFitxer, md, nullptr, nullptr, DESA_MD_NOMES_REL4);
    // The link names no system of its own: the server's is asked for whenever it is read.
    EscriuCadenaINI("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", nullptr, nullptr, capa->NomFitxer);
    const bool desat = DesaEscripturesIOblidaFitxerINI(capa->NomFitxer) == 0;
    AlliberaMetaDades(md);
    return desat ? 0 : 1;
}
