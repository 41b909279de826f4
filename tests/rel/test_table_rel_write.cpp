// Writing table descriptions into a ".rel": a whole layer table against a golden text that
// Python's configparser also reads, then read back into an equal handle; the purge of a table's
// sections, join lists and their removal, separators, and the field-key rules.

#include "table_rel_fixture.h"

#include "rel/rel_table_open.h"
#include "rel/table_rel_read.h"
#include "rel/table_rel_write.h"

namespace kxrel
{
namespace
{
// Builds table handles in memory, writes them into a ".rel" and checks the resulting text, key by
// key or as a whole. EscriuSeccioTaulaREL writes a table with its fields and joined tables,
// EscriuDescripcioCampsREL a single field section, and MouVersioAlPrincipiREL then puts the
// version first. Bolca comes between writing the keys and looking at the file as plain text. The
// writer may also change the handle it is given, by naming joins or clearing a flag, and some
// checks rely on that.
class TaulaRelEscripturaTest : public TaulaRelTest
{
  protected:
    // The arc layer RIUSA: IdGrafic, a hidden name with a separator, an arc length in metres, a
    // code joined to the dictionary TIPUS.dbf, and a quantity shown without its units.
    void CapaRius(TAULA_BD *t)
    {
        CreaDBF("RIUSA.dbf",
                {"-n", "ID_GRAFIC", "10", "0", "-s", "NOM", "50", "-n", "LONG_ARC", "12", "3", "-n", "CODI",
                 "5", "0", "-n", "CABAL", "8", "2"},
                {{"1", "Ter", "1200.5", "1", "3.5"}, {"2", "Fluvia", "800", "2", "1.25"}});
        CreaDBF("TIPUS.dbf", {"-n", "CODI", "5", "0", "-s", "DESC", "30"},
                {{"1", "Permanent"}, {"2", "Temporal"}});
        HandleDBF(t, Nom("RIUSA.dbf"), RELACIO_1_N_DICC);
        // The names, the separator and the joined table come from strdup and calloc and are not
        // freed in this fixture. They belong to the handle and end with the AlliberaTaulaBD of the
        // test, so string literals must not be put in their place.
        t->alies_join = strdup("PRINCIPAL");
        t->alies = strdup("PRINCIPAL");
        BASE_DADES_XP *bd = BD(t);
        bd->IdGrafic = bd->CampRelacional = 0;
        // The golden text has no TractamentVariable key for ID_GRAFIC although 2 is set here. In
        // the field key test the same 2, on an ordinary field, is written as "Ordinal".
        bd->Camp[0].TipusCampGeoTopo = 1;
        bd->Camp[0].TractamentVariable = 2;
        bd->Camp[0].unitats[0] = '\0';
        strcpy(bd->Camp[1].descripcio[0], "Nom del riu");
        bd->Camp[1].visible = 0;
        // Holds each character that needs an escape. In the file CR LF becomes \n, the tab \t and
        // each quote \", while the line end that closes the text is not written at all; the reader
        // puts it back.
        bd->Camp[1].separador.text[0] = strdup("Identificaci\xF3\r\n\t\"1\"\r\n");
        bd->Camp[2].TipusCampGeoTopo = 5;
        strcpy(bd->Camp[2].unitats, "m");
        bd->Camp[2].MostrarUnitats = 1;
        strcpy(bd->Camp[3].descripcio[0], "Tipus de riu");
        strcpy(bd->Camp[4].unitats, "m3/s");
        bd->Camp[4].MostrarUnitats = 0;
        // The number in memory is not the one in the file: 4 here is written as "visible=2".
        bd->Camp[4].visible = 4;
        CAMP_BD_XP &codi = bd->Camp[3];
        // The field is marked as joined and the count matches the array of one element allocated
        // below. The golden text has no "visible" key for CODI: the join list is what tells the
        // reader.
        codi.visible = CAMP_DBF_LINK_REL4;
        codi.NTaulesAssociades = 1;
        // The joined table gets no alias here, so the writer makes one from its position, the
        // section and the field: "1_TAULA_PRINCIPAL_CODI". It names both the list entry and the
        // new section.
        codi.TaulaAssociada = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
        HandleDBF(codi.TaulaAssociada, Nom("TIPUS.dbf"), RELACIO_N_1_DICC);
        // Column 0 of TIPUS.dbf is what the writer turns into "AssociatRel=CODI".
        BD(codi.TaulaAssociada)->CampRelacional = 0;
        strcpy(BD(codi.TaulaAssociada)->Camp[1].descripcio[0], "Tipus");
    }
};

// Goes round in full: handle to text, text against the golden copy and an outside reader, then
// text to a second handle compared with the first. A change in the order of sections or keys
// breaks the golden text even if the file still reads back well.
TEST_F(TaulaRelEscripturaTest, LayerTableMatchesGoldenTextAndReadsBackEqual)
{
    TAULA_BD t;
    CapaRius(&t);
    std::string rel = Nom("RIUSA.rel");
    // The file starts with a section of its own, so that there is something in front of [VERSIO]
    // to move. [METADADES] must survive with its key; the comment line above it is not in the
    // expected text.
    Escriu("RIUSA.rel", "; layer written by hand\n[METADADES]\nFileIdentifier=RIUSA\n");
    // The two writers report success differently: this one returns 1 and MouVersioAlPrincipiREL
    // returns 0.
    ASSERT_EQ(1, EscriuSeccioTaulaREL("TAULA_PRINCIPAL", &t, rel.c_str(), nullptr, 8));
    Bolca(rel);
    ASSERT_EQ(0, MouVersioAlPrincipiREL(rel.c_str()));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    // [VERSIO] goes first: what stood before it (here [METADADES] and the table section) moves to
    // the end. A numeric field keeps "?" units, shown or not as its byte says; a width that no
    // longer matches its description is kept.
    const std::string esperat = "[VERSIO]\r\n"
                                "Vers=4\r\n"
                                "SubVers=3\r\n"
                                "\r\n"
                                "[TAULA_PRINCIPAL:ID_GRAFIC]\r\n"
                                "Tipus=N\r\n"
                                "Mida=10\r\n"
                                "MostrarUnitats=0\r\n"
                                "\r\n"
                                "[TAULA_PRINCIPAL:NOM]\r\n"
                                "Mida=50\r\n"
                                "-SEPARA-=Identificaci\xF3\\n\\t\\\"1\\\"\r\n"
                                "descriptor=Nom del riu\r\n"
                                "visible=0\r\n"
                                "\r\n"
                                "[TAULA_PRINCIPAL:LONG_ARC]\r\n"
                                "Tipus=N\r\n"
                                "Mida=12\r\n"
                                "Decimals=3\r\n"
                                "\r\n"
                                "[TAULA_PRINCIPAL:CODI]\r\n"
                                "Tipus=N\r\n"
                                "Mida=5\r\n"
                                "descriptor=Tipus de riu\r\n"
                                "MostrarUnitats=0\r\n"
                                "AmpleVisualitzacio=5\r\n"
                                "IndexsJoinTaula=1_TAULA_PRINCIPAL_CODI\r\n"
                                "JoinTaula_1_TAULA_PRINCIPAL_CODI=1_TAULA_PRINCIPAL_CODI\r\n"
                                "\r\n"
                                "[TAULA_1_TAULA_PRINCIPAL_CODI]\r\n"
                                "DescritaAlREL=1\r\n"
                                "NomFitxer=TIPUS.dbf\r\n"
                                "TipusRelacio=RELACIO_N_1_DICC\r\n"
                                "AssociatRel=CODI\r\n"
                                "\r\n"
                                "[TAULA_1_TAULA_PRINCIPAL_CODI:CODI]\r\n"
                                "Tipus=N\r\n"
                                "Mida=5\r\n"
                                "MostrarUnitats=0\r\n"
                                "\r\n"
                                "[TAULA_1_TAULA_PRINCIPAL_CODI:DESC]\r\n"
                                "Mida=30\r\n"
                                "descriptor=Tipus\r\n"
                                "\r\n"
                                "[TAULA_PRINCIPAL:CABAL]\r\n"
                                "Tipus=N\r\n"
                                "Mida=8\r\n"
                                "Decimals=2\r\n"
                                "visible=2\r\n"
                                "unitats=m3/s\r\n"
                                "MostrarUnitats=0\r\n"
                                "\r\n"
                                "[GEOMETRIA_I_TOPOLOGIA]\r\n"
                                "NomCampLongitudArc=LONG_ARC\r\n"
                                "\r\n"
                                "[METADADES]\r\n"
                                "FileIdentifier=RIUSA\r\n"
                                "\r\n"
                                "[TAULA_PRINCIPAL]\r\n"
                                "DescritaAlREL=1\r\n"
                                "IdGrafic=ID_GRAFIC\r\n"
                                "TipusRelacio=RELACIO_1_N_DICC\r\n"
                                "\r\n";
    // The main section has no NomFitxer because RIUSA.dbf is what a reader finds by default from
    // RIUSA.rel, whereas the joined TIPUS.dbf has to be named. Nor does LONG_ARC have units or a
    // type of its own: the geometry section at the end accounts for it.
    EXPECT_EQ(esperat, Llegeix("RIUSA.rel"));

    // An independent INI reader takes the file as it is.
    int codi = -1;
    // strict=True makes Python fail on a section or key written twice, and optionxform keeps the
    // case of the keys, which configparser would otherwise put in lower case. The file is read as
    // cp1252 because of the single byte \xF3.
    std::string sortida = Python("import configparser\n"
                                 "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
                                 "c.optionxform = str\n"
                                 "c.read(r'" +
                                     (dir / "RIUSA.rel").string() +
                                     "', encoding='cp1252')\n"
                                     "print(c['VERSIO']['Vers'], c['VERSIO']['SubVers'])\n"
                                     "print(c['TAULA_PRINCIPAL:CODI']['IndexsJoinTaula'])\n"
                                     "print(c['GEOMETRIA_I_TOPOLOGIA']['NomCampLongitudArc'])\n",
                                 &codi);
    EXPECT_EQ(0, codi) << sortida;
    EXPECT_EQ("4 3\n1_TAULA_PRINCIPAL_CODI\nLONG_ARC\n", sortida);

    TAULA_BD llegit;
    ASSERT_EQ(0, ObreTaulaDeREL(rel.c_str(), &llegit, "m", 0));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    BASE_DADES_XP *l = BD(&llegit);
    EXPECT_EQ(0u, l->IdGrafic);
    EXPECT_EQ(5, l->Camp[2].TipusCampGeoTopo);
    // The file has no units for LONG_ARC, so this "m" comes from the units passed to
    // ObreTaulaDeREL.
    EXPECT_STREQ("m", l->Camp[2].unitats);
    ASSERT_EQ(1u, l->Camp[3].NTaulesAssociades);
    EXPECT_STREQ("1_TAULA_PRINCIPAL_CODI", l->Camp[3].TaulaAssociada[0].alies);
    // The text in the file ends at \"1\", yet the handle has its final CR LF again, equal to what
    // CapaRius set.
    EXPECT_STREQ("Identificaci\xF3\r\n\t\"1\"\r\n", l->Camp[1].separador.text[0]);
    // The identifiers made while writing stay in the written handle, so both trees agree.
    EXPECT_EQ(0, ComparaTaulaBD(&t, &llegit, 8)) << (Caixes().empty() ? "" : Caixes()[0]);
    AlliberaTaulaBD(&llegit);
    AlliberaTaulaBD(&t);
}

// The block before [VERSIO] goes to the end after one line end: a last line without its own gets
// that one, and no blank line comes before the block.
TEST_F(TaulaRelEscripturaTest, TheMovedBlockFollowsOneLineEnd)
{
    // The first two cases differ only in the last line end. Without it, the one added just closes
    // "SubVers=3" and [X] follows at once; with it, the added one shows as a blank line. In the
    // third, the comment above [X] is not carried along with the section.
    const struct
    {
        const char *abans, *despres;
    } casos[] = {
        {"[X]\nk=1\n[VERSIO]\nVers=4\nSubVers=3", "[VERSIO]\nVers=4\nSubVers=3\n[X]\nk=1\n"},
        {"[X]\nk=1\n[VERSIO]\nVers=4\nSubVers=3\n", "[VERSIO]\nVers=4\nSubVers=3\n\n[X]\nk=1\n"},
        {"; fet a ma\n[X]\n[VERSIO]\nSubVers=3", "[VERSIO]\nSubVers=3\n[X]\n"},
    };
    for (const auto &c : casos)
    {
        Escriu("v.rel", c.abans);
        EXPECT_EQ(0, MouVersioAlPrincipiREL(Nom("v.rel").c_str())) << c.abans;
        // The expected texts are written with a bare \n and converted here, since the file is
        // compared byte by byte with its CR LF line ends.
        EXPECT_EQ(kxsuport::AmbCRLF(c.despres), Llegeix("v.rel")) << c.abans;
    }
    EXPECT_TRUE(Caixes().empty());
}

// Writing with the structure first removes what the file said about the table, so that fields it
// no longer has do not linger. The limit of the name matters: TAULA_PROV must not take
// TAULA_PROVINCIA with it.
TEST_F(TaulaRelEscripturaTest, DescribingTheStructurePurgesOnlyTheTableAndItsFieldSections)
{
    CreaDBF("PROV.dbf", {"-s", "NOM", "20"});
    TAULA_BD t;
    HandleDBF(&t, Nom("PROV.dbf"), RELACIO_N_N);
    // Old sections of every shape to be purged: the table, a field, a field in lower case and a
    // section below a field. The last one only shares the first letters and has to stay.
    Escriu("CAPA.rel",
           "[TAULA_PROV]\nVell=1\n[TAULA_PROV:ANTIC]\ndescriptor=x\n[taula_prov:ANTIC2]\nvisible=0\n"
           "[TAULA_PROV:ANTIC:QUALITY]\nParameter1=STB#x\n[TAULA_PROVINCIA]\nNomFitxer=PROVINCIA.dbf\n");
    std::string rel = Nom("CAPA.rel");
    ASSERT_EQ(1, EscriuSeccioTaulaREL("TAULA_PROV", &t, rel.c_str(), nullptr, 8));
    Bolca(rel);
    std::string text = Llegeix("CAPA.rel");
    EXPECT_EQ(std::string::npos, text.find("Vell=")) << text;
    // One search covers the three field sections, as ANTIC is also the start of ANTIC2.
    EXPECT_EQ(std::string::npos, text.find("ANTIC")) << text;
    EXPECT_NE(std::string::npos, text.find("[TAULA_PROVINCIA]\r\nNomFitxer=PROVINCIA.dbf")) << text;
    // NomFitxer is written here because the ".rel" is called CAPA and the table PROV.
    EXPECT_NE(std::string::npos, text.find("[TAULA_PROV]\r\nDescritaAlREL=1\r\nNomFitxer=PROV.dbf")) << text;

    // Without the structure flag the key goes and nothing else is purged.
    ASSERT_EQ(1, EscriuSeccioTaulaREL("TAULA_PROV", &t, rel.c_str(), nullptr, 0));
    Bolca(rel);
    text = Llegeix("CAPA.rel");
    EXPECT_EQ(std::string::npos, text.find("DescritaAlREL")) << text;
    EXPECT_NE(std::string::npos, text.find("[TAULA_PROV:NOM]\r\nMida=20")) << text;
    AlliberaTaulaBD(&t);
}

// The field in memory has no joins but the file still lists one, and its sections form a ring:
// CODI leads to A, A:X to B, and B:Y back to A. Removal has to follow the chain to the end and
// also stop when it meets A again.
TEST_F(TaulaRelEscripturaTest, AnEmptyJoinListRemovesTheOldJoinSectionsEvenWhenTheyLoop)
{
    CreaDBF("RIUS.dbf", {"-n", "CODI", "5", "0"});
    TAULA_BD t;
    HandleDBF(&t, Nom("RIUS.dbf"), RELACIO_1_N_DICC);
    Escriu("RIUS.rel", "[TAULA_PRINCIPAL:CODI]\nIndexsJoinTaula=1\nJoinTaula_1=A\n"
                       "[TAULA_A]\nNomFitxer=A.dbf\n[TAULA_A:X]\nIndexsJoinTaula=1\nJoinTaula_1=B\n"
                       "[TAULA_B]\nNomFitxer=B.dbf\n[TAULA_B:Y]\nIndexsJoinTaula=1\nJoinTaula_1=A\n"
                       "[TAULA_AB]\nNomFitxer=AB.dbf\n");
    std::string rel = Nom("RIUS.rel");
    ASSERT_EQ(
        1, EscriuDescripcioCampsREL("TAULA_PRINCIPAL:CODI", &BD(&t)->Camp[0], &t, rel.c_str(), nullptr, 0));
    Bolca(rel);
    std::string text = Llegeix("RIUS.rel");
    // The closing bracket is part of what is searched for: "[TAULA_A" alone would also match
    // [TAULA_AB], which no list names and which must remain.
    for (const char *fora :
         {"[TAULA_A]", "[TAULA_A:X]", "[TAULA_B]", "[TAULA_B:Y]", "JoinTaula", "IndexsJoinTaula"})
        EXPECT_EQ(std::string::npos, text.find(fora)) << fora << "\n" << text;
    EXPECT_NE(std::string::npos, text.find("[TAULA_AB]")) << text;
    EXPECT_TRUE(Caixes().empty());
    AlliberaTaulaBD(&t);
}

// Values equal to the default are left out of the file: a character type, zero decimals, a visible
// field. Only what differs is written, so for NOM the width is there and the other three keys are
// absent.
TEST_F(TaulaRelEscripturaTest, FieldKeysFollowTheFieldTable)
{
    CreaDBF("T.dbf", {"-s", "NOM", "50", "-n", "N10", "10", "0", "-s", "WEB", "40"});
    TAULA_BD t;
    HandleDBF(&t, Nom("T.dbf"), RELACIO_N_N);
    BASE_DADES_XP *bd = BD(&t);
    bd->Camp[1].visible = 4;
    bd->Camp[2].TractamentVariable = 2;
    // WEB is declared at once ordinal and a hyperlink described by field 0, two settings that the
    // writer does not accept together without asking.
    bd->Camp[2].EsLink = 1;
    bd->Camp[2].CampDescripcioLink = 0;
    std::string rel = Nom("T.rel");
    Toca("T.rel");
    // Queued before writing, because the question about WEB comes up inside EscriuSeccioTaulaREL.
    KxGravadoraResposta(IDNO);
    ASSERT_EQ(1, EscriuSeccioTaulaREL("TAULA_T", &t, rel.c_str(), nullptr, 8));
    Bolca(rel);
    struct CAS
    {
        const char *seccio;
        const char *clau;
        const char *valor; // null: absent
    } casos[] = {
        {"TAULA_T:NOM", "Mida", "50"},
        {"TAULA_T:NOM", "Tipus", nullptr},
        {"TAULA_T:NOM", "Decimals", nullptr},
        {"TAULA_T:NOM", "visible", nullptr},
        {"TAULA_T:N10", "Tipus", "N"},
        {"TAULA_T:N10", "Mida", "10"},
        {"TAULA_T:N10", "Decimals", nullptr},
        {"TAULA_T:N10", "visible", "2"},
        {"TAULA_T:WEB", "TractamentVariable", "Ordinal"},
        {"TAULA_T:WEB", "EsHipervincle", nullptr},
        {"TAULA_T:WEB", "CampDescHipervincle", nullptr},
    };
    for (const CAS &c : casos)
    {
        char valor[64];
        LlegeixCadenaINI(c.seccio, c.clau, VALOR_CLAU_ABSENT_INI, valor, sizeof valor, rel.c_str());
        // A missing key gives back the marker passed as default, so a null in the table is
        // compared with that marker. This tells an absent key from one that is present with
        // another value.
        EXPECT_EQ(std::string(c.valor ? c.valor : VALOR_CLAU_ABSENT_INI), valor) << c.seccio << " " << c.clau;
    }
    // The ordinal field declared a hyperlink was asked about once; No cleared the flag.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(msg_general::T_Ordinal))) << Caixes()[0];
    // The answer changes the caller's handle and not just the file, which is also why the two
    // hyperlink keys are absent above.
    EXPECT_EQ(0u, bd->Camp[2].EsLink);
    AlliberaTaulaBD(&t);
}

TEST_F(TaulaRelEscripturaTest, AHandleThatLeadsBackToItsOwnDescriptionIsWrittenOnce)
{
    CreaDBF("DICC.dbf", {"-n", "CODI", "5", "0"});
    TAULA_BD t;
    HandleDBF(&t, Nom("DICC.dbf"), RELACIO_N_N);
    // A joined table described in the very file being written as its main table.
    t.NomRel = strdup(Nom("DICC.rel").c_str());
    // Both the table and the one joined to its only field say that they are described in DICC.rel,
    // the file about to be written, so following the join would lead to the same description
    // again.
    CAMP_BD_XP &codi = BD(&t)->Camp[0];
    codi.visible = CAMP_DBF_LINK_REL4;
    codi.NTaulesAssociades = 1;
    codi.TaulaAssociada = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
    HandleDBF(codi.TaulaAssociada, Nom("DICC.dbf"), RELACIO_N_N);
    codi.TaulaAssociada->NomRel = strdup(Nom("DICC.rel").c_str());
    std::string rel = Nom("DICC.rel");
    // Here 0 is the failure, against the 1 of a finished write, and the box names the ".rel"
    // concerned. The handle is still whole afterwards and is freed in the usual way.
    EXPECT_EQ(0, EscriuSeccioTaulaREL("TAULA_PRINCIPAL", &t, rel.c_str(), nullptr, 8));
    EXPECT_TRUE(CaixaAmb(FormataMissatge(msg_general::FormatIncorrecte_s, rel.c_str())));
    AlliberaTaulaBD(&t);
}
} // namespace
} // namespace kxrel
