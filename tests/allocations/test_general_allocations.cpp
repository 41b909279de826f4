// The general services with each of their allocations failed in turn: a call answers with its
// failure after the memory message, never with an exception; it leaves the user's file as it was
// and nothing beside it, or does its work whole.
#include "allocations/allocation_rounds.h"
#include "helpers/message_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "docrel/lineage.h"
#include "docrel/lineage_rel.h"
#include "docrel/process_registration.h"
#include "docrel/sibling_bands.h"
#include "general/dates.h"
#include "general/file_dates.h"
#include "general/file_replacement.h"
#include "general/folders.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/switches.h"
#include "general/library_state.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_tables.h"
#include "win32/process.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace kxassignacions;

namespace
{
class ServeisGeneralsSenseMemoria : public kxsuport::ProvaAmbMissatges
{
  protected:
    ServeisGeneralsSenseMemoria() : ProvaAmbMissatges({"kx_alloc_gen_"}) {}

    // Walks the allocations of `operacio` (true when it did its work) on the folder that holds
    // `abans`, a spread of them or those chosen by hand (allocation_rounds.h): each round leaves the folder as `abans` (the call failing, after the memory box
    // when the failure was reached) or as the whole run leaves it (the call succeeding).
    // A call that only reads (`llegeix`) leaves the folder as it was in every round. An INI write
    // that failed to be flushed stays in the cache, which writes it later (`diferida`): the file
    // is then either as it was or whole.
    void Recorre(const char *nom, const std::map<std::string, std::string> &abans,
                 const std::function<bool()> &operacio, bool llegeix = false, bool diferida = false)
    {
        SCOPED_TRACE(nom);
        TornaA(dir, abans);
        const int64_t total = KxCompteAssignacions([&] { ASSERT_TRUE(operacio()); });
        DesaCacheINI();
        const auto complet = Fitxers(dir, true);
        ASSERT_EQ(llegeix, abans == complet);
        for (int64_t k : RondesAProvar(total, 12))
        {
            if (HasFailure()) break;
            TornaA(dir, abans);
            KxGravadoraBuida();
            const RONDA r = FesRonda(k, [&] { return operacio() ? 1 : 0; });
            DesaCacheINI();
            EXPECT_EQ("", r.excepcio) << "allocation " << k;
            const auto ara = Fitxers(dir, true);
            if (r.resultat)
                EXPECT_EQ(complet, ara) << "allocation " << k << ", differing: " << Diferents(ara, complet);
            else
            {
                EXPECT_TRUE(ara == abans || (diferida && ara == complet))
                    << "allocation " << k << ", differing: " << Diferents(ara, abans);
                if (r.fallida)
                {
                    EXPECT_TRUE(HiHaCaixaDeMemoria()) << "allocation " << k << "\n" << TextCaixes();
                }
            }
        }
        TornaA(dir, abans);
        // In the suite LeakSanitizer looks at the end of the program.
        if (RondesAMa())
        {
            EXPECT_FALSE(HiHaFuites());
        }
    }
};

// A recovery of two journals one process left (an operation within another: the outer one keeps
// x.arc and x.nod, the inner one notes them as made) with each of its allocations failed in turn:
// the next use finishes it, and the earlier layer is what stays, however far the first one got.
TEST_F(ServeisGeneralsSenseMemoria, ARecoveryOfTwoJournalsEndsAsTheEarlierLayer)
{
    const std::filesystem::path diaris = dir / "~kxjournal";
    const auto escriu = [](const std::filesystem::path &p, const std::string &text)
    {
        FILE *f = fopen(p.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    };
    const std::string capcalera = "KeraXon journal 2\nP 2147483632 1\nL " + Nom("x.arc") + "\n";
    const auto planta = [&]
    {
        std::filesystem::remove_all(diaris);
        std::filesystem::create_directories(diaris / "7ffffff0-1");
        escriu(diaris / "7ffffff0-1.journal", capcalera + "K x.arc\nK x.nod\n");
        escriu(diaris / "7ffffff0-2.journal", capcalera + "N x.arc\nN x.nod\nN xA.dbf\n");
        escriu(diaris / "7ffffff0-1" / "x.arc", "arcs of before");
        escriu(diaris / "7ffffff0-1" / "x.nod", "nodes of before");
        escriu(dir / "x.arc", "arcs of the inner operation");
        escriu(dir / "x.nod", "nodes of the inner operation");
        escriu(dir / "xA.dbf", "table of the inner operation");
        escriu(dir / "other.txt", "another layer");
    };
    const auto usa = [&] { return ComAEntrada([&] { return ComprovaAccesFitxer(Nom("other.txt").c_str(), 0) == 0 ? 1 : 0; }); };
    planta();
    const int64_t total = KxCompteAssignacions([&] { usa(); });
    for (int64_t k : RondesAProvar(total, 40))
    {
        if (HasFailure()) break;
        planta();
        KxGravadoraBuida();
        const RONDA r = FesRonda(k, usa);
        EXPECT_EQ("", r.excepcio) << "allocation " << k;
        usa();
        EXPECT_EQ("arcs of before", KxLlegeixFitxerProva(dir / "x.arc")) << "allocation " << k;
        EXPECT_EQ("nodes of before", KxLlegeixFitxerProva(dir / "x.nod")) << "allocation " << k;
        EXPECT_FALSE(std::filesystem::exists(dir / "xA.dbf")) << "allocation " << k;
        EXPECT_FALSE(std::filesystem::exists(diaris)) << "allocation " << k;
    }
}

TEST_F(ServeisGeneralsSenseMemoria, ReplacingAFile)
{
    const std::string desti = Nom("a.txt");
    const std::map<std::string, std::string> abans = {{"a.txt", "vell\r\n"}};
    Recorre("through a stream", abans, [&] {
        SUBSTITUCIO_FITXER s;
        FILE *f = ObreSubstitucioFitxer(&s, desti.c_str(), "wt");
        return f && fputs("nou\n", f) >= 0 && ConfirmaSubstitucioFitxer(&s);
    });
    // The name comes back as a C++ text: memory running out there throws, with nothing made.
    Recorre("through a sibling file", abans, [&] {
        std::string temporal;
        try
        {
            temporal = CreaFitxerTemporalGerma(desti.c_str());
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            return false;
        }
        if (temporal.empty()) return false;
        FILE *f = ObreFitxer(temporal.c_str(), "wb");
        const bool escrit = f && fputs("nou\r\n", f) >= 0;
        if (f) fclose(f);
        if (!escrit)
        {
            DescartaFitxerTemporal(temporal.c_str());
            return false;
        }
        return SubstitueixFitxerPerTemporal(temporal.c_str(), desti.c_str());
    });
}

// The INI layer's calls on a file it has not read yet: each write flushed with the file, each read
// of a file there; a read that fails says so.
TEST_F(ServeisGeneralsSenseMemoria, TheCallsOfTheINILayer)
{
    const std::string f = Nom("configuracio.ini");
    const std::map<std::string, std::string> abans = {
        {"configuracio.ini", "; capa\r\n[GENERAL]\r\nNom=vell\r\nAltre=2\r\n\r\n[COLORS]\r\nFons=blanc\r\n"}};
    auto flush = [&](int escrit) { return escrit == 1 && DesaEscripturesIOblidaFitxerINI(f.c_str()) == 0; };
    Recorre("a key changed", abans, [&] { return flush(EscriuCadenaINI("GENERAL", "Nom", "nou i llarg", f.c_str())); }, false, true);
    Recorre("a key added", abans, [&] { return flush(EscriuCadenaINI("COLORS", "Linia", "negre", f.c_str())); }, false, true);
    Recorre("a section added", abans, [&] { return flush(EscriuCadenaINI("NOVA", "Clau", "valor", f.c_str())); }, false, true);
    Recorre("a key deleted", abans, [&] { return flush(EscriuCadenaINI("GENERAL", "Altre", nullptr, f.c_str())); }, false, true);
    Recorre("a section deleted", abans, [&] { return flush(EscriuCadenaINI("COLORS", nullptr, nullptr, f.c_str())); }, false, true);
    Recorre("a section rewritten", abans,
            [&] { return flush(EscriuSeccioINI("GENERAL", "Nom=un\0Tres=3\0", f.c_str())); }, false, true);
    Recorre(
        "a value read", abans,
        [&] {
            std::string valor;
            return LlegeixValorINI("COLORS", "Fons", &valor, f.c_str()) == LECTURA_INI_TROBADA && valor == "blanc";
        },
        true);
    Recorre(
        "a section read", abans,
        [&] {
            char buffer[64];
            const uint64_t fallades = DonaFalladesINI();
            return LlegeixSeccioINI("GENERAL", buffer, sizeof buffer, f.c_str(), nullptr) > 0 &&
                   DonaFalladesINI() == fallades;
        },
        true);
}
// A model written back before its file is rewritten by other means: "done" only when the file
// on the disk holds what was written to the model.
TEST_F(ServeisGeneralsSenseMemoria, AWriteBackSaysDoneOnlyWhenDone)
{
    const std::string f = Nom("c.ini");
    const std::map<std::string, std::string> abans = {{"c.ini", "[GENERAL]\r\nNom=vell\r\n"}};
    auto escriu = [&] { ASSERT_EQ(1, EscriuCadenaINI("GENERAL", "Nom", "nou", f.c_str())); };
    TornaA(dir, abans);
    escriu();
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, DesaEscripturesIOblidaFitxerINI(f.c_str())); });
    const std::string complet = KxLlegeixFitxerProva(dir / "c.ini");
    ASSERT_NE(abans.at("c.ini"), complet);
    for (int64_t k : RondesAProvar(total, 30))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        TornaA(dir, abans);
        escriu();
        const RONDA r = FesRonda(k, [&] { return DesaEscripturesIOblidaFitxerINI(f.c_str()); });
        EXPECT_EQ("", r.excepcio);
        if (r.resultat == 0)
        {
            EXPECT_EQ(complet, KxLlegeixFitxerProva(dir / "c.ini"));
        }
        if (HasFailure()) break;
    }
    TornaA(dir, abans);
}
// A name reserved by making its file: the name comes back with its one file, or null with none.
TEST_F(ServeisGeneralsSenseMemoria, AReservedNameHasItsFileOrNone)
{
    const std::string carpeta = Nom("");
    const std::map<std::string, std::string> abans = {{"a.txt", "a"}};
    TornaA(dir, abans);
    char *nom = nullptr;
    const int64_t total = KxCompteAssignacions([&] { nom = CreaNomFitxerUnicReservat(carpeta.c_str(), "a.txt"); });
    ASSERT_NE(nullptr, nom);
    free(nom);
    for (int64_t k : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        TornaA(dir, abans);
        ReiniciaNomsUnics();
        KxGravadoraBuida();
        const RONDA r = FesRonda(k, [&] {
            nom = CreaNomFitxerUnicReservat(carpeta.c_str(), "a.txt");
            return nom ? 0 : 1;
        });
        // Memory running out in the making of the names throws, as in the library.
        if (!r.excepcio.empty()) nom = nullptr;
        EXPECT_EQ(abans.size() + (nom ? 1 : 0), Fitxers(dir, true).size());
        if (!nom && r.excepcio.empty() && r.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
        free(nom);
        nom = nullptr;
        if (HasFailure()) break;
    }
    TornaA(dir, abans);
}

// The creation dates of a layer's files, as its documentation takes them: the files looked for,
// then their dates read. A round either gives the dates a whole run gives or throws for the
// entry point to report; memory running out is never taken for files without dates.
TEST_F(ServeisGeneralsSenseMemoria, TheDatesOfALayersFilesAreReadWholeOrNotAtAll)
{
    TornaA(dir, {{"c.arc", "arcs"}, {"cA.rel", "[VERSIO]\r\n"}});
    char rel[MIDA_CAMI];
    snprintf(rel, sizeof rel, "%s", Nom("cA.rel").c_str());
    auto Dates = [&](INTERVAL_DATES &dates)
    {
        InicialitzaIntervalDates(&dates);
        char(*fitxers)[MIDA_CAMI] = nullptr;
        uint32_t n = 0;
        CercaFitxersBandesImatge(rel, nullptr, &fitxers, &n, 0);
        const std::unique_ptr<char[][MIDA_CAMI], decltype(&free)> allibera(fitxers, &free);
        if (!fitxers || n == 0) return 1;
        return CalculaIntervalDatesFitxers(&dates, n, fitxers, true);
    };
    INTERVAL_DATES complet;
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, Dates(complet)); });
    ASSERT_NE(0, complet.inici.any);
    for (int64_t k : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        INTERVAL_DATES dates;
        const RONDA r = FesRonda(k, [&] { return Dates(dates); });
        if (!r.excepcio.empty())
            EXPECT_EQ("std::bad_alloc", r.excepcio);
        else
        {
            EXPECT_EQ(0, r.resultat);
            EXPECT_EQ(complet.inici.any, dates.inici.any);
            EXPECT_EQ(complet.inici.mes, dates.inici.mes);
            EXPECT_EQ(complet.inici.dia, dates.inici.dia);
            EXPECT_EQ(complet.inici.segon, dates.inici.segon);
        }
        if (HasFailure()) break;
    }
}

// Whether a file can be written, asked of one that exists, of one still to be made and of a
// folder: memory running out is never answered as a file that cannot be written alone (the
// layers' writers would report it as write-protected), and the probe made to find out never
// stays behind. The call throws for the entry point to report, or the memory box has been shown.
TEST_F(ServeisGeneralsSenseMemoria, AWritableFileIsNeverToldUnwritable)
{
    const std::map<std::string, std::string> abans = {{"a.rel", "[VERSIO]\r\n"}};
    for (const std::string &cami : {Nom("a.rel"), Nom("nou.rel"), Nom("")})
    {
        SCOPED_TRACE(cami);
        TornaA(dir, abans);
        const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, ComprovaFitxerEscrivible(cami.c_str(), true)); });
        ASSERT_EQ(abans, Fitxers(dir, true));
        for (int64_t k : RondesAProvar(total, total))
        {
            SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
            KxGravadoraBuida();
            const RONDA r = FesRonda(k, [&] { return ComprovaFitxerEscrivible(cami.c_str(), true); });
            // Where the stream layer said itself that memory ran out, the refusal follows it.
            if (!r.excepcio.empty())
                EXPECT_EQ("std::bad_alloc", r.excepcio);
            else if (r.resultat != 0)
            {
                EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
            }
            EXPECT_EQ(abans, Fitxers(dir, true));
            if (HasFailure()) break;
        }
    }
}

// A run recorded in a lineage, as every tool that writes a layer records itself: a round either
// records the process whole, with its command line and its parameters, or leaves the lineage as
// it was (failing, or throwing for the entry point to report). Memory running out is never taken
// for a run without a command line or without arguments.
TEST_F(ServeisGeneralsSenseMemoria, ARunIsRecordedWithItsCommandLineOrNotAtAll)
{
    std::vector<std::string> arguments = {"prog.exe", "/MUT", "/DT=c:\\work"};
    std::vector<char *> v;
    for (std::string &a : arguments)
        v.push_back(a.data());
    KxFixaArguments(static_cast<int>(v.size()), v.data());
    ReiniciaOpcionsLiniaOrdres();
    ReiniciaRegistreProces();
    RegistreLlinatgeActiu = 1;
    auto Registra = [](LLINATGE &llinatge)
    {
        ReiniciaRegistreProces();
        RegistreLlinatgeActiu = 1;
        return RegistraProcesResponsableAlLlinatge(&llinatge, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    LLINATGE complet{};
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, Registra(complet)); });
    ASSERT_EQ(1u, complet.nivell.nProcessos);
    ASSERT_NE(nullptr, complet.nivell.proces[0].history);
    ASSERT_NE(nullptr, complet.nivell.proces[0].runTimeParameters);
    ASSERT_EQ(2u, complet.nivell.proces[0].nEntradesSortides);
    AlliberaLlinatge(&complet);
    for (int64_t k : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        LLINATGE llinatge{};
        const RONDA r = FesRonda(k, [&] { return Registra(llinatge); });
        if (!r.excepcio.empty())
        {
            EXPECT_EQ("std::bad_alloc", r.excepcio);
        }
        if (r.excepcio.empty() && r.resultat == 0)
        {
            ASSERT_EQ(1u, llinatge.nivell.nProcessos);
            const PROCES_LLINATGE &p = llinatge.nivell.proces[0];
            EXPECT_NE(nullptr, p.history);
            EXPECT_NE(nullptr, p.runTimeParameters);
            EXPECT_EQ(2u, p.nEntradesSortides);
        }
        else
            EXPECT_EQ(0u, llinatge.nivell.nProcessos);
        AlliberaLlinatge(&llinatge);
        if (HasFailure()) break;
    }
    ReiniciaRegistreProces();
    ReiniciaOpcionsLiniaOrdres();
    KxReiniciaLiniaOrdres();
}

// A table of one numeric field ID of width 5 and one record, as its bytes.
std::string TaulaDUnCamp()
{
    std::string dbf = {0x03, 126, 12, 17, 1, 0, 0, 0, 65, 0, 6, 0};
    dbf.resize(32, '\0');
    std::string camp = "ID";
    camp.resize(11, '\0');
    camp += 'N';
    camp.append(4, '\0');
    camp += {5, 0};
    camp.resize(32, '\0');
    return dbf + camp + "\r" + "     1" + "\x1a";
}

// A table's header read into a new descriptor: a round gives the descriptor or nothing, after
// the memory box, and holds nothing when it fails (LeakSanitizer tells, at the end of the program
// in the suite, after each round by hand).
TEST_F(ServeisGeneralsSenseMemoria, ATableIsDescribedOrNothingIsHeld)
{
    TornaA(dir, {{"t.dbf", TaulaDUnCamp()}});
    const std::string nom = Nom("t.dbf");
    BASE_DADES_XP *bd = nullptr;
    auto obre = [&] { return ComAEntrada([&] { return (bd = ObreDBF(nom.c_str(), OBRE_DBF_SENSE_REL)) ? 0 : 1; }); };
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, obre()); });
    ASSERT_EQ(1u, bd->ncamps);
    AlliberaBDXP(bd);
    for (int64_t k : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        KxGravadoraBuida();
        bd = nullptr;
        const RONDA r = FesRonda(k, obre);
        EXPECT_EQ("", r.excepcio);
        if (r.resultat == 0)
            EXPECT_EQ(1u, bd->ncamps);
        else if (r.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
        AlliberaBDXP(bd);
        if (HasFailure()) break;
    }
    if (RondesAMa())
    {
        EXPECT_FALSE(HiHaFuites());
    }
}

// A layer's lineage written to its ".rel", a process with its date among it: a round writes it or
// fails after the memory box, and holds nothing either way (as above).
TEST_F(ServeisGeneralsSenseMemoria, ALineageIsWrittenOrNothingIsHeld)
{
    // One process of a date alone, so that the walk spends its rounds on it.
    LLINATGE llinatge{};
    llinatge.nivell.proces = static_cast<PROCES_LLINATGE *>(calloc(1, sizeof(PROCES_LLINATGE)));
    ASSERT_NE(nullptr, llinatge.nivell.proces);
    llinatge.nivell.nProcessos = 1;
    INTERVAL_DATES &data = llinatge.nivell.proces[0].date;
    InicialitzaIntervalDates(&data);
    // An interval, whose text is too long to be held without an allocation of its own.
    data.inici.any = 2026, data.inici.mes = 12, data.inici.dia = 17;
    data.fi.any = 2026, data.fi.mes = 12, data.fi.dia = 18;
    SLOT_IDIOMA_MD idiomes[N_SLOTS_IDIOMA_MD]{};
    strcpy(idiomes[0].codi, "cat");
    const std::string rel = Nom("cA.rel");
    auto escriu = [&] { return ComAEntrada([&] { return EscriuLlinatgeREL(&llinatge, rel.c_str(), idiomes, 0); }); };
    TornaA(dir, {});
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, escriu()); });
    DesaCacheINI();
    ASSERT_NE(std::string::npos, KxLlegeixFitxerProva(dir / "cA.rel").find("\r\ndate="));
    for (int64_t k : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        TornaA(dir, {});
        KxGravadoraBuida();
        const RONDA r = FesRonda(k, escriu);
        DesaCacheINI();
        EXPECT_EQ("", r.excepcio);
        if (r.resultat != 0 && r.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
        if (HasFailure()) break;
    }
    TornaA(dir, {});
    AlliberaLlinatge(&llinatge);
    if (RondesAMa())
    {
        EXPECT_FALSE(HiHaFuites());
    }
}

// A file opened into memory, read whole or mapped: a round gives the open file or nothing, after
// the memory box when memory ran out, and holds nothing when it fails (as above).
TEST_F(ServeisGeneralsSenseMemoria, AFileInMemoryIsOpenedOrNothingIsHeld)
{
    TornaA(dir, {{"t.bin", std::string(5000, 'x')}});
    const std::string nom = Nom("t.bin");
    for (const char *mode : {"rb", "r+b"})
    {
        SCOPED_TRACE(mode);
        FITXER_MEMORIA *f = nullptr;
        auto obre = [&] { return ComAEntrada([&] { return (f = ObreFitxerMemoria(nom.c_str(), mode)) ? 0 : 1; }); };
        const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, obre()); });
        TancaFitxerMemoria(f);
        for (int64_t k : RondesAProvar(total, total))
        {
            SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
            KxGravadoraBuida();
            f = nullptr;
            const RONDA r = FesRonda(k, obre);
            EXPECT_EQ("", r.excepcio);
            if (r.resultat != 0 && r.fallida)
            {
                EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
            }
            if (f) TancaFitxerMemoria(f);
            if (HasFailure()) break;
        }
    }
    if (RondesAMa())
    {
        EXPECT_FALSE(HiHaFuites());
    }
}

// A reference system made from the installed tables: a round gives the system or nothing, and
// holds nothing when memory runs out while it is made (as above).
TEST_F(ServeisGeneralsSenseMemoria, AReferenceSystemIsMadeOrNothingIsHeld)
{
    TancaTaulesSistRef();
    char *programa = DIRECTORI_PROGRAMA;
    DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    SISTEMA_REFERENCIA *sr = nullptr;
    auto crea = [&] { return ComAEntrada([&] { return (sr = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 1)) ? 0 : 1; }); };
    // The tables are opened by the first call, and kept: the walk is of the making alone.
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, crea()); });
    AlliberaSistemaReferencia(sr);
    for (int64_t k : RondesAProvar(total, 250))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        sr = nullptr;
        const RONDA r = FesRonda(k, crea);
        EXPECT_EQ("", r.excepcio);
        AlliberaSistemaReferencia(sr);
        if (HasFailure()) break;
    }
    TancaTaulesSistRef();
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = programa;
    if (RondesAMa())
    {
        EXPECT_FALSE(HiHaFuites());
    }
}

// A lineage read back from a ".rel" of the current layout, a process with its processor among it:
// a round reads it or fails, and holds nothing of what it read when memory runs out (as above).
TEST_F(ServeisGeneralsSenseMemoria, ALineageIsReadOrNothingIsHeld)
{
    const std::string rel = Nom("cA.rel");
    TornaA(dir, {{"cA.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"}});
    {
        LLINATGE escrit{};
        ASSERT_EQ(0, RegistraProcesAlLlinatge(&escrit, "ICGC", "prog in.arc", "p", nullptr, nullptr));
        ASSERT_EQ(0, EscriuLlinatgeREL(&escrit, rel.c_str(), nullptr, 0));
        AlliberaLlinatge(&escrit);
        ReiniciaRegistreProces();
        DesaCacheINI();
    }
    LLINATGE llegit{};
    auto llegeix = [&] {
        return ComAEntrada([&] {
            LlegeixLlinatgeREL(&llegit, rel.c_str(), nullptr, 0);
            return llegit.nivell.nProcessos == 1 ? 0 : 1;
        });
    };
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, llegeix()); });
    ASSERT_EQ(1u, llegit.nivell.proces[0].nOrganismes);
    AlliberaLlinatge(&llegit);
    for (int64_t k : RondesAProvar(total, total))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        DesaCacheINI();
        llegit = LLINATGE{};
        const RONDA r = FesRonda(k, llegeix);
        EXPECT_EQ("", r.excepcio);
        AlliberaLlinatge(&llegit);
        if (HasFailure()) break;
    }
    if (RondesAMa())
    {
        EXPECT_FALSE(HiHaFuites());
    }
}
} // namespace

namespace
{
// A date read from its text: a date's text needs no memory, so that running out of it is never
// taken for a text without a date; a text too long for that fails saying so (2), never as no date.
TEST_F(ServeisGeneralsSenseMemoria, ADateIsReadWithoutMemoryOrFailsSaying)
{
    DATA_HORA d;
    int r = -1;
    EXPECT_EQ(0, KxCompteAssignacions(
                     [&] { r = LlegeixDataText("20261217 07292378+0000", &d, nullptr, nullptr, nullptr, false, nullptr); }));
    EXPECT_EQ(0, r);
    EXPECT_EQ(2026, d.any);
    const std::string llarg = "20261217 07292378+0000" + std::string(200, ' ');
    const RONDA ronda =
        FesRonda(0, [&] { return LlegeixDataText(llarg.c_str(), &d, nullptr, nullptr, nullptr, false, nullptr); });
    EXPECT_TRUE(ronda.fallida);
    EXPECT_EQ(2, ronda.resultat);
    EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
}
} // namespace
