#include "rel/expression_fields.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_structure.h"
#include "docrel/quality_trees.h"
#include "general/arrays.h"
#include "general/file_system.h"
#include "general/internet_bounded.h"
#include "general/memory_file.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/multilingual_text.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/xml_document.h"
#include "general/xml_query.h"
#include "general/xml_xpath.h"
#include "messages/general.h"
#include "odbc/associated_tables.h"
#include "odbc/field_path.h"
#include "odbc/join_values.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"
#include "rel/table_rel_field_view.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char PREFIX_EXPRESSIO[] = "xpath(";
const char NOM_CAMP_EXPRESSIO[] = "EXPRESSION";
const uint32_t AMPLADA_MAXIMA_CAMP_EXPRESSIO = 254;

// A document of an expression is data, not a program: a few megabytes and a minute are plenty.
const uint32_t MIDA_MAXIMA_DESCARREGA_DEFECTE = 16u * 1024u * 1024u;
const uint32_t TEMPS_MAXIM_DESCARREGA_DEFECTE_MS = 60000u;

bool g_permet_descarregues = false;
uint32_t g_mida_maxima = MIDA_MAXIMA_DESCARREGA_DEFECTE;
uint32_t g_temps_maxim_ms = TEMPS_MAXIM_DESCARREGA_DEFECTE_MS;

bool EsSeparador(char c)
{
    return c == '\\' || c == '/';
}

const char *SaltaBlancs(const char *p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// The text between double quotes that begins at `p` (just after the opening quote), a doubled
// quote kept as one; the closing quote is cut with a zero byte. The character after it, or null
// when there is no closing quote.
char *TallaEntreCometes(char *p)
{
    for (char *q = p; *q; q++)
    {
        if (*q != '"') continue;
        if (q[1] == '"')
        {
            memmove(q + 1, q + 2, strlen(q + 2) + 1);
            continue;
        }
        *q = '\0';
        return q + 1;
    }
    return nullptr;
}

bool ComencaPerExpressio(const std::string &valor)
{
    const size_t n = sizeof PREFIX_EXPRESSIO - 1;
    return valor.size() >= n && KxIgualsSenseCas1252(valor.substr(0, n), PREFIX_EXPRESSIO);
}

// A document named by an address rather than by a path.
bool EsAdreca(const char *url)
{
    return EsURL(url, true) != 0 || strstr(url, "://") != nullptr;
}

// The URL and the XPath of an expression value; false when the value does not parse.
bool URLDeValor(const std::string &valor, std::string &url, std::string &xpath)
{
    std::vector<char> b(valor.begin() + static_cast<std::ptrdiff_t>(sizeof PREFIX_EXPRESSIO - 1),
                        valor.end());
    b.push_back('\0');
    char *u = nullptr, *x = nullptr;
    if (AnalitzaExpressioXPath(b.data(), &u, &x) != 0) return false;
    url = u;
    xpath = x;
    return true;
}

// The folder of the table's data source, absolute, with its final separator.
std::string CarpetaFontDades(const TAULA_BD *taula)
{
    const char *font = DonaNomFontDadesBD(taula);
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, font ? font : "");
    char absolut[MIDA_CAMI];
    if (carpeta[0] && DonaCamiAbsolut(absolut, carpeta))
        CopiaCadenaLimitada(carpeta, absolut, sizeof carpeta);
    if (carpeta[0] && !EsSeparador(carpeta[strlen(carpeta) - 1])) PosaSeparadorFinal(carpeta);
    return carpeta;
}

// The path of a local document resolved against the folder, when it lies inside it (also in a
// folder below it); "" otherwise.
std::string CamiDinsCarpeta(const std::string &carpeta, const std::string &nom)
{
    if (carpeta.empty() || nom.empty() || nom.size() >= MIDA_CAMI) return "";
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, nom.c_str(), sizeof cami);
    char *resolt = ResolCamiRelatiu(carpeta.c_str(), cami, true);
    if (!resolt) return "";
    std::string r = resolt;
    if (r.size() <= carpeta.size()) return "";
    for (size_t i = 0; i < carpeta.size(); i++)
    {
        char a = r[i], b = carpeta[i];
        if (EsSeparador(a) && EsSeparador(b)) continue;
        if (KxMajuscula1252(static_cast<unsigned char>(a)) != KxMajuscula1252(static_cast<unsigned char>(b)))
            return "";
    }
    // What follows the folder may not climb out of it.
    int profunditat = 0;
    size_t i = carpeta.size();
    while (i <= r.size())
    {
        size_t fi = i;
        while (fi < r.size() && !EsSeparador(r[fi]))
            fi++;
        std::string part = r.substr(i, fi - i);
        if (part == "..")
        {
            if (--profunditat < 0) return "";
        }
        else if (!part.empty() && part != ".")
            profunditat++;
        i = fi + 1;
    }
    return profunditat > 0 ? r : "";
}

// The message of a value that is not an expression of the form supported.
void MostraValorErroni(const char *camp, const std::string &valor)
{
    MostraErrorFormat("%s\n%s\n%s: %s", FormataMissatge(msg_general::Format_camp_s_invalid, camp).c_str(),
                      FormataMissatge(msg_general::Nomes_suportat_us_s_s_s,
                                      DonaTextMissatge(msg_general::TipusInic_operation).c_str(),
                                      "xpath(\"url\",\"xpath\")", "")
                          .c_str(),
                      DonaTextMissatge(msg_general::Valors_erronis).c_str(), valor.c_str());
}

// The XML document that the expressions name, one open at a time.
class DocumentExpressio
{
  public:
    explicit DocumentExpressio(std::string carpeta) : carpeta_(std::move(carpeta))
    {
        InicialitzaDocXML(&doc_);
    }
    ~DocumentExpressio() { Tanca(); }
    DocumentExpressio(const DocumentExpressio &) = delete;
    DocumentExpressio &operator=(const DocumentExpressio &) = delete;

    // The document named by `url`, opened unless it is the one already open; null when it cannot
    // be (reported), and then no document counts as open.
    xmlDocPtr Obre(const std::string &url)
    {
        if (obert_ && url == url_) return doc_.document;
        Tanca();
        url_ = url;
        if (EsAdreca(url.c_str()))
        {
            char *copia =
                CopiaTemporalURLLimitada(url.c_str(), "expr", ".xml", g_mida_maxima, g_temps_maxim_ms);
            if (!copia) return nullptr;
            int r = ObreDocumentXML(&doc_, copia, nullptr, nullptr, OBRE_XML_INFORMA_ERRORS);
            if (r != 0)
            {
                if (ComprovaAccesFitxer(copia, 0) == 0) EsborraFitxer(copia);
                free(copia);
                return nullptr;
            }
            // The copy goes when the document is closed.
            doc_.esborrar_en_tancar = 1;
            free(copia);
        }
        else
        {
            std::string cami = CamiDinsCarpeta(carpeta_, url);
            if (cami.empty())
            {
                MostraErrorMissatge(msg_general::Document_s_fora_carpeta_taula_s, url.c_str(),
                                    carpeta_.c_str());
                return nullptr;
            }
            if (ObreDocumentXML(&doc_, cami.c_str(), nullptr, nullptr, OBRE_XML_INFORMA_ERRORS) != 0)
                return nullptr;
        }
        obert_ = true;
        return doc_.document;
    }

    void Tanca()
    {
        if (obert_) TancaDocumentXML(&doc_);
        obert_ = false;
        url_.clear();
    }

  private:
    std::string carpeta_;
    DOCUMENT_XML doc_;
    bool obert_ = false;
    std::string url_;
};

// What the results of the expressions say of field 1.
struct RESUM_RESULTATS
{
    uint32_t n_resultats = 0;
    uint32_t mes_llarg = 0;     // longest result as written
    uint32_t digits_enters = 0; // longest part before the decimal point of a numeric result
    uint32_t decimals = 0;      // most decimals of a numeric result
    bool tots_numeros = true;   // every result so far is a number
    bool diversos = false;      // some expression gave more than one result
};

// The table being written: its descriptor and the next record.
struct TAULA_EXPRESSIO
{
    BASE_DADES_XP *bd = nullptr;
    uint32_t registres = 0;
    bool error = false;

    // One record: the expression and one result, each formatted for its field.
    void Escriu(const std::string &expressio, const char *resultat, RESUM_RESULTATS *resum)
    {
        if (error) return;
        std::vector<char> valor(AMPLADA_MAXIMA_CAMP_EXPRESSIO + 4);
        auto cella = [&](uint32_t camp, const char *text)
        {
            CopiaCadenaLimitada(valor.data(), text, valor.size());
            FormataValorPerCamp(valor.data(), &bd->Camp[camp], nullptr, FORMATA_VALOR_RETALLA, 0);
            return EscriuCellaDBF(bd, camp, registres, valor.data(), 1) == 1;
        };
        if (EscriuRegistreDBF(bd, registres, nullptr) != 1 ||
            !cella(0, expressio.substr(0, AMPLADA_MAXIMA_CAMP_EXPRESSIO + 1).c_str()) || !cella(1, resultat))
        {
            error = true;
            return;
        }
        registres++;
        if (!resum) return;
        std::vector<char> text(resultat, resultat + strlen(resultat));
        text.push_back('\0');
        TreuBlancsExtrems(text.data());
        uint32_t longitud =
            static_cast<uint32_t>(std::min<size_t>(strlen(text.data()), AMPLADA_MAXIMA_CAMP_EXPRESSIO));
        resum->n_resultats++;
        resum->mes_llarg = std::max(resum->mes_llarg, longitud);
        // Only plain decimal forms become numbers: a comma or an exponent would not convert
        // back to the same value.
        bool forma_simple = strspn(text.data(), "+-0123456789.") == strlen(text.data());
        int decimals = 0;
        int classe = forma_simple ? ClassificaTextNumeric(text.data(), &decimals) : TEXT_NO_NUMERIC;
        if (classe == TEXT_ENTER_16 || classe == TEXT_ENTER || classe == TEXT_REAL)
        {
            const char *punt = strchr(text.data(), '.');
            uint32_t enters = static_cast<uint32_t>(punt ? punt - text.data() : strlen(text.data()));
            resum->digits_enters = std::max(resum->digits_enters, enters);
            if (decimals > 0) resum->decimals = std::max(resum->decimals, static_cast<uint32_t>(decimals));
        }
        else
            resum->tots_numeros = false;
    }
};

// Creates the file of the expression table; null after message 51 or 3.
BASE_DADES_XP *CreaTaulaExpressio(const char *nom, const char *nom_camp, uint32_t amplada_expressio)
{
    BASE_DADES_XP *bd = CreaBDXP(2);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    char nom_resultat[MIDA_NOM_CAMP_DBF];
    CopiaCadenaLimitada(nom_resultat, nom_camp, sizeof nom_resultat);
    CorregeixNomCampDBF(nom_resultat);
    if (!AssignaCampBDXP(&bd->Camp[0], NOM_CAMP_EXPRESSIO, nullptr, 'C', amplada_expressio, 0,
                         CAMP_DBF_OCULT) ||
        !AssignaCampBDXP(&bd->Camp[1], nom_resultat, nullptr, 'C', AMPLADA_MAXIMA_CAMP_EXPRESSIO, 0,
                         CAMP_DBF_VISIBLE))
    {
        AlliberaBDXP(bd);
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return nullptr;
    }
    bd->nregistres = 0;
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (CreaNouFitxerDBF(bd, nom, MODE_INTERACCIO == 1 ? 1 : 0) != 1)
    {
        AlliberaBDXP(bd);
        if (ComprovaAccesFitxer(nom, 0) == 0) EsborraFitxer(nom);
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return nullptr;
    }
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0)
    {
        AlliberaBDXP(bd);
        EsborraFitxer(nom);
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return nullptr;
    }
    return bd;
}

// Field 1 made as narrow as its results allow and numeric when they all are numbers. False
// after the message of the engine.
bool AjustaCampResultat(BASE_DADES_XP *bd, const RESUM_RESULTATS &resum)
{
    bool numeric = resum.n_resultats > 0 && resum.tots_numeros;
    uint32_t amplada = std::max<uint32_t>(resum.mes_llarg, 1);
    uint32_t decimals = 0;
    if (numeric)
    {
        // Every result must fit written with the most decimals seen.
        decimals = resum.decimals;
        uint32_t necessaria = resum.digits_enters + (decimals ? decimals + 1 : 0);
        amplada = std::max(amplada, std::max<uint32_t>(necessaria, 1));
        if (decimals >= amplada) decimals = amplada - 1;
    }
    if (amplada != bd->Camp[1].BytesPerCamp &&
        CanviaMidaCampDBF(bd, 1, amplada, 0, 0, MIDA_CAMP_MANTE_DIGITS) != 0)
        return false;
    // A type change the engine refuses (reported) leaves the results as texts.
    if (numeric) CanviaTipusCampDBF(bd, 1, 'N', static_cast<uint8_t>(decimals), 0, 0);
    return true;
}

// Field 1 of the new table takes over what the expression field says of its values.
bool TraspassaPropietats(VISTA_CAMP &origen, CAMP_BD_XP *desti)
{
    for (int i = 0; i < N_IDIOMES_DESCRIPCIO_CAMP_DBF; i++)
        CopiaCadenaLimitada(desti->descripcio[i], origen.Descripcio(i), sizeof desti->descripcio[i]);
    // A field that showed its joins is a visible one; the joins are placed afterwards.
    desti->visible = origen.visible() == CAMP_DBF_OCULT ? CAMP_DBF_OCULT : CAMP_DBF_VISIBLE;
    desti->simbolitzable = origen.simbolitzable();
    desti->CampDescripcioLink = origen.CampDescripcioLink();
    desti->EsLink = origen.EsLink();
    desti->EsEmbed = origen.EsEmbed();
    desti->TractamentVariable = origen.TractamentVariable();
    CopiaCadenaLimitada(desti->unitats, origen.unitats(), sizeof desti->unitats);
    desti->MostrarUnitats = origen.MostrarUnitats();
    desti->TipusCampGeoTopo = origen.TipusGeoTopo();
    AlliberaCadenaMultiidioma(&desti->separador);
    if (DuplicaCadenaMultiidioma(&desti->separador, origen.separador()) != 0) return false;
    return AfegeixArbreQualitat(&desti->ParametresQualitat, origen.qualitat(), nullptr) == 0;
}

void AlliberaValors(std::vector<char *> &textos)
{
    for (char *t : textos)
        free(t);
    textos.clear();
}
} // namespace

int AnalitzaExpressioXPath(char *text, char **url, char **xpath)
{
    if (!text || !url || !xpath) return 1;
    *url = *xpath = nullptr;
    char *p = strchr(text, '"');
    if (!p) return 1;
    char *u = p + 1;
    char *resta = TallaEntreCometes(u);
    if (!resta) return 1;
    resta = const_cast<char *>(SaltaBlancs(resta));
    if (*resta != ',') return 1;
    p = strchr(resta + 1, '"');
    if (!p) return 1;
    char *x = p + 1;
    resta = TallaEntreCometes(x);
    if (!resta) return 1;
    resta = const_cast<char *>(SaltaBlancs(resta));
    if (*resta != ')') return 1;
    *url = u;
    *xpath = x;
    return 0;
}

int ConverteixCampExpressioATaula(TAULA_BD *principal, TAULA_BD *taula, uint32_t camp, uint8_t temporal)
{
    if (!taula || (taula->tipus != TAULA_BD_DBF && taula->tipus != TAULA_BD_ODBC) ||
        camp >= DonaNCampsBD(taula))
    {
        InformaTipusTaulaBDNoServit(__LINE__);
        return 1;
    }
    if (!principal || principal->tipus == TAULA_BD_BUIDA || !principal->taula) principal = taula;
    void *descriptor = DonaPunterCampBD(taula, camp);
    VISTA_CAMP origen(descriptor, taula->tipus);
    const std::string nom_camp = DonaNomCampBD(taula, camp, true);

    // 1-2. Every record's value, trimmed, sorted by bytes and without repetitions.
    ACCES_A_CAMP_BD4 acces;
    PAS_ACCES_A_CAMP_BD4 pas{camp, ALIES_DARRER_PAS_BD4};
    acces.n_passos = 1;
    acces.passos = &pas;
    char **files = nullptr;
    uint32_t n_registres = 0, amplada_camp = 0;
    if (CarregaValorsCampAccesBD4(taula, &acces, &files, &n_registres, &amplada_camp) != 1) return 1;
    std::vector<std::string> valors;
    valors.reserve(n_registres);
    for (uint32_t i = 0; i < n_registres && files; i++)
    {
        std::vector<char> b(files[i], files[i] + strlen(files[i]));
        b.push_back('\0');
        TreuBlancsExtrems(b.data());
        valors.emplace_back(b.data());
    }
    AlliberaMatriu2D(files);
    std::sort(valors.begin(), valors.end());
    valors.erase(std::unique(valors.begin(), valors.end()), valors.end());

    // A field that names a document on a server is left as it is while fetching is not allowed.
    if (!g_permet_descarregues)
        for (const std::string &v : valors)
        {
            std::string url, xpath;
            if (ComencaPerExpressio(v) && URLDeValor(v, url, xpath) && EsAdrecaHttpOHttps(url.c_str()))
                return 0;
        }

    // 3. The file of the new table.
    const std::string carpeta = CarpetaFontDades(taula);
    char *nom =
        temporal ? CreaNomFitxerTemporal("expr", ".dbf") : DonaNomFitxerUnic(carpeta.c_str(), "expr.dbf");
    if (!nom) return 1;
    std::string cami = nom;
    free(nom);
    uint32_t amplada_expressio =
        std::min(std::max<uint32_t>(DonaAmpladaCampBD(taula, camp), 1), AMPLADA_MAXIMA_CAMP_EXPRESSIO);
    TAULA_EXPRESSIO t;
    t.bd = CreaTaulaExpressio(cami.c_str(), nom_camp.c_str(), amplada_expressio);
    if (!t.bd) return 1;

    // 4. The records.
    RESUM_RESULTATS resum;
    {
        DocumentExpressio document(carpeta);
        for (const std::string &v : valors)
        {
            if (t.error) break;
            if (EsCadenaEnBlanc(v.c_str()))
            {
                t.Escriu("", "", nullptr);
                continue;
            }
            std::string url, xpath, traduida;
            if (!ComencaPerExpressio(v) || !URLDeValor(v, url, xpath) ||
                !TradueixXPathXML(xpath.c_str(), traduida))
            {
                MostraValorErroni(nom_camp.c_str(), v);
                continue;
            }
            xmlDocPtr doc = document.Obre(url);
            if (!doc) continue;
            char **textos = nullptr;
            int n = 0;
            if (DonaTextsXPathDocXML(doc, &textos, &n, xpath.c_str(), 0) != 0 || !textos) n = 0;
            std::vector<char *> resultats(textos, textos + n);
            free(textos);
            if (n > 1) resum.diversos = true;
            for (char *r : resultats)
                t.Escriu(v, r, &resum);
            AlliberaValors(resultats);
        }
    }

    // 5-6. The count written, the file closed, field 1 fitted to its results.
    t.bd->nregistres = t.registres;
    bool ok = !t.error && EscriuNRegistresDBF(t.bd) == 1;
    // The records and the count are only sure once the table closes well.
    if (!ok)
        TancaFitxerBDXP(t.bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    else
        ok = TancaTaulaEscritaBDXP(t.bd) == 1;
    if (ok) ok = AjustaCampResultat(t.bd, resum);
    AlliberaBDXP(t.bd);
    t.bd = nullptr;
    BASE_DADES_XP *bd = ok ? ObreDBF(cami.c_str(), OBRE_DBF_SENSE_REL) : nullptr;
    if (!bd)
    {
        if (ok) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami.c_str());
        EsborraFitxer(cami.c_str());
        return 1;
    }
    bd->ModeAcces = static_cast<uint32_t>(DonaGestioMemoriaTaules());
    CAMP_BD_XP *resultat = &bd->Camp[1];
    bd->Camp[0].visible = CAMP_DBF_OCULT;
    bd->Camp[0].simbolitzable = 0;
    if (!TraspassaPropietats(origen, resultat))
    {
        AlliberaBDXP(bd);
        EsborraFitxer(cami.c_str());
        return 1;
    }

    // 8-9. The join handle, its aliases, and the field's tables.
    TAULA_BD nova;
    InicialitzaTaulaBD(&nova, TAULA_BD_DBF, bd, resum.diversos ? RELACIO_N_N : RELACIO_N_1);
    if (temporal) bd->EsTaulaTemporal = 1;
    CAMP_BD_XP *camp_dbf = taula->tipus == TAULA_BD_DBF ? static_cast<CAMP_BD_XP *>(descriptor) : nullptr;
    CAMP_ODBC *camp_odbc = taula->tipus == TAULA_BD_ODBC ? static_cast<CAMP_ODBC *>(descriptor) : nullptr;
    // 7. Tables the expression field had hang now from the results.
    uint32_t n_antigues = origen.NTaulesAssociades();
    TAULA_BD *antigues = origen.TaulaAssociada();
    origen.NTaulesAssociades() = 0;
    origen.TaulaAssociada() = nullptr;
    char alies[16];
    snprintf(alies, sizeof alies, "%u", DonaNTaulesBD(principal));
    if (CreaAliesTaulaAssociada(principal, &nova, camp_dbf, camp_odbc, nullptr, alies) != 0 ||
        AfegeixTaulaAssociadaCamp(&nova, 0, camp_dbf, camp_odbc, nullptr) != 0)
    {
        origen.NTaulesAssociades() = n_antigues;
        origen.TaulaAssociada() = antigues;
        AlliberaTaulaBD(&nova);
        EsborraFitxer(cami.c_str());
        return 1;
    }
    if (n_antigues)
    {
        resultat->NTaulesAssociades = n_antigues;
        resultat->TaulaAssociada = antigues;
        resultat->visible = CAMP_DBF_LINK_REL4;
    }
    if (!temporal) origen.EsExpressio() = 0;

    // 10. The expression field itself is only the key now.
    origen.simbolitzable() = 0;
    AlliberaCadenaMultiidioma(origen.separador());
    origen.unitats()[0] = '\0';
    origen.MostrarUnitats() = 0;
    return 0;
}

void PermetDescarreguesCampsExpressio(bool permet)
{
    g_permet_descarregues = permet;
}

bool DescarreguesCampsExpressioPermeses()
{
    return g_permet_descarregues;
}

void FixaLimitsDescarregaCampsExpressio(uint32_t mida_maxima, uint32_t temps_maxim_ms)
{
    g_mida_maxima = mida_maxima;
    g_temps_maxim_ms = temps_maxim_ms;
}

void ReiniciaCampsExpressio()
{
    g_permet_descarregues = false;
    g_mida_maxima = MIDA_MAXIMA_DESCARREGA_DEFECTE;
    g_temps_maxim_ms = TEMPS_MAXIM_DESCARREGA_DEFECTE_MS;
}
