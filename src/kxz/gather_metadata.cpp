/*
 * Follows the references of a layer's ".rel" and, the other way round, finds the ".rel" that
 * describes a given image. AfegeixRELIDependencies lists the ".rel", adds its band files and walks
 * its sections; AfegeixClausSeccio picks the keys that matter in each and AfegeixFitxerClau turns
 * one key into a listed file. Sections with "via" are handled in the walk itself, and the older
 * layout gets a further pass over its text lines. All of them share the dependency list, whose
 * option bits are raised for a while to limit how deep nested gatherings go and must be lowered
 * again by whoever raised them. A null Noms tells every level that the list was lost and the work
 * must stop.
 */
#include "kxz/gather_metadata.h"

#include "kxz/gather_companions.h"
#include "kxz/path_variables.h"
#include "kxz/references.h"
#include "kxz/table_scan.h"

#include "docrel/sibling_bands.h"
#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_data_files.h"
#include "messages/general.h"
#include "rel/rel_kinds.h"
#include "rel/rel_names.h"
#include "relformat/rel_versions.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Joined to "Paleta" to name a key, as in "Trames_Paleta".
const char *const kPrefixosPaleta[] = {"Color_",  "ColorVores_",   "VoresPoligons_", "Trames_",
                                       "ColorTrames_", "TipusSimbols_", "MidaSimbols_", "Font_"};

// A missing key gives an empty string, so callers cannot tell it from a key without a value.
std::string LlegeixClau(const char *fitxer, const char *seccio, const char *clau)
{
    char valor[MIDA_CAMI + 1];
    LlegeixCadenaINI(seccio, clau, "", valor, sizeof valor, fitxer);
    return valor;
}

// Case counts here, unlike in the comparison of extensions.
bool ComencaAmb(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool EsExtensio(const char *cami, const char *extensio)
{
    char ext[16];
    return KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, cami), extensio);
}

// Runs a gathering with an option raised, lowering it after unless it was raised already.
template <typename F> int AmbOpcio(LLISTA_DEPENDENCIES *llista, uint32_t opcio, bool puja, F f)
{
    // The earlier state is kept so that a nested call does not lower a bit that an outer one still
    // needs.
    const bool ja = (llista->Opcions & opcio) != 0;
    if (puja) llista->Opcions |= opcio;
    const int r = f();
    if (puja && !ja) llista->Opcions &= ~opcio;
    return r;
}

// The table of a multiseries, reached through the join of its theme field. Sets `*darrer` to
// the last text read. 0, or 1 when the list was lost.
int AfegeixTaulaMultiserie(LLISTA_DEPENDENCIES *llista, const char *fitxer, const char *rel, int32_t pare,
                           uint32_t tipus, std::string *darrer)
{
    // Three lookups in a chain: "IndexsJoinTaula=1" leads to the key "JoinTaula_1", and if that
    // holds "SERIES", the table is "NomFitxer" in section "TAULA_SERIES". A blank at either of the
    // first two steps ends it without failure.
    const char *seccio = "TAULA_PRINCIPAL:ID_TEMA";
    *darrer = LlegeixClau(fitxer, seccio, "IndexsJoinTaula");
    if (EsCadenaEnBlanc(darrer->c_str())) return 0;
    *darrer = LlegeixClau(fitxer, seccio, ("JoinTaula_" + *darrer).c_str());
    if (EsCadenaEnBlanc(darrer->c_str())) return 0;
    *darrer = LlegeixClau(fitxer, ("TAULA_" + *darrer).c_str(), "NomFitxer");
    char taula[MIDA_REFERENCIA_KXZ];
    CopiaCadenaLimitada(taula, darrer->c_str(), sizeof taula);
    // A table that lies under a path variable is left out of the list.
    if (PreparaReferenciaFitxer(taula, rel, llista->Ubicacions) != 0 ||
        EsFitxerSotaVariablePath(taula, llista->VariablesPath))
        return 0;
    const int32_t i = CercaFitxerLlistaDependencies(llista, taula);
    if (i >= 0)
    {
        // `pare` is the parent of the ".rel", not the ".rel" itself. A table already listed is
        // linked to it, while a new one is added below without a parent.
        AfegeixDependencia(llista, pare, i, tipus);
        return 0;
    }
    AfegeixFitxerIDependencies(llista, taula, -1, TIPUS_DEP_TAULA_ASSOCIADA);
    return llista->Noms ? 0 : 1;
}

// The keys of one section without "via". 0, or 2 when the list was lost.
int AfegeixClausSeccio(LLISTA_DEPENDENCIES *llista, const char *seccio, const char *fitxer, const char *rel,
                       int32_t index, bool rel4)
{
    char buffer[MIDA_CAMI];
    auto clau = [&](const char *prefix, const char *nom, bool automatic, uint32_t tipus) {
        return AfegeixFitxerClau(seccio, prefix, nom, automatic, buffer, fitxer, llista, rel, index, tipus);
    };
    const bool superficial = (llista->Opcions & OPCIO_REL_SUPERFICIAL) != 0;
    // Carries the outcome from key to key: the first that is not CLAU_FITXER_FETA keeps the rest
    // of the section from being tried.
    int r = CLAU_FITXER_FETA;
    if (strcmp(seccio, "SERIES_CARTO") == 0)
    {
        if (!superficial) r = clau("", "Serie_1", false, TIPUS_DEP_METADADES);
    }
    else if (strcmp(seccio, "METADADES") == 0)
    {
        r = clau("", "parentIdentifierFile1", false, TIPUS_DEP_METADADES);
        if (r == CLAU_FITXER_FETA) r = clau("", "FitxerRELPropi", false, TIPUS_DEP_METADADES);
    }
    else if (ComencaAmb(seccio, "QUALITY:LINEAGE:PROCESS"))
    {
    }
    else if (ComencaAmb(seccio, "QUALITY:LINEAGE:SOURCE"))
    {
        // Unless full lineage was asked for, a source is gathered with the superficial option
        // raised, so its own ".rel" is listed without following its series, tables or palettes.
        // Process sections are caught by the branch before and name nothing to gather, so they do
        // not fall into the general case.
        const bool puja = !(llista->Opcions & (OPCIO_LLINATGE_COMPLET | OPCIO_REL_SUPERFICIAL));
        r = AmbOpcio(llista, OPCIO_REL_SUPERFICIAL, puja,
                     [&]() { return clau("", "AssociatRel", false, TIPUS_DEP_LLINATGE); });
    }
    else if (!superficial)
    {
        // These two keys are read from sections in the version 4 layout; for the older one
        // "NomFitxer" is picked up by AfegeixLiniesRELAntic.
        if (rel4)
        {
            r = clau("", "aggregateDatasetIdentifierFile", false, TIPUS_DEP_METADADES);
            if (r == CLAU_FITXER_FETA) r = clau("", "NomFitxer", false, TIPUS_DEP_TAULA_ASSOCIADA);
        }
        if (r == CLAU_FITXER_FETA) r = clau("", "Paleta", true, TIPUS_DEP_TAULA_SIMBOLITZACIO);
        for (const char *prefix : kPrefixosPaleta)
            if (r == CLAU_FITXER_FETA) r = clau(prefix, "Paleta", true, TIPUS_DEP_TAULA_SIMBOLITZACIO);
        if (r == CLAU_FITXER_FETA) r = clau("", "TaulaSimbols", true, TIPUS_DEP_TAULA_SIMBOLITZACIO);
        if (r == CLAU_FITXER_FETA) r = clau("", "FitxerSimbol", true, TIPUS_DEP_TAULA_SIMBOLITZACIO);
        if (r == CLAU_FITXER_FETA) r = clau("", "ArcSource", false, TIPUS_DEP_ARC_DE_POLIGON);
    }
    // A key that failed is not passed on as an error of the section; the loss of the list is.
    return r == CLAU_FITXER_LLISTA_PERDUDA || !llista->Noms ? 2 : 0;
}

// The older layout: the lines that name files. 0, or 1 on failure.
int AfegeixLiniesRELAntic(LLISTA_DEPENDENCIES *llista, const char *fitxer, const char *rel, int32_t index)
{
    FILE *f = ObreFitxer(fitxer, "rb");
    if (!f)
    {
        AvisaNoPucObrir(fitxer);
        return 1;
    }
    static const char *const kClaus[] = {"NomFitxer=", "Serie_1=", "Paleta=", "TaulaSimbols=", "FitxerSimbol="};
    char linia[512];
    int resultat = 0;
    while (resultat == 0 && fgets(linia, sizeof linia, f))
    {
        // A full buffer (511 characters) whose last one is not a line end means the line goes on.
        // The remainder is discarded, or its tail would be read as a line of its own and could
        // match a key.
        if (strlen(linia) == sizeof linia - 1 && linia[sizeof linia - 2] != '\n')
        {
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n')
            {
            }
        }
        const char *valor = nullptr;
        bool paleta = false;
        // The "=" is part of each entry, so "Paleta=" matches at the start of a line but
        // "Color_Paleta=" does not.
        for (const char *k : kClaus)
            if (ComencaAmb(linia, k))
            {
                valor = linia + strlen(k);
                paleta = strcmp(k, "Paleta=") == 0;
                break;
            }
        if (!valor) continue;
        char referencia[MIDA_REFERENCIA_KXZ];
        // Guards the unbounded copy that follows; a longer value is passed over.
        if (strlen(valor) >= sizeof referencia) continue;
        strcpy(referencia, valor);
        if (paleta)
        {
            const char *p = referencia;
            while (*p == ' ' || *p == '\t')
                ++p;
            // The value still carries its line end, so the start of the text is compared and not
            // the whole.
            if (ComencaAmb(p, "<Automatic>")) continue;
        }
        auto hook = TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text;
        if (hook) hook(referencia);
        if (NormalitzaReferenciaFitxer(referencia, rel) != 0) continue;
        AfegeixFitxerIDependencies(llista, referencia, index, TIPUS_DEP_ALTRES);
        if (!llista->Noms) resultat = 1;
    }
    fclose(f);
    return resultat;
}

// The band files of the raster the ".rel" describes. 0, or 1 on failure.
int AfegeixBandes(LLISTA_DEPENDENCIES *llista, const char *fitxer, const char *rel, int32_t index)
{
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, fitxer, sizeof cami);
    char(*bandes)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    if (!CercaFitxersBandesImatge(cami, nullptr, &bandes, &n, 0))
    {
        free(bandes);
        return 1;
    }
    int resultat = 0;
    for (uint32_t i = 0; i < n && resultat == 0; ++i)
    {
        char banda[MIDA_REFERENCIA_KXZ];
        CopiaCadenaLimitada(banda, bandes[i], sizeof banda);
        // A band that cannot be normalised fails the whole ".rel", unlike a reference in a text
        // line, which is skipped.
        if (NormalitzaReferenciaFitxer(banda, rel) != 0)
        {
            resultat = 1;
            break;
        }
        AfegeixFitxerIDependencies(llista, banda, index, TIPUS_DEP_NOMES_SI_NOU);
        if (!llista->Noms) resultat = 1;
    }
    free(bandes);
    return resultat;
}
} // namespace

int AfegeixFitxerClau(const char *seccio, const char *prefix, const char *clau, bool admet_automatic, char *buffer,
                      const char *fitxer, LLISTA_DEPENDENCIES *llista, const char *document, int32_t pare,
                      uint32_t tipus)
{
    // The full name, prefix included, also decides further down how a table is scanned.
    const std::string nom_clau = std::string(prefix ? prefix : "") + clau;
    LlegeixCadenaINI(seccio, nom_clau.c_str(), "", buffer, MIDA_CAMI, fitxer);
    // An absent key counts as done, which lets callers try a long series of keys without testing
    // for each.
    if (!*buffer) return CLAU_FITXER_FETA;
    TreuBlancsExtrems(buffer);
    if ((!prefix || !*prefix) && strcmp(clau, "ArcSource") == 0)
    {
        char ext[16];
        // "limits" becomes "limits.arc". The length test leaves room for the four characters and
        // the terminator.
        if (*buffer && !*DonaExtensio(ext, sizeof ext, buffer) && strlen(buffer) + 4 < MIDA_CAMI)
            strcat(buffer, ".arc");
    }
    if (admet_automatic && strcmp(buffer, "<Automatic>") == 0) return CLAU_FITXER_FETA;
    // Normalising works on this second buffer, so the caller's `buffer` keeps the value as read
    // and trimmed.
    char referencia[MIDA_REFERENCIA_KXZ];
    CopiaCadenaLimitada(referencia, buffer, sizeof referencia);
    if (NormalitzaReferenciaFitxer(referencia, document) != 0) return CLAU_FITXER_FALLADA;
    const std::string ubicacio = DonaUbicacioLlista(llista, referencia);
    if (ComprovaAccesFitxer(ubicacio.c_str(), 4) != 0)
    {
        // An unreadable lineage source fails without a message; other kinds are reported.
        if (tipus != TIPUS_DEP_LLINATGE) AvisaNoPucObrir(ubicacio.c_str());
        return CLAU_FITXER_FALLADA;
    }
    int r;
    if (EsExtensio(referencia, "dbf"))
    {
        LLISTA_CAMPS camps{};
        // The key tells which fields of the table name files: hyperlink fields for "NomFitxer",
        // symbol files for "TaulaSimbols", none for the others. A failed scan keeps the table off
        // the list.
        if (strcmp(nom_clau.c_str(), "NomFitxer") == 0)
            r = DonaCampsHipervincleTaula(seccio, nullptr, 0, &camps, document, referencia, llista);
        else if (strcmp(nom_clau.c_str(), "TaulaSimbols") == 0)
            r = DonaCampsFitxerTaulaSimbols(&camps, referencia, llista);
        else
            r = 0;
        if (r == 0) r = AfegeixTaulaDBF(llista, referencia, nullptr, &camps, pare, tipus);
        AlliberaLlistaCamps(&camps);
    }
    else
        r = AfegeixFitxerIDependencies(llista, referencia, pare, tipus);
    if (r == 0) return CLAU_FITXER_FETA;
    // A failure with the list intact concerns this file alone; with the list gone the caller has
    // to stop.
    return llista->Noms ? CLAU_FITXER_FALLADA : CLAU_FITXER_LLISTA_PERDUDA;
}

int AfegeixRELIDependencies(LLISTA_DEPENDENCIES *llista, const char *rel, int32_t pare, uint32_t tipus)
{
    // A ".rel" already listed gets the new link and is not read again, so files that refer to each
    // other do not recurse without end.
    int32_t index = CercaFitxerLlistaDependencies(llista, rel);
    if (index >= 0)
    {
        AfegeixDependencia(llista, pare, index, tipus);
        return 0;
    }
    char fitxer[MIDA_CAMI];
    {
        std::string ubicacio = DonaUbicacioLlista(llista, rel);
        char absolut[MIDA_CAMI];
        CopiaCadenaLimitada(absolut, ubicacio.c_str(), sizeof absolut);
        // The INI reads below use this absolute path; when none can be made, the location serves
        // as it is.
        if (!DonaCamiAbsolut(fitxer, absolut)) CopiaCadenaLimitada(fitxer, ubicacio.c_str(), sizeof fitxer);
    }
    if (ComprovaAccesFitxer(fitxer, 4) != 0)
    {
        AvisaNoPucObrir(fitxer);
        return 1;
    }
    // Listed after the readability test and before its contents are followed, so that a reference
    // back to it is found by the search at the top.
    index = AfegeixFitxerLlistaDependencies(llista, rel, pare, tipus);
    if (index < 0) return 1;

    const bool superficial = (llista->Opcions & OPCIO_REL_SUPERFICIAL) != 0;
    // Set beforehand so that the type has a defined value whatever the call does.
    uint8_t tipus_rel = TIPUS_REL_CAP;
    DonaTipusREL(fitxer, &tipus_rel);
    // Layers made from a table of points or held in a spatial database are not searched for band
    // files.
    if (!superficial && tipus_rel == TIPUS_REL_CAPA && !EsCapaPuntsDeTaula(fitxer) &&
        !EsCapaGeoDatabaseSDE(fitxer) && !EsCapaGeoDatabaseSDO(fitxer))
        if (AfegeixBandes(llista, fitxer, rel, index) != 0) return 1;

    size_t n_seccions = 0;
    char **seccions = DonaSeccionsINI(fitxer, &n_seccions);
    if (!seccions)
    {
        AvisaNoPucObrir(fitxer);
        return 1;
    }
    const bool rel4 = EsREL4(fitxer) != 0;
    // From here on failures go through `resultat` and not through a return, because the section
    // list must be released and a raised option lowered at the end.
    bool sense_camps_pujat = false;
    int resultat = 0;
    if (rel4 && !(llista->Opcions & (OPCIO_SENSE_CAMPS_TAULA | OPCIO_REL_SUPERFICIAL)) &&
        LlegeixClau(fitxer, "METADADES", "hierarchyLevel") == "006")
    {
        std::string darrer = LlegeixClau(fitxer, "METADADES", "hierarchyLevelName");
        if (darrer == "##Multiserie##" && AfegeixTaulaMultiserie(llista, fitxer, rel, pare, tipus, &darrer) != 0)
            resultat = 1;
        // For a multiseries `darrer` now holds the last text of the join lookups and no longer the
        // level name. Unless it reads "##Serie##", the sections are gathered with
        // OPCIO_SENSE_CAMPS_TAULA on. The condition above required that bit to be off, so lowering
        // it later restores the earlier state.
        if (darrer != "##Serie##")
        {
            llista->Opcions |= OPCIO_SENSE_CAMPS_TAULA;
            sense_camps_pujat = true;
        }
    }
    for (size_t i = 0; i < n_seccions && resultat == 0; ++i)
    {
        const char *s = seccions[i];
        const std::string via = LlegeixClau(fitxer, s, "via");
        if (via.empty())
        {
            if (AfegeixClausSeccio(llista, s, fitxer, rel, index, rel4) != 0) resultat = 1;
            continue;
        }
        // Sections with "via" are followed in version 4 files alone, and not in a superficial
        // gathering.
        if (!rel4 || (llista->Opcions & OPCIO_REL_SUPERFICIAL)) continue;
        // The message ends the walk over the sections; what was gathered before it stays listed.
        if (KxIgualsSenseCas1252(via, "ODBC"))
        {
            MostraErrorMissatge(msg_general::Programa_compilat_sense_ODBC);
            break;
        }
        char referencia[MIDA_REFERENCIA_KXZ];
        CopiaCadenaLimitada(referencia, LlegeixClau(fitxer, s, "NomFitxer").c_str(), sizeof referencia);
        if (!*referencia || NormalitzaReferenciaFitxer(referencia, rel) != 0) continue;
        AfegeixFitxerIDependencies(llista, referencia, index, TIPUS_DEP_ALTRES);
        if (!llista->Noms) resultat = 1;
    }
    AlliberaSeccionsINI(seccions);
    OblidaFitxerINI(fitxer);
    // The second pass reads the file as plain lines, so it comes after the section data has been
    // released.
    if (resultat == 0 && !rel4 && !(llista->Opcions & OPCIO_REL_SUPERFICIAL))
        resultat = AfegeixLiniesRELAntic(llista, fitxer, rel, index);
    if (sense_camps_pujat) llista->Opcions &= ~OPCIO_SENSE_CAMPS_TAULA;
    return resultat;
}

std::string DonaRelDeFitxerDades(const char *imatge, const TAULA_UBICACIONS *ubicacions)
{
    // DonaUbicacioFitxer takes a writable buffer, so it is given a copy and `imatge` stays intact
    // for the comparisons.
    std::string copia = imatge;
    const std::string ubicacio_imatge = DonaUbicacioFitxer(copia.data(), ubicacions);
    for (uint32_t i = 0; ubicacions && i < ubicacions->n; ++i)
    {
        const char *valor = ubicacions->Valors[i];
        const size_t n = strlen(valor);
        // The character five from the end is the one before ".rel": in "ortoI.rel", of length 9,
        // it is index 4, the "I". That letter must be a capital, whereas the extension may have
        // any case.
        if (n <= 5 || !EsExtensio(valor, "rel") || (valor[n - 5] != 'I' && valor[n - 5] != 'J')) continue;
        char(*fitxers)[MIDA_CAMI] = nullptr;
        uint32_t n_fitxers = 0;
        if (DonaFitxersDadesREL(&fitxers, &n_fitxers, valor) == 2) continue;
        bool trobat = false;
        for (uint32_t k = 0; k < n_fitxers && !trobat; ++k)
        {
            char dades[MIDA_REFERENCIA_KXZ];
            CopiaCadenaLimitada(dades, fitxers[k], sizeof dades);
            // The data names are resolved against the location of the ".rel" that lists them
            // before being compared.
            if (NormalitzaReferenciaFitxer(dades, valor) != 0) continue;
            // The image may be known by its stored name or by its location, so either one counts
            // as a match.
            trobat = KxIgualsSenseCas1252(dades, imatge) || KxIgualsSenseCas1252(dades, ubicacio_imatge);
        }
        free(fitxers);
        // The search ran over the locations, but the answer is the stored name paired with the one
        // that matched. The first match wins.
        if (trobat) return ubicacions->Claus[i];
    }
    return DonaNomFitxerRel(imatge, nullptr, false);
}
