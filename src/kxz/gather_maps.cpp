/*
 * Walks a map document line by line, follows the file its keys name on each line, and keeps the
 * listed names in step with the converted files that stand behind them. AfegeixMapaIDependencies
 * lists the map first, then sends each normalised reference by extension: tables to a field scan,
 * database links and data sources to a conversion, the rest to the general gatherer. The
 * dependency list is shared by all of this: Noms holds the name a file is listed under, Copies the
 * file that really supplies it when there is one. CanviaNomFitxerLlista and
 * ReescriuCopiaDocumentLlista work on that pair, the first moving a name into Copies, the second
 * replacing the copy by one whose references suit the listed name. A null Noms means the list was
 * lost, and stops the walk.
 */
#include "kxz/gather_maps.h"

#include "kxz/document_rewrite.h"
#include "kxz/files_kxz.h"
#include "kxz/gather_companions.h"
#include "kxz/path_variables.h"
#include "kxz/references.h"
#include "kxz/table_scan.h"
#include "rel/map_keys.h"

#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/rel_kinds.h"
#include "sdo/sdo_output_files.h"
#include "win32/codepages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Each is put before "Paleta" to form a full key, such as "Color_Paleta".
const char *const kPrefixosPaleta[] = {"Color_",       "ColorVores_",   "VoresPoligons_", "Trames_",
                                       "ColorTrames_", "TipusSimbols_", "MidaSimbols_",   "Font_"};

// The extension is given without its dot, as in "dbf", and case does not matter.
bool EsExtensio(const char *cami, const char *extensio)
{
    char ext[16];
    return KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, cami), extensio);
}

// "Fitxer" followed by 1 to 10 decimal digits and "=": the value, else null.
const char *ValorFitxerNumerat(const char *linia)
{
    if (strncmp(linia, "Fitxer", 6) != 0) return nullptr;
    const char *p = linia + 6;
    int n = 0;
    while (isdigit(static_cast<unsigned char>(*p)))
        ++p, ++n;
    // "Fitxer12=a.pol" gives "a.pol", while "Fitxer=a.pol" has no digit and gives null, as does a
    // run of 11 digits.
    return n >= 1 && n <= 10 && *p == '=' ? p + 1 : nullptr;
}

// The value of a key line when its key is one of the map's file keys (the first that matches);
// false when none does. `*clau` receives the key.
bool LlegeixClauFitxerMapa(const char *linia, bool nomes_capes, char *valor, std::string *clau)
{
    // `clau` is written on a match alone, so a failed attempt leaves it as it was.
    auto prova = [&](const char *prefix, const char *nom, bool automatic)
    {
        if (!LlegeixClauLiniaKXM(valor, prefix, nom, automatic, linia)) return false;
        *clau = std::string(prefix) + nom;
        return true;
    };
    // With `nomes_capes` the plain "Fitxer" and its R, G and B forms are passed over, but palette,
    // symbol and numbered keys still match.
    if (!nomes_capes)
    {
        if (prova("", "Fitxer", false)) return true;
        for (const char *c : {"FitxerR", "FitxerG", "FitxerB"})
            if (prova("", c, false)) return true;
    }
    if (prova("", "SerieColorTextVisuLlegenda", false)) return true;
    // A palette key set to "<Automatic>" names no file: the line matches no key.
    if (LlegeixClauLiniaKXM(nullptr, "", "Paleta", false, linia)) return prova("", "Paleta", true);
    // The key is recognised first, without a buffer, and its value read after, so a line with this
    // key ends the search here even when its value names no file.
    for (const char *prefix : kPrefixosPaleta)
        if (LlegeixClauLiniaKXM(nullptr, prefix, "Paleta", false, linia))
            return prova(prefix, "Paleta", true);
    for (const char *c : {"TaulaSimbols", "FitxerSimbol"})
        if (LlegeixClauLiniaKXM(nullptr, "", c, false, linia)) return prova("", c, true);
    const char *v = ValorFitxerNumerat(linia);
    if (!v) return false;
    // This branch copies the raw text of the line, so the line end and outer blanks are removed
    // here. `valor` must hold at least MIDA_CAMI bytes.
    CopiaCadenaLimitada(valor, v, MIDA_CAMI);
    TreuSaltsLiniaFinals(valor);
    TreuBlancsExtrems(valor);
    *clau = "Fitxer";
    return true;
}

// The table a key of the map names: a symbol table with its file fields, any other listed
// without a scan. 0, or 1 on failure.
int AfegeixTaulaMapa(LLISTA_DEPENDENCIES *llista, const char *taula, const std::string &clau, int32_t mapa)
{
    // Starts zeroed so that it can be released at the end even when no scan has filled it.
    LLISTA_CAMPS camps{};
    int r = 0;
    if (clau == "TaulaSimbols") r = DonaCampsFitxerTaulaSimbols(&camps, taula, llista);
    if (r == 0) r = AfegeixTaulaDBF(llista, taula, nullptr, &camps, mapa, TIPUS_DEP_TAULA_SIMBOLITZACIO);
    AlliberaLlistaCamps(&camps);
    return r;
}

// A file the map names must be readable: "Cannot open" otherwise.
bool ComprovaLectura(const LLISTA_DEPENDENCIES *llista, const char *nom)
{
    // The test is made on the location of the file, which may differ from the name it is listed
    // under.
    const std::string ubicacio = DonaUbicacioLlista(llista, nom);
    if (ComprovaAccesFitxer(ubicacio.c_str(), 4) == 0) return true;
    AvisaNoPucObrir(ubicacio.c_str());
    return false;
}

// The layer of an Oracle Spatial table reached through a data source: its temporary link is
// written, converted like any database layer of the map, and deleted. 0, or 1 on failure.
int AfegeixCapaDSN(LLISTA_DEPENDENCIES *llista, const char *dsn, const char *seccio, const char *mapa,
                   int32_t index_mapa, int32_t pare)
{
    if (!ComprovaLectura(llista, dsn)) return 1;
    // With database export off the layer adds nothing and is no failure, though the data source
    // had to be readable first.
    if (!(llista->Opcions & OPCIO_EXPORTA_BASES_DADES)) return 0;
    const std::string ubicacio = DonaUbicacioLlista(llista, dsn);
    char *rel = CreaNomFitxerTemporal("SdoRelTmp", ".rel");
    if (!rel) return 1;
    char taula[512];
    LlegeixCadenaINI(seccio, "Taula", "", taula, sizeof taula, mapa);
    int resultat = 0;
    if (EsCadenaEnBlanc(taula))
    {
        MostraErrorFormat("%s: %s.", FormataMissatge(msg_general::No_trobo_clau_s, "Taula").c_str(),
                          ubicacio.c_str());
        resultat = 1;
    }
    else if (DesaRELCapaSDO(rel, ubicacio.c_str(), taula, 0) != 0)
        resultat = 1;
    else
        AfegeixCapaBaseDadesMapa(llista, seccio, mapa, rel, ubicacio.c_str(), index_mapa, pare,
                                 TIPUS_DEP_VECTOR, 0);
    // Every outcome after the temporary name was made passes through here. The name is freed last
    // because the three calls before it still use it.
    OblidaFitxerINIKXZ(rel);
    TreuAtributsFitxer(rel);
    EsborraFitxer(rel);
    free(rel);
    return resultat;
}
} // namespace

int AfegeixMapaIDependencies(LLISTA_DEPENDENCIES *llista, const char *mapa, int32_t pare, uint32_t tipus)
{
    // A listed map just gains the link from its new parent. Its contents are not read again, which
    // also ends the recursion if a gathered file leads back to it.
    int32_t index = CercaFitxerLlistaDependencies(llista, mapa);
    if (index >= 0)
    {
        AfegeixDependencia(llista, pare, index, tipus);
        return 0;
    }
    const std::string ubicacio = DonaUbicacioLlista(llista, mapa);
    OblidaFitxerINIKXZ(ubicacio.c_str());
    FILE *f = ComprovaAccesFitxer(ubicacio.c_str(), 0) == 0 ? ObreFitxer(ubicacio.c_str(), "rb") : nullptr;
    if (!f)
    {
        AvisaNoPucObrir(ubicacio.c_str());
        return 1;
    }
    const bool nomes_capes = (llista->Opcions & OPCIO_NOMES_CAPES) != 0;
    int32_t m = -1;
    // Only a listed map gets a rewritten copy for its database layers.
    const int32_t index_mapa = nomes_capes ? -1 : static_cast<int32_t>(llista->nNoms);
    if (!nomes_capes)
    {
        // `index_mapa` was taken before this call as the count of names: with 5 listed it is 5,
        // the place of an entry added at the end. When the map is not listed, `m` stays -1 and its
        // files get no parent.
        m = AfegeixFitxerLlistaDependencies(llista, mapa, pare, tipus);
        if (m < 0)
        {
            fclose(f);
            return 1;
        }
    }
    // May be null, hence the test before each use.
    auto hook = TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text;
    char linia[512], seccio[80] = "";
    bool salta_seccio = false;
    int resultat = 0;
    while (resultat == 0 && LlegeixLiniaLimitada(f, linia, sizeof linia))
    {
        const char *tanca = linia[0] == '[' ? strchr(linia, ']') : nullptr;
        if (tanca)
        {
            const size_t n = static_cast<size_t>(tanca - linia - 1);
            // The size passed includes the terminator: "[RASTER_1]" closes at 9, so n is 8 and 9
            // bytes are asked for. Longer names are cut to 79 characters.
            CopiaCadenaLimitada(seccio, linia + 1, (n < sizeof seccio - 1 ? n : sizeof seccio - 1) + 1);
            // Worked out anew at each section heading, so a skipped section ends where the next
            // one begins.
            salta_seccio =
                (llista->Opcions & OPCIO_SENSE_RASTER_1) &&
                (KxIgualsSenseCas1252(seccio, "RASTER_1") || KxIgualsSenseCas1252(seccio, "RASTER_RGB_1"));
            continue;
        }
        if (salta_seccio) continue;
        char valor[MIDA_REFERENCIA_KXZ];
        std::string clau;
        if (!LlegeixClauFitxerMapa(linia, nomes_capes, valor, &clau)) continue;
        if (hook) hook(valor);
        // A reference that cannot be normalised is passed over and does not fail the map.
        if (NormalitzaReferenciaFitxer(valor, mapa) != 0) continue;
        if (EsExtensio(valor, "dbf"))
        {
            if (AfegeixTaulaMapa(llista, valor, clau, m) != 0) resultat = 1;
            continue;
        }
        if (EsExtensio(valor, "rel"))
        {
            if (!ComprovaLectura(llista, valor))
            {
                resultat = 1;
                continue;
            }
            const std::string rel = DonaUbicacioLlista(llista, valor);
            const bool sde = EsCapaGeoDatabaseSDE(rel.c_str()) != 0;
            // Without the export option a database link is gathered like any other file, as the
            // ".rel" itself.
            if ((sde || EsCapaGeoDatabaseSDO(rel.c_str())) && (llista->Opcions & OPCIO_EXPORTA_BASES_DADES))
                AfegeixCapaBaseDadesMapa(llista, seccio, ubicacio.c_str(), rel.c_str(), nullptr, index_mapa,
                                         m, TIPUS_DEP_VECTOR, sde ? 1 : 0);
            else
                AfegeixFitxerIDependencies(llista, valor, m, TIPUS_DEP_ALTRES);
        }
        else if (EsExtensio(valor, "dsn"))
        {
            if (AfegeixCapaDSN(llista, valor, seccio, ubicacio.c_str(), index_mapa, m) != 0) resultat = 1;
            continue;
        }
        else
            AfegeixFitxerIDependencies(llista, valor, m, TIPUS_DEP_ALTRES);
        // One file that could not be gathered does not stop the map; the loss of the list does.
        if (!llista->Noms) resultat = 1;
    }
    fclose(f);
    return resultat;
}

uint32_t CanviaNomFitxerLlista(LLISTA_DEPENDENCIES *llista, uint32_t des_de, const char *arrel,
                               const char *sufix, const char *nom_capa)
{
    const std::string buscat = std::string(arrel) + sufix;
    for (uint32_t i = des_de; i < llista->nNoms; ++i)
    {
        if (!KxIgualsSenseCas1252(llista->Noms[i], buscat)) continue;
        const std::string nou = DonaArrelFitxerKXZ(nom_capa) + sufix;
        // Allocated before the entry is touched, so running out of memory leaves it whole and
        // returns the count, as when nothing matches.
        char *nom = strdup(nou.c_str());
        if (!nom)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return llista->nNoms;
        }
        // On the first renaming the old name becomes the copy and changes owner, so it is not
        // freed. On a later one the copy stays; the file under the old name is deleted, unless it
        // is the copy itself, and the old name is freed.
        if (!llista->Copies[i])
            llista->Copies[i] = llista->Noms[i];
        else
        {
            if (!EsMateixFitxer(llista->Copies[i], llista->Noms[i], false, nullptr))
                EsborraFitxer(llista->Noms[i]);
            free(llista->Noms[i]);
        }
        llista->Noms[i] = nom;
        return i;
    }
    return llista->nNoms;
}

namespace
{
// The reference of a copy made to lead, from the folder of the listed name, to the file it
// named from the folder of the copy.
int ReubicaReferenciaCopia(char *sortida, const char *referencia, const char *document, const void *carpeta,
                           EXTENSIO_DIRECTORI_KXZ * /*variables*/, void * /*argument*/,
                           FUNCIO_INTERACTIVA_KXZ /*interactiu*/)
{
    // The output starts as the reference itself, so text that is not a path goes through
    // unchanged.
    CopiaCadenaLimitada(sortida, referencia, MIDA_REFERENCIA_KXZ);
    if (!EsTextCami(referencia)) return 0;
    char extensio[16];
    DonaExtensioReferencia(extensio, sizeof extensio, referencia);
    PreparaReferenciaFitxer(sortida, nullptr, nullptr);
    SubstitueixVariablePath(sortida, nullptr);
    // With the copy in "c:\w\tmp" and the listed name in "c:\w\maps", "a.dbf" resolves to
    // "c:\w\tmp\a.dbf" and becomes "..\tmp\a.dbf".
    const char *resolt = ResolCamiRelatiu(static_cast<const char *>(carpeta), sortida, true);
    // The result may point inside `sortida`, so the move must allow for overlap.
    if (resolt && resolt != sortida) memmove(sortida, resolt, strlen(resolt) + 1);
    char carpeta_document[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta_document, sizeof carpeta_document, document);
    const char *relatiu = FesCamiRelatiu(carpeta_document, sortida);
    if (relatiu && relatiu != sortida) memmove(sortida, relatiu, strlen(relatiu) + 1);
    RestauraSufixReferencia(sortida, referencia, extensio);
    return 0;
}
} // namespace

int ReescriuCopiaDocumentLlista(LLISTA_DEPENDENCIES *llista, uint32_t index)
{
    if (index >= llista->nNoms || !llista->Copies[index]) return 1;
    const char *copia = llista->Copies[index];
    if (EsExtensio(copia, "rel")) OblidaFitxerINIKXZ(copia);
    char extensio[16];
    const std::string ext = std::string(".") + DonaExtensio(extensio, sizeof extensio, copia);
    char *temporal = CreaNomFitxerTemporal("TMP!", ext.c_str());
    if (!temporal) return 1;
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, copia);
    const int r = RecullFitxersDocument(temporal, copia, llista->Noms[index], carpeta, nullptr, nullptr,
                                        nullptr, ReubicaReferenciaCopia);
    // A negative result keeps the present copy and counts as success; a positive one is a failure.
    // Either way the temporary file goes.
    if (r != 0)
    {
        EsborraFitxer(temporal);
        free(temporal);
        return r > 0 ? 1 : 0;
    }
    // The old copy is deleted once the rewritten one is complete. The list then owns the temporary
    // name, which is why it is not freed here.
    EsborraFitxer(copia);
    free(llista->Copies[index]);
    llista->Copies[index] = temporal;
    return 0;
}
