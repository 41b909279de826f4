/*
 * Wraps file and memory calls for batch steps so that a failure shows its message and then goes to
 * AcabaProcesPerError. That function runs whatever g_acaba_proces holds, the one variable shared
 * here, and exits if it returns, so the wrappers need no code for what follows a failure. Null
 * still comes back for a refused new file or a request of zero bytes, and -1 for a path that
 * cannot be copied. The line reader and the flag comparators stand apart and never end the
 * process.
 */
#include "topogen/batch_files.h"

#include "general/byte_moves.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "vector/layer_tables.h"
#include "win32/process.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void AcabaPerDefecte(int codi)
{
    ExitProcess(static_cast<UINT>(codi));
}

FUNCIO_ACABA_PROCES g_acaba_proces = AcabaPerDefecte;

std::string NomAmbSufix(const char *nom, const char *sufix)
{
    std::string s = nom ? nom : "";
    if (sufix) s += sufix;
    return s;
}

// The fopen mode: the base followed by at most two mode letters.
std::string Mode(const char *base, const char *lletres)
{
    std::string m = base;
    // strnlen stops at two letters, so a longer string is cut and not rejected: "r+" with "b"
    // gives "r+b".
    if (lletres) m.append(lletres, strnlen(lletres, 2));
    return m;
}

[[noreturn]] void SurtSenseMemoriaBytes(uint64_t bytes)
{
    MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
    AcabaProcesPerError(1);
}

FILE *ObreExistentOSurt(const char *nom, const char *sufix, const char *base, const char *lletres)
{
    std::string fitxer = NomAmbSufix(nom, sufix);
    if (EsNomDispositiuReservat(fitxer.c_str())) AcabaProcesPerError(1);
    FILE *f = ObreFitxer(fitxer.c_str(), Mode(base, lletres).c_str());
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, fitxer);
        AcabaProcesPerError(1);
    }
    return f;
}

// Reads the flag as the byte at offset 4, just past the 32-bit value, so the record needs no
// alignment. With flags 0x05 and 0x04, bit mask 0x01 gives -1 and mask 0x04 gives 0; ties are left
// to the sort.
int ComparaBit(const void *a, const void *b, uint8_t bit)
{
    bool ta = (static_cast<const uint8_t *>(a)[4] & bit) != 0;
    bool tb = (static_cast<const uint8_t *>(b)[4] & bit) != 0;
    if (ta == tb) return 0;
    return ta ? -1 : 1;
}
} // namespace

FUNCIO_ACABA_PROCES FixaFuncioAcabaProces(FUNCIO_ACABA_PROCES funcio)
{
    FUNCIO_ACABA_PROCES abans = g_acaba_proces;
    // Null is swapped for the default here, so the pointer is never null and AcabaProcesPerError
    // can call it unchecked.
    g_acaba_proces = funcio ? funcio : AcabaPerDefecte;
    return abans;
}

void AcabaProcesPerError(int codi)
{
    g_acaba_proces(codi);
    // Keeps the noreturn promise when the function set does return; callers go on to use pointers
    // and streams without testing them again.
    ExitProcess(static_cast<UINT>(codi));
}

void SurtPerErrorEscriptura()
{
    MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    AcabaProcesPerError(1);
}

void SurtPerErrorLectura()
{
    MostraErrorMissatge(msg_general::Error_lectura_fitxer);
    AcabaProcesPerError(1);
}

void SurtSenseMemoria()
{
    MostraSenseMemoria();
    AcabaProcesPerError(1);
}

FILE *ObreFitxerNouOSurt(const char *nom, const char *sufix, const char *lletres_mode, int pregunta)
{
    std::string fitxer = NomAmbSufix(nom, sufix);
    if (EsNomDispositiuReservat(fitxer.c_str())) return nullptr;
    // The question has to come before the open, because "w+" empties an existing file at once.
    if (pregunta && !ComprovaSobreescripturaFitxer(fitxer.c_str(), 2)) return nullptr;
    FILE *f = ObreFitxer(fitxer.c_str(), Mode("w+", lletres_mode).c_str());
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, fitxer);
        AcabaProcesPerError(1);
    }
    return f;
}

FILE *ObreFitxerModificarOSurt(const char *nom, const char *sufix, const char *lletres_mode)
{
    return ObreExistentOSurt(nom, sufix, "r+", lletres_mode);
}

FILE *ObreFitxerOSurt(const char *nom, const char *sufix, const char *lletres_mode)
{
    return ObreExistentOSurt(nom, sufix, "r", lletres_mode);
}

void TancaFitxerOSurt(FILE *f, const char *nom, const char *sufix, int escrit)
{
    std::string fitxer = NomAmbSufix(nom, sufix);
    // The error indicator belongs to the stream, so it must be read before fclose.
    if (ferror(f))
    {
        if (escrit)
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer);
        else
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, fitxer);
        AcabaProcesPerError(1);
    }
    // Closing flushes what is still buffered, so a write may fail only at this point.
    if (fclose(f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_en_tancar_fitxer_s, fitxer);
        AcabaProcesPerError(1);
    }
}

int ComprovaNomBaseOSurt(const char *cami)
{
    // Works on a copy because the blanks are trimmed in place.
    char *copia = cami ? strdup(cami) : nullptr;
    if (!copia)
    {
        MostraSenseMemoria();
        return -1;
    }
    TreuBlancsExtrems(copia);
    std::string sense_extensio = DonaCamiSenseExtensio(copia);
    size_t n = strlen(DonaNomFitxerDeCami(sense_extensio.c_str()));
    free(copia);
    // Any multiple of 65536 counts as empty, not just length 0.
    if (n % 65536 == 0)
    {
        MostraErrorMissatge(msg_general::Nom_de_fitxer_buit);
        AcabaProcesPerError(1);
    }
    return static_cast<int>(n);
}

void *AssignaMemoriaOSurt(size_t mida)
{
    // Zero bytes is not a failure: null is returned here without ending the process, so a caller
    // sees null only for that size.
    if (mida == 0) return nullptr;
    void *p = mida <= MIDA_MAXIMA_BLOC_OSURT ? malloc(mida) : nullptr;
    if (!p) SurtSenseMemoriaBytes(mida);
    return p;
}

void *AssignaMemoriaZeroOSurt(size_t n, size_t mida)
{
    uint64_t bytes = 0;
    bool desborda = __builtin_mul_overflow(static_cast<uint64_t>(n), static_cast<uint64_t>(mida), &bytes);
    // When the product does not fit in 64 bits there is no true size to show, so the message
    // carries the largest 64-bit number.
    if (desborda) SurtSenseMemoriaBytes(UINT64_MAX);
    if (bytes == 0) return nullptr;
    void *p = bytes <= MIDA_MAXIMA_BLOC_OSURT ? calloc(n, mida) : nullptr;
    if (!p) SurtSenseMemoriaBytes(bytes);
    return p;
}

void *ReassignaMemoriaOSurt(void *bloc, size_t mida_nova)
{
    if (mida_nova == 0)
    {
        free(bloc);
        return nullptr;
    }
    void *p = mida_nova <= MIDA_MAXIMA_BLOC_OSURT ? realloc(bloc, mida_nova) : nullptr;
    if (!p) SurtSenseMemoriaBytes(mida_nova);
    return p;
}

void *ReassignaIZeraOSurt(void *bloc, size_t mida_nova, size_t mida_antiga)
{
    // Size 0 is handled apart because its null result would otherwise be taken for a failed
    // allocation below.
    if (mida_nova == 0) return ReassignaIZera(bloc, 0, mida_antiga);
    void *p = mida_nova <= MIDA_MAXIMA_BLOC_OSURT ? ReassignaIZera(bloc, mida_nova, mida_antiga) : nullptr;
    if (!p) SurtSenseMemoriaBytes(mida_nova);
    return p;
}

char DonaLletraTaulaTopologia(const char *extensio)
{
    return extensio ? DonaNomTaulaCapa(extensio)[0] : 0;
}

void SubstitueixFitxerPerTemporal(const char *arrel, const char *sufix, const char *sufix_temporal)
{
    std::string desti = NomAmbSufix(arrel, sufix);
    std::string temporal = NomAmbSufix(arrel, sufix_temporal);
    // Calls the two-argument overload, which takes the temporary name first and the destination
    // second.
    if (!SubstitueixFitxerPerTemporal(temporal.c_str(), desti.c_str()))
    {
        MostraErrorAmbAfegit(FormataMissatge(msg_general::Error_escriptura_Disc_ple), desti);
        AcabaProcesPerError(1);
    }
}

void TreuPrincipiFitxerOSurt(FILE *f, int32_t offset)
{
    if (MouCuaFitxer(f, 0, offset, nullptr) != 0) AcabaProcesPerError(1);
}

char *LlegeixLiniaCRLF(char *buffer, int mida, FILE *f)
{
    if (!buffer || mida < 3) return nullptr;
    // Reading at most `mida` - 2 characters keeps a byte spare for the added carriage return. With
    // `mida` 5, "ab" and a line feed take 4 bytes with the terminator, and the CR LF form takes
    // exactly 5.
    if (!fgets(buffer, mida - 1, f)) return nullptr;
    char *lf = strchr(buffer, '\n');
    if (!lf) return buffer;
    char *cr = static_cast<char *>(memchr(buffer, '\r', static_cast<size_t>(lf - buffer)));
    // Cutting at the first carriage return drops whatever stood between it and the line feed.
    char *final = cr ? cr : lf;
    final[0] = '\r';
    final[1] = '\n';
    final[2] = '\0';
    return buffer;
}

int ComparaPerIndicador0(const void *a, const void *b)
{
    return ComparaBit(a, b, 0x01);
}

int ComparaPerIndicador2(const void *a, const void *b)
{
    return ComparaBit(a, b, 0x04);
}
