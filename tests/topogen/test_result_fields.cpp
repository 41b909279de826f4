// Result field definitions of an attribute transfer: merged definitions, suffix letters in
// descriptions and unique names with a letter.
#include "topogen_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/table_handle_types.h"
#include "odbc/associated_tables.h"
#include "topogen/result_fields.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kxtopogen
{
namespace
{
// Checks, on field arrays held in memory, how two field definitions merge, how descriptions and
// names take a letter, and how a donor field is appended to a result table. Camp makes the
// records, a vector owns them, and a zeroed BASE_DADES_XP only points at that storage. The tests
// that append therefore give the vector one element more than ncamps says, call the function on
// the table, and read the outcome back through the vector.
class CampsResultatTest : public GeneracioTest
{
  protected:
    // Everything not given stays zero, so the other description slots are empty strings. The
    // copies are unbounded: nom and desc must fit their arrays.
    static CAMP_BD_XP Camp(const char *nom, char tipus, uint32_t amplada, uint8_t decimals, const char *desc = "",
                           uint8_t visible = 1)
    {
        CAMP_BD_XP c{};
        strcpy(c.NomCamp, nom);
        c.TipusCamp = tipus;
        c.BytesPerCamp = amplada;
        c.decimals = decimals;
        strcpy(c.descripcio[0], desc);
        c.visible = visible;
        return c;
    }
};

TEST_F(CampsResultatTest, MergedDefinitionsHoldTheValuesOfBoth)
{
    struct Cas
    {
        // a receives the merge, so the expected values are those of a after the call. In the first
        // row the width goes from 6 to 8 and then gains 3 - 1 = 2, giving 10. A narrower b with
        // fewer decimals changes nothing. With mixed types the larger width wins, whichever side
        // has it, and the decimals drop to 0.
        CAMP_BD_XP a, b;
        char tipus;
        uint32_t amplada;
        uint8_t decimals;
    } casos[] = {
        {Camp("V", 'N', 6, 1), Camp("V", 'N', 8, 3), 'N', 10, 3}, // wider, then two more decimals
        {Camp("V", 'N', 6, 2), Camp("V", 'N', 4, 0), 'N', 6, 2},
        {Camp("V", 'N', 6, 2), Camp("V", 'C', 4, 0), 'C', 6, 0},  // other types: text
        {Camp("V", 'C', 3, 0), Camp("V", 'N', 8, 2), 'C', 8, 0},
    };
    for (Cas &c : casos)
    {
        EXPECT_EQ(0, FusionaDefinicioCamp(&c.a, &c.b));
        EXPECT_EQ(c.tipus, c.a.TipusCamp);
        EXPECT_EQ(c.amplada, c.a.BytesPerCamp);
        EXPECT_EQ(c.decimals, c.a.decimals);
    }
    CAMP_BD_XP a = Camp("V", 'C', 3, 0, "receptor", 0), b = Camp("V", 'C', 3, 0, "donant", 1), buit = Camp("V", 'C', 3, 0, "", 0);
    // The empty definition has to be merged first: it shows that an empty description does not
    // erase the one present, and that two hidden fields stay hidden. The merge with b then
    // replaces the text and makes the field visible.
    FusionaDefinicioCamp(&a, &buit);
    EXPECT_STREQ("receptor", a.descripcio[0]);
    EXPECT_EQ(0, a.visible);
    FusionaDefinicioCamp(&a, &b);
    EXPECT_STREQ("donant", a.descripcio[0]);
    EXPECT_EQ(1, a.visible);
}

TEST_F(CampsResultatTest, DescriptionTakesTheLetterWhileItFits)
{
    CAMP_BD_XP c = Camp("V", 'C', 3, 0, "Riu");
    AfegeixSufixDescripcio(&c, 'B');
    EXPECT_STREQ("Riu (B)", c.descripcio[0]);
    EXPECT_STREQ("", c.descripcio[1]);
    // A zero letter means no suffix: the text stays as it is, without empty brackets.
    AfegeixSufixDescripcio(&c, 0);
    EXPECT_STREQ("Riu (B)", c.descripcio[0]);

    // The suffix takes four characters, so 355 becomes 359. A second one would need 363, and the
    // description is then left at its length rather than cut.
    std::string llarga(355, 'x');
    strcpy(c.descripcio[0], llarga.c_str());
    AfegeixSufixDescripcio(&c, 'A');
    EXPECT_EQ(llarga + " (A)", c.descripcio[0]); // 359 characters
    AfegeixSufixDescripcio(&c, 'A');
    EXPECT_EQ(359u, strlen(c.descripcio[0]));
}

TEST_F(CampsResultatTest, UniqueNamesWithALetter)
{
    // The lower-case entries are there to collide: nom_b blocks NOM_B, and z000_b blocks the first
    // numbered name, which is why the third case ends at Z001_B.
    std::vector<CAMP_BD_XP> camps = {Camp("NOM_A", 'C', 3, 0), Camp("nom_b", 'C', 3, 0), Camp("z000_b", 'C', 3, 0),
                                     Camp("ALT_A", 'C', 3, 0)};
    BASE_DADES_XP taula{};
    taula.Camp = camps.data();
    taula.ncamps = (uint32_t)camps.size();
    struct Cas
    {
        const char *nom;
        char sufix, lletra;
        const char *resultat;
    } casos[] = {
        {"NOM_X", 'B', 'X', "NOM_X"},   // free already
        {"NOM_A", 'B', 'C', "NOM_C"},   // B taken without regard to case: C
        {"NOM_A", 'C', 'A', "Z001_B"},  // another letter: numbered names with the letter before it
        {"ALT_A", 'B', 'B', "ALT_B"},
    };
    for (const Cas &c : casos)
    {
        // The name is rewritten in place, so each case works on a writable copy of its literal.
        char nom[MIDA_NOM_CAMP_DBF];
        strcpy(nom, c.nom);
        // The returned letter need not be the one the new name ends in: NOM_A with 'C' becomes
        // Z001_B, yet 'A' is returned.
        EXPECT_EQ(c.lletra, FesUnicNomCampAmbLletra(&taula, nom, c.sufix)) << c.nom;
        EXPECT_STREQ(c.resultat, nom) << c.nom;
    }
}

TEST_F(CampsResultatTest, DonorFieldAppendedUnderTheNextSuffix)
{
    std::vector<CAMP_BD_XP> donants = {Camp("ID_GRAFIC", 'N', 5, 0), Camp("NOM", 'C', 6, 0, "Nom")};
    BASE_DADES_XP donant{};
    donant.Camp = donants.data();
    donant.ncamps = 2;

    struct Cas
    {
        // In the first row field 1, NOM_A, is followed by NOM_B, and its own description gains a
        // second letter. In the second nom_b occupies that name, so a numbered one with the same
        // letter is used. The third differs from the first only in the lower case of nom_a, and
        // that is enough for a result of 0 with nothing appended or changed.
        std::vector<CAMP_BD_XP> camps;
        uint32_t k;
        int resultat;
        const char *nom;           // of the appended field
        const char *descripcio_k;  // of field k afterwards
    } casos[] = {
        {{Camp("ID_GRAFIC", 'N', 5, 0), Camp("NOM_A", 'C', 6, 0, "Nom (A)")}, 1, 1, "NOM_B", "Nom (A) (B)"},
        {{Camp("ID_GRAFIC", 'N', 5, 0), Camp("NOM_A", 'C', 6, 0, "Nom (A)"), Camp("nom_b", 'C', 2, 0)},
         1, 1, "Z  1_B", "Nom (A) (B)"},
        {{Camp("ID_GRAFIC", 'N', 5, 0), Camp("nom_a", 'C', 6, 0, "Nom (A)")}, 1, 0, nullptr, "Nom (A)"},
    };
    for (Cas &c : casos)
    {
        size_t n = c.camps.size();
        // Resizing can move the elements, so it has to come before Camp takes the pointer. The new
        // element is the room the append writes to; ncamps stays at n so that it does not yet
        // count as a field.
        c.camps.resize(n + 1);
        BASE_DADES_XP resultat{};
        resultat.Camp = c.camps.data();
        resultat.ncamps = (uint32_t)n;
        EXPECT_EQ(c.resultat, AfegeixCampSufixSeguent(&resultat, c.k, &donant, 1, 'B'));
        EXPECT_STREQ(c.descripcio_k, c.camps[c.k].descripcio[0]);
        // A null name marks the case without an append; there is no new field to look at.
        if (!c.nom)
        {
            EXPECT_EQ(n, resultat.ncamps);
            continue;
        }
        ASSERT_EQ(n + 1, resultat.ncamps);
        EXPECT_STREQ(c.nom, c.camps[n].NomCamp);
        // The copy starts from the donor's plain "Nom" and gets one letter, unlike field k, which
        // already carried "(A)".
        EXPECT_STREQ("Nom (B)", c.camps[n].descripcio[0]);
        EXPECT_EQ(6u, c.camps[n].BytesPerCamp);
    }
}

TEST_F(CampsResultatTest, HomonymousFieldsKeptApartWithTheirLetters)
{
    std::vector<CAMP_BD_XP> donants = {Camp("ID_GRAFIC", 'N', 5, 0, "Id"), Camp("NOM", 'C', 6, 0, "Nom donant")};
    BASE_DADES_XP donant{};
    donant.Camp = donants.data();
    donant.ncamps = 2;
    struct Cas
    {
        std::vector<CAMP_BD_XP> camps;
        uint32_t k, j;
        char sufix;
        // The letter passed is the one for the copy, and field k takes the one before it: 'B'
        // gives NOM_A and NOM_B. The descriptions follow the letters finally used, not those asked
        // for, as the second row shows with B and C.
        const char *nom_k, *desc_k, *nom_copia, *desc_copia;
    } casos[] = {
        {{Camp("ID_GRAFIC", 'N', 5, 0), Camp("NOM", 'C', 4, 0, "Nom")}, 1, 1, 'B', "NOM_A", "Nom (A)", "NOM_B",
         "Nom donant (B)"},
        // The next letter is free for neither: each takes the one after.
        {{Camp("ID_GRAFIC", 'N', 5, 0), Camp("NOM", 'C', 4, 0, "Nom"), Camp("nom_a", 'C', 2, 0)}, 1, 1, 'B',
         "NOM_B", "Nom (B)", "NOM_C", "Nom donant (C)"},
        // Names past 10 characters keep their last 10.
        {{Camp("ID_GRAFIC", 'N', 5, 0, "Id")}, 0, 0, 'B', "D_GRAFIC_A", "Id (A)", "D_GRAFIC_B", "Id (B)"},
        // Other letters than 'B' go to the numbered names at once.
        {{Camp("ID_GRAFIC", 'N', 5, 0), Camp("NOM", 'C', 4, 0, "Nom"), Camp("NOM_B", 'C', 2, 0)}, 1, 1, 'C',
         "Z000_B", "Nom (B)", "Z000_C", "Nom donant (C)"},
    };
    for (Cas &c : casos)
    {
        size_t n = c.camps.size();
        c.camps.resize(n + 1);
        BASE_DADES_XP resultat{};
        resultat.Camp = c.camps.data();
        resultat.ncamps = (uint32_t)n;
        EXPECT_EQ(1, DesdoblaCampsHomonims(&resultat, c.k, &donant, c.j, c.sufix)) << c.nom_k;
        ASSERT_EQ(n + 1, resultat.ncamps);
        EXPECT_STREQ(c.nom_k, c.camps[c.k].NomCamp);
        EXPECT_STREQ(c.desc_k, c.camps[c.k].descripcio[0]);
        EXPECT_STREQ(c.nom_copia, c.camps[n].NomCamp);
        EXPECT_STREQ(c.desc_copia, c.camps[n].descripcio[0]);
        // Type and width come from the donor: in the first row the result's NOM is 4 wide and the
        // copy 6.
        EXPECT_EQ(donants[c.j].BytesPerCamp, c.camps[n].BytesPerCamp);
        EXPECT_EQ(donants[c.j].TipusCamp, c.camps[n].TipusCamp);
    }
    // All the cases share this donor, so a rename left in it would also spoil the rows that
    // follow.
    EXPECT_STREQ("NOM", donants[1].NomCamp); // the donor keeps its name
}

TEST_F(CampsResultatTest, AppendedCopyTakesAliasesTheResultDoesNotUse)
{
    auto associa = [](CAMP_BD_XP *camp, const char *alies)
    {
        TAULA_BD t{};
        t.tipus = TAULA_BD_DBF;
        t.alies = strdup(alies);
        // A failed ASSERT leaves only the lambda; the test itself goes on, and the count of
        // associated tables checked below would then differ.
        ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&t, 0, camp, nullptr, nullptr));
    };
    std::vector<CAMP_BD_XP> donants = {Camp("ID_GRAFIC", 'N', 5, 0), Camp("CODI", 'C', 6, 0)};
    associa(&donants[1], "RIUS");
    associa(&donants[1], "RIUS_2");
    associa(&donants[1], "LLACS");
    BASE_DADES_XP donant{};
    donant.Camp = donants.data();
    donant.ncamps = 2;

    std::vector<CAMP_BD_XP> camps = {Camp("ID_GRAFIC", 'N', 5, 0), Camp("CODI", 'C', 6, 0), Camp("X", 'C', 1, 0)};
    associa(&camps[1], "RIUS");
    associa(&camps[2], "RIUS_2");
    // The fourth element is room for the copy and is added before Camp takes the vector's address.
    camps.resize(4);
    BASE_DADES_XP resultat{};
    resultat.Camp = camps.data();
    resultat.ncamps = 3;
    ASSERT_EQ(1, DesdoblaCampsHomonims(&resultat, 1, &donant, 1, 'B'));
    ASSERT_EQ(4u, resultat.ncamps);
    ASSERT_EQ(3u, camps[3].NTaulesAssociades);
    // Unique in the result and among the copy's own tables; a free alias stays.
    EXPECT_STREQ("RIUS_3", camps[3].TaulaAssociada[0].alies);
    // The number is added to the whole alias instead of raising the one it ends in: RIUS_2 is used
    // by field X and becomes RIUS_2_2. The first table went from RIUS past RIUS_2 to RIUS_3.
    EXPECT_STREQ("RIUS_2_2", camps[3].TaulaAssociada[1].alies);
    EXPECT_STREQ("LLACS", camps[3].TaulaAssociada[2].alies);
    // Only the copy is renamed; the donor keeps its aliases.
    EXPECT_STREQ("RIUS", donants[1].TaulaAssociada[0].alies);
    for (CAMP_BD_XP &c : camps)
        AlliberaCampBDXP(&c);
    // The copy was released with camps and its source is released here, so the two must not share
    // memory for their associated tables.
    for (CAMP_BD_XP &c : donants)
        AlliberaCampBDXP(&c);
}
} // namespace
} // namespace kxtopogen
