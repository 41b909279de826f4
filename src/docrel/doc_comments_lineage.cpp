/*
 * Turns the comment lines of a layer's text documentation into metadata: dated lineage steps with
 * their command, processor, program description and tolerances, plus free comment text. One pass
 * over the text carries two pieces of state: tolerance values wait for the command line that uses
 * them, and a command header marks the next comment line as the place of its command. Tolerances
 * go to the last step of the lineage array, so that step must exist first. Two further entry
 * points add a precision to a quality tree once its text has proved to be a non-negative number.
 */
#include "docrel/doc_comments_lineage.h"

#include "docrel/lineage.h"
#include "docrel/quality_trees.h"
#include "general/dates.h"
#include "general/descriptor_texts.h"
#include "general/file_dates.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/rel_creation_parameters.h"
#include "settings/responsible_parties.h"
#include "win32/codepages.h"
#include "win32/files.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// The same index picks a name, its row of labels and its slot in the values read, so a new
// tolerance must be added to both tables at the same position.
constexpr int N_TOLERANCIES = 6;
// Matched character by character, with its run of spaces; its length also gives the start of the
// line's text.
constexpr const char *MARCA_COMENTARI = "comment     : ";

// The order matters: callers pass literal indexes, 0 for the precision and 1 for the pseudogen
// tolerance.
const char *const NOMS_TOLERANCIA[N_TOLERANCIES] = {"Precision",  "Pseudogen", "Arc snap",
                                                    "Undershoot", "Node snap", "Dangle"};

// The labels the topology builder printed, in its three languages (Spanish of old versions too).
const char *const ETIQUETES_TOLERANCIA[N_TOLERANCIES][5] = {
    {"Precisi\xf3: ", "Precisi\xf3n: ", "Precision: ", nullptr},
    {"Toler\xe0ncia de pseudogen: ", "Tolerancia de pseudogen: ", "Weed tolerance: ", nullptr},
    {"Toler\xe0ncia entre arcs: ", "Tolerancia entre arcos: ", "Arc snap tolerance: ", nullptr},
    {"Toler\xe0ncia d'escur\xe7"
     "ades: ",
     "Toler\xe0ncia de acortamientos: ", "Tolerancia de acortamientos: ", "Undershoot tolerance: ", nullptr},
    {"Toler\xe0ncia entre nodes: ", "Tolerancia entre nodos: ", "Node snap tolerance: ", nullptr},
    {"Toler\xe0ncia d'allargades: ", "Tolerancia de estiramientos: ", "Dangle length: ", nullptr},
};

// Looks at the first character only, so it is a filter before sscanf and not a full check. A
// leading space passes because sscanf skips it; an empty text fails.
bool ComencaComNombre(const char *text, bool admet_menys)
{
    char c = text[0];
    return (c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '+' || (admet_menys && c == '-');
}

// Removes the entries of value 0 (the list is freed when none is left).
void TreuTolerancieZero(PROCES_LLINATGE *proces)
{
    // Compacts in place, keeping the order: values 0.5, 0, 2 become 0.5, 2 with a count of 2. The
    // write index never passes the read index, so no entry is lost.
    uint32_t n = 0;
    for (uint32_t i = 0; i < proces->nTolerancies; i++)
        if (proces->tolerancia[i].valor != 0) proces->tolerancia[n++] = proces->tolerancia[i];
    proces->nTolerancies = n;
    if (n == 0)
    {
        free(proces->tolerancia);
        proces->tolerancia = nullptr;
    }
}

// A new TOLERANCE list of `n` entries named from the table; false after message 264.
bool PosaTolerancies(PROCES_LLINATGE *proces, const double *valors, const int *index, uint32_t n)
{
    // The new list is complete before the old one is freed, so running out of memory leaves the
    // process with its former tolerances.
    auto *llista = static_cast<TOLERANCIA_PROCES *>(calloc(n, sizeof(TOLERANCIA_PROCES)));
    if (!llista)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    for (uint32_t i = 0; i < n; i++)
    {
        snprintf(llista[i].nom, sizeof llista[i].nom, "%s", NOMS_TOLERANCIA[index[i]]);
        llista[i].valor = valors[i];
    }
    free(proces->tolerancia);
    proces->tolerancia = llista;
    proces->nTolerancies = n;
    return true;
}

// Appends a process set to zero; null after message 264.
PROCES_LLINATGE *AfegeixProcesBuit(LLINATGE *llinatge)
{
    // The array may move, so pointers to steps taken before this call are no longer valid. On
    // failure the old array and its count stay as they were.
    NIVELL_LLINATGE *nivell = &llinatge->nivell;
    auto *nou = static_cast<PROCES_LLINATGE *>(
        realloc(nivell->proces, (static_cast<size_t>(nivell->nProcessos) + 1) * sizeof(PROCES_LLINATGE)));
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    nivell->proces = nou;
    PROCES_LLINATGE *proces = &nou[nivell->nProcessos++];
    // realloc leaves the new entry undefined, and later code frees its history, purpose and
    // tolerances before setting them, which needs null pointers here.
    memset(proces, 0, sizeof *proces);
    return proces;
}

// The processor party of a process; nothing for an empty organisation.
void PosaOrganismeProces(PROCES_LLINATGE *proces, const char *organisme)
{
    if (!organisme || !*organisme) return;
    const RESPONSABLE *r = DonaResponsableOrganisme(organisme, ROL_RESPONSABLE_PROCESSADOR);
    if (r) AfegeixResponsable(&proces->organisme, &proces->nOrganismes, r);
}

// The program of a command: its file name when it ends in ".exe"; empty otherwise.
std::string ProgramaDeComanda(const std::string &comanda)
{
    // Only the text before the first space counts. Any folder in it is kept in the result; the
    // caller strips it.
    std::string primer = comanda.substr(0, comanda.find(' '));
    if (primer.empty() || !EsNomFitxerValid(primer.c_str())) return {};
    size_t punt = primer.rfind('.');
    if (punt == std::string::npos || !KxIgualsSenseCas1252(primer.substr(punt + 1), "exe")) return {};
    return primer;
}

// Returns 1 when the measure was added and 0 otherwise. The number is parsed only to check it; the
// tree receives the original text, so its decimals are not rounded.
int AfegeixPrecisio(ARBRE_QUALITAT *arbre, const char *valor, const char *unitats, uint16_t parametre,
                    uint16_t indicador)
{
    if (!arbre || !valor || !ComencaComNombre(valor, false)) return 0;
    double x;
    // Written as a negated comparison so that NaN is refused together with negative values.
    if (sscanf(valor, "%lf", &x) != 1 || !(x >= 0)) return 0;
    std::string p = DonaTextMissatge(parametre), i = DonaTextMissatge(indicador),
                m = DonaTextMissatge(msg_general::T_RMS);
    return AfegeixMesuraQualitat(arbre, p.c_str(), i.c_str(), m.c_str(), 'F', valor, unitats, 0, 0, false)
               ? 1
               : 0;
}

} // namespace

// Replaces all the tolerances of the last step by a single "Precision" entry. Returns 1 only when
// memory ran out; a null lineage or one without steps is left alone and gives 0.
int DesaPrecisioTopologica(LLINATGE *llinatge, double tolerancia)
{
    if (!llinatge || llinatge->nivell.nProcessos == 0) return 0;
    const int index = 0;
    return PosaTolerancies(&llinatge->nivell.proces[llinatge->nivell.nProcessos - 1], &tolerancia, &index, 1)
               ? 0
               : 1;
}

// Files the value under positional accuracy, as relative horizontal accuracy. A text such as "-1"
// or "abc" adds nothing and returns 0.
int AfegeixPrecisioPosicional(ARBRE_QUALITAT *arbre, const char *valor, const char *unitats)
{
    return AfegeixPrecisio(arbre, valor, unitats, msg_general::ExactitudPosicional,
                           msg_general::ExactitudHoritzontalRelativa);
}

// Same checks and return value as the positional one, but filed under the general accuracy
// heading.
int AfegeixPrecisioValors(ARBRE_QUALITAT *arbre, const char *valor, const char *unitats)
{
    return AfegeixPrecisio(arbre, valor, unitats, msg_general::Exactitud, msg_general::ExactitudRelativa);
}

// Returns 0 in every case; running out of memory shows up only as a message, and what was read
// until then stays in the record.
int LlegeixComentarisDoc(METADADES_CAPA *md, const char *comentari, double tolerancia, const char *separador,
                         const char *organisme)
{
    if (!md) return 0;
    // A tolerance within about 0.000003 of this constant is a request, not a value: existing
    // comments and steps are kept, new ones are appended, and no tolerance is read or changed.
    const bool mante = fabs(tolerancia - TOLERANCIA_DOC_MANTE) <= 25 * FLT_EPSILON;
    LLINATGE *llinatge = &md->Qualitat.llinatge;
    CADENA_MULTIIDIOMA *comentaris = &md->DescripcioGeneral.AspectesTecnics.comment;
    if (!separador) separador = "";
    double valors[N_TOLERANCIES] = {};

    if (!mante)
    {
        AlliberaCadenaMultiidioma(comentaris);
        AlliberaProcessos(&llinatge->nivell.proces, &llinatge->nivell.nProcessos);
    }
    // The default organisation replaces a null argument only; an empty string leaves the steps
    // without a processor.
    std::string organisme_comanda;
    if (organisme)
        organisme_comanda = organisme;
    else if (const RESPONSABLE *defecte = DonaOrganismePerDefecte(nullptr, ROL_RESPONSABLE_PROCESSADOR))
        organisme_comanda = defecte->OrganisationName;

    bool espera_continuacio = false;
    const char *cursor = comentari;
    while (cursor && (cursor = strstr(cursor, MARCA_COMENTARI)) != nullptr)
    {
        const char *p = cursor + strlen(MARCA_COMENTARI);
        // Lines may end in LF, in CR alone or at the end of the text.
        const char *fi = strchr(p, '\n');
        if (!fi) fi = strchr(p, '\r');
        if (!fi) fi = p + strlen(p);
        // The search resumes at the end of this line, so a marker repeated inside the text is not
        // taken as another comment.
        cursor = fi;
        // A line of a file written with CR LF keeps its CR here; it is not part of the text.
        std::string linia(p, fi);
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        const size_t L = linia.size();
        // The flag lasts for one comment line: a "   -> " line that does not directly follow a
        // command header is treated as ordinary text.
        const bool era_comanda = espera_continuacio;
        espera_continuacio = false;

        if (era_comanda && L > 6 && linia.compare(0, 6, "   -> ") == 0 && llinatge->nivell.nProcessos > 0)
        {
            std::string comanda = linia.substr(6);
            NIVELL_LLINATGE *nivell = &llinatge->nivell;
            PROCES_LLINATGE *darrer = &nivell->proces[nivell->nProcessos - 1];
            char *copia = strdup(comanda.c_str());
            if (!copia)
            {
                MostraErrorMissatge(msg_general::No_mem);
                break;
            }
            free(darrer->history);
            darrer->history = copia;
            // A command equal to that of the step before is dropped, so consecutive repeats leave
            // one step, with the first date. The array keeps its size until the next append
            // resizes it.
            if (nivell->nProcessos >= 2 && darrer[-1].history && strcmp(darrer[-1].history, copia) == 0)
            {
                AlliberaProcesLlinatge(darrer);
                nivell->nProcessos--;
            }
            else if (std::string programa = ProgramaDeComanda(comanda); !programa.empty())
            {
                std::string nom = programa;
                size_t barra = nom.find_last_of("\\/");
                if (barra != std::string::npos) nom.erase(0, barra + 1);
                std::string sense_extensio = nom.substr(0, nom.rfind('.'));
                if (!mante)
                {
                    bool tots_zero = true;
                    for (double v : valors)
                        tots_zero = tots_zero && v == 0;
                    // Without tolerance lines before the command, the caller's tolerance serves as
                    // both precision and pseudogen: 0.5 gives 0.5, 0.5, 0, 0, 0, 0, and the zeros
                    // are removed later.
                    if (tots_zero) valors[0] = valors[1] = tolerancia;
                    if (KxIgualsSenseCas1252(sense_extensio, "LINARC"))
                    {
                        const int index[N_TOLERANCIES] = {0, 1, 2, 3, 4, 5};
                        PosaTolerancies(darrer, valors, index, N_TOLERANCIES);
                    }
                    else if (KxIgualsSenseCas1252(sense_extensio, "VECPNT"))
                        DesaPrecisioTopologica(llinatge, tolerancia);
                }
                // The description is asked of the program of that name in this installation's
                // folder, whatever folder the command names; if it is not there, the purpose stays
                // unset.
                const char *carpeta = DIRECTORI_PROGRAMA ? DIRECTORI_PROGRAMA : "";
                std::string cami = carpeta;
                if (!cami.empty() && cami.back() != '/' && cami.back() != '\\') cami += '/';
                cami += nom;
                if (KxAccesFitxer(cami.c_str(), 0) == 0)
                {
                    const char *descripcio = stbDeProgramaExtern(0, 10001, cami.c_str(), 1);
                    if (descripcio && *descripcio)
                    {
                        free(darrer->purpose);
                        darrer->purpose = strdup(descripcio);
                    }
                }
            }
            // The values belong to this command alone, even when its step was dropped; the next
            // one starts from zero.
            for (double &v : valors)
                v = 0;
            continue;
        }
        // The minimum length of 25 covers the 8 characters of the word and the 17 of a date taken
        // without a colon.
        if (L >= 25 &&
            (linia.compare(0, 8, "Comanda ") == 0 || linia.compare(0, 8, "Comando ") == 0 ||
             linia.compare(0, 8, "Command ") == 0) &&
            isdigit(static_cast<unsigned char>(linia[8])) && isdigit(static_cast<unsigned char>(linia[9])) &&
            isdigit(static_cast<unsigned char>(linia[10])))
        {
            // Must come before the append, while the previous step is still the last one.
            if (!mante && llinatge->nivell.nProcessos > 0)
                TreuTolerancieZero(&llinatge->nivell.proces[llinatge->nivell.nProcessos - 1]);
            PROCES_LLINATGE *proces = AfegeixProcesBuit(llinatge);
            if (!proces) break;
            PosaOrganismeProces(proces, organisme_comanda.c_str());
            // The date starts at position 8 and stops before the character that precedes the first
            // colon: in "Comanda 19980312 : text" the colon is at 17, so 8 characters are taken,
            // "19980312".
            size_t dos_punts = linia.find(':');
            std::string data = dos_punts != std::string::npos
                                   ? (dos_punts >= 10 ? linia.substr(8, dos_punts - 9) : std::string())
                                   : linia.substr(8, 17);
            size_t n = 0;
            LlegeixLlistaIntervalsDates(&n, 1, &proces->date, data.c_str(), nullptr, nullptr, nullptr,
                                        nullptr, false);
            espera_continuacio = true;
            continue;
        }
        // Tolerance lines have their colon at position 39 and the value from 41. They are consumed
        // here even when no label matches; in keep mode they fall through to the comment text.
        if (!mante && L >= 41 && linia[39] == ':' && linia[40] == ' ')
        {
            // The last 6 characters are left out of the label search, so a label whose colon is at
            // 39 needs a line of at least 47 characters to be found.
            std::string etiquetes = linia.substr(0, L - 6);
            for (int t = 0; t < N_TOLERANCIES; t++)
            {
                bool trobada = false;
                for (int e = 0; ETIQUETES_TOLERANCIA[t][e] && !trobada; e++)
                    trobada = etiquetes.find(ETIQUETES_TOLERANCIA[t][e]) != std::string::npos;
                if (!trobada) continue;
                const char *valor = linia.c_str() + 41;
                double x = 0;
                // An unreadable or negative value becomes 0, which counts as not given.
                if (!ComencaComNombre(valor, false) || sscanf(valor, "%lf", &x) != 1 || !(x >= 0)) x = 0;
                valors[t] = x;
                break;
            }
            continue;
        }
        // The separator follows each line, the last included: "a" and "b" with ";" give "a;b;".
        std::string nou = comentaris->text[0] ? comentaris->text[0] : "";
        nou += linia;
        nou += separador;
        char *copia = strdup(nou.c_str());
        if (!copia)
        {
            MostraErrorMissatge(msg_general::No_mem);
            break;
        }
        free(comentaris->text[0]);
        comentaris->text[0] = copia;
    }

    if (mante) return 0;
    NIVELL_LLINATGE *nivell = &llinatge->nivell;
    // The last step has no following command header to trigger the removal of its zeros, so it is
    // done here.
    if (nivell->nProcessos > 0)
        TreuTolerancieZero(&nivell->proces[nivell->nProcessos - 1]);
    else if ((md->DescripcioGeneral.objects == 'A' || md->DescripcioGeneral.objects == 'N' ||
              md->DescripcioGeneral.objects == 'T') &&
             tolerancia > 0)
    {
        // With no command found, a positive tolerance still gets a step, dated now. Its processor
        // is the caller's organisation only, without the default, and objects of type 'T' receive
        // the precision but no pseudogen tolerance.
        PROCES_LLINATGE *proces = AfegeixProcesBuit(llinatge);
        if (!proces) return 0;
        DonaDataHoraActual(&proces->date.inici);
        PosaOrganismeProces(proces, organisme);
        const double valors_nous[2] = {tolerancia, tolerancia};
        const int index[2] = {0, 1};
        PosaTolerancies(proces, valors_nous, index, md->DescripcioGeneral.objects == 'T' ? 1 : 2);
    }
    return 0;
}
