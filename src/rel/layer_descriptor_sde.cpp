/*
 * Keeps the state of SDE layer descriptors and the shared pool of server connections without
 * calling the server library itself. Work that needs the library goes through function pointers
 * filled by the Registra functions; code here that uses one tests it first and, while it is null,
 * skips the release or returns a neutral or failing result. Copying a descriptor copies its
 * connection, which in turn copies the layer list. Pool entries are found by the connection's
 * login texts and password, and are addressed by index from then on.
 */
#include "rel/layer_descriptor_sde.h"

#include "dbf/dbf_descriptors.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/envelope_compare.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct ENTRADA_POOL_SDE
{
    CONNEXIO_SDE connexio; // without its layer list
    uint32_t NUsos;
};
// Entries are added at the end and removed only all together by ReiniciaPoolConnexionsSDE, so an
// index handed out stays valid until then.
std::vector<std::unique_ptr<ENTRADA_POOL_SDE>> g_pool;
OPERACIONS_CAPA_SDE g_operacions{};
OPERACIONS_LECTOR_CAPA_SDE g_lector{};

bool NomsCapaDiferents(const char *a, const char *b)
{
    if (!a && !b) return false;
    if (!a || !b) return true;
    return strcmp(a, b) != 0;
}

// Compares position by position, so the same layers in another order count as different lists.
bool LlistesDiferents(const CONNEXIO_SDE &a, const CONNEXIO_SDE &b)
{
    if ((a.Capes == nullptr) != (b.Capes == nullptr)) return true;
    if (!a.Capes) return false;
    if (a.NCapes != b.NCapes) return true;
    for (int32_t i = 0; i < a.NCapes; i++)
        if (NomsCapaDiferents(a.Capes[i].NomCapa, b.Capes[i].NomCapa) || a.Capes[i].Tipus != b.Capes[i].Tipus)
            return true;
    return false;
}
} // namespace

// Overwrites without freeing, so it is for a new descriptor. It has to run before TancaCapaSDE or
// DuplicaCapaSDE, which free the pointers they find.
void InicialitzaCapaSDE(CAPA_SDE *capa)
{
    if (!capa) return;
    memset(capa, 0, sizeof *capa);
    capa->IdCapa = -1;
    capa->SRID = -1;
    InicialitzaEnvolupantBuit(&capa->AmbitReserva);
    InicialitzaEnvolupantBuit(&capa->AmbitCapa);
    InicialitzaEnvolupantBuit(&capa->AmbitRel);
}

// Each released pointer becomes null, so a second call finds nothing to free; names, extents and
// the connection handle keep their values. The password is wiped, so a pool use has to be given
// back with AlliberaConnexioPoolSDE before this call, while the record still matches its entry.
void TancaCapaSDE(CAPA_SDE *capa)
{
    if (!capa) return;
    AlliberaLlistaCapesSDE(&capa->Connexio);
    EsborraContrasenyaSDE(&capa->Connexio);
    // Only the SDE readers, which registered the operations, can hand out either.
    if (capa->InfoCapa && g_operacions.AlliberaInfoCapa) g_operacions.AlliberaInfoCapa(capa->InfoCapa);
    capa->InfoCapa = nullptr;
    if (capa->CoordRef && g_operacions.AlliberaCoordRef) g_operacions.AlliberaCoordRef(capa->CoordRef);
    capa->CoordRef = nullptr;
    if (capa->InfoColumnaRaster && g_operacions.AlliberaColumnaRaster)
        g_operacions.AlliberaColumnaRaster(capa->InfoColumnaRaster);
    capa->InfoColumnaRaster = nullptr;
    if (capa->TaulaAtributs)
    {
        AlliberaBDXP(capa->TaulaAtributs);
        capa->TaulaAtributs = nullptr;
    }
}

// NomFitxerSDS, the password and the handle do not count here; CercaConnexioPoolSDE and
// ComparaCapaSDE add the password test themselves.
int ComparaConnexioSDE(const CONNEXIO_SDE *a, const CONNEXIO_SDE *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    return strcmp(a->Servidor, b->Servidor) != 0 || strcmp(a->Instancia, b->Instancia) != 0 ||
                   strcmp(a->Database, b->Database) != 0 || strcmp(a->Usuari, b->Usuari) != 0
               ? 1
               : 0;
}

// Leaves out the client library handles, the status dialog fields and AvisMemoriaDonat, so a copy
// made without its handles can still compare equal. FitxerTemporal does count, and DuplicaCapaSDE
// clears it in the source, so a source that had it set differs from its fresh copy.
int ComparaCapaSDE(const CAPA_SDE *a, const CAPA_SDE *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    const CONNEXIO_SDE &ca = a->Connexio, &cb = b->Connexio;
    if (strcmp(ca.NomFitxerSDS, cb.NomFitxerSDS) != 0 || ComparaConnexioSDE(&ca, &cb) ||
        strcmp(ca.Contrasenya, cb.Contrasenya) != 0 || ca.DesarContrasenya != cb.DesarContrasenya ||
        LlistesDiferents(ca, cb))
        return 1;
    if (strcmp(a->Taula, b->Taula) != 0 || strcmp(a->ColumnaEspacial, b->ColumnaEspacial) != 0 ||
        strcmp(a->NomFitxer, b->NomFitxer) != 0 || a->FitxerTemporal != b->FitxerTemporal ||
        strcmp(a->NomFitxerSortida, b->NomFitxerSortida) != 0 || a->SRID != b->SRID || a->IdCapa != b->IdCapa)
        return 1;
    if (ComparaEnvolupantsMD(&a->AmbitReserva, &b->AmbitReserva) ||
        ComparaEnvolupantsMD(&a->AmbitCapa, &b->AmbitCapa) ||
        ComparaEnvolupantsMD(&a->AmbitRel, &b->AmbitRel))
        return 1;
    if (strcmp(a->AssociatRel, b->AssociatRel) != 0) return 1;
    if ((a->TaulaAtributs == nullptr) != (b->TaulaAtributs == nullptr)) return 1;
    if (a->TaulaAtributs && ComparaBDXP(a->TaulaAtributs, b->TaulaAtributs, 0) != 0) return 1;
    if (a->ReservaEspaiPol != b->ReservaEspaiPol || a->ReservaEspaiArc != b->ReservaEspaiArc ||
        a->TipusCapa != b->TipusCapa)
        return 1;
    // The same pointer, or null on both sides, needs no operation. Two distinct columns with no
    // registered comparison count as different.
    if (a->InfoColumnaRaster == b->InfoColumnaRaster) return 0;
    if (!a->InfoColumnaRaster || !b->InfoColumnaRaster || !g_operacions.ComparaColumnaRaster) return 1;
    return g_operacions.ComparaColumnaRaster(a->InfoColumnaRaster, b->InfoColumnaRaster);
}

// Builds the array aside and stores it only when every name buffer exists, so a failure leaves an
// empty list, not a partial one. The old list is freed first, even when n is 0 or less.
int CreaLlistaCapesSDE(CONNEXIO_SDE *connexio, int32_t n)
{
    if (!connexio) return 1;
    AlliberaLlistaCapesSDE(connexio);
    if (n <= 0) return 0;
    auto *capes = static_cast<CAPA_LLISTA_SDE *>(calloc(static_cast<size_t>(n), sizeof(CAPA_LLISTA_SDE)));
    if (!capes)
    {
        MostraSenseMemoria();
        return 1;
    }
    for (int32_t i = 0; i < n; i++)
        if (!(capes[i].NomCapa = static_cast<char *>(calloc(MIDA_NOM_CAPA_LLISTA_SDE, 1))))
        {
            // Undoes the names already made: a failure at i = 2 frees names 0 and 1, then the
            // array.
            for (int32_t j = 0; j < i; j++)
                free(capes[j].NomCapa);
            free(capes);
            MostraSenseMemoria();
            return 1;
        }
    connexio->Capes = capes;
    connexio->NCapes = n;
    return 0;
}

void AlliberaLlistaCapesSDE(CONNEXIO_SDE *connexio)
{
    if (!connexio) return;
    for (int32_t i = 0; connexio->Capes && i < connexio->NCapes; i++)
        free(connexio->Capes[i].NomCapa);
    free(connexio->Capes);
    connexio->Capes = nullptr;
    connexio->NCapes = 0;
}

// desti and font must be different records: creating the new list first frees the old one in
// desti, which would be the list about to be read.
int CopiaLlistaCapesSDE(CONNEXIO_SDE *desti, const CONNEXIO_SDE *font)
{
    if (!desti || !font) return 1;
    if (CreaLlistaCapesSDE(desti, font->Capes ? font->NCapes : 0) != 0) return 1;
    for (int32_t i = 0; i < desti->NCapes; i++)
    {
        if (font->Capes[i].NomCapa)
            CopiaCadenaLimitada(desti->Capes[i].NomCapa, font->Capes[i].NomCapa, MIDA_NOM_CAPA_LLISTA_SDE);
        desti->Capes[i].Tipus = font->Capes[i].Tipus;
    }
    return 0;
}

// The list in desti is freed before the memset, which would otherwise lose its pointer, so desti
// must come with a valid or null list. The handle is copied as it is and both records then refer
// to one connection; DuplicaCapaSDE clears it on one side.
int CopiaConnexioSDE(CONNEXIO_SDE *desti, const CONNEXIO_SDE *font, bool amb_capes)
{
    if (!desti || !font) return 1;
    AlliberaLlistaCapesSDE(desti);
    memset(desti, 0, sizeof *desti);
    memcpy(desti->NomFitxerSDS, font->NomFitxerSDS, sizeof desti->NomFitxerSDS);
    memcpy(desti->Servidor, font->Servidor, sizeof desti->Servidor);
    memcpy(desti->Instancia, font->Instancia, sizeof desti->Instancia);
    memcpy(desti->Database, font->Database, sizeof desti->Database);
    memcpy(desti->Usuari, font->Usuari, sizeof desti->Usuari);
    memcpy(desti->Contrasenya, font->Contrasenya, sizeof desti->Contrasenya);
    desti->DesarContrasenya = font->DesarContrasenya;
    desti->Connexio = font->Connexio;
    if (amb_capes && font->Capes && font->NCapes > 0) return CopiaLlistaCapesSDE(desti, font);
    return 0;
}

int DuplicaCapaSDE(CAPA_SDE *desti, CAPA_SDE *font, uint8_t mou)
{
    if (!desti || !font) return 1;
    TancaCapaSDE(desti);
    CAPA_SDE copia = *font;
    // The plain copy shares the source's layer list, attribute table and raster column; they are
    // cleared before it reaches desti, which later gets copies of its own.
    copia.Connexio = {};
    copia.TaulaAtributs = nullptr;
    copia.InfoColumnaRaster = nullptr;
    *desti = copia;
    if (CopiaConnexioSDE(&desti->Connexio, &font->Connexio, true) != 0) return 1;
    if (font->InfoColumnaRaster)
    {
        // A raster column exists only where the SDE readers registered their operations.
        if (!g_operacions.CopiaColumnaRaster ||
            g_operacions.CopiaColumnaRaster(&desti->InfoColumnaRaster, font->InfoColumnaRaster, mou) != 0)
            return 1;
    }
    // The struct copy and CopiaConnexioSDE have already put the handles in desti, so moving them
    // only means clearing the source.
    if (mou)
    {
        font->Connexio.Connexio = nullptr;
        font->InfoCapa = nullptr;
        font->CoordRef = nullptr;
    }
    else
    {
        desti->Connexio.Connexio = nullptr;
        desti->InfoCapa = nullptr;
        desti->CoordRef = nullptr;
    }
    // Only one descriptor deletes the temporary files.
    font->FitxerTemporal = 0;
    if (font->TaulaAtributs)
    {
        desti->TaulaAtributs = static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP)));
        if (!desti->TaulaAtributs)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (CopiaBDXP(desti->TaulaAtributs, font->TaulaAtributs) != 0) return 1;
    }
    return 0;
}

// A record is added even if an equal one exists, and searches keep finding the earlier one. The
// entry starts with 0 uses, and its index is the last place: 2 when the pool grows to three.
int32_t AfegeixConnexioPoolSDE(const CONNEXIO_SDE *connexio)
{
    if (!connexio) return -1;
    try
    {
        // Entries stay where they are made, so that no moved copy leaves a password behind.
        auto entrada = std::make_unique<ENTRADA_POOL_SDE>();
        entrada->connexio = *connexio;
        // The layer list still belongs to the caller's record, so the entry must not keep a
        // pointer to it.
        entrada->connexio.Capes = nullptr;
        entrada->connexio.NCapes = 0;
        g_pool.push_back(std::move(entrada));
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return -1;
    }
    return static_cast<int32_t>(g_pool.size() - 1);
}

int32_t CercaConnexioPoolSDE(const CONNEXIO_SDE *connexio)
{
    if (!connexio) return -1;
    for (size_t i = 0; i < g_pool.size(); i++)
        if (ComparaConnexioSDE(&g_pool[i]->connexio, connexio) == 0 &&
            strncmp(g_pool[i]->connexio.Contrasenya, connexio->Contrasenya, sizeof connexio->Contrasenya) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// The test for 0 keeps the unsigned count from wrapping round. An entry that reaches 0 stays in
// the pool with its handle.
void AlliberaConnexioPoolSDE(const CONNEXIO_SDE *connexio)
{
    const int32_t i = CercaConnexioPoolSDE(connexio);
    if (i >= 0 && g_pool[static_cast<size_t>(i)]->NUsos > 0) g_pool[static_cast<size_t>(i)]->NUsos--;
}

void PosaUsosConnexioPoolSDE(uint32_t index, uint32_t usos)
{
    if (index < g_pool.size()) g_pool[index]->NUsos = usos;
}

SE_CONNECTION DonaHandleConnexioPoolSDE(uint32_t index)
{
    return index < g_pool.size() ? g_pool[index]->connexio.Connexio : nullptr;
}

// explicit_bzero is not optimised away, as a memset on memory that is not read again may be.
void EsborraContrasenyaSDE(CONNEXIO_SDE *connexio)
{
    if (connexio) explicit_bzero(connexio->Contrasenya, sizeof connexio->Contrasenya);
}

void RegistraOperacionsCapaSDE(const OPERACIONS_CAPA_SDE &operacions)
{
    g_operacions = operacions;
}

uint32_t DonaNConnexionsPoolSDE()
{
    return static_cast<uint32_t>(g_pool.size());
}

uint32_t DonaNUsosConnexioPoolSDE(uint32_t index)
{
    return index < g_pool.size() ? g_pool[index]->NUsos : 0;
}

void IncrementaUsosConnexioPoolSDE(uint32_t index)
{
    if (index < g_pool.size()) g_pool[index]->NUsos++;
}

// The wipe comes before clear, which gives the entries' memory back. Indexes handed out earlier
// are invalid afterwards.
void ReiniciaPoolConnexionsSDE()
{
    for (auto &e : g_pool)
        EsborraContrasenyaSDE(&e->connexio);
    g_pool.clear();
    g_pool.shrink_to_fit();
}

void RegistraOperacionsLectorCapaSDE(const OPERACIONS_LECTOR_CAPA_SDE &operacions)
{
    g_lector = operacions;
}

const OPERACIONS_LECTOR_CAPA_SDE &DonaOperacionsLectorCapaSDE()
{
    return g_lector;
}

int32_t DonaNBandesColumnaSDE(const CAPA_SDE *capa)
{
    if (!capa || !capa->InfoColumnaRaster || !g_operacions.NBandesColumna) return 0;
    return g_operacions.NBandesColumna(capa->InfoColumnaRaster);
}

int DonaBandaColumnaSDE(const CAPA_SDE *capa, int32_t i, BANDA_COLUMNA_SDE *banda)
{
    if (!capa || !capa->InfoColumnaRaster || !banda || !g_operacions.BandaColumna) return 1;
    return g_operacions.BandaColumna(capa->InfoColumnaRaster, i, banda);
}

int32_t DonaIdRasterCapaSDE(const CAPA_SDE *capa)
{
    // An unregistered operation gives the same -1 as a layer without a raster column, so a caller
    // cannot tell the two apart.
    if (!capa || !capa->InfoColumnaRaster || !g_operacions.IdRasterColumna) return -1;
    return g_operacions.IdRasterColumna(capa->InfoColumnaRaster);
}
