/*
 * Checks that a lineage survives the trip between LLINATGE structures in memory and the
 * QUALITY:LINEAGE sections of a ".rel" file. A test either builds a lineage and writes it, or lays
 * down the text of a file by hand and reads it. What was written is judged as plain INI text
 * through Python's configparser, which shares no code with the reader under test, and in several
 * tests by reading it back as well. Reads land in one shared record that is emptied before the
 * next read, so references to an earlier result show the latest one. The messages raised on the
 * way are recorded and compared too.
 */
#include "helpers/rel_fixture.h"

#include "docrel/lineage.h"
#include "docrel/lineage_edit.h"
#include "docrel/lineage_rel.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_format.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kxrel;

namespace
{
// Owns the record that reads fill and frees it after the test; a lineage that a test builds in its
// own variable must be freed by that test.
class LlinatgeREL : public RelTest
{
  protected:
    // The slots start zeroed and SetUp fills the first one, so a test works in one language unless
    // it sets further codes itself.
    SLOT_IDIOMA_MD idiomes[N_SLOTS_IDIOMA_MD]{};
    LLINATGE llegit{};

    void SetUp() override
    {
        RelTest::SetUp();
        strcpy(idiomes[0].codi, "cat");
        ReiniciaLectorLlinatgeREL();
    }
    void TearDown() override
    {
        AlliberaLlinatge(&llegit);
        ReiniciaLectorLlinatgeREL();
        RelTest::TearDown();
    }
    // Writes and puts the file on disk.
    int Desa(const LLINATGE *l, const std::string &fitxer, uint32_t flags = 0)
    {
        // The result of the write is kept before the flush, whose own result is not looked at. The
        // call with three nulls follows the WritePrivateProfileString convention for flushing a
        // cached file; without it configparser could read stale contents from disk.
        int r = EscriuLlinatgeREL(l, Nom(fitxer).c_str(), idiomes, flags);
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom(fitxer).c_str());
        return r;
    }
    // Freeing first invalidates pointers into the previous result, so copy what must outlive the
    // next call. The reader's return value is dropped: tests judge by the contents and the
    // recorded messages.
    LLINATGE &Llegeix(const std::string &fitxer)
    {
        AlliberaLlinatge(&llegit);
        LlegeixLlinatgeREL(&llegit, Nom(fitxer).c_str(), idiomes, 0);
        return llegit;
    }
    // "[section] key=value" lines as configparser reads the file, sorted.
    std::string Configparser(const std::string &fitxer)
    {
        // Duplicate sections or keys do not stop the parse, percent signs stay literal and keys
        // keep their case. A section prints its header line even when it has no keys, so searching
        // for a section name also detects an emptied section that was left behind.
        return Python("import configparser\n"
                      "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
                      "c.optionxform = str\n"
                      "c.read(r'" +
                      (dir / fitxer).string() +
                      "', encoding='cp1252')\n"
                      "for s in sorted(c.sections()):\n"
                      "    print('[%s]' % s)\n"
                      "    for k, v in sorted(c.items(s)):\n"
                      "        print('[%s] %s=%s' % (s, k, v))\n");
    }
    // Appends by inserting at the current count, which the insertion raises, so the new element is
    // at count - 1. The pointer leads into the level's array: finish with it before inserting
    // another process in that level. EXPECT is used because ASSERT macros need a function
    // returning void.
    static PROCES_LLINATGE *NouProces(NIVELL_LLINATGE *n, const char *proposit)
    {
        EXPECT_EQ(0, InsereixProcesNivell(n, n->nProcessos));
        PROCES_LLINATGE *p = &n->proces[n->nProcessos - 1];
        p->purpose = strdup(proposit);
        return p;
    }
    static FONT_LLINATGE *NovaFont(NIVELL_LLINATGE *n, const std::string &fitxer)
    {
        EXPECT_EQ(0, InsereixFontNivell(n, n->nFonts));
        FONT_LLINATGE *f = &n->font[n->nFonts - 1];
        strcpy(f->NomFitxer, fitxer.c_str());
        return f;
    }
    // The units are set to "?" because that is what the reader gives an input whose section names
    // none; a lineage built here then compares equal after a round trip.
    static ENTRADA_SORTIDA_PROCES *NovaEntrada(PROCES_LLINATGE *p, const char *id)
    {
        EXPECT_EQ(0, InsereixEntradaSortida(p, p->nEntradesSortides));
        ENTRADA_SORTIDA_PROCES *e = &p->EntradaSortida[p->nEntradesSortides - 1];
        strcpy(e->identificador, id);
        strcpy(e->unitats, "?");
        return e;
    }
};
} // namespace

// Numbers are handed out depth first. P1 takes process 1, the source of its first input takes
// source 1, and Pin inside that source takes process 2 before P2 gets 3. The top level therefore
// lists processes 1,3 and source 2, while source 1 is reached through the input.
TEST_F(LlinatgeREL, NestedSourcesAndProcessesAreNumberedAcrossTheFile)
{
    LLINATGE l{};
    l.LineageStatement.text[0] = strdup("Fet a partir de dues capes");
    PROCES_LLINATGE *p1 = NouProces(&l.nivell, "P1");
    ENTRADA_SORTIDA_PROCES *e = NovaEntrada(p1, "Param1");
    e->TipusValor = 'S';
    e->font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
    strcpy(e->font->NomFitxer, Nom("in.arc").c_str());
    NouProces(&e->font->nivell, "Pin");
    ENTRADA_SORTIDA_PROCES *capa = NovaEntrada(p1, "Param2");
    // An input of type 'S' with no source attached is written as "<Parent>" and must come back
    // with a null source and the same type.
    capa->TipusValor = 'S';
    capa->sentit = 1;
    NouProces(&l.nivell, "P2");
    NovaFont(&l.nivell, Nom("dades/llistada.pol"));

    ASSERT_EQ(0, Desa(&l, "capa.rel"));
    std::string ini = Configparser("capa.rel");
    // The paths were given in full, yet are expected relative to the folder of the ".rel" and with
    // backslashes. The newline closing an expected text stops "sources=2" from matching a longer
    // list.
    for (const char *linia :
         {"[QUALITY:LINEAGE] processes=1,3\n", "[QUALITY:LINEAGE] sources=2\n",
          "[QUALITY:LINEAGE] LineageStatement=Fet a partir de dues capes\n",
          "[QUALITY:LINEAGE:PROCESS1] purpose=P1\n", "[QUALITY:LINEAGE:PROCESS2] purpose=Pin\n",
          "[QUALITY:LINEAGE:PROCESS3] purpose=P2\n", "[QUALITY:LINEAGE:SOURCE1] processes=2\n",
          "[QUALITY:LINEAGE:SOURCE1] NomFitxer=in.arc\n",
          "[QUALITY:LINEAGE:SOURCE2] NomFitxer=dades\\llistada.pol\n",
          "[QUALITY:LINEAGE:PROCESS1:INOUT1] source=1\n",
          "[QUALITY:LINEAGE:PROCESS1:INOUT2] source=<Parent>\n",
          "[QUALITY:LINEAGE:PROCESS1:INOUT2] sentit=1\n"})
        EXPECT_NE(ini.find(linia), std::string::npos) << linia << ini;
    EXPECT_EQ(ini.find("PROCESS4"), std::string::npos);
    EXPECT_EQ(ini.find("SOURCE3"), std::string::npos);

    Llegeix("capa.rel");
    // Zero means that the two lineages are equal.
    EXPECT_EQ(0, ComparaLlinatges(&l, &llegit, 0));
    ASSERT_EQ(2u, llegit.nivell.nProcessos);
    EXPECT_EQ(nullptr, llegit.nivell.proces[0].EntradaSortida[1].font);
    EXPECT_EQ('S', llegit.nivell.proces[0].EntradaSortida[1].TipusValor);
    EXPECT_TRUE(Caixes().empty());
    AlliberaLlinatge(&l);
}

// Without a list, the process sections are found by counting up from 1. The file declares version
// 4.2, so the lone organisation key becomes one organisation with the processor role. In the date,
// 20050315 gives the year 2005 and 14300000 begins with hour 14.
TEST_F(LlinatgeREL, OlderFormsAreReadAndWrittenInTheCurrentOne)
{
    // No list of processes, and the single organisation of metadata before 4.3.
    Escriu("vell.rel", "[VERSIO]\nVersMetaDades=4\nSubVersMetaDades=2\n"
                       "[QUALITY:LINEAGE]\nLineageStatement=Antic\n"
                       "[QUALITY:LINEAGE:PROCESS1]\norganisation=Institut\nhistory=prog a\n"
                       "[QUALITY:LINEAGE:PROCESS2]\nhistory=prog b\n"
                       "[QUALITY:LINEAGE:PROCESS3]\nhistory=prog c\ndate=20050315 14300000\n");
    LLINATGE &l = Llegeix("vell.rel");
    ASSERT_EQ(3u, l.nivell.nProcessos);
    ASSERT_EQ(1u, l.nivell.proces[0].nOrganismes);
    EXPECT_STREQ("Institut", l.nivell.proces[0].organisme[0].OrganisationName);
    EXPECT_EQ(ROL_RESPONSABLE_PROCESSADOR, l.nivell.proces[0].organisme[0].rol);
    EXPECT_EQ(2005, l.nivell.proces[2].date.inici.any);
    EXPECT_EQ(14, l.nivell.proces[2].date.inici.hora);

    // Writing over the file that was read shows that keys of the old form are removed and not
    // merely joined by the new ones.
    ASSERT_EQ(0, Desa(&l, "vell.rel"));
    std::string ini = Configparser("vell.rel");
    EXPECT_NE(ini.find("[QUALITY:LINEAGE] processes=1,2,3\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[QUALITY:LINEAGE:PROCESS1] nOrganismes=1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[QUALITY:LINEAGE:PROCESS1:ORGANISME_1] OrganisationName=Institut\n"),
              std::string::npos);
    // The search is case-sensitive and includes the equals sign, so the new OrganisationName key
    // does not match it.
    EXPECT_EQ(ini.find("organisation="), std::string::npos) << ini;
    EXPECT_NE(ini.find("[QUALITY:LINEAGE:PROCESS3] date=20050315 14300000\n"), std::string::npos) << ini;
    EXPECT_TRUE(Caixes().empty());
}

// Reading aA.rel enters bA.rel, which points back to aA.rel. That second visit must stop the
// recursion: the inner source exists, but its level is not filled again.
TEST_F(LlinatgeREL, MutuallyAssociatedFilesAreReadOnceEach)
{
    Escriu("aA.rel", "[QUALITY:LINEAGE]\nprocesses=1\nsources=1\n"
                     "[QUALITY:LINEAGE:PROCESS1]\npurpose=de a\n"
                     "[QUALITY:LINEAGE:SOURCE1]\nAssociatRel=bA.rel\n");
    Escriu("bA.rel", "[QUALITY:LINEAGE]\nprocesses=1\nsources=1\n"
                     "[QUALITY:LINEAGE:PROCESS1]\npurpose=de b\n"
                     "[QUALITY:LINEAGE:SOURCE1]\nAssociatRel=aA.rel\n");
    LLINATGE &l = Llegeix("aA.rel");
    ASSERT_EQ(1u, l.nivell.nFonts);
    const FONT_LLINATGE &b = l.nivell.font[0];
    EXPECT_STREQ(Nom("b.arc").c_str(), b.NomFitxer); // the one data file of a vector ".rel"
    ASSERT_EQ(1u, b.nivell.nProcessos);
    EXPECT_STREQ("de b", b.nivell.proces[0].purpose);
    ASSERT_EQ(1u, b.nivell.nFonts);
    EXPECT_EQ(0u, b.nivell.font[0].nivell.nProcessos); // the inner one's level stays empty
    EXPECT_EQ(0u, b.nivell.font[0].nivell.nFonts);
    EXPECT_TRUE(Caixes().empty());

    // Written back, the associated source keeps its lineage in its own file.
    ASSERT_EQ(0, Desa(&l, "aA.rel"));
    std::string ini = Configparser("aA.rel");
    EXPECT_NE(ini.find("[QUALITY:LINEAGE:SOURCE1] AssociatRel=bA.rel\n"), std::string::npos) << ini;
    // The data file was deduced from the associated ".rel", not named in the text, so writing must
    // not turn it into an explicit key.
    EXPECT_EQ(ini.find("NomFitxer"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("PROCESS2"), std::string::npos) << ini;
}

// A source whose ".rel" is that of a raster: its band list decides its file. One band file is the
// source's file; several cannot be told apart (message 397), and the source stays as the file
// holds it. Nothing of the source is lost when the lineage is written back.
TEST_F(LlinatgeREL, TheBandListOfAnAssociatedRasterDecidesTheSourcesFile)
{
    const char *una = "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=B\n[ATTRIBUTE_DATA:B]\nNomFitxer=b.img\n";
    const char *tres = "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2,3\nNomCamp_1=R\nNomCamp_2=G\nNomCamp_3=B\n"
                       "[ATTRIBUTE_DATA:R]\nNomFitxer=r.img\n[ATTRIBUTE_DATA:G]\nNomFitxer=g.img\n"
                       "[ATTRIBUTE_DATA:B]\nNomFitxer=b.img\n";
    struct Cas
    {
        const char *nom;
        const char *imatge; // the associated ".rel"
        const char *nom_fitxer; // NomFitxer of the source, or null
        std::string llegit;     // the source's file once read
        bool avis;              // message 397
        const char *escrit;     // NomFitxer written back, or null
    } casos[] = {
        {"one band", una, nullptr, Nom("b.img"), false, nullptr},
        {"three bands, a file named after the .rel", tres, nullptr, "", true, nullptr},
        {"one band, another file named", una, "x.img", Nom("x.img"), false, "x.img"},
        {"three bands, one of them named", tres, "g.img", Nom("g.img"), false, "g.img"},
    };
    // This file carries the name that imatgeI.rel suggests and does exist, so a reader that
    // guessed from the name instead of using the band list would be caught.
    Escriu("imatge.img", "not a band of the layer");
    for (const Cas &c : casos)
    {
        // Every turn reuses the same file names; without the reset, a cached copy from the
        // previous case could answer in place of the new text.
        KxGravadoraBuida();
        ReiniciaCacheINI();
        Escriu("imatgeI.rel", c.imatge);
        std::string font = "[QUALITY:LINEAGE]\nsources=1\n[QUALITY:LINEAGE:SOURCE1]\nAssociatRel=imatgeI.rel\n";
        // The key falls in SOURCE1 because that is the last section open in the text.
        if (c.nom_fitxer) font += std::string("NomFitxer=") + c.nom_fitxer + "\n";
        Escriu("capaA.rel", font);
        LLINATGE &l = Llegeix("capaA.rel");
        ASSERT_EQ(1u, l.nivell.nFonts) << c.nom;
        EXPECT_STREQ(Nom("imatgeI.rel").c_str(), l.nivell.font[0].AssociatRel) << c.nom;
        EXPECT_EQ(c.llegit, l.nivell.font[0].NomFitxer) << c.nom;
        // Comparing the whole list demands exactly one message, not just the presence of the
        // expected one.
        if (c.avis)
            EXPECT_EQ((std::vector<std::string>{FormataMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s,
                                                                "NomFitxer", "QUALITY:LINEAGE:SOURCE1",
                                                                Nom("capaA.rel"))}),
                      Caixes())
                << c.nom;
        else
            EXPECT_TRUE(Caixes().empty()) << c.nom;

        ASSERT_EQ(0, Desa(&l, "capaA.rel")) << c.nom;
        const std::string ini = Configparser("capaA.rel");
        EXPECT_NE(ini.find("[QUALITY:LINEAGE:SOURCE1] AssociatRel=imatgeI.rel\n"), std::string::npos) << c.nom << ini;
        if (c.escrit)
            EXPECT_NE(ini.find(std::string("[QUALITY:LINEAGE:SOURCE1] NomFitxer=") + c.escrit + "\n"),
                      std::string::npos)
                << c.nom << ini;
        else
            EXPECT_EQ(ini.find("NomFitxer"), std::string::npos) << c.nom << ini;
        // Read again, the same source.
        LLINATGE abans{};
        // The copy is needed because l refers to the shared record, which the next read frees. The
        // cache is then reset so that the comparison is against the file on disk.
        ASSERT_EQ(0, CopiaLlinatge(&abans, &l, COPIA_LLINATGE_AMB_PROCESSOS)) << c.nom;
        ReiniciaCacheINI();
        Llegeix("capaA.rel");
        EXPECT_EQ(0, ComparaLlinatges(&abans, &llegit, 0)) << c.nom;
        AlliberaLlinatge(&abans);
    }
}

// Each text contains a cycle that a plain recursive reader would follow without end. The reader
// must cut the cycle and keep the rest: in the first case the process and its input's source
// survive, but the source's own process list ends up empty.
TEST_F(LlinatgeREL, DamagedFilesEndCleanly)
{
    struct Cas
    {
        const char *nom;
        const char *text;
        // Processes expected at the top level; a nonzero count also turns on the checks of the
        // first input's source.
        uint32_t processos;
    } casos[] = {
        {"a process whose input's source lists the process itself",
         "[QUALITY:LINEAGE]\nprocesses=1\n[QUALITY:LINEAGE:PROCESS1]\npurpose=x\n"
         "[QUALITY:LINEAGE:PROCESS1:INOUT1]\nTypeValues=S\nsource=1\n[QUALITY:LINEAGE:SOURCE1]\nprocesses="
         "1\n",
         1},
        {"a source that lists itself",
         "[QUALITY:LINEAGE]\nsources=1\n[QUALITY:LINEAGE:SOURCE1]\nsources=1,1\n", 0},
        {"a source whose associated file is the file read",
         "[QUALITY:LINEAGE]\nsources=1,2\n[QUALITY:LINEAGE:SOURCE1]\nAssociatRel=danyA.rel\n"
         "[QUALITY:LINEAGE:SOURCE2]\nNomFitxer=x.pnt\n",
         0},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        Escriu("danyA.rel", c.text);
        ReiniciaCacheINI();
        LLINATGE &l = Llegeix("danyA.rel");
        EXPECT_EQ(c.processos, l.nivell.nProcessos) << c.nom;
        if (c.processos)
        {
            ASSERT_NE(nullptr, l.nivell.proces[0].EntradaSortida[0].font) << c.nom;
            EXPECT_EQ(0u, l.nivell.proces[0].EntradaSortida[0].font->nivell.nProcessos) << c.nom;
        }
        // The case name selects the checks, so renaming a case can change what is tested. The
        // self-associated file must leave just its valid second source; the other two cases must
        // report the value 1 that closes the cycle.
        if (std::string(c.nom).find("associated") != std::string::npos)
        {
            ASSERT_EQ(1u, l.nivell.nFonts) << c.nom; // the self-associated source is left out
            EXPECT_STREQ(Nom("x.pnt").c_str(), l.nivell.font[0].NomFitxer);
        }
        else
        {
            ASSERT_FALSE(Caixes().empty()) << c.nom;
            EXPECT_EQ(0u, Caixes()[0].find("Wrong value 1 in key")) << Caixes()[0];
        }
    }
}

// Leaving out the middle tolerance must close the gap: "Node snap", third in memory, is written as
// name2 and value2. A hole in the numbering would show up as a wrong count on reading back.
TEST_F(LlinatgeREL, NegativeTolerancesAreLeftOutWholeAndTheRestReadsBack)
{
    LLINATGE l{};
    PROCES_LLINATGE *p = NouProces(&l.nivell, "x");
    const struct
    {
        const char *nom;
        double valor;
    } tols[] = {{"Precision", 0.5}, {"Arc snap", -1.0}, {"Node snap", 2.0}};
    for (auto &t : tols)
    {
        uint32_t i;
        ASSERT_EQ(0, AfegeixToleranciaProces(p, &i));
        strcpy(p->tolerancia[i].nom, t.nom);
        p->tolerancia[i].valor = t.valor;
    }
    ASSERT_EQ(0, Desa(&l, "t.rel"));
    std::string ini = Configparser("t.rel");
    EXPECT_NE(ini.find("[QUALITY:LINEAGE:PROCESS1:TOLERANCE] name2=Node snap\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[QUALITY:LINEAGE:PROCESS1:TOLERANCE] value2=2\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Arc snap"), std::string::npos) << ini;
    LLINATGE &r = Llegeix("t.rel");
    ASSERT_EQ(1u, r.nivell.nProcessos);
    ASSERT_EQ(2u, r.nivell.proces[0].nTolerancies);
    EXPECT_EQ(2.0, r.nivell.proces[0].tolerancia[1].valor);
    EXPECT_TRUE(Caixes().empty());
    AlliberaLlinatge(&l);

    // A negative value written by hand is a wrong value: the process is not read.
    Escriu("m.rel",
           "[QUALITY:LINEAGE]\nprocesses=1,2\n[QUALITY:LINEAGE:PROCESS1:TOLERANCE]\nname1=Precision\n"
           "value1=-3\n[QUALITY:LINEAGE:PROCESS2]\npurpose=b\n");
    // This read refills the record that r also refers to. Process 1 is dropped for its value of
    // -3, so process 2 moves to index 0.
    LLINATGE &m = Llegeix("m.rel");
    ASSERT_EQ(1u, m.nivell.nProcessos);
    EXPECT_STREQ("b", m.nivell.proces[0].purpose);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(Caixes()[0].find("-3"), std::string::npos);
}

// Writes over a file that holds more sections than the new lineage needs. The donor's process is
// skipped without using up a number, so "propi" becomes process 1 and the old sections 2 and 9
// must go, subsections included.
TEST_F(LlinatgeREL, LongSourceListsAndStaleSections)
{
    Escriu("llarg.rel",
           "[QUALITY:LINEAGE]\nprocesses=1,2\n[QUALITY:LINEAGE:PROCESS1]\npurpose=vell\n"
           "[QUALITY:LINEAGE:PROCESS2]\npurpose=vell\n[QUALITY:LINEAGE:PROCESS2:TOLERANCE]\nname1=x\n"
           "value1=1\n[QUALITY:LINEAGE:PROCESS2:SOFTWARE_REFERENCE]\nTitol=t\n"
           "[QUALITY:LINEAGE:PROCESS9]\npurpose=beyond a gap\n[QUALITY:LINEAGE:SOURCE4]\nNomFitxer=v\n");
    LLINATGE l{};
    PROCES_LLINATGE *p = NouProces(&l.nivell, "nou");
    p->marca = MARCA_LLINATGE_DONANT; // lent by a donor: never written to the layer's file
    NouProces(&l.nivell, "propi");
    for (int i = 0; i < 150; i++)
        NovaFont(&l.nivell, Nom("f" + std::to_string(i) + ".pnt"));
    ASSERT_EQ(0, Desa(&l, "llarg.rel"));
    std::string ini = Configparser("llarg.rel");
    EXPECT_NE(ini.find("[QUALITY:LINEAGE] processes=1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[QUALITY:LINEAGE:PROCESS1] purpose=propi\n"), std::string::npos);
    for (const char *vell : {"vell", "beyond", "PROCESS2", "TOLERANCE", "SOFTWARE_REFERENCE", "PROCESS9"})
        EXPECT_EQ(ini.find(vell), std::string::npos) << vell;
    size_t llista = ini.find("[QUALITY:LINEAGE] sources=");
    ASSERT_NE(llista, std::string::npos);
    // The length is that of the printed line: 26 characters of section and key, 342 digits for 1
    // to 150 and 149 commas make 517. With 148 sources it would be 509 and the check would fail.
    EXPECT_GT(ini.find('\n', llista) - llista, 512u);
    LLINATGE &r = Llegeix("llarg.rel");
    EXPECT_EQ(150u, r.nivell.nFonts);
    EXPECT_STREQ(Nom("f149.pnt").c_str(), r.nivell.font[149].NomFitxer);
    AlliberaLlinatge(&l);
}

// Follows how unusual input values are mended. A logical V becomes "1", direction 7 becomes 2 and
// type Q becomes 'C', the last two with a message. The third input has no source, which stops the
// reading, yet the count stays at 4 with the remaining entries blank.
TEST_F(LlinatgeREL, InputsTheirTypesAndSecrets)
{
    Escriu("e.rel",
           "[QUALITY:LINEAGE]\nprocesses=1\n[QUALITY:LINEAGE:PROCESS1]\n"
           "[QUALITY:LINEAGE:PROCESS1:INOUT1]\nidentifier=ACTIU\nTypeValues=L\nResultValue=V\n"
           "[QUALITY:LINEAGE:PROCESS1:INOUT2]\nidentifier=MODE\nsentit=7\nTypeValues=Q\nResultValue=r\n"
           "[QUALITY:LINEAGE:PROCESS1:INOUT3]\nidentifier=FITXER\nTypeValues=S\n"
           "[QUALITY:LINEAGE:PROCESS1:INOUT4]\nidentifier=never read\n");
    LLINATGE &l = Llegeix("e.rel");
    ASSERT_EQ(1u, l.nivell.nProcessos);
    const PROCES_LLINATGE &p = l.nivell.proces[0];
    ASSERT_EQ(4u, p.nEntradesSortides);
    EXPECT_STREQ("1", p.EntradaSortida[0].valor);
    EXPECT_EQ('L', p.EntradaSortida[0].TipusValor);
    EXPECT_STREQ("?", p.EntradaSortida[0].unitats);
    EXPECT_EQ(2, p.EntradaSortida[1].sentit);
    EXPECT_EQ('C', p.EntradaSortida[1].TipusValor);
    EXPECT_STREQ("", p.EntradaSortida[2].identificador); // a missing "source" ends the inputs
    EXPECT_STREQ("", p.EntradaSortida[3].identificador);
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(3u, caixes.size());
    EXPECT_NE(caixes[0].find(Msg(msg_general::Valor_nou_utilitzat) + " (2)"), std::string::npos) << caixes[0];
    EXPECT_NE(caixes[1].find("from \"Q\" to \"Character\""), std::string::npos) << caixes[1];
    EXPECT_EQ(0u, caixes[2].find("Cannot find the key source")) << caixes[2];

    LLINATGE s{};
    PROCES_LLINATGE *q = NouProces(&s.nivell, "x");
    // Covers the places where a password can sit: a plain option, a quoted option whose closing
    // quote must survive, a key inside a connection string whose other keys stay readable, and an
    // input whose identifier marks its value as one.
    q->history = strdup("prog /PWD=secret \"/PASSWORD=a b\" /CONN=DSN=x;PWD=y");
    q->runTimeParameters = strdup("prog /CONTRASENYA=z c:\\a.img");
    ENTRADA_SORTIDA_PROCES *e = NovaEntrada(q, "PWD");
    e->TipusValor = 'C';
    strcpy(e->valor, "secret");
    ASSERT_EQ(0, Desa(&s, "s.rel"));
    std::string text = Llegeix("s.rel").nivell.proces[0].history;
    EXPECT_EQ("prog /PWD=*** \"/PASSWORD=***\" /CONN=DSN=x;PWD=***", text);
    EXPECT_STREQ("prog /CONTRASENYA=*** c:\\a.img", llegit.nivell.proces[0].runTimeParameters);
    // Searches the raw bytes of the file, so it also covers the input's value, which the checks
    // above do not read.
    EXPECT_EQ(std::string::npos, KxLlegeixFitxerProva(dir / "s.rel").find("secret"));
    AlliberaLlinatge(&s);
}

// The first language is written without a suffix and the others with their code, each text on its
// own: the description of sources exists just in the third slot and is still written.
TEST_F(LlinatgeREL, LanguageSuffixes)
{
    strcpy(idiomes[1].codi, "spa");
    strcpy(idiomes[2].codi, "eng");
    LLINATGE l{};
    l.LineageStatement.text[0] = strdup("ca");
    l.LineageStatement.text[1] = strdup("es");
    l.LineageStatement.text[2] = strdup("en");
    l.DescripcioFonts.text[2] = strdup("sources");
    ASSERT_EQ(0, Desa(&l, "i.rel"));
    std::string ini = Configparser("i.rel");
    for (const char *k : {"LineageStatement=ca\n", "LineageStatement_spa=es\n", "LineageStatement_eng=en\n",
                          "DescripcioFonts_eng=sources\n"})
        EXPECT_NE(ini.find(k), std::string::npos) << k << ini;
    // With this flag the first language gets its suffix too. The file still holds the bare key
    // from the previous write, so that key has to be removed.
    ASSERT_EQ(0, Desa(&l, "i.rel", LLINATGE_REL_SUFIX_PRIMER));
    ini = Configparser("i.rel");
    EXPECT_NE(ini.find("LineageStatement_cat=ca\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("LineageStatement=ca\n"), std::string::npos) << ini;
    // A statement taken over from a related record is not the layer's to write.
    l.OrigenLineageStatement = 2;
    ASSERT_EQ(0, Desa(&l, "i.rel"));
    // The bare prefix matches the key in every language, so the keys left by the two earlier
    // writes must be gone as well.
    EXPECT_EQ(Configparser("i.rel").find("LineageStatement"), std::string::npos);
    AlliberaLlinatge(&l);
}
