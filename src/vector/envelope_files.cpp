// ENV files: the name, the builder over a list file, the reader with its range search, the
// dispatcher that reads or builds, and the envelope of a whole list.
#include "vector/envelope_files.h"

#include "general/file_lists.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "vector/envelope_files_intern.h"
#include "vector/layer_extents.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "envelope_files.cpp";
// Tolerance used when the dates of a list and its ENV file are compared; the ENV file is used only
// if that comparison gives 0.
const int32_t SEGONS_VIGENCIA_ENV = 60;

// One list member while the ENV file is built. `nom` points into the block of list names, so the
// block must outlive the elements; `posicio` is the place in the list, which brings back the list
// order after the sort by MinY.
struct ELEMENT_ENV
{
    ENVOLUPANT env;
    const char *nom;
    uint32_t posicio;
};

// Takes 32 bytes in the order MinX, MaxX, MinY, MaxY. LlegeixEnvolupantBytes must keep the same
// order.
void EscriuEnvolupantBytes(unsigned char *b, const ENVOLUPANT &e)
{
    kxle::PosaF64(b, e.MinX);
    kxle::PosaF64(b + 8, e.MaxX);
    kxle::PosaF64(b + 16, e.MinY);
    kxle::PosaF64(b + 24, e.MaxY);
}

ENVOLUPANT LlegeixEnvolupantBytes(const unsigned char *b)
{
    return {kxle::TreuF64(b), kxle::TreuF64(b + 8), kxle::TreuF64(b + 16), kxle::TreuF64(b + 24)};
}

// Returns a copy, since the directory function hands out a static buffer that a later call would
// overwrite.
std::string CarpetaDe(const char *cami)
{
    return DonaDirectoriDeCami(cami);
}
} // namespace

namespace kxenv
{
// Builds the result in three heap blocks: the envelopes, the name pointers, and one block of slots
// of `amplada` bytes that holds all the names. The caller therefore frees the envelopes, noms[0]
// and noms, and no other name pointer.
ENVOLUPANT *CreaResultats(const std::vector<ENVOLUPANT> &envs, const std::vector<std::string> &noms,
                          size_t amplada, char ***sortida_noms, uint32_t *n)
{
    *sortida_noms = nullptr;
    size_t m = envs.size();
    ENVOLUPANT *e = static_cast<ENVOLUPANT *>(malloc(sizeof(ENVOLUPANT) * (m ? m : 1)));
    char **p = static_cast<char **>(malloc(sizeof(char *) * (m ? m : 1)));
    char *bloc = static_cast<char *>(calloc(m ? m : 1, amplada ? amplada : 1));
    if (!e || !p || !bloc)
    {
        free(e);
        free(p);
        free(bloc);
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    for (size_t i = 0; i < m; i++)
    {
        e[i] = envs[i];
        p[i] = bloc + i * amplada;
        CopiaCadenaLimitadaSlot(p[i], noms[i], amplada);
    }
    // With no elements the name block still hangs from p[0], so the usual release through noms[0]
    // also works for an empty result.
    if (m == 0) p[0] = bloc;
    *sortida_noms = p;
    *n = static_cast<uint32_t>(m);
    return e;
}

// Cuts a name that does not fit and always ends it when the slot has room for a byte: with a width
// of 5, "abcdef" is stored as "abcd".
void CopiaCadenaLimitadaSlot(char *slot, const std::string &nom, size_t amplada)
{
    if (!amplada) return;
    size_t l = std::min(nom.size(), amplada - 1);
    memcpy(slot, nom.data(), l);
    slot[l] = '\0';
}
} // namespace kxenv

// The ENV name is the list's path with its last character replaced by '{', so "a.lst" gives
// "a.ls{". A path already ending in '{' is refused, as it would name itself. The result is heap
// memory that the caller frees.
char *DonaNomFitxerEnv(const char *cami)
{
    if (!cami || !*cami) return nullptr;
    size_t l = strlen(cami);
    if (cami[l - 1] == '{') return nullptr;
    char *nom = strdup(cami);
    if (!nom)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    nom[l - 1] = '{';
    return nom;
}

// Measures each member, sorts by MinY, writes the ENV file and returns the envelopes in list
// order. The sorted order exists for the range search of the reader; the stored positions let the
// reader undo it.
ENVOLUPANT *ConstrueixFitxerEnv(const char *llista, char ***noms, uint32_t *n)
{
    if (noms) *noms = nullptr;
    if (n) *n = 0;
    if (!llista || !noms || !n) return nullptr;
    size_t n_llista = 0, mida_bloc = 0;
    LLISTA_CADENES_BLOC membres = LlegeixLlistaFitxersBloc(llista, &n_llista, &mida_bloc);
    if (!membres)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, llista);
        return nullptr;
    }
    // Frees the name block on every return. The elements point into it, so it has to live until
    // the results are copied out at the end.
    struct ALLIBERA
    {
        LLISTA_CADENES_BLOC l;
        ~ALLIBERA() { AlliberaLlistaCadenesBloc(l); }
    } allibera{membres};
    // The header holds the count in 32 bits, so a longer list cannot be stored.
    if (n_llista == 0 || n_llista > UINT32_MAX) return nullptr;

    std::vector<ELEMENT_ENV> elements(n_llista);
    size_t mes_llarg = 0;
    for (size_t i = 0; i < n_llista; i++)
    {
        // A member that cannot be measured keeps what the dispatcher left.
        InicialitzaEnvolupantBuit(&elements[i].env);
        LlegeixEnvolupantCapa(&elements[i].env, membres[i]);
        elements[i].nom = membres[i];
        elements[i].posicio = static_cast<uint32_t>(i);
        mes_llarg = std::max(mes_llarg, strlen(membres[i]));
    }
    // The search relies on ascending MinY. The stable sort keeps members with the same MinY in
    // list order.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const ELEMENT_ENV &a, const ELEMENT_ENV &b) { return a.env.MinY < b.env.MinY; });

    char *nom_env = DonaNomFitxerEnv(llista);
    if (!nom_env) return nullptr;
    std::string env_nom = nom_env;
    free(nom_env);

    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, "ENV");
    cap.versio_major = 2;
    // A minor version other than 0 tells the reader that the section of list positions follows the
    // names.
    cap.versio_minor = 1;
    cap.indicadors = 0;
    cap.n_elements = static_cast<uint32_t>(n_llista);
    InicialitzaEnvolupantBuit(&cap.envolupant);
    for (const ELEMENT_ENV &e : elements)
        AmpliaEnvolupantCapaAmbArc(&cap.envolupant, &e.env);

    // The sections after the header, in one buffer.
    std::string carpeta = CarpetaDe(env_nom.c_str());
    std::vector<std::string> relatius(n_llista);
    size_t amplada = 1;
    for (size_t k = 0; k < n_llista; k++)
    {
        char nom[MIDA_CAMI];
        CopiaCadenaLimitada(nom, elements[k].nom, sizeof nom);
        // Names are stored relative to the ENV file's folder, so that the folder can move with its
        // layers; where no relative form is given, the name stays as listed.
        const char *r = FesCamiRelatiu(carpeta.c_str(), nom);
        relatius[k] = r ? r : elements[k].nom;
        amplada = std::max(amplada, relatius[k].size() + 1);
    }
    // The sections are the envelopes (32 bytes each), the running maxima (8 each), the name width
    // (4), the names and the list positions (4 each). With 2 members and a width of 10 they start
    // at 0, 64, 80, 84 and 104, and end at 112. The zero fill supplies the end of each name, as
    // the copies below leave out the terminator.
    std::vector<unsigned char> dades(40 * n_llista + 4 + amplada * n_llista + 4 * n_llista, 0);
    unsigned char *p = dades.data();
    double maxim = 0;
    for (size_t k = 0; k < n_llista; k++)
        EscriuEnvolupantBytes(p + 32 * k, elements[k].env);
    p += 32 * n_llista;
    for (size_t k = 0; k < n_llista; k++)
    {
        // The largest MaxY up to this position: 5, 3, 9 are stored as 5, 5, 9. The row never
        // falls, so a maximum below the query rules out all earlier elements at once. The first
        // value is taken as it is, since starting from 0 would be wrong for negative coordinates.
        maxim = k == 0 ? elements[0].env.MaxY : std::max(maxim, elements[k].env.MaxY);
        kxle::PosaF64(p + 8 * k, maxim);
    }
    p += 8 * n_llista;
    kxle::PosaU32(p, static_cast<uint32_t>(amplada));
    p += 4;
    for (size_t k = 0; k < n_llista; k++)
        memcpy(p + amplada * k, relatius[k].data(), relatius[k].size());
    p += amplada * n_llista;
    for (size_t k = 0; k < n_llista; k++)
        kxle::PosaU32(p + 4 * k, elements[k].posicio);

    // Written beside the list under a temporary name: a half-written file never takes the
    // ENV name, so it can never pass for a current one.
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, env_nom.c_str(), "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, env_nom.c_str());
        return nullptr;
    }
    if (EscriuCapcaleraVector(f, &cap) != 0)
    {
        DescartaSubstitucioFitxer(&s);
        return nullptr;
    }
    // The replacement is confirmed only after a complete write, because || stops at the first
    // failure; either failure discards the temporary file.
    if (fwrite(dades.data(), 1, dades.size(), f) != dades.size() || !ConfirmaSubstitucioFitxer(&s))
    {
        DescartaSubstitucioFitxer(&s);
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, env_nom.c_str());
        return nullptr;
    }
    // Gives the ENV file the dates of the list, which is what marks it as current for later reads.
    // It has to follow the confirmation, when the new file has its final name.
    CopiaDatesFitxer(llista, env_nom.c_str());

    std::sort(elements.begin(), elements.end(),
              [](const ELEMENT_ENV &a, const ELEMENT_ENV &b) { return a.posicio < b.posicio; });
    std::vector<ENVOLUPANT> envs(n_llista);
    std::vector<std::string> absoluts(n_llista);
    for (size_t i = 0; i < n_llista; i++)
    {
        envs[i] = elements[i].env;
        absoluts[i] = elements[i].nom;
    }
    return kxenv::CreaResultats(envs, absoluts, mes_llarg + 1, noms, n);
}

// Runs the builder for the sake of the file and drops its results. noms[0] is freed before the
// array that holds it.
int ActualitzaFitxerEnv(const char *llista)
{
    char **noms = nullptr;
    uint32_t n = 0;
    ENVOLUPANT *e = ConstrueixFitxerEnv(llista, &noms, &n);
    if (!e) return 1;
    free(e);
    if (noms) free(noms[0]);
    free(noms);
    return 0;
}

namespace
{
// An open, current ENV file with its header, or null (no message of this unit).
FILE *ObreFitxerEnvVigent(const char *cami, std::string &nom_env, CAPCALERA_VECTOR *cap)
{
    char *nom = DonaNomFitxerEnv(cami);
    if (!nom) return nullptr;
    nom_env = nom;
    free(nom);
    if (ComprovaAccesFitxer(nom_env.c_str(), 4) != 0) return nullptr;
    // The list is compared with the ENV file; the dates of the member layers play no part here.
    if (CalculaDiferenciaDatesFitxers(cami, nom_env.c_str(), SEGONS_VIGENCIA_ENV) != 0) return nullptr;
    FILE *f = ObreFitxer(nom_env.c_str(), "rb");
    if (!f) return nullptr;
    // A header that cannot be read, has another major version, no elements or an undefined
    // envelope is treated like a file that is not there, so the callers can fall back on the list.
    if (LlegeixCapcaleraVector(f, "ENV", cap) != 0 || cap->versio_major != 2 || cap->n_elements == 0 ||
        !EsValorDefinit(cap->envolupant.MinX) || !EsValorDefinit(cap->envolupant.MaxX) ||
        !EsValorDefinit(cap->envolupant.MinY) || !EsValorDefinit(cap->envolupant.MaxY))
    {
        fclose(f);
        return nullptr;
    }
    return f;
}

// Reads `mida` bytes at `posicio`.
bool LlegeixA(FILE *f, uint64_t posicio, void *desti, size_t mida)
{
    // fseek takes a long, which has 32 bits on Windows, so a position beyond that range is refused
    // instead of being cut.
    if (posicio > static_cast<uint64_t>(INT32_MAX)) return false;
    return fseek(f, static_cast<long>(posicio), SEEK_SET) == 0 && fread(desti, 1, mida, f) == mida;
}

// Reads single values of the sorted sections straight from the file, so a search does not load
// them whole. A failed read returns 0 and clears `ok`, which stays cleared: the loops test it to
// stop, and the caller must test it before using the range.
struct CERCA_ENV
{
    FILE *f;
    uint32_t n;
    bool ok = true;

    double MinY(int64_t k)
    {
        unsigned char b[32];
        if (!LlegeixA(f, 48 + 32 * static_cast<uint64_t>(k), b, sizeof b))
        {
            ok = false;
            return 0;
        }
        return LlegeixEnvolupantBytes(b).MinY;
    }
    // The maxima follow the `n` envelopes: with n = 1000, entry 2 is at 48 + 32000 + 16 = 32064.
    double MaximY(int64_t k)
    {
        unsigned char b[8];
        if (!LlegeixA(f, 48 + 32 * static_cast<uint64_t>(n) + 8 * static_cast<uint64_t>(k), b, sizeof b))
        {
            ok = false;
            return 0;
        }
        return kxle::TreuF64(b);
    }
};

// Position estimate from a y distance, truncated and kept within [0, n - 1].
int64_t Estima(double d, double escala, uint32_t n)
{
    // With d = 25, escala = 9.99 and n = 1000 this gives 249. The negated test also sends a NaN to
    // 0.
    double t = d * escala;
    if (!(t > 0)) return 0;
    if (t >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<int64_t>(t);
}

// The range of sorted positions that can meet the query in y.
void CercaRang(CERCA_ENV &c, const ENVOLUPANT &e, const ENVOLUPANT &q, int64_t *lo, int64_t *hi)
{
    // The step is at least 1 only when n exceeds the limit, which the caller checks first; with a
    // step of 0 the loops below would not advance.
    const int64_t n = c.n, pas = n / MAX_ELEMENTS_ENV_SENSE_CERCA;
    const double escala = (n - 1) / (e.MaxY - e.MinY);
    // Without a y span the estimate means nothing: the whole range.
    if (!(e.MaxY > e.MinY) || !std::isfinite(escala))
    {
        *lo = 0;
        *hi = n - 1;
        return;
    }
    // High end: as MinY ascends, everything after a position whose MinY lies above the query can
    // be left out. The estimate assumes evenly spread elements and is just a starting point; the
    // loops move it in steps until such a position, or the last one, is reached.
    int64_t h = Estima(std::max(0.0, q.MaxY - e.MinY), escala, c.n);
    if (h < n - 1)
    {
        if (c.MinY(h) > q.MaxY)
        {
            while (c.ok && h - pas >= 0 && c.MinY(h - pas) > q.MaxY)
                h -= pas;
        }
        else
        {
            for (;;)
            {
                if (h + pas >= n - 1)
                {
                    h = n - 1;
                    break;
                }
                h += pas;
                if (!c.ok || c.MinY(h) > q.MaxY) break;
            }
        }
    }
    // Low end, found in the same way on the running maxima: it stops at 0 or at a position whose
    // maximum lies below the query. Both ends are coarse, so the range may hold extra elements but
    // leaves out none that meets the query in y.
    int64_t l = Estima(q.MinY - e.MinY, escala, c.n);
    if (l > 0)
    {
        if (c.MaximY(l) < q.MinY)
        {
            while (c.ok && l + pas < n - 1 && c.MaximY(l + pas) < q.MinY)
                l += pas;
        }
        else
        {
            for (;;)
            {
                l -= pas;
                if (l <= 0)
                {
                    l = 0;
                    break;
                }
                if (!c.ok || c.MaximY(l) < q.MinY) break;
            }
        }
    }
    *lo = l;
    *hi = h;
}
} // namespace

// Returns null without a message when there is no current ENV file, and after a message when its
// contents do not fit its size. A query narrows the result in y alone, and only for large files,
// so callers still have to test each envelope.
ENVOLUPANT *LlegeixFitxerEnv(const char *cami, char ***noms, uint32_t *n, const ENVOLUPANT *consulta)
{
    if (noms) *noms = nullptr;
    if (!cami || !noms || !n) return nullptr;
    std::string nom_env;
    CAPCALERA_VECTOR cap;
    FILE *f = ObreFitxerEnvVigent(cami, nom_env, &cap);
    if (!f) return nullptr;
    struct TANCA
    {
        FILE *f;
        ~TANCA() { fclose(f); }
    } tanca{f};
    auto malmes = [&]() -> ENVOLUPANT *
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_env.c_str());
        *n = 0;
        return nullptr;
    };
    // The file is outside input: every count and position is checked against its size before
    // anything is allocated or sought.
    const uint64_t nn = cap.n_elements;
    const int64_t mida = DonaMidaFitxerObert(f);
    unsigned char b[8];
    // The smallest possible size is the 48-byte header, 40 bytes per element and the 4-byte width:
    // 452 bytes for 10 elements. The width sits just after the maxima.
    if (mida < 0 || static_cast<uint64_t>(mida) < 52 + 40 * nn || !LlegeixA(f, 48 + 40 * nn, b, 4))
        return malmes();
    const uint64_t amplada = kxle::TreuU32(b);
    const bool amb_posicions = cap.versio_minor != 0;
    if (amplada == 0 ||
        static_cast<uint64_t>(mida) < 52 + 40 * nn + amplada * nn + (amb_posicions ? 4 * nn : 0))
        return malmes();

    int64_t lo = 0, hi = static_cast<int64_t>(nn) - 1;
    if (consulta && nn > MAX_ELEMENTS_ENV_SENSE_CERCA)
    {
        CERCA_ENV c{f, cap.n_elements};
        CercaRang(c, cap.envolupant, *consulta, &lo, &hi);
        if (!c.ok) return malmes();
    }
    // The ends cannot cross when the query and the stored envelopes have MinY <= MaxY: the low end
    // then lies wholly below the query and the high end above it.
    if (hi < lo)
    {
        ErrorIntern(__LINE__, MODUL);
        *n = 0;
        return nullptr;
    }
    const size_t m = static_cast<size_t>(hi - lo + 1);
    // Sorted positions in the order of the result.
    std::vector<uint32_t> ordre(m);
    for (size_t i = 0; i < m; i++)
        ordre[i] = static_cast<uint32_t>(lo + static_cast<int64_t>(i));
    if (amb_posicions)
    {
        std::vector<unsigned char> pos(4 * m);
        if (!LlegeixA(f, 52 + 40 * nn + amplada * nn + 4 * static_cast<uint64_t>(lo), pos.data(), pos.size()))
            return malmes();
        std::vector<std::pair<uint32_t, uint32_t>> parelles(m);
        for (size_t i = 0; i < m; i++)
        {
            // Pairs each list position with its sorted position, so that sorting the pairs
            // restores list order: from lo = 4, positions 7, 2, 5 turn `ordre` 4, 5, 6 into 5, 6,
            // 4.
            parelles[i] = {kxle::TreuU32(&pos[4 * i]), ordre[i]};
            if (parelles[i].first >= nn) return malmes();
        }
        std::sort(parelles.begin(), parelles.end());
        for (size_t i = 0; i < m; i++)
            ordre[i] = parelles[i].second;
    }
    std::string carpeta = CarpetaDe(nom_env.c_str());
    std::vector<ENVOLUPANT> envs(m);
    std::vector<std::string> resolts(m);
    // One byte more than the slot, kept at zero, so that a name filling its whole slot still ends.
    std::vector<char> nom(amplada + 1, '\0');
    for (size_t i = 0; i < m; i++)
    {
        unsigned char e[32];
        if (!LlegeixA(f, 48 + 32 * static_cast<uint64_t>(ordre[i]), e, sizeof e) ||
            !LlegeixA(f, 52 + 40 * nn + amplada * ordre[i], nom.data(), amplada))
            return malmes();
        envs[i] = LlegeixEnvolupantBytes(e);
        nom[amplada] = '\0';
        // Names stored relative to the ENV file's folder; absolute ones stay as they are.
        char resolt[2 * MIDA_CAMI];
        CopiaCadenaLimitada(resolt, nom.data(), MIDA_CAMI);
        const char *r = ResolCamiRelatiu(carpeta.c_str(), resolt, true);
        resolts[i] = r ? r : nom.data();
    }
    // The slots have room for the folder joined to a stored name, plus the terminator.
    ENVOLUPANT *resultat = kxenv::CreaResultats(envs, resolts, carpeta.size() + amplada + 1, noms, n);
    if (!resultat) *n = 0;
    return resultat;
}

// Tries the current ENV file first, then measures the symbols of a point file, or else builds the
// ENV file from the list. The query reaches only the first path; the other two are not given it.
// The pixel sizes matter only for point files.
ENVOLUPANT *ObteEnvolupantsCapa(const char *cami, char ***noms, uint32_t *n, const ENVOLUPANT *consulta,
                                double mida_pixel_x, double mida_pixel_y)
{
    if (noms) *noms = nullptr;
    if (!cami) return nullptr;
    if (ENVOLUPANT *e = LlegeixFitxerEnv(cami, noms, n, consulta)) return e;
    char ext[8];
    DonaExtensio(ext, sizeof ext, cami);
    if (KxIgualsSenseCas1252(ext, "pnt"))
        return CreaEnvolupantsSimbolsPunts(cami, noms, n, mida_pixel_x, mida_pixel_y);
    return ConstrueixFitxerEnv(cami, noms, n);
}

// Takes the union kept in the ENV header, so no member is opened. On failure `env` is left as it
// was.
int LlegeixEnvolupantFitxerEnv(ENVOLUPANT *env, const char *cami)
{
    if (!env || !cami) return 1;
    std::string nom_env;
    CAPCALERA_VECTOR cap;
    FILE *f = ObreFitxerEnvVigent(cami, nom_env, &cap);
    if (!f) return 1;
    fclose(f);
    *env = cap.envolupant;
    return 0;
}

// Goes from cheap to costly: a point file is read directly, then the ENV header is tried, and only
// then is each member measured. This last path does not write an ENV file, so the next call
// without a current one measures them again.
int LlegeixEnvolupantLlistaFitxers(ENVOLUPANT *env, const char *cami)
{
    if (!env || !cami) return 1;
    char ext[8];
    DonaExtensio(ext, sizeof ext, cami);
    if (KxIgualsSenseCas1252(ext, "pnt")) return LlegeixEnvolupantVector(env, cami);
    if (LlegeixEnvolupantFitxerEnv(env, cami) == 0) return 0;
    size_t n = 0, mida_bloc = 0;
    LLISTA_CADENES_BLOC membres = LlegeixLlistaFitxersBloc(cami, &n, &mida_bloc);
    if (!membres)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, cami);
        return 1;
    }
    if (n == 0)
    {
        AlliberaLlistaCadenesBloc(membres);
        return 1;
    }
    LlegeixEnvolupantCapa(env, membres[0]);
    for (size_t i = 1; i < n; i++)
    {
        ENVOLUPANT e;
        InicialitzaEnvolupantBuit(&e);
        LlegeixEnvolupantCapa(&e, membres[i]);
        AmpliaEnvolupantCapaAmbArc(env, &e);
    }
    AlliberaLlistaCadenesBloc(membres);
    return 0;
}

// With no envelopes `env` is left untouched, so a caller that may pass none has to set it
// beforehand.
void CalculaEnvolupantEnvolupants(ENVOLUPANT *env, const ENVOLUPANT *envolupants, uint32_t n)
{
    if (!env || !envolupants || n == 0) return;
    *env = envolupants[0];
    for (uint32_t i = 1; i < n; i++)
        AmpliaEnvolupantCapaAmbArc(env, &envolupants[i]);
}
