// Common ground of the tests of node files and the topology index: arc layers and the node files
// expected for them from the independent generator (make_node_fixtures.py), the arc ends of a
// layer read back through the library, a fixed clock for the metadata and lineage written beside
// the nodes, and the keys of a written ".rel" as Python's configparser reads them.
#pragma once

#include "vector_fixture.h"

#include "helpers/fixed_clock.h"

#include "docrel/lineage_rel.h"
#include "docrel/process_registration.h"
#include "general/dates.h"
#include "general/file_state.h"
#include "general/library_state.h"
#include "general/little_endian.h"
#include "general/random.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_settings.h"
#include "rel/rel_creation_parameters.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"

#include <map>
#include <sstream>

namespace kxvect
{
// The arc records of a layer and its arc ends as a builder of topology fills them.
struct CAPA_ARCS
{
    std::vector<REGISTRE_ARC> arcs;
    std::vector<EXTREM_ARC> extrems;
};

class NodeTest : public VectorDocTest
{
  protected:
    void SetUp() override
    {
        VectorDocTest::SetUp();
        ReiniciaEstat();
        FixaRellotgeRegistreProces(kxsuport::RellotgeProvaDataHora);
        FixaRellotgeDataMetaDades(kxsuport::RellotgeProva);
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
    }
    void TearDown() override
    {
        ReiniciaEstat();
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = nullptr;
        VectorDocTest::TearDown();
    }
    static void ReiniciaEstat()
    {
        ReiniciaRegistreProces();
        ReiniciaLectorLlinatgeREL();
        ReiniciaIdentificadorMD();
        ReiniciaParametresCreacioREL();
        ReiniciaEstatFitxers();
        ReiniciaNomsUnics();
        ReiniciaEstatAtzar();
        FixaRellotgeDataMetaDades(nullptr);
    }

    // The cases of the node generator, written into "esperat".
    bool GeneraCasos() const
    {
        fs::create_directories(dir / "esperat");
        int codi = -1;
        KxExecutaOrdreProva({"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/make_node_fixtures.py",
                             (dir / "esperat").string()},
                            &codi);
        return codi == 0;
    }

    // The records of an arc file and its ends in arc order (first end, then last end of each).
    CAPA_ARCS LlegeixCapa(const std::string &nom_arc) const
    {
        CAPA_ARCS c;
        FITXER_PROVA f(nom_arc, "rb");
        EXPECT_NE(nullptr, f.f);
        if (!f.f) return c;
        CAPCALERA_VECTOR cap;
        EXPECT_EQ(0, LlegeixCapcaleraVector(f, ".arc", &cap));
        REGISTRE_ARC *r = LlegeixRegistresArcs(f, cap.n_elements, nullptr, true);
        EXPECT_TRUE(r || cap.n_elements == 0);
        if (!r) return c;
        c.arcs.assign(r, r + cap.n_elements);
        free(r);
        for (uint32_t i = 0; i < cap.n_elements; i++)
        {
            const REGISTRE_ARC &a = c.arcs[i];
            for (uint8_t e = 0; e < 2; e++)
            {
                uint8_t b[16];
                fseek(f, a.offset_vertexs + (e ? 16L * (a.n_vertexs - 1) : 0L), SEEK_SET);
                EXPECT_EQ(1u, fread(b, 16, 1, f));
                EXTREM_ARC x{};
                OmpleExtremArc(&x, kxle::TreuF64(b), kxle::TreuF64(b + 8), e, i, 0xFFFFFFFFu);
                c.extrems.push_back(x);
            }
        }
        return c;
    }

    // Every key of a ".rel" of the folder as configparser reads it: "[section]key" -> value.
    std::map<std::string, std::string> Claus(const std::string &fitxer) const
    {
        std::string py = "import configparser, sys\n"
                         "c = configparser.RawConfigParser(strict=False, interpolation=None)\n"
                         "c.optionxform = str\n"
                         "c.read(sys.argv[1], encoding='cp1252')\n"
                         "for s in c.sections():\n"
                         "    for k, v in c.items(s):\n"
                         "        print('[%s]%s=%s' % (s, k, v))\n";
        std::map<std::string, std::string> claus;
        std::istringstream text(Python(py, {(dir / fitxer).string()}));
        for (std::string linia; std::getline(text, linia);)
        {
            size_t igual = linia.find('=');
            if (igual != std::string::npos) claus[linia.substr(0, igual)] = linia.substr(igual + 1);
        }
        return claus;
    }
};
} // namespace kxvect
