/*
 * Prepares and finishes the vector branch of a layer process: it translates the request's options,
 * writes a temporary rectangle layer for the requested extent, and puts the title into the
 * result's metadata. The frame borrows its reference system and units from the first input, and
 * its name stays allocated until the frame is deleted. The title step needs a result whose
 * metadata can already be read.
 */
#include "rasterproc/vector_overlay_steps.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/spatial_reference_sections.h"
#include "vector/envelope_files.h"

#include <cstdlib>
#include <string>

uint32_t DonaOpcionsSuperposicioMosaic(uint32_t opcions, uint8_t *conversio_raster)
{
    // The first matching option wins, so 1 hides 2. With no options set the word is 0x20000 +
    // 0x40000 = 0x60000, and the raster conversion flag is 1.
    uint32_t r;
    if (opcions & MOSAIC_VECTOR_OPCIO_1)
        r = 0x8000;
    else if (opcions & MOSAIC_VECTOR_OPCIO_2)
        r = 0x10000;
    else
        r = 0x20000;
    if (!(opcions & MOSAIC_VECTOR_OPCIO_3)) r |= 0x40000;
    if (conversio_raster) *conversio_raster = (opcions & MOSAIC_VECTOR_SENSE_RASTER) ? 0 : 1;
    return r;
}

int EscriuMarcSuperposicio(const PARAMETRES_MOSAIC *p, char **nom_marc)
{
    *nom_marc = nullptr;
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, p->NomSortida ? p->NomSortida : "");
    // Reserved at once, so that no other writer takes the name between the choice and the frame.
    char *nom = CreaNomFitxerUnicReservat(carpeta, "MARC.VEC");
    if (!nom)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, std::string(carpeta) + "MARC????.VEC");
        return 1;
    }
    METADADES_CAPA *md = nullptr;
    // The input count is tested first, so NomsEntrada[0] is not read when there are no inputs.
    if (p->NEntrades == 0 || (LlegeixMetaDades(p->NomsEntrada[0], &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE))
    {
        AlliberaMetaDades(md);
        // Only the reserved file exists at this point, so there is no ".dvc" to remove yet.
        EsborraFitxer(nom);
        free(nom);
        return 1;
    }
    const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    const char *nom_sist = DonaNomSistRefMD(&s);
    std::string sistema;
    if (s.HorizontalSystemDefinition == SIST_REF_GRAFIC)
        sistema = "Grafic-KeraXon";
    else if (s.HorizontalSystemDefinition == SIST_REF_LOCAL && EsCadenaEnBlanc(nom_sist))
        sistema = "plane";
    else
        sistema = nom_sist ? nom_sist : "";
    char unitats[MIDA_UNITATS_MD];
    DonaUnitatsSistRefMD(unitats, md, nullptr);
    const int r = EscriuRectanglesVec(nom, &p->AmbitSortida, "0", "polygon", sistema.c_str(), unitats);
    // Released only after the write, since s refers into this record.
    AlliberaMetaDades(md);
    if (r)
    {
        // This also frees nom, and the caller's pointer stays null.
        EsborraMarcSuperposicio(nom);
        return 1;
    }
    *nom_marc = nom;
    return 0;
}

void EsborraMarcSuperposicio(char *nom_marc)
{
    if (!nom_marc) return;
    EsborraFitxer(nom_marc);
    char base[MIDA_CAMI];
    // The base name is taken before nom_marc is freed, as the ".dvc" path is built from it.
    CopiaCamiSenseExtensio(base, sizeof base, nom_marc);
    EsborraFitxer((std::string(base) + ".dvc").c_str());
    free(nom_marc);
}

int PosaTitolResultatMosaic(const PARAMETRES_MOSAIC *p)
{
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetaDades(p->NomSortida, &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
    {
        AlliberaMetaDades(md);
        return 1;
    }
    // Only the first title is replaced, cut to the size of its field.
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], p->TitolResultat ? p->TitolResultat : "",
                        sizeof md->Identificacio.DatasetTitle[0]);
    DesaMetaDades(p->NomSortida, md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    return 0;
}
