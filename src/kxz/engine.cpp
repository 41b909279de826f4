/*
 * Runs the plain copy and the checksum of package members over one shared state, g_MotorKXZ, and
 * keeps the bytes read ahead of one member for the next. An operation begins with
 * ComencaOperacioMotorKXZ, which clears counters, error flags and the CRC register.
 * PosicionaEntradaMotorKXZ goes just before it, as the permission to reuse kept bytes lasts for
 * one start only. Nothing here is locked, so operations must not overlap.
 */
#include "kxz/engine.h"

#include "kxz/binary_io.h"

#include "general/message_boxes.h"
#include "general/messages.h"
#include "messages/general.h"

#include <algorithm>
#include <cstring>

MOTOR_KXZ g_MotorKXZ;
uint32_t CRCOperacio = 0;

namespace
{
// Stands in for a null callback, so the loops can report progress without testing for one.
int ProgresBuit(const char *, uint32_t, uint32_t, void *) { return 0; }
} // namespace

void ComencaOperacioMotorKXZ(FILE *entrada, FILE *sortida, uint32_t total, void *dades,
                             FUNCIO_PROGRES_KXZ progres)
{
    MOTOR_KXZ &m = g_MotorKXZ;
    m.avisa_error_escriptura = true;
    m.error_escriptura = false;
    m.fitxer_entrada = entrada;
    m.fitxer_sortida = sortida;
    m.total = total;
    m.dades = dades;
    m.progres = progres ? progres : ProgresBuit;
    ActualitzaCRC32(nullptr, 0);
    // Bytes kept by PosicionaEntradaMotorKXZ serve this operation alone.
    const bool conserva = m.entrada_conservada && entrada && entrada == m.fitxer_anticipat;
    m.entrada_conservada = false;
    if (!conserva)
    {
        m.fitxer_anticipat = nullptr;
        m.pos_entrada = m.n_entrada = 0;
    }
    m.pos_sortida = 0;
    m.llegits = m.escrits = 0;
}

bool PosicionaEntradaMotorKXZ(FILE *entrada, uint64_t offset)
{
    MOTOR_KXZ &m = g_MotorKXZ;
    m.entrada_conservada = false;
    if (entrada && entrada == m.fitxer_anticipat && m.fi_anticipat >= m.n_entrada)
    {
        // The buffer ends at fi_anticipat: with 5000 there and n_entrada 2000 it covers offsets
        // 3000 to 5000, so offset 4200 gives pos_entrada 1200. Offset 5000 is accepted too: no
        // kept bytes remain and reading goes on from the stream.
        const uint64_t inici = static_cast<uint64_t>(m.fi_anticipat) - m.n_entrada;
        if (offset >= inici && offset <= static_cast<uint64_t>(m.fi_anticipat) &&
            kxz::Posicio(entrada) == m.fi_anticipat)
        {
            m.pos_entrada = static_cast<uint32_t>(offset - inici);
            m.entrada_conservada = true;
            return true;
        }
    }
    // The kept bytes must be dropped before seeking, or the next operation would take them for
    // data at the new offset.
    OblidaEntradaMotorKXZ();
    return kxz::PosicionaLectura(entrada, offset);
}

void OblidaEntradaMotorKXZ()
{
    MOTOR_KXZ &m = g_MotorKXZ;
    m.fitxer_anticipat = nullptr;
    m.entrada_conservada = false;
    m.pos_entrada = m.n_entrada = 0;
}

bool EscriuBufferMotorKXZ(const uint8_t *bytes, uint32_t n)
{
    MOTOR_KXZ &m = g_MotorKXZ;
    if (m.error_escriptura) return false;
    while (n > 0)
    {
        // A short write is not yet a failure: the loop goes on with the rest, and only a write of
        // zero bytes ends it.
        size_t fet = fwrite(bytes, 1, n, m.fitxer_sortida);
        if (fet == 0)
        {
            // Retrying a write that writes nothing would never end: the operation fails.
            if (m.avisa_error_escriptura)
            {
                MostraErrorMissatge(msg_general::Error_escriptura_compressio);
                m.avisa_error_escriptura = false;
            }
            m.error_escriptura = true;
            return false;
        }
        bytes += fet;
        n -= static_cast<uint32_t>(fet);
    }
    return true;
}

int64_t CopiaMembreAmbCRC(FILE *entrada, FILE *sortida, uint32_t longitud, void *dades,
                          FUNCIO_PROGRES_KXZ progres)
{
    MOTOR_KXZ &m = g_MotorKXZ;
    ComencaOperacioMotorKXZ(entrada, sortida, longitud, dades, progres);
    int64_t resultat = 0;
    // What the decompressor read ahead of this member comes first, in the same pieces as read.
    uint32_t anticipats = m.n_entrada - m.pos_entrada;
    // Moved to the front so that fread can fill the space after them; the two ranges may overlap,
    // hence memmove.
    if (anticipats) memmove(m.entrada, m.entrada + m.pos_entrada, anticipats);
    FILE *const anticipat = m.fitxer_anticipat;
    // Cleared while the loop overwrites the buffer, so a copy that fails or ends short leaves no
    // stale bytes marked as usable.
    m.fitxer_anticipat = nullptr;
    m.pos_entrada = m.n_entrada = 0;
    uint32_t ja = 0;
    while (m.escrits < longitud)
    {
        uint32_t demanat = std::min(longitud - m.escrits, MIDA_BUFFER_ENTRADA_KXZ);
        // With 100 bytes kept and a member of 40, ja is 40, fread is not called and 60 stay over;
        // pos_entrada then becomes 40 and n_entrada 100. Bytes can stay over only when the first
        // round covers the whole member, so the buffer still holds them.
        ja = std::min(anticipats, demanat);
        anticipats -= ja;
        size_t llegit = ja + (ja < demanat ? fread(m.entrada + ja, 1, demanat - ja, entrada) : 0);
        if (llegit == 0)
        {
            if (ferror(entrada)) resultat = -1;
            break;
        }
        ActualitzaCRC32(m.entrada, static_cast<uint32_t>(llegit));
        if (!EscriuBufferMotorKXZ(m.entrada, static_cast<uint32_t>(llegit)))
        {
            resultat = -1;
            break;
        }
        m.escrits += static_cast<uint32_t>(llegit);
        m.progres(nullptr, m.escrits, longitud, dades);
    }
    // Bytes kept beyond a member that they held whole stay for the next one: the stream was not
    // read.
    if (anticipats && resultat == 0 && m.escrits == longitud)
    {
        m.fitxer_anticipat = anticipat;
        m.pos_entrada = ja;
        m.n_entrada = ja + anticipats;
    }
    CRCOperacio = m.registre_crc ^ 0xFFFFFFFFu;
    return resultat < 0 ? -1 : static_cast<int64_t>(m.escrits);
}

uint32_t CalculaCRCFitxer(FILE *entrada, uint32_t longitud, void *dades, FUNCIO_PROGRES_KXZ progres)
{
    MOTOR_KXZ &m = g_MotorKXZ;
    ComencaOperacioMotorKXZ(entrada, nullptr, longitud, dades, progres);
    // Counts in llegits, not escrits, as there is no output; a stream that ends early gives the
    // CRC of what was there.
    while (m.llegits < longitud)
    {
        uint32_t demanat = std::min(longitud - m.llegits, MIDA_BUFFER_ENTRADA_KXZ);
        size_t llegit = fread(m.entrada, 1, demanat, entrada);
        if (llegit == 0)
        {
            if (ferror(entrada)) return 0;
            break;
        }
        ActualitzaCRC32(m.entrada, static_cast<uint32_t>(llegit));
        m.llegits += static_cast<uint32_t>(llegit);
        m.progres(nullptr, m.llegits, longitud, dades);
    }
    return m.registre_crc ^ 0xFFFFFFFFu;
}

int IniciaCompressor() { return 0; }

void FinalitzaCompressor() {}

void ReiniciaMotorKXZ()
{
    // A null input never matches the kept stream, so this also drops bytes read ahead; CRCOperacio
    // is cleared apart because starting an operation does not assign it.
    ComencaOperacioMotorKXZ(nullptr, nullptr, 0, nullptr, nullptr);
    CRCOperacio = 0;
}
