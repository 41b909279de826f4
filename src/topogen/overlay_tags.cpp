#include "topogen/overlay_tags.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fill.h"
#include "dbf/dbf_open.h"
#include "general/file_operations.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"

#include <cstdio>
#include <string>

namespace
{
char resposta[MIDA_CAMI];

std::string Uneix(const std::string &carpeta, const std::string &nom)
{
    if (carpeta.empty()) return nom;
    char u = carpeta.back();
    return (u == '\\' || u == '/') ? carpeta + nom : carpeta + "\\" + nom;
}
} // namespace

const char *CopiaCapaPolAmbMarca(const char *entrada, const char *carpeta, uint32_t i, char *marca)
{
    resposta[0] = '\0';
    if (!entrada || !carpeta || !marca) return resposta;
    marca[0] = 'X';
    marca[1] = '\0';
    char nom_camp[16];
    snprintf(nom_camp, sizeof nom_camp, "X$$$%u", static_cast<unsigned>(i));
    std::string base = entrada;
    std::string nom = DonaNomFitxerDeCami((base + ".pol").c_str());
    std::string copia = Uneix(carpeta, nom);
    std::string base_copia = DonaCamiSenseExtensio(copia.c_str());
    if (CopiaFitxer((base + ".pol").c_str(), copia.c_str(), 1) != 0) return resposta;

    // The copy's metadata are the input's, naming the input's own arcs.
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    METADADES_CAPA *md = nullptr;
    if ((LlegeixMetaDades((base + ".pol").c_str(), &md, nullptr, 3) & MD_LLEGIDA_NO_USABLE) || !md)
    {
        if (md) AlliberaMetaDades(md);
        return resposta;
    }
    char arcs[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(arcs, (base + ".pol").c_str()))
    {
        AlliberaMetaDades(md);
        return resposta;
    }
    CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.ArcSource, arcs,
                        sizeof md->DescripcioGeneral.AspectesTecnics.ArcSource);
    uint32_t d = DesaMetaDades(copia.c_str(), md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    if (d & ~DESA_MD_AVIS) return resposta;
    // The table after its description: the copy holds the input's records.
    if (CopiaFitxer((base + "P.dbf").c_str(), (base_copia + "P.dbf").c_str(), 1) != 0) return resposta;

    // The tag field after the last one, hidden, "X" from record 1 on.
    std::string taula = base_copia + "P.dbf";
    BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return resposta;
    uint32_t n = bd->ncamps;
    AlliberaBDXP(bd);
    CAMP_BD_XP camp;
    InicialitzaCampBDXP(&camp);
    if (!AssignaCampBDXP(&camp, nom_camp, "", 'C', 1, 0, 0))
    {
        AlliberaCampBDXP(&camp);
        return resposta;
    }
    int creat = CreaCamp(taula.c_str(), 1, static_cast<int32_t>(n) - 1, &camp, 0, 1, 0, 1, 0);
    AlliberaCampBDXP(&camp);
    if (!creat) return resposta;
    if (!OmpleCampDBFAmbValor(taula.c_str(), n, marca, 1, OMPLE_FINS_DARRER_REGISTRE, nullptr))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return resposta;
    }
    CopiaCadenaLimitada(resposta, copia.c_str(), sizeof resposta);
    return resposta;
}
