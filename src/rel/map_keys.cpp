/*
 * Reads, writes and relocates INI keys whose values are paths relative to the file that holds
 * them. A path is resolved to a full one against the folder of its file, and made relative again
 * before it is written. Copying a map uses both steps: the file is copied under a journal, then
 * each section's path keys are resolved from the old folder and rewritten for the new one. A
 * second group of functions renumbers the keys that hold a field index, matching old and new
 * tables by field name.
 */
#include "rel/map_keys.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/rel_versions.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char kAutomatic[] = "<Automatic>";
// Each goes in front of a key name, as in "Color_" + "Paleta" = "Color_Paleta". The key without
// prefix is not in the list, so the loops over it are paired with a separate call with a null
// prefix.
const char *const kPrefixosSimbolitzacio[] = {"Color_",       "ColorVores_",   "VoresPoligons_", "Trames_",
                                              "ColorTrames_", "TipusSimbols_", "MidaSimbols_",   "Font_"};

// Tests only the start of the value after blanks and tabs, with case: "  <Automatic>,1" counts,
// "<automatic>" does not.
bool EsAutomatic(const char *valor)
{
    while (*valor == ' ' || *valor == '\t')
        ++valor;
    return strncmp(valor, kAutomatic, strlen(kAutomatic)) == 0;
}

std::string Carpeta(const char *fitxer)
{
    char c[MIDA_CAMI];
    CopiaDirectoriDeCami(c, sizeof c, fitxer);
    return c;
}

// 0 present, 1 absent.
int LlegeixValor(const char *seccio, const std::string &clau, char *valor, const char *fitxer)
{
    // The default is a marker text, which tells a missing key from one that is present but empty.
    // On 1 the buffer holds that marker, so callers must not use it.
    LlegeixCadenaINI(seccio, clau.c_str(), VALOR_CLAU_ABSENT_INI, valor, MIDA_CAMI, fitxer);
    return strcmp(valor, VALOR_CLAU_ABSENT_INI) == 0 ? 1 : 0;
}

// 0 done, the path resolved in `cami` (MIDA_CAMI bytes).
bool Resol(const std::string &carpeta, char *cami)
{
    const char *r = ResolCamiRelatiu(carpeta.c_str(), cami, true);
    if (!r) return false;
    // memmove stays correct even if the result points inside `cami`; the + 1 carries the
    // terminator along.
    if (r != cami) memmove(cami, r, strlen(r) + 1);
    return true;
}

// On false nothing is copied back here. EscriuClauFitxerKXM then writes the text it has, while
// ReubicaClauFitxer leaves the key alone.
bool Relativitza(const std::string &carpeta, char *cami)
{
    const char *r = FesCamiRelatiu(carpeta.c_str(), cami);
    if (!r) return false;
    if (r != cami) memmove(cami, r, strlen(r) + 1);
    return true;
}
} // namespace

// With prefix "Color_" and key "Paleta", the line "Color_Paleta= a.pal" gives 1 and "a.pal".
// `sortida` may be null to test the line only, and is untouched when the answer is 0.
int LlegeixClauLiniaKXM(char *sortida, const char *prefix, const char *clau, bool salta_automatic,
                        const char *linia)
{
    if (!linia || !clau) return 0;
    const std::string inici = std::string(prefix ? prefix : "") + clau + "=";
    if (strncmp(linia, inici.c_str(), inici.size()) != 0) return 0;
    const char *valor = linia + inici.size();
    if (salta_automatic && EsAutomatic(valor)) return 0;
    if (sortida)
    {
        // The line ending goes first, so that blanks in front of it become the last characters and
        // can be trimmed.
        CopiaCadenaLimitada(sortida, valor, MIDA_CAMI);
        TreuSaltsLiniaFinals(sortida);
        TreuBlancsExtrems(sortida);
    }
    return 1;
}

int LlegeixClauFitxerKXM(char *sortida, const char *seccio, const char *subseccio, const char *prefix,
                         const char *clau, bool sense_prefix, bool mante_automatic, const char *fitxer)
{
    char valor[MIDA_CAMI];
    int absent = 1;
    auto prova = [&](const std::string &s)
    {
        // `valor` and `absent` are shared by the tries, and the first hit stops them. With "S",
        // "1", "Color_", "Paleta" and `sense_prefix`, the order is [S:1] Color_Paleta, [S:1]
        // Paleta, [S] Color_Paleta, [S] Paleta. Without a prefix the plain key is read whatever
        // `sense_prefix` says.
        if (prefix && *prefix) absent = LlegeixValor(s.c_str(), std::string(prefix) + clau, valor, fitxer);
        if (absent && (sense_prefix || !prefix || !*prefix))
            absent = LlegeixValor(s.c_str(), clau, valor, fitxer);
    };
    if (subseccio && *subseccio) prova(std::string(seccio) + ":" + subseccio);
    if (absent) prova(seccio);
    if (absent) return 1;
    TreuBlancsExtrems(valor);
    CopiaCadenaLimitada(sortida, valor, MIDA_CAMI);
    if (!*valor || (mante_automatic && EsAutomatic(valor))) return 0;
    // Resol works in place, so after a failure the value as read is copied again.
    if (!Resol(Carpeta(fitxer), sortida)) CopiaCadenaLimitada(sortida, valor, MIDA_CAMI);
    return 0;
}

int EscriuClauFitxerKXM(const char *valor, const char *seccio, const char *subseccio, const char *prefix,
                        const char *clau, bool mante_automatic, const char *fitxer)
{
    // The key goes to "S:sub" alone when there is a subsection; the fallback to "S" exists only in
    // reading.
    const std::string s =
        subseccio && *subseccio ? std::string(seccio) + ":" + subseccio : std::string(seccio);
    const std::string k = std::string(prefix ? prefix : "") + clau;
    char text[MIDA_CAMI];
    CopiaCadenaLimitada(text, valor ? valor : "", sizeof text);
    if (!(mante_automatic && (EsCadenaEnBlanc(text) || EsAutomatic(text))))
        Relativitza(Carpeta(fitxer), text);
    // EscriuCadenaINI answers 1 for success, the reverse of this function's 0.
    return EscriuCadenaINI(s.c_str(), k.c_str(), text, fitxer) == 1 ? 0 : 1;
}

// The value "p\x.pal" of a map that was in C:\a becomes C:\a\p\x.pal, and is then made relative to
// the folder of `fitxer`. Run it once per copy: a second run would resolve the already moved value
// against the old folder. An absent, blank or unresolvable value stays as it is.
int ReubicaClauFitxer(const char *seccio, const char *prefix, const char *clau, bool salta_automatic,
                      const char *fitxer, const char *anterior)
{
    const std::string k = std::string(prefix ? prefix : "") + clau;
    char valor[MIDA_CAMI];
    if (LlegeixValor(seccio, k, valor, fitxer) != 0) return 0;
    TreuBlancsExtrems(valor);
    if (!*valor || (salta_automatic && EsAutomatic(valor))) return 0;
    if (!Resol(Carpeta(anterior), valor) || !Relativitza(Carpeta(fitxer), valor)) return 0;
    EscriuCadenaINI(seccio, k.c_str(), valor, fitxer);
    return 0;
}

// The nine "Paleta" keys, one plain and eight prefixed, may hold "<Automatic>", which is no path
// and is skipped. The two symbol keys are taken as paths whatever they hold.
int ReubicaFitxersSimbolitzacio(const char *seccio, const char *fitxer, const char *anterior)
{
    ReubicaClauFitxer(seccio, nullptr, "Paleta", true, fitxer, anterior);
    for (const char *p : kPrefixosSimbolitzacio)
        ReubicaClauFitxer(seccio, p, "Paleta", true, fitxer, anterior);
    ReubicaClauFitxer(seccio, nullptr, "TaulaSimbols", false, fitxer, anterior);
    ReubicaClauFitxer(seccio, nullptr, "FitxerSimbol", false, fitxer, anterior);
    return 0;
}

int ReubicaFitxersCapa(const char *seccio, const char *fitxer, const char *anterior)
{
    for (const char *k : {"Fitxer", "FitxerR", "FitxerG", "FitxerB", "SerieColorTextVisuLlegenda"})
        ReubicaClauFitxer(seccio, nullptr, k, false, fitxer, anterior);
    return ReubicaFitxersSimbolitzacio(seccio, fitxer, anterior);
}

int ReubicaFitxersMapa(const char *fitxer, const char *anterior)
{
    size_t n = 0;
    // The section names are gathered before the first key is rewritten, so the writes do not
    // disturb the loop.
    char **seccions = DonaSeccionsINI(fitxer, &n);
    if (!seccions) return 1;
    for (size_t i = 0; i < n; ++i)
        if (seccions[i]) ReubicaFitxersCapa(seccions[i], fitxer, anterior);
    AlliberaSeccionsINI(seccions);
    return 0;
}

int CopiaMapa(const char *nou, const char *anterior)
{
    if (!nou || !anterior) return 1;
    // Pending changes of the former map reach its file before it is copied, so that the copy is of
    // the file as it stands: a change that cannot be written fails the copy (said by the
    // write-back), and stays pending in the cache.
    if (DesaEscripturesIOblidaFitxerINI(anterior) != 0) return 1;
    // The copy and its relocated keys are one change, kept in a journal: a failure, a kill or a
    // power cut leaves `nou` as it was (or absent).
    PROTECCIO_FITXERS proteccio;
    // From here on an early return leaves `proteccio` unconfirmed, which is what undoes the copy;
    // only Confirma at the end keeps it.
    if (!proteccio.Protegeix(nou)) return 1;
    FILE *in = ObreFitxer(anterior, "rb");
    if (!in)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, anterior);
        return 1;
    }
    SUBSTITUCIO_FITXER s;
    FILE *out = ObreSubstitucioFitxer(&s, nou, "wb");
    if (!out)
    {
        fclose(in);
        MostraErrorMissatge(msg_general::No_puc_crear_s, nou);
        return 1;
    }
    char bloc[8192];
    size_t n;
    bool ok = true;
    while (ok && (n = fread(bloc, 1, sizeof bloc, in)) > 0)
        if (fwrite(bloc, 1, n, out) != n) ok = false;
    // fread gives 0 both at the end and on a read error; without this test a source read only in
    // part would be confirmed as a full copy.
    if (ferror(in)) ok = false;
    fclose(in);
    // `out` is not closed by hand: it belongs to the substitution, which is either discarded or
    // confirmed.
    if (!ok)
        DescartaSubstitucioFitxer(&s);
    else
        ok = ConfirmaSubstitucioFitxer(&s);
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    CopiaDatesFitxer(anterior, nou);
    // What the cache held of the file the copy replaced only has to go: written back, it would
    // land on the copy.
    OblidaFitxerINI(nou);
    // A copy whose references were not moved would point at the wrong files: it goes.
    if (ReubicaFitxersMapa(nou, anterior) != 0 || DesaEscripturesIOblidaFitxerINI(nou) != 0) return 1;
    return proteccio.Confirma() ? 0 : 1;
}

// If the key holds 3, field 3 of the former table is "NOM" and "NOM" is field 5 of the new one, 5
// is written.
int ReindexaCampClau(const char *seccio, const char *prefix, const char *clau, const char *fitxer,
                     const BASE_DADES_XP *nova, const BASE_DADES_XP *anterior)
{
    if (!nova || !anterior) return 0;
    const std::string k = std::string(prefix ? prefix : "") + clau;
    char valor[MIDA_CAMI];
    if (LlegeixValor(seccio, k, valor, fitxer) != 0) return 0;
    TreuBlancsExtrems(valor);
    // Nine digits at most, so the largest value, 999999999, fits in 32 bits; signs and decimals
    // are refused too.
    if (!*valor || !EsCadenaDigits(valor) || strlen(valor) > 9) return 0;
    const uint32_t i = static_cast<uint32_t>(strtoul(valor, nullptr, 10));
    if (i >= anterior->ncamps) return 0;
    const uint32_t j = DonaIndexCampBDXP(nova, MAX_TIPUS_NUMERADOR_CAMP_DBF, anterior->Camp[i].NomCamp);
    if (j == MAX_TIPUS_NUMERADOR_CAMP_DBF) return 0;
    EscriuCadenaINI(seccio, k.c_str(), std::to_string(j).c_str(), fitxer);
    return 0;
}

// Each key is translated from the old numbering to the new, so this must run once per table
// change: a second run would take new numbers for old ones.
int ReindexaCampsSimbolitzacio(const char *seccio, const char *fitxer, const char *capa_nova,
                               const char *capa_anterior)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, capa_nova);
    const struct
    {
        const char *ext;
        const char *lletra;
    } kTipus[] = {{"pnt", "T"}, {"arc", "A"}, {"pol", "P"}, {"nod", "N"}};
    const char *lletra = nullptr;
    for (const auto &t : kTipus)
        if (KxIgualsSenseCas1252(ext, t.ext)) lletra = t.lletra;
    if (!lletra) return 0;
    // The letter of the layer kind names the companion files: "roads.arc" gives "roadsA.rel" and
    // "roadsA.dbf".
    auto company = [&](const char *capa, const char *extensio)
    {
        char stem[MIDA_CAMI];
        CopiaCamiSenseExtensio(stem, sizeof stem, capa);
        return std::string(stem) + lletra + extensio;
    };
    if (EsREL4(company(capa_nova, ".rel").c_str())) return 0;
    BASE_DADES_XP *anterior = ObreDBF(company(capa_anterior, ".dbf").c_str(), OBRE_DBF_SENSE_REL);
    // The new table is opened only if the former one was, so on failure `anterior` is the only one
    // that can need releasing.
    BASE_DADES_XP *nova =
        anterior ? ObreDBF(company(capa_nova, ".dbf").c_str(), OBRE_DBF_SENSE_REL) : nullptr;
    if (!anterior || !nova)
    {
        AlliberaBDXP(anterior);
        return 1;
    }
    ReindexaCampClau(seccio, nullptr, "CampTextOQueIndexaColor", fitxer, nova, anterior);
    for (const char *p : kPrefixosSimbolitzacio)
        ReindexaCampClau(seccio, p, "CampTextOQueIndexaColor", fitxer, nova, anterior);
    AlliberaBDXP(nova);
    AlliberaBDXP(anterior);
    return 0;
}
