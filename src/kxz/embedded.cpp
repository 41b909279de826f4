/*
 * Holds a package image in memory as a name and ten counted pieces, writes those pieces out as one
 * file, and builds such an image from a package on disk. Trossos is the only reader of the layout,
 * used both when an image is recorded and again when it is written out. An image has to be
 * recorded before its name or contents can be had; the record is process-wide and taken without
 * locks.
 */
#include "kxz/embedded.h"

#include "kxz/binary_io.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace kxz;

namespace
{
// Null means that no image is recorded; the size and the name count only while this is set.
const uint8_t *g_imatge = nullptr;
size_t g_mida = 0;
// One byte longer than the field, since a name of 16 characters fills it with no terminating zero.
char g_nom[MIDA_NOM_ARXIU_INCRUSTAT + 1];

uint32_t U32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Start and length of each piece; false when the image does not follow the layout.
bool Trossos(const uint8_t *imatge, size_t mida, const uint8_t *inici[], uint32_t longitud[])
{
    size_t p = MIDA_NOM_ARXIU_INCRUSTAT;
    for (int i = 0; i < N_TROSSOS_ARXIU_INCRUSTAT; ++i)
    {
        if (p + 4 > mida) return false;
        longitud[i] = U32(imatge + p);
        p += 4;
        // Compared by subtraction because p never exceeds mida here, whereas adding a huge count
        // to p could wrap where size_t has 32 bits.
        if (longitud[i] > mida - p) return false;
        inici[i] = imatge + p;
        p += longitud[i];
    }
    // Bytes left over after the tenth piece make the image invalid too.
    return p == mida;
}
} // namespace

int EstableixArxiuIncrustat(const void *imatge, size_t mida)
{
    const uint8_t *inici[N_TROSSOS_ARXIU_INCRUSTAT];
    uint32_t longitud[N_TROSSOS_ARXIU_INCRUSTAT];
    // The check comes before any assignment, so a rejected image leaves the earlier record in
    // place.
    if (!imatge || !Trossos(static_cast<const uint8_t *>(imatge), mida, inici, longitud)) return 1;
    g_imatge = static_cast<const uint8_t *>(imatge);
    g_mida = mida;
    memcpy(g_nom, g_imatge, MIDA_NOM_ARXIU_INCRUSTAT);
    g_nom[MIDA_NOM_ARXIU_INCRUSTAT] = '\0';
    return 0;
}

const char *DonaNomArxiuIncrustat() { return g_imatge ? g_nom : nullptr; }

int EscriuArxiuIncrustat(const char *nom_fitxer)
{
    const uint8_t *inici[N_TROSSOS_ARXIU_INCRUSTAT];
    uint32_t longitud[N_TROSSOS_ARXIU_INCRUSTAT] = {0};
    const bool hi_ha = g_imatge && Trossos(g_imatge, g_mida, inici, longitud);
    FILE *f = ObreFitxer(nom_fitxer, "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_fitxer);
        return 1;
    }
    for (int i = 0; i < N_TROSSOS_ARXIU_INCRUSTAT; ++i)
    {
        // Without an image nothing can be written whole.
        if (!hi_ha || !EscriuBytes(f, inici[i], longitud[i]))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_fitxer);
            fclose(f);
            return 1;
        }
    }
    // Buffered bytes may reach the disk only on closing, so a full disk can first show here.
    if (fclose(f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_fitxer);
        return 1;
    }
    return 0;
}

int EscriuImatgeArxiuIncrustat(const char *paquet, const char *nom_arxiu, const char *imatge)
{
    FILE *f = ObreFitxer(paquet, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, paquet);
        return 1;
    }
    std::vector<uint8_t> dades;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) dades.insert(dades.end(), buf, buf + n);
    const bool error = ferror(f) != 0;
    fclose(f);
    if (error || dades.size() > 0xFFFFFFFFu)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, paquet);
        return 1;
    }
    FILE *g = ObreFitxer(imatge, "wb");
    if (!g)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, imatge);
        return 1;
    }
    char nom[MIDA_NOM_ARXIU_INCRUSTAT] = {0};
    if (nom_arxiu) memcpy(nom, nom_arxiu, std::min(strlen(nom_arxiu), sizeof nom));
    bool ok = EscriuBytes(g, nom, MIDA_NOM_ARXIU_INCRUSTAT);
    const size_t tros = dades.size() / N_TROSSOS_ARXIU_INCRUSTAT;
    for (int i = 0; ok && i < N_TROSSOS_ARXIU_INCRUSTAT; ++i)
    {
        // The last piece takes the remainder: 25 bytes give nine pieces of 2 and a last one of 7;
        // under 10 bytes, the first nine are empty.
        const size_t mida = i + 1 < N_TROSSOS_ARXIU_INCRUSTAT ? tros : dades.size() - tros * i;
        ok = EscriuU32(g, static_cast<uint32_t>(mida)) && EscriuBytes(g, dades.data() + tros * i, mida);
    }
    if (fclose(g) != 0) ok = false;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, imatge);
        return 1;
    }
    return 0;
}

void ReiniciaArxiuIncrustat()
{
    g_imatge = nullptr;
    g_mida = 0;
    g_nom[0] = '\0';
}
