// The reference-system sections of a ".rel": what the reader makes of each key (and of wrong
// values), the units and name of a record's system, the default system of an image, and the
// writer, whose sections Python's configparser reads back without the keys that hold defaults.
#include "rel/md_keys_fixture.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/refsys_object.h"
#include "rel/spatial_reference_sections.h"
#include "docrel/vector_doc.h"

#include <cmath>

using namespace kxrel;

namespace
{
// Metadata version 5 keeps the reference system in the ".rel" itself. The old-file cases write 3
// instead, which sends reader and writer to the documentation of the layer's data file.
const char *const VERSIO = "[VERSIO]\nVersMetaDades=5\n";

// Rewrites one file, capaT.rel, for each read and hands over a new record that the caller frees
// with AlliberaMetaDades. The wrong-value text built by Msg398 names that same file, so it fits
// records read through LlegeixRecord.
class SistRefRelTest : public MDClausTest
{
  protected:
    // A new record read from a version-5 ".rel" whose horizontal section holds `linies`.
    METADADES_CAPA *LlegeixRecord(const std::string &linies, uint32_t flags = 0, bool serie = false,
                                  uint32_t *resultat = nullptr)
    {
        // The text is appended after the horizontal header, so linies can also open another
        // section, as the vertical case does.
        const std::string rel =
            Rel("capaT.rel", std::string(VERSIO) + "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n" + linies);
        METADADES_CAPA *r = CreaMetaDades();
        // Set before the read because the reader consults it: a series is refused the graphic
        // definition.
        if (serie) r->hierarchyLevel = NIVELL_JERARQUIC_SERIE;
        const uint32_t res = LlegeixSistRefMD(rel.c_str(), r, flags);
        if (resultat) *resultat = res;
        // The next call writes other text under the same name; without dropping the cached copy it
        // would be given the keys of this one.
        OblidaFitxerINI(rel.c_str());
        return r;
    }
    std::string Msg398(const std::string &valor, const std::string &clau) const
    {
        return FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, clau,
                               SECCIO_SIST_REF_HORITZONTAL, Nom("capaT.rel"));
    }
};

TEST_F(SistRefRelTest, EachKeyOfTheHorizontalSectionIsReadWithItsDefaultsAndChecks)
{
    struct CAS
    {
        std::string linies;
        bool serie;
        uint8_t definicio;
        const char *identificador, *unitats, *unitats_y;
        double factor, resolucio, resolucio_y;
        const char *unitats_resolucio;
        int32_t escala;
        // Expected boxes in a short notation: "#value|key" stands for the wrong-value message
        // built by Msg398, "~text" for a single box that contains the text, and anything else is
        // the literal message.
        std::vector<std::string> caixes;
    };
    const std::string grafic_refusat =
        "HorizontalSystemDefinition [SPATIAL_REFERENCE_SYSTEM:HORIZONTAL] must be "
        "\"Cartographic\", or \"Local\".";
    // Rules the rows pin down: unitatsY falls back to unitats, so m alone gives m twice, and
    // without unitats both read "?". A graphic system ignores resolution, so 3 reads as 0. A
    // factor of -2 is reported and becomes 1. A resolution of -5 is reported, and the cm given for
    // it is dropped as well. A valid resolution without ResolutionY or units fills both in: 2.5
    // becomes 2.5 by 2.5 in the system's m. The scale must be a plain number: 1:5000 is refused
    // and leaves 0.
    const std::vector<CAS> casos = {
        // A series cannot be graphic: the choice is left out of the message and it reads as Local.
        {"HorizontalSystemDefinition=grafic-KERAXON\n",
         true,
         SIST_REF_LOCAL,
         "",
         "?",
         "?",
         1,
         0,
         0,
         "",
         0,
         {grafic_refusat}},
        {"HorizontalSystemDefinition=Grafic-KeraXon\nunitats=m\nunitatsY=km\nFactorDistorsio=1."
         "25\nresolution=3\n",
         false,
         SIST_REF_GRAFIC,
         "",
         "m",
         "km",
         1.25,
         0,
         0,
         "",
         0,
         {}},
        {"HorizontalSystemDefinition=Grafic-KeraXon\nunitats=m\nFactorDistorsio=-2\n",
         false,
         SIST_REF_GRAFIC,
         "",
         "m",
         "m",
         1,
         0,
         0,
         "",
         0,
         {"#-2|FactorDistorsio"}},
        {"HorizontalSystemDefinition=Other\n",
         false,
         SIST_REF_LOCAL,
         "",
         "?",
         "?",
         1,
         0,
         0,
         "",
         0,
         {"HorizontalSystemDefinition [SPATIAL_REFERENCE_SYSTEM:HORIZONTAL] must be \"Cartographic\", "
          "\"Local\", "
          "or \"Grafic-KeraXon\"."}},
        // Cartographic without identifier is a plane.
        {"HorizontalSystemDefinition=Cartographic\n",
         false,
         SIST_REF_LOCAL,
         "",
         "?",
         "?",
         1,
         0,
         0,
         "",
         0,
         {}},
        // The units of a cartographic system come from the tables, whatever the key says.
        {"HorizontalSystemIdentifier=UTM-31N-ETRS89\nunitats=ft\nresolution=2.5\n",
         false,
         SIST_REF_CARTOGRAFIC,
         "UTM-31N-ETRS89",
         "m",
         "m",
         1,
         2.5,
         2.5,
         "m",
         0,
         {}},
        {"HorizontalSystemDefinition=Local\nunitats=m\nresolution=-5\nResolutionUnits=cm\n",
         false,
         SIST_REF_LOCAL,
         "",
         "m",
         "m",
         1,
         0,
         0,
         "",
         0,
         {"#-5|resolution"}},
        {"HorizontalSystemDefinition=Local\nunitats=m\nresolution=2\nResolutionY=4\nResolutionUnits=cm\n"
         "EquivalentScaleDenominator=25000\n",
         false,
         SIST_REF_LOCAL,
         "",
         "m",
         "m",
         1,
         2,
         4,
         "cm",
         25000,
         {}},
        {"HorizontalSystemDefinition=Local\nEquivalentScaleDenominator=1:5000\n",
         false,
         SIST_REF_LOCAL,
         "",
         "?",
         "?",
         1,
         0,
         0,
         "",
         0,
         {"#1:5000|EquivalentScaleDenominator"}},
        {"HorizontalSystemDefinition=Local\nunitats=STB#\n",
         false,
         SIST_REF_LOCAL,
         "",
         "",
         "",
         1,
         0,
         0,
         "",
         0,
         {}},
        // The word for pixels, by descriptor or capitalised in any language, is the current language's.
        {"HorizontalSystemDefinition=Local\nunitats=STB#T_pixels\n",
         false,
         SIST_REF_LOCAL,
         "",
         "pixels",
         "pixels",
         1,
         0,
         0,
         "",
         0,
         {}},
        {"HorizontalSystemDefinition=Local\nunitats=stb#Pixels_majuscula\n",
         false,
         SIST_REF_LOCAL,
         "",
         "pixels",
         "pixels",
         1,
         0,
         0,
         "",
         0,
         {}},
        {"HorizontalSystemDefinition=Local\nunitats=P\xEDxeles\n",
         false,
         SIST_REF_LOCAL,
         "",
         "pixels",
         "pixels",
         1,
         0,
         0,
         "",
         0,
         {}},
        {"HorizontalSystemDefinition=Local\nunitats=STB#Unknown_descriptor\n",
         false,
         SIST_REF_LOCAL,
         "",
         "STB#Unknown_descriptor",
         "STB#Unknown_descriptor",
         1,
         0,
         0,
         "",
         0,
         {"~Unknown_descriptor"}},
        // A local system named after a known one takes its projection's units instead of "unknown".
        {"HorizontalSystemDefinition=Local\nHorizontalSystemIdentifier=UTM-31N-ETRS89\nunitats=pixel\n",
         false,
         SIST_REF_LOCAL,
         "UTM-31N-ETRS89",
         "m",
         "m",
         1,
         0,
         0,
         "",
         0,
         {}},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        METADADES_CAPA *r = LlegeixRecord(c.linies, 0, c.serie);
        const SIST_REF_HORITZONTAL &s = r->SistRefHoritzontal;
        EXPECT_EQ(c.definicio, s.HorizontalSystemDefinition) << c.linies;
        EXPECT_STREQ(c.identificador, s.HorizontalSystemIdentifier) << c.linies;
        EXPECT_STREQ(c.unitats, s.unitats) << c.linies;
        EXPECT_STREQ(c.unitats_y, s.unitatsY) << c.linies;
        EXPECT_DOUBLE_EQ(c.factor, s.FactorDistorsio) << c.linies;
        EXPECT_DOUBLE_EQ(c.resolucio, s.resolution) << c.linies;
        EXPECT_DOUBLE_EQ(c.resolucio_y, s.ResolutionY) << c.linies;
        EXPECT_STREQ(c.unitats_resolucio, s.ResolutionUnits) << c.linies;
        EXPECT_EQ(c.escala, s.EquivalentScaleDenominator) << c.linies;
        // The flags are 0 here, and no system object is built unless it is asked for.
        EXPECT_EQ(nullptr, s.SistemaReferencia);
        std::vector<std::string> esperades;
        for (const std::string &e : c.caixes)
        {
            if (e[0] == '~')
            {
                // A box of the message tables that names the text.
                const std::vector<std::string> caixes = Caixes();
                // With another number of boxes or another text the raw entry goes in, tilde
                // included, so the comparison below fails and shows what was looked for.
                esperades.push_back(
                    caixes.size() == 1 && caixes[0].find(e.substr(1)) != std::string::npos ? caixes[0] : e);
                continue;
            }
            if (e[0] != '#')
            {
                esperades.push_back(e);
                continue;
            }
            // For "#-2|FactorDistorsio" the bar is at 3, so substr(1, 2) gives the value "-2" and
            // substr(4) the key. The 1 taken from the length is the leading mark.
            const size_t barra = e.find('|');
            esperades.push_back(Msg398(e.substr(1, barra - 1), e.substr(barra + 1)));
        }
        // Compares the complete list, so an unannounced box fails the row, as does one out of
        // order.
        EXPECT_EQ(esperades, Caixes()) << c.linies;
        AlliberaMetaDades(r);
    }
}

TEST_F(SistRefRelTest, TheVerticalBlockAndTheSystemObject)
{
    // Starts at 1 so that the 0 checked below has to come from the reader.
    uint32_t resultat = 1;
    METADADES_CAPA *r = LlegeixRecord("HorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                                      "[SPATIAL_REFERENCE_SYSTEM:VERTICAL]\nunitats=m\n",
                                      LLEGEIX_SIST_REF_MD_CREA_OBJECTE, false, &resultat);
    EXPECT_EQ(0u, resultat);
    EXPECT_NE(nullptr, r->SistRefHoritzontal.SistemaReferencia);
    EXPECT_STREQ("m", r->SistRefVertical.unitats);
    AlliberaMetaDades(r);

    // A system the tables do not know: the block is still read, 0x20 says the object is missing.
    r = LlegeixRecord("HorizontalSystemIdentifier=NoSuchSystem\nresolution=5\n",
                      LLEGEIX_SIST_REF_MD_CREA_OBJECTE, false, &resultat);
    // The flag concerns the object alone: resolution 5 is read as usual, and the vertical units
    // stay at "?" because this text has no vertical section.
    EXPECT_EQ(static_cast<uint32_t>(SIST_REF_MD_OBJECTE_FALLIT), resultat);
    EXPECT_EQ(nullptr, r->SistRefHoritzontal.SistemaReferencia);
    EXPECT_DOUBLE_EQ(5, r->SistRefHoritzontal.resolution);
    EXPECT_STREQ("?", r->SistRefVertical.unitats);
    AlliberaMetaDades(r);

    // A plane builds nothing even when asked.
    KxGravadoraBuida();
    r = LlegeixRecord("HorizontalSystemDefinition=Cartographic\n", LLEGEIX_SIST_REF_MD_CREA_OBJECTE, false,
                      &resultat);
    // Without an identifier the definition turns into Local, so there is no object to build and
    // its absence is not reported as a failure.
    EXPECT_EQ(0u, resultat);
    EXPECT_EQ(SIST_REF_LOCAL, r->SistRefHoritzontal.HorizontalSystemDefinition);
    EXPECT_EQ(nullptr, r->SistRefHoritzontal.SistemaReferencia);
    EXPECT_TRUE(Caixes().empty());
    AlliberaMetaDades(r);
}

TEST_F(SistRefRelTest, AnOldRelNeedsItsDataFileAndItsDocumentation)
{
    // The section does hold an identifier, but with version 3 it is not used: the record's
    // identifier is still empty at the end.
    const std::string text = "[VERSIO]\nVersMetaDades=3\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                             "HorizontalSystemIdentifier=UTM-31N-ETRS89\n";
    const std::string rel = Rel("vellA.rel", text);
    // vellA.rel goes with the data file vell.arc, which does not exist yet. The reader says so and
    // leaves the record as a local system with unknown units.
    EXPECT_EQ(static_cast<uint32_t>(SIST_REF_MD_SENSE_FITXER), LlegeixSistRefMD(rel.c_str(), md, 0));
    EXPECT_EQ(SIST_REF_LOCAL, md->SistRefHoritzontal.HorizontalSystemDefinition);
    EXPECT_STREQ("?", md->SistRefHoritzontal.unitats);
    Toca("vell.arc");
    // The data file is there now but has no documentation beside it, which has a result code of
    // its own.
    EXPECT_EQ(static_cast<uint32_t>(SIST_REF_MD_SENSE_DOC), LlegeixSistRefMD(rel.c_str(), md, 0));
    EXPECT_STREQ("", md->SistRefHoritzontal.HorizontalSystemIdentifier);
}

TEST_F(SistRefRelTest, TheUnitsAndTheNameOfARecordsSystem)
{
    // An empty unit and "?" are different states. For a plane the empty one means pixels and "?"
    // means unknown, while a local system with an identifier keeps the empty text. A cartographic
    // system takes its units from the tables in both cases, but km stored in the record wins over
    // the table's m. If the tables do not know the system the answer is unknown, even with m
    // stored.
    struct CAS
    {
        uint8_t definicio;
        const char *identificador, *unitats, *nom, *resultat;
    };
    const CAS casos[] = {
        {SIST_REF_LOCAL, "", "", "plane", "pixels"},
        {SIST_REF_LOCAL, "", "?", "plane", "unknown"},
        {SIST_REF_LOCAL, "", "m", "plane", "m"},
        {SIST_REF_LOCAL, "local-1", "", "local-1", ""},
        {SIST_REF_GRAFIC, "", "?", "Grafic-KeraXon", "unknown"},
        {SIST_REF_CARTOGRAFIC, "UTM-31N-ETRS89", "?", "UTM-31N-ETRS89", "m"},
        {SIST_REF_CARTOGRAFIC, "UTM-31N-ETRS89", "", "UTM-31N-ETRS89", "m"},
        {SIST_REF_CARTOGRAFIC, "UTM-31N-ETRS89", "km", "UTM-31N-ETRS89", "km"},
        {SIST_REF_CARTOGRAFIC, "NoSuchSystem", "m", "NoSuchSystem", "unknown"},
        {SIST_REF_CARTOGRAFIC, "plane", "", "plane", "pixels"},
    };
    for (const CAS &c : casos)
    {
        // md is shared by the rows, so each row sets the three members that the name and the units
        // depend on.
        SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
        s.HorizontalSystemDefinition = c.definicio;
        CopiaCadenaLimitada(s.HorizontalSystemIdentifier, c.identificador,
                            sizeof s.HorizontalSystemIdentifier);
        CopiaCadenaLimitada(s.unitats, c.unitats, sizeof s.unitats);
        EXPECT_STREQ(c.nom, DonaNomSistRefMD(&s)) << c.identificador;
        char buffer[MIDA_UNITATS_MD];
        EXPECT_STREQ(c.resultat, DonaUnitatsSistRefMD(buffer, md, nullptr))
            << c.identificador << "/" << c.unitats;
        // A null buffer is allowed and must give the same text as the caller's own.
        EXPECT_STREQ(c.resultat, DonaUnitatsSistRefMD(nullptr, md, nullptr));
    }
}

TEST_F(SistRefRelTest, AnImageWithoutSystemGetsWGS84OrTheMetricSettingsSystem)
{
    Escriu("KeraXon.par", "[Metrica]\nRefSystem=UTM-31N-ETRS89\n");
    // The recorder will answer No to the question, which picks the system of the metric settings;
    // Yes picks WGS84, as the silenced call below shows.
    KxGravadoraResposta(IDNO);
    AssignaSistRefPerDefecteMD(md, true);
    const std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ(Msg(msg_general::Imatge_sense_sist_ref) + "\n" +
                  FormataMissatge(msg_general::Assigna_latlong_WGS84_o_s, "UTM-31N-ETRS89"),
              caixes[0].text);
    EXPECT_EQ(static_cast<UINT>(0x44), caixes[0].estil);
    // A reference, so the checks after the later calls see what those calls assigned to md.
    const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    EXPECT_EQ(SIST_REF_CARTOGRAFIC, s.HorizontalSystemDefinition);
    EXPECT_STREQ("UTM-31N-ETRS89", s.HorizontalSystemIdentifier);
    EXPECT_STREQ("m", s.unitats);
    EXPECT_STREQ("m", s.unitatsY);

    // Silenced boxes answer Yes.
    SENSE_MISSATGES = 1;
    AssignaSistRefPerDefecteMD(md, true);
    // Put back straight away: the flag is global and would go on silencing the boxes of later
    // calls.
    SENSE_MISSATGES = 0;
    EXPECT_STREQ("lat/long-WGS84", s.HorizontalSystemIdentifier);
    EXPECT_STREQ("deg", s.unitats);
    EXPECT_STREQ("deg", s.unitatsY);

    // Without asking: the metric settings, also when the suite's file has to be found first.
    free(FITXER_PARAMETRES);
    // A null path makes the call look for the parameter file itself. The "plane" expected below,
    // instead of the UTM system written above, shows that the settings no longer come from the
    // file of this test.
    FITXER_PARAMETRES = nullptr;
    AssignaSistRefPerDefecteMD(md, false);
    EXPECT_NE(nullptr, FITXER_PARAMETRES);
    EXPECT_STREQ("plane", s.HorizontalSystemIdentifier);
    AssignaSistRefMetricaMD(nullptr);
}

// A horizontal and vertical section full of keys that the writer must replace or delete.
const char *const SECCIONS_VELLES =
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemDefinition=Local\n"
    "HorizontalSystemIdentifier=old\nunitats=old\nunitatsY=x\nFactorDistorsio=3\n"
    "resolution=9\nResolutionY=8\nResolutionUnits=cm\n"
    "EquivalentScaleDenominator=7\n"
    "[SPATIAL_REFERENCE_SYSTEM:VERTICAL]\nunitats=ft\n";

TEST_F(SistRefRelTest, TheWriterLeavesOnlyTheKeysThatDifferFromTheirDefaults)
{
    struct CAS
    {
        const char *nom;
        uint8_t definicio;
        const char *identificador, *unitats, *unitats_y;
        double factor, resolucio, resolucio_y;
        const char *unitats_resolucio;
        int32_t escala;
        uint8_t origen;
        const char *vertical;
        // With 'T' the vertical units m are written, with 'I' they are left out. The values "?",
        // "pixel" and the empty text get no key even with 'T'.
        uint8_t objectes;
        // The complete expected section, not a selection: a key left over from SECCIONS_VELLES, or
        // one written with its default value, makes the maps differ.
        std::map<std::string, std::string> horitzontal;
        const char *unitats_verticals; // null: no key
    };
    using M = std::map<std::string, std::string>;
    // With an identifier, Cartographic and its table units need no key. Pixels is stored as a
    // descriptor, which the reader turns into the current language's word. A graphic system drops
    // resolution 5 and scale 100, and writes unitatsY and the factor when they differ from unitats
    // and from 1. ResolutionY goes when equal to resolution, ResolutionUnits when equal to the
    // system's units: 2.5, 2.5 and m leave one key, while 2.5, 5 and km leave three. An origin of
    // 1 marks a parent's system, and the section ends up empty.
    const CAS casos[] = {
        {"the default cartographic system", SIST_REF_CARTOGRAFIC, "UTM-31N-ETRS89", "m", "m", 1, 0, 0, "", 0,
         0, "?", 'T', M{{"HorizontalSystemIdentifier", "UTM-31N-ETRS89"}}, nullptr},
        {"pixels by descriptor", SIST_REF_LOCAL, "", "pixels", "pixels", 1, 0, 0, "", 0, 0, "pixel", 'T',
         M{{"HorizontalSystemDefinition", "Local"}, {"unitats", "STB#T_pixels"}}, nullptr},
        {"graphic, equal units, factor 1", SIST_REF_GRAFIC, "", "m", "m", 1, 5, 5, "m", 100, 0, "m", 'I',
         M{{"HorizontalSystemDefinition", "Grafic-KeraXon"}, {"unitats", "m"}}, nullptr},
        {"graphic, own Y units and factor", SIST_REF_GRAFIC, "", "m", "km", 1.5, 0, 0, "", 0, 0, "m", 'T',
         M{{"HorizontalSystemDefinition", "Grafic-KeraXon"},
           {"unitats", "m"},
           {"unitatsY", "km"},
           {"FactorDistorsio", "1.5"}},
         "m"},
        {"resolution in the system's units", SIST_REF_LOCAL, "", "m", "m", 1, 2.5, 2.5, "m", 0, 0, "?", 'T',
         M{{"HorizontalSystemDefinition", "Local"}, {"unitats", "m"}, {"resolution", "2.5"}}, nullptr},
        {"resolution of its own", SIST_REF_LOCAL, "", "m", "m", 1, 2.5, 5, "km", 25000, 0, "", 'T',
         M{{"HorizontalSystemDefinition", "Local"},
           {"unitats", "m"},
           {"resolution", "2.5"},
           {"ResolutionY", "5"},
           {"ResolutionUnits", "km"},
           {"EquivalentScaleDenominator", "25000"}},
         nullptr},
        {"a system taken over from a parent", SIST_REF_LOCAL, "", "m", "m", 1, 0, 0, "", 0, 1, "?", 'T', M{},
         nullptr},
    };
    for (const CAS &c : casos)
    {
        // Written afresh for each row with stale values such as "old" and 9, which must be
        // replaced or deleted.
        const std::string rel = Rel("escritT.rel", std::string(VERSIO) + SECCIONS_VELLES);
        METADADES_CAPA *r = CreaMetaDades();
        SIST_REF_HORITZONTAL &s = r->SistRefHoritzontal;
        s.HorizontalSystemDefinition = c.definicio;
        CopiaCadenaLimitada(s.HorizontalSystemIdentifier, c.identificador,
                            sizeof s.HorizontalSystemIdentifier);
        CopiaCadenaLimitada(s.unitats, c.unitats, sizeof s.unitats);
        CopiaCadenaLimitada(s.unitatsY, c.unitats_y, sizeof s.unitatsY);
        s.FactorDistorsio = c.factor;
        s.resolution = c.resolucio;
        s.ResolutionY = c.resolucio_y;
        CopiaCadenaLimitada(s.ResolutionUnits, c.unitats_resolucio, sizeof s.ResolutionUnits);
        s.EquivalentScaleDenominator = c.escala;
        s.OrigenUnitats = c.origen;
        CopiaCadenaLimitada(r->SistRefVertical.unitats, c.vertical, sizeof r->SistRefVertical.unitats);
        r->DescripcioGeneral.objects = c.objectes;
        EXPECT_EQ(0, EscriuSistemesReferenciaMD(rel.c_str(), r, 0)) << c.nom;
        // The keys are read back from disk by another reader, so pending writes must be saved
        // first.
        Desa(rel);
        const auto claus = Claus("escritT.rel");
        EXPECT_EQ(c.horitzontal, DeSeccio(claus, SECCIO_SIST_REF_HORITZONTAL)) << c.nom;
        const auto vertical = DeSeccio(claus, SECCIO_SIST_REF_VERTICAL);
        if (c.unitats_verticals)
            EXPECT_EQ(M({{"unitats", c.unitats_verticals}}), vertical) << c.nom;
        else
            EXPECT_TRUE(vertical.empty()) << c.nom;

        // Our reader gets the record back (a parent's system is not in the file to be read).
        if (c.origen == 0)
        {
            // A new record, so the values compared come from the file or from the reader's
            // defaults, which must agree with the ones the writer left out.
            METADADES_CAPA *llegit = CreaMetaDades();
            EXPECT_EQ(0u, LlegeixSistRefMD(rel.c_str(), llegit, 0));
            const SIST_REF_HORITZONTAL &l = llegit->SistRefHoritzontal;
            EXPECT_EQ(c.definicio, l.HorizontalSystemDefinition) << c.nom;
            EXPECT_STREQ(c.unitats, l.unitats) << c.nom;
            EXPECT_STREQ(c.unitats_y, l.unitatsY) << c.nom;
            EXPECT_DOUBLE_EQ(c.factor, l.FactorDistorsio) << c.nom;
            // The writer leaves these three out for a graphic system, so the 5, 5 and 100 of that
            // row cannot come back.
            if (c.definicio != SIST_REF_GRAFIC)
            {
                EXPECT_DOUBLE_EQ(c.resolucio, l.resolution) << c.nom;
                EXPECT_DOUBLE_EQ(c.resolucio_y, l.ResolutionY) << c.nom;
                EXPECT_EQ(c.escala, l.EquivalentScaleDenominator) << c.nom;
            }
            AlliberaMetaDades(llegit);
            // Drops the text cached by this read, because the next row writes the same path again.
            OblidaFitxerINI(rel.c_str());
        }
        AlliberaMetaDades(r);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(SistRefRelTest, TheDefinitionWriterRefusesAnImpossibleDefinition)
{
    const std::string rel = Rel("defT.rel", std::string(VERSIO));
    SIST_REF_TRIPLET_MD t{};
    t.HorizontalSystemDefinition = SIST_REF_GRAFIC;
    CopiaCadenaLimitada(t.unitats, "m", sizeof t.unitats);
    // The graphic definition is refused here: a box is raised, Local is written in its place with
    // the units kept, and the result is still 0.
    EXPECT_EQ(0, EscriuDefinicioSistRefHoritzontal(rel.c_str(), "S", SIST_REF_LOCAL, &t, false, false));
    EXPECT_EQ(
        std::vector<std::string>{"HorizontalSystemDefinition [S] must be \"Cartographic\", or \"Local\"."},
        Caixes());
    Desa(rel);
    EXPECT_EQ((std::map<std::string, std::string>{{"HorizontalSystemDefinition", "Local"}, {"unitats", "m"}}),
              DeSeccio(Claus("defT.rel"), "S"));
    // No triplet at all is an error, with result 1. The cast gives the null a definite pointer
    // type, which a bare nullptr would not have.
    EXPECT_EQ(1, EscriuDefinicioSistRefHoritzontal(
                     rel.c_str(), "S", 0, static_cast<const SIST_REF_TRIPLET_MD *>(nullptr), true, false));
}

TEST_F(SistRefRelTest, AnOldArcsRelKeepsItsSystemInTheArcsDocumentation)
{
    // The system and units in this text are replaced by the writer, while the title Roads has to
    // survive.
    const std::string cos = "file title  : Roads\nref. system : UTM-31N-ETRS89\nref. units  : m\n"
                            "unit dist.  : 1.000000\nmin. X      : 0\nmax. X      : 10\nmin. Y      : 0\n"
                            "max. Y      : 10\npos'n error : unknown\nresolution  : 1\ntolerance   : 0.5\n"
                            "Nr Ciclats  : 0\n";
    Escriu("roads.dva", cos);
    Toca("roads.arc");
    const std::string rel = Rel("roadsA.rel", "[VERSIO]\nVersMetaDades=3\n");
    struct CAS
    {
        uint8_t definicio;
        const char *unitats, *sistema, *unitats_doc;
    };
    // A local system without identifier or units is documented as plane and pixels, the same
    // answers that DonaNomSistRefMD and DonaUnitatsSistRefMD give for such a record.
    const CAS casos[] = {{SIST_REF_LOCAL, "", "plane", "pixels"},
                         {SIST_REF_GRAFIC, "m", "Grafic-KeraXon", "m"}};
    for (const CAS &c : casos)
    {
        // md and the documentation carry over from one row to the next, so the second row must
        // overwrite the plane and pixels left by the first.
        md->SistRefHoritzontal.HorizontalSystemDefinition = c.definicio;
        CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, c.unitats, MIDA_UNITATS_MD);
        ASSERT_EQ(0, EscriuSistemesReferenciaMD(rel.c_str(), md, 0));
        DOC_VECTOR *doc = LlegeixDocVector(Nom("roads.arc").c_str(), nullptr, 0);
        ASSERT_NE(nullptr, doc);
        EXPECT_STREQ(c.sistema, doc->ref_system);
        EXPECT_STREQ(c.unitats_doc, doc->ref_units);
        EXPECT_STREQ("Roads", doc->file_title);
        AlliberaDocVector(doc);
    }
    // The ".rel" itself gets no reference-system section.
    Desa(rel);
    EXPECT_TRUE(DeSeccio(Claus("roadsA.rel"), SECCIO_SIST_REF_HORITZONTAL).empty());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(SistRefRelTest, AnOldRelThatIsNotOfArcsIsAnInternalError)
{
    // With version 3 the system belongs in the documentation of an arcs file, and a name ending in
    // T does not lead to one, so the writer gives up with result 1.
    const std::string rel = Rel("vellT.rel", "[VERSIO]\nVersMetaDades=3\n");
    EXPECT_EQ(1, EscriuSistemesReferenciaMD(rel.c_str(), md, 0));
    ASSERT_EQ(1u, Caixes().size());
    // The box is recognised by the module name it contains; its full wording is not fixed here.
    EXPECT_NE(std::string::npos, Caixes()[0].find("refsys_rel_write"));
}
} // namespace
