/*
 * Records in a lineage process how the running program was called: its command line, its path and
 * build date, and one entry per argument. OmpleParametresProces splits the command line and
 * OmpleParametres does the filling, masking secrets before texts are stored. FesFontDeParametre
 * turns an entry that names a file into a source carrying the lineage of its own ".rel", and the
 * WPS description, when there is one, then refines types, units and direction. Build dates come
 * from the compiler's constants or from running a program registered beforehand, and are returned
 * in one shared buffer.
 */
#include "docrel/process_parameters.h"

#include "docrel/lineage_rel.h"
#include "docrel/secret_masking.h"
#include "docrel/wps_description.h"
#include "general/date_texts.h"
#include "general/dates.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/growable_array.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/switches.h"
#include "general/windows_wrappers.h"
#include "general/xml_query.h"
#include "messages/general.h"
#include "rel/citation.h"
#include "rel/rel_names.h"
#include "win32/codepages.h"
#include "win32/handles.h"
#include "win32/process.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Size of the local copies in which a value is handled as a path, terminating null included.
const size_t MIDA_VALOR_CAMI = 512;

// Programs that may be started to ask for their build date. Repeated names are kept and do no
// harm, as the search ends at the first match.
std::vector<std::string> g_programes_amb_data;
// Holds the last answer of DonaDataCompilacioPrograma, whose callers receive a pointer to it.
char g_data_compilacio[MIDA_DATA_COMPILACIO];

// The build date of this program, from the compiler's constants, as compact date text.
std::string DataCompilacioPropia()
{
    // The constants are those of the compilation of this source, so the date moves only when this
    // source is compiled again.
    char text[32] = "";
    ConverteixDataCompilacio(__DATE__, __TIME__, text); // "dd-mm-yyyy hh:mm"
    // The date is taken from the converted text and the time from __TIME__, because the converted
    // text has no seconds.
    unsigned dia, mes, any, hora, minut, segon;
    if (sscanf(text, "%u-%u-%u", &dia, &mes, &any) != 3 ||
        sscanf(__TIME__, "%u:%u:%u", &hora, &minut, &segon) != 3)
        return std::string();
    DATA_HORA data;
    InicialitzaData(&data);
    data.any = static_cast<int16_t>(any);
    data.mes = static_cast<uint8_t>(mes);
    data.dia = static_cast<uint8_t>(dia);
    data.tipus = TIPUS_DH_LOCAL;
    data.hora = static_cast<uint8_t>(hora);
    data.minut = static_cast<uint8_t>(minut);
    data.segon = static_cast<uint8_t>(segon);
    char compacta[MIDA_DATA_COMPACTA];
    EscriuDataCompacta(compacta, &data);
    return compacta;
}

// Compares with the path of the running module. If that path cannot be obtained the answer is
// false, and the program is treated like any other.
bool EsProgramaPropi(const char *programa)
{
    char modul[MIDA_CAMI];
    if (DonaNomModul(nullptr, modul, sizeof modul) == 0) return false;
    return EsMateixFitxer(programa, modul, false, nullptr) == 1;
}

// Keeps unregistered programs from being started with switches they may not know.
bool RespondDataCompilacio(const char *programa)
{
    for (const std::string &p : g_programes_amb_data)
        if (EsMateixFitxer(programa, p.c_str(), false, nullptr) == 1) return true;
    return false;
}

// Runs the program with the build-date switches and gives the first line it wrote.
std::string PreguntaDataCompilacio(const char *programa)
{
    char *temporal = CreaNomFitxerTemporal("TMP", ".$$$");
    if (!temporal) return std::string();
    // Each argument is quoted separately, so that blanks in the program's path or in the temporary
    // name do not split it.
    std::string linia = KxCometesArgumentWindows(programa) + " " +
                        KxCometesArgumentWindows(std::string("/DATA_COMPILACIO=") + temporal) + " /SAC /MUT";
    std::string resultat;
    STARTUPINFO si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The program goes apart from the command line, so Windows does not have to work it out from
    // the text. The command line parameter is not const, hence data().
    if (CreateProcess(programa, linia.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    {
        // Starts as a failure: a timeout or an exit code that cannot be obtained leaves it at 1,
        // and the file is then not read.
        DWORD codi = 1;
        if (WaitForSingleObject(pi.hProcess, TEMPS_DATA_COMPILACIO_MS) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &codi);
        else
            TerminateProcess(pi.hProcess, 1);
        // Windows keeps the process and thread objects until both handles are closed, even after
        // the program has ended.
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        FILE *f = codi == 0 ? ObreFitxer(temporal, "rt") : nullptr;
        if (f)
        {
            char text[MIDA_DATA_COMPILACIO] = "";
            if (fgets(text, sizeof text, f))
            {
                text[strcspn(text, "\r\n")] = '\0';
                resultat = text;
            }
            fclose(f);
        }
    }
    // Reached whether the program started or not; it may never have created the file, so its
    // existence is checked before deleting.
    if (ComprovaAccesFitxer(temporal, 0) == 0) EsborraFitxer(temporal);
    free(temporal);
    return resultat;
}

// The value of an entry; a new value is stored short or long. False out of memory (shown).
bool PosaValor(ENTRADA_SORTIDA_PROCES *e, const char *valor)
{
    // The old value is released before the new one is read, so `valor` must not point into this
    // same entry. The entry must also have been initialised, or the pointer freed here would be
    // garbage.
    free(e->ValorLlarg);
    e->ValorLlarg = nullptr;
    e->valor[0] = '\0';
    size_t n = strlen(valor);
    // The terminating null has to fit as well: a text of exactly MIDA_VALOR_CURT_ES characters
    // already goes to the heap.
    if (n < MIDA_VALOR_CURT_ES)
    {
        memcpy(e->valor, valor, n + 1);
        return true;
    }
    e->ValorLlarg = strdup(valor);
    if (!e->ValorLlarg)
    {
        MostraSenseMemoria();
        return false;
    }
    return true;
}

// At most one of the two forms holds text, because PosaValor empties both first; the long one is
// looked at before the short one.
const char *Valor(const ENTRADA_SORTIDA_PROCES *e)
{
    return e->ValorLlarg ? e->ValorLlarg : e->valor;
}

bool TeExtensioRel(const char *cami)
{
    char ext[6];
    return cami && KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, cami), "rel");
}

// The ".rel" of a path: the path itself when it is one.
std::string RelDe(const char *cami)
{
    if (TeExtensioRel(cami)) return cami;
    return DonaNomFitxerRel(cami, nullptr, false);
}

// The software reference with the build date as a revision date. False out of memory (shown).
bool AfegeixDataCompilacio(PROCES_LLINATGE *proces, const char *text)
{
    INTERVAL_DATES interval;
    InicialitzaIntervalDates(&interval);
    // Running out of memory is no date: the process would be recorded without its software's.
    const int r = LlegeixDataText(text, &interval.inici, nullptr, nullptr, nullptr, false, nullptr);
    // Result 2 is lack of memory and must reach the caller. Any other failure means that the text
    // is not a date, and the process goes on without it.
    if (r == 2) return false;
    if (r != 0) return true;
    // The citation is created only once the date has been read, so an unreadable date leaves no
    // empty citation behind.
    if (!proces->SoftwareReference)
    {
        proces->SoftwareReference = static_cast<CITACIO_MD *>(malloc(sizeof(CITACIO_MD)));
        if (!proces->SoftwareReference)
        {
            MostraSenseMemoria();
            return false;
        }
        InicialitzaCitacioMD(proces->SoftwareReference);
    }
    CITACIO_MD *c = proces->SoftwareReference;
    // The array is asked to grow by exactly one place, and the count goes up only after the new
    // interval is stored, so a failed growth leaves the old list valid.
    auto capacitat = c->nActualizationDate;
    if (!AmpliaVector(c->ActualizationDate, capacitat, static_cast<size_t>(c->nActualizationDate) + 1, 1))
        return false;
    c->ActualizationDate[c->nActualizationDate] = interval;
    c->nActualizationDate++;
    return true;
}

// One entry from an argument. `posicionals` counts the positional ones so far.
bool OmpleEntrada(ENTRADA_SORTIDA_PROCES *e, const char *argument, uint32_t *posicionals)
{
    // Overwrites without releasing, so the entry must not own anything yet. The zeros also give
    // the type of an entry that turns out to have no value.
    memset(e, 0, sizeof *e);
    strcpy(e->unitats, "?");
    const char *valor = nullptr;
    // Three forms: "/OUT=a.tif" gives identifier "OUT" and value "a.tif"; "/MUT" gives "MUT"
    // without value; a bare "a.tif" gets a numbered name and is itself the value.
    if (argument[0] == '/')
    {
        const char *igual = strchr(argument, '=');
        size_t n = igual ? static_cast<size_t>(igual - argument - 1) : strlen(argument + 1);
        // Longer identifiers are cut to leave room for the null.
        if (n >= MIDA_IDENTIFICADOR_ES) n = MIDA_IDENTIFICADOR_ES - 1;
        memcpy(e->identificador, argument + 1, n);
        e->identificador[n] = '\0';
        valor = igual ? igual + 1 : nullptr;
    }
    else
    {
        // The counter goes up before printing, so the first is "Param1". Arguments with a slash do
        // not count: in "/A=1 x.tif" the file is still "Param1".
        snprintf(e->identificador, sizeof e->identificador, "Param%" PRIu32, ++*posicionals);
        valor = argument;
    }
    if (!valor || !*valor) return true;
    e->TipusValor = TIPUS_VALOR_ES_TEXT;
    // A password given to a run is never kept.
    if (EsIdentificadorSecret(e->identificador)) return PosaValor(e, MASCARA_SECRET);
    // Secrets can also sit inside an ordinary value. The masked temporary lives until the end of
    // the full expression, long enough for PosaValor to copy it.
    return PosaValor(e, valor ? EmmascaraSecretsValor(valor).c_str() : valor);
}

// Whether the value names an existing file with an extension (the test on a copy).
bool EsFitxerExistent(const char *valor)
{
    // A value that does not fit whole is not taken for a file, since a cut path could name a
    // different one.
    if (strlen(valor) >= MIDA_VALOR_CAMI) return false;
    char copia[MIDA_VALOR_CAMI];
    CopiaCadenaLimitada(copia, valor, sizeof copia);
    return EsCamiExistentValid(copia, true);
}

// Refines entries already filled in, using the program's WPS description; without a description or
// a matching process they stay as they were. `memoria` becomes false when a source could not be
// created.
void ApplicaDescripcioWPS(PROCES_LLINATGE *proces, const char *fitxer_capa, LLINATGE *llinatge,
                          const char *seccio, bool *memoria)
{
    DOCUMENT_XML doc;
    if (ObreDescripcioWPS(&doc, proces->NomFitxer) != 0) return;
    xmlNodePtr d = CercaDescripcioProcesWPS(&doc, proces);
    if (d)
    {
        // A purpose already recorded wins over the abstract. The text obtained is handed to the
        // process, which keeps the pointer.
        if (!proces->purpose)
        {
            char *abstract = nullptr;
            if (DonaTextXPathXML(d, &abstract, "ows:Abstract", 0) == RES_XML_FET) proces->purpose = abstract;
        }
        xmlNodeSetPtr llista = nullptr;
        if (SeleccionaNodesXML(d, &llista, XPATH_PARAMETRES_WPS, 0) == RES_XML_FET)
        {
            bool primer_donat = false;
            for (uint32_t i = 0; i < proces->nEntradesSortides && *memoria; i++)
            {
                ENTRADA_SORTIDA_PROCES *e = &proces->EntradaSortida[i];
                // Entries that the description does not mention keep what the command line gave
                // them.
                int index = IndexNodeWPSDeEntradaSortida(llista, e);
                if (index < 0) continue;
                uint8_t tipus = TIPUS_VALOR_ES_CAP;
                LlegeixTipusWPS(d, DonaNodeLlistaXML(llista, index), e->identificador, e->unitats,
                                sizeof e->unitats, &tipus, &e->sentit, nullptr, 0);
                if (tipus == TIPUS_VALOR_ES_FONT)
                {
                    // Only the first source entry with direction 1 or 2 is offered as the layer
                    // itself; FesFontDeParametre uses this mark only when no layer file is given.
                    uint32_t primer = !primer_donat && (e->sentit == 1 || e->sentit == 2) ? 1 : 0;
                    if (primer) primer_donat = true;
                    if (FesFontDeParametre(e, fitxer_capa, primer, llinatge, seccio) != 0) *memoria = false;
                }
                else if (tipus != TIPUS_VALOR_ES_TEXT)
                    e->TipusValor = tipus;
            }
        }
        // The nodes belong to the document, so the list is released before the document is closed.
        AlliberaLlistaNodesXML(llista);
    }
    TancaDocumentXML(&doc);
}

int OmpleParametres(PROCES_LLINATGE *proces, const char *fitxer_capa, LLINATGE *llinatge, const char *seccio)
{
    int n_arguments = DonaNombreArguments();
    // With the program's name alone there is nothing to record, and the process is left untouched.
    if (n_arguments < 2 || !*DonaArgument(0)) return 1;

    // Memory running out goes on as std::bad_alloc: a process without its parameters is not one
    // without arguments.
    std::string linia = EmmascaraSecretsLiniaOrdres(GetCommandLine());
    // Copied before the old text is freed, so a failure here leaves the process as it was.
    char *copia = strdup(linia.c_str());
    if (!copia) throw std::bad_alloc();
    free(proces->runTimeParameters);
    proces->runTimeParameters = copia;

    CopiaCadenaLimitada(proces->NomFitxer, DonaArgument(0), sizeof proces->NomFitxer);
    // The path is made absolute against the working directory when one is set, otherwise by
    // DonaCamiAbsolut. If that fails, argument 0 stays as it was typed.
    char absolut[MIDA_CAMI];
    if (DIRECTORI_TREBALL && *DIRECTORI_TREBALL)
    {
        CopiaCadenaLimitada(absolut, proces->NomFitxer, sizeof absolut);
        if (ResolCamiRelatiu(DIRECTORI_TREBALL, absolut, true))
            CopiaCadenaLimitada(proces->NomFitxer, absolut, sizeof proces->NomFitxer);
    }
    else if (DonaCamiAbsolut(absolut, proces->NomFitxer))
        CopiaCadenaLimitada(proces->NomFitxer, absolut, sizeof proces->NomFitxer);

    // Points into the shared buffer, so it is used at once, before another query can overwrite it.
    const char *data = DonaDataCompilacioPrograma(proces->NomFitxer);
    if (!EsCadenaEnBlanc(data) && !AfegeixDataCompilacio(proces, data)) throw std::bad_alloc();

    AlliberaEntradesSortides(&proces->EntradaSortida, &proces->nEntradesSortides);
    // Room for every argument but the program; empty ones are skipped, so some places may stay
    // unused.
    auto *entrades = static_cast<ENTRADA_SORTIDA_PROCES *>(
        calloc(static_cast<size_t>(n_arguments - 1), sizeof(ENTRADA_SORTIDA_PROCES)));
    if (!entrades) throw std::bad_alloc();
    // Handed over before filling, so that entries already counted belong to the process if an
    // exception leaves the loop.
    proces->EntradaSortida = entrades;
    bool wps = ExisteixFitxerWPS(proces->NomFitxer) != 0;
    uint32_t posicionals = 0;
    for (int a = 1; a < n_arguments; a++)
    {
        const char *argument = DonaArgument(a);
        if (!*argument) continue;
        ENTRADA_SORTIDA_PROCES *e = &entrades[proces->nEntradesSortides];
        if (!OmpleEntrada(e, argument, &posicionals))
        {
            // This entry is not counted yet, and a release that goes by the count would miss it,
            // so it is released by hand.
            AlliberaEntradaSortida(e);
            throw std::bad_alloc();
        }
        proces->nEntradesSortides++;
        // With a WPS description the types come from ApplicaDescripcioWPS afterwards; without one,
        // a value becomes a source when it names an existing file.
        if (wps || e->TipusValor != TIPUS_VALOR_ES_TEXT || !EsFitxerExistent(Valor(e))) continue;
        if (FesFontDeParametre(e, fitxer_capa, 0, llinatge, seccio) != 0) throw std::bad_alloc();
        // Two arguments means the program and this one. It is set after FesFontDeParametre, which
        // releases the contents of the entry.
        if (n_arguments == 2) e->sentit = 2;
    }
    bool memoria = true;
    ApplicaDescripcioWPS(proces, fitxer_capa, llinatge, seccio, &memoria);
    if (!memoria) throw std::bad_alloc();
    return 0;
}
} // namespace

int OmpleParametresProces(PROCES_LLINATGE *proces, const char *fitxer_capa, LLINATGE *llinatge,
                          const char *seccio)
{
    if (!proces) return 1;
    // The arguments split only for this call are released however it ends.
    const int separat = SeparaArgumentsLiniaOrdres(nullptr);
    if (separat == 2) throw std::bad_alloc();
    // Being a destructor, the release also runs when OmpleParametres throws std::bad_alloc.
    struct ARGUMENTS
    {
        bool propis;
        ~ARGUMENTS()
        {
            if (propis) AlliberaArguments();
        }
    } arguments{separat == 1};
    return OmpleParametres(proces, fitxer_capa, llinatge, seccio ? seccio : SECCIO_LLINATGE_REL);
}

// Makes the entry a source. If it names the layer itself it gets no source of its own; otherwise a
// new one is attached. Returns 1 for a null entry or lack of memory.
int FesFontDeParametre(ENTRADA_SORTIDA_PROCES *entrada, const char *fitxer_capa, uint32_t primer,
                       LLINATGE *llinatge, const char *seccio)
{
    if (!entrada) return 1;
    if (!seccio) seccio = SECCIO_LLINATGE_REL;
    // Works on a copy because the entry's own text is released further down. Blanks go before
    // quotes, so that quotes with blanks around them are at the ends when they are removed.
    char valor[MIDA_VALOR_CAMI];
    CopiaCadenaLimitada(valor, Valor(entrada), sizeof valor);
    TreuBlancsExtrems(valor);
    TreuCometes(valor);
    bool capa = fitxer_capa && *fitxer_capa;
    std::string rel_capa, rel_valor;
    // When either side is given by its ".rel", both are reduced to their ".rel", so a layer and
    // its metadata file count as the same. The direct comparison is tried as well.
    if (capa && (TeExtensioRel(fitxer_capa) || TeExtensioRel(valor)))
    {
        rel_capa = RelDe(fitxer_capa);
        rel_valor = RelDe(valor);
    }
    bool mateixa;
    // Without a layer file there is nothing to compare with, and the caller's `primer` decides.
    if (capa)
        mateixa = (!EsCadenaEnBlanc(rel_capa.c_str()) && !EsCadenaEnBlanc(rel_valor.c_str()) &&
                   EsMateixFitxer(rel_capa.c_str(), rel_valor.c_str(), false, nullptr) == 1) ||
                  EsMateixFitxer(fitxer_capa, valor, false, nullptr) == 1;
    else
        mateixa = primer == 1;

    if (!mateixa)
    {
        // Zeroed so that the lineage level below starts with no processes and no sources.
        auto *font = static_cast<FONT_LLINATGE *>(calloc(1, sizeof(FONT_LLINATGE)));
        if (!font)
        {
            MostraSenseMemoria();
            return 1;
        }
        char absolut[MIDA_CAMI];
        CopiaCadenaLimitada(font->NomFitxer, DonaCamiAbsolut(absolut, valor) ? absolut : valor,
                            sizeof font->NomFitxer);
        // A source without an existing ".rel" is still recorded, only with no lineage under it.
        std::string rel = RelDe(font->NomFitxer);
        if (!rel.empty() && ComprovaAccesFitxer(rel.c_str(), 0) == 0)
        {
            // The file's lineage is copied under the source and written later in the layer's
            // own file.
            NIVELL_LLINATGE &n = font->nivell;
            LlegeixProcessosREL(&n.proces, &n.nProcessos, seccio, seccio, rel.c_str(), llinatge, nullptr,
                                nullptr, 0);
            LlegeixFontsREL(&n.font, &n.nFonts, seccio, seccio, rel.c_str(), llinatge, nullptr, nullptr, 0);
        }
        font->AssociatRel[0] = '\0';
        // Released only when the new source is complete, so a failed allocation above leaves the
        // entry as it was. From here on the entry owns the source.
        AlliberaEntradaSortida(entrada);
        entrada->font = font;
    }
    else
        AlliberaEntradaSortida(entrada);
    // Set after the release in both branches. A source type with no attached source is how the
    // layer itself is marked.
    entrada->TipusValor = TIPUS_VALOR_ES_FONT;
    entrada->valor[0] = '\0';
    return 0;
}

const char *DonaDataCompilacioPrograma(const char *programa)
{
    // Emptied first, so an unknown program gives an empty text and not the previous answer. The
    // result is never null, but the next call changes it; callers who need it longer must copy it.
    g_data_compilacio[0] = '\0';
    if (!programa || EsCadenaEnBlanc(programa)) return g_data_compilacio;
    std::string data;
    // This program never runs itself again to learn what it already knows.
    if (EsProgramaPropi(programa))
        data = DataCompilacioPropia();
    else if (RespondDataCompilacio(programa))
        data = PreguntaDataCompilacio(programa);
    CopiaCadenaLimitada(g_data_compilacio, data.c_str(), sizeof g_data_compilacio);
    return g_data_compilacio;
}

int AfegeixProgramaAmbDataCompilacio(const char *programa)
{
    if (!programa || !*programa) return 1;
    // Neither existence nor repetition is checked here; paths are compared when a date is asked
    // for.
    g_programes_amb_data.emplace_back(programa);
    return 0;
}

void ReiniciaProgramesAmbDataCompilacio()
{
    // The shared buffer is emptied too, so pointers returned earlier now show an empty text.
    g_programes_amb_data.clear();
    g_data_compilacio[0] = '\0';
}

// The name comes from the program's path when there is one, otherwise from the start of the
// command line, and as a last resort from a message. The result is cut to `mida`.
char *DonaNomProgramaProces(char *nom, size_t mida, const char *programa, const char *linia)
{
    if (!nom || mida == 0) return nom;
    nom[0] = '\0';
    if (programa && !EsCadenaEnBlanc(programa))
        return CopiaCadenaLimitada(nom, DonaNomFitxerDeCami(programa), mida);
    size_t n = 0;
    for (const char *p = linia ? linia : ""; *p && n + 1 < mida; p++, n++)
    {
        // Stops at a blank, a tab or a dot, and at a colon unless it is the second character, as
        // in a drive letter: "C:\x\prog.exe /A" gives "C:\x\prog", and "abc:def" gives "abc".
        if (*p == ' ' || *p == '\t' || *p == '.' || (*p == ':' && n != 1)) break;
        nom[n] = *p;
    }
    nom[n] = '\0';
    // Reached with an empty name when there is no line or when it begins with one of the stopping
    // characters.
    if (EsCadenaEnBlanc(nom))
        CopiaCadenaLimitada(nom, DonaTextMissatge(msg_general::TipusInic_process).c_str(), mida);
    return nom;
}
