// Common ground of the hierarchy tests: a merged record with its four level records, zero-filled
// as the reader allocates them; a level is filled (as a record read from its ".rel") only when a
// test asks for it, and then gets a name, so that the record's release releases it.
#pragma once

#include "helpers/rel_fixture.h"

#include "docrel/hierarchy_levels.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "win32/types.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace kxhier
{
using namespace kxrel;

inline const char *const NOMS_NIVELLS[N_PARES_MD] = {"capa.rel", "serie.rel", "full.rel", "multi.rel"};

class HierarchyTest : public RelTest
{
  protected:
    METADADES_CAPA *md = nullptr;

    void SetUp() override
    {
        RelTest::SetUp();
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        ASSERT_EQ(0, ReservaMetaDadesPares(md));
    }

    void TearDown() override
    {
        AlliberaMetaDades(md);
        RelTest::TearDown();
    }

    // The level record of a slot, filled with the initial values of a record (once) and named.
    METADADES_CAPA *Nivell(int slot)
    {
        METADADES_CAPA *n = &md->MetaDadesPares[slot];
        if (!md->NomsRelPares[slot][0])
        {
            InicialitzaMetaDades(n);
            CopiaCadenaLimitada(md->NomsRelPares[slot], Nom(NOMS_NIVELLS[slot]).c_str(), MIDA_CAMI);
        }
        return n;
    }
    METADADES_CAPA *Serie() { return Nivell(SLOT_NIVELL_SERIE); }
    METADADES_CAPA *Full() { return Nivell(SLOT_NIVELL_FULL); }
    METADADES_CAPA *Multi() { return Nivell(SLOT_NIVELL_MULTISERIE); }

    // The own record: a layer-sheet (slot 0), a Series (slot 1) or a Sheet (slot 2).
    METADADES_CAPA *CapaFull()
    {
        md->hierarchyLevel = NIVELL_JERARQUIC_CAPA;
        md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL;
        METADADES_CAPA *p = Nivell(SLOT_NIVELL_CAPA_FULL);
        p->hierarchyLevel = md->hierarchyLevel;
        p->hierarchyLevelName = md->hierarchyLevelName;
        return p;
    }
    METADADES_CAPA *SeriePropia()
    {
        md->hierarchyLevel = NIVELL_JERARQUIC_SERIE;
        md->hierarchyLevelName = NOM_NIVELL_SERIE;
        METADADES_CAPA *p = Serie();
        p->hierarchyLevel = md->hierarchyLevel;
        p->hierarchyLevelName = md->hierarchyLevelName;
        return p;
    }
    METADADES_CAPA *FullPropi()
    {
        md->hierarchyLevel = NIVELL_JERARQUIC_SERIE;
        md->hierarchyLevelName = NOM_NIVELL_FULL;
        METADADES_CAPA *p = Full();
        p->hierarchyLevel = md->hierarchyLevel;
        p->hierarchyLevelName = md->hierarchyLevelName;
        return p;
    }

    static RESPONSABLE Part(uint8_t rol, const char *organisme, uint8_t heretat = 0)
    {
        RESPONSABLE r;
        InicialitzaResponsable(&r);
        r.rol = rol;
        r.heretat = heretat;
        strcpy(r.OrganisationName, organisme);
        return r;
    }
    // Appends a party to a record's list (a copy; the list grows by one).
    static void AfegeixPart(RESPONSABLE **array, uint32_t *n, const RESPONSABLE &r)
    {
        *array = static_cast<RESPONSABLE *>(realloc(*array, (*n + 1) * sizeof(RESPONSABLE)));
        ASSERT_EQ(0, CopiaResponsable(&r, &(*array)[*n]));
        (*array)[*n].heretat = r.heretat;
        (*n)++;
    }

    static std::string Fitxer(int slot) { return NOMS_NIVELLS[slot]; }

    static bool EsInformacio(const KX_CAIXA_GRAVADA &c) { return (c.estil & 0xF0u) == 0x40u; }
};
} // namespace kxhier
