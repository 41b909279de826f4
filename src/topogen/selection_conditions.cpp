/*
 * Evaluates a condition set on a layer's main table and turns the matching records into a list of
 * element and record pairs in a locked global block. The layer's metadata give the table, named
 * conditions are bound to its fields, and the selection engine returns the record numbers. In a
 * shapefile the record number is the element; in other layers the element is read from the graphic
 * identifier cell and checked against the layer header. RECURSOS_CONDICIONS releases the working
 * resources on success as well as on failure, while the list is freed by hand until it passes to
 * the caller.
 */
#include "topogen/selection_conditions.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_open.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "odbc/field_path.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "shp/shapefile_layers.h"
#include "vector/layer_tables.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
// What the selection allocates, released on every road out.
struct RECURSOS_CONDICIONS
{
    METADADES_CAPA *md = nullptr;
    uint32_t *registres = nullptr;
    // Borrowed from the caller's selection: only the field accesses inside it are released, not
    // the set itself.
    CONDICIONS_SELECCIO *condicions = nullptr;
    FILE *capa = nullptr;
    BASE_DADES_XP *taula_oberta = nullptr;

    // Closing the table looks at its file, which may need memory, and a destructor may not throw:
    // the rest is released all the same.
    ~RECURSOS_CONDICIONS()
    {
        try
        {
            // The table belongs to the metadata in md, so it has to be closed before they are
            // released below.
            if (taula_oberta) TancaFitxerBDXP(taula_oberta, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        }
        catch (const std::bad_alloc &)
        {
        }
        if (capa) fclose(capa);
        free(registres);
        if (condicions) AlliberaAccessosCondicions(condicions);
        if (md) AlliberaMetaDades(md);
    }
};

bool EsCondicioAmbNom(const CONDICIO_SELECCIO &c)
{
    return c.NomCamp && *c.NomCamp;
}
} // namespace

int OmpleSeleccioDesDeCondicions(SELECCIO_OBJECTES *seleccio, const char *capa, uint32_t mode)
try
{
    if (!seleccio || !capa) return 1;
    RECURSOS_CONDICIONS r;
    uint16_t n_condicions = NombreCondicions(&seleccio->condicions);

    char ext[7];
    DonaExtensio(ext, sizeof ext, capa);
    bool shapefile = KxIgualsSenseCas1252(ext, "shp");
    const char *sufix = shapefile ? "" : DonaNomTaulaCapa(ext);
    if (!shapefile && !*sufix)
    {
        MostraErrorMissatge(msg_general::Format_vector_no_suportat);
        return 1;
    }
    bool poligons = strcmp(sufix, "P.dbf") == 0;

    if (shapefile)
    {
        if (ObreShapefilePerTopologia(capa, &r.md, 0)) return 1;
    }
    else if (LlegeixMetaDades(capa, &r.md, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
        return 1;
    if (!r.md) return 1;

    if (r.md->TaulaBD.tipus != TAULA_BD_DBF || !r.md->TaulaBD.taula)
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Taula_principal_ha_de_ser_DBF).c_str(),
                          DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
        return 1;
    }
    BASE_DADES_XP *bd = static_cast<BASE_DADES_XP *>(r.md->TaulaBD.taula);
    if (shapefile && bd->CampRelacional >= bd->ncamps) bd->CampRelacional = 0;

    // Conditions named by their field path are resolved against the main table.
    bool amb_noms = false;
    // Set before the first access is built, so that a return halfway through the loop also
    // releases those already made.
    r.condicions = &seleccio->condicions;
    for (uint16_t i = 0; i < n_condicions && i < N_MAX_CONDICIONS; i++)
    {
        CONDICIO_SELECCIO &c = seleccio->condicions.Condicio[i];
        if (!EsCondicioAmbNom(c)) continue;
        amb_noms = true;
        // An access left from an earlier evaluation is released before a new one is built in its
        // place.
        AlliberaAccesACampBD4(&c.Acces);
        if (!Cadena_a_AccesACampBD4(&r.md->TaulaBD, &c.Acces, c.NomCamp, 7, 1)) return 1;
    }

    uint32_t n = 0;
    // Just one of the two table arguments is given: the plain DBF table when no condition has a
    // name, the general handle when at least one was resolved through its path.
    if (SeleccionaRegistresCondicio(amb_noms ? nullptr : bd, amb_noms ? &r.md->TaulaBD : nullptr,
                                    &seleccio->condicions, nullptr, &n, &r.registres))
        return 1;

    if (n == 0)
    {
        if (!(mode & SELECCIO_CONDICIONS_SILENCIOSA))
            MostraInformacioMissatge(msg_general::Cap_correspondencia_I64u_registres,
                                     static_cast<uint64_t>(bd->nregistres));
        return -1;
    }

    uint32_t n_elements = 0;
    if (!shapefile)
    {
        // Each selected record names its element in the graphic-identifier field: a table read
        // without it (its description cut short) names none.
        if (bd->IdGrafic >= bd->ncamps)
        {
            MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "", "IdGrafic",
                                "TAULA_PRINCIPAL", capa);
            return 1;
        }
        if (!ComprovaNomLlargFitxer(capa) || !(r.capa = ObreFitxer(capa, "rb")))
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, capa);
            return 1;
        }
        CAPCALERA_VECTOR cap;
        if (LlegeixCapcaleraVector(r.capa, ext, &cap) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, capa);
            return 1;
        }
        n_elements = cap.n_elements;
    }

    // The cell's room first: once the list is allocated, nothing in the loop may run out.
    std::string cella;
    if (!shapefile) cella.reserve(bd->Camp[bd->IdGrafic].BytesPerCamp + 1);
    uint64_t bytes = static_cast<uint64_t>(n) * sizeof(OBJECTE_SELECCIONAT);
    // The block stays locked on success, because the caller receives the pointer and not the
    // handle. It is not held by r, so each failure from here on must free it explicitly.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes));
    auto *llista = h ? static_cast<OBJECTE_SELECCIONAT *>(GlobalLock(h)) : nullptr;
    if (!llista)
    {
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
        return 1;
    }
    uint32_t n_entrades = 0, n_diferents = 0;

    if (!shapefile)
    {
        if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
        {
            AlliberaGlobal(llista);
            return 1;
        }
        // Noted only after the opening succeeded, so the destructor closes nothing that was not
        // opened.
        r.taula_oberta = bd;
    }
    // Lowest identifier accepted: a record with 0 is skipped in a polygon layer and kept in the
    // others, and negative ones are skipped in both.
    const uint32_t primer = poligons ? 1 : 0;
    for (uint32_t i = 0; i < n; i++)
    {
        // Without a record array the i-th selected record is record i itself.
        uint32_t registre = r.registres ? r.registres[i] : i;
        uint32_t element = registre;
        if (!shapefile)
        {
            const CAMP_BD_XP &camp = bd->Camp[bd->IdGrafic];
            // Refilled with zeros for each record, one byte longer than the field, so that strtoll
            // meets a terminator and no digits of the previous cell remain.
            cella.assign(camp.BytesPerCamp + 1, '\0');
            if (!LlegeixCellaDBF(bd, bd->IdGrafic, registre, cella.data()))
            {
                AlliberaGlobal(llista);
                return 1;
            }
            long long id = strtoll(cella.c_str(), nullptr, 10);
            if (id < static_cast<long long>(primer)) continue;
            if (id > static_cast<long long>(n_elements)) break;
            element = static_cast<uint32_t>(id);
        }
        // Counts changes between neighbouring entries: elements 4, 4, 7 give three entries and two
        // different elements. The records of one element must therefore come together.
        if (n_entrades == 0 || llista[n_entrades - 1].element != element) n_diferents++;
        llista[n_entrades++] = OBJECTE_SELECCIONAT{0, 0, 0, element, registre, 0};
    }
    // The selection receives its list and counts only here, so the earlier returns leave them as
    // they were.
    seleccio->llista = llista;
    seleccio->n_objectes = n_entrades;
    seleccio->n_elements_diferents = n_diferents;
    return 0;
}
catch (const std::bad_alloc &)
{
    // The destructor of r has already run when this handler starts, so files, records and metadata
    // are released before the message.
    MostraSenseMemoria();
    return 1;
}
