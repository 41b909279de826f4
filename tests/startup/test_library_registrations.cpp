// The start-up call registers the operations of the upper floors with the lower ones. This
// program names none of the registering units, so it holds them only because the call does.
#include "dbf/field_quality_trees.h"
#include "general/message_hooks.h"
#include "general/messages.h"
#include "helpers/message_fixture.h"
#include "img/image_adapters.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "rel/layer_kind_operations.h"
#include "rel/metadata_record.h"
#include "startup/library_registrations.h"
#include "messages/general.h"

#include <gtest/gtest.h>

namespace
{
TEST(RegistracionsBiblioteca, TheStartUpCallLeavesEveryOperationInPlace)
{
    // The test program's start has made the call already; a second one changes nothing.
    KxRegistraOperacionsBiblioteca();

    for (TIPUS_IMATGE_FILES tipus : {IMATGE_FILES_JPEG, IMATGE_FILES_PNG, IMATGE_FILES_GIF})
        EXPECT_NE(DonaAdaptadorFilesImatge(tipus), nullptr) << tipus;

    const OPERACIONS_LECTOR_CAPA_SDE &sde = DonaOperacionsLectorCapaSDE();
    EXPECT_NE(sde.ObreCapaSDE, nullptr);
    EXPECT_NE(sde.ObreTaulaCapaSDE, nullptr);

    const OPERACIONS_CAPA_SDO &sdo = DonaOperacionsCapaSDO();
    EXPECT_NE(sdo.LlegeixRELCapaSDO, nullptr);
    EXPECT_NE(sdo.CreaTaulaAtributsSDO, nullptr);

    // The whole-layer reader and writer count a vector record's old documentation through the
    // documentation units (unregistered, the count is 0 after a message).
    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_NE(md, nullptr);
    md->DescripcioGeneral.objects = 'A';
    EXPECT_EQ(DonaOperacionsTipusCapaMD().NombreDocs(md), 1u);
    AlliberaMetaDades(md);

    // Without the quality unit a field cannot take a tree that holds a measure.
    char nom[] = "Exactitud";
    TEXT_MULTILINGUE propi{};
    propi.tipus = TEXT_MULTILINGUE_PROPI;
    propi.text = nom;
    MESURA_QUALITAT mesura{propi, 'N', "0.5", "m", 0, 0};
    INDICADOR_QUALITAT indicador{propi, 1, &mesura};
    PARAMETRE_QUALITAT parametre{propi, 1, &indicador};
    ARBRE_QUALITAT font{1, &parametre};
    ARBRE_QUALITAT desti{};
    EXPECT_EQ(AfegeixArbreQualitatCamp(&desti, &font), 0);
    EXPECT_EQ(desti.nParametres, 1u);
    AlliberaArbreQualitatCamp(&desti);
}

class InformesBiblioteca : public kxsuport::ProvaAmbMissatges
{
  protected:
    InformesBiblioteca() : ProvaAmbMissatges({"kx_informes_"}) {}
    void TearDown() override
    {
        KxRegistraOperacionsBiblioteca();
        ProvaAmbMissatges::TearDown();
    }
};

// A command that reads only images registers the message boxes alone: the units below the tables
// then report through the boxes as after the whole call, not to the standard error stream.
TEST_F(InformesBiblioteca, TheReportsAloneShowTheLowerUnitsMessagesInBoxes)
{
    ReiniciaOperacionsInformes();
    KxRegistraInformesBiblioteca();
    testing::internal::CaptureStderr();
    InformaErrorMissatge(msg_general::No_mem);
    InformaError("text");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Caixes(), (std::vector<std::string>{"Out of memory", "text"}));
    EXPECT_EQ(DonaTextMissatgeInforme(msg_general::No_mem), "Out of memory");
    EXPECT_EQ(DonaIdiomaInforme(), DonaIdiomaStb());
}
} // namespace
