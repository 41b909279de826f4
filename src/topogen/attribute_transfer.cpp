// Index: slot arrays and the small record pieces; the tables of a run (opening, indexes, result
// file, proximity fields); the relation-list variant; the K-nearest variant with its fold; the
// result's metadata; TransfereixAtributs.
#include "topogen/attribute_transfer.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_structure.h"
#include "docrel/process_registration.h"
#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "general/value_measures.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_versions.h"
#include "rel/metadata_writer.h"
#include "rel/rel_names.h"
#include "rel/rel_table_open.h"
#include "topogen/labelling_report.h"
#include "topogen/record_combination.h"
#include "topogen/result_table.h"
#include "vector/layer_tables.h"
#include "win32/codepages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "topogen/attribute_transfer.cpp";
const uint64_t MAX_BYTES_SORTIDA = 50000000;
const uint32_t MARGE_SLOT_DONANT = 25;
const int32_t MAX_BYTES_DONANT_EN_MEMORIA = 256 * 1024 * 1024;
const size_t MIDA_BLOC_SORTIDA = 1 << 20;
int32_t g_MaxBytesDonantEnMemoria = MAX_BYTES_DONANT_EN_MEMORIA;

bool EsExt(const char *ext, const char *quina)
{
    return ext && KxIgualsSenseCas1252(ext, quina);
}

std::string Text(const char *t)
{
    return t ? t : "";
}

// How one result field takes its value from a source record: bytes straight where the two fields
// agree, parsed and formatted again only where they differ. Each road gives the bytes
// CopiaValorEntreRegistres gives.
enum class MODE_COPIA : uint8_t
{
    BYTES,      // the source bytes, cut or completed with blanks
    TEXT,       // a text into a text: the same, blanks from a zero byte on
    NUMERO,     // into a number: straight when the stored number is already as it would be written
    CONVERTEIX, // anything else: through CopiaValorEntreRegistres
};

struct PAS_COPIA
{
    MODE_COPIA mode;
    uint32_t desti, font, wd, ws, decimals;
    const CAMP_BD_XP *cd, *cf;
};

struct PLA_COPIA
{
    std::vector<PAS_COPIA> passos;
    uint32_t L = 0;
    int pagina = 0;
    bool oem = false;
};

void PreparaPla(PLA_COPIA *p, const BASE_DADES_XP *resultat, const CORRESPONDENCIA_CAMPS *corresp,
                const BASE_DADES_XP *font, int costat)
{
    p->passos.clear();
    p->L = resultat->BytesPerRegistre;
    p->pagina = DonaPaginaCodisDBF(font->JocCaracters, DonaPaginaCodisDBFPerDefecte());
    p->oem = p->pagina == PAGINA_CODIS_OEM;
    for (uint32_t i = 0; i < resultat->ncamps; i++)
    {
        int32_t c = costat == 0 ? corresp[i].CampDonant : corresp[i].CampReceptor;
        if (c < 0 || static_cast<uint32_t>(c) >= font->ncamps) continue;
        const CAMP_BD_XP *cd = &resultat->Camp[i], *cf = &font->Camp[c];
        MODE_COPIA m;
        if (cd->TipusCamp == 'N')
            m = MODE_COPIA::NUMERO;
        else if (cd->TipusCamp == 'C' && cf->TipusCamp == 'N')
            m = MODE_COPIA::CONVERTEIX;
        else if (cd->TipusCamp == 'C' && cf->TipusCamp == 'C')
            m = MODE_COPIA::TEXT;
        else
            m = MODE_COPIA::BYTES;
        p->passos.push_back({m, cd->BytesAcumulats, cf->BytesAcumulats, cd->BytesPerCamp, cf->BytesPerCamp,
                             cd->decimals, cd, cf});
    }
}

// The length of the number `v` (w bytes) once its leading blanks are passed over, when it is
// stored as "%*.*f" with `decimals` would write it again: an optional minus, an integer part
// without leading zeros, exactly `decimals` decimals and at most 15 digits, which a double
// carries unchanged. 0 when it is not so (the general road decides).
uint32_t LongitudNumeroCanonic(const char *v, uint32_t w, uint32_t decimals, uint32_t *inici)
{
    uint32_t i = 0;
    while (i < w && v[i] == ' ')
        i++;
    *inici = i;
    uint32_t k = i, digits = 0;
    if (k < w && v[k] == '-') k++;
    const uint32_t enter = k;
    while (k < w && v[k] >= '0' && v[k] <= '9')
        k++;
    if (k == enter || (v[enter] == '0' && k - enter > 1)) return 0;
    digits = k - enter;
    if (decimals > 0)
    {
        if (k >= w || v[k] != '.') return 0;
        k++;
        const uint32_t d = k;
        while (k < w && v[k] >= '0' && v[k] <= '9')
            k++;
        if (k - d != decimals) return 0;
        digits += decimals;
    }
    if (k != w || digits > 15) return 0;
    return w - i;
}

// One raw record of the source (terminated at its length + 1, converted in place from the table's
// code page) laid out in a slot of the result.
void OmpleSlot(char *s, char *cru, uint32_t mida, const PLA_COPIA &p)
{
    if (p.oem)
    {
        const char fi = cru[mida];
        cru[mida] = '\0';
        ConverteixOEMaANSISiCal(cru, p.pagina);
        cru[mida] = fi;
    }
    memset(s, ' ', p.L);
    for (const PAS_COPIA &c : p.passos)
    {
        const char *f = cru + c.font;
        char *t = s + c.desti;
        uint32_t n = std::min(c.ws, c.wd);
        switch (c.mode)
        {
        case MODE_COPIA::TEXT:
            if (const void *zero = memchr(f, 0, n))
                n = static_cast<uint32_t>(static_cast<const char *>(zero) - f);
            [[fallthrough]];
        case MODE_COPIA::BYTES:
            memcpy(t, f, n); // the rest of the field is already blank
            break;
        case MODE_COPIA::NUMERO:
        {
            uint32_t inici = 0, l = LongitudNumeroCanonic(f, c.ws, c.decimals, &inici);
            if (inici == c.ws) break; // blank
            if (l > 0 && l <= c.wd)
            {
                memcpy(t + (c.wd - l), f + inici, l);
                break;
            }
            CopiaValorEntreRegistres(s, c.cd, cru, c.cf);
            break;
        }
        case MODE_COPIA::CONVERTEIX:
            CopiaValorEntreRegistres(s, c.cd, cru, c.cf);
            break;
        }
    }
    s[0] = ' ';
}

// A table file read whole (left uninitialised until read).
class BLOC_TAULA
{
  public:
    const char *data() const { return p_.get(); }
    uint64_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    void clear()
    {
        p_.reset();
        n_ = 0;
    }
    // The whole stream, when it is no larger than `limit` bytes and memory allows; false otherwise
    // (the caller then reads by seeks).
    bool Llegeix(FILE *f, int32_t limit)
    {
        clear();
        const int32_t mida = DonaMidaFitxerObert(f);
        if (mida <= 0 || mida > limit) return false;
        p_.reset(new (std::nothrow) char[static_cast<size_t>(mida)]);
        if (!p_ || fseek(f, 0, SEEK_SET) != 0 ||
            fread(p_.get(), 1, static_cast<size_t>(mida), f) != static_cast<size_t>(mida))
        {
            p_.reset();
            return false;
        }
        n_ = static_cast<uint64_t>(mida);
        return true;
    }

  private:
    std::unique_ptr<char[]> p_;
    uint64_t n_ = 0;
};

// Everything a run opens or allocates, released on every way out.
struct EXECUCIO
{
    TRANSFERENCIA_ATRIBUTS *t = nullptr;
    TAULA_BD donant{}, receptor{}, resultat{};
    CORRESPONDENCIA_CAMPS *cc = nullptr;
    FILE *fd = nullptr, *fr = nullptr;
    INDEX_REGISTRES_ELEMENT *idx_d = nullptr, *idx_r = nullptr;
    char **slots_d = nullptr, **slots_k = nullptr, **slots_r = nullptr, **slots_o = nullptr;
    std::vector<uint8_t> marques;
    std::vector<char> cru;
    BLOC_TAULA dades_donant, dades_receptor;     // the table files, when they are read whole
    uint64_t cursor_r = 0;                       // the next receptor record in dades_receptor
    std::vector<char> sortida;                   // result records not yet written
    uint32_t anticipades = 0;                    // relations whose donors were brought ahead
    volatile unsigned char suma_anticipades = 0; // keeps the reads that bring them
    PLA_COPIA pla_d, pla_r;
    REPORTATGE_ETIQUETATGE rep{};
    bool rep_obert = false, resultat_obert = false;
    BASE_DADES_XP *res = nullptr, *bd_d = nullptr, *bd_r = nullptr;
    uint32_t L = 0, S = 0, D = 1, R = 1, Rr = 1, C = 1, W = 0;
    std::string taula_d, taula_r, nom_resultat;

    ~EXECUCIO()
    {
        if (fd) fclose(fd);
        if (fr) fclose(fr);
        if (resultat_obert) TancaFitxerBDXP(res, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        if (rep_obert) TancaReportatgeEtiquetatge(&rep);
        free(idx_d);
        free(idx_r);
        AlliberaMatriuRegistres(slots_d);
        AlliberaMatriuRegistres(slots_k);
        AlliberaMatriuRegistres(slots_r);
        AlliberaMatriuRegistres(slots_o);
        free(cc);
        AlliberaTaulaBD(&resultat);
        AlliberaTaulaBD(&donant);
        AlliberaTaulaBD(&receptor);
    }
};

// A layer's table through its ".rel": a DBF table with an identifier field.
int ObreTaulaCapa(TAULA_BD *taula, const char *nom, const char *ext)
{
    std::string rel = Text(nom) + DonaSufixRelDeExtensio(ext);
    if (ObreTaulaDeREL(rel.c_str(), taula, nullptr, 0) < 0) return 1;
    if (taula->tipus != TAULA_BD_DBF || !taula->taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(taula->taula);
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    return 0;
}

// PROXATT (with the donor's units) and, under node creation, PROXORIG after the result fields.
int AfegeixCampsProximitat(EXECUCIO *x)
{
    TRANSFERENCIA_ATRIBUTS *t = x->t;
    const uint32_t n = x->res->ncamps, nous = t->CreacioNodes ? 2 : 1;
    if (!CanviaNCampsBDXP(x->res, n + nous))
    {
        MostraSenseMemoria();
        return 1;
    }
    CAMP_BD_XP *c = &x->res->Camp[n];
    AssignaCampBDXP(c, "PROXATT", DonaTextMissatge(msg_general::T_Distancia_objecte_donant).c_str(), 'N', 20,
                    3, 1);
    FesUnicNomCamp(c, x->res, 0, 0);
    x->cc[n] = {-1, -1, 0};
    METADADES_CAPA *md = nullptr;
    std::string donant = Text(t->NomDonant) + "." + t->ExtensioDonant;
    if (LlegeixMetaDades(donant.c_str(), &md, nullptr, 3) & MD_LLEGIDA_NO_USABLE)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    if (!EsCadenaEnBlanc(md->SistRefHoritzontal.unitats))
    {
        snprintf(c->unitats, sizeof c->unitats, "%s", md->SistRefHoritzontal.unitats);
        c->MostrarUnitats = 1;
    }
    AlliberaMetaDades(md);
    if (t->CreacioNodes)
    {
        c = &x->res->Camp[n + 1];
        AssignaCampBDXP(c, "PROXORIG", DonaTextMissatge(msg_general::T_Origen_node).c_str(), 'C', 1, 0, 1);
        FesUnicNomCamp(c, x->res, 0, 0);
        x->cc[n + 1] = {-1, -1, 0};
    }
    PreparaEstructuraDBF(x->res);
    return 0;
}

int32_t CercaCampPerNom(const BASE_DADES_XP *bd, uint32_t des_de, const char *nom)
{
    for (uint32_t i = des_de; i < bd->ncamps; i++)
        if (KxIgualsSenseCas1252(bd->Camp[i].NomCamp, nom)) return static_cast<int32_t>(i);
    return -1;
}

// The index of a table by its identifier field (from the file read whole when it was), or by
// position for a shapefile's.
INDEX_REGISTRES_ELEMENT *IndexaTaula(FILE *f, const BLOC_TAULA &bloc, const BASE_DADES_XP *bd,
                                     uint32_t n_elements, bool per_posicio)
{
    // A table without records: every element owns none.
    if (!per_posicio && bd->nregistres > 0)
    {
        const CAMP_BD_XP &id = bd->Camp[bd->IdGrafic];
        if (!bloc.empty())
            return IndexaRegistresPerIdGraficBloc(bloc.data(), bloc.size(), n_elements, bd->nregistres,
                                                  bd->OffsetPrimerRegistre, bd->BytesPerRegistre,
                                                  id.BytesAcumulats, id.BytesPerCamp);
        return IndexaRegistresPerIdGrafic(f, n_elements, bd->nregistres, bd->OffsetPrimerRegistre,
                                          bd->BytesPerRegistre, id.BytesAcumulats, id.BytesPerCamp);
    }
    INDEX_REGISTRES_ELEMENT *idx = static_cast<INDEX_REGISTRES_ELEMENT *>(
        calloc(n_elements ? n_elements : 1, sizeof(INDEX_REGISTRES_ELEMENT)));
    if (!idx)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    for (uint32_t i = 0; i < n_elements && per_posicio; i++)
    {
        uint32_t r = i ? i - 1 : 0;
        if (r < bd->nregistres) idx[i] = {bd->OffsetPrimerRegistre + r * bd->BytesPerRegistre, 1};
    }
    return idx;
}

// The records gathered for the result file, written.
bool BuidaSortida(EXECUCIO *x)
{
    if (x->sortida.empty()) return true;
    const bool ok = fwrite(x->sortida.data(), 1, x->sortida.size(), x->res->pf) == x->sortida.size();
    x->sortida.clear();
    if (!ok)
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple,
                            (x->nom_resultat + "." + x->t->ExtensioResultat).c_str());
    return ok;
}

// The records go to the file in large pieces rather than one call per element.
bool Escriu(EXECUCIO *x, char *const *slots, uint32_t n)
{
    if (n == 0) return true;
    // The slots of one array are contiguous.
    const size_t bytes = static_cast<size_t>(x->L) * n;
    if (x->sortida.size() + bytes > MIDA_BLOC_SORTIDA && !BuidaSortida(x)) return false;
    if (bytes > MIDA_BLOC_SORTIDA)
    {
        if (fwrite(slots[0], x->L, n, x->res->pf) != n)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple,
                                (x->nom_resultat + "." + x->t->ExtensioResultat).c_str());
            return false;
        }
    }
    else
        x->sortida.insert(x->sortida.end(), slots[0], slots[0] + bytes);
    x->W += n;
    return true;
}

// n consecutive records of a stream into slots through a copy plan. 0, or 1 for a short read.
int LlegeixRegistresPla(FILE *f, char *const *slots, uint32_t n, const PLA_COPIA &p, uint32_t mida, char *cru)
{
    for (uint32_t k = 0; k < n; k++)
    {
        if (fread(cru, 1, mida, f) != mida) return 1;
        OmpleSlot(slots[k], cru, mida, p);
    }
    return 0;
}

// n records of a table read whole, from byte `offset`, into slots. False past the end.
bool LlegeixRegistresBloc(const BLOC_TAULA &dades, uint64_t offset, char *const *slots, uint32_t n,
                          const PLA_COPIA &p, uint32_t mida, char *cru)
{
    if (offset > dades.size() || static_cast<uint64_t>(n) * mida > dades.size() - offset) return false;
    for (uint32_t k = 0; k < n; k++)
    {
        const char *r = dades.data() + offset + static_cast<uint64_t>(k) * mida;
        // Only a conversion of the code page writes into the record.
        if (p.oem) memcpy(cru, r, mida);
        OmpleSlot(slots[k], p.oem ? cru : const_cast<char *>(r), mida, p);
    }
    return true;
}

// The next n receptor records, in file order, into the receptor slots. False after nothing shown.
bool LlegeixReceptor(EXECUCIO *x, uint32_t n)
{
    const uint32_t mida = x->bd_r->BytesPerRegistre;
    if (x->dades_receptor.empty())
        return LlegeixRegistresPla(x->fr, x->slots_r, n, x->pla_r, mida, x->cru.data()) == 0;
    if (!LlegeixRegistresBloc(x->dades_receptor, x->cursor_r, x->slots_r, n, x->pla_r, mida, x->cru.data()))
        return false;
    x->cursor_r += static_cast<uint64_t>(n) * mida;
    return true;
}

// One receptor record at a time, unchanged (leading and trailing records).
bool CopiaRegistresReceptor(EXECUCIO *x, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
    {
        if (!LlegeixReceptor(x, 1))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->taula_r.c_str());
            return false;
        }
        if (!Escriu(x, x->slots_r, 1)) return false;
    }
    return true;
}

// The donor records of one element into the slots from `primer` (at most `lloc` of them).
int LlegeixDonant(EXECUCIO *x, uint32_t donant, char *const *slots, uint32_t lloc, uint32_t *n)
{
    *n = 0;
    if (donant >= x->t->NDonants) return 0;
    const INDEX_REGISTRES_ELEMENT &e = x->idx_d[donant];
    uint32_t m = std::min(e.n, lloc);
    if (!m) return 0;
    const uint32_t mida = x->bd_d->BytesPerRegistre;
    if (!x->dades_donant.empty())
    {
        // Read whole: the records are taken from memory instead of a seek and a read each.
        if (static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(m) * mida > x->dades_donant.size())
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->taula_d.c_str());
            return 1;
        }
        LlegeixRegistresBloc(x->dades_donant, e.offset, slots, m, x->pla_d, mida, x->cru.data());
        *n = m;
        return 0;
    }
    if (fseek(x->fd, e.offset, SEEK_SET) != 0 ||
        LlegeixRegistresPla(x->fd, slots, m, x->pla_d, mida, x->cru.data()))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->taula_d.c_str());
        return 1;
    }
    *n = m;
    return 0;
}

// The donors of the next relations are brought into the cache in a block before they are read:
// in receptor order they are spread over the whole donor table, and independent reads of a block
// wait for memory together instead of one after another.
void Anticipa(EXECUCIO *x, uint32_t q)
{
    const uint32_t BLOC = 256;
    const TRANSFERENCIA_ATRIBUTS *t = x->t;
    if (q < x->anticipades || x->dades_donant.empty()) return;
    const uint32_t fi =
        static_cast<uint32_t>(std::min<uint64_t>(t->NRelacions, static_cast<uint64_t>(q) + BLOC));
    INDEX_REGISTRES_ELEMENT e[BLOC];
    for (uint32_t i = q; i < fi; i++)
        e[i - q] = t->Relacions[i].donant < t->NDonants ? x->idx_d[t->Relacions[i].donant]
                                                        : INDEX_REGISTRES_ELEMENT{};
    const uint64_t mida = x->bd_d->BytesPerRegistre;
    unsigned char suma = 0;
    for (uint32_t i = 0; i < fi - q; i++)
        if (e[i].n && e[i].offset + mida <= x->dades_donant.size())
            suma ^= static_cast<unsigned char>(x->dades_donant.data()[e[i].offset] ^
                                               x->dades_donant.data()[e[i].offset + mida - 1]);
    x->suma_anticipades = x->suma_anticipades ^ suma;
    x->anticipades = fi;
}

void PosaCamp(char *registre, const CAMP_BD_XP &c, const char *text)
{
    memcpy(registre + c.BytesAcumulats, text, c.BytesPerCamp);
}

// d as "%20.3f" writes it, into b; its length. The thousandths of a distance below 2^30 are
// found by integers unless d * 1000 falls near a half, where rounding the product could differ
// from rounding d itself; then, and for the rest, to_chars with a precision, which writes what
// printf writes.
size_t FormataDistancia(char *b, size_t mida, double d)
{
    const double a = std::fabs(d), v = a * 1000.0;
    if (a < 1073741824.0)
    {
        const double enter = std::floor(v), fraccio = v - enter;
        if (std::fabs(fraccio - 0.5) > 1e-3)
        {
            uint64_t m = static_cast<uint64_t>(enter) + (fraccio > 0.5 ? 1 : 0);
            char t[32];
            size_t l = 0;
            for (int k = 0; k < 3; k++, m /= 10)
                t[l++] = static_cast<char>('0' + m % 10);
            t[l++] = '.';
            do
            {
                t[l++] = static_cast<char>('0' + m % 10);
                m /= 10;
            } while (m);
            if (std::signbit(d)) t[l++] = '-';
            const size_t blancs = l < 20 ? 20 - l : 0;
            memset(b, ' ', blancs);
            for (size_t i = 0; i < l; i++)
                b[blancs + i] = t[l - 1 - i];
            return blancs + l;
        }
    }
    std::to_chars_result r{};
    if (std::isfinite(d) &&
        (r = std::to_chars(b + 20, b + mida, d, std::chars_format::fixed, 3)).ec == std::errc())
    {
        const size_t l = static_cast<size_t>(r.ptr - (b + 20)), blancs = l < 20 ? 20 - l : 0;
        memmove(b + blancs, b + 20, l);
        memset(b, ' ', blancs);
        return blancs + l;
    }
    return static_cast<size_t>(std::max(0, snprintf(b, mida, "%20.3f", d)));
}

void PosaDistancia(EXECUCIO *x, char *registre, double d, int32_t camp)
{
    if (camp < 0) return;
    char b[400];
    size_t n = FormataDistancia(b, sizeof b, d);
    const CAMP_BD_XP &c = x->res->Camp[camp];
    if (n > c.BytesPerCamp) n = c.BytesPerCamp; // a distance that does not fit keeps its first digits
    memset(registre + c.BytesAcumulats, ' ', c.BytesPerCamp);
    memcpy(registre + c.BytesAcumulats + (c.BytesPerCamp - n), b, n);
}

const char *TextOrigen(const TRANSFERENCIA_ATRIBUTS *t, uint32_t origen, char *b)
{
    b[0] = '\0';
    if (t->Criteri == 3 && t->CreacioNodes && origen != 'E')
        snprintf(b, 8, "(%c)", static_cast<char>(origen));
    return b;
}

void EscriuNoEtiquetat(EXECUCIO *x, uint32_t e, uint32_t n_r, const char *origen)
{
    if (x->rep_obert)
        EscriuObjecteNoEtiquetat(x->slots_r, n_r, e, x->W + 1, x->res->Camp, x->cc, x->res->ncamps, &x->rep,
                                 origen);
}

// The receptor records of e, its donors gathered, combined and written.
int Combina(EXECUCIO *x, uint32_t e, uint32_t n_r, uint32_t n_d)
{
    const CAMP_BD_XP *camps = x->res->Camp;
    const uint32_t nc = x->res->ncamps;
    if (n_r == 0 && n_d > 0)
    {
        CreaRegistreNomesIdGrafic(x->slots_r[0], x->L, e, &camps[x->res->IdGrafic]);
        n_r = 1;
    }
    if (n_r) CopiaCampsConservatsAlsDonants(x->slots_d, n_d, x->slots_r[0], camps, nc, x->cc);
    uint32_t n_o = 0;
    CombinaRegistresReceptorDonant(x->slots_o, &n_o, x->C, x->slots_r, n_r, x->slots_d, n_d,
                                   x->marques.data(), x->L, e, camps, nc);
    if (EliminaRegistresRepetits(x->slots_o, &n_o, x->L)) return 1;
    return Escriu(x, x->slots_o, n_o) ? 0 : 1;
}

int VariantRelacions(EXECUCIO *x)
{
    TRANSFERENCIA_ATRIBUTS *t = x->t;
    const CAMP_BD_XP *camps = x->res->Camp;
    const uint32_t nc = x->res->ncamps;
    const int32_t proxatt = t->Criteri == 3 ? CercaCampPerNom(x->res, 1, "PROXATT") : -1;
    const int32_t proxorig = t->Criteri == 3 && t->CreacioNodes ? CercaCampPerNom(x->res, 1, "PROXORIG") : -1;
    uint32_t P = 0;
    char origen[8];
    for (uint32_t e = 0; e < t->NReceptors; e++)
    {
        uint32_t n_r = std::min(x->idx_r[e].n, x->Rr);
        if (n_r && !LlegeixReceptor(x, n_r))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->taula_r.c_str());
            return 1;
        }
        if (!(P < t->NRelacions && t->Relacions[P].receptor <= e))
        {
            EscriuNoEtiquetat(x, e, n_r, "");
            if (!Escriu(x, x->slots_r, n_r)) return 1;
            continue;
        }
        uint32_t fi = P;
        while (fi < t->NRelacions && t->Relacions[fi].receptor == t->Relacions[P].receptor)
            fi++;
        if (t->TractamentPrevies == 0 && ComptaRegistresAmbAtributs(x->slots_r, n_r, camps, nc, x->cc) > 0)
        {
            EscriuNoEtiquetat(x, e, n_r, TextOrigen(t, t->Relacions[P].origen, origen));
            if (!Escriu(x, x->slots_r, n_r)) return 1;
            if (t->Relacions[P].receptor == e) P = fi;
            continue;
        }
        if (t->Relacions[P].receptor != e)
        {
            ErrorIntern(4581, MODUL);
            return 1;
        }
        uint32_t n_d = 0;
        for (uint32_t q = P; q < fi; q++)
        {
            Anticipa(x, q);
            uint32_t m = 0;
            if (LlegeixDonant(x, t->Relacions[q].donant, x->slots_d + n_d, x->S - n_d, &m)) return 1;
            for (uint32_t k = n_d; k < n_d + m; k++)
            {
                PosaDistancia(x, x->slots_d[k], t->Relacions[q].distancia, proxatt);
                if (proxorig >= 0)
                {
                    char o[2] = {
                        t->Relacions[q].origen == 'E' ? ' ' : static_cast<char>(t->Relacions[q].origen), 0};
                    PosaCamp(x->slots_d[k], camps[proxorig], o);
                }
            }
            n_d += m;
        }
        EliminaRegistresSenseAtributs(x->slots_d, &n_d, x->L, camps, nc, x->cc);
        if (t->TractamentPrevies == 1 && n_r &&
            ComptaRegistresAmbAtributs(x->slots_r, n_r, camps, nc, x->cc) > 0)
        {
            EsborraAtributsRegistre(x->slots_r[0], camps, nc, x->cc);
            n_r = 1;
        }
        if (t->RegistresDonant == 0)
            LimitaAlPrimerDonant(x->slots_d, &n_d, x->idx_d, t->Relacions + P, fi - P, camps, nc, x->cc);
        if (x->rep_obert)
            EscriuObjecteEtiquetat(x->slots_r, n_r, x->slots_d, n_d, camps, x->cc, nc, x->idx_d,
                                   t->Relacions + P, fi - P, &x->rep,
                                   TextOrigen(t, t->Relacions[P].origen, origen), t->TractamentPrevies);
        P = fi;
        if (Combina(x, e, n_r, n_d)) return 1;
    }
    return 0;
}

// The fold of m records into the first: means of numeric fields, the most frequent text of others.
struct PLEC
{
    std::vector<double> valors;
    std::vector<char *> textos;
    std::vector<std::string> copies;
};

void Plega(EXECUCIO *x, PLEC *p, char *const *slots, uint32_t m)
{
    if (m < 2) return;
    const BASE_DADES_XP *res = x->res;
    for (uint32_t i = 1; i < res->ncamps; i++)
    {
        const CAMP_BD_XP &c = res->Camp[i];
        if (x->cc[i].Conservat || !(x->cc[i].CampDonant >= 0 || KxIgualsSenseCas1252(c.NomCamp, "PROXATT")))
            continue;
        p->valors.clear();
        p->copies.clear();
        p->textos.clear();
        for (uint32_t k = 0; k < m; k++)
        {
            std::string v(slots[k] + c.BytesAcumulats, c.BytesPerCamp);
            if (EsCadenaEnBlanc(v.c_str())) continue;
            if (c.TipusCamp == 'N')
                p->valors.push_back(LlegeixDoubleSubcadena(v.c_str() + v.size(), v.c_str()));
            else
                p->copies.push_back(v);
        }
        if (c.TipusCamp == 'N')
        {
            double mitjana;
            if (p->valors.empty() ||
                CalculaMitjana(static_cast<uint32_t>(p->valors.size()), p->valors.data(), &mitjana))
                continue;
            char b[128];
            int n = FormataDoubleAmpladaDecimals(b, static_cast<int>(c.BytesPerCamp), c.decimals, mitjana);
            if (n == static_cast<int>(c.BytesPerCamp)) PosaCamp(slots[0], c, b);
        }
        else
        {
            for (std::string &s : p->copies)
                p->textos.push_back(s.data());
            char *moda = nullptr;
            if (p->textos.empty() ||
                CalculaModaTextos(static_cast<uint32_t>(p->textos.size()), p->textos.data(), &moda))
                continue;
            std::string v(moda);
            v.resize(c.BytesPerCamp, ' ');
            PosaCamp(slots[0], c, v.c_str());
            free(moda);
        }
    }
}

int VariantVeins(EXECUCIO *x)
{
    TRANSFERENCIA_ATRIBUTS *t = x->t;
    const CAMP_BD_XP *camps = x->res->Camp;
    const uint32_t nc = x->res->ncamps, K = t->NVeinsPropers;
    const int32_t proxatt = CercaCampPerNom(x->res, 1, "PROXATT");
    PLEC plec;
    try
    {
        plec.valors.reserve(x->S);
        plec.textos.reserve(x->S);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 9;
    }
    for (uint32_t e = 0; e < t->NReceptors; e++)
    {
        uint32_t n_r = std::min(x->idx_r[e].n, x->Rr);
        if (!n_r) continue;
        if (!LlegeixReceptor(x, n_r))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->taula_r.c_str());
            return 1;
        }
        uint32_t n_d = 0;
        const VEI_PROPER *llista = e < t->NLlistesVeins ? t->VeinsPropers[e] : nullptr;
        for (uint32_t k = 0; llista && k < K; k++)
        {
            VEI_PROPER v;
            memcpy(&v, &llista[k], sizeof v);
            if (v.donant == VEI_BUIT) continue; // fewer than K donors within the distance
            uint32_t m = 0;
            if (LlegeixDonant(x, v.donant, x->slots_k, x->S, &m)) return 1;
            if (m == 0)
            {
                memset(x->slots_k[0], ' ', x->L);
                m = 1;
            }
            Plega(x, &plec, x->slots_k, m);
            memcpy(x->slots_d[n_d], x->slots_k[0], x->L);
            PosaDistancia(x, x->slots_d[n_d], v.distancia, proxatt);
            n_d++;
        }
        Plega(x, &plec, x->slots_d, n_d);
        n_d = n_d ? 1 : 0;
        EliminaRegistresSenseAtributs(x->slots_d, &n_d, x->L, camps, nc, x->cc);
        if (t->TractamentPrevies == 1 && ComptaRegistresAmbAtributs(x->slots_r, n_r, camps, nc, x->cc) > 0)
        {
            EsborraAtributsRegistre(x->slots_r[0], camps, nc, x->cc);
            n_r = 1;
        }
        CopiaCampsConservatsAlsDonants(x->slots_d, n_d, x->slots_r[0], camps, nc, x->cc);
        uint32_t n_o = 0;
        CombinaRegistresReceptorDonant(x->slots_o, &n_o, x->C, x->slots_r, n_r, x->slots_d, n_d,
                                       x->marques.data(), x->L, e, camps, nc);
        if (EliminaRegistresRepetits(x->slots_o, &n_o, x->L)) return 1;
        if (!Escriu(x, x->slots_o, n_o)) return 1;
    }
    return 0;
}

// The receptor's metadata with the result table, written as the result's.
int DesaMetaDadesResultat(EXECUCIO *x)
{
    TRANSFERENCIA_ATRIBUTS *t = x->t;
    std::string receptor = Text(t->NomReceptor) + "." + t->ExtensioReceptor;
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetaDades(receptor.c_str(), &md, nullptr, 3) & MD_LLEGIDA_NO_USABLE)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    AlliberaTaulaBD(&md->TaulaBD);
    InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, x->res, x->resultat.TipusRelacio);
    md->TaulaBD.opcions = 4;
    x->resultat.taula = nullptr; // now the record's
    std::string rel_receptor = Text(t->NomReceptor) + DonaSufixRelDeExtensio(t->ExtensioReceptor);
    RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                             rel_receptor.c_str());
    uint32_t r;
    // A version that could not be read is no older layout: the record would go to another file.
    const int rel4 = EstatVersMetaDadesAlmenys4(rel_receptor.c_str());
    if (rel4 < 0)
    {
        AlliberaMetaDades(md);
        return 1;
    }
    if (rel4)
        r = DesaMetaDades((x->nom_resultat + DonaSufixRelDeExtensio(t->ExtensioResultat)).c_str(), md,
                          nullptr, nullptr, 0x804);
    else
        r = DesaMetaDades((x->nom_resultat + "." + t->ExtensioResultat).c_str(), md, nullptr, nullptr, 8);
    AlliberaMetaDades(md);
    return (r & ~static_cast<uint32_t>(DESA_MD_AVIS)) ? 1 : 0;
}

int Executa(EXECUCIO *x)
{
    TRANSFERENCIA_ATRIBUTS *t = x->t;
    const bool shp = EsExt(t->ExtensioDonant, "shp");
    // 1, 2: the two tables.
    if (shp)
    {
        BASE_DADES_XP *bd = ObreDBF((Text(t->NomDonant) + ".dbf").c_str(), OBRE_DBF_SENSE_REL);
        if (!bd) return 1;
        InicialitzaTaulaBD(&x->donant, TAULA_BD_DBF, bd, 0);
        x->donant.opcions = 4;
    }
    else if (ObreTaulaCapa(&x->donant, t->NomDonant, t->ExtensioDonant))
        return 1;
    if (ObreTaulaCapa(&x->receptor, t->NomReceptor, t->ExtensioReceptor)) return 1;
    x->bd_d = static_cast<BASE_DADES_XP *>(x->donant.taula);
    x->bd_r = static_cast<BASE_DADES_XP *>(x->receptor.taula);
    // 3, 4: the result's fields.
    if (CreaBaseResultat(&x->resultat, &x->cc, &x->donant, &x->receptor, t->FitxerVincles,
                         static_cast<char>(t->LletraSufix), t->Indicadors))
        return 1;
    x->res = static_cast<BASE_DADES_XP *>(x->resultat.taula);
    if (t->Criteri == 3 && AfegeixCampsProximitat(x)) return 1;
    x->L = x->res->BytesPerRegistre;
    PreparaPla(&x->pla_d, x->res, x->cc, x->bd_d, 0);
    PreparaPla(&x->pla_r, x->res, x->cc, x->bd_r, 1);
    // 5: the source files.
    x->taula_d = x->bd_d->NomFitxer;
    x->taula_r = x->bd_r->NomFitxer;
    x->fd = ObreFitxer(x->taula_d.c_str(), "rb");
    if (!x->fd)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, x->taula_d.c_str());
        return 1;
    }
    x->fr = ObreFitxer(x->taula_r.c_str(), "rb");
    if (!x->fr)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, x->taula_r.c_str());
        return 1;
    }
    // 6: the element indexes. Tables of moderate size are read whole: the index then takes no seek
    // per record, and the donors' records are taken in relation order without a seek each.
    x->dades_donant.Llegeix(x->fd, g_MaxBytesDonantEnMemoria);
    x->dades_receptor.Llegeix(x->fr, g_MaxBytesDonantEnMemoria);
    x->idx_d = IndexaTaula(x->fd, x->dades_donant, x->bd_d, t->NDonants, shp);
    if (!x->idx_d)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->taula_d.c_str());
        return 1;
    }
    x->idx_r = IndexaTaula(x->fr, x->dades_receptor, x->bd_r, t->NReceptors, false);
    if (!x->idx_r)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, x->taula_r.c_str());
        return 1;
    }
    // 7: the result file.
    x->nom_resultat = Text(t->NomResultat);
    snprintf(x->res->NomFitxer, sizeof x->res->NomFitxer, "%s%s", x->nom_resultat.c_str(),
             DonaNomTaulaCapa(t->ExtensioResultat));
    snprintf(x->res->ModeLectura, sizeof x->res->ModeLectura, "wb");
    x->res->nregistres = 0;
    if (EscriuCapcaleraDBF(x->res, CAPCALERA_DBF_CREA, g_ModeInteraccio == 1 ? 1 : 0) != 1) return 1;
    snprintf(x->res->ModeLectura, sizeof x->res->ModeLectura, "r+b");
    if (ObreFitxerBDXP(x->res, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0 || !x->res->pf) return 1;
    x->resultat_obert = true;
    if (fseek(x->res->pf, x->res->OffsetPrimerRegistre, SEEK_SET) != 0) return 1;
    // 8: the work buffers.
    const uint32_t K = t->NVeinsPropers;
    x->D = std::max<uint32_t>(1, DonaMaximRegistresElement(x->idx_d, t->NDonants));
    x->R = std::max<uint32_t>(1, DonaMaximRelacionsReceptor(t->Relacions, t->NRelacions));
    x->Rr = std::max<uint32_t>(1, DonaMaximRegistresElement(x->idx_r, t->NReceptors));
    uint64_t s = static_cast<uint64_t>(K ? K : x->R) * x->D;
    uint64_t c = std::max<uint64_t>(static_cast<uint64_t>(x->D) * x->R * x->Rr,
                                    static_cast<uint64_t>(x->D) * x->R + x->Rr);
    c = std::min<uint64_t>(c, std::max<uint64_t>(1, MAX_BYTES_SORTIDA / x->L));
    if (s > 0xFFFFFFFFu) s = 0xFFFFFFFFu;
    x->S = static_cast<uint32_t>(s);
    x->C = static_cast<uint32_t>(c);
    try
    {
        x->marques.assign(x->S, 0);
        x->sortida.reserve(MIDA_BLOC_SORTIDA);
        x->cru.assign(std::max(x->bd_d->BytesPerRegistre, x->bd_r->BytesPerRegistre) + 1, 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 1;
    }
    x->slots_d = AssignaMatriuRegistres(x->S, x->L + MARGE_SLOT_DONANT);
    x->slots_k = K ? AssignaMatriuRegistres(x->S, x->L + MARGE_SLOT_DONANT) : nullptr;
    x->slots_r = AssignaMatriuRegistres(x->Rr, x->L);
    x->slots_o = AssignaMatriuRegistres(x->C, x->L);
    if (!x->slots_d || (K && !x->slots_k) || !x->slots_r || !x->slots_o)
    {
        MostraSenseMemoria();
        return 1;
    }
    // 9: the report's work files.
    if (t->Reportatge)
    {
        if (IniciaReportatgeEtiquetatge(&x->rep, t->ExtensioReceptor)) return 1;
        x->rep_obert = true;
    }
    // 10: the receptor records before the first element that owns records.
    uint32_t primer = x->bd_r->nregistres;
    for (uint32_t e = 0; e < t->NReceptors; e++)
        if (x->idx_r[e].n)
        {
            primer = (x->idx_r[e].offset - x->bd_r->OffsetPrimerRegistre) / x->bd_r->BytesPerRegistre;
            break;
        }
    x->cursor_r = x->bd_r->OffsetPrimerRegistre;
    if (fseek(x->fr, x->bd_r->OffsetPrimerRegistre, SEEK_SET) != 0 || !CopiaRegistresReceptor(x, primer))
        return 1;
    // 11-13: the elements, then the trailing records.
    if (K)
    {
        if (int r = VariantVeins(x)) return r;
    }
    else
    {
        if (VariantRelacions(x)) return 1;
        uint64_t llegits = primer;
        for (uint32_t e = 0; e < t->NReceptors; e++)
            llegits += std::min(x->idx_r[e].n, x->Rr);
        if (llegits < x->bd_r->nregistres &&
            !CopiaRegistresReceptor(x, static_cast<uint32_t>(x->bd_r->nregistres - llegits)))
            return 1;
    }
    // 14: the record count, once.
    if (!BuidaSortida(x)) return 1;
    x->res->nregistres = x->W;
    if (EscriuNRegistresDBF(x->res) != 1) return 1;
    // 15: the report; its failure was shown and does not stop the run.
    if (x->rep_obert)
    {
        DADES_REPORTATGE d{};
        d.cami_donant = t->NomDonant;
        d.extensio_donant = t->ExtensioDonant;
        d.objectes_donant = t->NDonants;
        d.registres_donant = x->bd_d->nregistres;
        const bool nodes = t->Criteri == 3 && t->CreacioNodes;
        d.cami_receptor = nodes && t->NomReceptorReportatge ? t->NomReceptorReportatge : t->NomReceptor;
        d.extensio_receptor = t->ExtensioReceptor;
        d.objectes_receptor = nodes ? t->NReceptorsInicial : t->NReceptors;
        d.registres_receptor = nodes ? t->NRegistresReportatge : x->bd_r->nregistres;
        d.cami_resultat = x->nom_resultat.c_str();
        d.extensio_resultat = t->ExtensioResultat;
        d.objectes_resultat = t->NReceptors;
        d.registres_resultat = x->W;
        d.camps_resultat = x->res->Camp;
        d.ncamps_resultat = x->res->ncamps;
        d.corresp = x->cc;
        d.camps_donant = x->bd_d->Camp;
        d.camps_receptor = x->bd_r->Camp;
        d.llegenda_origen = nodes;
        EscriuReportatgeEtiquetatge(t->Reportatge, &x->rep, &d);
        x->rep_obert = false;
    }
    // 16: the files closed.
    fclose(x->fd);
    fclose(x->fr);
    x->fd = x->fr = nullptr;
    x->resultat_obert = false;
    // The records and the count are only sure once the table closes well.
    if (TancaTaulaEscritaBDXP(x->res) != 1) return 1;
    // 17: the metadata.
    return DesaMetaDadesResultat(x);
}
} // namespace

void FixaMidaDonantEnMemoria(int32_t bytes)
{
    g_MaxBytesDonantEnMemoria = bytes;
}

void ReiniciaEstatTransferencia()
{
    g_MaxBytesDonantEnMemoria = MAX_BYTES_DONANT_EN_MEMORIA;
}

char **AssignaMatriuRegistres(uint32_t n, size_t mida)
{
    if (n == 0) n = 1;
    char **p = static_cast<char **>(malloc(sizeof(char *) * n));
    char *bloc = p ? static_cast<char *>(malloc(static_cast<size_t>(n) * mida)) : nullptr;
    if (!bloc)
    {
        free(p);
        return nullptr;
    }
    for (uint32_t i = 0; i < n; i++)
        p[i] = bloc + static_cast<size_t>(i) * mida;
    return p;
}

void AlliberaMatriuRegistres(char **matriu)
{
    if (!matriu) return;
    free(matriu[0]);
    free(matriu);
}

uint32_t DonaMaximRelacionsReceptor(const RELACIO_ELEMENTS *relacions, uint32_t n)
{
    uint32_t maxim = 0;
    for (uint32_t i = 0; i < n;)
    {
        uint32_t j = i + 1;
        while (j < n && relacions[j].receptor == relacions[i].receptor)
            j++;
        maxim = std::max(maxim, j - i);
        i = j;
    }
    return maxim;
}

void EsborraRelacio(RELACIO_ELEMENTS *relacions, uint32_t posicio, uint32_t *n)
{
    if (!relacions || !n || *n == 0 || posicio >= *n) return;
    memmove(relacions + posicio, relacions + posicio + 1, sizeof(RELACIO_ELEMENTS) * (*n - posicio - 1));
    (*n)--;
}

int LlegeixRegistresElement(FILE *f, char *const *slots, uint32_t n, const BASE_DADES_XP *resultat,
                            const CORRESPONDENCIA_CAMPS *corresp, const BASE_DADES_XP *font, char *cru,
                            int costat)
{
    PLA_COPIA p;
    PreparaPla(&p, resultat, corresp, font, costat);
    return LlegeixRegistresPla(f, slots, n, p, font->BytesPerRegistre, cru);
}

void CreaRegistreNomesIdGrafic(char *slot, uint32_t L, uint32_t element, const CAMP_BD_XP *camp_id)
{
    memset(slot, ' ', L);
    char b[16];
    snprintf(b, sizeof b, "%*u", 10, element);
    CAMP_BD_XP font{};
    font.TipusCamp = 'N';
    font.BytesPerCamp = 10;
    font.BytesAcumulats = 0;
    CopiaValorEntreRegistres(slot, camp_id, b, &font);
}

int TransfereixAtributs(TRANSFERENCIA_ATRIBUTS *t)
{
    EXECUCIO x;
    x.t = t;
    return Executa(&x);
}
