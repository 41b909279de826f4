// Building, copying, comparing and releasing table and field descriptors.
#include "dbf_fixture.h"

#include "general/memory_blocks.h"
#include "general/strings.h"
#include "win32/global_memory.h"
#include "messages/general.h"

#include <cstring>

using namespace kxdbf;

namespace
{
class DbfDescriptorsTest : public DbfTest
{
};

// A REL1 link field with an associated table block of its own, as the associated-table reader
// leaves it (path, two associated fields in a global block, a text index).
void FesLinkREL1(CAMP_BD_XP *c)
{
    c->visible = CAMP_DBF_LINK_REL1;
    TAULA_ASSOCIADA_REL1 &t = c->TaulaAssociadaREL1;
    t.NomFitxer = strdup("assoc.dbf");
    t.CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    t.ncamps = 2;
    // Only the locked address is kept, so whoever releases the block must get the handle back from
    // it. GHND also zeroes the memory.
    HGLOBAL h = GlobalAlloc(GHND, 2 * sizeof(CAMP_BD_XP));
    t.Camp = static_cast<CAMP_BD_XP *>(GlobalLock(h));
    for (uint32_t i = 0; i < 2; i++)
        InicialitzaCampBDXP(&t.Camp[i]);
    t.Camp[1].separador.text[0] = strdup("--");
    HGLOBAL he = GlobalAlloc(GHND, 2 * sizeof(ENTRADA_INDEX_RELACIONAL_TEXT));
    auto *e = static_cast<ENTRADA_INDEX_RELACIONAL_TEXT *>(GlobalLock(he));
    // Both index texts share one 8-byte block, the second starting 4 bytes in. Only e[0].valor is
    // the start of an allocation; releasing e[1].valor as well would be an error.
    HGLOBAL hv = GlobalAlloc(GHND, 8);
    e[0].valor = static_cast<char *>(GlobalLock(hv));
    e[1].valor = e[0].valor + 4;
    t.IndexRelacional = e;
}
} // namespace

TEST_F(DbfDescriptorsTest, NewTables)
{
    BASE_DADES_XP *bd = CreaBDXP(0);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(nullptr, bd->Camp);
    EXPECT_EQ(0u, bd->IdGrafic);
    EXPECT_EQ(0u, bd->CampRelacional);
    EXPECT_EQ(VERSIO_DBF_CLASSICA, bd->versio);
    EXPECT_STREQ("a+b", bd->ModeLectura);
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, bd->IdEntitat);
    AlliberaBDXP(bd);

    // 255 fields still fit the classic version and 256 need the extended one. Names count from 1
    // while the array counts from 0, so Camp[255] is CAMP00256.
    bd = CreaBDXP(256);
    EXPECT_EQ(VERSIO_DBF_ESTESA, bd->versio);
    EXPECT_STREQ("CAMP00001", bd->Camp[0].NomCamp);
    EXPECT_STREQ("CAMP00256", bd->Camp[255].NomCamp);
    EXPECT_EQ(50u, bd->Camp[10].BytesPerCamp);
    EXPECT_EQ('C', bd->Camp[10].TipusCamp);
    EXPECT_EQ(-1, bd->Camp[10].CampDescripcioLink);
    EXPECT_EQ(1, bd->Camp[10].simbolitzable);
    // IdGrafic equals the number of fields, one past the last index, so it points at no field of
    // the table.
    EXPECT_EQ(256u, bd->IdGrafic);
    AlliberaBDXP(bd);
    bd = CreaBDXP(255);
    EXPECT_EQ(VERSIO_DBF_CLASSICA, bd->versio);
    AlliberaBDXP(bd);
}

TEST_F(DbfDescriptorsTest, AssigningFields)
{
    CAMP_BD_XP c;
    InicialitzaCampBDXP(&c);
    ASSERT_EQ(1, AssignaCampBDXP(&c, "VELL", "desc", 'N', 5, 1, 1));
    // A name of 129 characters is refused before anything is written: name, description and type
    // all keep the values of the previous assignment.
    EXPECT_EQ(0, AssignaCampBDXP(&c, std::string(129, 'A').c_str(), "altra", 'C', 9, 0, 0));
    EXPECT_STREQ("VELL", c.NomCamp);
    EXPECT_STREQ("desc", c.descripcio[0]);
    EXPECT_EQ('N', c.TipusCamp);
    ASSERT_EQ(1, AssignaCampBDXP(&c, "Poblaci\xF3 total", nullptr, 'C', 30, 0, 1));
    EXPECT_STREQ("Poblaci\xF3 total", c.NomCamp);
    // The classic name is the long one in capitals, with the accented letter and the space turned
    // into underscores, cut at 10 characters: 7 letters, two underscores and the T of "total".
    EXPECT_STREQ("POBLACI__T", c.NomCampClassic);
    EXPECT_EQ(14, c.reserved_2[RESERVAT2_LONGITUD_NOM_LLARG]);
    // A null description empties the earlier "desc" instead of keeping it.
    EXPECT_STREQ("", c.descripcio[0]);
    EXPECT_EQ(30u, c.BytesPerCamp);
    AlliberaCampBDXP(&c);
}

TEST_F(DbfDescriptorsTest, ComparingTables)
{
    BASE_DADES_XP *a = CreaTaula({{"A", 'C', 3, 0}, {"B", 'N', 4, 1}});
    BASE_DADES_XP *b = CreaTaula({{"A", 'C', 3, 0}, {"B", 'N', 4, 1}});
    EXPECT_EQ(0, ComparaBDXP(a, b, COMPARA_BDXP_INFORMA));
    // Neither the open file nor the relational index counts.
    a->pf = reinterpret_cast<FILE *>(0x10);
    // These addresses are made up, so the comparison must not follow them. They are set back to
    // null below before AlliberaBDXP could take them for a real file and index.
    a->IndexRelacional = reinterpret_cast<void *>(0x20);
    EXPECT_EQ(0, ComparaBDXP(a, b, 0));
    a->pf = nullptr;
    a->IndexRelacional = nullptr;
    EXPECT_TRUE(Caixes().empty());

    // One differing field gives two boxes, first the detail from the field comparison and then the
    // table's summary. The (1) is the field's index from 0, and the blank lines are the two empty
    // file names.
    b->Camp[1].decimals = 2;
    EXPECT_EQ(1, ComparaBDXP(a, b, COMPARA_BDXP_INFORMA));
    std::vector<std::string> c = Caixes();
    ASSERT_EQ(2u, c.size());
    EXPECT_EQ("Different decimal figures", c[0]);
    EXPECT_EQ("Comparing\n\t\nand\n\t\n\n-> Different field (1).\n\nCheck the corresponding REL.", c[1]);
    // The lax structure comparison overlooks the 1 against 2 decimals; the strict one on the next
    // line does not.
    EXPECT_EQ(0, ComparaBDXP(a, b, COMPARA_BDXP_ESTRUCTURA_LAXA));
    EXPECT_EQ(1, ComparaBDXP(a, b, COMPARA_BDXP_ESTRUCTURA));
    b->Camp[1].decimals = 1;

    // Earlier boxes are dropped and the decimals are equal again, so the single box that follows
    // can only come from the file names.
    KxGravadoraBuida();
    CopiaCadenaLimitada(a->NomFitxer, "C:\\dades\\rius.dbf", MIDA_CAMI);
    CopiaCadenaLimitada(b->NomFitxer, "C:\\dades\\llacs.dbf", MIDA_CAMI);
    EXPECT_EQ(1, ComparaBDXP(a, b, COMPARA_BDXP_INFORMA));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Comparing\n\tC:\\dades\\rius.dbf\nand\n\tC:\\dades\\llacs.dbf\n\n-> Different file "
              "names.\n\nCheck DBF or "
              "the corresponding REL.",
              Caixes()[0]);
    EXPECT_EQ(1, ComparaBDXP(a, nullptr, 0));
    EXPECT_EQ(0, ComparaBDXP(nullptr, nullptr, 0));
    AlliberaBDXP(a);
    AlliberaBDXP(b);
}

TEST_F(DbfDescriptorsTest, SiblingTablesCompareEqualAtOnce)
{
    BASE_DADES_XP *a = CreaTaula({{"A", 'C', 3, 0}});
    // The two tables differ in number, names and types of fields, so a result of 0 can only come
    // from their file names.
    BASE_DADES_XP *b = CreaTaula({{"ALTRE", 'N', 3, 0}, {"B", 'C', 1, 0}});
    struct Cas
    {
        // Names match when the part before the last letter is equal ignoring case and that letter
        // is a capital A in one and a capital N in the other. The extension may differ or be
        // absent. An A and P pair, small kind letters, or nothing before the letter fall back to
        // the full comparison, which gives 1.
        const char *x, *y;
        int resultat;
    } casos[] = {{"C:\\d\\RIUSA.dbf", "C:\\d\\rIusN.dbf", 0},
                 {"C:\\d\\RIUSN.rel", "C:\\d\\riusA", 0},
                 {"C:\\d\\RIUSA.dbf", "C:\\d\\RIUSP.dbf", 1},
                 {"C:\\d\\RIUSa.dbf", "C:\\d\\RIUSn.dbf", 1},
                 {"A.dbf", "N.dbf", 1}};
    for (const Cas &c : casos)
    {
        CopiaCadenaLimitada(a->NomFitxer, c.x, MIDA_CAMI);
        CopiaCadenaLimitada(b->NomFitxer, c.y, MIDA_CAMI);
        EXPECT_EQ(c.resultat, ComparaBDXP(a, b, 0)) << c.x << " " << c.y;
    }
    AlliberaBDXP(a);
    AlliberaBDXP(b);
}

TEST_F(DbfDescriptorsTest, CopiesOwnTheirSeparators)
{
    BASE_DADES_XP *a = CreaTaula({{"A", 'C', 3, 0}, {"B", 'N', 4, 1}});
    a->Camp[1].separador.text[2] = strdup("sep");
    BASE_DADES_XP *b = CreaBDXPBuida(0);
    ASSERT_EQ(0, CopiaBDXP(b, a));
    ASSERT_NE(a->Camp, b->Camp);
    ASSERT_NE(nullptr, b->Camp[1].separador.text[2]);
    EXPECT_NE(a->Camp[1].separador.text[2], b->Camp[1].separador.text[2]);
    // The separators lie at different addresses yet compare equal, so it is their text that
    // counts.
    EXPECT_EQ(0, ComparaBDXP(a, b, COMPARA_BDXP_INFORMA));
    // The copy's separator can be freed and replaced without touching the original. Were it
    // shared, the comparison below would read freed memory and the two releases would free it
    // twice.
    free(b->Camp[1].separador.text[2]);
    b->Camp[1].separador.text[2] = strdup("alt");
    EXPECT_EQ(1, ComparaCampBDXP(&a->Camp[1], &b->Camp[1], 0));
    AlliberaBDXP(a);
    AlliberaBDXP(b);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfDescriptorsTest, ACopiedREL1LinkNeverSharesItsAssociatedTable)
{
    BASE_DADES_XP *a = CreaTaula({{"CODI", 'C', 4, 0}, {"B", 'N', 4, 1}});
    FesLinkREL1(&a->Camp[0]);
    BASE_DADES_XP *b = CreaBDXPBuida(0);
    ASSERT_EQ(0, CopiaBDXP(b, a));
    // The copy still reports success, but it tells the user that the link was left out.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Encara_no_implementat) + " -> Link REL1", Caixes()[0]);
    const TAULA_ASSOCIADA_REL1 &t = b->Camp[0].TaulaAssociadaREL1;
    EXPECT_EQ(nullptr, t.NomFitxer);
    EXPECT_EQ(nullptr, t.Camp);
    EXPECT_EQ(nullptr, t.IndexRelacional);
    // The field becomes an ordinary visible one, in keeping with its emptied link block; only the
    // original still owns the associated table.
    EXPECT_EQ(CAMP_DBF_VISIBLE, b->Camp[0].visible);
    // Both released with everything they own: each block is freed once (the sanitizer watches).
    AlliberaBDXPAmbAssociades(b);
    AlliberaBDXPAmbAssociades(a);
}

TEST_F(DbfDescriptorsTest, EmptyingAFieldReleasesItsLinkBlock)
{
    CAMP_BD_XP c;
    InicialitzaCampBDXP(&c);
    AssignaCampBDXP(&c, "CODI", "x", 'C', 4, 0, 1);
    FesLinkREL1(&c);
    c.separador.text[0] = strdup("s");
    // The field lives on the stack, so only what it owns is released. It ends with the values of a
    // newly initialised field, such as no name and -1 as the link description.
    BuidaCampBDXP(&c);
    EXPECT_EQ(nullptr, c.TaulaAssociadaREL1.NomFitxer);
    EXPECT_EQ(nullptr, c.separador.text[0]);
    EXPECT_STREQ("", c.NomCamp);
    EXPECT_EQ(CAMP_DBF_VISIBLE, c.visible);
    EXPECT_EQ(-1, c.CampDescripcioLink);
}

TEST_F(DbfDescriptorsTest, GeoTopoSearch)
{
    BASE_DADES_XP *bd = CreaTaula({{"A", 'C', 3, 0}, {"B", 'N', 4, 1}});
    bd->Camp[1].TipusCampGeoTopo = 13;
    EXPECT_EQ(1u, CercaCampTipusGeoTopoBDXP(bd, 13));
    // Index 0 is a valid field, so a failed search answers with MAX_TIPUS_NUMERADOR_CAMP_DBF
    // instead.
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, CercaCampTipusGeoTopoBDXP(bd, 2));
    AlliberaBDXP(bd);
}
