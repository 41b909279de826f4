#include "dbf/dbf_rel1.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_io.h"
#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/table_rel_keys.h"
#include "relformat/rel_versions.h"
#include "win32/windows.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "CapcaDBF";
const double VALOR_SENSE_DADA = 2.9e+301;

void *NouBlocGlobal(size_t mida)
{
    HGLOBAL h = GlobalAlloc(GHND, mida ? mida : 1);
    return h ? GlobalLock(h) : nullptr;
}

CAMP_BD_XP *Enllac(BASE_DADES_XP *bd, uint32_t i)
{
    return bd->Camp[i].visible == CAMP_DBF_LINK_REL1 ? &bd->Camp[i] : nullptr;
}

// The field that opened the link's file and owns its stream and index.
uint32_t Propietari(const BASE_DADES_XP *bd, uint32_t link)
{
    uint32_t p = bd->Camp[link].TaulaAssociadaREL1.CampQueTeFitxerObert;
    return p < bd->ncamps ? p : link;
}

// The key type decides the index layout; it equals the link field's type (checked when linked).
void AlliberaIndex(void *index, char tipus)
{
    if (!index) return;
    if (tipus != 'N')
    {
        auto *entrades = static_cast<ENTRADA_INDEX_RELACIONAL_TEXT *>(index);
        if (entrades[0].valor) AlliberaGlobal(entrades[0].valor);
    }
    AlliberaGlobal(index);
}

// A separator as written in a ".rel": HTML texts lose their line markers, others have their C
// escapes read; every LF becomes CR LF. An empty one is a line break.
char *SeparadorDeREL(const char *valor)
{
    return DescodificaSeparadorREL(valor, false);
}

// The lines of the ".rel", read whole so that the file is closed at once.
bool LlegeixLinies(const char *rel, std::vector<std::string> *linies)
{
    FILE *f = ObreFitxer(rel, "r");
    if (!f) return false;
    std::string actual;
    int c;
    while ((c = fgetc(f)) != EOF)
    {
        if (c == '\n')
        {
            linies->push_back(actual);
            actual.clear();
        }
        else
            actual += static_cast<char>(c);
    }
    if (!actual.empty()) linies->push_back(actual);
    fclose(f);
    for (std::string &l : *linies)
        while (!l.empty() && (l.back() == '\r' || l.back() == '\n'))
            l.pop_back();
    return true;
}

// First word of a line's key, at most `max` characters ("" for none).
std::string PrimeraParaulaClau(const std::string &linia, int max)
{
    std::vector<char> clau(linia.size() + 1);
    DonaClauDeLiniaINI(clau.data(), linia.c_str(), static_cast<uint32_t>(clau.size()));
    char format[16], paraula[64];
    snprintf(format, sizeof format, "%%%ds", max);
    if (sscanf(clau.data(), format, paraula) != 1) return "";
    return paraula;
}

std::string ValorLinia(const std::string &linia, size_t mida)
{
    std::vector<char> valor(mida, '\0');
    if (DonaValorDeLiniaINI(valor.data(), linia.c_str(), static_cast<int16_t>(mida)) < 0) return "";
    TreuSaltsLiniaFinals(valor.data());
    auto conversio = TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text;
    if (conversio) conversio(valor.data());
    return valor.data();
}

bool EsLiniaSaltable(const std::string &linia)
{
    std::string clau = PrimeraParaulaClau(linia, 12);
    return clau.empty() || clau[0] == ';';
}

// Result of reading one of the three keys of a section.
enum class Clau
{
    Trobada,
    FiFitxer,
    Altra
};

Clau LlegeixClau(const std::vector<std::string> &linies, size_t *i, const char *nom, int max, size_t mida,
                 std::string *valor)
{
    while (*i < linies.size() && EsLiniaSaltable(linies[*i]))
        ++*i;
    if (*i >= linies.size()) return Clau::FiFitxer;
    if (PrimeraParaulaClau(linies[*i], max) != nom) return Clau::Altra;
    *valor = ValorLinia(linies[*i], mida);
    ++*i;
    return Clau::Trobada;
}

std::string CarpetaDeCami(const char *cami)
{
    std::string c(cami);
    size_t p = c.find_last_of("\\/:");
    return p == std::string::npos ? std::string() : c.substr(0, p + 1);
}

// Header and descriptors of the associated table, from its open stream.
bool LlegeixCapcaleraAssociada(TAULA_ASSOCIADA_REL1 *t, FILE *f, bool estesa, const char *rel)
{
    uint8_t cap[32];
    uint64_t mida_fitxer = 0;
    if (!PosicionaStream(f, 0) || fread(cap, sizeof cap, 1, f) != 1 || !DonaMidaStream(f, &mida_fitxer))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t->NomFitxer);
        return false;
    }
    t->JocCaracters = cap[29];
    t->nregistres = LlegeixU32LE(cap + 4);
    uint32_t capcalera = LlegeixU16LE(cap + 8);
    t->BytesPerRegistre = estesa ? LlegeixU32LE(cap + 10) : LlegeixU16LE(cap + 10);
    if (capcalera < 33 || t->BytesPerRegistre == 0 || capcalera > mida_fitxer)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, t->NomFitxer);
        return false;
    }
    t->OffsetPrimerRegistre = ((capcalera - 1) / 32) * 32 + 1;
    t->ncamps = (capcalera - 33) / 32;
    t->Camp = static_cast<CAMP_BD_XP *>(NouBlocGlobal(sizeof(CAMP_BD_XP) * (t->ncamps ? t->ncamps : 1)));
    if (!t->Camp)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes,
                            sizeof(CAMP_BD_XP) * static_cast<uint64_t>(t->ncamps));
        return false;
    }
    uint32_t desplacament = 1;
    for (uint32_t i = 0; i < t->ncamps; i++)
    {
        uint8_t d[32];
        if (fread(d, sizeof d, 1, f) != 1)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t->NomFitxer);
            return false;
        }
        CAMP_BD_XP &c = t->Camp[i];
        InicialitzaCampBDXP(&c);
        memcpy(c.NomCamp, d, 11);
        c.NomCamp[11] = '\0';
        CopiaCadenaLimitada(c.NomCampClassic, c.NomCamp, sizeof c.NomCampClassic);
        c.TipusCamp = static_cast<char>(d[11]);
        c.BytesPerCamp = d[16];
        c.decimals = d[17];
        c.visible = CAMP_DBF_OCULT;
        c.BytesAcumulats = desplacament;
        desplacament += c.BytesPerCamp;
        if (estesa)
        {
            MostraError("Extended DBF and REL1 are not supported yet. Please report this ERROR_443 to "
                        "the KeraXon technical support.");
        }
    }
    // A record shorter than its fields would make every read run past it.
    if (desplacament > t->BytesPerRegistre)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, rel);
        return false;
    }
    for (uint32_t i = 1; i < t->ncamps; i++)
        if (t->Camp[i].TipusCamp == 'C' && ComparaInsensible(t->Camp[i].NomCamp, "LINK") == 0 &&
            ComparaInsensible(t->Camp[i - 1].NomCamp, "DESCLINK") == 0)
            t->Camp[i].CampDescripcioLink = static_cast<int32_t>(i - 1);
    return true;
}

// Opens (or shares) the file of a new link and reads its description.
bool PreparaFitxerAssociat(BASE_DADES_XP *bd, uint32_t link, const std::string &cami, bool interactiu,
                           const char *rel)
{
    TAULA_ASSOCIADA_REL1 &t = bd->Camp[link].TaulaAssociadaREL1;
    t.NomFitxer = strdup(cami.c_str());
    if (!t.NomFitxer)
    {
        MostraSenseMemoria();
        return false;
    }
    t.CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    for (uint32_t j = 0; j < bd->ncamps; j++)
    {
        if (j == link || !Enllac(bd, j) || !bd->Camp[j].TaulaAssociadaREL1.NomFitxer) continue;
        if (strcmp(bd->Camp[j].TaulaAssociadaREL1.NomFitxer, t.NomFitxer) != 0) continue;
        uint32_t p = Propietari(bd, j);
        t.CampQueTeFitxerObert = p;
        t.pf = bd->Camp[p].TaulaAssociadaREL1.pf;
        t.EstatFitxer = bd->Camp[p].TaulaAssociadaREL1.EstatFitxer;
        break;
    }
    if (t.CampQueTeFitxerObert == MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        // A network path is only opened: a ".rel" must not make us connect to a share.
        t.pf = ObreFitxer(t.NomFitxer, "rb");
        if (!t.pf)
        {
            if (interactiu)
            {
                MostraErrorMissatge(msg_general::No_puc_obrir_s, t.NomFitxer);
            }
            return false;
        }
        DonaEstatFitxer(t.NomFitxer, &t.EstatFitxer, 1);
    }
    if (!t.pf) return false;
    return LlegeixCapcaleraAssociada(&t, t.pf, bd->versio == VERSIO_DBF_ESTESA, rel);
}

// The key field of the associated table; false after the messages.
bool TrobaCampClau(BASE_DADES_XP *bd, uint32_t link, const std::string &associat,
                   const std::string &principal, bool interactiu, const char *rel)
{
    CAMP_BD_XP &l = bd->Camp[link];
    TAULA_ASSOCIADA_REL1 &t = l.TaulaAssociadaREL1;
    for (uint32_t i = 0; i < t.ncamps; i++)
    {
        const CAMP_BD_XP &c = t.Camp[i];
        if (!EsTipusCampDBFConegut(c.TipusCamp) || associat != c.NomCamp) continue;
        if (c.TipusCamp != l.TipusCamp || c.BytesPerCamp != l.BytesPerCamp)
        {
            if (interactiu)
                MostraErrorFormat(
                    "%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, rel).c_str(),
                    FormataMissatge(msg_general::AssociatRel_PrincipalRel_mateix_tipus, associat, principal)
                        .c_str());
            return false;
        }
        t.CampClau = i;
        return true;
    }
    if (interactiu)
        MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, rel).c_str(),
                          FormataMissatge(msg_general::Camp_s_no_trobat_ASSOCIAT, associat).c_str());
    return false;
}

// The description lines of the associated fields, up to the next section. False on a key that
// names no field.
bool LlegeixDescripcionsAssociades(const std::vector<std::string> &linies, size_t *i, TAULA_ASSOCIADA_REL1 *t,
                                   bool actiu, bool interactiu, const char *rel)
{
    char *pendent = nullptr;
    bool ok = true;
    for (; *i < linies.size(); ++*i)
    {
        std::string clau = PrimeraParaulaClau(linies[*i], 12);
        if (clau.empty()) continue;
        if (clau[0] == '[') break;
        if (!actiu) continue;
        std::string valor = ValorLinia(linies[*i], MIDA_DESCRIPCIO_CAMP_DBF);
        if (clau == "-SEPARA-")
        {
            free(pendent);
            pendent = SeparadorDeREL(valor.c_str());
            continue;
        }
        const bool oculta = clau[0] == ';';
        const char *nom = oculta ? clau.c_str() + 1 : clau.c_str();
        CAMP_BD_XP *camp = nullptr;
        for (uint32_t k = 0; k < t->ncamps && !camp; k++)
            if (strcmp(t->Camp[k].NomCamp, nom) == 0) camp = &t->Camp[k];
        if (!camp)
        {
            if (oculta) continue;
            if (interactiu)
                MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, rel).c_str(),
                                  FormataMissatge(msg_general::Camp_s_no_trobat_ASSOCIAT, clau).c_str());
            ok = false;
            break;
        }
        if (!oculta) camp->visible = CAMP_DBF_VISIBLE;
        CopiaCadenaLimitada(camp->descripcio[0], valor.c_str(), sizeof camp->descripcio[0]);
        if (pendent)
        {
            free(camp->separador.text[0]);
            camp->separador.text[0] = pendent;
            pendent = nullptr;
        }
    }
    free(pendent);
    return ok;
}

// The link field named by PrincipalRel; MAX_TIPUS_NUMERADOR_CAMP_DBF for none, and false when a
// long or special name stops the reading.
bool TrobaCampEnllac(BASE_DADES_XP *bd, const std::string &principal, uint32_t *link)
{
    *link = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        if (!EsTipusCampDBFConegut(c.TipusCamp)) continue;
        int classe = ClasseNomCampDBF(c.NomCamp);
        if (classe == NOM_CAMP_DBF_ESTES || classe == NOM_CAMP_DBF_INVALID)
        {
            MostraErrorFormat("%s REL1 %s (NomCampDBF > 10)[or special characters]",
                              DonaTextMissatge(msg_general::Cas_no_previst).c_str(),
                              DonaTextMissatge(msg_general::conjuncio_i).c_str());
            return false;
        }
        if (ComparaInsensible(c.NomCamp, principal.c_str()) == 0)
        {
            *link = i;
            return true;
        }
    }
    return true;
}

// One "[ASSOCIAT]" section from line *i (after its title). False on failure (reported).
bool LlegeixSeccioAssociat(BASE_DADES_XP *bd, const std::vector<std::string> &linies, size_t *i,
                           bool interactiu, const char *rel)
{
    static const char *const falta[] = {"\n\"NomFitxer=\" not found.", "\n\"AssociatRel=\" not found.",
                                        "\n\"PrincipalRel=\" not found."};
    std::string cami, associat, principal;
    if (LlegeixClau(linies, i, "NomFitxer", 10, MIDA_CAMI, &cami) != Clau::Trobada ||
        LlegeixClau(linies, i, "AssociatRel", 11, MIDA_NOM_CAMP_DBF, &associat) != Clau::Trobada ||
        LlegeixClau(linies, i, "PrincipalRel", 12, MIDA_NOM_CAMP_DBF, &principal) != Clau::Trobada)
    {
        int k = cami.empty() && associat.empty() ? 0 : (associat.empty() ? 1 : 2);
        if (interactiu)
            MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, rel).c_str(),
                              falta[k]);
        return false;
    }
    if (associat.size() > 10) associat.resize(10);
    char resolt[MIDA_CAMI];
    CopiaCadenaLimitada(resolt, cami.c_str(), sizeof resolt);
    std::string carpeta = CarpetaDeCami(rel);
    char *r = ResolCamiRelatiu(carpeta.c_str(), resolt, true);
    if (r && r != resolt) memmove(resolt, r, strlen(r) + 1);

    uint32_t link;
    if (!TrobaCampEnllac(bd, principal, &link)) return false;
    if (link == MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, rel).c_str(),
                          FormataMissatge(msg_general::Camp_s_no_trobat_PRINCIPAL, principal).c_str());
        return false;
    }
    CAMP_BD_XP &l = bd->Camp[link];
    bool actiu = l.visible != CAMP_DBF_OCULT;
    if (l.visible == CAMP_DBF_LINK_REL1)
    {
        MostraErrorMissatge(msg_general::Dos_tesaurus_mateix_camp);
        actiu = false;
    }
    if (actiu)
    {
        memset(&l.TaulaAssociadaREL1, 0, sizeof l.TaulaAssociadaREL1);
        l.visible = CAMP_DBF_LINK_REL1;
        if (!PreparaFitxerAssociat(bd, link, resolt, interactiu, rel) ||
            !TrobaCampClau(bd, link, associat, principal, interactiu, rel))
            return false;
        l.TaulaAssociadaREL1.PucFerCercaBinaria = PreparaCampRelacional(link, bd);
    }
    return LlegeixDescripcionsAssociades(linies, i, &l.TaulaAssociadaREL1, actiu, interactiu, rel);
}

bool ComencaSeccio(const std::string &linia, const char *titol)
{
    std::vector<char> v(linia.begin(), linia.end());
    v.push_back('\0');
    TreuBlancsExtrems(v.data());
    return strncmp(v.data(), titol, strlen(titol)) == 0;
}

// The key values of the associated records, read from the open stream into the index.
bool LlegeixClausIndex(FILE *f, const TAULA_ASSOCIADA_REL1 &t, const CAMP_BD_XP &clau, void *entrades,
                       char *valors)
{
    std::vector<char> registre(t.BytesPerRegistre);
    const uint32_t w = clau.BytesPerCamp;
    if (!PosicionaStream(f, t.OffsetPrimerRegistre)) return false;
    for (uint32_t r = 0; r < t.nregistres; r++)
    {
        if (fread(registre.data(), t.BytesPerRegistre, 1, f) != 1) return false;
        const char *v = registre.data() + clau.BytesAcumulats;
        if (valors)
        {
            auto *e = static_cast<ENTRADA_INDEX_RELACIONAL_TEXT *>(entrades) + r;
            e->registre = r;
            e->valor = valors + static_cast<size_t>(r) * (w + 1);
            memcpy(e->valor, v, w);
            e->valor[w] = '\0';
        }
        else
        {
            auto *e = static_cast<ENTRADA_INDEX_RELACIONAL_NUMERIC *>(entrades) + r;
            std::string text(v, w);
            e->registre = r;
            e->valor = EsCadenaEnBlanc(text.c_str()) ? VALOR_SENSE_DADA : strtod(text.c_str(), nullptr);
        }
    }
    return true;
}

// After sorting, the entry that addresses the start of the value block trades its value (and
// pointer) with the first entry, so that the block is freed through the first entry.
void PosaBlocAlPrimer(ENTRADA_INDEX_RELACIONAL_TEXT *e, uint32_t n, char *bloc, uint32_t w)
{
    for (uint32_t k = 1; k < n; k++)
    {
        if (e[k].valor != bloc) continue;
        std::vector<char> copia(e[0].valor, e[0].valor + w + 1);
        memcpy(e[0].valor, bloc, w + 1);
        memcpy(bloc, copia.data(), w + 1);
        e[k].valor = e[0].valor;
        e[0].valor = bloc;
        return;
    }
}

uint8_t ConstrueixIndex(BASE_DADES_XP *bd, uint32_t link)
{
    TAULA_ASSOCIADA_REL1 &t = bd->Camp[link].TaulaAssociadaREL1;
    t.IndexRelacional = nullptr;
    if (t.nregistres == 0) return 1;
    if (!t.Camp || t.CampClau >= t.ncamps) return 0;
    const CAMP_BD_XP &clau = t.Camp[t.CampClau];
    const char tipus = clau.TipusCamp;
    const uint32_t w = clau.BytesPerCamp;
    void *entrades = nullptr;
    char *valors = nullptr;
    if (tipus == 'C' || tipus == 'D' || tipus == 'L')
    {
        uint64_t mida = static_cast<uint64_t>(t.nregistres) * sizeof(ENTRADA_INDEX_RELACIONAL_TEXT);
        entrades = NouBlocGlobal(mida);
        if (!entrades)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, mida);
            return 0;
        }
        mida = static_cast<uint64_t>(t.nregistres) * (w + 1);
        valors = static_cast<char *>(NouBlocGlobal(mida));
        if (!valors)
        {
            AlliberaGlobal(entrades);
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, mida);
            return 0;
        }
    }
    else if (tipus == 'N')
    {
        uint64_t mida = static_cast<uint64_t>(t.nregistres) * sizeof(ENTRADA_INDEX_RELACIONAL_NUMERIC);
        entrades = NouBlocGlobal(mida);
        if (!entrades)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, mida);
            return 0;
        }
    }
    else
    {
        MostraErrorFormat("Unexpected error. Field type: %c.", tipus);
        return 0;
    }
    FILE *f = bd->Camp[Propietari(bd, link)].TaulaAssociadaREL1.pf;
    bool obert_aqui = false;
    if (!f)
    {
        f = ObreFitxer(t.NomFitxer, "rb");
        obert_aqui = f != nullptr;
    }
    bool ok = f && LlegeixClausIndex(f, t, clau, entrades, valors);
    if (obert_aqui) fclose(f);
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, t.NomFitxer);
        if (valors) AlliberaGlobal(valors);
        AlliberaGlobal(entrades);
        return 0;
    }
    if (valors)
    {
        auto *e = static_cast<ENTRADA_INDEX_RELACIONAL_TEXT *>(entrades);
        qsort(e, t.nregistres, sizeof *e, ComparaEntradesIndexText);
        PosaBlocAlPrimer(e, t.nregistres, valors, w);
    }
    else
        qsort(entrades, t.nregistres, sizeof(ENTRADA_INDEX_RELACIONAL_NUMERIC), ComparaEntradesIndexNumeric);
    t.IndexRelacional = entrades;
    return 1;
}
} // namespace

int ComparaEntradesIndexText(const void *a, const void *b)
{
    return strcmp(static_cast<const ENTRADA_INDEX_RELACIONAL_TEXT *>(a)->valor,
                  static_cast<const ENTRADA_INDEX_RELACIONAL_TEXT *>(b)->valor);
}

int ComparaEntradesIndexNumeric(const void *a, const void *b)
{
    double x = static_cast<const ENTRADA_INDEX_RELACIONAL_NUMERIC *>(a)->valor;
    double y = static_cast<const ENTRADA_INDEX_RELACIONAL_NUMERIC *>(b)->valor;
    return x > y ? 1 : (x < y ? -1 : 0);
}

uint8_t PreparaCampRelacional(uint32_t link, BASE_DADES_XP *bd)
{
    if (!bd || !bd->Camp || link >= bd->ncamps) return 0;
    TAULA_ASSOCIADA_REL1 &t = bd->Camp[link].TaulaAssociadaREL1;
    uint8_t resultat = 0;
    bool compartit = false;
    for (uint32_t j = 0; j < bd->ncamps && t.NomFitxer; j++)
    {
        const TAULA_ASSOCIADA_REL1 &o = bd->Camp[j].TaulaAssociadaREL1;
        if (j == link || !Enllac(bd, j) || !o.NomFitxer || strcmp(o.NomFitxer, t.NomFitxer) != 0) continue;
        compartit = true;
        if (o.CampClau != t.CampClau)
            MostraErrorMissatge(msg_general::ASSOCIAT_mes_d_un_camp);
        else
        {
            t.IndexRelacional = bd->Camp[Propietari(bd, j)].TaulaAssociadaREL1.IndexRelacional;
            resultat = 1;
        }
        break;
    }
    if (!compartit)
    {
        HCURSOR anterior = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        resultat = ConstrueixIndex(bd, link);
        SetCursor(anterior);
    }
    t.PucFerCercaBinaria = resultat;
    return resultat;
}

int ObreTaulesAssociadesBDXP(BASE_DADES_XP *bd)
{
    return ObreTaulesAssociadesBDXPInteractiu(bd, 1);
}

int ObreTaulesAssociadesBDXPInteractiu(BASE_DADES_XP *bd, uint8_t interactiu)
{
    if (!bd || !bd->Camp) return 0;
    char rel[MIDA_CAMI];
    CopiaCadenaLimitada(rel, bd->NomFitxer, sizeof rel);
    char *punt = strrchr(rel, '.');
    if (!punt || static_cast<size_t>(punt - rel) + 4 >= sizeof rel)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    strcpy(punt + 1, "rel");
    if (ComprovaAccesFitxer(rel, 4) != 0) return 0;
    if (EsREL4(rel))
    {
        if (interactiu)
        {
            MostraErrorFormat("%s -> REL4\n%s", rel,
                              DonaTextMissatge(msg_general::No_disponible_versio).c_str());
        }
        return 1;
    }
    std::vector<std::string> linies;
    if (!LlegeixLinies(rel, &linies)) return 0;
    size_t i = 0;
    while (i < linies.size() && !ComencaSeccio(linies[i], "[ASSOCIAT]"))
        i++;
    if (i >= linies.size()) return 0;
    bool ok = true;
    while (ok && i < linies.size() && ComencaSeccio(linies[i], "[ASSOCIAT]"))
    {
        i++;
        ok = LlegeixSeccioAssociat(bd, linies, &i, interactiu != 0, rel);
    }
    if (!ok)
    {
        AlliberaTaulesAssociadesREL1(bd);
        return 1;
    }
    TancaFitxersAssociatsREL1(bd);
    return 0;
}

void TancaFitxersAssociatsREL1(BASE_DADES_XP *bd)
{
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
    {
        if (!Enllac(bd, i)) continue;
        TAULA_ASSOCIADA_REL1 &t = bd->Camp[i].TaulaAssociadaREL1;
        if (t.CampQueTeFitxerObert == MAX_TIPUS_NUMERADOR_CAMP_DBF && t.pf && fclose(t.pf) != 0)
        {
            MostraErrorFormat("%s BDAs: %s %" PRIu32,
                              DonaTextMissatge(msg_general::Error_tancant_fitxer).c_str(),
                              DonaTextMissatge(msg_general::Camp_mot).c_str(), i);
        }
    }
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
        if (Enllac(bd, i)) bd->Camp[i].TaulaAssociadaREL1.pf = nullptr;
}

void AlliberaNomsTaulesAssociadesREL1(BASE_DADES_XP *bd)
{
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
        if (Enllac(bd, i))
        {
            free(bd->Camp[i].TaulaAssociadaREL1.NomFitxer);
            bd->Camp[i].TaulaAssociadaREL1.NomFitxer = nullptr;
        }
}

void AlliberaSeparadorsCampsAssociatsREL1(BASE_DADES_XP *bd)
{
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
    {
        TAULA_ASSOCIADA_REL1 &t = bd->Camp[i].TaulaAssociadaREL1;
        if (!Enllac(bd, i) || !t.Camp) continue;
        for (uint32_t k = 0; k < t.ncamps; k++)
            AlliberaCadenaMultiidioma(&t.Camp[k].separador);
    }
}

void AlliberaCampsTaulesAssociadesREL1(BASE_DADES_XP *bd)
{
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
    {
        TAULA_ASSOCIADA_REL1 &t = bd->Camp[i].TaulaAssociadaREL1;
        if (!Enllac(bd, i) || !t.Camp) continue;
        AlliberaGlobal(t.Camp);
        t.Camp = nullptr;
        t.ncamps = 0;
    }
}

void AlliberaIndexsRelacionalsREL1(BASE_DADES_XP *bd)
{
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
    {
        TAULA_ASSOCIADA_REL1 &t = bd->Camp[i].TaulaAssociadaREL1;
        if (Enllac(bd, i) && t.CampQueTeFitxerObert == MAX_TIPUS_NUMERADOR_CAMP_DBF)
            AlliberaIndex(t.IndexRelacional, bd->Camp[i].TipusCamp);
    }
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
        if (Enllac(bd, i))
        {
            bd->Camp[i].TaulaAssociadaREL1.IndexRelacional = nullptr;
            bd->Camp[i].TaulaAssociadaREL1.PucFerCercaBinaria = 0;
        }
}

void AlliberaTaulesAssociadesREL1(BASE_DADES_XP *bd)
{
    if (!bd || !bd->Camp) return;
    AlliberaNomsTaulesAssociadesREL1(bd);
    TancaFitxersAssociatsREL1(bd);
    AlliberaSeparadorsCampsAssociatsREL1(bd);
    AlliberaCampsTaulesAssociadesREL1(bd);
    AlliberaIndexsRelacionalsREL1(bd);
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (Enllac(bd, i))
        {
            memset(&bd->Camp[i].TaulaAssociadaREL1, 0, sizeof bd->Camp[i].TaulaAssociadaREL1);
            bd->Camp[i].TaulaAssociadaREL1.CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
            bd->Camp[i].visible = CAMP_DBF_VISIBLE;
        }
}

void AlliberaIndexRelacionalTaula(const CAMP_BD_XP *camp, BASE_DADES_XP *taula)
{
    if (!camp || !taula || taula->CampQueTeFitxerObert != MAX_TIPUS_NUMERADOR_CAMP_DBF) return;
    AlliberaIndex(taula->IndexRelacional, camp->TipusCamp);
    taula->IndexRelacional = nullptr;
}

void AlliberaSeparadorsCampsBDXP(BASE_DADES_XP *bd)
{
    for (uint32_t i = 0; bd && bd->Camp && i < bd->ncamps; i++)
        AlliberaCadenaMultiidioma(&bd->Camp[i].separador);
}

void AlliberaSeparadorsBDXP(BASE_DADES_XP *bd)
{
    AlliberaSeparadorsCampsBDXP(bd);
    AlliberaSeparadorsCampsAssociatsREL1(bd);
}
