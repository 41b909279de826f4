// Common ground of the aggregation and hierarchy tests: ".rel" files checked by Python's
// configparser as they are written, and a sheet layer of a mosaic (".pol", ".arc", "P.rel",
// "P.dbf") whose vector files come from a Python struct script.
#pragma once

#include "table_rel_fixture.h"

#include "helpers/configparser.h"

#include "settings/corporate_settings.h"
#include "settings/language_tables.h"
#include "general/library_state.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kxrel
{
class AgregacioTest : public TaulaRelTest
{
  protected:
    // The reference-system and language tables of data/ in the program folder.
    void SetUp() override
    {
        TaulaRelTest::SetUp();
        Reinicia();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
    }
    void TearDown() override
    {
        Reinicia();
        TaulaRelTest::TearDown();
    }
    static void Reinicia()
    {
        TancaTaulesSistRef();
        ReiniciaUnitatsSistRef();
        TancaTaulesIdioma();
        ReiniciaConfiguracioCorporativa();
    }

    // Writes the ".rel" and checks that configparser reads it as INI (strict: no repeated
    // section or key).
    void EscriuRel(const std::string &fitxer, const std::string &text)
    {
        Escriu(fitxer, text);
        OblidaFitxerINI(Nom(fitxer).c_str()); // a file written again is read again
        int codi = -1;
        std::string sortida = kxsuport::SeccionsConfigparser(dir, dir / fitxer, &codi);
        ASSERT_EQ(0, codi) << fitxer << ": " << sortida;
    }

    // One polygon of the sheet layer: its envelope.
    struct Poligon
    {
        double minx, maxx, miny, maxy;
    };

    // "<base>.pol" with the polygons (each with a one-entry arc list), "<base>.arc" with `n_arcs`
    // arcs (header only: the envelope reader reads no more of it), "<base>P.rel" describing
    // "<base>P.dbf" with ID_GRAFIC, ID_ENT and NOM_FULL. `retall` bytes are cut from the end
    // of the ".pol".
    void CapaFulls(const std::string &base, const std::vector<Poligon> &poligons,
                   const std::vector<std::vector<std::string>> &files, uint32_t n_arcs = 2, int retall = 0,
                   const std::string &versio_pol = " 1.1")
    {
        std::string llista;
        for (const Poligon &p : poligons)
            llista += "(" + std::to_string(p.minx) + "," + std::to_string(p.maxx) + "," + std::to_string(p.miny) +
                      "," + std::to_string(p.maxy) + "),";
        std::string programa =
            "import struct,os\n"
            "d=os.path.dirname(os.path.abspath(__file__))\n"
            "pols=[" + llista + "]\n"
            "n_arcs=" + std::to_string(n_arcs) + "\n"
            "def cap(tipus,versio,env,n):\n"
            "    return tipus+versio+b'\\x00'+struct.pack('<4d',*env)+struct.pack('<II',n,0)\n"
            "minx=min([p[0] for p in pols]+[0]);maxx=max([p[1] for p in pols]+[0])\n"
            "miny=min([p[2] for p in pols]+[0]);maxy=max([p[3] for p in pols]+[0])\n"
            "b=cap(b'POL',b'" + versio_pol + "',(minx,maxx,miny,maxy),len(pols))\n"
            "b+=b''.join(struct.pack('<II',0,0xFFFFFFFF) for i in range(n_arcs))\n"
            "inici=48+8*n_arcs+64*len(pols)\n"
            "for i,p in enumerate(pols):\n"
            "    b+=struct.pack('<4dIIIIdd',p[0],p[1],p[2],p[3],1,0xFFFFFFFF,1,inici+8*i,0.0,0.0)\n"
            "for i,p in enumerate(pols):\n"
            "    b+=struct.pack('<BI',0x03,0)+b'\\x00'*3\n"
            "retall=" + std::to_string(retall) + "\n"
            "open(os.path.join(d,'" + base + ".pol'),'wb').write(b[:len(b)-retall] if retall else b)\n"
            "open(os.path.join(d,'" + base + ".arc'),'wb').write(cap(b'ARC',b' 1.1',(0,1,0,1),n_arcs))\n";
        int codi = -1;
        std::string sortida = Python(programa, &codi);
        ASSERT_EQ(0, codi) << sortida;
        CreaDBF(base + "P.dbf", {"-n", "ID_GRAFIC", "10", "0", "-s", "ID_ENT", "10", "-s", "NOM_FULL", "40"}, files);
        EscriuRel(base + "P.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n"
                                  "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=" + base + ".arc\n"
                                  "[TAULA_PRINCIPAL]\nNomFitxer=" + base + "P.dbf\nIdGrafic=ID_GRAFIC\n"
                                  "IdEntitat=ID_ENT\n"
                                  "[METADADES]\nFileIdentifier=" + base + "_id\n");
    }

    // Boxes that hold the text.
    static int CaixesAmbText(const std::string &text)
    {
        int n = 0;
        for (const std::string &c : Caixes())
            if (c.find(text) != std::string::npos) n++;
        return n;
    }
};
} // namespace kxrel
