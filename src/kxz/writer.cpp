/*
 * Writes packages from the files named by a directory's entries: ".zip" and ".kxzx" through
 * minizip, any other name in the KXZ format. Both routes write a provisional file that takes the
 * package's name only after every step has succeeded. Each member comes out as written, ignored
 * (its entry is removed and the loop goes on) or failed (the whole package is given up). The
 * entries are filled in as members are written, and the KXZ header and directory are made from
 * them at the end.
 */
#include "kxz/writer.h"

#include "kxz/binary_io.h"
#include "kxz/deflate.h"
#include "general/file_replacement.h"
#include "kxz/files_kxz.h"
#include "kxz/unpack.h"
#include "kxz/zip_io.h"

#include "general/file_operations.h"
#include "general/folders.h"
#include "general/charsets.h"
#include "general/encodings.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "win32/files.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace kxz;

namespace
{
// The largest size or offset that an entry's 32-bit fields can hold.
const uint64_t kMaxMida32 = 0xFFFFFFFFull;
// "Version made by" of zip members: made on Unix, so that readers take the Unix mode of the
// external attributes; the mode of a regular file.
const uLong kSistemaUnix = 3;
const uLong kModeFitxerUnix = 0100000;

enum
{
    MEMBRE_OK = 0,
    MEMBRE_IGNORAT = 1, // not written, the entry is dropped
    MEMBRE_FALLIT = 2   // the package is broken
};

void Informa(FUNCIO_PROGRES_KXZ progres, const char *text, uint32_t fet, uint32_t total, void *dades)
{
    if (progres) progres(text, fet, total, dades);
}

// "%s -> %s" with the path and a message.
void AvisaFitxer(const char *cami, uint16_t missatge)
{
    MostraErrorFormat("%s -> %s", cami, DonaTextMissatge(missatge).c_str());
}

bool EsZip(const char *paquet)
{
    // A separator after the last dot means that the dot belongs to a folder, as in "a.zip\b", so
    // the file has no extension and is not a zip.
    const char *punt = strrchr(paquet, '.');
    if (!punt || strpbrk(punt, "\\/")) return false;
    return ComparaInsensible(punt + 1, "zip") == 0 || ComparaInsensible(punt + 1, "kxzx") == 0;
}

// Opens a member's file for reading and takes its size; null after the messages of an
// unreadable or too large file.
FILE *ObreMembre(const ENTRADA_DIRECTORI_KXZ *e, uint64_t &mida)
{
    FILE *f = ComprovaAccesFitxer(e->CamiExtret, 4) == 0 ? ObreFitxer(e->CamiExtret, "rb") : nullptr;
    // Stays at -1 when the file is not accessible, does not open or gives no position, so that one
    // test covers all three.
    int64_t final = f && PosicionaFinal(f) ? Posicio(f) : -1;
    if (final < 0)
    {
        if (f) fclose(f);
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::No_puc_obrir_s, e->CamiExtret).c_str(),
                          DonaTextMissatge(msg_general::Ignorat).c_str());
        return nullptr;
    }
    mida = static_cast<uint64_t>(final);
    // A file of 4294967295 bytes still passes; one of 4294967296 is refused.
    if (mida >= kMaxMida32 + 1)
    {
        fclose(f);
        // A member that cannot be described with 32-bit sizes is refused.
        MostraErrorFormat("%s -> %s\n%s", e->CamiExtret,
                          DonaTextMissatge(msg_general::Prog_compilat_sense_suport_fitx_grans).c_str(),
                          DonaTextMissatge(msg_general::Ignorat).c_str());
        return nullptr;
    }
    // The file is handed over positioned at its end, so callers must return to the start before
    // reading.
    return f;
}

int AfegeixMembre(ENTRADA_DIRECTORI_KXZ *e, FILE *paquet, int nivell, void *dades_progres,
                  FUNCIO_PROGRES_KXZ progres)
{
    OblidaFitxerINIKXZ(e->CamiExtret);
    uint64_t mida;
    FILE *f = ObreMembre(e, mida);
    if (!f) return MEMBRE_IGNORAT;
    e->MidaDescomprimida = static_cast<uint32_t>(mida);
    Informa(progres, e->NomDesat, 0, e->MidaDescomprimida, dades_progres);
    // The member's data will begin where the package stands now, so the position is taken before
    // anything is written.
    const int64_t inici = Posicio(paquet);
    if (!Posiciona(f, 0) || inici < 0 || static_cast<uint64_t>(inici) > kMaxMida32)
    {
        fclose(f);
        // Tested again only to choose the message: a start beyond 32 bits is a size problem,
        // anything else a positioning error.
        if (inici >= 0 && static_cast<uint64_t>(inici) > kMaxMida32)
            AvisaFitxer(e->CamiExtret, msg_general::Prog_compilat_sense_suport_fitx_grans);
        else
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e->CamiExtret);
        return MEMBRE_FALLIT;
    }
    e->OffsetDades = static_cast<uint32_t>(inici);
    // Not fatal: the member is still packed after the warning.
    if (OmpleDataEntradaKXZ(e) != 0)
        AvisaFitxer(e->CamiExtret, msg_general::No_llegits_atributs_ni_data_fitxer);
    e->Metode = METODE_KXZ_DEFLATE;
    e->MidaBloc = 0;
    int64_t n = ComprimeixMembreDeflate(f, paquet, nivell, e->MidaDescomprimida, dades_progres, progres);
    fclose(f);
    // Zero is a failure like a negative count, because a finished deflate stream has bytes even
    // for an empty file.
    if (n <= 0) return MEMBRE_FALLIT;
    // The package's offsets are 32-bit: it cannot pass 4 GiB.
    if (static_cast<uint64_t>(inici) + static_cast<uint64_t>(n) > kMaxMida32)
    {
        // The start alone passed the earlier test; the end may not. A start at 4294967000 with 300
        // packed bytes ends at 4294967300, past the limit of 4294967295.
        AvisaFitxer(e->CamiExtret, msg_general::Prog_compilat_sense_suport_fitx_grans);
        return MEMBRE_FALLIT;
    }
    e->MidaComprimida = static_cast<uint32_t>(n);
    // CRCOperacio and the byte count below come from the compression that has just ended, so both
    // are taken before another member is compressed.
    e->CRC = CRCOperacio;
    // A file that changed while it was read is described as it was read.
    e->MidaDescomprimida = DonaBytesLlegitsCompressioKXZ();
    char final[16];
    FormataEstalviKXZ(final, sizeof final, e->MidaDescomprimida, e->MidaComprimida);
    Informa(progres, final, e->MidaDescomprimida, e->MidaDescomprimida, dades_progres);
    return MEMBRE_OK;
}

// The member's name in the zip: "\\" turned into "/"; a name with characters beyond ASCII is
// written in UTF-8 with the flag that says so, which every zip reader (ours included) honours.
std::string NomMembreZip(const char *nom_desat, uLong &flag)
{
    std::string nom = nom_desat ? nom_desat : "";
    for (char &c : nom)
        if (c == '\\') c = '/';
    flag = 0;
    bool ascii = true;
    for (char c : nom)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Plain ASCII reads the same with or without the UTF-8 flag, so such a name goes out with the
    // flag at 0.
    if (ascii) return nom;
    // ConverteixANSIaUTF8 starts from the Windows character set, so the name is first converted in
    // place from the internal one.
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(nom.data());
    // Room for four bytes per character and the terminator: a name of 3 characters gets 13 bytes.
    // The resize below cuts the string to the length really written.
    std::string utf8(nom.size() * 4 + 1, '\0');
    ConverteixANSIaUTF8(nom.c_str(), utf8.data(), utf8.size());
    utf8.resize(strlen(utf8.c_str()));
    // Bit 11 of the zip general purpose flags.
    flag = 0x800;
    return utf8;
}

// Works on an archive that the caller has opened and leaves it open, whatever the result. Only the
// member itself is opened and closed here.
int AfegeixMembreZipIntern(ENTRADA_DIRECTORI_KXZ *e, zipFile zip, uint8_t *buffer, uint32_t mida_buffer,
                           void *dades_progres, FUNCIO_PROGRES_KXZ progres)
{
    OblidaFitxerINIKXZ(e->CamiExtret);
    e->OffsetDades = 0;
    if (OmpleDataEntradaKXZ(e) != 0)
        AvisaFitxer(e->CamiExtret, msg_general::No_llegits_atributs_ni_data_fitxer);
    zip_fileinfo info{};
    // The entry stores seconds halved, so 29 becomes 58 and an odd second cannot be represented.
    info.tmz_date.tm_sec = e->SegonsMeitat * 2u;
    info.tmz_date.tm_min = e->Minut;
    info.tmz_date.tm_hour = e->Hora;
    info.tmz_date.tm_mday = static_cast<uInt>(e->Data % 100);
    // minizip counts months from 0 and the entry from 1: for 20010203 this is 203 / 100 - 1 = 1,
    // February. The year is passed in full.
    info.tmz_date.tm_mon = static_cast<uInt>((e->Data % 10000) / 100 - 1);
    info.tmz_date.tm_year = static_cast<uInt>(e->Data / 10000);
    // minizip must be told when the member is opened whether to use zip64 fields, so the size is
    // checked before any data is written.
    const int zip64 = FitxerMassaGran(e->CamiExtret);
    uint64_t mida;
    FILE *f = ObreMembre(e, mida);
    if (!f) return MEMBRE_IGNORAT;
    // The DOS attributes in the low byte, and in the high half the Unix mode that a Unix unzip
    // restores (as Info-ZIP writes them): a read-only file comes back read-only.
    const uLong mode_unix = kModeFitxerUnix | ((e->Atributs & FILE_ATTRIBUTE_READONLY) ? 0444u : 0644u);
    // The Unix mode fills the high 16 bits: a read-only file has 0100444, which is 0x8124, so its
    // value begins as 0x81240000 before the DOS attributes are added.
    info.external_fa = (mode_unix << 16) | (e->Atributs & ATRIBUTS_KXZ_MASCARA);
    // The high byte is the system and the low byte the zip version, 4.5 with zip64 and 2.0
    // without: 3 * 256 + 20 = 788 for an ordinary member.
    const uLong versio = (kSistemaUnix << 8) | (zip64 ? 45u : 20u);
    e->MidaDescomprimida = static_cast<uint32_t>(mida);
    Informa(progres, e->NomDesat, 0, e->MidaDescomprimida, dades_progres);
    Posiciona(f, 0);
    e->Metode = METODE_KXZ_DEFLATE;
    e->MidaBloc = 0;
    uLong flag = 0;
    std::string nom = NomMembreZip(e->NomDesat, flag);
    // The negative window bits ask zlib for a bare deflate stream without its own header, which is
    // what a zip member holds.
    if (zipOpenNewFileInZip4_64(zip, nom.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                versio, flag, zip64) != ZIP_OK)
    {
        fclose(f);
        MostraErrorMissatge(msg_general::Error_escriptura_en_s, e->CamiExtret);
        return MEMBRE_FALLIT;
    }
    // Once the member is open in the archive, any failure leaves it broken.
    bool error = false;
    uint64_t fet = 0;
    while (!error)
    {
        size_t n = fread(buffer, 1, mida_buffer, f);
        // A short read is normal only at the end of the file. When the length is an exact multiple
        // of the buffer, one more pass reads nothing and ends the loop: 131070 bytes with a
        // 65535-byte buffer take passes of 65535, 65535 and 0.
        if (n < mida_buffer && !feof(f))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e->CamiExtret);
            error = true;
        }
        if (n > 0 && !error && zipWriteInFileInZip(zip, buffer, static_cast<unsigned>(n)) < 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_en_s, e->CamiExtret);
            error = true;
        }
        fet += n;
        if (!error) Informa(progres, nullptr, static_cast<uint32_t>(fet), e->MidaDescomprimida, dades_progres);
        if (n < mida_buffer) break;
    }
    if (!error && fet != mida)
    {
        // The file changed while it was read.
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, e->CamiExtret);
        error = true;
    }
    // The member is closed after an error too, and a failure here shows a message only if none was
    // shown before.
    if (zipCloseFileInZip(zip) != ZIP_OK && !error)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_en_s, e->CamiExtret);
        error = true;
    }
    fclose(f);
    e->MidaComprimida = e->MidaDescomprimida;
    e->CRC = 0;
    Informa(progres, "?", e->MidaDescomprimida, e->MidaDescomprimida, dades_progres);
    return error ? MEMBRE_FALLIT : MEMBRE_OK;
}

// Drops the replacement of a failed package.
int Abandona(const std::string &provisional)
{
    DescartaFitxerTemporal(provisional.c_str());
    FinalitzaCompressor();
    return 1;
}

// Both forms return 1, the failure result of the package writers, so a caller can clean up and
// leave in one statement.
int Abandona(SUBSTITUCIO_FITXER *s)
{
    DescartaSubstitucioFitxer(s);
    FinalitzaCompressor();
    return 1;
}

int CreaPaquetZip(const char *paquet, DIRECTORI_KXZ *d, void *dades_progres, FUNCIO_PROGRES_KXZ progres)
{
    // minizip writes the replacement by its Windows name.
    const std::string provisional = CreaFitxerTemporalGerma(paquet);
    // Converted on a copy, because the name in the internal character set is still needed to
    // discard the file or put it in place.
    std::string windows = provisional;
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(windows.data());
    zlib_filefunc64_def funcions;
    OmpleFuncionsFitxerZipKXZ(&funcions);
    zipFile zip = provisional.empty()
                      ? nullptr
                      : zipOpen2_64(windows.c_str(), APPEND_STATUS_CREATE, nullptr, &funcions);
    if (!zip)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, paquet);
        DescartaFitxerTemporal(provisional.c_str());
        return 1;
    }
    const uint32_t mida_buffer = 65535;
    uint8_t *buffer = static_cast<uint8_t *>(malloc(mida_buffer));
    if (!buffer)
    {
        // The archive is closed before Abandona discards the provisional file, so that minizip no
        // longer holds it open.
        zipClose(zip, nullptr);
        MostraErrorMissatge(msg_general::No_mem);
        return Abandona(provisional);
    }
    bool ok = true;
    // The index moves on only after a written member: removing an entry brings the next one to the
    // same index, and stepping then would skip it.
    for (uint32_t i = 0; ok && i < d->nEntrades;)
    {
        ENTRADA_DIRECTORI_KXZ *e = &d->Entrada[i];
        // The package may itself be among the files listed; its entry is dropped so that it is not
        // packed into itself.
        if (EsMateixFitxer(e->CamiExtret, paquet, false, nullptr) == 1)
        {
            EliminaEntradaDirectoriKXZ(d, i);
            continue;
        }
        int r = AfegeixMembreZipIntern(e, zip, buffer, mida_buffer, dades_progres, progres);
        if (r == MEMBRE_IGNORAT)
            EliminaEntradaDirectoriKXZ(d, i);
        else if (r == MEMBRE_FALLIT)
            ok = false;
        else
            ++i;
    }
    free(buffer);
    // Closing writes the zip's central directory, so a failure here spoils the package even when
    // every member went well. It is closed after a failed member too, without a second message.
    if (zipClose(zip, nullptr) != ZIP_OK && ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_en_s, paquet);
        ok = false;
    }
    if (!ok) return Abandona(provisional);
    if (!SubstitueixFitxerPerTemporal(provisional.c_str(), paquet))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, paquet);
        FinalitzaCompressor();
        return 1;
    }
    return 0;
}
} // namespace

void FormataEstalviKXZ(char *text, size_t mida, uint32_t descomprimida, uint32_t comprimida)
{
    int estalvi = 0;
    // An empty file, or one that grew when packed, shows 0. Otherwise 1000 bytes packed into 250
    // give 750 * 100 / 1000 = 75, shown as "* 75%". The product is made in 64 bits because a
    // difference above 42949672 times 100 no longer fits in 32.
    if (descomprimida > 0 && comprimida <= descomprimida)
        estalvi = static_cast<int>((static_cast<uint64_t>(descomprimida - comprimida) * 100) / descomprimida);
    snprintf(text, mida, "*%3d%%", estalvi);
}

int AfegeixMembreKXZ(ENTRADA_DIRECTORI_KXZ *e, FILE *paquet, int nivell, void *dades_progres,
                     FUNCIO_PROGRES_KXZ progres)
{
    return AfegeixMembre(e, paquet, nivell, dades_progres, progres);
}

// Takes a member over from another package without unpacking it: the packed bytes are copied, and
// sizes, date, attributes, method and CRC come from the origin's entry. Without an origin, the
// entry's file is compressed as usual.
int AfegeixMembreKXZDesDePaquet(ENTRADA_DIRECTORI_KXZ *e, FILE *paquet, int nivell,
                                const ENTRADA_DIRECTORI_KXZ *origen, FILE *paquet_origen, void *dades_progres,
                                FUNCIO_PROGRES_KXZ progres)
{
    if (!origen) return AfegeixMembreKXZ(e, paquet, nivell, dades_progres, progres);
    e->MidaDescomprimida = origen->MidaDescomprimida;
    Informa(progres, e->NomDesat, 0, e->MidaDescomprimida, dades_progres);
    if (!Posiciona(paquet_origen, origen->OffsetDades))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, origen->CamiExtret);
        return MEMBRE_FALLIT;
    }
    const int64_t inici = Posicio(paquet);
    // The packed size is known beforehand here, so the 32-bit limit is tested before any byte is
    // written; AfegeixMembre can test the end only after compressing.
    if (inici < 0 || static_cast<uint64_t>(inici) + origen->MidaComprimida > kMaxMida32)
    {
        AvisaFitxer(e->CamiExtret ? e->CamiExtret : "", msg_general::Prog_compilat_sense_suport_fitx_grans);
        return MEMBRE_FALLIT;
    }
    e->OffsetDades = static_cast<uint32_t>(inici);
    e->Data = origen->Data;
    e->Hora = origen->Hora;
    e->Minut = origen->Minut;
    e->SegonsMeitat = origen->SegonsMeitat;
    e->Atributs = origen->Atributs;
    e->Metode = origen->Metode;
    e->MidaBloc = 0;
    // An empty file stored as it is has no bytes to copy; nothing packed for a file that had
    // some is damage.
    const bool buit = origen->MidaComprimida == 0 && origen->MidaDescomprimida == 0;
    int64_t n =
        buit ? 0 : CopiaMembreAmbCRC(paquet_origen, paquet, origen->MidaComprimida, dades_progres, progres);
    // A copy that comes out short would leave the member cut: the package is broken.
    if (!buit && (n <= 0 || static_cast<uint64_t>(n) != origen->MidaComprimida))
    {
        // The message blames the source package, so it is left out when the engine has recorded a
        // write error.
        if (!g_MotorKXZ.error_escriptura)
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, origen->CamiExtret);
        Informa(progres, "*", e->MidaDescomprimida, e->MidaDescomprimida, dades_progres);
        return MEMBRE_FALLIT;
    }
    // The copied bytes are the origin's own, so its packed size and CRC still describe them.
    e->MidaComprimida = origen->MidaComprimida;
    e->CRC = origen->CRC;
    char final[16];
    FormataEstalviKXZ(final, sizeof final, e->MidaDescomprimida, e->MidaComprimida);
    Informa(progres, final, e->MidaDescomprimida, e->MidaDescomprimida, dades_progres);
    return MEMBRE_OK;
}

// Ignored and failed members both come out as 1 here; AfegeixMembreZipIntern's distinction between
// them is not passed on.
int AfegeixMembreZip(ENTRADA_DIRECTORI_KXZ *e, zipFile zip, uint8_t *buffer, uint32_t mida_buffer,
                     void *dades_progres, FUNCIO_PROGRES_KXZ progres)
{
    return AfegeixMembreZipIntern(e, zip, buffer, mida_buffer, dades_progres, progres) == MEMBRE_OK ? 0 : 1;
}

int FitxerMassaGran(const char *cami)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return 0;
    int64_t p = PosicionaFinal(f) ? Posicio(f) : -1;
    fclose(f);
    // The limit is 2 GiB: 2147483647 bytes give 0 and 2147483648 give 1. A size that cannot be
    // read counts as large, while a file that does not open has already given 0.
    return p < 0 || p >= 0x80000000LL ? 1 : 0;
}

int CreaPaquetKXZ(const char *paquet, DIRECTORI_KXZ *d, int nivell, void *dades_progres, FUNCIO_PROGRES_KXZ progres)
{
    // The compression level is not passed on: zip members are written with zlib's default level.
    if (EsZip(paquet)) return CreaPaquetZip(paquet, d, dades_progres, progres);
    // Each exit from here on must end the compressor again, directly or through Abandona.
    IniciaCompressor();
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, paquet, "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, paquet);
        FinalitzaCompressor();
        return 1;
    }
    const bool versio_1 = d->VersioMajor == 1 && d->VersioMinor == 0;
    // Room for the header is left free, since it is written only after the members. Its size
    // depends on the version, 1.0 or any other, and the first member's offset follows from it.
    if (!Posiciona(f, versio_1 ? MIDA_CAPCALERA_KXZ_1 : MIDA_CAPCALERA_KXZ_4))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, paquet);
        return Abandona(&s);
    }
    // As in the zip route, the index stays where it is after a removal.
    for (uint32_t i = 0; i < d->nEntrades;)
    {
        ENTRADA_DIRECTORI_KXZ *e = &d->Entrada[i];
        if (EsMateixFitxer(e->CamiExtret, paquet, false, nullptr) == 1)
        {
            EliminaEntradaDirectoriKXZ(d, i);
            continue;
        }
        int r = AfegeixMembre(e, f, nivell, dades_progres, progres);
        if (r == MEMBRE_IGNORAT)
            EliminaEntradaDirectoriKXZ(d, i);
        else if (r == MEMBRE_FALLIT)
            return Abandona(&s);
        else
            ++i;
    }
    // Must follow the loop: only now are the offsets, sizes and CRCs complete and the ignored
    // entries gone.
    if (EscriuCapcaleraIDirectoriKXZ(f, d) != 0) return Abandona(&s);
    // Flushing brings out write errors still hidden in the buffer, such as a full disk, before the
    // new file takes the package's name.
    if (fflush(f) != 0 || ferror(f))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, paquet);
        return Abandona(&s);
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, paquet);
        FinalitzaCompressor();
        return 1;
    }
    FinalitzaCompressor();
    return 0;
}
