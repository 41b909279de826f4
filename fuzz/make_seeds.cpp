// Writes the seed corpus of the fuzz targets with the project's own writers: DBF tables through
// the table writer, packages through the package writer, deflate streams through the package
// engine, INI files through the INI layer, the registry file through the registry layer, XML
// documents through the XML layer, and message tables from the project's own tables; ".vec"
// files through the vertex line writer, ".bmp" files through the DIB writer, IMG bands through
// the row writer and its row index, parameter and ".rel" files through the INI layer, style
// documents from the test data. The binary vector files come from the tests' own generator of
// that format (fuzz/make_vector_seeds.py).
//
// Usage: kx_fuzz_seeds FOLDER (normally fuzz/seeds of the source tree); each target's seeds go
// to FOLDER/<target>/, replacing files of the same names.
#include "fuzz_support.h"

// 36 bytes of a stored password, as letters.
#define BYTES_78 "GBGCGDGEGFGGGHGIGJGKGLGMGNGOGPHAHBHCHDHEHFHGHHHIHJHKDADBDCDDDEDFDGDHDIDJ"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/strings.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/xml_document.h"
#include "formats/jpeg_banded.h"
#include "img/dib_layout.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "kxz/deflate.h"
#include "kxz/directory.h"
#include "kxz/writer.h"
#include "refsys/refsys_tables.h"
#include "sde/sde_connection_file.h"
#include "vector/vec_ascii.h"
#include "win32/registry.h"
#include "win32/ui.h"
#include "startup/library_registrations.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::string g_sortida;
int g_errors = 0;

std::string Desti(const std::string &objectiu, const std::string &nom)
{
    fs::create_directories(g_sortida + "/" + objectiu);
    return g_sortida + "/" + objectiu + "/" + nom;
}

void Falla(const std::string &que)
{
    fprintf(stderr, "kx_fuzz_seeds: %s\n", que.c_str());
    for (const KX_CAIXA_GRAVADA &c : KxGravadoraCaixes())
        fprintf(stderr, "  %s\n", c.text.c_str());
    g_errors++;
}

void Copia(const std::string &font, const std::string &desti, const std::string &prefix = "")
{
    std::string dades = kxfuzz::LlegeixFitxer(font);
    if (!kxfuzz::EscriuFitxer(desti, prefix + dades)) Falla("cannot write " + desti);
}

// ---- DBF tables ----

struct CAMP
{
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
};

// Writes a new table with the records given as whole record texts (deletion byte first).
bool EscriuTaula(const std::string &cami, const std::vector<CAMP> &camps,
                 const std::vector<std::string> &registres, uint8_t driver = 0)
{
    BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(camps.size()));
    if (!bd) return false;
    for (size_t i = 0; i < camps.size(); i++)
        AssignaCampBDXP(&bd->Camp[i], camps[i].nom, nullptr, camps[i].tipus, camps[i].amplada,
                        camps[i].decimals, 1);
    bd->JocCaracters = driver;
    const std::string nom = kxfuzz::Windows(cami);
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    bool ok = CreaNouFitxerDBF(bd, nom.c_str(), 0) == 1;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ok = ok && ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) == 0;
    for (size_t r = 0; ok && r < registres.size(); r++)
        ok = EscriuRegistreDBF(bd, static_cast<uint32_t>(r), registres[r].data()) == 1;
    bd->nregistres = static_cast<uint32_t>(registres.size());
    ok = ok && EscriuNRegistresDBF(bd) == 1;
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
    if (!ok) Falla("cannot write the table " + cami);
    return ok;
}

// A record from its values, each blank-padded to its field's width ('N' and 'F' values to the
// right), the deletion byte first.
std::string Registre(const std::vector<CAMP> &camps, const std::vector<std::string> &valors,
                     char esborrat = ' ')
{
    std::string r(1, esborrat);
    for (size_t i = 0; i < camps.size(); i++)
    {
        std::string v = i < valors.size() ? valors[i] : "";
        v.resize(std::min<size_t>(v.size(), camps[i].amplada));
        std::string blancs(camps[i].amplada - v.size(), ' ');
        r += (camps[i].tipus == 'N' || camps[i].tipus == 'F') ? blancs + v : v + blancs;
    }
    return r;
}

void TaulesDBF()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_dbf");
    const std::vector<CAMP> classica = {{"NOM", 'C', 10, 0},
                                        {"VALOR", 'N', 8, 2},
                                        {"DATA", 'D', 8, 0},
                                        {"ACTIU", 'L', 1, 0},
                                        {"MESURA", 'F', 10, 3}};
    EscriuTaula(tmp + "/classica.dbf", classica,
                {Registre(classica, {"Lleida", "12.50", "20190228", "T", "12.345"}),
                 Registre(classica, {"Girona", "-3.00", "20200101", "F", "0.000"}),
                 Registre(classica, {"Tarragona", "0.25", "19991231", "?", "-100.500"}, '*')});
    const std::vector<CAMP> estesa = {{"Poblaci\xF3 total", 'N', 9, 0}, {"DESCRIPCIO", 'C', 300, 0}};
    EscriuTaula(tmp + "/estesa.dbf", estesa,
                {Registre(estesa, {"123456", "Una descripci\xF3 llarga"}), Registre(estesa, {"-7", ""})});
    EscriuTaula(tmp + "/buida.dbf", {{"ID", 'N', 5, 0}}, {});
    const std::vector<CAMP> cp850 = {{"NOM", 'C', 8, 0}, {"N", 'N', 3, 0}};
    EscriuTaula(tmp + "/cp850.dbf", cp850,
                {Registre(cp850, {"Pla\x87"
                                  "a",
                                  "1"}),
                 Registre(cp850, {"Ca\xa2", "22"})},
                20);
    // What other programs leave in tables: decimal commas, left-aligned numbers, digits as
    // logical values, dates with dashes, zero and control bytes, and spare bytes after the records.
    const std::vector<CAMP> danyada = {{"NOM", 'C', 6, 0},
                                       {"VALOR", 'N', 7, 2},
                                       {"ACTIU", 'L', 1, 0},
                                       {"DATA", 'D', 8, 0},
                                       {"F", 'F', 8, 2}};
    EscriuTaula(tmp + "/danyada.dbf", danyada,
                {Registre(danyada, {"ab\x01"
                                    "cd",
                                    "12,50", "1", "2021-3-1", "1.5"}),
                 Registre(danyada, {std::string("\0\0\0", 3), "12     ", "0", "20210301", "x"}),
                 Registre(danyada, {"", "  abc", " ", "", ""})});
    {
        std::string d = kxfuzz::LlegeixFitxer(tmp + "/danyada.dbf");
        kxfuzz::EscriuFitxer(tmp + "/sobrant.dbf", d + std::string(40, 'z'));
    }
    for (const char *t : {"classica", "estesa", "buida", "cp850", "danyada", "sobrant"})
    {
        Copia(tmp + "/" + t + ".dbf", Desti("dbf_read", std::string(t) + ".dbf"));
        Copia(tmp + "/" + t + ".dbf", Desti("dbf_check", std::string(t) + ".dbf"));
    }
}

// One table of each reference-system kind with the fields of the installed one and its first
// rows; the selector byte in front tells the target which file it stands for.
void TaulesSistRef()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_refsys");
    for (uint32_t t = 0; t < N_TAULES_SIST_REF; t++)
    {
        const std::string font = std::string(KX_DATA_DIR) + "/m_" + TAULES_SIST_REF[t].NomFitxer;
        const uint8_t selector =
            static_cast<uint8_t>(t | ((TAULES_SIST_REF[t].PermetUsuari & 1u) ? 8u : 0u) | (t % 2 ? 16u : 0u));
        const std::string desti = Desti("refsys", std::string(TAULES_SIST_REF[t].NomFitxer));
        if (!TAULES_SIST_REF[t].CampClau)
        {
            // The INI file, through the INI layer: three of its sections.
            const std::string cami = tmp + "/valprj.ini";
            const std::string nom = kxfuzz::Windows(cami);
            EscriuCadenaINI("UTM:31N", "descriptor", "UTM zone 31 north", nom.c_str());
            EscriuCadenaINI("UTM:31N", "zone", "31", nom.c_str());
            EscriuCadenaINI("UTM:31N", "hemisphere", "N", nom.c_str());
            EscriuCadenaINI("LCC:Prova", "descriptor", "STB#1583", nom.c_str());
            EscriuCadenaINI("LCC:Prova", "lambda_0", "1.5", nom.c_str());
            EscriuCadenaINI(nullptr, nullptr, nullptr, nom.c_str());
            ReiniciaCacheINI();
            Copia(cami, desti, std::string(1, static_cast<char>(selector)));
            continue;
        }
        BASE_DADES_XP *mestre = ObreDBF(kxfuzz::Windows(font).c_str(), OBRE_DBF_SENSE_REL);
        if (!mestre)
        {
            Falla("cannot open " + font);
            continue;
        }
        std::vector<CAMP> camps;
        for (uint32_t i = 0; i < mestre->ncamps; i++)
            camps.push_back({mestre->Camp[i].NomCamp, mestre->Camp[i].TipusCamp, mestre->Camp[i].BytesPerCamp,
                             mestre->Camp[i].decimals});
        std::vector<std::string> registres;
        std::vector<char> registre(mestre->BytesPerRegistre);
        for (uint32_t r = 0; r < mestre->nregistres && r < 3; r++)
            if (LlegeixRegistreDBFObrintFitxer(mestre, r, registre.data()) == 1)
                registres.emplace_back(registre.data(), registre.size());
        const std::string cami = tmp + "/" + TAULES_SIST_REF[t].NomFitxer;
        if (EscriuTaula(cami, camps, registres, mestre->JocCaracters))
            Copia(cami, desti, std::string(1, static_cast<char>(selector)));
        AlliberaBDXP(mestre);
    }
}

// ---- packages and deflate streams ----

void FitxersPerEmpaquetar(const std::string &carpeta)
{
    fs::create_directories(carpeta + "/Mapes");
    kxfuzz::EscriuFitxer(carpeta + "/llegeix.txt", "KeraXon: fitxer de prova.\r\nSegona l\xEDnia.\r\n");
    std::string dades;
    for (int i = 0; i < 600; i++)
        dades += static_cast<char>((i * 7) % 256);
    kxfuzz::EscriuFitxer(carpeta + "/Mapes/dades.bin", dades);
    kxfuzz::EscriuFitxer(carpeta + "/buit.dat", "");
}

bool EscriuPaquet(const std::string &paquet, const std::string &carpeta, int nivell, uint8_t major,
                  uint8_t minor, uint8_t mode)
{
    const char *membres[][2] = {
        {"llegeix.txt", "llegeix.txt"}, {"Mapes\\dades.bin", "Mapes/dades.bin"}, {"buit.dat", "buit.dat"}};
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    d->VersioMajor = major;
    d->VersioMinor = minor;
    d->nEntrades = d->nEntradesReservades = 3;
    d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(4, sizeof(ENTRADA_DIRECTORI_KXZ)));
    for (int i = 0; i < 3; i++)
    {
        d->Entrada[i].NomDesat = strdup(membres[i][0]);
        d->Entrada[i].CamiExtret = strdup(kxfuzz::Windows(carpeta + "/" + membres[i][1]).c_str());
        d->Entrada[i].ModeCami = mode;
        d->Entrada[i].DocumentPrincipal = i == 0;
    }
    int r = CreaPaquetKXZ(kxfuzz::Windows(paquet).c_str(), d, nivell, nullptr, nullptr);
    AlliberaDirectoriKXZ(d);
    if (r != 0) Falla("cannot write the package " + paquet);
    return r == 0;
}

void Paquets()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_kxz");
    FitxersPerEmpaquetar(tmp + "/font");
    struct
    {
        const char *nom;
        int nivell;
        uint8_t major, minor, mode;
    } kxz[] = {{"v10_deflate.kxz", 6, 1, 0, 2}, {"v10_nivell1.kxz", 1, 1, 0, 0}, {"v41.kxz", 9, 4, 1, 2}};
    for (const auto &p : kxz)
        if (EscriuPaquet(tmp + "/" + p.nom, tmp + "/font", p.nivell, p.major, p.minor, p.mode))
            Copia(tmp + "/" + p.nom, Desti("kxz_unpack", p.nom));
    for (const char *p : {"paquet.zip", "paquet.kxzx"})
        if (EscriuPaquet(tmp + "/" + p, tmp + "/font", 6, 4, 1, 2)) Copia(tmp + "/" + p, Desti("zip", p));

    // Raw deflate streams of the package engine at several levels.
    const std::string text = kxfuzz::LlegeixFitxer(tmp + "/font/llegeix.txt") +
                             kxfuzz::LlegeixFitxer(tmp + "/font/Mapes/dades.bin") + std::string(300, 'a');
    kxfuzz::EscriuFitxer(tmp + "/entrada", text);
    for (int nivell : {1, 6, 9})
    {
        FILE *in = fopen((tmp + "/entrada").c_str(), "rb");
        const std::string desti = Desti("inflate", "nivell" + std::to_string(nivell) + ".deflate");
        FILE *out = fopen(desti.c_str(), "wb");
        if (!in || !out ||
            ComprimeixMembreDeflate(in, out, nivell, static_cast<uint32_t>(text.size()), nullptr, nullptr) <
                0)
            Falla("cannot deflate at level " + std::to_string(nivell));
        if (in) fclose(in);
        if (out) fclose(out);
    }
}

// ---- INI, registry, XML, messages, command lines ----

void FitxersINI()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_ini");
    const std::string nom = kxfuzz::Windows(tmp + "/parametres.ini");
    EscriuCadenaINI("INSTALLACIO", "DirectoriDesti", "C:\\KeraXon", nom.c_str());
    EscriuCadenaINI("INSTALLACIO", "Idioma", "cat", nom.c_str());
    EscriuCadenaINI("INSTALLACIO", "Text", "\"amb cometes\"", nom.c_str());
    EscriuCadenaINI("MAPES", "Mapa1", "C:\\Maps\\Lleid\xE0.mmz", nom.c_str());
    EscriuCadenaINI("ASSOCIAT", "-SEPARA-", "", nom.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, nom.c_str());
    ReiniciaCacheINI();
    Copia(tmp + "/parametres.ini", Desti("ini", "parametres.ini"));
    Copia(std::string(KX_DATA_DIR) + "/m_valprj.ini", Desti("ini", "valprj.ini"));
}

void Registre()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_registry");
    const std::string fitxer = tmp + "/registry.reg";
    setenv("KX_REGISTRY", fitxer.c_str(), 1);
    KxReiniciaRegistre();
    HKEY c = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\KeraXon\\Suite", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                       &c, nullptr) == ERROR_SUCCESS)
    {
        const char directori[] = "C:\\KeraXon";
        RegSetValueEx(c, "Directori", 0, REG_SZ, reinterpret_cast<const BYTE *>(directori), sizeof directori);
        DWORD versio = 0x00040001;
        RegSetValueEx(c, "Versio", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&versio), sizeof versio);
        const BYTE binari[] = {0, 1, 2, 0xFE, 0xFF, '"', '\\'};
        RegSetValueEx(c, "Binari", 0, REG_BINARY, binari, sizeof binari);
        const char multi[] = "primer\0segon \"amb\" cometes\0";
        RegSetValueEx(c, "Llista", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(multi), sizeof multi);
        const char expand[] = "%TEMP%\\kx";
        RegSetValueEx(c, "", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(expand), sizeof expand);
        RegCloseKey(c);
    }
    RegSetValue(HKEY_CLASSES_ROOT, ".mmz\\shell\\open\\command", REG_SZ, "\"C:\\KeraXon\\kx.exe\" \"%1\"", 0);
    if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\KeraXon\\Finestra", 0, nullptr, 0, KEY_ALL_ACCESS,
                       nullptr, &c, nullptr) == ERROR_SUCCESS)
    {
        const char idioma[] = "Catal\xE0";
        RegSetValueEx(c, "Idioma", 0, REG_SZ, reinterpret_cast<const BYTE *>(idioma), sizeof idioma);
        RegCloseKey(c);
    }
    KxReiniciaRegistre();
    Copia(fitxer, Desti("registry", "registry.reg"));
    setenv("KX_REGISTRY", (kxfuzz::Carpeta() + "/registry.reg").c_str(), 1);
    KxReiniciaRegistre();
}

void DocumentsXML()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_xml");
    struct
    {
        const char *nom, *seleccio, *text;
    } docs[] = {
        {"capes.xml", "capa/nom",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><mapa versio=\"4\"><capa "
         "id=\"1\"><nom>Lleid\xE0</nom>"
         "<fitxer>C:\\Maps\\a.img</fitxer></capa><capa id=\"2\"><nom>Rius</nom></capa></mapa>"},
        {"espais.xml", "dc:title",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><metadades xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><dc:title xml:space=\"preserve\">  Mapa  </dc:title>"
         "<enllac xlink:href=\"a.kxz\"/><!-- comentari --><![CDATA[text <cru>]]></metadades>"},
        {"regles.xml", "Rule[0]/@name",
         "<?xml version=\"1.0\"?><StyledLayerDescriptor><Rule name=\"a\"/><Rule name=\"b\">"
         "<Filter>x &lt; 3</Filter></Rule></StyledLayerDescriptor>"},
    };
    for (const auto &d : docs)
    {
        DOCUMENT_XML doc;
        InicialitzaDocXML(&doc);
        const std::string cami = tmp + "/" + d.nom;
        if (ObreDocumentXML(&doc, nullptr, d.text, nullptr, 0) != 0 ||
            DesaDocumentXML(doc.document, kxfuzz::Windows(cami).c_str()) != 0)
            Falla(std::string("cannot write ") + d.nom);
        else
            Copia(cami, Desti("xml", d.nom), std::string(d.seleccio) + "\n");
        TancaDocumentXML(&doc);
    }
}

// The first lines of the project's general message set, definitions and English texts.
void TaulesMissatges()
{
    std::ifstream dst(std::string(KX_DATA_DIR) + "/general.DST", std::ios::binary);
    std::string definicions, linia, descriptors;
    for (int i = 0; i < 25 && std::getline(dst, linia); i++)
    {
        definicions += linia + "\n";
        std::istringstream s(linia);
        std::string define, descriptor;
        s >> define >> descriptor;
        if (!descriptor.empty()) descriptors += "|" + descriptor + "|";
    }
    std::ifstream sus(std::string(KX_DATA_DIR) + "/general.sus", std::ios::binary);
    std::string textos;
    while (std::getline(sus, linia))
    {
        std::string descriptor = linia.substr(0, linia.find(','));
        if (descriptors.find("|" + descriptor + "|") != std::string::npos) textos += linia + "\n";
    }
    kxfuzz::EscriuFitxer(Desti("messages", "general.dst_sus"), definicions + std::string(1, '\0') + textos);
    kxfuzz::EscriuFitxer(Desti("messages", "comentaris.dst_sus"),
                         std::string("/* set */\r\n#define Primer 1\r\n#define Segon  2 // two\r\n") + '\0' +
                             "Primer, \"Text \\\"u\\\"\\n\"\r\n/* comment */ Segon, \"%s (%s).\"\r\n");
}

void LiniesOrdres()
{
    const char arguments[] = "/X\nprograma\0a b\0\"cometes\"\0barra\\\0\0\\\\\"";
    struct
    {
        const char *nom;
        uint8_t flags, mida;
        std::string resta;
    } casos[] = {
        {"dt", 2, 255, std::string("/DT=\ninst_kxr /DT=C:\\dades fitxer.txt")},
        {"dt_cometes", 2, 255, std::string("/DT=\ninst_kxr \"/DT=C:\\les dades\" x")},
        {"skx", 6, 16, std::string("/SKX=\nprog /SKX=123abc")},
        {"log", 2, 64, std::string("/LOG=\np /LOG=a//b/MUT c")},
        {"arguments", 0, 8, std::string(arguments, sizeof arguments - 1)},
    };
    for (const auto &c : casos)
    {
        std::string dades = std::string(1, static_cast<char>(c.flags)) + static_cast<char>(c.mida) + c.resta;
        kxfuzz::EscriuFitxer(Desti("switches", c.nom), dades);
    }
}

// ---- ".vec" files ----

// An element: a header line "label count" and its vertex lines, through the vertex writer.
void EscriuElementVec(FILE *f, const char *etiqueta, const std::vector<std::vector<double>> &vertexs,
                      bool amb_z)
{
    fprintf(f, "%s %zu\n", etiqueta, vertexs.size());
    for (const auto &v : vertexs)
        EscriuLiniaVertexVec(f, v[0], v[1], amb_z ? &v[2] : nullptr, 3, "\n");
}

void FitxersVec()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_vec");
    struct
    {
        const char *nom;
        bool amb_z;
        std::vector<std::pair<const char *, std::vector<std::vector<double>>>> elements;
    } fitxers[] = {
        {"punts.vec", false, {{"Font", {{1, 2, 0}}}, {"Pou", {{3.5, 4.25, 0}}}, {"Font", {{5, 6, 0}}}}},
        {"linies.vec", false, {{"riu", {{0, 0, 0}, {1, 1, 0}, {2, 0.5, 0}}}, {"cami", {{5, 5, 0}, {6, 7, 0}}}}},
        {"anells.vec", false, {{"illa", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}}}}},
        {"alcades.vec", true, {{"corba 100", {{0, 0, 100}, {1, 0, 100}}}, {"cota", {{2, 2, VALOR_NODATA_Z}}}}},
    };
    for (const auto &fitxer : fitxers)
    {
        const std::string cami = tmp + "/" + fitxer.nom;
        FILE *f = ObreFitxer(kxfuzz::Windows(cami).c_str(), "wt");
        if (!f)
        {
            Falla("cannot write " + cami);
            continue;
        }
        for (const auto &[etiqueta, vertexs] : fitxer.elements)
            EscriuElementVec(f, etiqueta, vertexs, fitxer.amb_z);
        fprintf(f, "0 0\n");
        fclose(f);
        Copia(cami, Desti("vec", fitxer.nom));
    }
}

// ---- ".bmp" files ----

// A header of 40 bytes, the table entries it declares (grey levels), and the rows.
void EscriuBMP(const std::string &nom, int32_t amplada, int32_t alcada, uint16_t bits, uint32_t compressio,
               uint32_t colors, uint32_t importants, const std::vector<uint8_t> &pixels)
{
    std::vector<uint8_t> cap(40, 0);
    EscriuDWordDIB(cap.data(), 0, 40);
    EscriuDWordDIB(cap.data(), 4, static_cast<uint32_t>(amplada));
    EscriuDWordDIB(cap.data(), 8, static_cast<uint32_t>(alcada));
    EscriuWordDIB(cap.data(), 12, 1);
    EscriuWordDIB(cap.data(), 14, bits);
    EscriuDWordDIB(cap.data(), 16, compressio);
    EscriuDWordDIB(cap.data(), 20, static_cast<uint32_t>(pixels.size()));
    EscriuDWordDIB(cap.data(), 24, 3780);
    EscriuDWordDIB(cap.data(), 28, 3780);
    EscriuDWordDIB(cap.data(), 32, colors);
    EscriuDWordDIB(cap.data(), 36, importants);
    const uint32_t entrades = NombreColorsPaletaDIB(cap.data());
    cap.resize(40 + 4 * entrades, 0);
    for (uint32_t i = 0; i < entrades; i++)
    {
        const uint8_t g = static_cast<uint8_t>(entrades > 1 ? i * 255 / (entrades - 1) : 0);
        cap[40 + 4 * i] = cap[41 + 4 * i] = cap[42 + 4 * i] = g;
    }
    const std::string tmp = kxfuzz::Carpeta() + "/seeds_bmp";
    fs::create_directories(tmp);
    const std::string cami = tmp + "/" + nom;
    if (EscriuCapcaleraIBitsBMP(kxfuzz::Windows(cami).c_str(), cap.data(), pixels.data()) != 0)
        Falla("cannot write " + cami);
    else
        Copia(cami, Desti("bmp", nom));
}

void FitxersBMP()
{
    kxfuzz::CarpetaNeta("seeds_bmp");
    // 3 x 2, 24 bits: rows of 9 bytes padded to 12.
    std::vector<uint8_t> rgb(24, 0);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = static_cast<uint8_t>(i * 10);
    EscriuBMP("rgb24.bmp", 3, 2, 24, BI_RGB, 0, 0, rgb);
    EscriuBMP("paleta8.bmp", 4, 2, 8, BI_RGB, 4, 0, {0, 1, 2, 3, 3, 2, 1, 0});
    // Two important colours of a 256-entry palette that the file does not hold.
    EscriuBMP("importants8.bmp", 4, 1, 8, BI_RGB, 0, 2, {0, 1, 1, 0});
    EscriuBMP("bits1.bmp", 8, 2, 1, BI_RGB, 2, 0, {0xA5, 0, 0, 0, 0x5A, 0, 0, 0});
    EscriuBMP("bits4.bmp", 4, 1, 4, BI_RGB, 16, 0, {0x01, 0x23, 0, 0});
    // Run-length: a run, a literal group, an end of line, a delta and the end of the bitmap.
    EscriuBMP("rle8.bmp", 6, 2, 8, BI_RLE8, 4, 0, {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 2, 3, 0, 1});
    EscriuBMP("rle4.bmp", 6, 1, 4, BI_RLE4, 16, 0, {4, 0x12, 0, 3, 0x34, 0x50, 0, 1});
    EscriuBMP("abaix_amunt.bmp", 2, -2, 8, BI_RGB, 2, 0, {0, 1, 0, 0, 1, 0, 0, 0});
}

// ---- IMG bands ----

// A band of `codi` written row by row through the row writer (run-length rows with the literal
// option, and their row index): the shape bytes of the target, then the file.
void EscriuBanda(const std::string &nom, uint8_t index_codi, int8_t codi, int32_t columnes, int32_t files,
                 uint8_t bytes_valor, bool amb_index)
{
    const std::string tmp = kxfuzz::Carpeta() + "/seeds_img";
    fs::create_directories(tmp);
    const std::string cami = tmp + "/" + nom;
    FILE *f = fopen(cami.c_str(), "w+b");
    if (!f)
    {
        Falla("cannot write " + cami);
        return;
    }
    const int32_t bytes_fila_bit = (columnes + 7) / 8;
    std::vector<double> fila(static_cast<size_t>(columnes));
    std::vector<uint32_t> offsets;
    bool ok = true;
    for (int32_t r = 0; r < files && ok; r++)
    {
        offsets.push_back(static_cast<uint32_t>(ftell(f)));
        for (int32_t c = 0; c < columnes; c++)
            fila[static_cast<size_t>(c)] = c < columnes / 2 ? r : (c * 7 + r) % 5;
        ok = EscriuFilaIMGDouble(f, fila.data(), 1, columnes, codi, bytes_fila_bit) == 0;
    }
    if (ok && amb_index) ok = EscriuIndexFilesIMG(f, files, 1, offsets.data()) == 0;
    (void)bytes_valor;
    fclose(f);
    if (!ok)
    {
        Falla("cannot write " + cami);
        return;
    }
    std::string forma;
    forma += static_cast<char>(index_codi);
    forma += static_cast<char>(columnes - 1);
    forma += static_cast<char>(files - 1);
    Copia(cami, Desti("img_rows", nom), forma);
}

void BandesIMG()
{
    kxfuzz::CarpetaNeta("seeds_img");
    // The indices of the codes as the target lists them: 0 1 2 3 4 5 8 -1 -2 -3 -4 -5 -8.
    EscriuBanda("bit.img", 0, 0, 11, 3, 1, false);
    EscriuBanda("byte.img", 1, 1, 6, 4, 1, false);
    EscriuBanda("real.img", 4, 4, 5, 2, 4, false);
    EscriuBanda("rle_byte.img", 7, -1, 12, 4, 1, false);
    EscriuBanda("rle_byte_index.img", 7, -1, 12, 4, 1, true);
    EscriuBanda("rle_enter.img", 8, -2, 9, 3, 2, true);
    EscriuBanda("rle_double.img", 12, -8, 7, 3, 8, false);
}

// ---- banded JPEG files ----

// An image of `comps` components through the banded writer, optionally after a leading file.
void EscriuJPEG(const std::string &nom, int comps, uint32_t w, uint32_t h, uint32_t per_franja,
                const std::string &previ = "")
{
    const std::string cami = Desti("jpeg_banded", nom);
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) return Falla("cannot write " + cami);
    std::string nom_previ;
    if (!previ.empty())
    {
        nom_previ = kxfuzz::CarpetaNeta("seeds_jpeg") + "/previ.bin";
        kxfuzz::EscriuFitxer(nom_previ, previ);
        nom_previ = kxfuzz::Windows(nom_previ);
    }
    ESCRIPTOR_JPEG_FRANGES *e = ObreEscripturaJPEGFranges(f, nom.c_str(), comps, 60, w, h, per_franja,
                                                          nom_previ.empty() ? nullptr : nom_previ.c_str());
    std::vector<uint8_t> p0(w), p1(w), p2(w);
    uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
    for (uint32_t y = 0; e && y < h; y++)
    {
        for (uint32_t x = 0; x < w; x++)
        {
            p0[x] = static_cast<uint8_t>(x * 16 + y * 8);
            p1[x] = static_cast<uint8_t>(255 - x * 8);
            p2[x] = static_cast<uint8_t>(y * 20);
        }
        EscriuFilaJPEGFranges(e, plans);
    }
    if (!e || TancaEscripturaJPEGFranges(e) != 0) Falla("cannot write " + cami);
    fclose(f);
}

void FitxersJPEG()
{
    EscriuJPEG("plain_rgb.jpg", 3, 12, 6, 0);
    EscriuJPEG("plain_grey.jpg", 1, 9, 5, 0);
    EscriuJPEG("banded_10_by_4.jpg", 3, 8, 10, 4);
    EscriuJPEG("banded_grey_8_by_4.jpg", 1, 8, 8, 4);
    EscriuJPEG("banded_one_strip.jpg", 1, 8, 3, 4);
    EscriuJPEG("banded_row_per_strip.jpg", 1, 4, 5, 1);
    EscriuJPEG("banded_leading.jpg", 1, 4, 6, 3, std::string(300, 'x'));
}

// ---- parameter and ".rel" files ----

void FitxersParametres()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_par");
    const std::string nom = kxfuzz::Windows(tmp + "/KeraXon.par");
    const char *const claus[][3] = {
        {"KeraXon", "ImgDir", "C:\\Maps"},
        {"KeraXon", "PalDir", "Palettes"},
        {"KeraXon", "CollecDir", "C:\\Maps\\FavoriteCollections"},
        {"KeraXon", "DigitsDecimals", "3"},
        {"KeraXon", "CaixaConLoc", "10,20,300,200"},
        {"KeraXon", "InfoConsultaLocalitz", "1,1,0,1,0,1,1,0,0,1"},
        {"KeraXon", "JocCaracTXTPerDefecte", "850"},
        {"Metrica", "RefSystem", "UTM-31N-ETRS89"},
        {"Metrica", "conversor_longitud", "1000"},
        {"Metrica", "unitat_longitud", "km"},
        {"Hardware", "GestioMemoriaTaules", "2"},
        {"Batch", "LastBatName", "C:\\batch\\darrer.bat"},
        {"KSA", "VersioEnCrearREL", "4+DOC"},
        {"CONFIG_METADATA", "IdiomaMostrar", "cat"},
    };
    for (const auto &c : claus)
        EscriuCadenaINI(c[0], c[1], c[2], nom.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, nom.c_str());
    ReiniciaCacheINI();
    Copia(tmp + "/KeraXon.par", Desti("parameters", "KeraXon.par"));
}

// ".sds" connection files: one written by the writer, and files of an older writer with a masked
// stored password.
void FitxersSDS()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_sds");
    CONNEXIO_SDE c{};
    strcpy(c.Servidor, "gis.example.org");
    strcpy(c.Instancia, "5151");
    strcpy(c.Database, "cartography");
    strcpy(c.Usuari, "gisuser");
    if (CreaLlistaCapesSDE(&c, 2) == 0)
    {
        strcpy(c.Capes[0].NomCapa, "GIS.ROADS");
        c.Capes[0].Tipus = 2;
        strcpy(c.Capes[1].NomCapa, "GIS.DEM");
        c.Capes[1].Tipus = 4;
    }
    const std::string nom = kxfuzz::Windows(tmp + "/writer.sds");
    if (DesaFitxerSDS(nom.c_str(), &c, false) != 1) ++g_errors;
    AlliberaLlistaCapesSDE(&c);
    ReiniciaCacheINI();
    Copia(tmp + "/writer.sds", Desti("sds", "writer.sds"));
    const char *const legacy[][2] = {
        {"legacy.sds", "[SDE]\r\nVers=1\r\nSubVers=1\r\nServidor=gis.example.org\r\nInstancia=5151\r\n"
                       "Usuari=gisuser\r\nContrasenya=DEFLAAAEBADLFDAP\r\nDesarContrasenya=1\r\n"
                       "Database=cartography\r\nLayer1=GIS.ROADS\r\nTipus1=2\r\n"},
        {"legacy_v10.sds", "[SDE]\r\nVers=1\r\nSubVers=0\r\nvariant=a\r\nServidor=srv\r\nInstancia=5151\r\n"
                           "Usuari=u\r\nContrasenya=" BYTES_78 "\r\n"},
    };
    for (const auto &l : legacy)
        if (!kxfuzz::EscriuFitxer(Desti("sds", l[0]), std::string(l[1]))) ++g_errors;
}

void FitxersREL()
{
    const std::string tmp = kxfuzz::CarpetaNeta("seeds_rel");
    struct
    {
        const char *nom;
        char tipus; // the target's first byte
        std::vector<std::vector<const char *>> claus;
    } fitxers[] = {
        {"capaA.rel", 1,
         {{"VERSIO", "VersMetaDades", "4"},
          {"VERSIO", "SubVersMetaDades", "3"},
          {"METADADES", "FileIdentifier", "carreteres_00042"},
          {"METADADES", "language", "cat,eng"},
          {"IDENTIFICATION", "DatasetTitle", "Carreteres"},
          {"IDENTIFICATION", "DatasetTitle_eng", "Roads"},
          {"OVERVIEW:ASPECTES_TECNICS", "comment1", "Primera"},
          {"SPATIAL_REFERENCE_SYSTEM:HORIZONTAL", "HorizontalSystemIdentifier", "UTM-31N-ETRS89"},
          {"EXTENT", "MinX", "400000.5"},
          {"EXTENT", "MaxX", "410000"},
          {"EXTENT", "MinY", "4600000"},
          {"EXTENT", "MaxY", "4610000.25"}}},
        {"capaI.rel", 3,
         {{"VERSIO", "VersMetaDades", "4"},
          {"VERSIO", "SubVersMetaDades", "3"},
          {"IDENTIFICATION", "DatasetTitle", "Bandes"},
          {"OVERVIEW:ASPECTES_TECNICS", "columns", "4"},
          {"OVERVIEW:ASPECTES_TECNICS", "rows", "3"},
          {"EXTENT", "MinX", "0"},
          {"EXTENT", "MaxX", "40"},
          {"ATTRIBUTE_DATA", "TipusCompressio", "byte"},
          {"ATTRIBUTE_DATA", "IndexsNomsCamps", "1,2"},
          {"ATTRIBUTE_DATA", "NomCamp_1", "1"},
          {"ATTRIBUTE_DATA", "NomCamp_2", "2"},
          {"ATTRIBUTE_DATA:1", "NomFitxer", "b1.img"},
          {"ATTRIBUTE_DATA:2", "NomFitxer", "b2.img"}}},
        {"capaT.rel", 0,
         {{"VERSIO", "VersMetaDades", "4"},
          {"VERSIO", "SubVersMetaDades", "3"},
          {"IDENTIFICATION", "DatasetTitle", "Fonts"},
          {"QUALITY:LINEAGE", "processes", "1"},
          {"QUALITY:LINEAGE:PROCESS1", "purpose", "Digitalitzacio"},
          {"QUALITY:LINEAGE:PROCESS1", "date", "20240101"}}},
    };
    for (const auto &fitxer : fitxers)
    {
        const std::string cami = tmp + "/" + fitxer.nom;
        const std::string nom = kxfuzz::Windows(cami);
        for (const auto &c : fitxer.claus)
            EscriuCadenaINI(c[0], c[1], c[2], nom.c_str());
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom.c_str());
        ReiniciaCacheINI();
        Copia(cami, Desti("rel", fitxer.nom), std::string(1, fitxer.tipus));
    }
}

// ---- style documents and SQL texts ----

void DocumentsSLD()
{
    struct
    {
        const char *font, *capa, *nom;
        char tipus;
    } casos[] = {
        {"estils_defecte.sld", "Carreteres", "linies.sld", 1},
        {"estils_prefix.sld", "Carreteres", "linies_prefix.sld", 1},
        {"estils_defecte.sld", "parceles", "poligons.sld", 2},
        {"estils_defecte.sld", "rius", "punts.sld", 0},
    };
    for (const auto &c : casos)
    {
        std::string text = kxfuzz::LlegeixFitxer(std::string(KX_TEST_DATA_DIR) + "/sld/" + c.font);
        // The named layer of the shapefile that the target imports, "capa".
        const std::string nom = std::string(">") + c.capa + "<";
        for (size_t p = text.find(nom); p != std::string::npos; p = text.find(nom, p))
            text.replace(p, nom.size(), ">capa<");
        kxfuzz::EscriuFitxer(Desti("sld", c.nom), std::string(1, c.tipus) + text);
    }
}

void TextsSQL()
{
    const std::pair<const char *, std::string> casos[] = {
        {"simple", "CARRETERES\nSELECT * from CARRETERES"},
        {"blancs", "  Nom amb blancs\nselect distinct NOM from T"},
        {"cometes", "a\"b]c'd\nSELECT COUNT(*) from (SELECT * from x)"},
        {"numero", " -12.5e3 \nUPDATE t SET a=1"},
        {"literal", "l'aigua\nCREATE UNIQUE INDEX i ON t (a)"},
    };
    for (const auto &[nom, text] : casos)
        kxfuzz::EscriuFitxer(Desti("sql", nom), text);
}

// POSIX paths below the target's folder, as file systems hold them: UTF-8 names, and names of
// other systems that are not UTF-8.
void CamisPosix()
{
    const std::pair<const char *, std::string> casos[] = {
        {"utf8", "Catal\xC3\xA0/mapes/\xE2\x82\xAC.rel"},
        {"latin1", "dir-\xE9/f\xE9.arc"},
        {"overlong", "B/a/\xC0\xAE\xC0\xAE/t.ini"},
        {"dots", "a/./b/../x./.../y /\xF0\x9F\x98\x80"},
    };
    for (const auto &[nom, text] : casos)
        kxfuzz::EscriuFitxer(Desti("paths", nom), text);
}
} // namespace

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    if (argc != 2)
    {
        fprintf(stderr, "usage: kx_fuzz_seeds FOLDER\n");
        return 2;
    }
    g_sortida = fs::absolute(argv[1]).string();
    kxfuzz::Inicia();
    TaulesDBF();
    TaulesSistRef();
    Paquets();
    FitxersINI();
    Registre();
    DocumentsXML();
    TaulesMissatges();
    LiniesOrdres();
    FitxersVec();
    FitxersBMP();
    BandesIMG();
    FitxersJPEG();
    FitxersParametres();
    FitxersREL();
    DocumentsSLD();
    TextsSQL();
    FitxersSDS();
    CamisPosix();
    return g_errors ? 1 : 0;
}
