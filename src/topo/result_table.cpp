/*
 * Builds the descriptors of the result's attribute table in two passes over m->taula_resultat.
 * CreaTaulaResultatLinies puts the topological fields first with width 0, then appends or merges
 * the fields of the main layers and notes in mapa_camps where they go. CompletaCampsTaulaResultat
 * runs once the measures are known, finds the topological fields again by name, gives them their
 * widths and settles blank or repeated names. Both passes lay the record out, so offsets and
 * record length taken between them are stale after the second.
 */
#include "topo/result_table.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_merge.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_structure.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "rel/spatial_reference_sections.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char MODUL[] = "include\\topo\\linarcf";

// Roles of the topological fields (the field byte of the table's descriptors).
constexpr uint8_t ROL_ID_GRAFIC = 1;
constexpr uint8_t ROL_N_VERTEXS = 4;
constexpr uint8_t ROL_LONG_ARC = 5;
constexpr uint8_t ROL_LONG_ARCE = 6;
constexpr uint8_t ROL_NODE_INI = 7;
constexpr uint8_t ROL_NODE_FI = 8;

bool Arcs(const MAGATZEM_LINIES *m)
{
    return (m->opcions & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL)) != 0;
}

// Modes 0 to 2 add LONG_ARCE: with 0 and 1 it is the visible length and LONG_ARC is hidden, with 2
// it is the other way round.
bool MesuraEllipsoidal(const MAGATZEM_LINIES *m)
{
    return m->mode_longitud_ellipsoidal <= 2;
}

void PosaCamp(CAMP_BD_XP *c, const char *nom, const std::string &descripcio, uint8_t decimals, bool visible,
              uint8_t rol)
{
    // The width stays 0 until CompletaCampsTaulaResultat; until then the field takes no room in
    // the record.
    AssignaCampBDXP(c, nom, descripcio.c_str(), 'N', 0, decimals,
                    visible ? CAMP_DBF_VISIBLE : CAMP_DBF_OCULT);
    c->TipusCampGeoTopo = rol;
}

std::string Compost(uint16_t a, uint16_t b)
{
    return DonaTextMissatge(a) + " (" + DonaTextMissatge(b) + ")";
}

// The offsets of the fields one after another from byte 1, and the record length.
void DisposaRegistre(BASE_DADES_XP *bd)
{
    // Byte 0 is the deletion mark of a DBF record. Fields of widths 3 and 10 get offsets 1 and 4,
    // and the record is 14 bytes long.
    uint32_t offset = 1;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        bd->Camp[i].BytesAcumulats = offset;
        offset += bd->Camp[i].BytesPerCamp;
    }
    bd->BytesPerRegistre = offset;
}

// The field of the later layer merges into the result field of its name, 1 to f - 1; its index, or
// 0 when there is none.
uint32_t CampMateixNom(const BASE_DADES_XP *r, uint32_t f, const char *nom)
{
    // Field 0 is ID_GRAFIC and takes no merge, which leaves 0 free to mean not found. The bound is
    // f and not ncamps because the fields from f on are allocated but not filled yet.
    for (uint32_t i = 1; i < f; i++)
        if (KxIgualsSenseCas1252(r->Camp[i].NomCamp, nom)) return i;
    return 0;
}

// A field that stays with its layer: its graphic identifier, and the topological fields but
// the coordinates of a point layer.
bool CampNoTransferible(const CAPA_ENTRADA_LINIES *capa, uint32_t j)
{
    const BASE_DADES_XP *t = capa->taula;
    if (j == t->IdGrafic) return true;
    uint8_t rol = t->Camp[j].TipusCampGeoTopo;
    if (rol == 0) return false;
    if (capa->tipus == TIPUS_CAPA_PNT && (KxIgualsSenseCas1252(t->Camp[j].NomCamp, "MAPX") ||
                                          KxIgualsSenseCas1252(t->Camp[j].NomCamp, "MAPY")))
        return false;
    return true;
}

void PosaNom(CAMP_BD_XP *c, const char *nom)
{
    // The description is copied out first because the call below rewrites the field it lives in.
    char descripcio[MIDA_DESCRIPCIO_CAMP_DBF];
    CopiaCadenaLimitada(descripcio, c->descripcio[0], sizeof descripcio);
    if (!AssignaCampBDXP(c, nom, descripcio, c->TipusCamp, c->BytesPerCamp, c->decimals, c->visible))
        CopiaCadenaLimitada(c->NomCamp, nom, sizeof c->NomCamp);
}

bool NomRepetit(const BASE_DADES_XP *bd, uint32_t i)
{
    for (uint32_t j = 0; j < bd->ncamps; j++)
        if (j != i && KxIgualsSenseCas1252(bd->Camp[j].NomCamp, bd->Camp[i].NomCamp)) return true;
    return false;
}
} // namespace

uint32_t FusionaCampsTaula(CAMP_BD_XP *r, const CAMP_BD_XP *o)
{
    FusionaTipusIAmpladaCamp(r, o);
    memcpy(r->descripcio, o->descripcio, sizeof r->descripcio);
    if (r->visible == CAMP_DBF_OCULT) r->visible = o->visible;
    return 0;
}

uint32_t CreaTaulaResultatLinies(MAGATZEM_LINIES *m)
{
    bool arcs = Arcs(m), ellipsoidal = arcs && MesuraEllipsoidal(m);
    // f is the number of fields in use and so the index of the next one to fill: 1 for points, 5
    // for arcs, 6 with LONG_ARCE. The topological fields set below must add up to it.
    uint32_t f = !arcs ? 1 : ellipsoidal ? 6 : 5;
    AlliberaBDXP(m->taula_resultat);
    m->taula_resultat = CreaBDXP(f);
    if (!m->taula_resultat)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    BASE_DADES_XP *r = m->taula_resultat;
    uint32_t i = 0;
    PosaCamp(&r->Camp[i++], "ID_GRAFIC", DonaTextMissatge(msg_general::T_Identificador_grafic_intern), 0,
             false, ROL_ID_GRAFIC);
    if (arcs)
    {
        PosaCamp(&r->Camp[i++], "N_VERTEXS", DonaTextMissatge(msg_general::T_Nombre_vertexs), 0, false,
                 ROL_N_VERTEXS);
        std::string desc_long = ellipsoidal ? Compost(msg_general::T_Longitud_arc, msg_general::T_projeccio)
                                            : DonaTextMissatge(msg_general::T_Longitud_arc);
        bool ellipsoidal_visible = m->mode_longitud_ellipsoidal <= 1;
        PosaCamp(&r->Camp[i++], "LONG_ARC", desc_long, 3, !ellipsoidal_visible, ROL_LONG_ARC);
        if (ellipsoidal)
        {
            CAMP_BD_XP *c = &r->Camp[i++];
            PosaCamp(c, "LONG_ARCE", Compost(msg_general::T_Longitud_arc, msg_general::T_ellipsoide), 3,
                     ellipsoidal_visible, ROL_LONG_ARCE);
            CopiaCadenaLimitada(c->unitats, "m", sizeof c->unitats);
        }
        PosaCamp(&r->Camp[i++], "NODE_INI", DonaTextMissatge(msg_general::T_Node_inicial), 0, false,
                 ROL_NODE_INI);
        PosaCamp(&r->Camp[i++], "NODE_FI", DonaTextMissatge(msg_general::T_Node_final), 0, false,
                 ROL_NODE_FI);
    }
    r->IdGrafic = 0;

    for (uint32_t k = 0; k < m->n_capes; k++)
    {
        CAPA_ENTRADA_LINIES *capa = &m->capes[k];
        const BASE_DADES_XP *t = capa->taula;
        if (!t || !capa->mapa_camps) continue;
        // The whole map is cleared before the test that may pass the layer over, so that a layer
        // left out still has a valid map, one that transfers nothing.
        for (uint32_t j = 0; j < t->ncamps; j++)
            capa->mapa_camps[j] = CAMP_NO_TRANSFERIT;
        if (capa->retall == 1 || capa->principal == 0) continue;
        // Room for the case in which no field merges; the surplus is cut after the loop. With 5
        // topological fields and layers of 4 and 3 fields ncamps goes to 9 and then 12, and two
        // merged fields leave f at 10.
        if (!CanviaNCampsBDXP(r, r->ncamps + t->ncamps))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        for (uint32_t j = 0; j < t->ncamps; j++)
        {
            if (CampNoTransferible(capa, j)) continue;
            // Layer 0 is appended without a search, so names repeated in it stay as separate
            // fields here and are told apart in CompletaCampsTaulaResultat.
            uint32_t igual = k == 0 ? 0 : CampMateixNom(r, f, t->Camp[j].NomCamp);
            if (igual)
            {
                FusionaCampsTaula(&r->Camp[igual], &t->Camp[j]);
                capa->mapa_camps[j] = igual;
                continue;
            }
            if (CopiaCampBDXP(&r->Camp[f], &t->Camp[j])) return 1;
            capa->mapa_camps[j] = f++;
        }
    }
    if (r->ncamps < f)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    if (r->ncamps > f && !CanviaNCampsBDXP(r, f))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    DisposaRegistre(r);
    free(m->registre_a);
    free(m->registre_b);
    m->registre_a = static_cast<char *>(calloc(r->BytesPerRegistre + 1, 1));
    m->registre_b = static_cast<char *>(calloc(r->BytesPerRegistre + 1, 1));
    if (!m->registre_a || !m->registre_b)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return 0;
}

uint32_t CompletaCampsTaulaResultat(MAGATZEM_LINIES *m, uint32_t max_vertexs, uint32_t max_node,
                                    double max_longitud, double max_longitud_ellipsoidal)
{
    // The buffers were sized for the record before the widths were set. The null pointers keep a
    // later free from releasing them twice.
    free(m->registre_a);
    free(m->registre_b);
    m->registre_a = m->registre_b = nullptr;
    BASE_DADES_XP *r = m->taula_resultat;
    if (!r) return 0;
    char unitats[66] = "";
    if (m->md_resultat) DonaUnitatsSistRefMD(unitats, m->md_resultat, nullptr);
    for (uint32_t i = 0; i < r->ncamps; i++)
    {
        CAMP_BD_XP *c = &r->Camp[i];
        const char *nom = c->NomCamp;
        if (KxIgualsSenseCas1252(nom, "ID_GRAFIC"))
        {
            c->BytesPerCamp = DonaNXifres64(m->n_linies);
            c->TipusCampGeoTopo = ROL_ID_GRAFIC;
        }
        else if (KxIgualsSenseCas1252(nom, "N_VERTEXS"))
        {
            c->BytesPerCamp = DonaNXifres64(max_vertexs);
            c->TipusCampGeoTopo = ROL_N_VERTEXS;
        }
        else if (KxIgualsSenseCas1252(nom, "LONG_ARC"))
        {
            // Three decimals reach the millimetre in metres; in degrees they would stop near 111
            // m, so other units get nine.
            uint8_t d = SonUnitatsEquivalents(unitats, "m") ? 3 : 9;
            c->BytesPerCamp = CalculaAmpladaCampNumeric(0.0, max_longitud, &d);
            c->decimals = d;
            c->TipusCampGeoTopo = ROL_LONG_ARC;
        }
        else if (KxIgualsSenseCas1252(nom, "LONG_ARCE"))
        {
            uint8_t d = 3;
            c->BytesPerCamp = CalculaAmpladaCampNumeric(0.0, max_longitud_ellipsoidal, &d);
            c->decimals = d;
            c->TipusCampGeoTopo = ROL_LONG_ARCE;
        }
        else if (KxIgualsSenseCas1252(nom, "NODE_INI") || KxIgualsSenseCas1252(nom, "NODE_FI"))
        {
            c->BytesPerCamp = DonaNXifres64(max_node);
            c->TipusCampGeoTopo = KxIgualsSenseCas1252(nom, "NODE_INI") ? ROL_NODE_INI : ROL_NODE_FI;
        }
    }
    // The counter is shared by the whole table and grows at each try, so the loop below moves on
    // past names already taken.
    uint32_t comptador = 0;
    for (uint32_t i = 0; i < r->ncamps; i++)
    {
        CAMP_BD_XP *c = &r->Camp[i];
        if (EsCadenaEnBlanc(c->NomCamp))
            PosaNom(c, DonaTextMissatge(msg_general::Nom_camp_sense_nom).c_str());
        // A field is compared with later ones too: of two fields named A the first becomes
        // ATR_000000 and the second keeps A. Of two blank names the first gets the text, and the
        // second, filled later with the same text, becomes ATR_000000.
        while (NomRepetit(r, i))
        {
            char nom[16];
            snprintf(nom, sizeof nom, "ATR_%06u", comptador++);
            PosaNom(c, nom);
        }
    }
    DisposaRegistre(r);
    return 0;
}
