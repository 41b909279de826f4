/*
 * Keeps the files that a document needs and, for each, which others it needs and in what role.
 * AfegeixFitxerIDependencies is the way in: it looks the file up in the list, then hands it to the
 * gatherer of its extension, or checks that it exists and lists it. Listing goes through
 * AfegeixFitxerLlistaDependencies, which owns a copy of the path and records the pair with the
 * parent. A file is known by its index, which stays the same until AlliberaLlistaDependencies
 * empties the list. The gatherers sit in one table shared by all lists.
 */
#include "kxz/dependencies.h"

#include "kxz/files_kxz.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "messages/general.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Indexed by the TIPUS_DEP_ values, so the order here must follow those numbers: TIPUS_DEP_RASTER
// is 5 and the sixth name is raster.
const char *const NomTipusDependencia[N_TIPUS_DEPENDENCIA] = {"others",
                                                             "map",
                                                             "vector",
                                                             "edge",
                                                             "node",
                                                             "raster",
                                                             "mainTable",
                                                             "associatedTable",
                                                             "symbolizationTable",
                                                             "relationshipMetadataSymbolization",
                                                             "relationsMultiband",
                                                             "distributedRel",
                                                             "documentation",
                                                             "metadata",
                                                             "lineage",
                                                             "hypertext",
                                                             "hyperlink",
                                                             "attribute",
                                                             "worldFile",
                                                             "indexFile",
                                                             "projectionFile",
                                                             "application",
                                                             "messages",
                                                             "help",
                                                             "list",
                                                             "certification"};

namespace
{
const uint32_t kPasFitxers = 256;
const uint32_t kPasDependencies = 1024;

// A null slot sends files of that kind to the generic step of AfegeixFitxerIDependencies.
FUNCIO_RECULL_DEPENDENCIES g_gestors[N_GESTORS_DEPENDENCIES];

struct EXTENSIO_GESTOR
{
    const char *extensio;
    GESTOR_DEPENDENCIES gestor;
    uint32_t tipus;
};

const EXTENSIO_GESTOR kExtensions[] = {
    {"img", GESTOR_DEP_IMG, TIPUS_DEP_RASTER},    {"jpg", GESTOR_DEP_JPEG, TIPUS_DEP_RASTER},
    {"jpeg", GESTOR_DEP_JPEG, TIPUS_DEP_RASTER},  {"sid", GESTOR_DEP_JPEG, TIPUS_DEP_RASTER},
    {"jp2", GESTOR_DEP_JPEG, TIPUS_DEP_RASTER},   {"jpc", GESTOR_DEP_JPEG, TIPUS_DEP_RASTER},
    {"j2c", GESTOR_DEP_JPEG, TIPUS_DEP_RASTER},   {"bmp", GESTOR_DEP_BMP, TIPUS_DEP_RASTER},
    {"rle", GESTOR_DEP_BMP, TIPUS_DEP_RASTER},    {"dib", GESTOR_DEP_BMP, TIPUS_DEP_RASTER},
    {"tif", GESTOR_DEP_TIFF, TIPUS_DEP_RASTER},   {"tiff", GESTOR_DEP_TIFF, TIPUS_DEP_RASTER},
    {"vec", GESTOR_DEP_VEC, TIPUS_DEP_VECTOR},    {"pnt", GESTOR_DEP_PNT, TIPUS_DEP_VECTOR},
    {"arc", GESTOR_DEP_ARC, TIPUS_DEP_VECTOR},    {"nod", GESTOR_DEP_NOD, TIPUS_DEP_VECTOR},
    {"pol", GESTOR_DEP_POL, TIPUS_DEP_VECTOR},    {"shp", GESTOR_DEP_SHP, TIPUS_DEP_VECTOR},
    {"dbf", GESTOR_DEP_DBF, TIPUS_DEP_TAULA_ASSOCIADA},
    {"rel", GESTOR_DEP_REL, TIPUS_DEP_REL_METADADES_SIMBOLITZACIO},
    {"htm", GESTOR_DEP_HTML, TIPUS_DEP_HIPERTEXT}, {"html", GESTOR_DEP_HTML, TIPUS_DEP_HIPERTEXT},
    {"gml", GESTOR_DEP_GML, TIPUS_DEP_HIPERTEXT}, {"kxm", GESTOR_DEP_KXM, TIPUS_DEP_MAPA},
};

// Extension of the file name (after its last '.'); empty when longer than 5 characters.
std::string Extensio(const char *cami)
{
    // The search for the dot starts after the last separator, so a dot in a folder name does not
    // count: C:\a.b\mapa has no extension.
    const char *nom = cami;
    for (const char *p = cami; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') nom = p + 1;
    const char *punt = strrchr(nom, '.');
    if (!punt || strlen(punt + 1) > 5) return std::string();
    return std::string(punt + 1);
}

// On failure the old block and the caller's pointer stay as they were, so the list can still be
// released. Sizes count elements, and nou must not be below vell.
bool Creix(void **p, size_t mida_element, uint32_t vell, uint32_t nou)
{
    void *q = realloc(*p, static_cast<size_t>(nou) * mida_element);
    if (!q) return false;
    // realloc leaves the added part undefined; the zeros make new Copies null and new pair counts
    // 0, which the rest of the code counts on.
    memset(static_cast<char *>(q) + static_cast<size_t>(vell) * mida_element, 0,
           static_cast<size_t>(nou - vell) * mida_element);
    *p = q;
    return true;
}

// Index of the key in the table, or -1.
int32_t CercaClau(const TAULA_UBICACIONS *t, const char *clau)
{
    // Binary search over the half-open range from baix to alt, so it finds keys only if the table
    // is sorted by the same comparison, ComparaInsensible. With n 0 the loop does not run and the
    // result is -1.
    if (!t || !t->Claus) return -1;
    uint32_t baix = 0, alt = t->n;
    while (baix < alt)
    {
        uint32_t mig = baix + (alt - baix) / 2;
        int c = ComparaInsensible(t->Claus[mig], clau);
        if (c == 0) return static_cast<int32_t>(mig);
        if (c < 0)
            baix = mig + 1;
        else
            alt = mig;
    }
    return -1;
}

void SeparadorsWindows(char *cami)
{
    if (EsURL(cami, false)) return;
    for (char *p = cami; *p; ++p)
        if (*p == '/') *p = '\\';
}
} // namespace

// Linear search that ignores case but compares the path as given: separators are not unified and
// the location table is not consulted.
int32_t CercaFitxerLlistaDependencies(const LLISTA_DEPENDENCIES *llista, const char *cami)
{
    if (!llista || !llista->Noms || !cami) return -1;
    for (uint32_t i = 0; i < llista->nNoms; ++i)
        if (llista->Noms[i] && ComparaInsensible(llista->Noms[i], cami) == 0) return static_cast<int32_t>(i);
    return -1;
}

// Keeps the pairs grouped by parent, in the order of the files, with no start index stored. A
// negative parent means that there is none, which is a success with nothing to do; a parent
// outside the list or a negative child gives 1.
int AfegeixDependencia(LLISTA_DEPENDENCIES *llista, int32_t pare, int32_t fill, uint32_t tipus)
{
    if (pare < 0) return 0;
    if (static_cast<uint32_t>(pare) >= llista->nNoms || fill < 0) return 1;
    // The group starts after the pairs of all earlier files. With counts 2, 0, 3 and parent 2,
    // inici is 2, the group takes positions 2 to 4 and a new pair goes to 5.
    uint32_t inici = 0;
    for (int32_t i = 0; i < pare; ++i) inici += llista->nDependenciesFitxer[i];
    const uint32_t n = llista->nDependenciesFitxer[pare];
    // A child is held once per parent; on a repeat the first kind stays, even if tipus differs.
    for (uint32_t k = inici; k < inici + n; ++k)
        if (llista->Dependencies[k].Fill == static_cast<uint32_t>(fill)) return 0;
    if (llista->nDependencies == llista->nDependenciesReservades)
    {
        if (!Creix(reinterpret_cast<void **>(&llista->Dependencies), sizeof(PARELL_DEPENDENCIA),
                   llista->nDependenciesReservades, llista->nDependenciesReservades + kPasDependencies))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        llista->nDependenciesReservades += kPasDependencies;
    }
    const uint32_t pos = inici + n;
    memmove(&llista->Dependencies[pos + 1], &llista->Dependencies[pos],
            (llista->nDependencies - pos) * sizeof(PARELL_DEPENDENCIA));
    llista->Dependencies[pos] = {static_cast<uint32_t>(fill), tipus};
    // Both counts change together: the total bounds the array, and the count per file gives the
    // start of every later group.
    llista->nDependencies++;
    llista->nDependenciesFitxer[pare]++;
    return 0;
}

// Gives the index of the file, new or already listed, or -1 when there is no memory for it; by
// then the whole list has been emptied and earlier indexes mean nothing.
int32_t AfegeixFitxerLlistaDependencies(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    if (!llista->Noms)
    {
        uint32_t n = llista->nNoms + 1 > kPasFitxers ? llista->nNoms + 1 : kPasFitxers;
        llista->Noms = static_cast<char **>(calloc(n, sizeof(char *)));
        llista->Copies = static_cast<char **>(calloc(n, sizeof(char *)));
        llista->nDependenciesFitxer = static_cast<uint32_t *>(calloc(n, sizeof(uint32_t)));
        if (!llista->Noms || !llista->Copies || !llista->nDependenciesFitxer)
        {
            MostraErrorMissatge(msg_general::No_mem);
            AlliberaLlistaDependencies(llista);
            return -1;
        }
        llista->nNoms = 0;
        llista->nNomsReservats = n;
    }
    int32_t i = CercaFitxerLlistaDependencies(llista, cami);
    if (i >= 0)
    {
        AfegeixDependencia(llista, pare, i, tipus);
        return i;
    }
    if (llista->nNoms == llista->nNomsReservats)
    {
        // The reserved count changes only once all three arrays have grown. If one fails, the
        // others may already be longer, which does not disturb the release because it goes by
        // nNoms.
        const uint32_t vell = llista->nNomsReservats, nou = vell + kPasFitxers;
        if (!Creix(reinterpret_cast<void **>(&llista->Noms), sizeof(char *), vell, nou) ||
            !Creix(reinterpret_cast<void **>(&llista->Copies), sizeof(char *), vell, nou) ||
            !Creix(reinterpret_cast<void **>(&llista->nDependenciesFitxer), sizeof(uint32_t), vell, nou))
        {
            MostraErrorMissatge(msg_general::No_mem);
            AlliberaLlistaDependencies(llista);
            return -1;
        }
        llista->nNomsReservats = nou;
    }
    char *copia = strdup(cami);
    if (!copia)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaLlistaDependencies(llista);
        return -1;
    }
    i = static_cast<int32_t>(llista->nNoms);
    llista->Noms[i] = copia;
    llista->nNoms++;
    AfegeixDependencia(llista, pare, i, tipus);
    return i;
}

void AvisaNoPucObrir(const char *cami)
{
    // Taken before anything else, since the calls that build the message may change errno. If no
    // error is recorded, the text is that of a file that does not exist.
    const int error = errno;
    MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::No_puc_obrir_s, cami).c_str(),
                      strerror(error ? error : ENOENT));
}

char *CercaUbicacioFitxer(char *cami, const TAULA_UBICACIONS *ubicacions)
{
    SeparadorsWindows(cami);
    int32_t i = CercaClau(ubicacions, cami);
    return i >= 0 ? ubicacions->Valors[i] : nullptr;
}

char *DonaUbicacioFitxer(char *cami, const TAULA_UBICACIONS *ubicacions)
{
    char *valor = CercaUbicacioFitxer(cami, ubicacions);
    return valor ? valor : cami;
}

int ComprovaExisteixFitxerLlista(const LLISTA_DEPENDENCIES *llista, const char *cami)
{
    // The lookup rewrites separators in place, so it works on a copy. ubicacio may point into that
    // copy, which therefore has to live until the message is shown.
    std::string copia = cami;
    const char *ubicacio = DonaUbicacioFitxer(copia.data(), llista->Ubicacions);
    if (ComprovaAccesFitxer(ubicacio, 0) == 0) return 0;
    AvisaNoPucObrir(ubicacio);
    return 1;
}

// Gives 0 when the file is listed or was there already, 1 on failure. A file already listed is not
// gathered again, at most paired with its new parent, so a cycle of files ends as long as each
// gatherer lists its file before its companions.
int AfegeixFitxerIDependencies(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus)
{
    int32_t i = CercaFitxerLlistaDependencies(llista, cami);
    if (i >= 0)
    {
        if (tipus != TIPUS_DEP_NOMES_SI_NOU) AfegeixDependencia(llista, pare, i, tipus);
        return 0;
    }
    // 999 is outside NomTipusDependencia, so it must not reach the list as a kind.
    if (tipus == TIPUS_DEP_NOMES_SI_NOU) tipus = TIPUS_DEP_ALTRES;
    GESTOR_DEPENDENCIES gestor;
    uint32_t tipus_gestor;
    if (DonaGestorDependencies(cami, &gestor, &tipus_gestor))
    {
        // A caller's own kind names the role of the file for its parent; a file of no
        // particular role takes the kind of its extension.
        if (tipus == TIPUS_DEP_ALTRES) tipus = tipus_gestor;
        // From here the gatherer does it all: nothing is checked or listed afterwards, and its
        // result is the result.
        if (g_gestors[gestor]) return g_gestors[gestor](llista, cami, pare, tipus);
    }
    if (ComprovaExisteixFitxerLlista(llista, cami) != 0) return 1;
    return AfegeixFitxerLlistaDependencies(llista, cami, pare, tipus) < 0 ? 1 : 0;
}

// Releases the contents but not the struct, and leaves Ubicacions, VariablesPath and Opcions
// alone, since the first two are borrowed. The counts go back to zero, so the list can be filled
// again.
void AlliberaLlistaDependencies(LLISTA_DEPENDENCIES *llista)
{
    if (!llista) return;
    if (llista->Noms)
        for (uint32_t i = 0; i < llista->nNoms; ++i) free(llista->Noms[i]);
    if (llista->Copies)
        for (uint32_t i = 0; i < llista->nNoms; ++i) free(llista->Copies[i]);
    free(llista->Noms);
    free(llista->Copies);
    free(llista->nDependenciesFitxer);
    free(llista->Dependencies);
    llista->Noms = llista->Copies = nullptr;
    llista->nDependenciesFitxer = nullptr;
    llista->Dependencies = nullptr;
    llista->nNoms = llista->nNomsReservats = 0;
    llista->nDependencies = llista->nDependenciesReservades = 0;
}

void AlliberaTaulaUbicacions(TAULA_UBICACIONS *taula)
{
    if (!taula) return;
    for (uint32_t i = 0; i < taula->n; ++i)
    {
        if (taula->Claus) free(taula->Claus[i]);
        if (taula->Valors) free(taula->Valors[i]);
    }
    free(taula->Claus);
    free(taula->Valors);
    taula->Claus = taula->Valors = nullptr;
    taula->n = 0;
}

void EstableixGestorDependencies(GESTOR_DEPENDENCIES gestor, FUNCIO_RECULL_DEPENDENCIES funcio)
{
    if (gestor >= 0 && gestor < N_GESTORS_DEPENDENCIES) g_gestors[gestor] = funcio;
}

// On false, gestor and tipus are left unset, so callers must look at the result first.
bool DonaGestorDependencies(const char *cami, GESTOR_DEPENDENCIES *gestor, uint32_t *tipus)
{
    const std::string ext = Extensio(cami);
    if (ext.empty()) return false;
    for (const EXTENSIO_GESTOR &e : kExtensions)
        if (ComparaInsensible(e.extensio, ext.c_str()) == 0)
        {
            *gestor = e.gestor;
            *tipus = e.tipus;
            return true;
        }
    return false;
}
