#include "img/band_file_groups.h"

#include "general/file_operations.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/band_set_operations.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
CONJUNT_BANDES *ConjuntDe(const METADADES_CAPA *md)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
}

bool MateixFitxer(const char *a, const char *b)
{
    return a && b && EsMateixFitxer(a, b, false, nullptr) == 1;
}

// Moves the bands whose flag is `queda` to the front, in order; a moved slot is left empty so
// that no two slots own the same texts. Returns how many there are.
uint32_t CompactaBandes(CONJUNT_BANDES *c, const uint8_t *queda)
{
    uint32_t j = 0;
    for (uint32_t i = 0; i < c->n_bandes; i++)
    {
        if (!queda[i]) continue;
        if (i != j)
        {
            c->bandes[j] = c->bandes[i];
            memset(&c->bandes[i], 0, sizeof(BANDA_RASTER));
        }
        j++;
    }
    return j;
}

// Keeps the bands that share band `i_banda`'s data file (`iguals`) or those that do not, the
// others released and the kept ones moved to the front. False after the out-of-memory message.
bool TriaBandesPerFitxer(CONJUNT_BANDES *c, uint32_t i_banda, bool iguals)
{
    auto *queda = static_cast<uint8_t *>(calloc(c->n_bandes, 1));
    if (!queda)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // Select first and release after, so that the given band's name serves the whole walk.
    const char *referencia = c->bandes[i_banda].NomFitxer;
    for (uint32_t i = 0; i < c->n_bandes; i++)
        queda[i] = (i == i_banda || MateixFitxer(c->bandes[i].NomFitxer, referencia)) == iguals;
    for (uint32_t i = 0; i < c->n_bandes; i++)
        if (!queda[i]) AlliberaBanda(&c->bandes[i]);
    c->n_bandes = CompactaBandes(c, queda);
    free(queda);
    return true;
}

// Puts `nou` in place of `*text`: over it when it fits, else in a new copy. 0 done; 1 out of memory.
int SubstitueixText(char **text, const char *nou)
{
    if (*text && strlen(nou) <= strlen(*text))
    {
        memmove(*text, nou, strlen(nou) + 1);
        return 0;
    }
    char *copia = strdup(nou);
    if (!copia) return 1;
    free(*text);
    *text = copia;
    return 0;
}

// The wished name of a band from its data file; the band's own name when it has no file.
std::string NomDesitjat(const BANDA_RASTER *b)
{
    if (!b->NomFitxer || !*b->NomFitxer) return b->NomCamp;
    char nom[MIDA_CAMI];
    char titol[MIDA_CAMI];
    char extensio[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, b->NomFitxer);
    CopiaCamiSenseExtensio(titol, sizeof titol, nom);
    DonaExtensio(extensio, sizeof extensio, nom);
    if (KxIgualsSenseCas1252(extensio, "jpg") || KxIgualsSenseCas1252(extensio, "jpeg"))
        return std::string(titol) + "_" + std::to_string(static_cast<uint64_t>(b->canal) + 1);
    return titol;
}
} // namespace

uint32_t ComptaFitxersBandes(const CONJUNT_BANDES *conjunt)
{
    if (!conjunt || !conjunt->bandes) return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < conjunt->n_bandes; i++)
    {
        uint32_t j = 0;
        while (j < i && !MateixFitxer(conjunt->bandes[i].NomFitxer, conjunt->bandes[j].NomFitxer))
            j++;
        if (j == i) n++;
    }
    return n;
}

int CanviaFitxerMDRaster(METADADES_CAPA *md, const char *nou_fitxer, uint32_t i_banda)
{
    CONJUNT_BANDES *c = ConjuntDe(md);
    if (!c || !c->bandes || i_banda >= c->n_bandes) return 1;
    // The new name may be one of the texts released below.
    std::string nou = nou_fitxer ? nou_fitxer : "";
    bool mante_identificador = false;
    if (c->n_bandes > 1)
    {
        if (!TriaBandesPerFitxer(c, i_banda, true)) return 1;
    }
    else if (nou_fitxer && MateixFitxer(nou.c_str(), c->bandes[0].NomFitxer))
        mante_identificador = true;

    if (nou_fitxer)
    {
        // All copies first, so that the bands never point at two files.
        auto **copies = static_cast<char **>(calloc(c->n_bandes, sizeof(char *)));
        for (uint32_t i = 0; copies && i < c->n_bandes; i++)
        {
            copies[i] = strdup(nou.c_str());
            if (!copies[i])
            {
                for (uint32_t j = 0; j < i; j++)
                    free(copies[j]);
                free(copies);
                copies = nullptr;
            }
        }
        if (!copies)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        for (uint32_t i = 0; i < c->n_bandes; i++)
        {
            free(c->bandes[i].NomFitxer);
            c->bandes[i].NomFitxer = copies[i];
        }
        free(copies);
    }
    ActualitzaMDDesDeBandes(md);
    if (!mante_identificador)
    {
        const char *fitxer = c->bandes[0].NomFitxer ? c->bandes[0].NomFitxer : "";
        CopiaCadenaLimitada(md->FileIdentifier, CreaIdentificadorMD(fitxer), sizeof md->FileIdentifier);
    }
    return 0;
}

int EliminaFitxerMDRaster(METADADES_CAPA *md, uint32_t i_banda)
{
    CONJUNT_BANDES *c = ConjuntDe(md);
    if (!c || !c->bandes || i_banda >= c->n_bandes) return 1;
    if (!TriaBandesPerFitxer(c, i_banda, false)) return 1;
    if (c->n_bandes == 0)
    {
        free(c->bandes);
        c->bandes = nullptr;
        return 0;
    }
    // A shrink that fails keeps the larger array, which is harmless.
    auto *menor = static_cast<BANDA_RASTER *>(realloc(c->bandes, c->n_bandes * sizeof(BANDA_RASTER)));
    if (menor) c->bandes = menor;
    ActualitzaMDDesDeBandes(md);
    return 0;
}

namespace
{
// Puts the unique text in place of the band's clashing one. 0 done; 1 none could be made (the
// band is skipped); 2 no memory (message 264: appending stops). Unless 0, the band is released.
int PosaTextUnic(BANDA_RASTER *b, char **text, const char *unic)
{
    const int r = !unic ? 1 : SubstitueixText(text, unic) ? 2 : 0;
    if (r == 2) MostraErrorMissatge(msg_general::No_mem);
    if (r != 0)
    {
        AlliberaBanda(b);
        memset(b, 0, sizeof(BANDA_RASTER));
    }
    return r;
}
} // namespace

int32_t AfegeixBandesMDRaster(METADADES_CAPA *desti, const METADADES_CAPA *font, const char *titol,
                              uint32_t *comptador)
{
    if (!desti || !font || !comptador) return -1;
    CONJUNT_BANDES *c = ConjuntDe(desti);
    if (!c) return -1;
    const CONJUNT_BANDES *f = ConjuntDe(font);
    if (!f || !f->bandes || f->n_bandes == 0) return 0;

    uint32_t total = c->n_bandes + f->n_bandes;
    auto *bandes = static_cast<BANDA_RASTER *>(realloc(c->bandes, total * sizeof(BANDA_RASTER)));
    if (!bandes)
    {
        MostraErrorAmbTitol(DonaTextMissatge(msg_general::No_mem).c_str(), titol);
        return -1;
    }
    c->bandes = bandes;
    memset(&c->bandes[c->n_bandes], 0, f->n_bandes * sizeof(BANDA_RASTER));

    int32_t afegides = 0;
    for (uint32_t i = 0; i < f->n_bandes; i++)
    {
        BANDA_RASTER *b = &c->bandes[c->n_bandes];
        memset(b, 0, sizeof(BANDA_RASTER));
        if (CopiaBanda(b, &f->bandes[i]) != 0)
        {
            memset(b, 0, sizeof(BANDA_RASTER));
            continue;
        }
        int r = 0;
        if (b->index && !EsIndexBandaUnic(c, b->index, CAP_BANDA_SALTADA))
            r = PosaTextUnic(b, &b->index, DonaIndexBandaUnic(c, std::to_string(c->n_bandes + 1).c_str()));
        if (r == 0 && b->NomCamp && !EsNomCampUnic(c, b->NomCamp, CAP_BANDA_SALTADA))
            r = PosaTextUnic(b, &b->NomCamp, DonaNomCampUnic(c, NomDesitjat(b).c_str()));
        if (r == 1) continue;
        if (r == 2) return afegides;
        c->n_bandes++;
        afegides++;
        (*comptador)++;
    }
    return afegides;
}
