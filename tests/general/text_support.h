// Shared set-up of the text tests: the shared ground of helpers/message_fixture.h (the real
// message tables in English and the box recorder) with global memory reset.
#pragma once

#include "helpers/message_fixture.h"

#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "win32/global_memory.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TextAmbMissatges : public kxsuport::ProvaAmbMissatges
{
  protected:
    TextAmbMissatges() : ProvaAmbMissatges({.prefix = "kx_text_", .temporal = false}) {}
    void ReiniciaEstatProva() override { KxReiniciaMemoriaGlobal(); }
    void SetUp() override
    {
        ProvaAmbMissatges::SetUp();
        ASSERT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
    }
};
