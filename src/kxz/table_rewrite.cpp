/*
 * Copies a table record by record, passing its character values through the callback. The source
 * is only read, while the copy starts with no records and the same layout, and its fields can grow
 * as the work goes on. A field too narrow for a new reference is widened in the file at once,
 * including the records already written, after which offsets and record length must be read again
 * from the copy. The final record count and header are written at the end.
 */
#include "kxz/table_rewrite.h"

#include "kxz/references.h"

#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_structure.h"
#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Owns both tables and closes them on every return from CopiaTaulaReescrita. It must not be
// copied, or they would be released twice.
struct COPIA_TAULA
{
    BASE_DADES_XP *font = nullptr;
    BASE_DADES_XP *desti = nullptr;
    ~COPIA_TAULA()
    {
        TancaIAlliberaBDXP(font, nullptr, 0);
        TancaIAlliberaBDXP(desti, nullptr, 0);
    }
};

bool EscriuRegistre(BASE_DADES_XP *bd, uint32_t k, const std::vector<char> &registre)
{
    // The 64-bit product matters in big tables: record 5,000,000 at 1,000 bytes lies 5,000,000,000
    // bytes in, past the 32-bit range. The record length is read on each call because widening
    // changes it.
    return PosicionaFitxerBDXP(bd,
                               bd->OffsetPrimerRegistre + static_cast<uint64_t>(k) * bd->BytesPerRegistre) &&
           EscriuFitxerBDXP(bd, registre.data(), bd->BytesPerRegistre);
}

// Field `f` of the copy made `amplada` wide while record k is being built: what the record holds
// so far is written as record k, the table is told it has k + 1 records, the field is widened
// throughout the file, and the record buffer takes the new layout with what it held before the
// field. False after a message.
bool EixamplaCamp(BASE_DADES_XP *bd, uint32_t f, uint32_t amplada, uint32_t k, std::vector<char> &registre)
{
    // The offset stays valid after widening, since only the fields behind this one move.
    const uint32_t inici = bd->Camp[f].BytesAcumulats;
    // This field and those after it are written blank for now; the caller fills them and writes
    // record k again.
    std::fill(registre.begin() + inici, registre.end(), ' ');
    bd->nregistres = k + 1;
    if (!EscriuRegistre(bd, k, registre) || !EscriuNRegistresDBF(bd))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    if (CanviaMidaCampDBF(bd, f, amplada, 0, 0, MIDA_CAMP_MANTE_DIGITS) != 0) return false;
    // BytesPerRegistre is now the new length. Widening a field at offset 11 from 20 to 35 keeps
    // the first 11 bytes and moves the next field from 31 to 46.
    std::vector<char> nou(bd->BytesPerRegistre, ' ');
    std::copy(registre.begin(), registre.begin() + inici, nou.begin());
    registre.swap(nou);
    return true;
}
} // namespace

int CopiaTaulaReescrita(const char *desti, const char *font, const char *document,
                        const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                        void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu,
                        FUNCIO_REUBICA_REFERENCIA reubica)
{
    COPIA_TAULA c;
    c.font = ObreDBF(font, OBRE_DBF_SENSE_REL);
    if (!c.font) return 1;
    CopiaCadenaLimitada(c.font->ModeLectura, "rb", sizeof c.font->ModeLectura);
    if (ObreFitxerBDXP(c.font, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return 1;
    BASE_DADES_XP *f = c.font;
    c.desti = CopiaDisposicioBDXP(f, 1, 0);
    if (!c.desti) return 1;
    BASE_DADES_XP *d = c.desti;
    d->transaction_flag = f->transaction_flag;
    d->encryption_flag = f->encryption_flag;
    memcpy(d->dbf_on_a_LAN, f->dbf_on_a_LAN, sizeof d->dbf_on_a_LAN);
    d->MDX_flag = f->MDX_flag;
    d->nregistres = 0;
    CopiaCadenaLimitada(d->ModeLectura, "wb", sizeof d->ModeLectura);
    if (CreaNouFitxerDBF(d, desti, 0) != 1) return 1;
    // "wb" was needed to create the file; from here the copy must also be readable, as widening
    // works on records already written.
    CopiaCadenaLimitada(d->ModeLectura, "r+b", sizeof d->ModeLectura);
    if (ObreFitxerBDXPInteractiu(d, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
        return 1;
    }

    const int pagina_font = DonaPaginaCodisBDXP(f);
    const int pagina_desti = DonaPaginaCodisBDXP(d);
    // Room for the widest field, and at least for a path, with one more byte for the terminator
    // added below.
    uint32_t mes_ample = MIDA_CAMI;
    for (uint32_t i = 0; i < f->ncamps; ++i)
        mes_ample = std::max(mes_ample, f->Camp[i].BytesPerCamp);
    std::vector<char> llegit(f->BytesPerRegistre);
    std::vector<char> valor(static_cast<size_t>(mes_ample) + 1);
    std::vector<char> registre(d->BytesPerRegistre, ' ');
    char sortida[MIDA_REFERENCIA_KXZ];
    const uint32_t n = f->nregistres;
    for (uint32_t k = 0; k < n; ++k)
    {
        if (!LlegeixAPosicioBDXP(f, f->OffsetPrimerRegistre + static_cast<uint64_t>(k) * f->BytesPerRegistre,
                                 llegit.data(), llegit.size()))
        {
            MostraErrorMissatge(msg_general::FormatIncorrecte_s, font);
            return 1;
        }
        std::fill(registre.begin(), registre.end(), ' ');
        // A deleted record stays deleted in the copy.
        if (!llegit.empty()) registre[0] = llegit[0];
        for (uint32_t i = 0; i < f->ncamps; ++i)
        {
            const CAMP_BD_XP &cf = f->Camp[i];
            const char *bytes = llegit.data() + cf.BytesAcumulats;
            // Other types are copied byte for byte. The target offset comes from the copy, because
            // a widened field before this one may have moved it.
            if (cf.TipusCamp != 'C')
            {
                std::copy(bytes, bytes + cf.BytesPerCamp, registre.begin() + d->Camp[i].BytesAcumulats);
                continue;
            }
            // Field values carry no terminator in the record, so one is added before the text
            // functions are used.
            memcpy(valor.data(), bytes, cf.BytesPerCamp);
            valor[cf.BytesPerCamp] = '\0';
            NetejaValorReferencia(valor.data());
            ConverteixValorDBFAIntern(valor.data(), strlen(valor.data()), pagina_font);
            int canvi = 0;
            // A longer value cannot fit the reference buffer, so it skips the callback and is
            // copied as it stands.
            if (strlen(valor.data()) < MIDA_REFERENCIA_KXZ)
            {
                CopiaCadenaLimitada(sortida, valor.data(), sizeof sortida);
                canvi = reubica(sortida, valor.data(), document, carpeta_o_taula, variables,
                                argument_interactiu, interactiu);
            }
            std::string nou;
            if (canvi)
            {
                nou = sortida;
                // Converted to the copy's code page before the width is compared, since the field
                // holds the converted bytes.
                ConverteixValorInternADBF(nou.data(), nou.size(), pagina_desti);
                // A 35-byte reference for a 20-byte field widens it to 35; fields never shrink.
                if (nou.size() > d->Camp[i].BytesPerCamp &&
                    !EixamplaCamp(d, i, static_cast<uint32_t>(nou.size()), k, registre))
                    return 1;
            }
            else
                nou.assign(bytes, cf.BytesPerCamp);
            // Fetched only now, because EixamplaCamp may have changed the layout. A shorter value
            // is padded by the blanks the record was filled with.
            const CAMP_BD_XP &cd = d->Camp[i];
            std::copy(nou.begin(), nou.begin() + std::min<size_t>(nou.size(), cd.BytesPerCamp),
                      registre.begin() + cd.BytesAcumulats);
        }
        if (!EscriuRegistre(d, k, registre))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
    }
    // EixamplaCamp may have left a partial count here, so the full one is set before the header is
    // updated.
    d->nregistres = n;
    if (EscriuCapcaleraDBF(d, CAPCALERA_DBF_ACTUALITZA, 0) != 1) return 1;
    // The records written are only sure once the table closes well.
    return TancaTaulaEscritaBDXP(d) == 1 ? 0 : 1;
}
