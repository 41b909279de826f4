/*
 * Moves an SDE connection record and its layer list between memory and section "SDE" of an
 * INI-style file. Reading checks the version first, then takes the text keys and only then the
 * password, because the user name just read is the key that unmasks it. Writing puts every key
 * into the cached copy of the file and commits them together at the end, or forgets the cached
 * copy when one key is refused. Layers are loaded by a separate call, which takes the path from
 * the record.
 */
#include "sde/sde_connection_file.h"

#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/message_boxes.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/rel_versions.h"
#include "win32/files.h"

#include <cstring>
#include <string.h>
#include <string>

namespace
{
const char *const SECCIO_SDS = "SDE";
// Stamped on every file written, and also the highest version the reader accepts.
const VERSIO_REL VERSIO_SDS = {1, 1, 0};

// The default is the empty string, so callers cannot tell a missing key from a blank one.
void LlegeixText(const char *clau, char *desti, size_t mida, const char *fitxer)
{
    LlegeixCadenaINI(SECCIO_SDS, clau, "", desti, mida, fitxer);
    TreuBlancsExtrems(desti);
}

// The stored password of an older writer into `contrasenya` (its buffer of `mida`): false when
// the letters are not a password (odd count, letters past P, longer than the buffer).
bool LlegeixContrasenyaDesada(const std::string &lletres, const char *usuari, char *contrasenya, size_t mida)
{
    // The local buffer has the size of the record's field, so the conversion already refuses what
    // the field could not hold. The test against `mida` keeps one byte free for the 0 that the
    // unmasking writes after the last byte.
    char bytes[sizeof(CONNEXIO_SDE::Contrasenya)];
    int32_t n = LletresABytes(bytes, sizeof bytes, lletres.c_str());
    if (n < 0 || static_cast<size_t>(n) >= mida)
    {
        EsborraSecret(bytes, sizeof bytes);
        return false;
    }
    EmmascaraContrasenya(contrasenya, bytes, static_cast<size_t>(n), usuari);
    EsborraSecret(bytes, sizeof bytes);
    return true;
}
} // namespace

void EsborraSecret(void *p, size_t n)
{
    if (p && n) explicit_bzero(p, n);
}

// XOR undoes itself, so the same call masks and unmasks: 'A' (65) with key letter 'b' (98) gives
// 35, and 35 with 98 gives 65 again.
char *EmmascaraContrasenya(char *out, const char *in, size_t n, const char *clau)
{
    const size_t k = clau ? strlen(clau) : 0;
    for (size_t i = 0; i < n; i++)
        out[i] = k ? static_cast<char>(in[i] ^ clau[i % k]) : in[i];
    out[n] = 0;
    return out;
}

char *BytesALletres(char *out, const unsigned char *in, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        // Byte 75 is 4 * 16 + 11, so it becomes 'E' and 'L'. The input is unsigned, which keeps
        // both results within 'A' to 'P'.
        out[2 * i] = static_cast<char>('A' + in[i] / 16);
        out[2 * i + 1] = static_cast<char>('A' + in[i] % 16);
    }
    out[2 * n] = 0;
    return out;
}

int32_t LletresABytes(char *out, size_t mida, const char *lletres)
{
    if (!out || !mida) return -1;
    out[0] = 0;
    const size_t l = lletres ? strlen(lletres) : 0;
    // The comparison leaves room for the closing 0: a buffer of 4 bytes takes 6 letters at most.
    if (l % 2 || l / 2 >= mida) return -1;
    // All the letters are checked before the first byte is written, so a refused text leaves `out`
    // empty and not half converted.
    for (size_t i = 0; i < l; i++)
        if (lletres[i] < 'A' || lletres[i] > 'P') return -1;
    for (size_t i = 0; i < l / 2; i++)
        out[i] = static_cast<char>((lletres[2 * i] - 'A') * 16 + (lletres[2 * i + 1] - 'A'));
    out[l / 2] = 0;
    return static_cast<int32_t>(l / 2);
}

int LlegeixFitxerSDS(CONNEXIO_SDE *connexio, bool nomes_comprova)
{
    if (!connexio) return 0;
    const char *fitxer = connexio->NomFitxerSDS;
    if (!*fitxer || ComprovaFitxerLlegible(fitxer, false) != 0) return 0;
    VERSIO_REL versio = {0, 0, 0};
    LlegeixVersSubVersVariant(fitxer, SECCIO_SDS, "", &versio);
    // The variant is dropped before comparing, so 1.1 with whatever variant still passes, while
    // 1.2 is refused.
    versio.variant = 0;
    if (ComparaVersSubVersVariant(&versio, &VERSIO_SDS) > 0) return 0;
    if (nomes_comprova) return 1;

    LlegeixText("Servidor", connexio->Servidor, sizeof connexio->Servidor, fitxer);
    LlegeixText("Instancia", connexio->Instancia, sizeof connexio->Instancia, fitxer);
    LlegeixText("Usuari", connexio->Usuari, sizeof connexio->Usuari, fitxer);

    // Wiped before the file is looked at, so a file without a password cannot leave the previous
    // connection's one in the record.
    EsborraSecret(connexio->Contrasenya, sizeof connexio->Contrasenya);
    connexio->DesarContrasenya = 0;
    // Read at its full length because the letters take twice the room of the password itself.
    std::string lletres = LlegeixValorSencerINI(SECCIO_SDS, "Contrasenya", "", fitxer);
    char *l = lletres.data();
    TreuBlancsExtrems(l);
    if (*l)
    {
        // A stored password that cannot be read is reported but does not fail the call: the
        // connection is still returned, with an empty password.
        if (LlegeixContrasenyaDesada(l, connexio->Usuari, connexio->Contrasenya, sizeof connexio->Contrasenya))
            connexio->DesarContrasenya = 1;
        else
        {
            EsborraSecret(connexio->Contrasenya, sizeof connexio->Contrasenya);
            MostraErrorMissatge(msg_general::Contrasenya_desada_s_no_valida, fitxer);
        }
    }
    // Trimming through the pointer does not change the string's size, so the wipe covers
    // everything that was read.
    EsborraSecret(lletres.data(), lletres.size());

    // Only an explicit choice keeps the password in the file; a missing key does not.
    char desar[16];
    LlegeixText("DesarContrasenya", desar, sizeof desar, fitxer);
    // Whatever text other than "0" counts as yes, and this replaces the flag set above.
    if (*desar) connexio->DesarContrasenya = strcmp(desar, "0") == 0 ? 0 : 1;
    else connexio->DesarContrasenya = 0;

    LlegeixText("Database", connexio->Database, sizeof connexio->Database, fitxer);
    return 1;
}

namespace
{
// The keys of the connection into the cached file. False after the message of the failure.
bool EscriuClausSDS(const char *fitxer, const CONNEXIO_SDE *connexio)
{
    if (!EscriuVersSubVersVariant(fitxer, SECCIO_SDS, "", &VERSIO_SDS)) return false;
    if (!EscriuCadenaINI(SECCIO_SDS, "Servidor", connexio->Servidor, fitxer) ||
        !EscriuCadenaINI(SECCIO_SDS, "Instancia", connexio->Instancia, fitxer) ||
        !EscriuCadenaINI(SECCIO_SDS, "Usuari", connexio->Usuari, fitxer))
        return false;
    // The password is never stored: the user name that would mask it is in the same file.
    if (ExisteixClauINI(SECCIO_SDS, "Contrasenya", fitxer) &&
        !EscriuCadenaINI(SECCIO_SDS, "Contrasenya", nullptr, fitxer))
        return false;
    if (!EscriuCadenaINI(SECCIO_SDS, "DesarContrasenya", "0", fitxer) ||
        !EscriuCadenaINI(SECCIO_SDS, "Database", connexio->Database, fitxer))
        return false;
    char clau[32];
    // Keys count from 1: Capes[0] goes to "Layer1" and "Tipus1". A null name is written as empty
    // text so that the numbering has no gap.
    for (int32_t i = 0; connexio->Capes && i < connexio->NCapes; i++)
    {
        snprintf(clau, sizeof clau, "Layer%i", static_cast<int>(i + 1));
        if (!EscriuCadenaINI(SECCIO_SDS, clau, connexio->Capes[i].NomCapa ? connexio->Capes[i].NomCapa : "",
                             fitxer))
            return false;
        snprintf(clau, sizeof clau, "Tipus%i", static_cast<int>(i + 1));
        if (EscriuLongINI(fitxer, SECCIO_SDS, clau, connexio->Capes[i].Tipus, 0, ESCRIU_INI_SILENCIOS) != 0)
            return false;
    }
    // Entries of an earlier, longer list would come back as layers of this one.
    const unsigned seguent = static_cast<unsigned>(connexio->Capes ? connexio->NCapes : 0) + 1;
    // With 3 layers now and 5 before, `seguent` is 4 and entries 4 and 5 are erased from both key
    // families. With no list `seguent` is 1, so all the old entries go.
    const int antigues = ComptaClausNumeradesINI(SECCIO_SDS, "Layer", fitxer, 1);
    return antigues < static_cast<int>(seguent) ||
           (EsborraClausNumeradesINI(SECCIO_SDS, "Layer", fitxer, seguent, static_cast<unsigned>(antigues)) ==
                0 &&
            EsborraClausNumeradesINI(SECCIO_SDS, "Tipus", fitxer, seguent, static_cast<unsigned>(antigues)) ==
                0);
}
} // namespace

int DesaFitxerSDS(const char *fitxer, CONNEXIO_SDE *connexio, bool pregunta)
{
    if (!fitxer || !*fitxer || !connexio) return 0;
    if (pregunta && !ComprovaSobreescripturaFitxer(fitxer, 1)) return 0;
    // A value the file cannot hold (a server's name with a line break) leaves the file as it was.
    if (!EscriuClausSDS(fitxer, connexio))
    {
        OblidaFitxerINI(fitxer);
        return 0;
    }
    // Up to here the changes are only in the cache; the owner-only permission is set afterwards,
    // once the file has been written.
    if (DesaEscripturesIOblidaFitxerINI(fitxer) != 0) return 0;
    KxFitxerNomesPropietari(fitxer);
    return 1;
}

int LlegeixCapesFitxerSDS(CONNEXIO_SDE *connexio)
{
    if (!connexio) return 1;
    // The old list goes first, so a failure further on never leaves the layers of another file in
    // the record.
    AlliberaLlistaCapesSDE(connexio);
    const char *fitxer = connexio->NomFitxerSDS;
    const int n = ComptaClausNumeradesINI(SECCIO_SDS, "Layer", fitxer, 1);
    // A file without layers is a valid one: the result is success with an empty list.
    if (n <= 0) return 0;
    if (CreaLlistaCapesSDE(connexio, n) != 0) return 1;
    char clau[32];
    for (int i = 0; i < n; i++)
    {
        snprintf(clau, sizeof clau, "Layer%i", i + 1);
        LlegeixText(clau, connexio->Capes[i].NomCapa, MIDA_NOM_CAPA_LLISTA_SDE, fitxer);
        snprintf(clau, sizeof clau, "Tipus%i", i + 1);
        // The value is held to the range 0 to 4, so the narrowing cast loses nothing.
        connexio->Capes[i].Tipus = static_cast<uint8_t>(LlegeixLongRangINI(fitxer, SECCIO_SDS, clau, 0, 4, 0));
    }
    return 0;
}
