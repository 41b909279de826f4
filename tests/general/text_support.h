// Shared set-up of the text tests: the real message tables in English and the box recorder.
#pragma once

#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "win32/global_memory.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TextAmbMissatges : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        ReiniciaTaulesJocCaracters();
        KxReiniciaMemoriaGlobal();
        KxGravadoraInicia();
        const std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_test.exe");
        ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2));
        ASSERT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
        // Only the boxes of the operation under test count.
        KxGravadoraBuida();
    }
    void TearDown() override
    {
        FinalitzaStb();
        KxReiniciaMemoriaGlobal();
    }

    static std::vector<std::string> Caixes()
    {
        std::vector<std::string> texts;
        for (const auto &c : KxGravadoraCaixes())
            texts.push_back(c.text);
        return texts;
    }
};
