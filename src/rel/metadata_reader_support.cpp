/*
 * Small helpers for the ".rel" reader: two table look-ups that ignore case, a maker of
 * identifiers, a test of the reference system and the clean-up at the reader's exit. The look-ups
 * and the test keep no state. The identifier maker shares the seed flag and the result buffer with
 * the function that resets them, so calls to these two must not overlap between threads.
 */
#include "rel/metadata_reader_support.h"

#include "general/paths.h"
#include "general/random.h"
#include "general/strings.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// One or two spellings, without point, that lead to the same data extension; an absent second
// spelling is null and the search skips it.
struct EXTENSIO_DADES
{
    const char *extensions[2];
    const char *dades;
};

const EXTENSIO_DADES EXTENSIONS_DADES[] = {
    {{"dvc", "vec"}, ".vec"}, {{"dvt", "pnt"}, ".pnt"}, {{"dva", "arc"}, ".arc"}, {{"dvn", "nod"}, ".nod"},
    {{"dvp", "pol"}, ".pol"}, {{"doc", "img"}, ".img"}, {{"jpg"}, ".jpg"},        {{"jpeg"}, ".jpeg"},
    {{"png"}, ".png"},        {{"jp2"}, ".jp2"},        {{"j2c"}, ".j2c"},        {{"jpc"}, ".jpc"},
    {{"sid"}, ".sid"},        {{"gif"}, ".gif"},        {{"bmp"}, ".bmp"},        {{"ecw"}, ".ecw"},
    {{"tiff"}, ".tiff"},      {{"tif"}, ".tif"},
};

const char *const PARAULES_DESCONEGUT[] = {"unknown", "desconegut", "desconeguda", "desconegudes",
                                           "unspecified"};

// Set until the first identifier of the process seeds the generator.
bool g_cal_llavor = true;
char g_identificador[MIDA_IDENTIFICADOR_MD];
} // namespace

const char *DonaExtensioDadesDeExtensio(const char *extensio)
{
    if (!extensio) return "";
    const char *sense_punt = extensio[0] == '.' ? extensio + 1 : extensio;
    for (const EXTENSIO_DADES &e : EXTENSIONS_DADES)
        for (const char *forma : e.extensions)
            if (forma && KxIgualsSenseCas1252(sense_punt, forma)) return e.dades;
    return "";
}

const char *CreaIdentificadorMD(const char *fitxer)
{
    if (g_cal_llavor)
    {
        InicialitzaAtzar();
        g_cal_llavor = false;
    }
    int32_t r = DonaEnterAtzar(100000);
    char nom[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, fitxer ? fitxer : "");
    // Only the last point counts: "a.b.tif" gives "a.b".
    char *punt = strrchr(nom, '.');
    if (punt) *punt = '\0';
    // 248 characters, the underscore, five digits and the terminator make 255, the whole of the
    // buffer.
    std::string titol = std::string(nom).substr(0, 248);
    snprintf(g_identificador, sizeof g_identificador, "%s_%05d", titol.c_str(), static_cast<int>(r));
    return g_identificador;
}

void ReiniciaIdentificadorMD()
{
    g_cal_llavor = true;
    g_identificador[0] = '\0';
}

int EsParaulaDesconegut(const char *text)
{
    if (!text) return 0;
    for (const char *p : PARAULES_DESCONEGUT)
        if (KxIgualsSenseCas1252(text, p)) return 1;
    return 0;
}

int EsSistRefCartograficMD(const METADADES_CAPA *md)
{
    // SIST_REF_CARTOGRAFIC is 0, so a record merely cleared to zero counts as cartographic; a new
    // one does not, because InicialitzaMetaDades sets SIST_REF_LOCAL.
    return md && md->SistRefHoritzontal.HorizontalSystemDefinition == SIST_REF_CARTOGRAFIC ? 1 : 0;
}

uint32_t SurtLlegeixMetaDades(uint32_t mascara, char *text, METADADES_CAPA *md)
{
    free(text);
    AlliberaMetaDades(md);
    return mascara;
}
