/*
 * Builds the field lists of generated arc, polygon and point or node tables, and turns such a list
 * into a DBF header or a table handle. The Prepara functions scan the records for their largest
 * values, size each numeric field to fit and fill two parallel arrays through PosaCamp.
 * EscriuCapcaleraDBFFitxer normalises the names in the caller's array before writing, so a handle
 * made afterwards by CreaTaulaBDDeCamps carries the same names as the file. The description texts
 * belong to the second array until AlliberaDescripcionsCamps frees them.
 */
#include "topogen/generated_tables.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_settings.h"
#include "general/file_dates.h"
#include "general/little_endian.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "topogen/batch_files.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Which description a field takes: the message alone, or followed by its projection or ellipsoid
// note (the variants of DescripcioCampTopologic).
enum : int
{
    SENSE_NOTA = 0,
    NOTA_PROJECCIO = 1,
    NOTA_ELLIPSOIDE = 2
};

// Fills one descriptor and its description; the offset follows the previous field's.
void PosaCamp(DESCRIPTOR_CAMP_DBF *camps, DESCRIPCIO_CAMP *descripcions, uint32_t i, const char *nom,
              uint32_t amplada, uint8_t decimals, char *descripcio, bool visible)
{
    DESCRIPTOR_CAMP_DBF &c = camps[i];
    memset(&c, 0, sizeof c);
    // At most 10 bytes are copied; the eleventh stays zero from the memset and ends the name.
    memcpy(c.nom, nom, strnlen(nom, 10));
    c.tipus = 'N';
    c.amplada = static_cast<uint8_t>(amplada);
    c.decimals = decimals;
    DESCRIPCIO_CAMP &d = descripcions[i];
    // The pointer itself is stored, so the text has to stay on the heap until the array is freed.
    d.descripcio = descripcio;
    d.visible = visible ? 1 : 0;
    // Needs the previous field already filled, so fields are set in index order. With a first
    // field 3 wide at offset 1, the second starts at 4.
    d.offset = i == 0 ? 1 : static_cast<uint16_t>(descripcions[i - 1].offset + camps[i - 1].amplada);
}

// The description on the heap; null when it cannot be copied.
char *Descripcio(uint16_t missatge, int nota)
{
    return strdup(DescripcioCampTopologic(missatge, nota).c_str());
}

// The same for the arc table, whose step ends when memory runs out.
char *DescripcioOSurt(uint16_t missatge, int nota)
{
    char *d = Descripcio(missatge, nota);
    if (!d) SurtSenseMemoria();
    return d;
}

bool EsLletraODigitASCII(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool NomRepetit(const DESCRIPTOR_CAMP_DBF *camps, uint32_t i)
{
    // Looks only at earlier fields, so the first holder of a name keeps it and later ones give
    // way.
    for (uint32_t j = 0; j < i; j++)
        if (KxIgualsSenseCas1252(camps[j].nom, camps[i].nom)) return true;
    return false;
}
} // namespace

uint32_t PreparaCampsTaulaArcs(DESCRIPTOR_CAMP_DBF *camps, DESCRIPCIO_CAMP *descripcions,
                               const REGISTRE_ARC *arcs, const double *longituds_ellipsoidals,
                               uint32_t n_arcs, uint32_t n_nodes, int ellipsoide, uint8_t decimals)
{
    // The maxima start at 0, so a table without arcs still gets its widths, computed from 0.
    uint32_t max_vertexs = 0;
    double max_long = 0, max_longe = 0.0;
    for (uint32_t i = 0; i < n_arcs; i++)
    {
        if (arcs[i].n_vertexs > max_vertexs) max_vertexs = arcs[i].n_vertexs;
        if (arcs[i].longitud > max_long) max_long = arcs[i].longitud;
        if (longituds_ellipsoidals && longituds_ellipsoidals[i] > max_longe)
            max_longe = longituds_ellipsoidals[i];
    }
    // The presence of the lengths, not the ellipsoid choice, decides whether the extra field
    // exists; choice 1 without lengths still shows LONG_ARC.
    const bool ellipsoidal = longituds_ellipsoidals != nullptr;
    // The ellipsoidal length replaces the planimetric one on screen only when there is one.
    const bool mostra_ellipsoidal = ellipsoidal && ellipsoide == 1;
    // Decimals go to the width calculation by address, and the descriptors take what they hold
    // after it; that is why each length has its own variable.
    uint8_t d_long = decimals, d_longe = 3;
    uint32_t a_long = CalculaAmpladaCampNumeric(0, max_long, &d_long);
    uint32_t a_longe = ellipsoidal ? CalculaAmpladaCampNumeric(0, max_longe, &d_longe) : 0;
    // Both node fields share one width, taken from the node count rather than from the node
    // numbers in the arcs.
    uint32_t a_node = DonaNXifres(n_nodes);

    uint32_t i = 0;
    PosaCamp(camps, descripcions, i, "ID_GRAFIC", DonaNXifres(n_arcs), 0,
             DescripcioOSurt(msg_general::T_Identificador_grafic_intern, SENSE_NOTA), false);
    i++;
    PosaCamp(camps, descripcions, i, "N_VERTEXS", DonaNXifres(max_vertexs), 0,
             DescripcioOSurt(msg_general::T_Nombre_vertexs, SENSE_NOTA), false);
    i++;
    // The projection note is added only when an ellipsoidal length stands beside this one and the
    // two need telling apart.
    PosaCamp(camps, descripcions, i, "LONG_ARC", a_long, d_long,
             DescripcioOSurt(msg_general::T_Longitud_arc, ellipsoidal ? NOTA_PROJECCIO : SENSE_NOTA),
             !mostra_ellipsoidal);
    i++;
    if (ellipsoidal)
    {
        PosaCamp(camps, descripcions, i, "LONG_ARCE", a_longe, d_longe,
                 DescripcioOSurt(msg_general::T_Longitud_arc, NOTA_ELLIPSOIDE), mostra_ellipsoidal);
        i++;
    }
    PosaCamp(camps, descripcions, i, "NODE_INI", a_node, 0,
             DescripcioOSurt(msg_general::T_Node_inicial, SENSE_NOTA), false);
    i++;
    PosaCamp(camps, descripcions, i, "NODE_FI", a_node, 0,
             DescripcioOSurt(msg_general::T_Node_final, SENSE_NOTA), false);
    // Here `i` is the index of the last field: 4 gives 5 fields, and 5, with LONG_ARCE, gives 6.
    return i + 1;
}

uint32_t PreparaCampsTaulaPoligons(DESCRIPTOR_CAMP_DBF *camps, DESCRIPCIO_CAMP *descripcions,
                                   const REGISTRE_POLIGON *poligons, const COMPLEMENT_POLIGON *complements,
                                   uint32_t n_poligons, int ellipsoide, uint8_t decimals)
{
    // Choice 2 is the case where the two differ: the ellipsoidal fields are made but hidden, and
    // the planimetric ones stay visible.
    const bool ellipsoidal = ellipsoide == 0 || ellipsoide == 1 || ellipsoide == 2;
    const bool mostra_ellipsoidal = ellipsoide == 0 || ellipsoide == 1;
    uint32_t max_vertexs = 0, max_arcs = 0, max_elementals = 0;
    double max_per = 0, min_area = 0, max_area = 0, max_pere = 0, min_areae = 0, max_areae = 0;
    // Starting from the first polygon keeps the minimum areas true: with areas 5 and 9 the minimum
    // is 5, where a start at 0 would leave 0. The complements are read whatever the ellipsoid
    // choice, because they also hold the vertex counts.
    if (n_poligons)
    {
        max_vertexs = complements[0].n_vertexs;
        max_arcs = poligons[0].n_arcs;
        max_elementals = poligons[0].n_anells_exteriors;
        max_per = poligons[0].perimetre;
        min_area = max_area = poligons[0].area;
        max_pere = complements[0].perimetre_ellipsoidal;
        min_areae = max_areae = complements[0].area_ellipsoidal;
    }
    for (uint32_t i = 1; i < n_poligons; i++)
    {
        const REGISTRE_POLIGON &p = poligons[i];
        const COMPLEMENT_POLIGON &c = complements[i];
        if (c.n_vertexs > max_vertexs) max_vertexs = c.n_vertexs;
        if (p.n_arcs > max_arcs) max_arcs = p.n_arcs;
        if (p.n_anells_exteriors > max_elementals) max_elementals = p.n_anells_exteriors;
        if (p.perimetre > max_per) max_per = p.perimetre;
        if (p.area < min_area) min_area = p.area;
        if (p.area > max_area) max_area = p.area;
        if (c.perimetre_ellipsoidal > max_pere) max_pere = c.perimetre_ellipsoidal;
        if (c.area_ellipsoidal < min_areae) min_areae = c.area_ellipsoidal;
        if (c.area_ellipsoidal > max_areae) max_areae = c.area_ellipsoidal;
    }
    uint8_t d_per = decimals, d_area = decimals, d_pere = 3, d_areae = 3;
    uint32_t a_per = CalculaAmpladaCampNumeric(0, max_per, &d_per);
    // Areas are sized from both ends of their range, since a negative minimum can need more room
    // than the maximum; perimeters start from 0.
    uint32_t a_area = CalculaAmpladaCampNumeric(min_area, max_area, &d_area);
    uint32_t a_pere = ellipsoidal ? CalculaAmpladaCampNumeric(0, max_pere, &d_pere) : 0;
    uint32_t a_areae = ellipsoidal ? CalculaAmpladaCampNumeric(min_areae, max_areae, &d_areae) : 0;
    const int nota = ellipsoidal ? NOTA_PROJECCIO : SENSE_NOTA;

    uint32_t i = 0;
    PosaCamp(camps, descripcions, i++, "ID_GRAFIC", DonaNXifres(n_poligons), 0,
             Descripcio(msg_general::T_Identificador_grafic_intern, SENSE_NOTA), false);
    PosaCamp(camps, descripcions, i++, "N_VERTEXS", DonaNXifres(max_vertexs), 0,
             Descripcio(msg_general::T_Nombre_vertexs, SENSE_NOTA), false);
    PosaCamp(camps, descripcions, i++, "PERIMETRE", a_per, d_per,
             Descripcio(msg_general::T_Perimetre_poligon, nota), !mostra_ellipsoidal);
    // The optional fields sit between the fixed ones; `i` and the offsets chained by PosaCamp move
    // the later fields along.
    if (ellipsoidal)
        PosaCamp(camps, descripcions, i++, "PERIMETREE", a_pere, d_pere,
                 Descripcio(msg_general::T_Perimetre_poligon, NOTA_ELLIPSOIDE), mostra_ellipsoidal);
    PosaCamp(camps, descripcions, i++, "AREA", a_area, d_area, Descripcio(msg_general::T_Area_poligon, nota),
             !mostra_ellipsoidal);
    if (ellipsoidal)
        PosaCamp(camps, descripcions, i++, "AREAE", a_areae, d_areae,
                 Descripcio(msg_general::T_Area_poligon, NOTA_ELLIPSOIDE), mostra_ellipsoidal);
    PosaCamp(camps, descripcions, i++, "N_ARCS", DonaNXifres(max_arcs), 0,
             Descripcio(msg_general::T_Nombre_arcs, SENSE_NOTA), false);
    PosaCamp(camps, descripcions, i++, "N_POLIG", DonaNXifres(max_elementals), 0,
             Descripcio(msg_general::T_Nombre_poligons_elementals, SENSE_NOTA), false);
    return i;
}

uint32_t PreparaCampsTaulaIdGrafic(DESCRIPTOR_CAMP_DBF *camps, DESCRIPCIO_CAMP *descripcions,
                                   uint32_t n_elements)
{
    PosaCamp(camps, descripcions, 0, "ID_GRAFIC", DonaNXifres(n_elements), 0,
             Descripcio(msg_general::T_Identificador_grafic_intern, SENSE_NOTA), false);
    return 1;
}

void AlliberaDescripcionsCamps(DESCRIPCIO_CAMP *descripcions, uint32_t n_camps)
{
    if (!descripcions) return;
    for (uint32_t i = 0; i < n_camps; i++)
        free(descripcions[i].descripcio);
    // The array is released with free as well, so the caller has to have allocated it with malloc
    // or calloc.
    free(descripcions);
}

void NormalitzaNomsCampsDBF(DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps)
{
    // Each name is finished, its duplicate number included, before the next is looked at, so
    // comparisons are made against final names.
    for (uint32_t i = 0; i < n_camps; i++)
    {
        char *nom = camps[i].nom;
        size_t n = strnlen(nom, 10);
        for (size_t k = 0; k < n; k++)
        {
            unsigned char c = static_cast<unsigned char>(nom[k]);
            if (EsLletraODigitASCII(c))
                nom[k] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            else if (c != '_' && c != ' ')
                nom[k] = '_';
        }
        // Bytes past the name are cleared first, because the string functions below rely on a
        // terminating zero.
        memset(nom + n, 0, sizeof camps[i].nom - n);
        if (n == 0) strcpy(nom, "BLANK");
        // Tested after the replacements, so it also catches a first byte that has just become '_':
        // "_id" ends as "0ID".
        if (nom[0] == '_') nom[0] = '0';
        if (NomRepetit(camps, i))
        {
            // The number starts at position 7 at the latest, so three digits and the final zero
            // fit in the 11 bytes. A second "PERIMETRE" becomes "PERIMET0" and a third "PERIMET1";
            // a second "ID" becomes "ID0".
            size_t posicio = strlen(nom) < 7 ? strlen(nom) : 7;
            for (unsigned k = 0; k <= 255; k++)
            {
                snprintf(nom + posicio, sizeof camps[i].nom - posicio, "%u", k);
                if (!NomRepetit(camps, i)) break;
            }
        }
    }
    // A number written over a 10-character name can leave an old letter behind its terminator:
    // "PERIMETREE" turned into "PERIMET0" still has its last E. This pass clears such bytes, since
    // descriptors are written to the file whole.
    for (uint32_t i = 0; i < n_camps; i++)
    {
        DESCRIPTOR_CAMP_DBF &c = camps[i];
        size_t n = strnlen(c.nom, 10);
        memset(c.nom + n, 0, sizeof c.nom - n);
        memset(c.reservat1, 0, sizeof c.reservat1);
        memset(c.reservat2, 0, sizeof c.reservat2);
    }
}

void EscriuCapcaleraDBFFitxer(FILE *f, DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps)
{
    // Has to come before the descriptors are written below; the names change in the caller's array
    // too.
    NormalitzaNomsCampsDBF(camps, n_camps);
    uint8_t dia = 0, mes = 0;
    uint16_t any = 0;
    DonaDataAvui(&dia, &mes, &any);
    // Starts at 1 for the deletion flag that precedes the fields of every record.
    uint32_t longitud_registre = 1;
    for (uint32_t i = 0; i < n_camps; i++)
        longitud_registre += camps[i].amplada;

    uint8_t capcalera[32] = {};
    capcalera[0] = 3;
    // The year is stored in one byte as years since 1900: 2024 gives 124.
    capcalera[1] = static_cast<uint8_t>((any - 1900) % 256);
    capcalera[2] = mes;
    capcalera[3] = dia;
    // The record count stays 0 here and is filled in once the records have been written.
    kxle::PosaU32(capcalera + 4, 0);
    // The header length is 32 bytes, 32 more per field and 1 for the terminator: 6 fields give
    // 225, which is where the first record starts.
    kxle::PosaU16(capcalera + 8, static_cast<uint16_t>(32 * n_camps + 33));
    kxle::PosaU16(capcalera + 10, static_cast<uint16_t>(longitud_registre));
    capcalera[29] = DonaDriverIdiomaDBFPerDefecte();
    fwrite(capcalera, 1, sizeof capcalera, f);
    for (uint32_t i = 0; i < n_camps; i++)
        fwrite(&camps[i], 1, sizeof camps[i], f);
    fputc(0x0D, f);
}

TAULA_BD *CreaTaulaBDDeCamps(const DESCRIPTOR_CAMP_DBF *camps, const DESCRIPCIO_CAMP *descripcions,
                             uint32_t n_camps, const char *unitats)
{
    BASE_DADES_XP *bd = CreaBDXP(n_camps);
    if (!bd) return nullptr;
    for (uint32_t i = 0; i < n_camps; i++)
    {
        // One byte longer than the longest name and zeroed, so that a name of 10 characters is
        // still terminated.
        char nom[11] = {};
        memcpy(nom, camps[i].nom, 10);
        // A description that could not be copied is null and is passed on as an empty text.
        const char *descripcio = descripcions[i].descripcio ? descripcions[i].descripcio : "";
        if (!AssignaCampBDXP(&bd->Camp[i], nom, descripcio, camps[i].tipus, camps[i].amplada,
                             camps[i].decimals, descripcions[i].visible ? CAMP_DBF_VISIBLE : CAMP_DBF_OCULT))
        {
            // A field that cannot be set abandons the whole table, so no partly described one
            // reaches the caller.
            AlliberaBDXP(bd);
            return nullptr;
        }
    }
    PreparaEstructuraDBF(bd);
    // The generated tables identify their elements by ID_GRAFIC: the description says so, as the
    // old layout's "IdGrafic=ID_GRAFIC" does, so that readers can link the table to its layer.
    uint32_t id = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, "ID_GRAFIC");
    // The lookup gives MAX_TIPUS_NUMERADOR_CAMP_DBF when no field has that name; IdGrafic then
    // keeps the value it had.
    if (id != MAX_TIPUS_NUMERADOR_CAMP_DBF) bd->IdGrafic = id;
    // The units are described before the handle is made, because the handle is built from this
    // structure.
    if (unitats) DescriuCampsTopologics(bd, unitats);
    TAULA_BD *taula = CreaTaulaBDDeDBF(bd, unitats);
    // Released whether or not a handle was made; a null handle goes back to the caller as it is.
    AlliberaBDXP(bd);
    return taula;
}
