/*
 * Fills a settings record from the common parameter file and then, as the corporate status allows,
 * from the group's and the user's files, in that order. Each file goes through the same readers,
 * and a key that a file lacks generally leaves the record's value, so later files override earlier
 * ones. The record must therefore pass through IniciaParametresGenerals before
 * LlegeixFitxerParametres. It owns its folder strings, its collection list and its contact, which
 * AlliberaParametresGenerals releases and CopiaParametresGenerals duplicates. Reading also updates
 * the globals for the background colour and the memory modes.
 */
#include "settings/parameter_file.h"

#include "general/auxiliary_files.h"
#include "general/dialog_helpers.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "general/units.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_units.h"
#include "settings/corporate_settings.h"
#include "settings/metric_settings.h"
#include "settings/parameter_keys.h"
#include "settings/party_reader.h"
#include "settings/responsible_parties.h"
#include "win32/codepages.h"
#include "win32/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The background colour of the last reading, stored even when the caller asks for the record's
// colour to be left alone.
uint8_t COLOR_FONS_INIT_LLEGIT = 42;

namespace
{
const char MODUL[] = "LecKXPar";
const char K[] = SECCIO_PARAMETRES_KERAXON;
// Passed as the default of a text reading: getting it back means that the key is missing, which an
// empty default could not tell from an empty value.
const char ABSENT[] = VALOR_CLAU_ABSENT_INI;

// Default box of the information at a place: the size 800.
const int32_t CAIXA_CON_LOC[4] = {50, 77, 547, 604};
const int32_t MIDA_CAIXA_CON_LOC = 800;

const char *const PARAULES_INFO_CONSULTA[N_ITEMS_INFO_CONSULTA_LOCALITZ] = {
    "Titol",        "NomFitxer",      "TipusFitxer",     "Visualitzacio",  "Posicio_XY",
    "LongitudArcs", "PeriAreaPoligs", "AltresGeomTopol", "InfoBasesDades", "BaseDadesAlfan"};

// What a reading of one file needs besides the record.
struct LECTURA
{
    // Borrowed pointer: the string it points to must outlive the reading.
    const char *fitxer;
    std::string carpeta_comu; // the common file's folder: relative values are resolved there
    bool primer;              // the common file (not a group's or a user's)
    bool mante_color;
};

std::string DirectoriPrograma()
{
    return DIRECTORI_PROGRAMA ? DIRECTORI_PROGRAMA : "";
}

// An empty folder leaves the name as it is, and a folder that already ends in either kind of slash
// gets no second one.
std::string AlDirectori(const std::string &carpeta, const std::string &nom)
{
    if (carpeta.empty()) return nom;
    std::string c = carpeta;
    if (c.back() != '\\' && c.back() != '/') c += DonaSeparadorCami(carpeta.c_str(), '\\');
    return c + nom;
}

// "D:\kx\a.par" gives "D:\kx", without the final separator. A bare file name gives an empty
// string, which makes Resol return its values unchanged.
std::string CarpetaDe(const char *cami)
{
    std::string c(cami ? cami : "");
    size_t p = c.find_last_of("\\/");
    return p == std::string::npos ? std::string() : c.substr(0, p);
}

bool EsCarpeta(const std::string &cami)
{
    if (cami.empty() || cami.size() >= MIDA_CAMI) return false;
    DWORD a = DonaAtributsFitxer(cami.c_str());
    // The failure value has all its bits set, so it would pass the directory test if it were not
    // excluded first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// `valor` resolved against `carpeta` unless it is absolute.
std::string Resol(const std::string &carpeta, const std::string &valor)
{
    // The length test also guards the copy below: a value too long for the buffer is returned
    // whole instead of being cut to a different path.
    if (carpeta.empty() || valor.size() >= MIDA_CAMI || EsCamiAbsolut(valor.c_str())) return valor;
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, valor.c_str(), sizeof cami);
    return ResolCamiRelatiu(carpeta.c_str(), cami, false) ? std::string(cami) : valor;
}

// The folder a folder key names: the value against the common file's folder, against the
// program folder, the program folder's own sub-folder of that kind, "C:\", the program folder.
std::string ResolCarpeta(const LECTURA &l, const std::string &valor, uint16_t missatge_carpeta)
{
    // The first candidate that exists as a folder wins, so a mistyped folder is replaced without a
    // message. The program folder at the end is returned without being checked.
    const std::string programa = DirectoriPrograma();
    for (const std::string &c :
         {Resol(l.carpeta_comu, valor), Resol(programa, valor),
          AlDirectori(programa, DonaTextMissatge(missatge_carpeta)), std::string("C:\\")})
        if (EsCarpeta(c)) return c;
    return programa;
}

bool Substitueix(char **text, const std::string &valor)
{
    // The copy is made before the old text is freed: when memory runs out the record keeps a valid
    // string.
    char *nou = strdup(valor.c_str());
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    free(*text);
    *text = nou;
    return true;
}

// A key read with the absent marker: false when the file does not hold it.
bool LlegeixText(const LECTURA &l, const char *seccio, const char *clau, char *buffer, size_t mida)
{
    LlegeixCadenaINI(seccio, clau, ABSENT, buffer, mida, l.fitxer);
    return strcmp(buffer, ABSENT) != 0;
}

// A text key into a fixed buffer; a missing key keeps the record's value.
void LlegeixTextFix(const LECTURA &l, const char *seccio, const char *clau, char *camp, size_t mida)
{
    // The buffer is at least as large as the marker. In a smaller one the marker would come back
    // cut, would not compare equal, and would be stored as if it were the key's value.
    std::vector<char> valor(mida > sizeof ABSENT ? mida : sizeof ABSENT);
    if (LlegeixText(l, seccio, clau, valor.data(), valor.size()))
        CopiaCadenaLimitada(camp, valor.data(), mida);
}

// A folder key: an absent or empty value keeps the record's folder.
bool LlegeixCarpeta(const LECTURA &l, const char *clau, char **carpeta, uint16_t missatge_carpeta)
{
    char valor[MIDA_CAMI];
    // A missing key counts as success; false is left for running out of memory, which stops the
    // whole reading.
    if (!LlegeixText(l, K, clau, valor, sizeof valor) || EsCadenaEnBlanc(valor)) return true;
    return Substitueix(carpeta, ResolCarpeta(l, valor, missatge_carpeta));
}

void AlliberaColleccions(PARAMETRES_GENERALS *p)
{
    // Entries may be null after a copy that failed halfway, and free accepts that. The pointer and
    // the count are then cleared, so a second call does nothing.
    for (uint32_t i = 0; i < p->nCollecDir; i++)
        free(p->CollecDir[i]);
    free(p->CollecDir);
    p->CollecDir = nullptr;
    p->nCollecDir = 0;
}

// "CollecDir", "CollecDir1", "CollecDir2"... up to the first absent or blank key; a file that
// names none keeps the list.
bool LlegeixColleccions(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    // The list is built aside and replaces the record's once it is complete, so a failure leaves
    // the old one whole. A file that names folders replaces the entire list of the file before it;
    // nothing is merged.
    std::vector<std::string> carpetes;
    char valor[MIDA_CAMI];
    for (uint32_t i = 0;; i++)
    {
        char clau[32];
        if (i == 0)
            snprintf(clau, sizeof clau, "CollecDir");
        else
            snprintf(clau, sizeof clau, "%s%u", "CollecDir", i);
        // A gap ends the list: with CollecDir, CollecDir1 and CollecDir3 present, the first two
        // are read and CollecDir3 is not reached.
        if (!LlegeixText(l, K, clau, valor, sizeof valor) || EsCadenaEnBlanc(valor)) break;
        std::string c = ResolCarpeta(l, valor, msg_general::nom_per_defecte_dir_coll_preferides);
        bool repetida = false;
        // Two different texts may lead to one folder, and several wrong values may all fall back
        // to the same one, so repeats are looked for after resolving and not among the raw values.
        for (const std::string &a : carpetes)
            if (KxIgualsSenseCas1252(a, c) || EsMateixFitxer(a.c_str(), c.c_str(), false, nullptr) == 1)
                repetida = true;
        if (!repetida) carpetes.push_back(c);
    }
    if (carpetes.empty()) return true;
    char **llista = static_cast<char **>(calloc(carpetes.size(), sizeof(char *)));
    bool ok = llista != nullptr;
    for (size_t i = 0; ok && i < carpetes.size(); i++)
        ok = (llista[i] = strdup(carpetes[i].c_str())) != nullptr;
    // calloc left the entries not yet copied as null, so the whole array can be walked when
    // undoing.
    if (!ok)
    {
        if (llista)
            for (size_t i = 0; i < carpetes.size(); i++)
                free(llista[i]);
        free(llista);
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    AlliberaColleccions(p);
    p->CollecDir = llista;
    p->nCollecDir = static_cast<uint32_t>(carpetes.size());
    return true;
}

void LlegeixColorFons(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    // With `mante_color` the last colour read is the default and the record is not touched;
    // otherwise the record's own colour is both the default and the destination.
    const uint8_t actual = l.mante_color ? COLOR_FONS_INIT_LLEGIT : p->ColorFonsInit;
    const auto valor = static_cast<uint8_t>(LlegeixLongRangINI(l.fitxer, K, "ColorFonsInit", 41, 45, actual));
    COLOR_FONS_INIT_LLEGIT = valor;
    if (!l.mante_color) p->ColorFonsInit = valor;
}

// Four numbers "left,top,width,height", or one size 0-1600 scaled from the box of size 800;
// then the box is shrunk in proportion until it fits the display.
void LlegeixCaixaConLoc(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    char valor[128];
    if (LlegeixText(l, K, "MidaCaixaConLoc", valor, sizeof valor))
    {
        if (strchr(valor, ','))
            LlegeixQuatreEntersINI(l.fitxer, K, "MidaCaixaConLoc", p->CaixaConLoc);
        else
        {
            // Just the width and height are scaled; the corner stays where it was. A size of 400
            // gives 547 * 400 / 800 = 273 and 604 * 400 / 800 = 302, with the fractions dropped.
            int32_t mida = LlegeixLongRangINI(l.fitxer, K, "MidaCaixaConLoc", 0, 1600, MIDA_CAIXA_CON_LOC);
            p->CaixaConLoc[2] = static_cast<int32_t>(static_cast<int64_t>(mida) * CAIXA_CON_LOC[2] / 800);
            p->CaixaConLoc[3] = static_cast<int32_t>(static_cast<int64_t>(mida) * CAIXA_CON_LOC[3] / 800);
        }
    }
    const double dreta = static_cast<double>(p->CaixaConLoc[0]) + p->CaixaConLoc[2];
    const double baix = static_cast<double>(p->CaixaConLoc[1]) + p->CaixaConLoc[3];
    // The smaller of the two ratios is applied to the corner as well as to the size, so the box
    // keeps its shape. On an 800 x 600 display the box 50,77,547,604 ends at 597 and 681: the
    // width fits, the height gives 600 / 681 = 0.881, and the box becomes 44,67,481,532. A display
    // size of 0 is left out of the test. This runs even when the file has no key, on the box that
    // the record holds.
    double factor = 1.0;
    if (PIXELS_PANTALLA_X > 0 && dreta > PIXELS_PANTALLA_X) factor = PIXELS_PANTALLA_X / dreta;
    if (PIXELS_PANTALLA_Y > 0 && baix > PIXELS_PANTALLA_Y && PIXELS_PANTALLA_Y / baix < factor)
        factor = PIXELS_PANTALLA_Y / baix;
    if (factor < 1.0)
        for (int32_t &v : p->CaixaConLoc)
            v = static_cast<int32_t>(v * factor);
}

void LlegeixInfoConsulta(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    char valor[MIDA_TEXT_LLARG_PARAMETRES];
    if (!LlegeixText(l, K, "ParamInfoConsultaLocalitz", valor, sizeof valor) || EsCadenaEnBlanc(valor))
        return;
    // The words are searched as case-sensitive substrings, whatever separates them.
    // "NomFitxer,Posicio_XY" turns on the second and fifth items and turns off the other eight; a
    // text with none of the words turns them all off.
    for (int i = 0; i < N_ITEMS_INFO_CONSULTA_LOCALITZ; i++)
        p->InfoConsultaLocalitz[i] = strstr(valor, PARAULES_INFO_CONSULTA[i]) ? 1 : 0;
}

void LlegeixGestZoom(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    char valor[MIDA_TEXT_CURT_PARAMETRES];
    if (!LlegeixText(l, K, "GestZoom", valor, sizeof valor)) return;
    if (KxIgualsSenseCas1252(valor, "KeraXon"))
        p->GestZoom = GEST_ZOOM_KERAXON;
    else if (KxIgualsSenseCas1252(valor, "Windows"))
        p->GestZoom = GEST_ZOOM_WINDOWS;
    else
        MostraErrorMissatge(msg_general::Param_s_s_s_incorrecte_Usare_s, "GestZoom", K, l.fitxer,
                            p->GestZoom == GEST_ZOOM_WINDOWS ? "Windows" : "KeraXon");
}

void LlegeixVersioREL(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    char valor[MIDA_TEXT_CURT_PARAMETRES];
    if (!LlegeixText(l, "KSA", "VersioEnCrearREL", valor, sizeof valor)) return;
    // The stored 3 stands for "4+doc" and can be reached through that text alone: a plain "3" in
    // the file is refused below.
    if (KxIgualsSenseCas1252(valor, "4+doc"))
    {
        p->VersioEnCrearREL = 3;
        return;
    }
    char *fi = nullptr;
    long v = strtol(valor, &fi, 10);
    // The whole value must be a number: "4" followed by blanks is accepted, while "4x" or an empty
    // value is reported and the record keeps its version.
    if (fi != valor && EsCadenaEnBlanc(fi) && (v == 1 || v == 4))
        p->VersioEnCrearREL = static_cast<uint8_t>(v);
    else
        MostraErrorMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, "VersioEnCrearREL",
                            "KSA", l.fitxer);
}

bool EsConstruible(const char *sist_ref)
{
    SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(sist_ref, nullptr, nullptr, 0);
    // The system is built just to learn whether it can be; after the release the pointer is
    // compared with null and not followed.
    AlliberaSistemaReferencia(sr);
    return sr != nullptr;
}

void LlegeixMetrica(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    char sr[MIDA_SIST_REF_PARAMETRES];
    // The first pass handles the metric system and the second the screen's, with the same rules.
    for (int pantalla = 0; pantalla < 2; pantalla++)
    {
        char *desti = pantalla ? p->RefSystemScreen : p->RefSystem;
        if (LlegeixText(l, "Metrica", pantalla ? "RefSystemScreen" : "RefSystem", sr, sizeof sr))
            CopiaCadenaLimitada(desti, sr, MIDA_SIST_REF_PARAMETRES);
        char unitats[MIDA_UNITATS_PARAMETRES];
        // When the key is missing, `sr` holds the marker left by the reading above.
        const bool amb_sr = strcmp(sr, ABSENT) != 0;
        const bool amb_unitats =
            LlegeixText(l, "Metrica", pantalla ? "RefUnitsScreen" : "RefUnits", unitats, sizeof unitats);
        // Only the common file decides the units of a system that no file names otherwise.
        if (!amb_sr && !amb_unitats && !l.primer) continue;
        char *desti_unitats = pantalla ? p->RefUnitsScreen : p->RefUnits;
        uint8_t *construible = pantalla ? &p->RefSystemScreenConstruible : &p->RefSystemConstruible;
        *construible = EsConstruible(desti) ? 1 : 0;
        // Units belong to the system they were read with. If the common file gives a system with
        // units "m" and the user's file names another system without units, the old "m" is erased
        // here, and the units are then asked of the new system, with "pixels" as the last resort.
        if (amb_unitats)
            CopiaCadenaLimitada(desti_unitats, unitats, MIDA_UNITATS_PARAMETRES);
        else if (amb_sr)
            desti_unitats[0] = '\0';
        if (desti_unitats[0] == '\0')
        {
            DonaUnitatsSistRef(desti_unitats, MIDA_UNITATS_PARAMETRES, desti, nullptr);
            if (desti_unitats[0] == '\0')
                CopiaCadenaLimitada(desti_unitats, "pixels", MIDA_UNITATS_PARAMETRES);
        }
    }
    // The factors already in the record serve as defaults, so a group's or user's file may change
    // one and keep the others.
    LlegeixParametresMetrica(l.fitxer, p);
}

// MaxVertexsTargetaGraficaOImpressora serves both when the first key is absent.
void LlegeixMaxVertexs(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    // When the key for the graphics card is present, the joint key is ignored, even if the
    // printer's own key is missing.
    if (ExisteixClauINI("Hardware", "MaxVertexsTargetaGrafica", l.fitxer))
    {
        p->MaxVertexsTargetaGrafica = LlegeixLongRangINI(l.fitxer, "Hardware", "MaxVertexsTargetaGrafica", 0,
                                                         INT32_MAX, p->MaxVertexsTargetaGrafica);
        p->MaxVertexsImpressora = LlegeixLongRangINI(l.fitxer, "Hardware", "MaxVertexsImpressora", 0, 32767,
                                                     p->MaxVertexsImpressora);
    }
    else if (ExisteixClauINI("Hardware", "MaxVertexsTargetaGraficaOImpressora", l.fitxer))
    {
        // The joint value is held to the printer's limit of 32767, although the card's own key may
        // go up to INT32_MAX.
        int32_t v = LlegeixLongRangINI(l.fitxer, "Hardware", "MaxVertexsTargetaGraficaOImpressora", 0, 32767,
                                       p->MaxVertexsImpressora);
        p->MaxVertexsTargetaGrafica = p->MaxVertexsImpressora = v;
    }
    else
        p->MaxVertexsImpressora = LlegeixLongRangINI(l.fitxer, "Hardware", "MaxVertexsImpressora", 0, 32767,
                                                     p->MaxVertexsImpressora);
}

void LlegeixGestioMemoria(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    // Pairs a key with the record member it fills and the highest mode it accepts, so a new format
    // needs one more row and no new code.
    struct MODE
    {
        const char *clau;
        int8_t GESTIO_MEMORIA_FORMATS::*camp;
        uint32_t maxim;
    };
    static const MODE MODES[] = {
        {"GestioMemoriaIMG", &GESTIO_MEMORIA_FORMATS::IMG, 3},
        {"GestioMemoriaRGB24", &GESTIO_MEMORIA_FORMATS::RGB24, 3},
        {"GestioMemoriaJPEG", &GESTIO_MEMORIA_FORMATS::JPEG, 2},
        {"GestioMemoriaJPEG2000", &GESTIO_MEMORIA_FORMATS::JPEG2000, 3},
        {"GestioMemoriaBMP", &GESTIO_MEMORIA_FORMATS::BMP, 3},
        {"GestioMemoriaSID", &GESTIO_MEMORIA_FORMATS::SID, 3},
        {"GestioMemoriaECW", &GESTIO_MEMORIA_FORMATS::ECW, 3},
        {"GestioMemoriaVectorsTipics", &GESTIO_MEMORIA_FORMATS::VectorsTipics, 3},
    };
    for (const MODE &m : MODES)
    {
        int8_t &camp = p->GestioMemoria.*m.camp;
        // A negative mode is taken as 0 before the unsigned conversion; -1 would otherwise become
        // 4294967295, far above the maximum.
        const uint32_t actual = camp < 0 ? 0 : static_cast<uint32_t>(camp);
        camp = static_cast<int8_t>(LlegeixUnsignedRangINI(l.fitxer, "Hardware", m.clau, 0, m.maxim, actual));
    }
    // The key's numbers are not the modes, so the current mode is turned into a key to serve as
    // default and the result is turned back. An unset mode, -1, gives key 0, which would come back
    // as mode 3; that is why the next test is needed.
    const uint32_t clau = LlegeixUnsignedRangINI(l.fitxer, "Hardware", "GestioMemoriaTaules", 0, 3,
                                                 ClauDeModeTaules(p->GestioMemoria.Taules));
    // Only an explicit key changes a mode that the record still holds unset.
    if (p->GestioMemoria.Taules != -1 || ExisteixClauINI("Hardware", "GestioMemoriaTaules", l.fitxer))
        p->GestioMemoria.Taules = ModeTaulesDeClau(clau);
    // The global follows each file as it is read, so the last one applied sets the memory modes in
    // use.
    GESTIO_MEMORIA = p->GestioMemoria;
}

void LlegeixOrganisme(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    // Read into a local contact so that a file without one cannot spoil the record's.
    RESPONSABLE r;
    InicialitzaResponsable(&r);
    if (LlegeixResponsableRegistratREL(&r, "ORGANISME", l.fitxer, ROL_RESPONSABLE_DESCONEGUT) &&
        ResponsableTeContingut(&r))
    {
        AlliberaResponsable(&p->Organisme);
        // The assignment hands over whatever `r` owns, so `r` must not be released on this path;
        // the record's former contact was freed just before.
        p->Organisme = r;
        return;
    }
    AlliberaResponsable(&r);
    // A common file without a contact empties the record's, while a group's or user's file without
    // one keeps what was read earlier.
    if (!l.primer) return;
    AlliberaResponsable(&p->Organisme);
    InicialitzaResponsable(&p->Organisme);
}

void LlegeixMetadades(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    char valor[MIDA_CAMI];
    // Here an empty value has a meaning: it removes the template set by an earlier file, whereas a
    // missing key keeps it. A relative path starts from the common file's folder, also when a
    // group's or user's file gives it.
    if (LlegeixText(l, "CONFIG_METADATA", "PlantillaObligatoriUsu", valor, sizeof valor))
        CopiaCadenaLimitada(p->PlantillaObligatoriUsu, valor[0] ? Resol(l.carpeta_comu, valor).c_str() : "",
                            MIDA_CAMI);
    LlegeixTextFix(l, "CONFIG_METADATA", "IdiomaMostrar", p->IdiomaMostrar, MIDA_IDIOMA_MOSTRAR);
}

bool LlegeixTots(const LECTURA &l, PARAMETRES_GENERALS *p)
{
    LlegeixClausTipusSeccio(l.fitxer, K, p);
    LlegeixColorFons(l, p);
    // The order matters: DirUltimMapa is a copy of ImgDir and must come after it, so each full
    // reading sends the last map folder back to the images folder. A false result leaves the keys
    // read up to then in the record.
    if (!LlegeixCarpeta(l, "ImgDir", &p->ImgDir, msg_general::Dir_Mapes) ||
        !Substitueix(&p->DirUltimMapa, p->ImgDir) ||
        !LlegeixCarpeta(l, "PalDir", &p->PalDir, msg_general::Dir_Paletes) ||
        !LlegeixCarpeta(l, "SimbolDir", &p->SimbolDir, msg_general::Dir_Simbols) ||
        !LlegeixCarpeta(l, "PatroDir", &p->PatroDir, msg_general::Dir_Patrons) ||
        !LlegeixCarpeta(l, "PlantillaDir", &p->PlantillaDir, msg_general::Dir_Plantilla))
        return false;
    LlegeixTextFix(l, K, "PaginaHTM_AlternativaPresentacio", p->PaginaHTM_AlternativaPresentacio, MIDA_CAMI);
    LlegeixTextFix(l, K, "PlantillaVerticUsuari", p->PlantillaVerticUsuari, MIDA_CAMI);
    LlegeixTextFix(l, K, "PlantillaHoritzUsuari", p->PlantillaHoritzUsuari, MIDA_CAMI);
    LlegeixQuatreEntersINI(l.fitxer, K, "PosicioDimensioLlegenda", p->PosicioDimensioLlegenda);
    LlegeixCaixaConLoc(l, p);
    LlegeixInfoConsulta(l, p);
    LlegeixGestZoom(l, p);
    if (!LlegeixColleccions(l, p)) return false;
    LlegeixTextFix(l, K, "cfg_corporativa", p->cfg_corporativa, MIDA_CAMI);
    LlegeixTextFix(l, K, "msg_queixa_grup", p->msg_queixa_grup, MIDA_TEXT_LLARG_PARAMETRES);
    LlegeixTextFix(l, K, "info_grup", p->info_grup, MIDA_TEXT_LLARG_PARAMETRES);
    LlegeixTextFix(l, K, "path_log", p->path_log, MIDA_CAMI);

    LlegeixClausTipusSeccio(l.fitxer, "Metrica", p);
    LlegeixMetrica(l, p);
    LlegeixClausTipusSeccio(l.fitxer, "GPS", p);
    LlegeixClausTipusSeccio(l.fitxer, "Hardware", p);
    LlegeixMaxVertexs(l, p);
    LlegeixGestioMemoria(l, p);
    LlegeixTextFix(l, "Batch", "LastBatName", p->LastBatName, MIDA_CAMI);
    LlegeixTextFix(l, "Batch", "LastPSName", p->LastPSName, MIDA_CAMI);
    LlegeixClausTipusSeccio(l.fitxer, "Xarxa", p);
    LlegeixClausTipusSeccio(l.fitxer, "KSA", p);
    LlegeixVersioREL(l, p);
    LlegeixOrganisme(l, p);
    LlegeixClausTipusSeccio(l.fitxer, "CONFIG_METADATA", p);
    LlegeixMetadades(l, p);
    LlegeixClausTipusSeccio(l.fitxer, "GEODATABASE", p);
    return true;
}

bool LlegeixPart(const LECTURA &l, PARAMETRES_GENERALS *p, int part)
{
    switch (part)
    {
    case PART_PARAMETRES_TOTS:
        return LlegeixTots(l, p);
    case PART_PARAMETRES_LAST_BAT:
        LlegeixTextFix(l, "Batch", "LastBatName", p->LastBatName, MIDA_CAMI);
        return true;
    case PART_PARAMETRES_COLLECCIONS:
        return LlegeixColleccions(l, p);
    // LlegeixFitxerParametres has already refused parts out of range, so what arrives here is the
    // request for the last PS name.
    default:
        LlegeixTextFix(l, "Batch", "LastPSName", p->LastPSName, MIDA_CAMI);
        return true;
    }
}

char *CopiaText(const char *text, bool *ok)
{
    // After one failure the following copies return null without trying, so a caller can make a
    // row of copies and test `ok` once at the end. A null source gives null and is no failure.
    if (!text || !*ok) return nullptr;
    char *c = strdup(text);
    if (!c) *ok = false;
    return c;
}
} // namespace

int8_t ModeTaulesDeClau(uint32_t clau)
{
    // Only the key value 3 makes tables use ordinary streams; 2 is taken as the default's memory mode.
    switch (clau)
    {
    case 0:
        return 3;
    case 3:
        return 0;
    default:
        return 1;
    }
}

// Inverse of ModeTaulesDeClau for the modes 0, 1 and 3. Key 2 does not survive the round trip: it
// becomes mode 1, which gives key 1.
uint32_t ClauDeModeTaules(int8_t mode)
{
    switch (mode)
    {
    case 0:
        return 3;
    case 1:
        return 1;
    default:
        return 0;
    }
}

const char *DonaTextVersioEnCrearREL(uint8_t versio)
{
    // These texts can be read back by LlegeixVersioREL, which ignores case in "4+DOC". A number
    // other than 1 or 3 is shown as "4".
    return versio == 3 ? "4+DOC" : (versio == 1 ? "1" : "4");
}

int IniciaParametresGenerals(PARAMETRES_GENERALS *p)
{
    if (!p) return 0;
    // The record is wiped without releasing anything, so it must be new or already freed;
    // otherwise its strings and list would leak.
    memset(static_cast<void *>(p), 0, sizeof *p);
    InicialitzaResponsable(&p->Organisme);
    PosaDefectesClausTipus(p);
    p->ColorFonsInit = 42;
    memcpy(p->CaixaConLoc, CAIXA_CON_LOC, sizeof p->CaixaConLoc);
    for (uint8_t &item : p->InfoConsultaLocalitz)
        item = 1;
    p->GestZoom = GEST_ZOOM_KERAXON;
    p->MaxVertexsTargetaGrafica = 15000;
    p->MaxVertexsImpressora = 15000;
    // The memory modes start from the global, so a mode changed by an earlier reading passes on to
    // records initialised later.
    p->GestioMemoria = GESTIO_MEMORIA;
    p->VersioEnCrearREL = 4;
    CopiaCadenaLimitada(p->RefSystem, "plane", MIDA_SIST_REF_PARAMETRES);
    CopiaCadenaLimitada(p->RefSystemScreen, "plane", MIDA_SIST_REF_PARAMETRES);
    p->conversor_longitud = 1.0;
    CopiaCadenaLimitada(p->unitat_longitud, "m", MIDA_UNITATS_PARAMETRES);
    p->conversor_area = 1.0;
    CopiaCadenaLimitada(p->unitat_area, "m\xB2", MIDA_UNITATS_PARAMETRES);
    CopiaCadenaLimitada(p->IdiomaMostrar, TriaSegonsIdioma<const char *>("cat", "spa", "eng"),
                        MIDA_IDIOMA_MOSTRAR);

    const std::string programa = DirectoriPrograma();
    const std::string plantilla = AlDirectori(programa, DonaTextMissatge(msg_general::Dir_Plantilla));
    bool ok = true;
    p->ImgDir = CopiaText(AlDirectori(programa, DonaTextMissatge(msg_general::Dir_Mapes)).c_str(), &ok);
    p->DirUltimMapa = CopiaText(p->ImgDir, &ok);
    p->PalDir = CopiaText(AlDirectori(programa, DonaTextMissatge(msg_general::Dir_Paletes)).c_str(), &ok);
    p->SimbolDir = CopiaText(AlDirectori(programa, DonaTextMissatge(msg_general::Dir_Simbols)).c_str(), &ok);
    p->PatroDir = CopiaText(AlDirectori(programa, DonaTextMissatge(msg_general::Dir_Patrons)).c_str(), &ok);
    p->PlantillaDir = CopiaText(plantilla.c_str(), &ok);
    if (ok)
    {
        p->CollecDir = static_cast<char **>(calloc(1, sizeof(char *)));
        ok = p->CollecDir != nullptr;
        if (ok)
        {
            // The count is set before the entry is copied, so that the release below also covers
            // this list; the entry is still null if its copy fails.
            p->nCollecDir = 1;
            p->CollecDir[0] = CopiaText(
                AlDirectori(programa, DonaTextMissatge(msg_general::nom_per_defecte_dir_coll_preferides))
                    .c_str(),
                &ok);
        }
    }
    if (!ok)
    {
        // Frees whatever was copied before the failure and leaves the owned pointers null.
        AlliberaParametresGenerals(p);
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    CopiaCadenaLimitada(p->PlantillaVerticUsuari, AlDirectori(plantilla, "Vert_Usuari.kxm").c_str(),
                        MIDA_CAMI);
    CopiaCadenaLimitada(p->PlantillaHoritzUsuari, AlDirectori(plantilla, "Hori_Usuari.kxm").c_str(),
                        MIDA_CAMI);
    return 1;
}

void AlliberaParametresGenerals(PARAMETRES_GENERALS *p)
{
    if (!p) return;
    for (char **t : {&p->ImgDir, &p->DirUltimMapa, &p->PalDir, &p->SimbolDir, &p->PatroDir, &p->PlantillaDir})
    {
        free(*t);
        *t = nullptr;
    }
    AlliberaColleccions(p);
    AlliberaResponsable(&p->Organisme);
    // With the contact initialised again and the pointers null, the record can be released twice.
    // Its plain values stay as they were.
    InicialitzaResponsable(&p->Organisme);
}

int CopiaParametresGenerals(const PARAMETRES_GENERALS *font, PARAMETRES_GENERALS *desti)
{
    if (!font || !desti) return 1;
    // Copies the plain fields at once, but also the source's pointers. Each owned one must be
    // replaced below before anything is released, or both records would free the same memory; a
    // new owning field needs its own line here. What `desti` held is not freed, and it must not be
    // the same record as `font`.
    memcpy(static_cast<void *>(desti), static_cast<const void *>(font), sizeof *desti);
    InicialitzaResponsable(&desti->Organisme);
    bool ok = true;
    desti->ImgDir = CopiaText(font->ImgDir, &ok);
    desti->DirUltimMapa = CopiaText(font->DirUltimMapa, &ok);
    desti->PalDir = CopiaText(font->PalDir, &ok);
    desti->SimbolDir = CopiaText(font->SimbolDir, &ok);
    desti->PatroDir = CopiaText(font->PatroDir, &ok);
    desti->PlantillaDir = CopiaText(font->PlantillaDir, &ok);
    desti->CollecDir = nullptr;
    desti->nCollecDir = 0;
    if (ok && font->nCollecDir)
    {
        desti->CollecDir = static_cast<char **>(calloc(font->nCollecDir, sizeof(char *)));
        ok = desti->CollecDir != nullptr;
        // Set once the array exists, so a failure halfway still frees the entries already copied.
        if (ok) desti->nCollecDir = font->nCollecDir;
        for (uint32_t i = 0; ok && i < font->nCollecDir; i++)
            desti->CollecDir[i] = CopiaText(font->CollecDir[i], &ok);
    }
    // The contact's own copy reports a failure itself.
    if (!ok)
        MostraErrorMissatge(msg_general::No_mem);
    else if (CopiaResponsable(&font->Organisme, &desti->Organisme) != 0)
        ok = false;
    // Here 0 means success, the opposite of IniciaParametresGenerals and LlegeixFitxerParametres.
    if (ok) return 0;
    AlliberaParametresGenerals(desti);
    return 1;
}

int DonaCamiFitxerParametres(const char *nom, const char *directori_programa, const char *directori_usuari)
{
    char *cami = CercaFitxerAuxiliar(nom, directori_programa, directori_usuari);
    // A failed search keeps the path known before. A successful one frees it, so pointers taken
    // earlier from FITXER_PARAMETRES are no longer valid.
    if (!cami) return 0;
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = cami;
    return 1;
}

int LlegeixFitxerParametres(const char *fitxer, PARAMETRES_GENERALS *parametres, int part,
                            uint8_t mante_color, uint32_t codi_windows)
{
    if (part < PART_PARAMETRES_TOTS || part > PART_PARAMETRES_LAST_PS)
    {
        ErrorIntern(__LINE__, MODUL);
        return 0;
    }
    if (!parametres) return 0;
    if (!fitxer)
    {
        if (!DonaCamiFitxerParametres(NOM_FITXER_PARAMETRES, DIRECTORI_PROGRAMA, DIRECTORI_TREBALL)) return 0;
        fitxer = FITXER_PARAMETRES;
    }
    // The corporate files are worked out again, with their messages, on every reading.
    const std::string comu = fitxer;
    // Must come before the status is asked for, or the configuration kept from the previous
    // reading would be returned.
    OblidaConfiguracioCorporativa();
    char grup[MIDA_CAMI], usuari[MIDA_CAMI];
    const int estat = DonaEstatCorporatiu(comu.c_str(), true, grup, usuari);
    // Stops before the record has been touched.
    if (estat == CORPORATIU_ATURA) return 0;

    LlegeixResolucioPantalla(0);
    LlegeixJocsCaracters();

    std::vector<std::string> fitxers = {comu};
    if (estat != CORPORATIU_NO && estat != CORPORATIU_CAP)
    {
        // The order of this list is the precedence: a later file overrides an earlier one. With
        // status 3 the group's file is left out, and the user's file joins only if it passes the
        // access check.
        if (estat != CORPORATIU_USUARI && grup[0]) fitxers.push_back(grup);
        if (usuari[0] && ComprovaAccesFitxer(usuari, 4) == 0) fitxers.push_back(usuari);
    }
    bool ok = true;
    for (size_t i = 0; ok && i < fitxers.size(); i++)
    {
        // Relative values of all the files are resolved from the common file's folder, not from
        // each file's own. The file pointer stays valid because the list no longer grows.
        LECTURA l{fitxers[i].c_str(), CarpetaDe(comu.c_str()), i == 0, mante_color != 0};
        ok = LlegeixPart(l, parametres, part);
    }
    // Done after the last file so that none of them can turn this dialog on for these Windows
    // versions.
    if (ok && part == PART_PARAMETRES_TOTS &&
        (codi_windows == VERSIO_WIN95 || codi_windows == VERSIO_WIN98 || codi_windows == VERSIO_WINNT4))
        parametres->CaixaModernaTriaImpressora = 0;
    // Files only read: they are forgotten, so that the next reading sees them anew.
    for (const std::string &f : fitxers)
        EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str());
    // There is no way back on failure: the record keeps what was read before it.
    return ok ? 1 : 0;
}

void ReiniciaParametresGenerals()
{
    // Records already initialised keep their own modes, since they hold a copy of this global. The
    // colour 42 matches the one that IniciaParametresGenerals gives a new record.
    GESTIO_MEMORIA = {0, 0, 0, 0, 0, 0, 0, 0, -1};
    COLOR_FONS_INIT_LLEGIT = 42;
}
