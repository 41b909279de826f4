#include "kxz/unzip.h"

#include "general/growable_array.h"
#include "kxz/binary_io.h"
#include "kxz/files_kxz.h"
#include "kxz/opc.h"
#include "kxz/target_containment.h"
#include "kxz/zip_io.h"

#include "general/charsets.h"
#include "general/encodings.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "win32/paths.h"
#include "win32/time.h"
#include "messages/general.h"

#include <unzip.h>

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// Message 20 with the package, then the error number and the minizip function that failed.
void MostraErrorMinizip(const char *paquet, int error, const char *funcio)
{
    // Minizip says so when its own memory ran out: that is said as such first.
    if (error == UNZ_INTERNALERROR || error == Z_MEM_ERROR) MostraSenseMemoria();
    MostraErrorFormat("%s\n(error %d, minizip %s()",
                      FormataMissatge(msg_general::Error_lectura_s_Corromput, paquet).c_str(), error, funcio);
}

const uint32_t kMidaBufferZip = 65535;
// End of central directory record without its comment.
const size_t kMidaRegistreFinalZip = 22;
// General-purpose flag of a member whose name is in UTF-8.
const unsigned long kNomUTF8 = 0x800;
// System that made a member ("version made by", high byte): Unix.
const uLong kSistemaUnix = 3;
// Extra field of Info-ZIP's Unicode Path: version 1, CRC-32 of the raw name, the name in UTF-8.
const uint16_t kExtraNomUnicode = 0x7075;
// Folder bit of the DOS attributes held in the low byte of the external attributes.
const unsigned long kAtributCarpeta = 0x10;

bool EsSep(char c)
{
    return c == '\\' || c == '/';
}

std::string Extensio(const char *cami)
{
    const char *nom = cami;
    for (const char *p = cami; *p; ++p)
        if (EsSep(*p) || *p == ':') nom = p + 1;
    const char *punt = strrchr(nom, '.');
    return punt ? std::string(punt + 1) : std::string();
}

bool TeExtensio(const char *cami, const char *ext)
{
    return ComparaInsensible(Extensio(cami).c_str(), ext) == 0;
}

// Members that a map of layers can show.
bool EsCapa(const char *nom)
{
    return TeExtensio(nom, "shp") || TeExtensio(nom, "tif") || TeExtensio(nom, "tiff");
}

void Informa(FUNCIO_PROGRES_KXZ progres, const char *text, uint32_t fet, uint32_t total, void *dades)
{
    if (progres) progres(text, fet, total, dades);
}

uint32_t Baix(ZPOS64_T v)
{
    return static_cast<uint32_t>(v & 0xFFFFFFFFu);
}

// Information and whole name of the current member, and its extra fields when asked for; false
// after message 20.
bool InfoMembre(unzFile zip, const char *paquet, unz_file_info64 &info, std::string &nom,
                std::string *extra = nullptr)
{
    int r = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    std::vector<char> buffer, camps;
    if (r == UNZ_OK)
    {
        buffer.assign(info.size_filename + 1, '\0');
        if (extra) camps.assign(info.size_file_extra + 1, '\0');
        r = unzGetCurrentFileInfo64(zip, &info, buffer.data(), static_cast<uLong>(buffer.size()),
                                    extra ? camps.data() : nullptr, extra ? info.size_file_extra : 0, nullptr,
                                    0);
    }
    if (r != UNZ_OK)
    {
        MostraErrorMinizip(paquet, r, "unzGetCurrentFileInfo64");
        return false;
    }
    nom.assign(buffer.data());
    if (extra) extra->assign(camps.data(), info.size_file_extra);
    return true;
}

// Folder members: the folder attribute, or a name that ends in a separator (zip tools that
// do not set the attribute).
bool EsCarpeta(const unz_file_info64 &info, const std::string &nom)
{
    return (info.external_fa & kAtributCarpeta) != 0 || (!nom.empty() && EsSep(nom.back()));
}

uint16_t U16(const std::string &b, size_t p)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[p]) | (static_cast<uint8_t>(b[p + 1]) << 8));
}

// The UTF-8 name of the Unicode Path extra field (0x7075, version 1) when its CRC is that of the
// raw name, so that it still names the same member; false when there is none.
bool NomUnicodeExtra(const std::string &extra, const std::string &nom, std::string &utf8)
{
    for (size_t p = 0; p + 4 <= extra.size();)
    {
        const uint16_t id = U16(extra, p), mida = U16(extra, p + 2);
        if (p + 4 + mida > extra.size()) break;
        if (id == kExtraNomUnicode && mida >= 5 && extra[p + 4] == 1)
        {
            uint32_t crc = 0;
            for (int i = 3; i >= 0; --i)
                crc = (crc << 8) | static_cast<uint8_t>(extra[p + 5 + static_cast<size_t>(i)]);
            const uLong propi = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(nom.data()),
                                      static_cast<uInt>(nom.size()));
            if (crc != propi) return false;
            utf8 = extra.substr(p + 9, mida - 5u);
            return true;
        }
        p += 4u + mida;
    }
    return false;
}

// The member's name in the internal character set: UTF-8 when the flag says so or the Unicode
// Path extra field gives it; a name made on a Unix system is in that system's character set, which
// is UTF-8 wherever the name reads as UTF-8 (zip on Linux without a UTF-8 locale marks neither);
// any other name is in code page 850.
std::string NomIntern(const std::string &nom, const unz_file_info64 &info, const std::string &extra)
{
    std::string utf8;
    const bool unix_utf8 = (info.version >> 8) == kSistemaUnix && KxEsUtf8NoAscii(nom);
    if ((info.flag & kNomUTF8) || NomUnicodeExtra(extra, nom, utf8) || unix_utf8)
    {
        if ((info.flag & kNomUTF8) || utf8.empty()) utf8 = nom;
        std::vector<char> ansi(utf8.size() + 1, '\0');
        ConverteixUTF8aANSI(utf8.c_str(), ansi.data(), ansi.size());
        std::string s(ansi.data());
        TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(s.data());
        return s;
    }
    std::string s = nom;
    TaulaConversioJocCaracters[CONV_JC_OEM_A_INTERN].text(s.data());
    return s;
}

// The temporary folder, or the target folder when there is one.
std::string CarpetaBase(const char *carpeta)
{
    if (carpeta) return carpeta;
    char temporal[MIDA_CAMI];
    return DonaDirectoriTemporalConfigurat(temporal);
}

// Moves to the next member when `i` is not the last; false after message 20.
bool Seguent(unzFile zip, const char *paquet, ZPOS64_T i, ZPOS64_T n)
{
    if (i + 1 >= n) return true;
    int r = unzGoToNextFile(zip);
    if (r == UNZ_OK) return true;
    MostraErrorMinizip(paquet, r, "unzGoToNextFile");
    return false;
}

bool Primer(unzFile zip, const char *paquet)
{
    int r = unzGoToFirstFile(zip);
    if (r == UNZ_OK || r == UNZ_END_OF_LIST_OF_FILE) return true;
    MostraErrorMinizip(paquet, r, "unzGoToFirstFile");
    return false;
}

bool MembresGlobals(unzFile zip, const char *paquet, ZPOS64_T &n)
{
    unz_global_info64 global;
    int r = unzGetGlobalInfo64(zip, &global);
    if (r != UNZ_OK)
    {
        MostraErrorMinizip(paquet, r, "unzGetGlobalInfo");
        return false;
    }
    n = global.number_entry;
    return true;
}

// Fills one entry from the member; false after message 264.
bool OmpleEntrada(ENTRADA_DIRECTORI_KXZ &e, const unz_file_info64 &info, const std::string &nom,
                  const std::string &extra, const char *base)
{
    const tm_unz &t = info.tmu_date;
    e.Data = static_cast<int32_t>(t.tm_year * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
    e.Hora = static_cast<uint8_t>(t.tm_hour);
    e.Minut = static_cast<uint8_t>(t.tm_min);
    e.SegonsMeitat = static_cast<uint8_t>(t.tm_sec / 2);
    e.Atributs = static_cast<uint8_t>(info.external_fa & ATRIBUTS_KXZ_MASCARA);
    e.Metode = info.compression_method == Z_DEFLATED ? METODE_KXZ_DEFLATE : METODE_KXZ_EMMAGATZEMAT;
    e.CRC = static_cast<uint32_t>(info.crc);
    e.MidaComprimida = Baix(info.compressed_size);
    e.MidaDescomprimida = Baix(info.uncompressed_size);
    e.OffsetSeguent = e.OffsetDades = OFFSET_NUL_KXZ;
    std::string intern = NomIntern(nom, info, extra);
    std::string cami = intern;
    for (char &c : cami)
        if (c == '/') c = '\\';
    if (EsCamiAbsolut(cami.c_str()))
    {
        e.ModeCami = MODE_CAMI_SEGUR_3;
        FesCamiSegur(cami.data());
    }
    else
        e.ModeCami = MODE_CAMI_FIX;
    // A name that cannot be resolved gets an empty path, which no target folder holds.
    char resolt[MIDA_CAMI] = "";
    if (cami.size() < MIDA_CAMI)
    {
        strcpy(resolt, cami.c_str());
        if (!ResolCamiRelatiu(base, resolt, true)) resolt[0] = '\0';
    }
    e.NomDesat = strdup(intern.c_str());
    e.CamiExtret = strdup(resolt);
    if (e.NomDesat && e.CamiExtret) return true;
    MostraErrorMissatge(msg_general::No_mem);
    return false;
}

// Deletes a temporary file where nothing may be thrown (a destructor); a name that memory does not suffice
// for is said so and left.
void EsborraFitxerSenseExcepcio(const char *nom) noexcept
{
    try
    {
        DescartaFitxerTemporal(nom);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
    }
}

// Gives the entry a new temporary "OPC!" path; false when none could be made.
bool CamiTemporalOPC(ENTRADA_DIRECTORI_KXZ &e)
{
    char *temporal = CreaNomFitxerTemporal("OPC!", ".TMP");
    if (!temporal) return false;
    if (e.CamiExtret != e.NomDesat) free(e.CamiExtret);
    e.CamiExtret = temporal;
    e.Extret = 1;
    return true;
}

// Extracts the current member to a new temporary "OPC!" file; false after a message, with the
// temporary name deleted.
bool ExtreuATemporalOPC(ENTRADA_DIRECTORI_KXZ &e, unzFile zip, const char *paquet, void *dades_progres,
                        FUNCIO_PROGRES_KXZ progres)
{
    if (!CamiTemporalOPC(e)) return false;
    if (ExtreuMembreZip(&e, zip, paquet, dades_progres, progres, nullptr, nullptr) == 0) return true;
    DescartaFitxerTemporal(e.CamiExtret);
    return false;
}

// The map made for a zip of layers: one section per shapefile and per TIFF member, the path
// relative to the map. False after message 264.
bool FesMapaCapesZip(DIRECTORI_KXZ *d, const char *paquet)
{
    if (!AmpliaVector(d->Entrada, d->nEntradesReservades, static_cast<size_t>(d->nEntrades) + 1, 1)) return false;
    char sense_extensio[MIDA_CAMI], mapa[MIDA_CAMI], temporal[MIDA_CAMI];
    CopiaCamiSenseExtensio(sense_extensio, sizeof sense_extensio, paquet);
    std::string nom_mapa = std::string(sense_extensio) + "_tmp" + ".kxm";
    CopiaCadenaLimitada(mapa, nom_mapa.c_str(), sizeof mapa);
    ResolCamiRelatiu(DonaDirectoriTemporalConfigurat(temporal), mapa, true);
    const uint32_t n_capes = d->nEntrades;
    ENTRADA_DIRECTORI_KXZ &e = d->Entrada[d->nEntrades];
    memset(&e, 0, sizeof e);
    SYSTEMTIME ara;
    GetLocalTime(&ara);
    e.Data = ara.wYear * 10000 + ara.wMonth * 100 + ara.wDay;
    e.Hora = static_cast<uint8_t>(ara.wHour);
    e.Minut = static_cast<uint8_t>(ara.wMinute);
    e.SegonsMeitat = static_cast<uint8_t>(ara.wSecond / 2);
    e.Metode = METODE_KXZ_EMMAGATZEMAT;
    e.DocumentPrincipal = 1;
    e.ModeCami = MODE_CAMI_FIX;
    e.OffsetSeguent = e.OffsetDades = OFFSET_NUL_KXZ;
    e.NomDesat = strdup(mapa);
    e.CamiExtret = strdup(mapa);
    d->nEntrades++;
    if (!e.NomDesat || !e.CamiExtret)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    e.Extret = 1;
    char carpeta_mapa[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta_mapa, sizeof carpeta_mapa, mapa);
    // Written beside it and put in its place once whole: a map left by an earlier unpacking (whose
    // layers it would keep) stays as it was until then, and a process that dies leaves no part of
    // the new one under its name.
    const std::string nou = CreaFitxerTemporalGermaAmbTerminacio(mapa, ".kxm");
    if (nou.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, mapa);
        return false;
    }
    // A map that lacks a layer is not left behind as if it were whole: the unpacking fails, memory
    // running out on the way included.
    try
    {
        int vectors = 0, rasters = 0;
        bool escrit = true;
        for (uint32_t i = 0; escrit && i < n_capes; ++i)
        {
            const ENTRADA_DIRECTORI_KXZ &capa = d->Entrada[i];
            if (!capa.Extret || !capa.CamiExtret) continue;
            char seccio[32];
            if (TeExtensio(capa.CamiExtret, "shp"))
                snprintf(seccio, sizeof seccio, "%s_%d", "VECTOR", ++vectors);
            else if (TeExtensio(capa.CamiExtret, "tif") || TeExtensio(capa.CamiExtret, "tiff"))
                snprintf(seccio, sizeof seccio, "%s_%d", "RASTER", ++rasters);
            else
                continue;
            char relatiu[MIDA_CAMI];
            snprintf(relatiu, sizeof relatiu, "%s", capa.CamiExtret);
            FesCamiRelatiu(carpeta_mapa, relatiu);
            escrit = EscriuCadenaINI(seccio, "Fitxer", relatiu, nou.c_str()) == 1;
        }
        if (escrit && DesaEscripturesIOblidaFitxerINI(nou.c_str()) == 0)
        {
            // What the cache held of the earlier map only has to go.
            EscriuCadenaINI(nullptr, nullptr, nullptr, mapa);
            if (SubstitueixFitxerPerTemporal(nou.c_str(), mapa)) return true;
            MostraErrorEscriptura(mapa);
            return false;
        }
    }
    catch (const std::bad_alloc &)
    {
        OblidaFitxerINI(nou.c_str());
        DescartaFitxerTemporal(nou.c_str());
        throw;
    }
    OblidaFitxerINI(nou.c_str());
    DescartaFitxerTemporal(nou.c_str());
    return false;
}

// Whether the package is an empty zip archive: its end record alone (with its comment), which
// minizip refuses to open although zip writers make it for an archive without members.
bool EsZipBuit(const char *paquet)
{
    FILE *f = ObreFitxer(paquet, "rb");
    if (!f) return false;
    uint8_t b[kMidaRegistreFinalZip];
    const int64_t mida = kxz::MidaFitxer(f);
    const bool llegit = mida >= static_cast<int64_t>(sizeof b) &&
                        mida <= static_cast<int64_t>(sizeof b) + 0xFFFF && kxz::Posiciona(f, 0) &&
                        kxz::LlegeixBytes(f, b, sizeof b);
    fclose(f);
    if (!llegit || memcmp(b, "PK\x05\x06", 4) != 0) return false;
    // No disk number, no entries, an empty central directory at offset 0, and the comment up to
    // the end of the file.
    for (size_t i = 4; i < 20; ++i)
        if (b[i] != 0) return false;
    const int64_t comentari = b[20] | (b[21] << 8);
    return mida == static_cast<int64_t>(sizeof b) + comentari;
}

// The directory of a zip package without members: no entry and the spare slot.
DIRECTORI_KXZ *DirectoriZipBuit()
{
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    if (d) d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(1, sizeof(ENTRADA_DIRECTORI_KXZ)));
    if (!d || !d->Entrada)
    {
        free(d);
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    d->VersioMajor = 4;
    d->VersioMinor = 1;
    d->OffsetDirectori = OFFSET_NUL_KXZ;
    d->nEntradesReservades = 1;
    return d;
}

// Gets rid of a replacement that did not become a member.
int FallaMembre(ENTRADA_DIRECTORI_KXZ *e, SORTIDA_MEMBRE_KXZ *s)
{
    DescartaSortidaMembreKXZ(s);
    e->Extret = 0;
    return 1;
}

// Copies the open member into the provisional file; false after a message.
bool CopiaMembre(ENTRADA_DIRECTORI_KXZ *e, unzFile zip, const char *paquet, FILE *f, uint32_t mida,
                 void *dades_progres, FUNCIO_PROGRES_KXZ progres)
{
    // Kept from member to member: allocating it for each made the heap grow and shrink at each.
    static thread_local std::unique_ptr<uint8_t[]> copia;
    if (!copia) copia.reset(new (std::nothrow) uint8_t[kMidaBufferZip]);
    uint8_t *buffer = copia.get();
    if (!buffer)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    bool ok = true;
    uint64_t fet = 0;
    for (;;)
    {
        int n = unzReadCurrentFile(zip, buffer, kMidaBufferZip);
        if (n < 0)
        {
            MostraErrorMinizip(paquet, n, "unzReadCurrentFile");
            ok = false;
            break;
        }
        if (n == 0) break;
        if (fwrite(buffer, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e->CamiExtret);
            ok = false;
            break;
        }
        fet += static_cast<uint64_t>(n);
        Informa(progres, nullptr, static_cast<uint32_t>(fet), mida, dades_progres);
    }
    return ok;
}
} // namespace

int ClassificaPartOPC(const char *nom)
{
    if (!nom) return PART_OPC_CAP;
    // Read in place, in a buffer of its own: classifying a member never runs out of memory.
    char n[MIDA_CAMI];
    if (strlen(nom) >= sizeof n) return PART_OPC_CAP;
    strcpy(n, nom);
    for (char *c = n; *c; ++c)
        if (*c == '\\') *c = '/';
    if (ComparaInsensible(n, NOM_PART_TIPUS_CONTINGUT) == 0) return PART_OPC_TIPUS_CONTINGUT;
    char *barra = strrchr(n, '/');
    if (!barra) return PART_OPC_CAP;
    *barra = '\0';
    const char *fitxer = barra + 1;
    const char *barra_carpeta = strrchr(n, '/');
    const char *carpeta = barra_carpeta ? barra_carpeta + 1 : n;
    if (ComparaInsensible(carpeta, "_rels") == 0)
    {
        if (ComparaInsensible(fitxer, ".rels") == 0) return PART_OPC_RELACIONS_PAQUET;
        if (TeExtensio(fitxer, "rels")) return PART_OPC_RELACIONS;
        return PART_OPC_CAP;
    }
    if (ComparaInsensible(carpeta, CARPETA_PROPIETATS_OPC) == 0)
    {
        if (ComparaInsensible(fitxer, FITXER_PROPIETATS_OPC) == 0) return PART_OPC_PROPIETATS;
        if (ComparaInsensible(fitxer, FITXER_MINIATURA_OPC) == 0) return PART_OPC_MINIATURA;
    }
    return PART_OPC_CAP;
}

unzFile ObrePaquetZipKXZ(const char *paquet)
try
{
    std::string windows = paquet ? paquet : "";
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(windows.data());
    zlib_filefunc64_def funcions;
    OmpleFuncionsFitxerZipKXZ(&funcions);
    errno = 0;
    unzFile zip = unzOpen2_64(windows.c_str(), &funcions);
    if (!zip)
    {
        // Minizip gives no reason: an allocation that failed on the way leaves its ENOMEM.
        if (errno == ENOMEM) MostraSenseMemoria();
        std::string text = FormataMissatge(msg_general::No_puc_obrir_s, paquet);
        std::vector<char> missatge(text.size() + 1024, '\0');
        strcpy(missatge.data(), text.c_str());
        AfegeixAvisCamiLlarg(paquet ? paquet : "", missatge.data(), missatge.size());
        MostraError(missatge.data());
    }
    return zip;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return nullptr;
}

int EsDirectoriMembreZip(unzFile zip, const char *paquet)
try
{
    unz_file_info64 info;
    std::string nom;
    if (!InfoMembre(zip, paquet, info, nom)) return 0;
    return EsCarpeta(info, nom) ? 1 : 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 0;
}

DIRECTORI_KXZ *LlegeixDirectoriZip(unzFile zip, const char *paquet, const char *carpeta, int32_t *index_mapa,
                                   uint32_t *n_capes)
try
{
    ZPOS64_T n;
    if (!MembresGlobals(zip, paquet, n)) return nullptr;
    int32_t mapa = -1;
    uint32_t capes = 0, fitxers = 0;
    unz_file_info64 info;
    std::string nom;
    if (!Primer(zip, paquet)) return nullptr;
    for (ZPOS64_T i = 0; i < n; ++i)
    {
        if (!InfoMembre(zip, paquet, info, nom)) return nullptr;
        if (!EsCarpeta(info, nom))
        {
            if (mapa < 0 && TeExtensio(nom.c_str(), "kxm"))
                mapa = static_cast<int32_t>(fitxers);
            else if (mapa < 0 && EsCapa(nom.c_str()))
                ++capes;
            ++fitxers;
        }
        if (!Seguent(zip, paquet, i, n)) return nullptr;
    }
    const bool compta = index_mapa && n_capes;
    if (index_mapa) *index_mapa = compta ? mapa : -1;
    if (n_capes) *n_capes = compta ? capes : 0;

    // Freed on every way out but the last, memory running out on the way included.
    struct DIRECTORI
    {
        DIRECTORI_KXZ *d;
        ~DIRECTORI() { AlliberaDirectoriKXZ(d); }
    } directori{static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)))};
    DIRECTORI_KXZ *d = directori.d;
    if (d)
        d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(fitxers + 1, sizeof(ENTRADA_DIRECTORI_KXZ)));
    if (!d || !d->Entrada)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    d->VersioMajor = 4;
    d->VersioMinor = 1;
    d->OffsetDirectori = OFFSET_NUL_KXZ;
    d->nEntradesReservades = fitxers + 1;
    const std::string base = CarpetaBase(carpeta);
    if (!Primer(zip, paquet)) return nullptr;
    std::string extra;
    for (ZPOS64_T i = 0; i < n && d->nEntrades < fitxers; ++i)
    {
        if (!InfoMembre(zip, paquet, info, nom, &extra)) return nullptr;
        if (!EsCarpeta(info, nom))
        {
            const uint32_t k = d->nEntrades++;
            ENTRADA_DIRECTORI_KXZ &e = d->Entrada[k];
            if (!OmpleEntrada(e, info, nom, extra, base.c_str())) return nullptr;
            if (compta && mapa >= 0 ? static_cast<int32_t>(k) == mapa : capes == 1 && EsCapa(nom.c_str()))
                e.DocumentPrincipal = 1;
        }
        if (!Seguent(zip, paquet, i, n)) return nullptr;
    }
    directori.d = nullptr;
    return d;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return nullptr;
}

namespace
{
// ExtreuMembreZip below the target `desti`, through its descriptor; EXTRET_KXZ_FORA, with nothing
// said, when the member's path leads out of the target. `relatiu_fet`: the member's path below the
// target, placed by the caller (null: placed here).
int ExtreuMembreZipDins(ENTRADA_DIRECTORI_KXZ *e, unzFile zip, const char *paquet, DESTI_KXZ *desti,
                        void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                        FUNCIO_SOBREESCRIU_KXZ sobreescriu, std::string *relatiu_fet = nullptr)
{
    unz_file_info64 info;
    std::string nom;
    if (!InfoMembre(zip, paquet, info, nom))
    {
        e->Extret = 0;
        return 1;
    }
    if (EsCarpeta(info, nom)) return 0;
    int r = unzOpenCurrentFilePassword(zip, nullptr);
    if (r != UNZ_OK)
    {
        MostraErrorMinizip(paquet, r, "unzOpenCurrentFilePassword");
        e->Extret = 0;
        return 1;
    }
    std::string propi;
    std::string &relatiu = relatiu_fet ? *relatiu_fet : propi;
    const int lloc = LlocMembreKXZ(e, desti, dades_sobreescriu, sobreescriu, relatiu, relatiu_fet != nullptr);
    if (lloc != LLOC_KXZ_LLIURE)
    {
        e->Extret = 0;
        unzCloseCurrentFile(zip);
        return lloc == LLOC_KXZ_FORA ? EXTRET_KXZ_FORA : 0;
    }
    const uint32_t mida = Baix(info.uncompressed_size);
    Informa(progres, e->NomDesat, 0, mida, dades_progres);
    OblidaFitxerINIKXZ(e->CamiExtret);
    // A file already there is written beside and replaced once minizip has checked the member.
    SORTIDA_MEMBRE_KXZ s;
    FILE *f = ObreSortidaMembreKXZ(&s, desti, relatiu);
    if (!f)
    {
        const bool fora = errno == EXDEV;
        if (!fora) MostraErrorMissatge(msg_general::No_puc_crear_s, e->CamiExtret);
        unzCloseCurrentFile(zip);
        FallaMembre(e, &s);
        return fora ? EXTRET_KXZ_FORA : 1;
    }
    if (!CopiaMembre(e, zip, paquet, f, mida, dades_progres, progres))
    {
        unzCloseCurrentFile(zip);
        Informa(progres, "*", mida, mida, dades_progres);
        return FallaMembre(e, &s);
    }
    const bool escrit = fflush(f) == 0 && !ferror(f);
    r = unzCloseCurrentFile(zip);
    Informa(progres, "*", mida, mida, dades_progres);
    if (r != UNZ_OK)
    {
        // UNZ_CRCERROR among others: the data read is not the member's.
        MostraErrorMinizip(paquet, r, "unzCloseCurrentFile");
        return FallaMembre(e, &s);
    }
    if (!escrit)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e->CamiExtret);
        return FallaMembre(e, &s);
    }
    // The date and the attributes go on the open file: its name is never looked up again.
    const bool marcat = PosaDataIAtributsSortidaKXZ(e, &s);
    if (!ConfirmaSortidaMembreKXZ(&s, e))
    {
        // Memory that ran out while the member took its name is said as such.
        if (errno == ENOMEM)
            MostraSenseMemoria();
        else
            MostraErrorMissatge(msg_general::No_puc_crear_s, e->CamiExtret);
        return FallaMembre(e, &s);
    }
    e->Extret = 1;
    if (!marcat) MostraErrorMissatge(msg_general::No_escrits_atributs_ni_data_fitxer);
    return 0;
}
} // namespace

int ExtreuMembreZip(ENTRADA_DIRECTORI_KXZ *e, unzFile zip, const char *paquet, void *dades_progres,
                    FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu)
try
{
    // The folder its path names; the file itself is made below it.
    char carpeta[MIDA_CAMI] = "";
    if (e->CamiExtret) CopiaDirectoriDeCami(carpeta, sizeof carpeta, e->CamiExtret);
    AMBIT_TEMPORALS ambit;
    PreparaDiariTemporals();
    DESTI_KXZ desti(*carpeta ? carpeta : nullptr);
    const int r =
        ExtreuMembreZipDins(e, zip, paquet, &desti, dades_progres, progres, dades_sobreescriu, sobreescriu);
    if (r == 0 && FesDurablesMembresKXZ(&desti) != 0) return 1;
    if (r != EXTRET_KXZ_FORA) return r;
    AvisaMembreRefusatKXZ(desti, e, true);
    return 1;
}
catch (const std::bad_alloc &)
{
    // The member's output was discarded with its frame.
    MostraSenseMemoria();
    e->Extret = 0;
    return 1;
}

int ExtreuRelacionsArrelZip(const char *paquet, DIRECTORI_KXZ *d, unzFile zip)
try
{
    ZPOS64_T n;
    if (!MembresGlobals(zip, paquet, n) || !Primer(zip, paquet)) return 1;
    uint32_t k = 0;
    unz_file_info64 info;
    std::string nom;
    for (ZPOS64_T i = 0; i < n && k < d->nEntrades; ++i)
    {
        if (!InfoMembre(zip, paquet, info, nom)) return 1;
        if (!EsCarpeta(info, nom))
        {
            ENTRADA_DIRECTORI_KXZ &e = d->Entrada[k++];
            if (ClassificaPartOPC(e.NomDesat) == PART_OPC_RELACIONS_PAQUET)
            {
                if (!ExtreuATemporalOPC(e, zip, paquet, nullptr, nullptr)) return 1;
                break;
            }
        }
        if (!Seguent(zip, paquet, i, n)) return 1;
    }
    return MarcaDocumentArrelKXZX(d);
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

DIRECTORI_KXZ *DescomprimeixPaquetZip(const char *carpeta, const char *paquet, uint32_t flags,
                                      void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                                      void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu)
try
{
    // What a process that dies leaves of a member is deleted by the next use of its folder.
    AMBIT_TEMPORALS ambit;
    PreparaDiariTemporals();
    const bool kxzx = TeExtensio(paquet, "kxzx");
    if (EsZipBuit(paquet))
    {
        DIRECTORI_KXZ *d = DirectoriZipBuit();
        if (d) Informa(progres, "*", 0, 0, dades_progres);
        return d;
    }
    // The package and the directory, closed and freed on every way out but the last (memory
    // running out on the way included).
    struct ZIP_OBERT
    {
        unzFile zip = nullptr;
        DIRECTORI_KXZ *d = nullptr;
        bool kxzx = false;
        ~ZIP_OBERT()
        {
            if (zip) unzClose(zip);
            // The package relationships extracted to a temporary file and not read yet.
            for (uint32_t i = 0; kxzx && d && i < d->nEntrades; ++i)
            {
                const ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
                if (e.Extret && e.CamiExtret && ClassificaPartOPC(e.NomDesat) == PART_OPC_RELACIONS_PAQUET)
                    EsborraFitxerSenseExcepcio(e.CamiExtret);
            }
            AlliberaDirectoriKXZ(d);
        }
    } z;
    z.kxzx = kxzx && !(flags & 1);
    z.zip = ObrePaquetZipKXZ(paquet);
    if (!z.zip) return nullptr;
    unzFile zip = z.zip;
    int32_t index_mapa = -1;
    uint32_t n_capes = 0;
    z.d = LlegeixDirectoriZip(zip, paquet, carpeta, kxzx ? nullptr : &index_mapa, kxzx ? nullptr : &n_capes);
    DIRECTORI_KXZ *d = z.d;
    ZPOS64_T n = 0;
    if (!d || !MembresGlobals(zip, paquet, n) || !Primer(zip, paquet)) return nullptr;
    const std::string base = CarpetaBase(carpeta);
    DESTI_KXZ desti(base.c_str());
    std::string relatiu;
    // Only the first package relationships part is read (MarcaDocumentArrelKXZX): any other stays
    // packed.
    bool relacions = false;
    uint32_t k = 0;
    unz_file_info64 info;
    std::string nom;
    MEMBRES_RESERVATS_KXZ reservats;
    for (ZPOS64_T i = 0; i < n && k < d->nEntrades; ++i)
    {
        if (!InfoMembre(zip, paquet, info, nom)) return nullptr;
        if (!EsCarpeta(info, nom))
        {
            ENTRADA_DIRECTORI_KXZ &e = d->Entrada[k++];
            const int classe = kxzx && !(flags & 1) ? ClassificaPartOPC(e.NomDesat) : PART_OPC_CAP;
            if (classe == PART_OPC_CAP)
            {
                // Whatever the member's name says, nothing is written outside the target folder: its
                // text is looked at here, and its file is opened below the target's descriptor.
                const bool massa_llarg = EsMembreMassaLlargKXZ(e.CamiExtret, e.NomDesat, base.c_str());
                int r = massa_llarg || !desti.Relatiu(e.CamiExtret, relatiu) ? EXTRET_KXZ_FORA : 0;
                if (r == 0)
                {
                    e.Extret = 1;
                    r = ExtreuMembreZipDins(&e, zip, paquet, &desti, dades_progres, progres,
                                            dades_sobreescriu, sobreescriu, &relatiu);
                    if (r == 1) return nullptr;
                }
                if (r == EXTRET_KXZ_FORA)
                {
                    if (massa_llarg)
                        AvisaMembreMassaLlargKXZ(e.NomDesat, true);
                    // A name of the library's own is said once for the package.
                    else if (desti.Reservat(e.CamiExtret))
                        reservats.Anota(e.NomDesat);
                    else
                        AvisaMembreForaCarpetaKXZ(e.NomDesat);
                    e.Extret = 0;
                    d->nEntradesFallides++;
                }
            }
            else if (classe == PART_OPC_RELACIONS_PAQUET && !relacions)
            {
                if (!ExtreuATemporalOPC(e, zip, paquet, dades_progres, progres)) return nullptr;
                relacions = true;
            }
            else
                e.Extret = 0;
        }
        if (!Seguent(zip, paquet, i, n)) return nullptr;
    }
    reservats.Avisa(true);
    unzClose(zip);
    z.zip = nullptr;
    // Every member takes its name once its data reached the disk, and every folder made or changed
    // reaches it too, each step waited for at once for all of them, before success is told. A
    // member that fails there fails the unpacking, as one that fails while it is written.
    if (FesDurablesMembresKXZ(&desti) != 0) return nullptr;
    if (kxzx)
        MarcaDocumentArrelKXZX(d);
    else if (index_mapa < 0 && n_capes > 1 && !FesMapaCapesZip(d, paquet))
        return nullptr;
    Informa(progres, "*", d->nEntrades, d->nEntrades, dades_progres);
    z.d = nullptr;
    return d;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return nullptr;
}

int LlegeixPropietatsPaquetKXZX(PROPIETATS_NUCLI_OPC *propietats, const char *paquet)
try
{
    memset(propietats, 0, sizeof *propietats);
    // A package without members has no core properties.
    if (EsZipBuit(paquet)) return 0;
    unzFile zip = ObrePaquetZipKXZ(paquet);
    if (!zip) return 1;
    char temporal[MIDA_CAMI];
    DIRECTORI_KXZ *d =
        LlegeixDirectoriZip(zip, paquet, DonaDirectoriTemporalConfigurat(temporal), nullptr, nullptr);
    ZPOS64_T n = 0;
    if (!d || !MembresGlobals(zip, paquet, n) || !Primer(zip, paquet))
    {
        unzClose(zip);
        AlliberaDirectoriKXZ(d);
        return 1;
    }
    int resultat = 0;
    uint32_t k = 0;
    unz_file_info64 info;
    std::string nom;
    for (ZPOS64_T i = 0; i < n && k < d->nEntrades; ++i)
    {
        if (!InfoMembre(zip, paquet, info, nom))
        {
            resultat = 1;
            break;
        }
        if (!EsCarpeta(info, nom))
        {
            ENTRADA_DIRECTORI_KXZ &e = d->Entrada[k++];
            if (ComparaInsensible(e.NomDesat, NOM_PART_PROPIETATS) == 0 ||
                ComparaInsensible(e.NomDesat, "kxzProps/core.xml") == 0)
            {
                // Read from a temporary copy of its own, which no other reader shares.
                if (!ExtreuATemporalOPC(e, zip, paquet, nullptr, nullptr))
                {
                    resultat = 1;
                    break;
                }
                LlegeixPropietatsNucliOPC(propietats, e.CamiExtret);
                TreuAtributsFitxer(e.CamiExtret);
                DescartaFitxerTemporal(e.CamiExtret);
                e.Extret = 0;
                break;
            }
        }
        if (!Seguent(zip, paquet, i, n))
        {
            resultat = 1;
            break;
        }
    }
    unzClose(zip);
    AlliberaDirectoriKXZ(d);
    return resultat;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}
