/*
 * Records the current run as a process at the end of a layer's lineage and keeps the tolerances of
 * that last process. The work passes through layers: a file path is read into a record, an
 * organisation name becomes a whole party, absent arguments get their defaults, and
 * AfegeixProcesLlinatge builds the process and counts it. The run flag ProcesJaRegistrat, together
 * with a comparison against the last process, decides whether a registration appends or just
 * renews a date. Tolerances go to whichever process is last, so they have to be stored after the
 * registration they belong to.
 */
#include "docrel/process_registration.h"

#include "docrel/process_parameters.h"
#include "docrel/secret_masking.h"
#include "docrel/vector_doc.h"
#include "docrel/wps_description.h"
#include "general/descriptor_texts.h"
#include "general/file_dates.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/rel_creation_parameters.h"
#include "win32/process.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

uint32_t RegistreLlinatgeActiu = 1;

namespace
{
// The message of each program's own table that describes the program (not one of our sets).
constexpr uint16_t MISSATGE_DESCRIPCIO_PROGRAMA = 10001;
// Room of the module path the description is looked up from.
constexpr size_t MIDA_NOM_MODUL = 512;

// Source of the default start date when set; while it is null the current time is used.
int (*g_rellotge)(DATA_HORA *) = nullptr;

// A history is stored with its passwords masked, whoever wrote it.
std::string HistoryEmmascarada(const char *history)
{
    return EmmascaraSecretsLiniaOrdres(history);
}

// The running program's description (message 10001 of its own table), only for a program
// without a WPS description; null when there is none or memory runs out (message 264).
char *DonaPurposePerDefecte()
{
    // The eight extra bytes leave room for an extension added to a path that fills its part: 511
    // characters, ".stb" and the terminator take 516 of the 520.
    char modul[MIDA_NOM_MODUL + 8];
    if (DonaNomModul(nullptr, modul, MIDA_NOM_MODUL) == 0) return nullptr;
    // Ends the text even when the path took the whole length offered.
    modul[MIDA_NOM_MODUL - 1] = '\0';
    // Has to come before the next two calls, which rewrite the path in place.
    if (ExisteixFitxerWPS(modul)) return nullptr;
    CanviaExtensio(modul, ".stb");
    TreuDirectoriNT(modul);
    const char *text = stbDeProgramaExtern(0, MISSATGE_DESCRIPCIO_PROGRAMA, modul, 1);
    if (!text || !*text) return nullptr;
    // The caller owns the copy and releases it with free, as PROPIS does below.
    char *copia = strdup(text);
    // Taken for a program without a description, the process would be recorded without it.
    if (!copia) throw std::bad_alloc();
    return copia;
}

// Sets the start of the interval alone; the end stays as InicialitzaData leaves it.
void DonaDataPerDefecte(INTERVAL_DATES *data)
{
    memset(data, 0, sizeof *data);
    InicialitzaData(&data->inici);
    InicialitzaData(&data->fi);
    if (g_rellotge)
        g_rellotge(&data->inici);
    else
        DonaDataHoraActual(&data->inici);
}

// Two nulls do not count as equal here, so EsProcesIdentic calls it only when at least one of the
// texts exists.
bool TextsIguals(const char *a, const char *b)
{
    return a && b && strcmp(a, b) == 0;
}

// Step 6: the last process matches the arguments as given (the history already masked).
bool EsProcesIdentic(const PROCES_LLINATGE *l, const RESPONSABLE *responsable, const char *history,
                     const char *purpose)
{
    if (l->nOrganismes > 0 || responsable)
    {
        // Once either side has a party, both need exactly one: a process with two parties never
        // matches, even if its first is the one given.
        if (l->nOrganismes != 1 || !responsable) return false;
        if (ComparaResponsables(&l->organisme[0], responsable, 0) != 0) return false;
    }
    // Null matches null alone: an empty history against a missing one makes the processes
    // different.
    if ((l->history || history) && !TextsIguals(l->history, history)) return false;
    if ((l->purpose || purpose) && !TextsIguals(l->purpose, purpose)) return false;
    return true;
}

// The last bound decides: 25 * DBL_EPSILON is about 5.6e-15, so 1e-15 counts as zero while 1e-12,
// though inside the 1e-9 limits, is a real tolerance. NaN fails the comparisons and is therefore
// not zero.
bool EsZeroTolerancia(double v)
{
    return v >= -1e-9 && v <= 1e-9 && std::fabs(v) <= 25 * DBL_EPSILON;
}

// Replaces the whole list of the last process instead of adding to it. A lineage without processes
// is left alone and reported as success.
int DesaTolerancies(LLINATGE *llinatge, const char *const *noms, const double *valors, int n)
{
    if (!llinatge || llinatge->nivell.nProcessos == 0 || !llinatge->nivell.proces) return 0;
    PROCES_LLINATGE *p = &llinatge->nivell.proces[llinatge->nivell.nProcessos - 1];
    // The old list goes first and its fields are cleared, so that a failed allocation leaves an
    // empty list and no dangling pointer.
    free(p->tolerancia);
    p->tolerancia = nullptr;
    p->nTolerancies = 0;
    auto *t = static_cast<TOLERANCIA_PROCES *>(calloc(static_cast<size_t>(n), sizeof(TOLERANCIA_PROCES)));
    if (!t)
    {
        MostraSenseMemoria();
        return 1;
    }
    for (int i = 0; i < n; i++)
    {
        CopiaCadenaLimitada(t[i].nom, noms[i], sizeof t[i].nom);
        t[i].valor = valors[i];
    }
    p->tolerancia = t;
    p->nTolerancies = static_cast<uint32_t>(n);
    return 0;
}

// Reads, registers, writes back and releases the layer `fitxer`. 0 done, 1 not read.
int RegistraFitxer(const char *fitxer)
{
    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(fitxer, &md, nullptr, 0);
    // A record can come back and still be flagged as unusable; it is then released without being
    // registered or written.
    if ((r & MD_LLEGIDA_NO_USABLE) || !md)
    {
        AlliberaMetaDades(md);
        return 1;
    }
    // The nulls ask for the run's own defaults. The process must be in the lineage before the
    // record is written back on the next line.
    RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, fitxer);
    DesaMetaDades(fitxer, md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    return 0;
}
} // namespace

char *DuplicaLiniaOrdres()
{
    // A missing command line gives an empty copy, which leaves null to mean that memory ran out.
    const char *linia = GetCommandLine();
    return strdup(linia ? linia : "");
}

int AfegeixProcesLlinatge(LLINATGE *llinatge, const RESPONSABLE *responsable, const char *history,
                          const char *purpose, const INTERVAL_DATES *data, const char *fitxer_capa)
{
    if (!llinatge) return 1;
    NIVELL_LLINATGE *nivell = &llinatge->nivell;
    auto *nou = static_cast<PROCES_LLINATGE *>(
        realloc(nivell->proces, (static_cast<size_t>(nivell->nProcessos) + 1) * sizeof(PROCES_LLINATGE)));
    // Every failure here is memory running out: it is said, so that the caller does not fail in
    // silence.
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    // Stored at once because realloc may have moved the array and released the old block. The
    // count stays as it was, so until the end the new slot is just spare room that readers of the
    // level do not see.
    nivell->proces = nou;
    PROCES_LLINATGE *p = &nou[nivell->nProcessos];
    // The slot holds whatever realloc left there; zeroed, it can be released by
    // AlliberaProcesLlinatge however little of it has been filled.
    memset(p, 0, sizeof *p);
    // Freed on every way out but the one that counts it, memory running out included.
    struct PROCES
    {
        PROCES_LLINATGE *p;
        ~PROCES()
        {
            if (p) AlliberaProcesLlinatge(p);
        }
    } propi{p};

    // Drops to false at the first failed copy; the later copies are then skipped and the message
    // is shown once.
    bool fet = true;
    if (responsable && AfegeixResponsable(&p->organisme, &p->nOrganismes, responsable) != 0) fet = false;
    if (fet && history)
    {
        p->history = strdup(HistoryEmmascarada(history).c_str());
        if (!p->history) fet = false;
    }
    if (fet && purpose)
    {
        p->purpose = strdup(purpose);
        if (!p->purpose) fet = false;
    }
    if (!fet)
    {
        MostraSenseMemoria();
        return 1;
    }
    if (data) p->date = *data;
    // The result is not a failure code: 1 means a run without arguments, whose process is still
    // appended.
    OmpleParametresProces(p, fitxer_capa, llinatge, "QUALITY:LINEAGE");
    p->marca = 0;
    // Counting the process hands it to the lineage, and clearing propi.p right after keeps the
    // destructor from releasing what the lineage now owns.
    nivell->nProcessos++;
    propi.p = nullptr;
    return 0;
}

int RegistraProcesResponsableAlLlinatge(LLINATGE *llinatge, const RESPONSABLE *responsable,
                                        const char *history, const char *purpose,
                                        const INTERVAL_DATES *data, const char *fitxer_capa)
{
    // Tested before the lineage, so with the switch off even a null lineage gives 0.
    if (RegistreLlinatgeActiu == 0) return 0;
    if (!llinatge) return 1;

    // Freed on every way out, memory running out included.
    struct PROPIS
    {
        RESPONSABLE part;
        char *history = nullptr, *purpose = nullptr;
        PROPIS() { InicialitzaResponsable(&part); }
        ~PROPIS()
        {
            free(history);
            free(purpose);
            AlliberaResponsable(&part);
        }
    } propis;
    RESPONSABLE &part = propis.part;
    // Tells a filled `part` from one merely initialised: with no party given and no default found,
    // the process is appended without any.
    bool te_part = false;
    const RESPONSABLE *font_part = responsable ? responsable
                                               : DonaOrganismePerDefecte(nullptr, ROL_RESPONSABLE_PROCESSADOR);
    if (font_part)
    {
        if (CopiaResponsable(font_part, &part) != 0) return 1;
        te_part = true;
    }

    // Without memory for the command line the run is not recorded without it: memory running out
    // goes on as std::bad_alloc, as in the filling of its parameters.
    if (!history && !(propis.history = DuplicaLiniaOrdres())) throw std::bad_alloc();
    const char *history_rec = history ? history : propis.history;
    if (!purpose) propis.purpose = DonaPurposePerDefecte();
    const char *purpose_rec = purpose ? purpose : propis.purpose;
    INTERVAL_DATES data_rec;
    if (data)
        data_rec = *data;
    else
        DonaDataPerDefecte(&data_rec);

    int resultat = 0;
    NIVELL_LLINATGE *nivell = &llinatge->nivell;
    // Stored histories are masked, so the given one is masked too before comparing; otherwise a
    // command line with a password would never match its own record.
    std::string history_arg = history ? HistoryEmmascarada(history) : std::string();
    // The comparison counts only after this run has registered something. An equal process left by
    // an earlier run is not touched, and the new run gets its own.
    if (ProcesJaRegistrat == 1 && nivell->nProcessos > 0 && nivell->proces &&
        EsProcesIdentic(&nivell->proces[nivell->nProcessos - 1], responsable,
                        history ? history_arg.c_str() : nullptr, purpose))
    {
        nivell->proces[nivell->nProcessos - 1].date = data_rec;
    }
    else
    {
        resultat = AfegeixProcesLlinatge(llinatge, te_part ? &part : nullptr, history_rec, purpose_rec, &data_rec,
                                         fitxer_capa);
        // Raised only on success, so that a failed append does not make the next call look for a
        // process of this run.
        if (resultat == 0) ProcesJaRegistrat = 1;
    }
    return resultat;
}

int RegistraProcesAlLlinatge(LLINATGE *llinatge, const char *organisme, const char *history,
                             const char *purpose, const INTERVAL_DATES *data, const char *fitxer_capa)
{
    const RESPONSABLE *responsable = nullptr;
    // Freed on every way out, memory running out included.
    struct COPIA
    {
        RESPONSABLE r;
        COPIA() { InicialitzaResponsable(&r); }
        ~COPIA() { AlliberaResponsable(&r); }
    } propia;
    RESPONSABLE &copia = propia.r;
    // The organisation's record is static: copied before the default one may overwrite it.
    if (organisme && !EsCadenaEnBlanc(organisme))
    {
        if (CopiaResponsable(DonaResponsableOrganisme(organisme, ROL_RESPONSABLE_PROCESSADOR), &copia) != 0)
            return 1;
        // For a null or blank name this stays null, and the function called below looks up the
        // default organisation.
        responsable = &copia;
    }
    return RegistraProcesResponsableAlLlinatge(llinatge, responsable, history, purpose, data, fitxer_capa);
}

// The precision is stored even when it is zero, and it takes the place of any longer list the
// process had.
int DesaPrecisioLlinatge(LLINATGE *llinatge, double precisio)
{
    const char *const noms[] = {NOM_TOLERANCIA_PRECISIO};
    return DesaTolerancies(llinatge, noms, &precisio, 1);
}

int DesaToleranciesTopologiques(LLINATGE *llinatge, double precisio, double pseudonode, double arc_snap,
                                double undershoot, double node_snap, double dangle)
{
    const char *noms[6] = {NOM_TOLERANCIA_PRECISIO};
    double valors[6] = {precisio};
    // The precision always holds the first place; the others follow without gaps. With precisio
    // 0.5, pseudonode 0 and arc_snap 2, the list is "Precision" 0.5 and "Arc snap" 2, and n ends
    // at 2.
    int n = 1;
    const struct
    {
        const char *nom;
        double valor;
    } opcionals[] = {{NOM_TOLERANCIA_PSEUDONODE, pseudonode},
                     {NOM_TOLERANCIA_ARC_SNAP, arc_snap},
                     {NOM_TOLERANCIA_UNDERSHOOT, undershoot},
                     {NOM_TOLERANCIA_NODE_SNAP, node_snap},
                     {NOM_TOLERANCIA_DANGLE, dangle}};
    for (const auto &o : opcionals)
    {
        if (EsZeroTolerancia(o.valor)) continue;
        noms[n] = o.nom;
        valors[n] = o.valor;
        n++;
    }
    return DesaTolerancies(llinatge, noms, valors, n);
}

int RegistraProcesAFitxersCapa(const char *cami, METADADES_CAPA *md, uint32_t flags)
{
    if (!cami) return 1;
    const uint32_t actiu = RegistreLlinatgeActiu;
    // With the switch at 0 the registrations below would return success without recording
    // anything, so it is turned on and the caller's value put back before returning.
    RegistreLlinatgeActiu = 1;
    int resultat = 0;
    // This flag wins over the others, which are then ignored. A record given in `md` is changed in
    // memory only: writing and releasing it stay with the caller.
    if (flags & REGISTRA_FITXER_DONAT)
    {
        if (md)
            RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, cami);
        else
            resultat = RegistraFitxer(cami);
    }
    else
    {
        const struct
        {
            uint32_t flag;
            const char *extensio;
        } fitxers[] = {{REGISTRA_FITXER_POL, ".pol"},
                       {REGISTRA_FITXER_ARC, ".arc"},
                       {REGISTRA_FITXER_NOD, ".nod"},
                       {REGISTRA_FITXER_PNT, ".pnt"}};
        for (const auto &f : fitxers)
        {
            if (!(flags & f.flag)) continue;
            std::string fitxer = std::string(DonaCamiSenseExtensio(cami)) + f.extensio;
            // The first file that cannot be read ends the loop, but earlier ones are already
            // written. With .pol, .arc and .nod asked for and .arc unreadable, .pol has been
            // processed, .nod is not tried and the result is 1.
            if (RegistraFitxer(fitxer.c_str()) != 0)
            {
                resultat = 1;
                break;
            }
        }
    }
    RegistreLlinatgeActiu = actiu;
    return resultat;
}

void FixaRellotgeRegistreProces(int (*rellotge)(DATA_HORA *ara))
{
    g_rellotge = rellotge;
}

void ReiniciaRegistreProces()
{
    RegistreLlinatgeActiu = 1;
    // With the flag down, the next registration appends without comparing.
    ProcesJaRegistrat = 0;
    g_rellotge = nullptr;
}
