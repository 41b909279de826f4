#include "kxz/engine.h"

#include "general/message_boxes.h"
#include "general/messages.h"
#include "messages/general.h"

#include <algorithm>
#include <cstring>

MOTOR_KXZ g_MotorKXZ;
uint32_t CRCOperacio = 0;

namespace
{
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
    m.pos_entrada = m.n_entrada = m.pos_sortida = 0;
    m.llegits = m.escrits = 0;
}

bool EscriuBufferMotorKXZ(const uint8_t *bytes, uint32_t n)
{
    MOTOR_KXZ &m = g_MotorKXZ;
    if (m.error_escriptura) return false;
    while (n > 0)
    {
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
    while (m.escrits < longitud)
    {
        uint32_t demanat = std::min(longitud - m.escrits, MIDA_BUFFER_ENTRADA_KXZ);
        size_t llegit = fread(m.entrada, 1, demanat, entrada);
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
    CRCOperacio = m.registre_crc ^ 0xFFFFFFFFu;
    return resultat < 0 ? -1 : static_cast<int64_t>(m.escrits);
}

uint32_t CalculaCRCFitxer(FILE *entrada, uint32_t longitud, void *dades, FUNCIO_PROGRES_KXZ progres)
{
    MOTOR_KXZ &m = g_MotorKXZ;
    ComencaOperacioMotorKXZ(entrada, nullptr, longitud, dades, progres);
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
    ComencaOperacioMotorKXZ(nullptr, nullptr, 0, nullptr, nullptr);
    CRCOperacio = 0;
}
