// Common ground of the documentation-file tests: the metadata test ground with the state of the
// documentation units reset, and helpers to write text files as the suite writes them.
#pragma once

#include "helpers/rel_fixture.h"

#include "docrel/doc_keys.h"
#include "refsys/refsys_tables.h"
#include "messages/general.h"

#include <string>

namespace kxdoc
{
using namespace kxrel;

class DocTest : public RelTest
{
  protected:
    void SetUp() override
    {
        RelTest::SetUp();
        ReiniciaFitxersDoc();
        // The reference-system tables of data/ serve as the installed ones.
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }
    void TearDown() override
    {
        TancaTaulesSistRef();
        ReiniciaFitxersDoc();
        RelTest::TearDown();
    }

    // The text of a file with CR LF turned into LF (the file must use CR LF throughout).
    std::string LlegeixText(const std::string &fitxer) const
    {
        std::string s = Llegeix(fitxer), t;
        for (size_t i = 0; i < s.size(); i++)
        {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
            t += s[i];
        }
        return t;
    }
    // Whether every line feed of the file follows a carriage return.
    bool TotCRLF(const std::string &fitxer) const
    {
        std::string s = Llegeix(fitxer);
        for (size_t i = 0; i < s.size(); i++)
            if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
        return true;
    }
    // Whether some box began with the text.
    static bool HiHaCaixaQueComenca(const std::string &inici)
    {
        for (const std::string &c : Caixes())
            if (c.compare(0, inici.size(), inici) == 0) return true;
        return false;
    }
};
} // namespace kxdoc
