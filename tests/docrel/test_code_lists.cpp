/*
 * Checks the ISO code tables and the lookups over them in three directions: code to row, row to
 * code and name to row. The first two tests compare lookup results with fixed rows and codes,
 * including the fallback for a value that is not in the list. The last test walks LLISTES, so a
 * table takes part in the uniqueness and text checks by having a line there. Texts are fetched
 * through TextIdioma by message number and language. Row numbers are written out as literals, so
 * reordering a table means changing the expectations here.
 */
#include "helpers/rel_fixture.h"

#include "docrel/iso_code_lists.h"
#include "general/messages.h"

#include <set>

using namespace kxrel;

namespace
{
class LlistesCodis : public RelTest
{
};

// One table to walk: taula points to the table's own rows and n is how many may be read. The label
// nom only serves to say which list failed.
struct LLISTA
{
    const char *nom;
    const ENTRADA_CODI_ISO *taula;
    uint32_t n;
};

// A list added to the library needs a line here, or its codes and texts go unchecked by the last
// test.
const LLISTA LLISTES[] = {
    {"online function", FUNCIO_EN_LINIA_ISO, N_FUNCIO_EN_LINIA_ISO},
    {"presentation form", FORMA_PRESENTACIO_ISO, N_FORMA_PRESENTACIO_ISO},
    {"role", ROL_ISO, N_ROL_ISO},
    {"evaluation method", METODE_AVALUACIO_ISO, N_METODE_AVALUACIO_ISO},
    {"association type", TIPUS_ASSOCIACIO_ISO, N_TIPUS_ASSOCIACIO_ISO},
    {"initiative type", TIPUS_INICIATIVA_ISO, N_TIPUS_INICIATIVA_ISO},
    {"classification", CLASSIFICACIO_ISO, N_CLASSIFICACIO_ISO},
    {"content kind", TIPUS_CONTINGUT_ISO, N_TIPUS_CONTINGUT_ISO},
    {"geometric object", TIPUS_OBJECTE_GEOMETRIC_ISO, N_TIPUS_OBJECTE_GEOMETRIC_ISO},
    {"keyword type", TIPUS_PARAULA_CLAU_ISO, N_TIPUS_PARAULA_CLAU_ISO},
    {"maintenance frequency", FREQUENCIA_MANTENIMENT_ISO, N_FREQUENCIA_MANTENIMENT_ISO},
    {"medium name", NOM_SUPORT_ISO, N_NOM_SUPORT_ISO},
    {"progress", PROGRES_ISO, N_PROGRES_ISO},
    {"restriction", RESTRICCIO_ISO, N_RESTRICCIO_ISO},
    {"hierarchy level", NIVELL_JERARQUIC_ISO, N_NIVELL_JERARQUIC_ISO},
    {"spatial representation", TIPUS_REPRESENTACIO_ESPACIAL_ISO, N_TIPUS_REPRESENTACIO_ESPACIAL_ISO},
    {"topic category", CATEGORIA_TEMATICA_ISO, N_CATEGORIA_TEMATICA_ISO},
    {"topology level", NIVELL_TOPOLOGIA_ISO, N_NIVELL_TOPOLOGIA_ISO},
};

// The text is copied into the returned string, so it outlives the local buffer.
std::string TextIdioma(uint16_t numero, int idioma)
{
    char text[256];
    return stbEnBuffer(text, numero, idioma);
}

TEST_F(LlistesCodis, CodesRowsAndDefaults)
{
    // Converted to unsigned, -1 is 4294967295, far outside the one-byte codes. Like 266 (256 + 10)
    // and 259 (256 + 3) below, it must give the default row, which holds only if the code is
    // compared before being cut to a byte.
    const uint32_t negatiu = static_cast<uint32_t>(-1);
    // The two directions need not be inverse. Hierarchy row 2 gives code 5, yet code 5 gives row 0
    // through the wrapper. In the content list, row 2 holds code 3 and code 2 sits in row 3, so a
    // code must not be used as a row.
    struct Cas
    {
        const char *que;
        uint8_t obtingut, esperat;
    } casos[] = {
        // Role: the unknown row is the last one; row 0 is the coordinator (the suite's code 91).
        {"role code 0", DonaIndexRol(0), 13},
        {"role code 91", DonaIndexRol(91), 0},
        {"role code 10", DonaIndexRol(10), 2},
        {"role code 5", DonaIndexRol(5), 3},
        {"role code 12 (none)", DonaIndexRol(12), 13},
        {"role code 266 (low byte 10)", DonaIndexRol(266), 13},
        {"role code -1", DonaIndexRol(negatiu), 13},
        {"role row 20", DonaCodiRol(20), 0},
        {"role row 2", DonaCodiRol(2), 10},
        {"role row 12", DonaCodiRol(12), 92},
        // Other lists fall back on row 0, and on row 0's code.
        {"maintenance row 12", DonaCodiFrequenciaManteniment(12), 12},
        {"maintenance code 0 (none)", DonaIndexFrequenciaManteniment(0), 0},
        {"maintenance code 12", DonaIndexFrequenciaManteniment(12), 0},
        {"maintenance code 5", DonaIndexFrequenciaManteniment(5), 5},
        {"hierarchy code 5", DonaIndexNivellJerarquic(5), 0},
        {"hierarchy code 6", DonaIndexNivellJerarquic(6), 1},
        {"hierarchy code 1", DonaIndexNivellJerarquic(1), 0},
        {"hierarchy code 4", DonaIndexNivellJerarquic(4), 0},
        {"hierarchy row 1", DonaCodiNivellJerarquic(1), 6},
        {"hierarchy row 2", DonaCodiNivellJerarquic(2), 5},
        {"medium row 3", DonaCodiNomSuport(3), 14},
        {"medium code 14", DonaIndexNomSuport(14), 3},
        {"medium code 3", DonaIndexNomSuport(3), 0},
        {"medium row 8", DonaCodiNomSuport(8), 0},
        {"content row 2", DonaCodiTipusContingut(2), 3},
        {"content code 2", DonaIndexTipusContingut(2), 3},
        {"content code 0", DonaIndexTipusContingut(0), 0},
        {"content code 5", DonaIndexTipusContingut(5), 1},
        {"content code 9 (none)", DonaIndexTipusContingut(9), 0},
        {"function code 1", DonaIndexFuncioEnLinia(1), 1},
        {"function code 6 (none)", DonaIndexFuncioEnLinia(6), 0},
        {"function row 6", DonaCodiFuncioEnLinia(6), 0},
        {"association code 3", DonaIndexTipusAssociacio(3), 3},
        {"association code 259", DonaIndexTipusAssociacio(259), 0},
        {"association row 5", DonaCodiTipusAssociacio(5), 5},
        {"initiative code 15", DonaIndexTipusIniciativa(15), 15},
        {"initiative code 16", DonaIndexTipusIniciativa(16), 0},
        {"initiative row 16", DonaCodiTipusIniciativa(16), 0},
        {"evaluation code 3", DonaIndexMetodeAvaluacio(3), 3},
        {"evaluation row 4", DonaCodiMetodeAvaluacio(4), 0},
        {"presentation code 14", DonaIndexFormaPresentacio(14), 14},
        {"presentation code 15", DonaIndexFormaPresentacio(15), 0},
        // Lists without a wrapper through the generic lookups, with the caller's default.
        {"keyword unknown code 12",
         CercaIndexCodiISO(12, TIPUS_PARAULA_CLAU_ISO, N_TIPUS_PARAULA_CLAU_ISO, 0), 0},
        {"progress code 1", CercaIndexCodiISO(1, PROGRES_ISO, N_PROGRES_ISO, 6), 0},
        {"progress code 0", CercaIndexCodiISO(0, PROGRES_ISO, N_PROGRES_ISO, 6), 6},
        {"topology row 9", DonaCodiISODeIndex(9, NIVELL_TOPOLOGIA_ISO, N_NIVELL_TOPOLOGIA_ISO, 8), 9},
        {"picture code 7",
         CercaIndexCodiISO(7, TIPUS_REPRESENTACIO_ESPACIAL_ISO, N_TIPUS_REPRESENTACIO_ESPACIAL_ISO, 0), 7},
    };
    // The lookups already ran while the array was being filled; this loop only compares, and one
    // mismatch does not stop the others.
    for (const Cas &c : casos)
        EXPECT_EQ(c.esperat, c.obtingut) << c.que;
}

TEST_F(LlistesCodis, NamesFindTheFirstRowWithoutCase)
{
    struct Cas
    {
        const char *nom;
        const ENTRADA_CODI_ISO *taula;
        uint32_t n;
        // Where a name should be found, defecte differs from esperat, so a search that fails
        // cannot pass by returning its default. Where nothing should match, the two are equal.
        uint8_t defecte, esperat;
    } casos[] = {
        {"CDROM", NOM_SUPORT_ISO, N_NOM_SUPORT_ISO, 0, 1},
        {"largerWorkCitation", TIPUS_ASSOCIACIO_ISO, N_TIPUS_ASSOCIACIO_ISO, 0, 0}, // as ISO spells it
        {"lagerWorkCitation", TIPUS_ASSOCIACIO_ISO, N_TIPUS_ASSOCIACIO_ISO, 0, 2},
        {"image", TIPUS_CONTINGUT_ISO, N_TIPUS_CONTINGUT_ISO, 4, 0},
        {"PHYSICALMEASUREMENT", TIPUS_CONTINGUT_ISO, N_TIPUS_CONTINGUT_ISO, 0, 2},
        {"desconegut", ROL_ISO, N_ROL_ISO, 13, 13},
        {"unknown", ROL_ISO, N_ROL_ISO, 5, 5},
        {"pointofcontact", ROL_ISO, N_ROL_ISO, 13, 8},
        {"monthly ", FREQUENCIA_MANTENIMENT_ISO, N_FREQUENCIA_MANTENIMENT_ISO, 0, 0},
        {"", CATEGORIA_TEMATICA_ISO, N_CATEGORIA_TEMATICA_ISO, 3, 3},
        {nullptr, CATEGORIA_TEMATICA_ISO, N_CATEGORIA_TEMATICA_ISO, 3, 3},
    };
    // The last case has a null name, which must not be streamed as a string.
    for (const Cas &c : casos)
        EXPECT_EQ(c.esperat, CercaIndexNomISO(c.nom, c.taula, c.n, c.defecte)) << (c.nom ? c.nom : "(null)");
}

// Every entry has its text in the three languages, and the codes of a list are unique (the
// code-to-row lookup would never reach a second row with the same code).
TEST_F(LlistesCodis, EveryEntryHasItsTextsAndUniqueCodes)
{
    for (const LLISTA &l : LLISTES)
    {
        // A new set for each list: the same code may appear in two lists, but not twice in one.
        std::set<uint8_t> codis;
        for (uint32_t fila = 0; fila < l.n; fila++)
        {
            const ENTRADA_CODI_ISO &e = l.taula[fila];
            EXPECT_TRUE(codis.insert(e.codi).second) << l.nom << " row " << fila;
            // Searching a code must lead back to the row it came from. Medium code 14, for
            // example, is in row 3 and has to return 3.
            EXPECT_EQ(fila, CercaIndexCodiISO(e.codi, l.taula, l.n, 0)) << l.nom << " row " << fila;
            // Strictly less, so that a buffer of MIDA_NOM_CODI_ISO characters also has room for
            // the terminator.
            EXPECT_LT(strlen(e.nom), static_cast<size_t>(MIDA_NOM_CODI_ISO));
            for (int idioma : {IDIOMA_CATALA, IDIOMA_ANGLES, IDIOMA_CASTELLA})
                EXPECT_FALSE(TextIdioma(e.missatge, idioma).empty())
                    << l.nom << " row " << fila << " " << idioma;
        }
    }
    // None of the searches and text fetches above may have raised a message box.
    EXPECT_TRUE(Caixes().empty());
    // The distributor's message stands apart from the other roles' numbers.
    EXPECT_EQ(6222, ROL_ISO[3].missatge);
    EXPECT_EQ("Distributor", TextIdioma(ROL_ISO[3].missatge, IDIOMA_ANGLES));
    // Fixed rows tie the table order to its texts: role row 2 is code 10 and row 3 is code 5, as
    // in the first test.
    EXPECT_EQ("Editor, Publisher", TextIdioma(ROL_ISO[2].missatge, IDIOMA_ANGLES));
    EXPECT_EQ("Video on film", TextIdioma(FORMA_PRESENTACIO_ISO[14].missatge, IDIOMA_ANGLES));
    EXPECT_EQ("Spatial representation type",
              TextIdioma(TIPUS_REPRESENTACIO_ESPACIAL_ISO[7].missatge, IDIOMA_ANGLES));
    // Both rows use one message number, so changing that text changes both lists.
    EXPECT_EQ(CLASSIFICACIO_ISO[1].missatge, RESTRICCIO_ISO[7].missatge);
    // Row 0 is also where hierarchy codes 1, 4 and 5 end up in the first test.
    EXPECT_EQ("Layer", TextIdioma(NIVELL_JERARQUIC_ISO[0].missatge, IDIOMA_ANGLES));
    // The literal is split because a hex escape takes in each hex digit that follows; without the
    // break the d of "dor" would become part of the escape.
    EXPECT_EQ("Distribu\xEF"
              "dor",
              TextIdioma(ROL_ISO[3].missatge, IDIOMA_CATALA));
}
} // namespace
