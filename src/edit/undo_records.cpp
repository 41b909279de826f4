/*
 * Keeps the undo stack of an edited layer: an array of entries, each with its own copy of the
 * arguments of one editing call, plus file snapshots taken at intervals. FixaEstatDesferActual
 * installs a stack, DesaEstatDesfer adds an entry, MarcaFalladaDesfer flags the newest one and
 * AlliberaEstatDesfer releases them all. The first entry of each block of NEntradesBlocDesfer owns
 * a temporary folder with the layer's files as they were before that call; the entries after it
 * hold arguments alone. The work goes through the global pointer EstatDesferActual, with no
 * locking.
 */
#include "edit/undo_records.h"

#include "dbf/dbf_descriptors.h"
#include "edit/layer_copy.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "vector/graphic_element_records.h"
#include "win32/files.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

// Borrowed, not owned: AlliberaEstatDesfer empties a stack without clearing this pointer, so the
// structure has to outlive its time as the current one.
ESTAT_DESFER *EstatDesferActual = nullptr;
// Sets both how many entries the array grows by and how far apart the snapshots are. Changing it
// while a stack holds entries shifts which of the next ones get a folder.
uint32_t NEntradesBlocDesfer = N_ENTRADES_BLOC_DESFER_DEFECTE;

static_assert(sizeof(CONJUNT_ORDENAT_U32) == 16, "the set is kept in a block of one 16-byte item");

void ReiniciaEstatDesfer()
{
    // Only forgets the stack. Its entries stay allocated, and the owner must still pass it to
    // AlliberaEstatDesfer.
    EstatDesferActual = nullptr;
    NEntradesBlocDesfer = N_ENTRADES_BLOC_DESFER_DEFECTE;
}

namespace
{
void CopiaCami(char *desti, const char *font)
{
    // The destination must have room for MIDA_CARPETA_DESFER characters; a longer path is cut to
    // fit, and null gives an empty string.
    snprintf(desti, MIDA_CARPETA_DESFER, "%s", font ? font : "");
}

void AlliberaBloc(void *p)
{
    if (p) AlliberaGlobal(p);
}

// Meant for records of the stack, whose blocks were allocated by the save. The record that an
// entry point prepares borrows its pointers from the caller and must not come here.
void AlliberaRegistre(REGISTRE_DESFER *r)
{
    AlliberaBloc(r->vertexs);
    AlliberaBloc(r->valors_z);
    AlliberaBloc(r->quatre_punts);
    // The values go before the set, since their address is stored inside it.
    if (r->conjunt) AlliberaBloc(r->conjunt->valors);
    AlliberaBloc(r->conjunt);
    AlliberaBloc(r->llista);
    AlliberaBloc(r->bloc_8);
    AlliberaBloc(r->punt_nou);
    uint32_t n = r->n_registres;
    if (r->registres) AlliberaLlistaBuffers(&n, &r->registres);
    n = r->n_registres_2;
    if (r->registres_2) AlliberaLlistaBuffers(&n, &r->registres_2);
    // Clears the pointers too, so releasing the same record again does nothing.
    memset(r, 0, sizeof *r);
}

// The snapshot folder of a new block: the unique temporary name is created as an empty file, which
// keeps the name ours; it is replaced by the folder, whose creation is exclusive, so that a name
// someone takes in between is never used (a new one is asked for instead).
bool CreaCarpetaDesfer(const char *cami_capa, char *carpeta)
{
    char nom[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, cami_capa);
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, nom);
    std::string prefix = std::string(base) + "_giraarc$";
    for (int intent = 0; intent < 8; intent++)
    {
        char *temporal = CreaNomFitxerTemporal(prefix.c_str(), "");
        if (!temporal) break;
        std::string cami = temporal;
        free(temporal);
        EsborraFitxer(cami.c_str());
        // The length is tested before creating anything, because CopiaCami would cut a longer path
        // and the entry would then name another folder.
        if (cami.size() < MIDA_CARPETA_DESFER && CreateDirectory(cami.c_str(), nullptr))
        {
            CopiaCami(carpeta, cami.c_str());
            return true;
        }
        if (cami.size() >= MIDA_CARPETA_DESFER) break;
    }
    MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, "");
    return false;
}

// Keeps the file name and changes the folder: `rius.pol` from any directory becomes
// `carpeta\rius.pol`.
std::string DinsCarpeta(const char *carpeta, const char *cami)
{
    std::string r = carpeta;
    r += '\\';
    r += DonaNomFitxerDeCami(cami);
    return r;
}

// The file named by the layer's path without its extension and `sufix` (".dvc", "A.rel"...).
bool CopiaAmbSufix(const char *carpeta, const char *cami, const char *sufix)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami);
    // The suffix takes the place of the extension, so `rius.pol` with "P.dbf" gives `riusP.dbf`.
    std::string font = std::string(base) + sufix;
    return CopiaFitxerSilenciosament(DinsCarpeta(carpeta, font.c_str()).c_str(), font.c_str()) == 0;
}

// Copies the layer's files into the snapshot folder. False after message 7091.
bool CopiaCapaACarpeta(const ESTAT_DESFER *s, const char *carpeta)
{
    bool ok = true;
    // For these layers CopiaFitxersCapaArcs copies the layer's files in one call; the other layers
    // are copied file by file below.
    if (!s->EsVec && (s->tipus_capa == CAPA_DESFER_ARCS || s->tipus_capa == CAPA_DESFER_NODES))
        ok = CopiaFitxersCapaArcs(DinsCarpeta(carpeta, s->cami_capa).c_str(), s->cami_capa, 0) == 0;
    else
    {
        ok = CopiaFitxerSilenciosament(DinsCarpeta(carpeta, s->cami_capa).c_str(), s->cami_capa) == 0;
        const char *rel = s->EsVec                             ? ".dvc"
                          : s->tipus_capa == CAPA_DESFER_PUNTS ? "T.rel"
                          : s->tipus_capa == CAPA_DESFER_ARCS  ? "A.rel"
                                                               : "P.rel";
        const char *dbf = s->tipus_capa == CAPA_DESFER_PUNTS  ? "T.dbf"
                          : s->tipus_capa == CAPA_DESFER_ARCS ? "A.dbf"
                                                              : "P.dbf";
        ok = ok && CopiaAmbSufix(carpeta, s->cami_capa, rel);
        if (ok && !s->EsVec) ok = CopiaAmbSufix(carpeta, s->cami_capa, dbf);
        if (ok && !s->EsVec && s->tipus_capa == CAPA_DESFER_POLIGONS && s->cami_arcs[0])
            CopiaFitxersCapaArcs(DinsCarpeta(carpeta, s->cami_arcs).c_str(), s->cami_arcs, 0);
    }
    if (!ok) MostraErrorMissatge(msg_general::No_es_podra_desfer);
    return ok;
}

template <typename T> bool CopiaBloc(T **desti, const T *font, uint32_t n, uint32_t mida_item)
{
    *desti = nullptr;
    // Nothing to copy counts as success and leaves the destination null, so false means just that
    // memory ran out.
    if (n == 0 || !font) return true;
    // Rounds the bytes up to whole items: 12 bytes in items of 16 give (12 + 15) / 16 = 1. The
    // product is made in 64 bits so that a large count does not wrap before the division.
    void *b = AssignaBlocDesfer(
        static_cast<uint32_t>((static_cast<uint64_t>(n) * sizeof(T) + mida_item - 1) / mida_item), mida_item);
    if (!b) return false;
    memcpy(b, font, static_cast<size_t>(n) * sizeof(T));
    *desti = static_cast<T *>(b);
    return true;
}

uint32_t NombreValorsZDesfer(int32_t k, uint32_t n)
{
    if (k == 0) return 0;
    // With k = 2 and 5 vertices there are 10 heights; with k = -3 there are 3, whatever n is.
    // Negating in 64 bits keeps the lowest 32-bit value in range.
    return k < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(k)) : static_cast<uint32_t>(k) * n;
}

bool CopiaRegistres(char ***desti, char *const *font, uint32_t n, const BASE_DADES_XP *taula)
{
    *desti = nullptr;
    // Without a table the length of a buffer is unknown, so nothing is copied and the call still
    // succeeds.
    if (n == 0 || !font || !taula || taula->BytesPerRegistre == 0) return true;
    uint32_t m = 0;
    if (CopiaLlistaBuffers(font, n, desti, &m, taula->BytesPerRegistre) != 0) return false;
    return true;
}

bool En(uint32_t codi, std::initializer_list<uint32_t> codis)
{
    for (uint32_t c : codis)
        if (c == codi) return true;
    return false;
}

// Step 6: the slots of the record that its code uses. False after message 264.
bool DesaRanures(const ESTAT_DESFER *s, const REGISTRE_DESFER *r, REGISTRE_DESFER *c)
{
    // A false return part way leaves the blocks already copied in `c`; the entry owns them and
    // they are released with the stack.
    const uint32_t k = r->codi;
    const bool vec = s->EsVec != 0;
    if (k == 15) c->valor_3 = r->valor_3;
    if (En(k, {5, 15}))
    {
        c->n_vertexs = r->n_vertexs;
        if (!CopiaBloc(&c->vertexs, r->vertexs, r->n_vertexs, 16)) return false;
    }
    if (En(k, {16, 18}))
    {
        c->n_llista = r->n_llista;
        if (!CopiaBloc(&c->llista, r->llista, r->n_llista, 4)) return false;
    }
    if (k == 18) c->octet_llista = r->octet_llista;
    if (En(k, {3, 6}) && r->vertexs && !CopiaBloc(&c->vertexs, r->vertexs, 1, 16)) return false;
    if (En(k, {3, 5, 15}) && r->codi_nz != 0 && r->n_vertexs != 0)
    {
        c->codi_nz = r->codi_nz;
        if (!CopiaBloc(&c->valors_z, r->valors_z, NombreValorsZDesfer(r->codi_nz, r->n_vertexs), 8))
            return false;
    }
    if (En(k, {0, 6}))
    {
        if (r->codi_nz != 0)
        {
            c->codi_nz = r->codi_nz;
            // These codes describe a single point, so the height count is the absolute value of
            // the code and the vertex count is not used.
            uint32_t m =
                static_cast<uint32_t>(r->codi_nz < 0 ? -static_cast<int64_t>(r->codi_nz) : r->codi_nz);
            if (!CopiaBloc(&c->valors_z, r->valors_z, m, 8)) return false;
        }
        c->punt[0] = r->punt[0];
        c->punt[1] = r->punt[1];
    }
    if (En(k, {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 15}))
    {
        if (vec)
            memcpy(c->text, r->text, sizeof c->text);
        else
        {
            // The length must come from the table that the buffers belong to. On a polygon layer
            // that is the arc table if it has a record length, else the polygon table.
            const BASE_DADES_XP *t =
                s->tipus_capa == CAPA_DESFER_PUNTS ? r->taula_punts
                : s->tipus_capa == CAPA_DESFER_POLIGONS
                    ? (r->taula_arcs && r->taula_arcs->BytesPerRegistre ? r->taula_arcs : r->taula_poligons)
                    : r->taula_arcs;
            if (!CopiaRegistres(&c->registres, r->registres, r->n_registres, t)) return false;
        }
        c->n_registres = r->n_registres;
    }
    if (En(k, {15, 16}))
    {
        if (vec)
            memcpy(c->text, r->text, sizeof c->text);
        else if (!CopiaRegistres(&c->registres_2, r->registres_2, r->n_registres_2, r->taula_poligons))
            return false;
        c->n_registres_2 = r->n_registres_2;
    }
    if (k == 15 && r->conjunt)
    {
        // The set exists already because InicialitzaRegistreDesfer allocated it; that call has to
        // come before this one.
        c->conjunt->capacitat = r->conjunt->capacitat;
        c->conjunt->n = r->conjunt->n;
        if (r->conjunt->n)
        {
            // Takes the larger of capacity and count, so the copied values fit even if the
            // capacity is the smaller.
            c->conjunt->valors = AssignaBlocU32Desfer(
                r->conjunt->capacitat > r->conjunt->n ? r->conjunt->capacitat : r->conjunt->n);
            if (!c->conjunt->valors) return false;
            memcpy(c->conjunt->valors, r->conjunt->valors, r->conjunt->n * sizeof(uint32_t));
        }
    }
    if (En(k, {2, 3, 6, 9})) c->index_vertex = r->index_vertex;
    if (En(k, {1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 17})) c->index_element = r->index_element;
    if (vec && En(k, {1, 2, 3, 10, 11, 12, 13})) c->valor_vec = r->valor_vec;
    auto copia_z_vec = [&]() -> bool
    {
        c->codi_nz = r->codi_nz;
        // The general step above may already have stored heights for this code; that block is
        // released before its pointer is replaced.
        AlliberaBloc(c->valors_z);
        c->valors_z = nullptr;
        return CopiaBloc(&c->valors_z, r->valors_z, NombreValorsZDesfer(r->codi_nz, r->n_vertexs), 8);
    };
    switch (k)
    {
    case 3:
        if (vec && !copia_z_vec()) return false;
        break;
    case 6:
        c->bits = r->bits & 0x07;
        break;
    case 7:
        if (vec)
            c->n_vertexs = r->n_vertexs;
        else if (r->quatre_punts && !CopiaBloc(&c->quatre_punts, r->quatre_punts, 1, 16))
            return false;
        break;
    case 8:
        c->valor_1 = r->valor_1;
        c->valor_2 = r->valor_2;
        if (r->bloc_8 && !CopiaBloc(&c->bloc_8, r->bloc_8, 8, 8)) return false;
        break;
    case 9:
        if (!vec)
            c->registre_inicial = r->registre_inicial;
        else if (!copia_z_vec())
            return false;
        if (r->punt_nou && !CopiaBloc(&c->punt_nou, r->punt_nou, 1, 16)) return false;
        c->sense_punt = r->sense_punt;
        break;
    case 14:
        c->valor_4 = r->valor_4;
        break;
    default:
        break;
    }
    return true;
}
} // namespace

void FixaEstatDesferActual(uint8_t EsVec, uint8_t tipus_capa, const char *cami_capa, const char *cami_arcs,
                           ESTAT_DESFER *estat, uint8_t desfer_actiu)
{
    if (!estat) return;
    // The layer's data and the switch are set only on an empty stack. Installing a stack with
    // entries again keeps its paths and its switch, so the new arguments are ignored.
    if (estat->n_entrades == 0 && !estat->entrades)
    {
        estat->EsVec = EsVec;
        estat->tipus_capa = tipus_capa;
        estat->desfer_actiu = desfer_actiu;
        CopiaCami(estat->cami_capa, cami_capa);
        CopiaCami(estat->cami_arcs, cami_arcs);
        estat->n_entrades = estat->capacitat = 0;
    }
    EstatDesferActual = estat;
}

void *AssignaBlocDesfer(uint32_t n, uint32_t mida)
{
    // A count of 0 still gives a block of one item, so null means failure. GHND makes the memory
    // zeroed, and the block is later released through AlliberaGlobal.
    size_t bytes = static_cast<size_t>(n ? n : 1) * mida;
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    void *p = h ? GlobalLock(h) : nullptr;
    if (!p)
    {
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem);
    }
    return p;
}

PUNT_2D *AssignaBlocVertexsDesfer(uint32_t n)
{
    return static_cast<PUNT_2D *>(AssignaBlocDesfer(n, 16));
}

double *AssignaBlocDoublesDesfer(uint32_t n)
{
    return static_cast<double *>(AssignaBlocDesfer(n, 8));
}

uint32_t *AssignaBlocU32Desfer(uint32_t n)
{
    return static_cast<uint32_t *>(AssignaBlocDesfer(n, 4));
}

int InicialitzaRegistreDesfer(REGISTRE_DESFER *c)
{
    uint32_t codi = c->codi;
    // Overwrites the pointers without releasing them, so the record must own nothing yet; only the
    // code survives.
    memset(c, 0, sizeof *c);
    c->codi = codi;
    c->punt[0] = 2.9e301;
    c->conjunt = static_cast<CONJUNT_ORDENAT_U32 *>(AssignaBlocDesfer(1, 16));
    return c->conjunt ? 0 : 1;
}

int DesaEstatDesfer(const REGISTRE_DESFER *r, const OPCIONS_EDICIO *opcions)
{
    ESTAT_DESFER *s = EstatDesferActual;
    if (!s || !r) return 1;
    // A block size of 0 is taken as 1, which also keeps the remainder below from dividing by zero.
    uint32_t B = NEntradesBlocDesfer ? NEntradesBlocDesfer : 1;
    if (s->n_entrades >= s->capacitat)
    {
        uint64_t nova = static_cast<uint64_t>(s->capacitat) + B;
        HGLOBAL h = GlobalAlloc(GHND, static_cast<size_t>(nova) * sizeof(ENTRADA_DESFER));
        void *b = h ? GlobalLock(h) : nullptr;
        if (!b)
        {
            if (h) GlobalFree(h);
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        if (s->entrades)
        {
            // The entries move with the blocks they point to, so only the old array is released
            // and not the records. Pointers to entries taken before this are no longer valid.
            memcpy(b, s->entrades, static_cast<size_t>(s->n_entrades) * sizeof(ENTRADA_DESFER));
            AlliberaGlobal(s->entrades);
        }
        s->entrades = static_cast<ENTRADA_DESFER *>(b);
        s->capacitat = static_cast<uint32_t>(nova);
    }
    s->n_entrades++;
    ENTRADA_DESFER *e = &s->entrades[s->n_entrades - 1];
    memset(e, 0, sizeof *e);
    // From here on the entry counts; a failure leaves it marked failed.
    bool ok = true;
    // With a block size of 5, entries 0, 5 and 10 get a folder. The others leave `carpeta` empty,
    // which is what the copy step tests.
    if ((s->n_entrades - 1) % B == 0) ok = CreaCarpetaDesfer(s->cami_capa, e->carpeta);
    if (ok)
    {
        e->registre.codi = r->codi;
        ok = InicialitzaRegistreDesfer(&e->registre) == 0;
        if (opcions) memcpy(e->opcions, opcions->octet, 3);
    }
    if (ok && e->carpeta[0]) ok = CopiaCapaACarpeta(s, e->carpeta);
    if (ok) ok = DesaRanures(s, r, &e->registre);
    if (!ok) e->fallada = 1;
    return ok ? 0 : 1;
}

// Releases memory only: the snapshot folders stay on disk. The emptied stack can be installed
// again, and then takes new layer data.
void AlliberaEstatDesfer(ESTAT_DESFER *estat)
{
    if (!estat) return;
    for (uint32_t i = 0; estat->entrades && i < estat->n_entrades; i++)
        AlliberaRegistre(&estat->entrades[i].registre);
    if (estat->entrades) AlliberaGlobal(estat->entrades);
    estat->entrades = nullptr;
    estat->n_entrades = estat->capacitat = 0;
}

bool CalDesarDesfer(const OPCIONS_EDICIO *opcions)
{
    // The order of the tests matters: the options and the stack are checked for null before they
    // are read.
    return opcions && !(opcions->octet[1] & OPCIO_EDICIO_SENSE_DESFER) && EstatDesferActual &&
           EstatDesferActual->desfer_actiu;
}

void DesaDesferOperacio(const REGISTRE_DESFER *registre, const OPCIONS_EDICIO *opcions)
{
    if (!CalDesarDesfer(opcions)) return;
    if (DesaEstatDesfer(registre, opcions) != 0) EstatDesferActual->desfer_actiu = 0;
}

void MarcaFalladaDesfer(const OPCIONS_EDICIO *opcions)
{
    // After a failed save has turned the switch off this does nothing, but DesaEstatDesfer has by
    // then marked the entry it added.
    if (CalDesarDesfer(opcions) && EstatDesferActual->n_entrades > 0 && EstatDesferActual->entrades)
        EstatDesferActual->entrades[EstatDesferActual->n_entrades - 1].fallada = 1;
}
