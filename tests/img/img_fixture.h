// Common ground of the band-model tests: the metadata test ground (message tables in English,
// box recorder, private folder with its temporary folder), the static buffers of the band units
// emptied, and a fully populated band set whose bands own every kind of thing a band can own:
// texts, separators in four slots, join tables over temporary DBF files with their ".rel",
// quality trees, content dates, an extent description and a spectral description.
#pragma once

#include "helpers/rel_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/band_description.h"
#include "docrel/quality_trees.h"
#include "general/dates.h"
#include "general/strings.h"
#include "img/band_set_compare.h"
#include "img/band_set_fields.h"
#include "img/band_set_operations.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kximg
{
using namespace kxrel;

inline char *Txt(const std::string &t)
{
    return strdup(t.c_str());
}

inline const TIPUS_DADA_RASTER *Tipus(int8_t codi)
{
    const TIPUS_DADA_RASTER *t = nullptr;
    DonaTipusDadaDeCodi(&t, codi);
    return t;
}

class ImgTest : public RelTest
{
  protected:
    void SetUp() override
    {
        RelTest::SetUp();
        ReiniciaOperacionsConjuntBandes();
        ReiniciaCampsConjuntBandes();
    }

    // A DBF join table whose data file and ".rel" exist in the test folder.
    TAULA_BD TaulaJoin(const std::string &nom)
    {
        Toca(nom + ".dbf");
        Toca(nom + "T.rel");
        BASE_DADES_XP *bd = CreaBDXP(2);
        EXPECT_NE(nullptr, bd);
        CopiaCadenaLimitada(bd->NomFitxer, Nom(nom + ".dbf").c_str(), sizeof bd->NomFitxer);
        TAULA_BD t;
        InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, RELACIO_N_1_DICC);
        t.NomRel = Txt(Nom(nom + "T.rel"));
        t.alies = Txt("al_" + nom);
        return t;
    }

    static void Qualitat(ARBRE_QUALITAT *arbre, const char *valor)
    {
        ASSERT_EQ(0,
                  AfegeixMesuraQualitat(arbre, "Param", "Indicador", "Mesura", 'N', valor, "m", 0, 0, false));
    }

    // Band `i` of a set, with everything a band owns; join tables over files named after `prefix`.
    void OmpleBanda(BANDA_RASTER *b, int i, const std::string &prefix)
    {
        std::string n = std::to_string(i + 1);
        b->index = Txt(n);
        b->NomCamp = Txt("B" + n);
        b->NomFitxer = Txt(Nom("banda" + n + ".img"));
        b->canal = static_cast<uint32_t>(i);
        for (int s = 0; s < 4; s++)
            snprintf(b->descriptor[s], sizeof b->descriptor[s], "desc %d slot %d", i, s);
        b->UbicacioAlternativa = Txt("http://example.invalid/b" + n);
        b->BaseAlternativa = Txt("base" + n);
        b->columns = 100 + i;
        b->rows = 50 + i;
        b->CellX = b->CellY = 2.5;
        b->TipusCompressio = Tipus(1);
        b->BytesFila = 100;
        for (int s = 0; s < 4; s++)
            b->Separa.text[s] = Txt("sep" + std::to_string(s));
        b->visible = BANDA_AMB_TAULES_JOIN;
        b->NJoinTaules = 2;
        b->JoinTaules = static_cast<TAULA_BD *>(calloc(2, sizeof(TAULA_BD)));
        b->JoinTaules[0] = TaulaJoin(prefix + n + "a");
        b->JoinTaules[1] = TaulaJoin(prefix + n + "b");
        b->JoinTaulesTemporals = 1;
        b->TeNODATA = 1;
        b->TextNODATA = Txt("-9999");
        b->ValorNODATA = -9999;
        Qualitat(&b->QualitatHoritzontal, "1.5");
        b->ambit.description.text[0] = Txt("ambit " + n);
        b->ambit.description.text[2] = Txt("extent " + n);
        INTERVAL_DATES dates[2] = {};
        dates[0].inici.any = 2001;
        dates[1].inici.any = 2002;
        size_t nd = 0;
        ASSERT_EQ(0, CopiaIntervalsDates(&b->ambit.ContentDate, &nd, dates, 2));
        b->ambit.nContentDate = static_cast<uint32_t>(nd);
        Qualitat(&b->ambit.QualitatTemporal, "3");
        b->estadistiques.minim = 0;
        b->estadistiques.maxim = 255;
        Qualitat(&b->Qualitat, "0.5");
        b->DescripcioBanda = CreaDescripcioBanda();
        b->DescripcioBanda->MinimumWavelength = 0.45;
    }

    // A set of three full bands.
    CONJUNT_BANDES *ConjuntComplet(const std::string &prefix = "j")
    {
        CONJUNT_BANDES *c = CreaConjuntBandes();
        EXPECT_NE(nullptr, c);
        c->bandes = CreaBandes(3);
        c->n_bandes = 3;
        for (int i = 0; i < 3; i++)
            OmpleBanda(&c->bandes[i], i, prefix);
        c->NomFitxer = Txt(Nom("comu.img"));
        c->TextNODATA = Txt("0");
        return c;
    }

    bool Existeix(const std::string &fitxer) const { return fs::exists(dir / fitxer); }
};
} // namespace kximg
