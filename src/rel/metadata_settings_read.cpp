// Reading the general keys of [METADADES]: languages, documents, date stamp, character set and
// contact organisations.
#include "rel/metadata_settings.h"

#include "docrel/responsible_parties_rel.h"
#include "general/descriptor_texts.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/spatial_reference_sections.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The xml flag also steers reading: a template marked so goes to the XML entries even when a
// PlantillaHTM key names it.
const PLANTILLA_ESTANDARD_MD PLANTILLES_ESTANDARD_MD[5] = {
    {"#PLANTILLA_RESUM_HTM#", "PlantillaResum.htm", false},
    {"#PLANTILLA_COMPLETA_HTM#", "PlantillaCompleta.htm", false},
    {"#PLANTILLA_CORE_ISO_HTM#", "PlantillaCoreISO.htm", false},
    {"#PLANTILLA_ISO19139_IDEC_XML#", "PlantillaISO19139_IDEC.xml", true},
    {"#PLANTILLA_INSPIRE_XML#", "PlantillaInspire.xml", true},
};

namespace
{
const size_t MIDA_VALOR = 512;
const char *const SECCIO = "METADADES";

// The character sets a ".rel" may declare: name and code.
struct JOC_CARACTERS_MD
{
    const char *nom;
    const char *codi;
};
// Codes are compared as text, so leading zeros count: "4" is not "004". Each code appears once, so
// a value matches at most one entry.
const JOC_CARACTERS_MD JOCS_CARACTERS_MD[] = {
    {"STB#Desconegut", ""}, {"ucs2", "001"},       {"ucs4", "002"},       {"utf7", "003"},
    {"utf8", "004"},        {"utf16", "005"},      {"8859part1", "006"},  {"8859part2", "007"},
    {"8859part3", "008"},   {"8859part4", "009"},  {"8859part5", "010"},  {"8859part6", "011"},
    {"8859part7", "012"},   {"8859part8", "013"},  {"8859part9", "014"},  {"8859part10", "015"},
    {"8859part11", "016"},  {"8859part13", "018"}, {"8859part14", "019"}, {"8859part15", "020"},
    {"8859part16", "021"},  {"jis", "022"},        {"shiftJS", "023"},    {"eucJP", "024"},
    {"usAscii", "025"},     {"ebcdic", "026"},     {"eucKR", "027"},      {"big5", "028"},
    {"GB2312", "029"},      {"oem850", "850"},
};

// Returns its own string, so the result outlives the local buffer. When the path cannot be
// resolved, the name comes back as given.
std::string ResolCami(const std::string &carpeta, const char *nom)
{
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, nom, sizeof cami);
    const char *resolt = ResolCamiRelatiu(carpeta.c_str(), cami, true);
    return resolt ? resolt : nom;
}

std::string CarpetaRel(const char *rel)
{
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    return carpeta;
}

// Markers match whole and with case. The result points into the constant table; null means the
// value is an ordinary path.
const PLANTILLA_ESTANDARD_MD *PlantillaEstandard(const char *valor)
{
    for (const PLANTILLA_ESTANDARD_MD &p : PLANTILLES_ESTANDARD_MD)
        if (strcmp(valor, p.marca) == 0) return &p;
    return nullptr;
}

// A heap copy into the slot; false after message 264.
bool Posa(char **desti, const std::string &text)
{
    // The slot must hold null or a heap pointer on entry. After a failure it holds null, so the
    // record can still be released normally.
    free(*desti);
    *desti = strdup(text.c_str());
    if (*desti) return true;
    MostraSenseMemoria();
    return false;
}

// Clau("FitxerHTM", 2) gives "FitxerHTM2", and a language suffix follows the number.
std::string Clau(const char *base, int k, const char *sufix = "")
{
    return base + std::to_string(k) + sufix;
}

// The output files of an entry, one per used language slot ("<base><k><suffix>").
bool LlegeixFitxersSortida(const char *rel, const METADADES_CAPA *md, uint32_t flags, const char *base, int k,
                           CADENA_MULTIIDIOMA *fitxers)
{
    const IDIOMES_MD &idiomes = md->MetaMetaDades.MDIdiom;
    for (int s = 0; s < N_SLOTS_IDIOMA_MD; s++)
    {
        if (EsCadenaEnBlanc(idiomes.idioma[s].codi)) continue;
        char valor[MIDA_VALOR];
        LlegeixCadenaINI(SECCIO, Clau(base, k, DonaSufixIdiomaMD(md, s, flags)).c_str(), "", valor,
                         sizeof valor, rel);
        // An absent or empty key leaves the slot null, which TeFitxers takes as no file.
        if (valor[0] == '\0') continue;
        if (!Posa(&fitxers->text[s], ResolCami(CarpetaRel(rel), valor))) return false;
    }
    return true;
}

bool TeFitxers(const CADENA_MULTIIDIOMA &fitxers)
{
    for (const char *t : fitxers.text)
        if (t) return true;
    return false;
}

int32_t LlegeixOpcio(const char *rel, const std::string &clau, int32_t defecte)
{
    return LlegeixLongRangINI(rel, SECCIO, clau.c_str(), 0, 1, defecte);
}

// 0 done, 1 out of memory.
int LlegeixDocuments(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    // Fills the entries in two passes: first the PlantillaHTM keys, which may name XML templates
    // and then take XML slots, and afterwards the PlantillaXML keys for the slots left. Running
    // out of memory ends it at once and keeps what was filled so far.
    METAMETADADES_MD &mm = md->MetaMetaDades;
    for (EXPORTACIO_HTM_MD &e : mm.ExportacioHTM)
        AlliberaExportacioHTMMD(&e);
    for (EXPORTACIO_XML_MD &e : mm.ExportacioXML)
        AlliberaExportacioXMLMD(&e);
    // Posa frees whatever pointer it finds in a slot, so the slots must be null before the first
    // pass.
    memset(mm.ExportacioHTM, 0, sizeof mm.ExportacioHTM);
    memset(mm.ExportacioXML, 0, sizeof mm.ExportacioXML);
    const std::string plantilles = DonaDirectoriPlantillesMD();
    const std::string carpeta_rel = CarpetaRel(rel);

    // The next free XML slot, carried from the first pass into the second.
    int n_xml = 0;
    for (int k = 1; k <= N_EXPORTACIONS_MD; k++)
    {
        EXPORTACIO_HTM_MD &htm = mm.ExportacioHTM[k - 1];
        EXPORTACIO_XML_MD *xml = nullptr;
        char valor[MIDA_VALOR];
        LlegeixCadenaINI(SECCIO, Clau("PlantillaHTM", k).c_str(), "", valor, sizeof valor, rel);
        if (valor[0] != '\0')
        {
            const PLANTILLA_ESTANDARD_MD *estandard = PlantillaEstandard(valor);
            bool es_xml;
            std::string cami;
            // A marker brings its own kind and lives in the templates folder; any other value is a
            // path from the ".rel" file's folder whose extension decides the kind.
            if (estandard)
            {
                es_xml = estandard->xml;
                cami = ResolCami(plantilles, estandard->fitxer);
            }
            else
            {
                char extensio[8];
                DonaExtensio(extensio, sizeof extensio, valor);
                es_xml = KxIgualsSenseCas1252(extensio, "xml");
                cami = ResolCami(carpeta_rel, valor);
            }
            if (es_xml && n_xml < N_EXPORTACIONS_MD)
            {
                // From here entry k belongs to the XML slot, though its keys keep their HTM names.
                // If only PlantillaHTM2 is "#PLANTILLA_INSPIRE_XML#", ExportacioXML[0] takes that
                // template with the FitxerHTM2 files and ActualitzarFitxerHTM2, and
                // ExportacioHTM[1] stays empty.
                xml = &mm.ExportacioXML[n_xml++];
                if (!Posa(&xml->PlantillaXML, cami)) return 1;
            }
            else if (!es_xml && !Posa(&htm.PlantillaHTM, cami))
                return 1;
        }
        if (!LlegeixFitxersSortida(rel, md, flags, "FitxerHTM", k, xml ? &xml->FitxerXML : &htm.FitxerHTM))
            return 1;
        htm.MostrarBuidesHTM =
            htm.PlantillaHTM ? static_cast<uint8_t>(LlegeixOpcio(rel, Clau("MostrarBuidesHTM", k), 0)) : 0;
        // With a template the file is updated unless the key says 0; without one the key is not
        // read and the option is 0.
        const bool amb_plantilla = xml ? xml->PlantillaXML != nullptr : htm.PlantillaHTM != nullptr;
        const int32_t actualitzar = amb_plantilla ? LlegeixOpcio(rel, Clau("ActualitzarFitxerHTM", k), 1) : 0;
        if (xml)
            xml->ActualitzarFitxerXML = actualitzar;
        else
            htm.ActualitzarFitxerHTM = actualitzar;
    }
    // Keeps the first entry in use whenever there is one. It can be empty when PlantillaHTM1 named
    // an XML template and went to the XML entries.
    EXPORTACIO_HTM_MD &h1 = mm.ExportacioHTM[0], &h2 = mm.ExportacioHTM[1];
    if (!h1.PlantillaHTM && !TeFitxers(h1.FitxerHTM) && (h2.PlantillaHTM || TeFitxers(h2.FitxerHTM)))
    {
        h1 = h2;
        // The assignment copied the pointers, so without this both entries would own the same
        // texts and free them twice. The first entry held only nulls, so nothing is lost.
        memset(&h2, 0, sizeof h2);
    }

    // Only the slots left by the first pass are filled, starting again from key 1: after one XML
    // template among the HTM keys, PlantillaXML1 goes to ExportacioXML[1]. A slot is used up even
    // when its key is absent.
    for (int k = 1; k <= N_EXPORTACIONS_MD && n_xml < N_EXPORTACIONS_MD; k++)
    {
        EXPORTACIO_XML_MD &xml = mm.ExportacioXML[n_xml++];
        char valor[MIDA_VALOR];
        LlegeixCadenaINI(SECCIO, Clau("PlantillaXML", k).c_str(), "", valor, sizeof valor, rel);
        if (valor[0] != '\0')
        {
            const PLANTILLA_ESTANDARD_MD *estandard = PlantillaEstandard(valor);
            // Only the marker of an XML template is looked up in the templates folder.
            const std::string cami = estandard && estandard->xml ? ResolCami(plantilles, estandard->fitxer)
                                                                 : ResolCami(carpeta_rel, valor);
            if (!Posa(&xml.PlantillaXML, cami)) return 1;
        }
        if (!LlegeixFitxersSortida(rel, md, flags, "FitxerXML", k, &xml.FitxerXML)) return 1;
        xml.ActualitzarFitxerXML =
            xml.PlantillaXML ? LlegeixOpcio(rel, Clau("ActualitzarFitxerXML", k), 1) : 0;
    }
    // The same move as for HTML, with the same transfer of ownership.
    EXPORTACIO_XML_MD &x1 = mm.ExportacioXML[0], &x2 = mm.ExportacioXML[1];
    if (!x1.PlantillaXML && !TeFitxers(x1.FitxerXML) && (x2.PlantillaXML || TeFitxers(x2.FitxerXML)))
    {
        x1 = x2;
        memset(&x2, 0, sizeof x2);
    }
    return 0;
}

void LlegeixDataMetaDades(const char *rel, METADADES_CAPA *md)
{
    INTERVAL_DATES &data = md->MetaMetaDades.dateStamp;
    char valor[MIDA_VALOR];
    // The special default tells an absent key from one that is present but empty.
    LlegeixCadenaINI(SECCIO, "dateStamp", VALOR_CLAU_ABSENT_INI, valor, sizeof valor, rel);
    // Done before the absence test, so a missing key does not leave the date of an earlier read.
    InicialitzaIntervalDates(&data);
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0) return;
    size_t n = 0;
    LlegeixLlistaIntervalsDates(&n, 1, &data, valor, SECCIO, "dateStamp", rel, nullptr, true);
}

// The text is copied before it is released; a null text gives an empty name.
std::string NomJoc(const JOC_CARACTERS_MD &joc)
{
    char *text = DonaTextSTB(joc.nom);
    std::string nom = text ? text : "";
    AlliberaTextSTB(text);
    return nom;
}

// The declared character set against the one the program reads texts in: messages only.
void ComprovaJocCaracters(const char *rel)
{
    const bool ansi = JOC_CARAC_TXT_ANSI != 0;
    const char *defecte = ansi ? "006" : "850";
    const char *nom_defecte = ansi ? "8859part1" : "oem850";
    char valor[MIDA_VALOR];
    // The default is the program's own code, so a ".rel" without the key passes with no message.
    LlegeixCadenaINI(SECCIO, "characterSet", defecte, valor, sizeof valor, rel);
    // A whole code only: the comparison covers the code with its terminator.
    const JOC_CARACTERS_MD *joc = nullptr;
    for (const JOC_CARACTERS_MD &j : JOCS_CARACTERS_MD)
        if (strcmp(valor, j.codi) == 0) joc = &j;
    if (!joc)
    {
        MostraErrorMissatge(msg_general::Param_s_s_s_incorrecte_Usare_s, "characterSet", SECCIO, rel,
                            defecte);
        return;
    }
    if (strcmp(joc->codi, defecte) == 0) return;
    // True when the declared set is the other of the two the program can use. With ANSI texts,
    // "850" adds the note on accents, while "004" gives only the first message.
    const bool propi = strcmp(joc->codi, "006") == 0 || strcmp(joc->codi, "850") == 0;
    std::string text =
        FormataMissatge(msg_general::Joc_caracters_programa_s_metadades_s, nom_defecte, NomJoc(*joc));
    if (propi) text += "\r\n\r\n" + DonaTextMissatge(msg_general::Accents_poden_no_mostrar_be);
    MostraInformacio(text.c_str());
}

// The unknown role counts as empty because LlegeixOrganismes passes it as the default role. Any
// name, an origin or an online resource makes the entry worth keeping.
bool EsResponsableBuit(const RESPONSABLE &r)
{
    return r.rol == ROL_RESPONSABLE_DESCONEGUT && r.origen == 0 && r.IndividualName[0] == '\0' &&
           r.PositionName[0] == '\0' && r.OrganisationName[0] == '\0' && r.contacte.nOnlineResource == 0;
}

// 0 done, 1 out of memory.
int LlegeixOrganismes(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    METAMETADADES_MD &mm = md->MetaMetaDades;
    // The old list goes first, so a missing, zero or malformed count leaves the record with no
    // organisations.
    AlliberaLlistaResponsables(&mm.Organismes, &mm.nOrganismes);
    char valor[MIDA_VALOR];
    LlegeixCadenaINI(SECCIO, "nOrganismes", "", valor, sizeof valor, rel);
    if (valor[0] == '\0') return 0;
    unsigned n;
    char sobra;
    // The extra character catches trailing text: "3" converts one item and is accepted, "3x"
    // converts two and is refused.
    if (sscanf(valor, "%u%c", &n, &sobra) != 1)
    {
        MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, "nOrganismes",
                            SECCIO, rel);
        return 0;
    }
    if (n == 0) return 0;
    auto *organismes = static_cast<RESPONSABLE *>(calloc(n, sizeof(RESPONSABLE)));
    if (!organismes)
    {
        MostraSenseMemoria();
        return 1;
    }
    const uint32_t flags_responsable = (flags & SUFIX_IDIOMA_MD_PRIMER) ? RESPONSABLE_REL_SUFIX_PRIMER : 0;
    uint32_t guardats = 0;
    int resultat = 0;
    for (unsigned i = 1; i <= n; i++)
    {
        const std::string seccio = std::string(SECCIO) + ":ORGANISME_" + std::to_string(i);
        // The slot index advances only when an entry is kept, so an empty or unread section leaves
        // no gap. With 3 sections and the second empty, sections 1 and 3 end in slots 0 and 1.
        RESPONSABLE &r = organismes[guardats];
        InicialitzaResponsable(&r);
        const int llegit =
            LlegeixResponsableREL(&r, seccio.c_str(), rel, ROL_RESPONSABLE_DESCONEGUT, mm.MDIdiom.idioma,
                                  flags_responsable, false, nullptr, 0, nullptr);
        if (llegit == RESPONSABLE_REL_LLEGIT && !EsResponsableBuit(r))
        {
            guardats++;
            continue;
        }
        // Releases what a rejected read may have allocated, before the slot is initialised again
        // for the next section.
        AlliberaResponsable(&r);
        if (llegit == RESPONSABLE_REL_SENSE_MEMORIA)
        {
            // Entries already read are still stored below, and the caller learns of the failure
            // from the result.
            resultat = 1;
            break;
        }
    }
    // Handled apart so that the shrinking below never asks realloc for zero bytes.
    if (guardats == 0)
    {
        free(organismes);
        return resultat;
    }
    if (guardats < n)
    {
        auto *justos = static_cast<RESPONSABLE *>(realloc(organismes, guardats * sizeof(RESPONSABLE)));
        // A failed realloc leaves the old block valid, so it must be released here together with
        // its entries.
        if (!justos)
        {
            MostraSenseMemoria();
            AlliberaLlistaResponsables(&organismes, &guardats);
            return 1;
        }
        organismes = justos;
    }
    // Sorted while still local; the record receives the list only when it is complete.
    qsort(organismes, guardats, sizeof(RESPONSABLE), OrdenaResponsables);
    mm.Organismes = organismes;
    mm.nOrganismes = guardats;
    return resultat;
}
} // namespace

std::string DonaDirectoriPlantillesMD()
{
    char carpeta[MIDA_CAMI];
    const std::string defecte = DonaTextMissatge(msg_general::Dir_Plantilla);
    // The default is in place beforehand, so it holds when there is no settings file to read.
    CopiaCadenaLimitada(carpeta, defecte.c_str(), sizeof carpeta);
    if (const char *parametres = AsseguraFitxerParametresMD())
        LlegeixCadenaINI("KeraXon", "PlantillaDir", defecte.c_str(), carpeta, sizeof carpeta, parametres);
    // Without a program folder the value is returned unresolved.
    return DIRECTORI_PROGRAMA ? ResolCami(DIRECTORI_PROGRAMA, carpeta) : std::string(carpeta);
}

int LlegeixConfiguracioMD(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    if (!rel || !md) return 0;
    METAMETADADES_MD &mm = md->MetaMetaDades;
    // Must come first: the output files and the organisations are read per language slot, and
    // these slots decide which keys are looked up.
    LlegeixIdiomesMD(rel, &mm.MDIdiom);
    free(mm.language);
    mm.language = nullptr;
    mm.nLanguage = 0;
    mm.language = LlegeixLlistaIdiomesREL(&mm.nLanguage, nullptr, SECCIO, "language", rel);
    // Runs after the "language" key is read, since it adds the slots' languages to that list.
    AfegeixIdiomesSlotsALlistaMD(md, false);

    // A failure here stops the reading, so the date stamp, character set and organisations are not
    // looked at.
    if (LlegeixDocuments(rel, md, flags) != 0) return 1;
    LlegeixDataMetaDades(rel, md);
    ComprovaJocCaracters(rel);
    return LlegeixOrganismes(rel, md, flags);
}
