// Registering a run in a layer's lineage: the defaults a run gives itself, the rule that keeps one
// run from piling up identical processes, the tolerances of a topology run, the history's
// passwords, and the registration in the lineage of each file of a topology.
#include "rel/metadata_writer_fixture.h"

#include "docrel/lineage_edit.h"
#include "docrel/lineage_rel.h"
#include "docrel/process_parameters.h"
#include "docrel/process_registration.h"
#include "docrel/vector_doc.h"
#include "general/file_operations.h"
#include "general/paths.h"
#include "general/switches.h"
#include "helpers/configparser.h"
#include "rel/metadata_reader.h"
#include "win32/process.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kxrel;

namespace
{
INTERVAL_DATES Dia(int16_t any, uint8_t mes, uint8_t dia)
{
    INTERVAL_DATES d;
    InicialitzaIntervalDates(&d);
    d.inici.any = any;
    d.inici.mes = mes;
    d.inici.dia = dia;
    d.inici.tipus = TIPUS_DH_LOCAL;
    return d;
}

class RegistreProces : public EscriptorMDTest
{
  protected:
    LLINATGE llinatge{};

    void SetUp() override
    {
        EscriptorMDTest::SetUp();
        ReiniciaRegistreProces();
        ReiniciaLectorLlinatgeREL();
        FixaRellotgeRegistreProces(kxsuport::RellotgeProvaDataHora);
        LiniaOrdres({});
    }
    void TearDown() override
    {
        AlliberaLlinatge(&llinatge);
        ReiniciaRegistreProces();
        ReiniciaOpcionsLiniaOrdres();
        KxReiniciaLiniaOrdres();
        EscriptorMDTest::TearDown();
    }
    // The command line of this process: a program of the folder and its arguments.
    void LiniaOrdres(std::vector<std::string> arguments)
    {
        Toca("bin/prog.exe");
        arguments.insert(arguments.begin(), Nom("bin/prog.exe"));
        std::vector<char *> v;
        for (std::string &a : arguments)
            v.push_back(a.data());
        KxFixaArguments(static_cast<int>(v.size()), v.data());
        ReiniciaOpcionsLiniaOrdres();
    }
    uint32_t N() const { return llinatge.nivell.nProcessos; }
    const PROCES_LLINATGE &P(uint32_t i) const { return llinatge.nivell.proces[i]; }
    // A lineage read from a file that ends with the process a run would register.
    void ProcesExistent(const char *organisme, const char *history, const char *purpose)
    {
        ASSERT_EQ(0, InsereixProcesNivell(&llinatge.nivell, llinatge.nivell.nProcessos));
        PROCES_LLINATGE *p = &llinatge.nivell.proces[llinatge.nivell.nProcessos - 1];
        if (organisme)
        {
            ASSERT_EQ(0, AfegeixResponsable(&p->organisme, &p->nOrganismes,
                                            DonaResponsableOrganisme(organisme, ROL_RESPONSABLE_PROCESSADOR)));
        }
        if (history) p->history = strdup(history);
        if (purpose) p->purpose = strdup(purpose);
        InicialitzaIntervalDates(&p->date);
    }
};
} // namespace

TEST_F(RegistreProces, FirstRegistrationTakesTheRunsDefaults)
{
    ASSERT_EQ(0, RegistraProcesAlLlinatge(&llinatge, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, N());
    EXPECT_EQ(1, ProcesJaRegistrat);
    // The default organisation as processor, the command line as history, now as date.
    ASSERT_EQ(1u, P(0).nOrganismes);
    EXPECT_EQ(ROL_RESPONSABLE_PROCESSADOR, P(0).organisme[0].rol);
    EXPECT_EQ(0, ComparaResponsables(&P(0).organisme[0],
                                     DonaOrganismePerDefecte(nullptr, ROL_RESPONSABLE_PROCESSADOR), 0));
    ASSERT_NE(nullptr, P(0).history);
    EXPECT_EQ(std::string(GetCommandLine()), P(0).history);
    EXPECT_EQ(nullptr, P(0).purpose); // the program has no description
    EXPECT_EQ(2024, P(0).date.inici.any);
    EXPECT_EQ(5, P(0).date.inici.dia);
    EXPECT_EQ(14, P(0).date.inici.hora);
    EXPECT_EQ(0, P(0).date.fi.any);
    EXPECT_EQ(0, P(0).marca);
}

// The description a run gives itself is message 10001 of its own message table, the files beside
// the program: a program started from a folder that holds them takes it.
TEST_F(RegistreProces, TheProgramsOwnMessageTableGivesItsPurpose)
{
    const fs::path fill = fs::canonical("/proc/self/exe").parent_path() / "kx_registration_child";
    fs::create_directories(dir / "prog");
    const fs::path copia = dir / "prog" / "kx_registration_child";
    std::error_code ec;
    fs::create_hard_link(fill, copia, ec);
    if (ec) fs::copy_file(fill, copia);
    Escriu("prog/kx_registration_child.DST", "#define Descripcio_programa 10001\n");
    Escriu("prog/kx_registration_child.STB", "Descripcio_programa, \"Registers its own run\"\n");
    int codi = -1;
    EXPECT_EQ("Registers its own run\n", KxExecutaOrdreProva({copia.string()}, &codi));
    EXPECT_EQ(0, codi);
    // Without them (this test program has none) see FirstRegistrationTakesTheRunsDefaults.
}

TEST_F(RegistreProces, IdenticalProcessRule)
{
    struct Cas
    {
        const char *nom;
        bool existent;      // the lineage already ends with ("ICGC", "h", "p")
        uint8_t ja_registrat; // the run flag before the two calls
        const char *org1, *hist1, *purp1;
        const char *org2, *hist2, *purp2;
        uint32_t processos; // appended by both calls
    };
    const Cas casos[] = {
        {"same texts: date only", false, 0, "ICGC", "h", "p", "ICGC", "h", "p", 1},
        {"blank organisation is none", false, 0, "  ", "h", "p", nullptr, "h", "p", 2},
        {"first of the run appends", true, 0, "ICGC", "h", "p", "ICGC", "h", "p", 1},
        {"all defaults: the default party differs", false, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, 2},
        {"other purpose", false, 0, "ICGC", "h", "p", "ICGC", "h", "q", 2},
        {"other history", false, 0, "ICGC", "h", "p", "ICGC", "h2", "p", 2},
        {"other organisation", false, 0, "ICGC", "h", "p", "IGN", "h", "p", 2},
        {"purpose dropped", false, 0, "ICGC", "h", "p", "ICGC", "h", nullptr, 2},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.nom);
        AlliberaLlinatge(&llinatge);
        ReiniciaRegistreProces();
        FixaRellotgeRegistreProces(kxsuport::RellotgeProvaDataHora);
        uint32_t abans = 0;
        if (c.existent)
        {
            ProcesExistent("ICGC", "h", "p");
            abans = 1;
        }
        ProcesJaRegistrat = c.ja_registrat;
        INTERVAL_DATES primera = Dia(2020, 1, 2), segona = Dia(2021, 6, 7);
        ASSERT_EQ(0, RegistraProcesAlLlinatge(&llinatge, c.org1, c.hist1, c.purp1, &primera, nullptr));
        ASSERT_EQ(0, RegistraProcesAlLlinatge(&llinatge, c.org2, c.hist2, c.purp2, &segona, nullptr));
        ASSERT_EQ(abans + c.processos, N());
        // The last process always carries the second date; an update leaves nothing else changed.
        EXPECT_EQ(2021, P(N() - 1).date.inici.any);
        if (c.processos == 1)
        {
            const PROCES_LLINATGE &l = P(N() - 1);
            EXPECT_STREQ("h", l.history);
            EXPECT_STREQ("p", l.purpose);
            ASSERT_EQ(1u, l.nOrganismes);
            EXPECT_STREQ("ICGC", l.organisme[0].OrganisationName);
        }
        else
            EXPECT_EQ(2020, P(N() - 2).date.inici.any);
    }
}

TEST_F(RegistreProces, AnEmptyLastProcessMatchesACallWithoutArguments)
{
    ProcesExistent(nullptr, nullptr, nullptr);
    ProcesJaRegistrat = 1;
    ASSERT_EQ(0, RegistraProcesAlLlinatge(&llinatge, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, N());
    EXPECT_EQ(0u, P(0).nOrganismes);
    EXPECT_EQ(nullptr, P(0).history);
    EXPECT_EQ(2024, P(0).date.inici.any); // the clock's date replaces the whole interval
}

TEST_F(RegistreProces, SwitchOffRecordsNothing)
{
    RegistreLlinatgeActiu = 0;
    EXPECT_EQ(0, RegistraProcesAlLlinatge(&llinatge, "ICGC", "h", "p", nullptr, nullptr));
    EXPECT_EQ(0u, N());
    EXPECT_EQ(0, ProcesJaRegistrat);
    // Appending directly ignores the switch and takes no defaults.
    EXPECT_EQ(0, AfegeixProcesLlinatge(&llinatge, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, N());
    EXPECT_EQ(0u, P(0).nOrganismes);
    EXPECT_EQ(nullptr, P(0).history);
    EXPECT_EQ(0, P(0).date.inici.any);
    EXPECT_EQ(0, ProcesJaRegistrat);
}

TEST_F(RegistreProces, TheCallersTextsAreCopied)
{
    std::string org = "ICGC", hist = "h", purp = "p";
    ASSERT_EQ(0, RegistraProcesAlLlinatge(&llinatge, org.c_str(), hist.c_str(), purp.c_str(), nullptr, nullptr));
    org = "XXXX";
    hist = "x";
    purp = "y";
    ASSERT_EQ(1u, N());
    EXPECT_STREQ("ICGC", P(0).organisme[0].OrganisationName);
    EXPECT_STREQ("h", P(0).history);
    EXPECT_STREQ("p", P(0).purpose);
}

TEST_F(RegistreProces, PasswordsOfTheHistoryAreMasked)
{
    LiniaOrdres({"/PWD=secret", "/CONNEXIO=PWD=secret"});
    ASSERT_EQ(0, RegistraProcesAlLlinatge(&llinatge, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, N());
    ASSERT_NE(nullptr, P(0).history);
    const std::string h = P(0).history;
    EXPECT_EQ(std::string::npos, h.find("secret")) << h;
    EXPECT_NE(std::string::npos, h.find("/PWD=***")) << h;
    EXPECT_NE(std::string::npos, h.find("/CONNEXIO=PWD=***")) << h;
    ASSERT_NE(nullptr, P(0).runTimeParameters);
    EXPECT_EQ(h, P(0).runTimeParameters);

    // A history given by the caller is masked too, and the same call again matches what was stored.
    const char *donada = "prog /PWD=secret in.arc";
    ASSERT_EQ(0, RegistraProcesAlLlinatge(&llinatge, "ICGC", donada, "p", nullptr, nullptr));
    ASSERT_EQ(2u, N());
    EXPECT_STREQ("prog /PWD=*** in.arc", P(1).history);
    ASSERT_EQ(0, RegistraProcesAlLlinatge(&llinatge, "ICGC", donada, "p", nullptr, nullptr));
    EXPECT_EQ(2u, N());

    // The ".rel" keeps the masked texts.
    SLOT_IDIOMA_MD idiomes[N_SLOTS_IDIOMA_MD]{};
    strcpy(idiomes[0].codi, "cat");
    ASSERT_EQ(0, EscriuLlinatgeREL(&llinatge, Nom("capaA.rel").c_str(), idiomes, 0));
    EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("capaA.rel").c_str());
    ReiniciaLectorLlinatgeREL();
    ReiniciaCacheINI();
    LLINATGE llegit{};
    LlegeixLlinatgeREL(&llegit, Nom("capaA.rel").c_str(), idiomes, 0);
    ASSERT_EQ(2u, llegit.nivell.nProcessos);
    for (uint32_t i = 0; i < 2; i++)
    {
        EXPECT_STREQ(P(i).history, llegit.nivell.proces[i].history);
        EXPECT_STREQ(P(i).runTimeParameters, llegit.nivell.proces[i].runTimeParameters);
    }
    AlliberaLlinatge(&llegit);
}

TEST_F(RegistreProces, TolerancesOfTheLastProcess)
{
    // Nothing to do without a process.
    EXPECT_EQ(0, DesaPrecisioLlinatge(&llinatge, 0.5));
    EXPECT_EQ(0, DesaToleranciesTopologiques(&llinatge, 0.5, 1, 1, 1, 1, 1));
    EXPECT_EQ(0u, N());

    ProcesExistent(nullptr, "primer", nullptr);
    ProcesExistent(nullptr, "darrer", nullptr);
    struct Cas
    {
        const char *nom;
        double valors[6];
        std::vector<std::pair<std::string, double>> esperat;
    };
    const Cas casos[] = {
        {"zeros and tiny values left out",
         {0.5, 0, 1.0, 0, 2.0, 1e-20},
         {{"Precision", 0.5}, {"Arc snap", 1.0}, {"Node snap", 2.0}}},
        {"fixed order, negatives kept",
         {0, -3, 4, 5, 6, 7},
         {{"Precision", 0}, {"Pseudogen", -3}, {"Arc snap", 4}, {"Undershoot", 5}, {"Node snap", 6}, {"Dangle", 7}}},
        {"zero bound: 25 epsilons",
         {1, 5e-15, 6e-15, -5e-15, -6e-15, 1e-9},
         {{"Precision", 1}, {"Arc snap", 6e-15}, {"Node snap", -6e-15}, {"Dangle", 1e-9}}},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.nom);
        const double *v = c.valors;
        ASSERT_EQ(0, DesaToleranciesTopologiques(&llinatge, v[0], v[1], v[2], v[3], v[4], v[5]));
        EXPECT_EQ(0u, P(0).nTolerancies);
        const PROCES_LLINATGE &d = P(1);
        ASSERT_EQ(c.esperat.size(), d.nTolerancies);
        for (size_t i = 0; i < c.esperat.size(); i++)
        {
            EXPECT_EQ(c.esperat[i].first, d.tolerancia[i].nom);
            EXPECT_EQ(c.esperat[i].second, d.tolerancia[i].valor);
        }
    }
    // The precision alone replaces the whole list.
    ASSERT_EQ(0, DesaPrecisioLlinatge(&llinatge, 0.25));
    ASSERT_EQ(1u, P(1).nTolerancies);
    EXPECT_STREQ("Precision", P(1).tolerancia[0].nom);
    EXPECT_EQ(0.25, P(1).tolerancia[0].valor);
}

namespace
{
class RegistreFitxers : public RegistreProces
{
  protected:
    // A layer of the topology as the reader takes it: extent, system and main table.
    static std::string Capa(const std::string &claus = "")
    {
        return Versio() + "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n" +
               "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n" +
               "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n" + claus;
    }
    void SetUp() override
    {
        RegistreProces::SetUp();
        for (const char *f : {"xarxa.arc", "xarxa.nod", "xarxa.pol"})
            Toca(f);
        EscriuRel("xarxaA.rel", Capa());
        EscriuRel("xarxaN.rel", Capa());
        EscriuRel("xarxaP.rel", Capa("[OVERVIEW:ASPECTES_TECNICS]\nArcSource=xarxa.arc\n"));
        for (const char *t : {"xarxaA.dbf", "xarxaN.dbf", "xarxaP.dbf"})
            CreaDBF(t, {"-n", "ID_GRAFIC", "10", "0"}, {{"1"}});
    }
    // The processes of the lineage of a layer's ".rel", as read back.
    uint32_t ProcessosDe(const std::string &fitxer)
    {
        ReiniciaCacheINI();
        METADADES_CAPA *md = nullptr;
        uint32_t r = LlegeixMetaDades(Nom(fitxer).c_str(), &md, nullptr, 0);
        EXPECT_EQ(0u, r & MD_LLEGIDA_NO_USABLE) << fitxer << " " << r;
        uint32_t n = md ? md->Qualitat.llinatge.nivell.nProcessos : 0;
        AlliberaMetaDades(md);
        return n;
    }
};
} // namespace

TEST_F(RegistreFitxers, PolygonsThenNodesOnly)
{
    const std::string arcs = RelTest::Llegeix("xarxaA.rel");
    RegistreLlinatgeActiu = 0; // the operation registers whatever the switch says
    ASSERT_EQ(0, RegistraProcesAFitxersCapa(Nom("xarxa.arc").c_str(), nullptr,
                                            REGISTRA_FITXER_POL | REGISTRA_FITXER_NOD));
    EXPECT_EQ(0u, RegistreLlinatgeActiu);
    EXPECT_EQ(arcs, RelTest::Llegeix("xarxaA.rel"));
    EXPECT_EQ(1u, ProcessosDe("xarxa.pol"));
    EXPECT_EQ(1u, ProcessosDe("xarxa.nod"));
    EXPECT_EQ(0u, ProcessosDe("xarxa.arc"));
    EXPECT_NE(std::string::npos, RelTest::Llegeix("xarxaP.rel").find("[QUALITY:LINEAGE:PROCESS1]"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RegistreFitxers, AFileThatCannotBeReadStopsBeforeTheNext)
{
    fs::remove(dir / "xarxa.pol");
    fs::remove(dir / "xarxaP.rel");
    const std::string nodes = RelTest::Llegeix("xarxaN.rel");
    EXPECT_EQ(1, RegistraProcesAFitxersCapa(Nom("xarxa.arc").c_str(), nullptr,
                                            REGISTRA_FITXER_POL | REGISTRA_FITXER_NOD));
    EXPECT_EQ(nodes, RelTest::Llegeix("xarxaN.rel"));
    EXPECT_EQ(1u, RegistreLlinatgeActiu);
    EXPECT_EQ(1, RegistraProcesAFitxersCapa(nullptr, nullptr, REGISTRA_FITXER_DONAT));
}

TEST_F(RegistreFitxers, TheLayerItself)
{
    // A record of the caller's is registered and left to the caller: nothing is written.
    const std::string arcs = RelTest::Llegeix("xarxaA.rel");
    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(Nom("xarxa.arc").c_str(), &md, nullptr, 0);
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(0u, r);
    ASSERT_EQ(0, RegistraProcesAFitxersCapa(Nom("xarxa.arc").c_str(), md, REGISTRA_FITXER_DONAT));
    EXPECT_EQ(1u, md->Qualitat.llinatge.nivell.nProcessos);
    AlliberaMetaDades(md);
    EXPECT_EQ(arcs, RelTest::Llegeix("xarxaA.rel"));
    // Without a record, the layer's own is read, registered and written back.
    ReiniciaRegistreProces();
    ASSERT_EQ(0, RegistraProcesAFitxersCapa(Nom("xarxa.arc").c_str(), nullptr, REGISTRA_FITXER_DONAT));
    EXPECT_EQ(1u, ProcessosDe("xarxa.arc"));
    EXPECT_EQ(0u, ProcessosDe("xarxa.nod"));
}

// The program file of the process, as a run leaves it in a layer's ".rel": relative to the
// folder of the ".rel" when the program lies on the same drive, whatever separators the program
// path and the layer path came with, and whole otherwise; never one path glued onto the other.
TEST_F(RegistreFitxers, TheProgramFileIsWrittenRelativeToTheRelFolder)
{
    const std::string barres = [this]
    {
        std::string s = Nom("bin/prog.exe");
        for (char &c : s)
            if (c == '\\') c = '/';
        return s;
    }();
    std::string capa_barres = Nom("xarxa.arc");
    for (char &c : capa_barres)
        if (c == '\\') c = '/';
    const fs::path germana = dir.parent_path() / (dir.filename().string() + "_eines") / "prog.exe";
    struct Cas
    {
        const char *nom;
        std::string programa, capa, esperat;
    } casos[] = {
        {"POSIX path of the program, as a shell starts it", (dir / "bin" / "prog.exe").string(), Nom("xarxa.arc"),
         "bin\\prog.exe"},
        {"Windows path", Nom("bin/prog.exe"), Nom("xarxa.arc"), "bin\\prog.exe"},
        {"drive path with slashes", barres, Nom("xarxa.arc"), "bin/prog.exe"},
        {"layer path with slashes", Nom("bin/prog.exe"), capa_barres, "bin\\prog.exe"},
        {"a folder beside the layer's", germana.string(), Nom("xarxa.arc"),
         "..\\" + germana.parent_path().filename().string() + "\\prog.exe"},
        {"another share", "\\\\srv\\eines\\prog.exe", Nom("xarxa.arc"), "\\\\srv\\eines\\prog.exe"},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EscriuRel("xarxaA.rel", Capa());
        ReiniciaCacheINI();
        ReiniciaRegistreProces();
        KxReiniciaLiniaOrdres();
        std::string programa = c.programa, argument = "x";
        std::vector<char *> v{programa.data(), argument.data()};
        KxFixaArguments(static_cast<int>(v.size()), v.data());
        ReiniciaOpcionsLiniaOrdres();
        ASSERT_EQ(0, RegistraProcesAFitxersCapa(c.capa.c_str(), nullptr, REGISTRA_FITXER_DONAT));
        ReiniciaCacheINI();
        int codi = -1;
        auto claus = kxsuport::ClausConfigparser(dir, dir / "xarxaA.rel", &codi);
        ASSERT_EQ(0, codi);
        EXPECT_EQ(c.esperat, claus["[QUALITY:LINEAGE:PROCESS1]NomFitxer"]);
        // Taken back from the ".rel" folder, the entry names the program the run was started as.
        char cami[MIDA_CAMI];
        CopiaCadenaLimitada(cami, claus["[QUALITY:LINEAGE:PROCESS1]NomFitxer"].c_str(), sizeof cami);
        char carpeta[MIDA_CAMI];
        CopiaDirectoriDeCami(carpeta, sizeof carpeta, c.capa.c_str());
        ASSERT_NE(nullptr, ResolCamiRelatiu(carpeta, cami, true));
        const std::string windows = c.programa[0] == '/' ? W(c.programa) : c.programa;
        EXPECT_EQ(1, EsMateixFitxer(cami, windows.c_str(), false, nullptr)) << cami << " / " << windows;
    }
    EXPECT_TRUE(Caixes().empty());
}
