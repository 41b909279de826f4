/*
 * Turns a header struct into the 48 bytes at the start of a vector file and back, checking the
 * kind and version on the full read. The stream writer and the memory writer share one routine
 * that composes the bytes, so both produce the same layout. Flag changes read the checked header,
 * alter the struct and write the whole block over the old one, leaving the data after it
 * untouched. Operations given just a file name open and close it themselves, while the stream
 * readers and writers leave the stream open for the caller.
 */
#include "vector/vector_header.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "messages/general.h"
#include "vector/topology_records.h"
#include "vector/vector_bytes.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>

using namespace kxvec;

namespace
{
// The three kind letters of a kind text (after a leading "."), upper-cased; false when none.
bool LletresTipus(const char *tipus, char lletres[3])
{
    if (!tipus) return false;
    if (*tipus == '.') tipus++;
    if (!*tipus) return false;
    // Letters past the third are ignored and a shorter kind is padded with NULs: ".pnts" gives
    // "PNT", "ab" gives "AB" and a NUL.
    size_t n = strnlen(tipus, 3);
    for (size_t i = 0; i < 3; i++)
        lletres[i] = i < n ? static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(tipus[i]))) : '\0';
    return true;
}

// The 48 bytes of a header; false for a version that does not fit.
bool ComponCapcalera(const CAPCALERA_VECTOR *c, uint8_t b[MIDA_CAPCALERA_VECTOR])
{
    // An empty kind leaves the array as it is, so the zeros set here are then written as the three
    // letters.
    char lletres[3] = {0, 0, 0};
    LletresTipus(c->tipus, lletres);
    // These bounds keep the text within four characters ("99.9" at most), exactly what bytes 3 to
    // 6 hold.
    if (c->versio_major > 99 || c->versio_minor > 9) return false;
    char versio[8], camp[8];
    snprintf(versio, sizeof versio, "%d.%d", c->versio_major, c->versio_minor);
    // Right-aligned so that the point falls on byte 5 and the minor on byte 6, where the reader
    // looks for them: 1.1 gives " 1.1", 12.0 gives "12.0".
    snprintf(camp, sizeof camp, "%4s", versio);
    memcpy(b, lletres, 3);
    memcpy(b + 3, camp, 4);
    b[7] = c->indicadors;
    PosaF64(b + 8, c->envolupant.MinX);
    PosaF64(b + 16, c->envolupant.MaxX);
    PosaF64(b + 24, c->envolupant.MinY);
    PosaF64(b + 32, c->envolupant.MaxY);
    PosaU32(b + 40, c->n_elements);
    // The struct has no field for this word, so rewriting a header puts zero here whatever the
    // file held.
    PosaU32(b + 44, 0);
    return true;
}

bool EsDigit(char c)
{
    // A plain range test also takes bytes above 127, which as negative chars are not valid
    // arguments for isdigit.
    return c >= '0' && c <= '9';
}

// Reads, changes with `canvia` and rewrites the header of a file in place; false after message 20.
template <typename F> bool CanviaCapcaleraFitxer(const char *nom, const char *tipus, F canvia)
{
    // Update mode keeps the existing contents; a "w" mode would empty the file before its header
    // could be read.
    FILE *f = ObreFitxer(nom, "r+b");
    bool ok = false;
    if (f)
    {
        CAPCALERA_VECTOR c;
        if (LlegeixCapcaleraVector(f, tipus, &c) == 0)
        {
            canvia(&c);
            // The writer starts with a seek, which C requires on an update stream between reading
            // and writing.
            ok = EscriuCapcaleraVector(f, &c) == 0;
        }
        // Buffered bytes may reach the file only at the close, so a failed close counts as a
        // failed write.
        if (fclose(f) != 0) ok = false;
    }
    if (!ok) MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
    return ok;
}
} // namespace

void InicialitzaCapcaleraVector(CAPCALERA_VECTOR *capcalera)
{
    memset(capcalera, 0, sizeof *capcalera);
    // Must follow the memset, which would otherwise wipe the empty envelope.
    InicialitzaEnvolupantBuit(&capcalera->envolupant);
    capcalera->versio_major = 1;
    capcalera->versio_minor = 1;
}

int EscriuCapcaleraVector(FILE *f, const CAPCALERA_VECTOR *capcalera)
{
    uint8_t b[MIDA_CAPCALERA_VECTOR];
    if (!ComponCapcalera(capcalera, b)) return 1;
    if (!f || !Posiciona(f, 0) || fwrite(b, 1, sizeof b, f) != sizeof b) return 2;
    return 0;
}

int EscriuCapcaleraVectorMemoria(FITXER_MEMORIA *f, const CAPCALERA_VECTOR *capcalera)
{
    uint8_t b[MIDA_CAPCALERA_VECTOR];
    if (!ComponCapcalera(capcalera, b)) return 1;
    // The block goes out as one item of 48 bytes, so success is a count of 1, not of 48 as in the
    // stream writer.
    if (!f || PosicionaFitxerMemoria(f, 0, 0) != 0 || EscriuFitxerMemoria(b, sizeof b, 1, f) != 1) return 2;
    return 0;
}

int LlegeixCapcaleraVector(FILE *f, const char *tipus, CAPCALERA_VECTOR *capcalera)
{
    char lletres[3];
    if (!LletresTipus(tipus, lletres)) return 1;
    uint8_t b[MIDA_CAPCALERA_VECTOR];
    // Kind and version are judged from the first 8 bytes alone, so a short file of another kind is
    // reported as such and not as cut short.
    if (!f || !Posiciona(f, 0) || fread(b, 1, 8, f) != 8)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 2;
    }
    if (memcmp(b, lletres, 3) != 0)
    {
        MostraErrorMissatge(msg_general::Format_vector_no_suportat);
        return 2;
    }
    // The caller's struct is filled from here on, so after a result of 3 or 4 it holds only part
    // of a header.
    memcpy(capcalera->tipus, b, 3);
    capcalera->tipus[3] = capcalera->tipus[4] = '\0';

    // The major: a number from byte 3 on after blanks, the "." at byte 5, one digit at byte 6.
    const char *v = reinterpret_cast<const char *>(b + 3);
    size_t i = 0;
    while (i < 4 && v[i] == ' ')
        i++;
    unsigned major = 0;
    size_t inici = i;
    while (i < 4 && EsDigit(v[i]) && major <= 99)
        major = major * 10 + static_cast<unsigned>(v[i++] - '0');
    // The point is checked at its fixed byte, not where the digits stopped: "1.10" yields major 1
    // but is refused because byte 5 holds "1".
    if (i == inici || major < 1 || major > 99 || b[5] != '.' || !EsDigit(static_cast<char>(b[6])))
    {
        MostraErrorMissatge(msg_general::Versio_fitxer_vector_no_suportada);
        return 3;
    }
    capcalera->versio_major = static_cast<uint8_t>(major);
    capcalera->versio_minor = static_cast<uint8_t>(b[6] - '0');
    capcalera->indicadors = b[7];
    // The reserved word is read, not skipped, so that a file shorter than 48 bytes is refused.
    if (fread(b + 8, 1, MIDA_CAPCALERA_VECTOR - 8, f) != MIDA_CAPCALERA_VECTOR - 8) return 4;
    capcalera->envolupant.MinX = TreuF64(b + 8);
    capcalera->envolupant.MaxX = TreuF64(b + 16);
    capcalera->envolupant.MinY = TreuF64(b + 24);
    capcalera->envolupant.MaxY = TreuF64(b + 32);
    capcalera->n_elements = TreuU32(b + 40);
    return 0;
}

int LlegeixCapcaleraVectorV11(FILE *f, const char *tipus, CAPCALERA_VECTOR *capcalera, const char *nom)
{
    const int r = LlegeixCapcaleraVector(f, tipus, capcalera);
    // The header reader returns these two codes without a message, so one is shown here; 2 and 3
    // have already had theirs.
    if (r == 1 || r == 4)
    {
        if (nom)
            MostraErrorFormat("%s (%s)", DonaTextMissatge(msg_general::Error_lectura_fitxer_original).c_str(), nom);
        else
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return 1;
    }
    if (r != 0) return 1; // named by the header reader
    // The header reader accepts majors 1 to 99 with any minor digit, so 2.0 or 1.2 gets this far
    // and is stopped here.
    if (capcalera->versio_major != 1 || capcalera->versio_minor > 1)
    {
        MostraErrorMissatge(msg_general::Versio_fitxer_vector_no_suportada);
        return 1;
    }
    return 0;
}

int LlegeixEnvolupantCapcaleraVector(const char *nom, ENVOLUPANT *env)
{
    FILE *f = nom ? ObreFitxer(nom, "rb") : nullptr;
    uint8_t b[32];
    bool ok = f && Posiciona(f, 8) && fread(b, 1, sizeof b, f) == sizeof b;
    if (f) fclose(f);
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return 1;
    }
    // Stored only after the full read, so a failure leaves the caller's envelope as it was.
    env->MinX = TreuF64(b);
    env->MaxX = TreuF64(b + 8);
    env->MinY = TreuF64(b + 16);
    env->MaxY = TreuF64(b + 24);
    return 0;
}

uint8_t ClassificaIndicadorsCapcalera(uint8_t indicadors)
{
    // For example 0x41 gives 1, 0x08 gives 2, and 0x01 alone gives 0.
    if (!(indicadors & (INDICADOR_POL_08 | INDICADOR_POL_40))) return 0;
    return (indicadors & INDICADOR_POL_01) ? 1 : 2;
}

int CanviaIndicadorsCapcaleraPol(const char *nom, bool manten_40, bool posa_08)
{
    char ext[6];
    if (!nom || !KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, nom), "pol")) return 0;
    bool ok = CanviaCapcaleraFitxer(nom, "pol",
                                    [&](CAPCALERA_VECTOR *c)
                                    {
                                        // The bit is set even if the file lacked it. With
                                        // `manten_40` true and `posa_08` false, 0x01 becomes 0x41
                                        // and 0x48 becomes 0.
                                        if ((c->indicadors & INDICADOR_POL_01) && manten_40)
                                            c->indicadors |= INDICADOR_POL_40;
                                        else
                                            c->indicadors &= static_cast<uint8_t>(~INDICADOR_POL_40);
                                        if (posa_08)
                                            c->indicadors |= INDICADOR_POL_08;
                                        else
                                            c->indicadors &= static_cast<uint8_t>(~INDICADOR_POL_08);
                                    });
    return ok ? 0 : 1;
}

uint8_t TeSeccio3D(const char *nom)
{
    const char *vertexs = DonaFitxerVertexs(nom, nullptr, nullptr, nullptr);
    if (!vertexs) return 0;
    uint8_t r = 0;
    char ext[6];
    // The extension of the vertex file serves as the expected kind, so its header letters must
    // agree with its name.
    DonaExtensio(ext, sizeof ext, vertexs);
    FILE *f = ObreFitxer(vertexs, "rb");
    CAPCALERA_VECTOR c;
    if (f && LlegeixCapcaleraVector(f, ext, &c) == 0)
        r = c.indicadors & INDICADOR_SECCIO_3D;
    else
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, vertexs);
    if (f) fclose(f);
    // The name is either the caller's own pointer or a heap string owned here; comparing the
    // pointers tells which.
    if (vertexs != nom) free(const_cast<char *>(vertexs));
    return r;
}

int MarcaSeccio3D(const char *nom)
{
    char ext[6] = "";
    if (nom) DonaExtensio(ext, sizeof ext, nom);
    // A null name leaves the kind empty, which the header reader refuses, so the result is 1 and
    // no header changes.
    bool ok = CanviaCapcaleraFitxer(nom ? nom : "", ext,
                                    [](CAPCALERA_VECTOR *c) { c->indicadors |= INDICADOR_SECCIO_3D; });
    return ok ? 0 : 1;
}
