/*
 * Support for a composite run: reading and releasing its input list, testing envelopes, copying
 * texts, and resetting the process-wide flags. The reader and the releaser of a list work as a
 * pair, since the number the first returns tells the second how the names were allocated. An
 * envelope is tested value by value, so one bad side rejects it whole.
 */
#include "rasterproc/mosaic_request.h"

#include "dbf/table_handle_types.h"
#include "general/file_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "rel/metadata_record.h"
#include "vector/envelope_files.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

uint8_t EntradaForcadaMosaic = 0;
uint8_t AvisSaltMosaicMostrat = 0;

void ReiniciaEstatMosaic()
{
    EntradaForcadaMosaic = 0;
    AvisSaltMosaicMostrat = 0;
}

int LlegeixLlistaEntradesMosaic(char ***noms, uint32_t *n, const char *nom, ENVOLUPANT **envolupants,
                                const ENVOLUPANT *finestra, int construeix, double p1, double p2, double p3,
                                double p4)
{
    // The envelope builder takes the pixel sizes of point symbols; the other two say nothing here.
    (void)p3;
    (void)p4;
    *noms = nullptr;
    *n = 0;
    if (envolupants)
    {
        *envolupants = nullptr;
        char **noms_env = nullptr;
        uint32_t n_env = 0;
        ENVOLUPANT *env = construeix == 0 ? LlegeixFitxerEnv(nom, &noms_env, &n_env, finestra)
                                          : ObteEnvolupantsCapa(nom, &noms_env, &n_env, finestra, p1, p2);
        // Getting no envelopes is not yet an error: control falls through and the same name is
        // tried as a list file.
        if (env)
        {
            *envolupants = env;
            *noms = noms_env;
            *n = n_env;
            return 1;
        }
    }
    size_t n_llista = 0;
    char **llista = LlegeixLlistaFitxers(nom, &n_llista);
    if (!llista)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, nom);
        // The same 0 as for a list that was read; here *noms is still null.
        return 0;
    }
    *noms = llista;
    *n = static_cast<uint32_t>(n_llista);
    return 0;
}

void AlliberaLlistaEntradesMosaic(char **noms, uint32_t n, ENVOLUPANT *envolupants, int de_fitxer_env)
{
    if (noms)
    {
        if (de_fitxer_env)
            AlliberaLlistaCadenesBloc(noms);
        else
            AlliberaLlistaCadenes(noms, n);
    }
    free(envolupants);
}

CONJUNT_BANDES *DonaConjuntBandesMosaic(const METADADES_CAPA *md)
{
    // The table pointer is untyped, so the tag must be checked before the cast.
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
}

bool EsValorEnvolupantMosaic(double v)
{
    if (!std::isfinite(v)) return false;
    // The tolerance is relative, about 5.6e-15 of the larger magnitude, so a mark altered by
    // rounding still matches.
    for (double marca : {VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT})
        if (std::fabs(v - marca) <= 25.0 * DBL_EPSILON * std::max(std::fabs(v), std::fabs(marca)))
            return false;
    return true;
}

bool EsEnvolupantMosaicValid(const ENVOLUPANT &e)
{
    return EsValorEnvolupantMosaic(e.MinX) && EsValorEnvolupantMosaic(e.MaxX) &&
           EsValorEnvolupantMosaic(e.MinY) && EsValorEnvolupantMosaic(e.MaxY);
}

bool CopiaTextMosaic(char **desti, const char *font)
{
    // The old text goes first, so `font` must not point into it, and after a failed copy *desti is
    // null.
    free(*desti);
    *desti = nullptr;
    if (!font) return true;
    if (!(*desti = strdup(font)))
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

std::string NomGifEntradaMosaic(const ENTRADA_MOSAIC &e)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, e.Nom);
    return std::string(base) + ".gif";
}
