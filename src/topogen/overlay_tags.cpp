/*
 * Tags work copies of polygon layers before an overlay and, once the overlay exists, merges away
 * the result's polygons that carry no tag. CopiaCapaPolAmbMarca runs once per input, with a
 * different index each time, and adds one tag field to each copy's table.
 * EliminaPoligonsSenseMarca later runs on the result: CercaSenseMarca finds one untagged record,
 * that polygon is merged, and the search resumes below it until none is left. The two stages are
 * linked only by "X$$$" in the field names and by the tag character handed back in `marca`, so a
 * change to either must be made on both sides.
 */
#include "topogen/overlay_tags.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fill.h"
#include "dbf/dbf_open.h"
#include "general/file_operations.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "edit/polygon_merge.h"
#include "edit/undo_records.h"
#include "general/message_format.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/transformations.h"
#include "rel/layer_metadata_copy.h"
#include "rel/spatial_reference_sections.h"
#include "vector/topology_index.h"
#include "win32/codepages.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/technical_comments.h"
#include "rel/polygon_arc_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Holds the path that CopiaCapaPolAmbMarca returns; the next call overwrites it, so a caller with
// several inputs must copy each answer first.
char resposta[MIDA_CAMI];

std::string Uneix(const std::string &carpeta, const std::string &nom)
{
    // An empty folder gives the bare name; it is answered first because back() needs a non-empty
    // string.
    if (carpeta.empty()) return nom;
    char u = carpeta.back();
    return (u == '\\' || u == '/') ? carpeta + nom : carpeta + "\\" + nom;
}
} // namespace

const char *CopiaCapaPolAmbMarca(const char *entrada, const char *carpeta, uint32_t i, char *marca)
{
    // Emptied first, so that each early return below answers "" and not the path of the previous
    // call.
    resposta[0] = '\0';
    if (!entrada || !carpeta || !marca) return resposta;
    marca[0] = 'X';
    marca[1] = '\0';
    char nom_camp[16];
    // Index 2 gives "X$$$2"; the largest index has ten digits, which with the prefix and the
    // terminator take 15 of the 16 bytes.
    snprintf(nom_camp, sizeof nom_camp, "X$$$%u", static_cast<unsigned>(i));
    std::string base = entrada;
    std::string nom = DonaNomFitxerDeCami((base + ".pol").c_str());
    std::string copia = Uneix(carpeta, nom);
    std::string base_copia = DonaCamiSenseExtensio(copia.c_str());
    if (CopiaFitxer((base + ".pol").c_str(), copia.c_str(), 1) != 0) return resposta;

    // The copy's metadata are the input's, naming the input's own arcs.
    char arcs[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(arcs, (base + ".pol").c_str())) return resposta;
    // The copy of the metadata writes itself back.
    if (CopiaMetaDadesFitxer(copia.c_str(), (base + ".pol").c_str(), 0) != 0) return resposta;
    // Only the ".pol", its metadata and its table are copied, not the arcs, so the copy's own
    // ".rel" must point to the input's arc file.
    std::string rel = base_copia + "P.rel";
    if (!EscriuFitxerArcsDePoligonsREL(rel.c_str(), arcs)) return resposta;
    // The table after its description: the copy holds the input's records.
    if (CopiaFitxer((base + "P.dbf").c_str(), (base_copia + "P.dbf").c_str(), 1) != 0) return resposta;

    // The tag field after the last one, hidden, "X" from record 1 on.
    std::string taula = base_copia + "P.dbf";
    BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return resposta;
    // Fields count from 0: in a table of 7 fields the new one is placed after field 6 and becomes
    // field 7, the index filled below. The table is released before CreaCamp works on it by name.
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
    // Filling starts at record 1: record 0, the universal polygon's, must stay without the tag.
    if (!OmpleCampDBFAmbValor(taula.c_str(), n, marca, 1, OMPLE_FINS_DARRER_REGISTRE, nullptr))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return resposta;
    }
    CopiaCadenaLimitada(resposta, copia.c_str(), sizeof resposta);
    return resposta;
}

namespace
{
// The record of the last polygon, counted down from `desde`, whose tag cells all lack the tag:
// its ID_GRAFIC in *poligon and its record in *registre. False when there is none (or it is the
// universal polygon), or after a message.
bool CercaSenseMarca(const std::string &taula, uint32_t desde, char marca, uint32_t *registre,
                     uint32_t *poligon, bool *error)
{
    *error = false;
    // Opened and released within each call, so that no handle on the table is held while the
    // caller merges polygons.
    BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, taula);
        *error = true;
        return false;
    }
    std::vector<uint32_t> marques;
    // The field count stands for "not found", which the test before the identifier is read turns
    // into an error.
    uint32_t id = bd->ncamps;
    for (uint32_t c = 0; c < bd->ncamps; c++)
    {
        if (strstr(bd->Camp[c].NomCamp, "X$$$")) marques.push_back(c);
        if (KxIgualsSenseCas1252(bd->Camp[c].NomCamp, "ID_GRAFIC")) id = c;
    }
    bool trobat = false;
    std::vector<char> v(1024);
    // The start is clamped to the last record: with 10 records, 0xFFFFFFFF becomes 9. The loop
    // stops at 1, so record 0 is never looked at, and an empty table gives no pass.
    for (uint32_t r = std::min(desde, bd->nregistres ? bd->nregistres - 1 : 0); r >= 1 && !trobat && !*error;
         r--)
    {
        bool te_marca = false;
        for (uint32_t c : marques)
        {
            if (LlegeixCellaDBFObrintFitxer(bd, c, r, v.data()) != 1)
            {
                *error = true;
                break;
            }
            if (v[0] == marca)
            {
                te_marca = true;
                break;
            }
        }
        if (*error || te_marca) continue;
        // Clears what the tag cells left; as the field must be shorter than the buffer, strtoul
        // finds a terminator after the digits.
        std::fill(v.begin(), v.end(), 0);
        if (id >= bd->ncamps || bd->Camp[id].BytesPerCamp >= v.size() ||
            LlegeixCellaDBFObrintFitxer(bd, id, r, v.data()) != 1)
        {
            *error = true;
            break;
        }
        *registre = r;
        *poligon = static_cast<uint32_t>(strtoul(v.data(), nullptr, 10));
        // Identifier 0 is the universal polygon, which cannot be merged into itself: the search
        // ends there without an error.
        trobat = *poligon != 0;
        if (!trobat) break;
    }
    AlliberaBDXP(bd);
    return trobat;
}
} // namespace

int EliminaPoligonsSenseMarca(const char *resultat, const char *marca)
{
    if (!resultat || !marca) return 1;
    std::string base = DonaCamiSenseExtensio(resultat);
    std::string pol = base + ".pol", taula = base + "P.dbf";
    METADADES_CAPA *md = nullptr;
    if ((LlegeixMetaDades(pol.c_str(), &md, nullptr, 3) & MD_LLEGIDA_NO_USABLE) || !md)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    char arcs[MIDA_CAMI];
    bool ok = *DonaFitxerArcsDePoligons(arcs, pol.c_str()) != '\0';
    // Ellipsoidal measures of the merged polygons where the layer's system has them.
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_SR *tr = nullptr;
    std::string sistema = DonaNomSistRefMD(&md->SistRefHoritzontal);
    AlliberaMetaDades(md);
    if (ok && !KxIgualsSenseCas1252(sistema, "plane"))
    {
        sr = CreaSistemaReferencia(sistema.c_str(), nullptr, nullptr, CREA_SR_INFORMA);
        if (sr) tr = CreaTransformacioSistRef(sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
        // Lacking a usable system or ellipsoid is no failure: both objects are dropped and the
        // merges run with a null transformation.
        if (!tr || FixaEllipsoideMesures(sr) != 0)
        {
            AlliberaTransformacioSistRef(tr);
            AlliberaSistemaReferencia(sr);
            tr = nullptr;
            sr = nullptr;
        }
    }
    // The tag fields and the graphic identifier.
    std::vector<uint32_t> marques;
    if (ok)
    {
        BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
        if (!bd)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, taula);
            ok = false;
        }
        else
        {
            bool id = false;
            for (uint32_t c = 0; c < bd->ncamps; c++)
            {
                // Indices are gathered in ascending order and used backwards at the end: with tags
                // in fields 7 and 8, removing 7 first would turn 8 into 7 and leave the stored
                // index wrong.
                if (strstr(bd->Camp[c].NomCamp, "X$$$")) marques.push_back(c);
                id = id || KxIgualsSenseCas1252(bd->Camp[c].NomCamp, "ID_GRAFIC");
            }
            AlliberaBDXP(bd);
            if (marques.empty())
            {
                ErrorIntern(1952, "include\\topo\\ovrasvec.cpp");
                ok = false;
            }
            else if (!id)
            {
                MostraErrorMissatge(msg_general::Camp_s_no_trobat_PRINCIPAL, "ID_GRAFIC");
                ok = false;
            }
        }
    }
    // Zeroed because it is released at the end even when an earlier failure kept it from being
    // loaded.
    INDEX_TOPOLOGIC index{};
    if (ok && CarregaIndexTopologic(pol.c_str(), arcs, &index) != 0) ok = false;
    uint32_t desde = 0xFFFFFFFFu;
    while (ok)
    {
        uint32_t registre = 0, poligon = 0;
        bool error = false;
        if (!CercaSenseMarca(taula, desde, marca[0], &registre, &poligon, &error))
        {
            ok = !error;
            break;
        }
        const OPCIONS_EDICIO opcions{{0, OPCIO_FUSIO_SENSE_ARCS, 0}};
        int r = FusionaPoligons(pol.c_str(), arcs, 0, poligon, nullptr, -1, -1, -1, nullptr, 0, nullptr, tr,
                                nullptr, nullptr, &index, &opcions);
        if (r != 0 && r != 1)
        {
            MostraErrorFormat("%s: %s", DonaTextMissatge(msg_general::Error_).c_str(),
                              DonaTextMissatge(msg_general::Agrupant_poligons).c_str());
            ok = false;
            break;
        }
        // The search goes on below the record just merged: after record 9 it starts at 8. Records
        // above were examined already, so removing one cannot shift an unexamined record out of
        // the search. After record 1 only the universal polygon remains.
        if (registre <= 1) break;
        desde = registre - 1;
    }
    AlliberaIndexTopologic(&index);
    AlliberaTransformacioSistRef(tr);
    AlliberaSistemaReferencia(sr);
    // The tag fields go, the last first.
    for (size_t k = marques.size(); ok && k-- > 0;)
        if (!EsborraCampsDBF(taula.c_str(), marques[k], marques[k], 0, 1)) ok = false;
    return ok ? 0 : 1;
}
