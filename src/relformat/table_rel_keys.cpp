/*
 * Gathers the fixed vocabulary of table descriptions in a ".rel" and the code that turns it into
 * key values and back. Tables give the geotopological fields, relation kinds and treatment words.
 * A separator is encoded before it is stored under its key, and reading undoes the same steps in
 * reverse. Apart from these conversions, one set shared by the whole process records which
 * sections are being worked on, so that a description leading back to itself is noticed; each
 * successful entry needs its matching exit.
 */
#include "relformat/table_rel_keys.h"

#include "general/html_texts.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

// The row is not the kind: kind 17 stands in row 3 and kind 1 in row 0, so look rows up with
// DonaIndexTipusGeoTopo. A changed number of rows needs N_CAMPS_GEOTOPO changed with it, or the
// array ends in rows of zeros and null names.
const CAMP_GEOTOPO_REL TaulaCampsGeoTopo[N_CAMPS_GEOTOPO] = {
    {1, nullptr, "ID_GRAFIC", TRACTAMENT_ORDINAL, UNITATS_GEOTOPO_CAP, 0},
    {2, "NomCampCoordX", "MAPX", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_LINEALS, 0},
    {3, "NomCampCoordY", "MAPY", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_LINEALS, 0},
    {17, "NomCampCoordZ", "MAPZ", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_LINEALS, 0},
    {4, "NomCampNVertexs", "N_VERTEXS", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_CAP, 0},
    {5, "NomCampLongitudArc", "LONG_ARC", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_LINEALS, 1},
    {6, "NomCampLongitudArcEllipsoidal", "LONG_ARCE", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_LINEALS,
     1},
    {7, "NomCampNodeIni", "NODE_INI", TRACTAMENT_ORDINAL, UNITATS_GEOTOPO_CAP, 0},
    {8, "NomCampNodeFi", "NODE_FI", TRACTAMENT_ORDINAL, UNITATS_GEOTOPO_CAP, 0},
    {9, "NomCampArcsANode", "ARCS_A_NOD", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_CAP, 0},
    {10, "NomCampTipusNode", "TIPUS_NODE", TRACTAMENT_CATEGORIC, UNITATS_GEOTOPO_CAP, 0},
    {11, "NomCampPerimetre", "PERIMETRE", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_LINEALS, 1},
    {12, "NomCampPerimetreEllipsoidal", "PERIMETREE", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_LINEALS,
     1},
    {13, "NomCampArea", "AREA", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_AREALS, 1},
    {14, "NomCampAreaEllipsoidal", "AREAE", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_AREALS, 1},
    {15, "NomCampNArcs", "N_ARCS", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_CAP, 0},
    {16, "NomCampNPoligons", "N_POLIG", TRACTAMENT_QUANTITATIU_CONTINU, UNITATS_GEOTOPO_CAP, 0},
};

const char *const SUFIXOS_IDIOMA_TAULA_REL[5] = {"", "_cat", "_spa", "_eng", "_alt"};

namespace
{
const char CLAU_SEPARADOR[] = "-SEPARA-";
// The position is the relation byte, so reordering the texts would change the meaning of the bytes
// in both conversions.
const char *const TEXTS_TIPUS_RELACIO[8] = {"RELACIO_N_1_DICC", "RELACIO_1_1",      "RELACIO_1_1_DICC",
                                            "RELACIO_1_N",      "RELACIO_1_N_DICC", "RELACIO_N_1",
                                            "RELACIO_N_N",      "RELACIO_N_N_DICC"};

// The text must begin with exactly these six characters, in either case; a leading space or an
// attribute inside the tag makes it plain text. The length test comes first because the copy takes
// six characters unconditionally.
bool EsHTML(const char *text)
{
    return strlen(text) >= 6 && KxIgualsSenseCas1252(std::string(text, 6), "<html>");
}

// The kinds of LONG_ARCE, PERIMETREE and AREAE. The table has no mark for them, so these numbers
// must follow it.
bool EsEllipsoidal(uint8_t tipus)
{
    return tipus == 6 || tipus == 12 || tipus == 14;
}

// The copy comes from strdup and is released with free.
char *DuplicaOAvisa(const std::string &text)
{
    char *r = strdup(text.c_str());
    if (!r) MostraSenseMemoria();
    return r;
}
} // namespace

int DonaIndexTipusGeoTopo(uint8_t tipus)
{
    for (int i = 0; i < N_CAMPS_GEOTOPO; i++)
        if (TaulaCampsGeoTopo[i].tipus == tipus) return i;
    return -1;
}

int DonaUnitatsCampGeoTopo(uint8_t tipus, const char *unitats_capa, char *unitats, size_t mida,
                           int ellipsoidal)
{
    int fila = DonaIndexTipusGeoTopo(tipus);
    if (fila < 0) return 1;
    // Tested before the buffer, so a skipped ellipsoidal kind gives 0 even without one.
    if (!ellipsoidal && EsEllipsoidal(tipus)) return 0;
    if (!unitats || mida == 0) return 1;
    // The process's pixel units are always "pixels" here, so a layer without units stays so.
    switch (TaulaCampsGeoTopo[fila].unitats)
    {
    case UNITATS_GEOTOPO_CAP:
        unitats[0] = '\0';
        break;
    case UNITATS_GEOTOPO_LINEALS:
        // Without layer units the buffer keeps what it held, here and for areas, so the caller
        // must have set it beforehand.
        if (unitats_capa) CopiaCadenaLimitada(unitats, unitats_capa, mida);
        break;
    default:
        if (!unitats_capa) break;
        {
            char area[MIDA_NOM_UNITAT_PARAMETRES];
            // When no area unit is known for the length unit, unknown or empty units are copied as
            // they are and others get byte 0xB2, the superscript two of code page 1252: "xyz"
            // becomes "xyz" with that sign. Degrees get the same form even though an area unit was
            // found.
            if (!DonaUnitatAreaDeLongitud(area, unitats_capa, sizeof area))
            {
                if (SonUnitatsEquivalents(unitats_capa, "?") || SonUnitatsEquivalents(unitats_capa, ""))
                    CopiaCadenaLimitada(unitats, unitats_capa, mida);
                else
                    CopiaCadenaLimitada(unitats, (std::string(unitats_capa) + "\xB2").c_str(), mida);
            }
            else if (KxIgualsSenseCas1252(unitats_capa, "deg"))
                CopiaCadenaLimitada(unitats, "deg\xB2", mida);
            else
                CopiaCadenaLimitada(unitats, area, mida);
        }
        break;
    }
    return 0;
}

const char *DonaTextTipusRelacio(uint8_t tipus)
{
    return tipus < 8 ? TEXTS_TIPUS_RELACIO[tipus] : nullptr;
}

int DonaTipusRelacioDeText(const char *text)
{
    // A null text ends the loop at once and gives -1.
    for (int i = 0; text && i < 8; i++)
        if (strcmp(text, TEXTS_TIPUS_RELACIO[i]) == 0) return i;
    return -1;
}

const char *DonaTextTractamentVariable(uint8_t tractament)
{
    if (tractament == TRACTAMENT_CATEGORIC) return "Categoric";
    if (tractament == TRACTAMENT_ORDINAL) return "Ordinal";
    return "QuantitatiuContinu";
}

namespace
{
void AvisaValorTractamentVariable(const char *clau, const char *rel)
{
    MostraErrorFormat("%s must be \"%s\", \"%s\" or \"%s\". (file %s)", clau ? clau : "", "Categoric",
                      "Ordinal", "QuantitatiuContinu", rel ? rel : "");
}
} // namespace

int LlegeixTractamentVariableREL(const char *seccio, const char *clau, const char *rel, uint8_t defecte,
                                 uint8_t *tractament)
{
    char text[64];
    // The default goes in as text, so a missing key passes through the same comparison as a
    // written one. A default outside 1 to 3 turns into "QuantitatiuContinu" here, and a missing
    // key then gives 3.
    LlegeixCadenaINI(seccio, clau, DonaTextTractamentVariable(defecte), text, sizeof text, rel);
    static const struct
    {
        const char *text;
        uint8_t valor;
    } paraules[] = {{"Categoric", TRACTAMENT_CATEGORIC},
                    {"QuantitatiuContinu", TRACTAMENT_QUANTITATIU_CONTINU},
                    {"Ordinal", TRACTAMENT_ORDINAL}};
    for (const auto &p : paraules)
        if (KxIgualsSenseCas1252(text, p.text))
        {
            if (tractament) *tractament = p.valor;
            return 1;
        }
    AvisaValorTractamentVariable(clau, rel);
    if (tractament) *tractament = defecte;
    return 0;
}

int EscriuTractamentVariableREL(const char *seccio, const char *clau, const char *rel, uint8_t defecte,
                                uint8_t tractament, int forca)
{
    // With the key gone, the reader falls back on its own default, so it must be called with the
    // same one.
    if (tractament == defecte && !forca) return EscriuCadenaINI(seccio, clau, nullptr, rel) ? 1 : 0;
    const char *text;
    // The range is checked here because DonaTextTractamentVariable would answer
    // "QuantitatiuContinu" for an unknown value.
    if (tractament >= TRACTAMENT_CATEGORIC && tractament <= TRACTAMENT_QUANTITATIU_CONTINU)
        text = DonaTextTractamentVariable(tractament);
    else
    {
        AvisaValorTractamentVariable(clau, rel);
        text = "Categoric";
    }
    return EscriuCadenaINI(seccio, clau, text, rel) ? 1 : 0;
}

char *CodificaSeparadorREL(const char *text)
{
    if (!text) return nullptr;
    std::string t = text;
    // Only one final break goes, the one that reading with afegeix_salt puts back: "A" CR LF is
    // stored as "A" and returns as "A" CR LF.
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
    std::string s;
    for (size_t i = 0; i < t.size(); i++)
    {
        // A CR is dropped only before LF; a lone one stays in the text.
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
        s += t[i];
    }
    // Room for the whole encoded text: an HTML text with short lines grows beyond twice its
    // length, and cutting it would lose part of the separator.
    size_t salts = 0;
    for (char c : s)
        if (c == '\n') salts++;
    // Twice the length leaves room for a backslash before every character, and each line break
    // adds the length of its marker. The last 3 bytes include the terminator.
    size_t mida = 2 * s.size() + salts * strlen(SALT_LINIA_REL) + 3;
    char *r = static_cast<char *>(malloc(mida));
    if (!r)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    memcpy(r, s.c_str(), s.size() + 1);
    // DescodificaSeparadorREL makes the same test to choose what to undo, so the two must change
    // together.
    if (EsHTML(r))
        ConverteixSaltLiniaABrREL(r, mida);
    else
        PosaEscapesC(r, mida);
    return r;
}

char *DescodificaSeparadorREL(const char *valor, bool afegeix_salt)
{
    std::string v = valor ? valor : "";
    if (!v.empty())
    {
        // The converters work in place on a copy closed by a null.
        std::string copia = v;
        copia.push_back('\0');
        if (EsHTML(copia.c_str()))
            ConverteixBrRELASaltLinia(copia.data());
        else
            // Every escape the writer makes is undone, so that quotes and backslashes come back.
            InterpretaTotsEscapesC(copia.data());
        // Assigning from c_str stops at the first null, which drops the added one and any tail
        // left when the text became shorter.
        v = copia.c_str();
    }
    std::string r;
    for (char c : v)
    {
        // An LF that already follows a CR is left alone, so CR LF never becomes CR CR LF.
        if (c == '\n' && (r.empty() || r.back() != '\r')) r += '\r';
        r += c;
    }
    if (afegeix_salt || v.empty()) r += "\r\n";
    return DuplicaOAvisa(r);
}

// The caller frees *text. It is null both for a missing key and when memory ran out, and only the
// result tells the two apart.
int LlegeixSeparadorClauREL(const char *seccio, const char *rel, const char *sufix, char **text)
{
    *text = nullptr;
    std::string clau = std::string(CLAU_SEPARADOR) + (sufix ? sufix : "");
    char buffer[1024];
    char *gran = nullptr;
    GPPS_QL(seccio, clau.c_str(), VALOR_CLAU_ABSENT_INI, buffer, sizeof buffer, rel, &gran);
    // The value may point into gran, so gran is freed only after decoding. The marker keeps a
    // missing key apart from an empty value, which decodes to a single CR LF.
    const char *valor = gran ? gran : buffer;
    int resultat = 0;
    if (strcmp(valor, VALOR_CLAU_ABSENT_INI) != 0)
    {
        *text = DescodificaSeparadorREL(valor, true);
        if (!*text) resultat = 1;
    }
    free(gran);
    return resultat;
}

int EsborraSeparadorsREL(const char *seccio, const char *rel)
{
    for (const char *sufix : SUFIXOS_IDIOMA_TAULA_REL)
    {
        std::string clau = std::string(CLAU_SEPARADOR) + sufix;
        // A null value removes the key. The first failure ends the loop, leaving the keys of the
        // later suffixes.
        if (!EscriuCadenaINI(seccio, clau.c_str(), nullptr, rel))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            return 1;
        }
    }
    return 0;
}

int EscriuSeparadorClauREL(const char *seccio, const char *rel, const char *sufix, const char *text)
{
    char *codificat = CodificaSeparadorREL(text);
    // A null text also ends here: it gives 1 and leaves the stored key as it was.
    if (!codificat) return 1;
    std::string clau = std::string(CLAU_SEPARADOR) + (sufix ? sufix : "");
    int ok = EscriuCadenaINI(seccio, clau.c_str(), codificat, rel);
    free(codificat);
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    return 0;
}

namespace
{
// Created on first use and shared by every caller in the process. It has no lock of its own, so
// calls from several threads would need one outside.
std::set<std::string> &SeccionsEnCurs()
{
    static std::set<std::string> s;
    return s;
}

// Makes different spellings of one section equal: the path is made absolute where possible,
// slashes become backslashes and letters capitals. For "c:/data/a.rel" and "Taula" the key is
// "C:\DATA\A.REL|TAULA". The bar cannot occur in a Windows file name, so path and section do not
// run together.
std::string ClauSeccioEnCurs(const char *rel, const char *seccio)
{
    char absolut[MIDA_CAMI];
    std::string cami = rel ? rel : "";
    if (rel && DonaCamiAbsolut(absolut, rel)) cami = absolut;
    std::string clau = cami + "|" + (seccio ? seccio : "");
    for (char &c : clau)
    {
        if (c == '/') c = '\\';
        c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
    }
    return clau;
}
} // namespace

bool EntraSeccioRELEnCurs(const char *rel, const char *seccio)
{
    // insert reports in second whether the key is new, so the test and the mark are one step.
    return SeccionsEnCurs().insert(ClauSeccioEnCurs(rel, seccio)).second;
}

// Call it only after an entry that gave true. After a refused one it would remove the mark of the
// outer description still in progress, and a cycle would no longer be noticed.
void SurtSeccioRELEnCurs(const char *rel, const char *seccio)
{
    SeccionsEnCurs().erase(ClauSeccioEnCurs(rel, seccio));
}

std::string ClauSeccioRELEnCurs(const char *rel, const char *seccio)
{
    return ClauSeccioEnCurs(rel, seccio);
}

// The key must come from ClauSeccioRELEnCurs; one put together by hand would not match the
// normalised keys in the set.
bool EntraClauSeccioRELEnCurs(const std::string &clau)
{
    return SeccionsEnCurs().insert(clau).second;
}

void SurtClauSeccioRELEnCurs(const std::string &clau)
{
    // Erasing a key that is not in the set does nothing.
    SeccionsEnCurs().erase(clau);
}

// Marks held by living SECCIO_REL_EN_CURS objects go too; their destructors then find nothing to
// erase, unless the section has been entered again meanwhile.
void ReiniciaSeccionsRELEnCurs()
{
    SeccionsEnCurs().clear();
}
