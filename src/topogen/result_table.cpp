/*
 * Builds the field list of a result table from a receptor and a donor table, with a parallel array
 * telling which donor and receptor field each result field reads, -1 meaning no source on that
 * side. CreaBaseResultat makes room for both sets of fields, lets ConjuntDeVincles fill them when
 * a linkage file is given and ConjuntPerDefecte otherwise, then settles classic names, layout and
 * the Conservat marks. Both fillers keep entry i of the array in step with field i, and count a
 * field they copy only once the copy has succeeded.
 */
#include "topogen/result_table.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/table_handle_types.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "messages/general.h"
#include "topogen/result_fields.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char SECCIO_VINCLES[] = "BASE_RESULTAT";
const size_t MIDA_VALOR_VINCLE = 512;

bool DescripcioBuida(const CAMP_BD_XP &c)
{
    return c.descripcio[0][0] == '\0';
}

// The donor's identifier field gets " (donor)" in place of its letter.
void MarcaIdentificadorDonant(CAMP_BD_XP *c)
{
    const std::string donant = DonaTextMissatge(msg_general::T_donant);
    for (int i = 0; i < N_IDIOMES_DESCRIPCIO_CAMP_DBF; i++)
    {
        char *d = c->descripcio[i];
        size_t n = strlen(d);
        if (i > 0 && n == 0) continue;
        // The mark adds a space, two brackets and the word, plus the terminator: for a word of 5
        // letters, 9 bytes beyond n. A text without that room stays unmarked.
        if (n + donant.size() + 4 >= MIDA_DESCRIPCIO_CAMP_DBF) continue;
        if (n < 5)
            snprintf(d, MIDA_DESCRIPCIO_CAMP_DBF, "%s",
                     DonaTextMissatge(msg_general::T_Identificador_grafic_intern).c_str());
        else
            d[n - 4] = '\0';
        size_t m = strlen(d);
        snprintf(d + m, MIDA_DESCRIPCIO_CAMP_DBF - m, " (%s)", donant.c_str());
    }
}

// Receptor fields go first, at their own positions. Each admitted donor field is then merged into
// its namesake when S is zero, or added at the end when it has none or S is a letter. A failure
// returns 1 with the fields placed so far left in res.
int ConjuntPerDefecte(BASE_DADES_XP *res, CORRESPONDENCIA_CAMPS *cc, BASE_DADES_XP *don,
                      const BASE_DADES_XP *rec, char S, uint32_t indicadors)
{
    const uint32_t Nr = rec->ncamps;
    for (uint32_t i = 0; i < Nr; i++)
    {
        if (CopiaCampBDXP(&res->Camp[i], &rec->Camp[i]) != 0)
        {
            MostraSenseMemoria();
            return 1;
        }
        res->ncamps = i + 1;
        cc[i] = {-1, static_cast<int32_t>(i), 0};
    }
    for (uint32_t j = 0; j < don->ncamps; j++)
    {
        const bool es_id = j == don->IdGrafic;
        if (es_id && !(indicadors & TRANSFER_ID_GRAFIC_DONANT)) continue;
        if (don->Camp[j].TipusCampGeoTopo > 1) continue;
        bool parat = false;
        // Only the receptor's Nr fields are candidates; donor fields appended earlier lie past Nr
        // and are not compared.
        for (uint32_t k = 0; k < Nr && !parat; k++)
        {
            if (KxIgualsSenseCas1252(res->Camp[k].NomCamp, don->Camp[j].NomCamp))
            {
                if (!S)
                {
                    FusionaDefinicioCamp(&res->Camp[k], &don->Camp[j]);
                    // The merged field keeps its receptor source and gains a donor one: receptor
                    // field 2 and donor field 5 end as {5, 2, 0}.
                    cc[k].CampDonant = static_cast<int32_t>(j);
                }
                else
                {
                    if (!DesdoblaCampsHomonims(res, k, don, j, S)) return 1;
                    cc[res->ncamps - 1] = {static_cast<int32_t>(j), -1, 0};
                }
                parat = true;
            }
            else if (S)
            {
                // Differently named fields under one description could not be told apart by it, so
                // both get a letter: with S = 'B' the receptor's takes 'A' and the donor's 'B'.
                // Empty descriptions do not count as equal.
                if (!DescripcioBuida(res->Camp[k]) && !DescripcioBuida(don->Camp[j]) &&
                    strcmp(res->Camp[k].descripcio[0], don->Camp[j].descripcio[0]) == 0)
                {
                    AfegeixSufixDescripcio(&res->Camp[k], static_cast<char>(S - 1));
                    AfegeixSufixDescripcio(&don->Camp[j], S);
                }
                if (AfegeixCampSufixSeguent(res, k, don, j, S))
                {
                    cc[res->ncamps - 1] = {static_cast<int32_t>(j), -1, 0};
                    parat = true;
                }
            }
        }
        if (!parat)
        {
            if (CopiaCampBDXP(&res->Camp[res->ncamps], &don->Camp[j]) != 0)
            {
                MostraSenseMemoria();
                return 1;
            }
            cc[res->ncamps++] = {static_cast<int32_t>(j), -1, 0};
        }
        // With S set, each way of placing a donor field appends it, so the donor's identifier is
        // the last field here. The receptor's identifier gets a fixed name and description,
        // replacing whatever the suffix steps left there.
        if (es_id && S)
        {
            MarcaIdentificadorDonant(&res->Camp[res->ncamps - 1]);
            if (rec->IdGrafic < Nr)
            {
                CAMP_BD_XP &id = res->Camp[rec->IdGrafic];
                snprintf(id.NomCamp, sizeof id.NomCamp, "ID_GRAFIC");
                snprintf(id.descripcio[0], sizeof id.descripcio[0], "%s",
                         DonaTextMissatge(msg_general::T_Identificador_grafic_intern).c_str());
            }
        }
    }
    return 0;
}

// A name of a linkage value, trimmed.
std::string Retalla(std::string t)
{
    std::vector<char> b(t.begin(), t.end());
    b.push_back('\0');
    TreuSaltsLiniaFinals(b.data());
    TreuBlancsExtrems(b.data());
    return b.data();
}

void ErrorVincles(const std::string &abans, const char *vincles)
{
    std::string text = abans + FormataMissatge(msg_general::FormatIncorrecte_s, vincles);
    MostraError(text.c_str());
}

// A field name of the linkage file corrected for the DBF layer; false (after the message) when it
// had to change.
bool NomCampVincle(std::string *nom, const char *vincles)
{
    char b[MIDA_NOM_CAMP_DBF];
    snprintf(b, sizeof b, "%s", nom->c_str());
    // The comparison also catches a name longer than the buffer, which the copy above has already
    // cut before the correction sees it.
    if (CorregeixNomCampDBF(b) || *nom != b)
    {
        ErrorVincles(DonaTextMissatge(msg_general::Nom_camp_DBF_invalid) + "\n" + *nom + "\n", vincles);
        return false;
    }
    return true;
}

int32_t CercaCamp(const BASE_DADES_XP *bd, const std::string &nom)
{
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (KxIgualsSenseCas1252(bd->Camp[i].NomCamp, nom)) return static_cast<int32_t>(i);
    return -1;
}

// Field 0 is the receptor's identifier, and each key adds one field after it, in key order. A
// value gives result name, receptor field and donor field: NOM,CODI,CLAU merges both sources,
// NOM,CODI takes the receptor's alone and NOM,,CLAU the donor's alone. A line that is refused
// returns 1 with the earlier fields still in res.
int ConjuntDeVincles(BASE_DADES_XP *res, CORRESPONDENCIA_CAMPS *cc, const BASE_DADES_XP *don,
                     const BASE_DADES_XP *rec, const char *vincles)
{
    // The identifier: the receptor's, whose values it takes (the donor's may be narrower).
    if (rec->IdGrafic >= rec->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    if (CopiaCampBDXP(&res->Camp[0], &rec->Camp[rec->IdGrafic]) != 0)
    {
        MostraSenseMemoria();
        return 1;
    }
    res->ncamps = 1;
    res->IdGrafic = 0;
    cc[0] = {-1, static_cast<int32_t>(rec->IdGrafic), 0};
    const uint32_t maxim = rec->ncamps + don->ncamps;
    // The first absent or empty key ends the list, so a gap in the numbering hides the keys after
    // it. The bound keeps n within the unsigned short printed into the key.
    for (unsigned n = 1; n < 65536; n++)
    {
        char clau[16], valor[MIDA_VALOR_VINCLE] = "";
        snprintf(clau, sizeof clau, "Camp%hu", static_cast<unsigned short>(n));
        LlegeixCadenaINI(SECCIO_VINCLES, clau, "", valor, sizeof valor, vincles);
        if (!valor[0]) break;
        std::string v = valor;
        size_t c1 = v.find(',');
        if (c1 == std::string::npos)
        {
            ErrorVincles("", vincles);
            return 1;
        }
        size_t c2 = v.find(',', c1 + 1);
        std::string nom = Retalla(v.substr(0, c1));
        std::string nom_rec =
            Retalla(v.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
        std::string nom_don = c2 == std::string::npos ? "" : Retalla(v.substr(c2 + 1));
        char b[MIDA_NOM_CAMP_DBF];
        snprintf(b, sizeof b, "%s", nom.c_str());
        // A result name only labels a new field, so a corrected one is reported and used. A source
        // name has to match an existing field, so the same correction stops the run further down.
        if (CorregeixNomCampDBF(b) || nom != b)
        {
            std::string text = DonaTextMissatge(msg_general::Nom_camp_DBF_invalid) + "\n" + nom;
            MostraError(text.c_str());
        }
        nom = b;
        // Past this test a link has a result name and at least one source, which the choice of
        // `font` relies on.
        if ((c2 == std::string::npos && nom_rec.empty()) || (nom_rec.empty() && nom_don.empty()) ||
            nom.empty())
        {
            ErrorVincles("", vincles);
            return 1;
        }
        if (!nom_rec.empty() && !NomCampVincle(&nom_rec, vincles)) return 1;
        if (!nom_don.empty() && !NomCampVincle(&nom_don, vincles)) return 1;
        // The table was made for maxim fields and the identifier takes one: tables of 3 and 2
        // fields leave room for four links. Links may repeat a source field, so the file could ask
        // for more.
        if (res->ncamps >= maxim)
        {
            ErrorVincles("", vincles);
            return 1;
        }
        CAMP_BD_XP *nou = &res->Camp[res->ncamps];
        CORRESPONDENCIA_CAMPS e{-1, -1, 0};
        // A field named and not found in its table stops the table, naming the field.
        auto troba = [&](const BASE_DADES_XP *bd, const std::string &nom, uint16_t missatge, int32_t *camp)
        {
            if (nom.empty()) return true;
            *camp = CercaCamp(bd, nom);
            if (*camp >= 0) return true;
            ErrorVincles(FormataMissatge(missatge, nom.c_str()) + "\n", vincles);
            return false;
        };
        if (!troba(rec, nom_rec, msg_general::Camp_s_no_trobat_receptor, &e.CampReceptor) ||
            !troba(don, nom_don, msg_general::Camp_s_no_trobat_donant, &e.CampDonant))
            return 1;
        const CAMP_BD_XP *font = e.CampReceptor >= 0 ? &rec->Camp[e.CampReceptor] : &don->Camp[e.CampDonant];
        if (CopiaCampBDXP(nou, font) != 0)
        {
            MostraSenseMemoria();
            return 1;
        }
        if (e.CampReceptor >= 0 && e.CampDonant >= 0) FusionaDefinicioCamp(nou, &don->Camp[e.CampDonant]);
        snprintf(nou->NomCamp, sizeof nou->NomCamp, "%s", nom.c_str());
        cc[res->ncamps++] = e;
    }
    if (res->ncamps == 1)
    {
        std::string text = FormataMissatge(msg_general::FormatIncorrecte_s, vincles) + "\n" +
                           DonaTextMissatge(msg_general::Nomes_importa_identificador_grafic) + "\n" +
                           DonaTextMissatge(msg_general::Segur_q_vols_continuar);
        MostraInformacio(text.c_str());
    }
    return 0;
}
} // namespace

// Both inputs are read as BASE_DADES_XP, so they must be DBF tables. Each block is stored in the
// caller's variables as soon as it exists, which lets the caller release it after a return of 1.
int CreaBaseResultat(TAULA_BD *resultat, CORRESPONDENCIA_CAMPS **corresp, TAULA_BD *donant,
                     TAULA_BD *receptor, const char *vincles, char lletra_sufix, uint32_t indicadors)
{
    *resultat = TAULA_BD{};
    resultat->tipus = TAULA_BD_DBF;
    *corresp = nullptr;
    BASE_DADES_XP *don = static_cast<BASE_DADES_XP *>(donant->taula);
    const BASE_DADES_XP *rec = static_cast<const BASE_DADES_XP *>(receptor->taula);
    const uint32_t n = rec->ncamps + don->ncamps;
    BASE_DADES_XP *res = CreaBDXP(n ? n : 1);
    if (!res) return 1;
    resultat->taula = res;
    *corresp = static_cast<CORRESPONDENCIA_CAMPS *>(calloc(n + 2, sizeof(CORRESPONDENCIA_CAMPS)));
    if (!*corresp)
    {
        MostraSenseMemoria();
        return 1;
    }
    res->ncamps = 0;
    // Holds for the default set, where receptor fields keep their positions; ConjuntDeVincles
    // overwrites it with 0.
    res->IdGrafic = rec->IdGrafic;
    int r = vincles ? ConjuntDeVincles(res, *corresp, don, rec, vincles)
                    : ConjuntPerDefecte(res, *corresp, don, rec, lletra_sufix, indicadors);
    if (r) return 1;
    // A renamed field takes a classic name made from its new one.
    for (uint32_t i = 0; i < res->ncamps; i++)
        if (strcmp(res->Camp[i].NomCampClassic, res->Camp[i].NomCamp) != 0)
            res->Camp[i].NomCampClassic[0] = '\0';
    PreparaEstructuraDBF(res);
    for (uint32_t i = 0; i < res->ncamps; i++)
    {
        CORRESPONDENCIA_CAMPS &c = (*corresp)[i];
        // The test against -1 comes first because it guards the index into rec->Camp. A field with
        // only a donor source gets 0; the receptor's identifier and its fields with a nonzero
        // TipusCampGeoTopo get 1.
        c.Conservat = c.CampReceptor >= 0 && (static_cast<uint32_t>(c.CampReceptor) == rec->IdGrafic ||
                                              rec->Camp[c.CampReceptor].TipusCampGeoTopo != 0)
                          ? 1
                          : 0;
    }
    return 0;
}
