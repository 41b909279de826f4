/*
 * Inserts fields into a DBF table by describing the new layout in a second descriptor and
 * rewriting each record as old head, new bytes and old tail. Calls by table name check the new
 * fields, take the write lock, open or create the table and choose its version, then join the
 * insertion that calls by descriptor reach directly. That insertion writes the ".rel" description
 * first, then the table, and brings the caller's descriptor into line last. A CANVI_TAULA has to
 * be confirmed for its change to stay. By name 1 means done, by descriptor 0 does.
 */
#include "dbf/dbf_add_fields.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_structure.h"
#include "dbf/dbf_rel_field_operations.h"
#include "general/file_protection.h"
#include "general/file_dates.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/gcc_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr uint32_t MAX_CAMPS = 0xCCCCCC;
constexpr uint8_t DRIVER_WINDOWS_ANSI = 0x58;

// False when the description of a new field is refused (reported).
bool ComprovaCampNou(const CAMP_BD_XP &c)
{
    // Type letters are compared as they come, so a lower-case 'n' ends in the default branch and
    // is refused like an unknown type.
    switch (c.TipusCamp)
    {
    case 'C':
        // Just an empty width is refused here: a text wider than 254 bytes passes and makes
        // CreaCampsOmplerts choose the extended version.
        if (c.BytesPerCamp == 0)
        {
            MostraErrorMissatge(msg_general::Mida_camp_no_permesa,
                                DonaTextMissatge(msg_general::Tipus_Character),
                                DonaTextMissatge(msg_general::Amplada_maxima_camp_C));
            return false;
        }
        if (c.decimals != 0)
        {
            MostraErrorMissatge(msg_general::Format_camp_s_invalid, c.NomCamp);
            return false;
        }
        return true;
    case 'D':
        // DBF dates are stored as the text YYYYMMDD, hence exactly 8 bytes.
        if (c.BytesPerCamp != 8)
        {
            MostraErrorMissatge(msg_general::Mida_camp_no_permesa, DonaTextMissatge(msg_general::T_Data),
                                "8");
            return false;
        }
        return true;
    case 'L':
        if (c.BytesPerCamp != 1)
        {
            MostraErrorMissatge(msg_general::Mida_camp_no_permesa, DonaTextMissatge(msg_general::Tipus_Logic),
                                "1");
            return false;
        }
        return true;
    case 'N':
        if (c.BytesPerCamp < 1 || c.BytesPerCamp > 21)
        {
            MostraErrorMissatge(msg_general::Mida_camp_no_permesa,
                                DonaTextMissatge(msg_general::Tipus_Number), "21");
            return false;
        }
        // Decimals need room for the point and one digit before it: width 8 takes up to 6
        // decimals, width 2 none. Width 1 is tested apart because taking 2 from it gives no usable
        // limit.
        if ((c.BytesPerCamp == 1 && c.decimals != 0) ||
            (c.BytesPerCamp > 1 && c.decimals > c.BytesPerCamp - 2))
        {
            MostraErrorMissatge(msg_general::Format_camp_s_invalid, c.NomCamp);
            return false;
        }
        return true;
    default:
        MostraErrorMissatge(msg_general::KeraVista_no_suporta_tipus_camp);
        return false;
    }
}

// A new empty table under `nom`, its header written. Null (reported).
BASE_DADES_XP *CreaTaulaBuida(const char *nom, bool estesa)
{
    BASE_DADES_XP *bd = CreaBDXPBuida(0);
    if (!bd) return nullptr;
    if (!DonaCamiAbsolut(bd->NomFitxer, nom)) CopiaCadenaLimitada(bd->NomFitxer, nom, sizeof bd->NomFitxer);
    DonaDataAvui(&bd->dia, &bd->mes, &bd->any);
    bd->versio = estesa ? VERSIO_DBF_ESTESA : VERSIO_DBF_CLASSICA;
    // With no field descriptors yet, records would start after the 32-byte DBF header and its
    // one-byte terminator.
    bd->OffsetPrimerRegistre = 33;
    bd->JocCaracters = DRIVER_WINDOWS_ANSI;
    // This value means "no field" here; the insertion tests IdEntitat against it before shifting
    // the number.
    bd->IdEntitat = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    bd->CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    CopiaCadenaLimitada(bd->ModeLectura, "a+b", sizeof bd->ModeLectura);
    // The file itself is created here, so the caller must have put the name under its CANVI_TAULA
    // before this call. On failure the descriptor is released and the caller has nothing to free.
    if (EscriuCapcaleraDBF(bd, CAPCALERA_DBF_CREA, g_ModeInteraccio == 1) != 1)
    {
        AlliberaBDXP(bd);
        return nullptr;
    }
    return bd;
}

// A field number that moves when n fields go in after field `despres`.
void SegueixInsercio(uint32_t &id, uint32_t ncamps_vell, uint32_t n, int32_t despres)
{
    // A number equal to the old field count points one past the last field and must stay one past
    // it. With 5 fields and 2 new ones after field 1, 1 stays, 3 becomes 5 and 5 becomes 7;
    // numbers above the old count are left alone. The comparison is signed and 64-bit because
    // despres may be -1.
    if (id == ncamps_vell)
        id = ncamps_vell + n;
    else if (id<ncamps_vell &&static_cast<int64_t>(id)> despres)
        id += n;
}
} // namespace

int HiHaNomCampDBF(const BASE_DADES_XP *bd, const char *nom)
{
    // A null table or name counts as not found, and so does a descriptor without a field array.
    if (!bd || !nom) return 0;
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        if (ComparaInsensible(bd->Camp[i].NomCamp, nom) == 0) return 1;
    return 0;
}

int HiHaNomCampOClassicDBF(const BASE_DADES_XP *bd, const char *nom)
{
    if (!bd || !nom) return 0;
    for (uint32_t i = 0; bd->Camp && i < bd->ncamps; i++)
        if (ComparaInsensible(bd->Camp[i].NomCamp, nom) == 0 ||
            ComparaInsensible(bd->Camp[i].NomCampClassic, nom) == 0)
            return 1;
    return 0;
}

char *CreaNomAmbSufixNumeric(const char *base, uint32_t numero, uint32_t mida)
{
    // The base gives way to the suffix: "POPULATION" with number 12 and mida 11 leaves 10
    // characters, so the base is cut to 7 and the result is "POPULAT_12".
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    std::string sufix = "_" + std::to_string(numero);
    KX_FI_SENSE_AVIS_RESTRICT
    std::string b = base ? base : "";
    size_t lloc = mida > 0 ? mida - 1 : 0;
    if (b.size() + sufix.size() > lloc) b.resize(sufix.size() < lloc ? lloc - sufix.size() : 0);
    std::string r = b + sufix;
    // Reached with something to cut when the suffix alone does not fit; the base is empty by then
    // and the suffix loses its last digits.
    if (r.size() > lloc) r.resize(lloc);
    // The copy comes from strdup, so the caller releases it with free.
    char *t = strdup(r.c_str());
    if (!t) MostraSenseMemoria();
    return t;
}

namespace
{
// The order matters: limits and names are checked before anything is written, the ".rel" goes
// before the table, and field numbers and offsets in bd are changed after the table is confirmed.
// The caller keeps ownership of bd and camps.
int AfegeixCampsOmplertsDBF(BASE_DADES_XP *bd, uint32_t n, int32_t despres, const CAMP_BD_XP *camps,
                            uint8_t comprova, uint8_t descriu, uint8_t ocult, uint8_t silencios,
                            const OMPLE_CAMPS_NOUS_DBF *valors)
{
    if (!bd || (n > 0 && !camps)) return 1;
    if (n == 0) return 0;
    uint64_t afegits = 0;
    for (uint32_t i = 0; i < n; i++)
        afegits += camps[i].BytesPerCamp;
    // The deletion mark that opens a record belongs to no field. A table without fields may still
    // have record length 0, so the mark is counted with the added bytes; llarg below starts from 1
    // for the same byte.
    if (bd->ncamps == 0 && bd->BytesPerRegistre == 0) afegits++;
    // In a table without fields this gives -1, which is the first place.
    if (despres == DESPRES_DARRER_CAMP) despres = static_cast<int32_t>(bd->ncamps) - 1;
    // A place beyond the last field would address fields that do not exist: refused always.
    if (despres < -1 || static_cast<int64_t>(despres) >= static_cast<int64_t>(bd->ncamps))
    {
        MostraErrorMissatge(msg_general::Camps_no_afegibles_despres_n, bd->ncamps);
        return 1;
    }
    // Both sums are made in 64 bits, so a huge request cannot wrap round and pass the limits.
    if (static_cast<uint64_t>(bd->ncamps) + n > MAX_CAMPS || afegits + bd->BytesPerRegistre > UINT32_MAX - 1)
    {
        MostraErrorMissatge(msg_general::Maxim_camps_DBF);
        return 1;
    }
    // The message about numeric width only informs, while a name already in the table ends the
    // call. Repeats among the new fields themselves are looked for in CreaCampsOmplerts.
    if (comprova && !silencios)
        for (uint32_t i = 0; i < n; i++)
        {
            if (bd->versio == 0 && camps[i].TipusCamp == 'N' && camps[i].BytesPerCamp > 19)
                MostraInformacioMissatge(msg_general::Camps_numerics_DBFIII_20_digits);
            if (HiHaNomCampDBF(bd, camps[i].NomCamp))
            {
                MostraErrorMissatge(msg_general::Noms_camp_repetits);
                return 1;
            }
        }

    // The description, in either layout, is written before the table changes, with the ".rel"
    // kept in the journal of the change with the table: when either cannot follow, both are put
    // back as they were.
    const bool descriu_rel = descriu && !silencios;
    CANVI_TAULA canvi;
    if (descriu_rel)
    {
        const OPERACIONS_REL_CAMPS_BDXP &o = DonaOperacionsRELCampsBDXP();
        const uint32_t primer = static_cast<uint32_t>(despres + 1);
        // The conditions run left to right: the ".rel" must be protected before either layout is
        // written, and saving comes last. The REL1 call also takes the position of the first new
        // field. Leaving here returns with canvi unconfirmed.
        if (!ProtegeixRELTaula(bd->NomFitxer, canvi) ||
            !o.DescriuCampsNousREL4(bd->NomFitxer, camps, n, ocult) ||
            !o.DescriuCampsNousREL1(bd->NomFitxer, primer, camps, n, ocult) || !DesaRELTaula(bd->NomFitxer))
            return 1;
    }

    const uint32_t vells = bd->ncamps;
    const uint32_t primer_nou = static_cast<uint32_t>(despres + 1);
    BASE_DADES_XP *nova = CreaBDXP(vells + n);
    if (!nova) return 1;
    // With 4 old fields and 2 new ones after field 1, primer_nou is 2: places 0 and 1 come from
    // old 0 and 1, places 2 and 3 from camps, and places 4 and 5 from old 2 and 3.
    for (uint32_t i = 0; i < vells + n; i++)
    {
        CAMP_BD_XP &d = nova->Camp[i];
        if (i < primer_nou)
            CopiaDisposicioCampBDXP(&d, &bd->Camp[i]);
        else if (i < primer_nou + n)
        {
            CopiaDisposicioCampBDXP(&d, &camps[i - primer_nou]);
            // The display width is kept in one byte, so wider fields are held at 255.
            uint32_t a = CalculaAmpladaVisualCamp(&d);
            d.AmpladaDesitjada = d.AmpladaOriginalDesitjada = static_cast<uint8_t>(a > 255 ? 255 : a);
            // The long-name length is set afresh for each new field, or cleared, so that no
            // leftover value from the caller's description is taken over.
            if (ClasseNomCampDBF(d.NomCamp) == NOM_CAMP_DBF_ESTES)
                FixaLongitudNomLlargCamp(&d);
            else
                d.reserved_2[RESERVAT2_LONGITUD_NOM_LLARG] = 0;
        }
        else
            CopiaDisposicioCampBDXP(&d, &bd->Camp[i - n]);
    }
    nova->JocCaracters = bd->JocCaracters;
    // cap is where the new bytes start, counted from the start of the record. For a mark and
    // fields of 10 and 5 bytes (length 16), an 8-byte field after the first gives cap 11 and cua
    // 5, and the new length is 24, equal to 1 + 10 + 8 + 5.
    const uint32_t cap = primer_nou < vells ? bd->Camp[primer_nou].BytesAcumulats : bd->BytesPerRegistre;
    const uint32_t cua = bd->BytesPerRegistre - cap;
    uint64_t llarg = 1;
    for (uint32_t i = 0; i < vells + n; i++)
        llarg += nova->Camp[i].BytesPerCamp;
    if (cap + afegits + cua != llarg)
    {
        // The record length does not match the fields: rewriting would shift every value.
        MostraErrorMissatge(msg_general::Taula_probablement_corrompuda);
        AlliberaBDXP(nova);
        return 1;
    }
    // The counter lives outside the lambda and advances once per call, so the numbers given to
    // valors are right as long as the rewrite passes each record once and in order.
    uint32_t registre = 0;
    TRANSFORMA_REGISTRE_DBF t = [&](const char *vell, char *nou)
    {
        memcpy(nou, vell, cap);
        // New fields start blank: a table never carries stale bytes of an old layout.
        memset(nou + cap, ' ', afegits);
        memcpy(nou + cap + afegits, vell + cap, cua);
        // Called after the blanking, so whatever valors leaves untouched stays blank. It may write
        // just the afegits bytes from this address; the old tail follows them.
        if (valors) (*valors)(registre++, nou + cap);
        return true;
    };
    // The descriptor's room for the new fields, before anything changes (a larger array holds
    // the same fields).
    CAMP_BD_XP *p = static_cast<CAMP_BD_XP *>(realloc(bd->Camp, (vells + n) * sizeof(CAMP_BD_XP)));
    // A failed realloc leaves the old array valid and still owned by bd.
    if (!p)
    {
        MostraSenseMemoria();
        AlliberaBDXP(nova);
        return 1;
    }
    // Stored at once because realloc may have freed the old block; bd must hold a valid array even
    // if the rewrite fails.
    bd->Camp = p;
    // Taken before the rewrite so that the header values can go back if the change is not
    // confirmed afterwards.
    const CAPCALERA_BDXP capcalera = DonaCapcaleraBDXP(bd);
    bool ok = ReescriuTaulaDBF(bd, nova, t, true);
    if (ok && !canvi.Confirma())
    {
        // The table came back as it was: so does its descriptor.
        PosaCapcaleraBDXP(bd, capcalera);
        ok = false;
    }
    if (ok)
    {
        // The tail moves up first, or the new fields would overwrite it. The ranges may overlap,
        // hence memmove; when the fields go last, the count is 0.
        memmove(&bd->Camp[primer_nou + n], &bd->Camp[primer_nou],
                (vells - primer_nou) * sizeof(CAMP_BD_XP));
        for (uint32_t i = 0; i < n; i++)
            CopiaDisposicioCampBDXP(&bd->Camp[primer_nou + i], &nova->Camp[primer_nou + i]);
        bd->ncamps = vells + n;
        // Old fields after the insertion have new offsets, so these values are taken for the whole
        // array from the descriptor the file was written with.
        for (uint32_t i = 0; i < bd->ncamps; i++)
        {
            bd->Camp[i].BytesAcumulats = nova->Camp[i].BytesAcumulats;
            memcpy(bd->Camp[i].reserved_2, nova->Camp[i].reserved_2, sizeof bd->Camp[i].reserved_2);
            CopiaCadenaLimitada(bd->Camp[i].NomCampClassic, nova->Camp[i].NomCampClassic,
                                sizeof bd->Camp[i].NomCampClassic);
        }
        // These two numbers use the field count as their "none" and follow it; IdEntitat has a
        // fixed "none" value, which must not be shifted.
        SegueixInsercio(bd->IdGrafic, vells, n, despres);
        SegueixInsercio(bd->CampRelacional, vells, n, despres);
        if (bd->IdEntitat != MAX_TIPUS_NUMERADOR_CAMP_DBF &&
            static_cast<int64_t>(bd->IdEntitat) > despres)
            bd->IdEntitat += n;
    }
    AlliberaBDXP(nova);
    return ok ? 0 : 1;
}

// CreaCamp's work, the new fields filled by `valors` when given.
int CreaCampsOmplerts(const char *nom, uint32_t n, int32_t despres, const CAMP_BD_XP *camps, uint8_t comprova,
                      uint8_t descriu, uint8_t ocult, uint8_t silencios, const OMPLE_CAMPS_NOUS_DBF *valors)
{
    // Without descriptors or with a place before the first field nothing can be done safely.
    if (!camps)
    {
        MostraErrorFormat("%s (%s).", DonaTextMissatge(msg_general::Punter_invalid).c_str(), "CreaCamp");
        return 0;
    }
    // Nothing to add counts as done, and the table is neither opened nor created.
    if (n == 0) return 1;
    // The upper limit of despres is checked later, once the table is open and its field count
    // known.
    if (despres < -1)
    {
        MostraErrorMissatge(msg_general::Parametre_after_menor_menys_1);
        return 0;
    }
    bool estesa = false;
    for (uint32_t i = 0; i < n; i++)
    {
        if (!ComprovaCampNou(camps[i])) return 0;
        if (camps[i].TipusCamp == 'C' && camps[i].BytesPerCamp > 254) estesa = true;
        if (!silencios)
            for (uint32_t j = 0; j < i; j++)
                if (ComparaInsensible(camps[i].NomCamp, camps[j].NomCamp) == 0)
                {
                    MostraErrorMissatge(msg_general::Noms_camp_repetits);
                    return 0;
                }
    }
    // No other process changes the table or its ".rel" from the read below to the end of the change.
    BLOQUEIG_ESCRIPTURA bloqueig;
    // bloqueig is declared before canvi and so destroyed after it: an undo on the way out happens
    // before the lock object goes.
    if (!bloqueig.Pren(nom)) return 0;
    // Only a file that does not exist is created: one that exists but cannot be read is never
    // truncated in its place. A table made here is one of the change's files: it goes when the
    // change is undone.
    CANVI_TAULA canvi;
    const bool existeix = ComprovaAccesFitxer(nom, 0) == 0;
    // Protection comes before CreaTaulaBuida, which already writes the file.
    if (!existeix && !ProtegeixTaulaCanvi(canvi, nom)) return 0;
    BASE_DADES_XP *bd = existeix ? ObreDBFAmbREL(nom) : CreaTaulaBuida(nom, estesa);
    if (!bd) return 0;
    // The version is chosen anew from the final contents: below 256 fields it is classic unless an
    // old or new text field exceeds 254 bytes. 250 fields plus 5 may stay classic, 250 plus 6
    // become extended.
    if (static_cast<uint64_t>(bd->ncamps) + n < 256)
    {
        bool ampla = estesa;
        for (uint32_t i = 0; i < bd->ncamps && !ampla; i++)
            ampla = bd->Camp[i].TipusCamp == 'C' && bd->Camp[i].BytesPerCamp > 254;
        bd->versio = ampla ? VERSIO_DBF_ESTESA : VERSIO_DBF_CLASSICA;
    }
    else
        bd->versio = VERSIO_DBF_ESTESA;
    int r = AfegeixCampsOmplertsDBF(bd, n, despres, camps, comprova, descriu, ocult, silencios, valors);
    AlliberaBDXP(bd);
    // The inner call gives 0 for done and this one gives 1. Confirma runs just after a successful
    // insertion; otherwise a table created here goes away again.
    return r == 0 && canvi.Confirma() ? 1 : 0;
}
} // namespace

int AfegeixCampsDBF(BASE_DADES_XP *bd, uint32_t n, int32_t despres, const CAMP_BD_XP *camps, uint8_t comprova,
                    uint8_t omple, uint8_t descriu, uint8_t ocult, uint8_t silencios)
{
    (void)omple;
    // The type and width checks, the write lock and the choice of version belong to the calls by
    // name, so here the caller must have seen to them.
    return AfegeixCampsOmplertsDBF(bd, n, despres, camps, comprova, descriu, ocult, silencios, nullptr);
}

int CreaCamp(const char *nom, uint32_t n, int32_t despres, const CAMP_BD_XP *camps, uint8_t comprova,
             uint8_t omple, uint8_t descriu, uint8_t ocult, uint8_t silencios)
{
    (void)omple;
    return CreaCampsOmplerts(nom, n, despres, camps, comprova, descriu, ocult, silencios, nullptr);
}

int CreaCampOmplert(const char *nom, uint32_t n, const CAMP_BD_XP *camps, uint8_t descriu,
                    const OMPLE_CAMPS_NOUS_DBF &valors)
{
    // Checks and messages are on and the fields are visible. valors must hold a function, since it
    // is called for each record rewritten.
    return CreaCampsOmplerts(nom, n, DESPRES_DARRER_CAMP, camps, 1, descriu, 0, 0, &valors);
}
