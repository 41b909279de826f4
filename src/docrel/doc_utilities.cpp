#include "docrel/doc_utilities.h"

#include "docrel/category_lists.h"
#include "docrel/doc_keys.h"
#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/numeric_limits.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/cell_geometry.h"
#include "img/grid_alignment.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "docdvc";
// The pieces in which one key is looked for: at most this many characters...
const size_t MIDA_TROS_CLAU_DOC = 254;
// ...and a piece shorter than this (its line feed included) ends the key lines.
const size_t MIN_TROS_CLAU_DOC = 13;

std::string SenseExtensioPol(const std::string &cami)
{
    char ext[8];
    DonaExtensio(ext, 4, cami.c_str());
    return KxIgualsSenseCas1252(ext, "pol") ? std::string(DonaCamiSenseExtensio(cami.c_str())) : cami;
}

// The whole content of an open stream; false after a read error.
bool LlegeixTotFlux(FILE *f, std::string *contingut)
{
    char bloc[4096];
    size_t n;
    while ((n = fread(bloc, 1, sizeof bloc, f)) > 0)
        contingut->append(bloc, n);
    return ferror(f) == 0;
}

// How the key reader sees a line: it reads in pieces of at most MIDA_TROS_CLAU_DOC characters,
// stops at the first piece shorter than MIN_TROS_CLAU_DOC, and looks for the key only in a line's
// first piece.
enum VISTA_LINIA_DOC
{
    LINIA_DOC_FI,         // the first piece ends the search: the line is not looked at
    LINIA_DOC_CLAU,       // looked at, and the search goes on after it
    LINIA_DOC_CLAU_FINAL, // looked at, then a short last piece ends the search
};

// A line of `llarg` characters (NUL bytes included), followed by a line feed when `salt`.
VISTA_LINIA_DOC VeuLiniaDoc(size_t llarg, bool salt)
{
    size_t total = llarg + (salt ? 1 : 0), darrer = total % MIDA_TROS_CLAU_DOC;
    if (total < MIN_TROS_CLAU_DOC) return LINIA_DOC_FI;
    return darrer != 0 && darrer < MIN_TROS_CLAU_DOC ? LINIA_DOC_CLAU_FINAL : LINIA_DOC_CLAU;
}

// `tros` is a line's first piece without its line feed.
bool ComencaAmbClauDoc(const std::string &tros, const char *clau)
{
    size_t llarg = strlen(clau);
    return tros.size() >= llarg && tros.compare(0, llarg, clau) == 0;
}

// The value of a key line: its first piece after the key padded to 12, the colon and the blank.
std::string ValorLiniaDoc(const std::string &tros)
{
    return tros.size() > 14 ? tros.substr(14) : std::string();
}

// The next line of a text stream: its first `maxim` characters, its length and whether a line
// feed ended it; false at the end of the stream.
bool LlegeixLiniaDoc(FILE *f, size_t maxim, std::string *tros, size_t *llarg, bool *salt)
{
    tros->clear();
    *llarg = 0;
    *salt = false;
    for (int c = getc(f); c != EOF; c = getc(f))
    {
        if (c == '\n')
        {
            *salt = true;
            break;
        }
        if ((*llarg)++ < maxim) tros->push_back(static_cast<char>(c));
    }
    return *llarg > 0 || *salt;
}

// The lines of a documentation file as its text stream gives them (CR LF read as a line feed),
// and past a Ctrl-Z too: the reader stops there, but the writer keeps what follows.
struct LINIES_DOC
{
    std::vector<std::string> linies;
    bool salt_final = false; // the last line ends with a line feed
};

LINIES_DOC PartLiniesDoc(const std::string &cru)
{
    LINIES_DOC d;
    for (size_t inici = 0; inici < cru.size();)
    {
        size_t fi = cru.find('\n', inici);
        d.salt_final = fi != std::string::npos;
        if (!d.salt_final) fi = cru.size();
        size_t llarg = fi - inici;
        if (d.salt_final && llarg > 0 && cru[fi - 1] == '\r') llarg--;
        d.linies.push_back(cru.substr(inici, llarg));
        inici = fi + 1;
    }
    return d;
}

std::string JuntaLiniesDoc(const LINIES_DOC &d)
{
    std::string text;
    for (size_t i = 0; i < d.linies.size(); i++)
    {
        text += d.linies[i];
        if (i + 1 < d.linies.size() || d.salt_final) text += '\n';
    }
    return text;
}

// What the key reader sees of those lines: the lines it looks at with their first pieces, and the
// line before which a new key line stands where the reader finds it.
struct VISTA_CLAUS_DOC
{
    std::vector<size_t> linies;
    std::vector<std::string> trossos;
    size_t lloc;
};

VISTA_CLAUS_DOC VeuClausDoc(const LINIES_DOC &d)
{
    VISTA_CLAUS_DOC v;
    v.lloc = d.linies.size();
    for (size_t i = 0; i < d.linies.size(); i++)
    {
        const std::string &t = d.linies[i];
        const size_t ctrlz = t.find('\x1A');
        const size_t llarg = std::min(ctrlz, t.size());
        const VISTA_LINIA_DOC vista =
            VeuLiniaDoc(llarg, ctrlz == std::string::npos && (i + 1 < d.linies.size() || d.salt_final));
        if (vista != LINIA_DOC_FI)
        {
            v.linies.push_back(i);
            v.trossos.push_back(t.substr(0, std::min(llarg, MIDA_TROS_CLAU_DOC)));
        }
        // Nothing after this line is seen: a line added after it would not be.
        if (vista != LINIA_DOC_CLAU || ctrlz != std::string::npos)
        {
            v.lloc = i;
            break;
        }
    }
    // A last line without a line feed gets one when a line follows it.
    if (v.lloc == d.linies.size() && v.lloc > 0 && !d.salt_final &&
        VeuLiniaDoc(d.linies.back().size(), true) != LINIA_DOC_CLAU)
        v.lloc--;
    return v;
}

// `d` with its n-th line of the key, as the reader finds it, replaced by `linia` (a Ctrl-Z and
// what follows it on that line kept), or with `linia` added where the reader finds it; false when
// the reader would then not give `linia` whole as the n-th line of the key, or would see any
// other line differently.
bool PosaLiniaClauDoc(const LINIES_DOC &d, const char *clau, const std::string &linia, int n, LINIES_DOC *nou)
{
    if (linia.find('\n') != std::string::npos || linia.size() > MIDA_TROS_CLAU_DOC) return false;
    const VISTA_CLAUS_DOC abans = VeuClausDoc(d);
    std::vector<std::string> esperat = abans.trossos;
    *nou = d;
    size_t k = 0;
    for (int comptador = 0; k < abans.linies.size(); k++)
        if (ComencaAmbClauDoc(abans.trossos[k], clau) && ++comptador == n) break;
    if (k < abans.linies.size())
    {
        std::string &t = nou->linies[abans.linies[k]];
        const size_t ctrlz = t.find('\x1A');
        t = linia + (ctrlz == std::string::npos ? std::string() : t.substr(ctrlz));
        esperat[k] = linia;
    }
    else
    {
        if (abans.lloc == d.linies.size()) nou->salt_final = true;
        nou->linies.insert(nou->linies.begin() + static_cast<ptrdiff_t>(abans.lloc), linia);
        k = static_cast<size_t>(std::count_if(abans.linies.begin(), abans.linies.end(),
                                              [&](size_t i) { return i < abans.lloc; }));
        esperat.insert(esperat.begin() + static_cast<ptrdiff_t>(k), linia);
    }
    if (VeuClausDoc(*nou).trossos != esperat) return false;
    return std::count_if(esperat.begin(), esperat.begin() + static_cast<ptrdiff_t>(k) + 1,
                         [&](const std::string &t) { return ComencaAmbClauDoc(t, clau); }) == n;
}

// The key line of a value; false when the reader, which takes the value from the 15th character,
// would not give it back (a key longer than 12 pushes the value past that column).
bool LiniaClau(const char *clau, const char *valor, std::string *linia)
{
    const std::string v = DonaTextPerFitxerDoc(valor);
    *linia = FormataText("%-12s: %s", clau, v.c_str());
    return ValorLiniaDoc(*linia) == v;
}

std::string AlineaDreta(const std::string &text, size_t amplada)
{
    return text.size() >= amplada ? text : std::string(amplada - text.size(), ' ') + text;
}

double LogAbs(double v)
{
    return v == 0 ? 0 : std::log10(std::fabs(v));
}

// The record with its own copy of `comentari`; null after message 264, the record released.
template <typename DOC> DOC *AmbComentari(DOC *doc, const char *comentari, void (*allibera)(DOC *))
{
    if (comentari && !(doc->comment = strdup(comentari)))
    {
        MostraSenseMemoria();
        allibera(doc);
        return nullptr;
    }
    return doc;
}
} // namespace

const char *DonaExtensioDoc(const char *extensio)
{
    static const char *const TAULA[][2] = {
        {"pnt", ".dvt"}, {"arc", ".dva"}, {"nod", ".dvn"}, {"pol", ".dvp"}, {"img", ".doc"}};
    if (!extensio) return "";
    if (*extensio == '.') extensio++;
    for (const auto &t : TAULA)
        if (KxIgualsSenseCas1252(extensio, t[0])) return t[1];
    return "";
}

int AfegeixCiclatDocArcs(const char *arcs, const char *poligons)
{
    char doc[MIDA_CAMI];
    CopiaCadenaLimitada(doc, arcs, sizeof doc);
    AfegeixExtensioSiCal(doc, ".dva");
    if (ComprovaAccesFitxer(doc, 6) != 0) return 1;
    DOC_VECTOR *d = LlegeixDocVector(arcs, ".dva", 0);
    if (!d)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, doc);
        return 1;
    }
    char relatiu[MIDA_CAMI];
    CopiaCadenaLimitada(relatiu, poligons, sizeof relatiu);
    int r = 1;
    if (FesCamiRelatiu(DonaDirectoriDeCami(arcs), relatiu))
    {
        std::string p = SenseExtensioPol(relatiu);
        if (AfegeixCiclatDocVector(d, p.c_str()) == 0 && EscriuDocVector(d, arcs, ".dva") == 0) r = 0;
    }
    AlliberaDocVector(d);
    return r;
}

int CopiaDocCapa(const char *desti, const char *ext_desti, const char *font, const char *ext_font)
{
    if (!KxIgualsSenseCas1252(ext_font && *ext_font == '.' ? ext_font + 1 : ext_font ? ext_font : "", "pol"))
    {
        std::string origen = std::string(font) + DonaExtensioDoc(ext_font);
        std::string nou = std::string(desti) + DonaExtensioDoc(ext_desti);
        return CopiaFitxer(origen.c_str(), nou.c_str(), 1) == 0 ? 0 : 1;
    }
    DOC_VECTOR *d = LlegeixDocVector(font, ".dvp", 0);
    if (!d) return 1;
    int r = 1;
    char arc[MIDA_CAMI];
    CopiaCadenaLimitada(arc, d->ARC_source, sizeof arc);
    std::string carpeta_font = DonaDirectoriDeCami(font);
    std::string carpeta_desti = DonaDirectoriDeCami(desti);
    if (!ResolCamiRelatiu(carpeta_font.c_str(), arc, true) || !FesCamiRelatiu(carpeta_desti.c_str(), arc))
        MostraErrorMissatge(msg_general::No_puc_crear_s, std::string(desti) + ".dvp");
    else
    {
        CopiaCadenaLimitada(d->ARC_source, arc, sizeof d->ARC_source);
        if (EscriuDocVector(d, desti, ".dvp") == 0)
        {
            char fitxer_arcs[MIDA_CAMI];
            CopiaCadenaLimitada(fitxer_arcs, d->ARC_source, sizeof fitxer_arcs);
            ResolCamiRelatiu(carpeta_desti.c_str(), fitxer_arcs, true);
            std::string sense = DonaCamiSenseExtensio(fitxer_arcs);
            AfegeixCiclatDocArcs(sense.c_str(), desti);
            r = 0;
        }
    }
    AlliberaDocVector(d);
    return r;
}

int CopiaDocNodsAPunts(const char *punts, const char *nodes)
{
    DOC_VECTOR *d = LlegeixDocVector(nodes, ".nod", 0);
    if (!d)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s_dvc, nodes);
        return 1;
    }
    int r = EscriuDocVector(d, punts, ".pnt");
    AlliberaDocVector(d);
    if (r == 0) return 0;
    MostraErrorMissatge(msg_general::No_puc_crear_s, std::string(punts) + ".dvt");
    return 1;
}

int LlegeixClauDoc(const char *cami, const char *extensio, const char *clau, char *valor, size_t mida,
                   const char *defecte, int n)
{
    CopiaCadenaLimitada(valor, defecte ? defecte : "", mida);
    std::string fitxer = std::string(cami) + (extensio ? extensio : "");
    FILE *f = ObreFitxer(fitxer.c_str(), "rt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, fitxer);
        return 1;
    }
    std::string tros;
    size_t llarg;
    bool salt;
    int comptador = 0, r = 2;
    while (LlegeixLiniaDoc(f, MIDA_TROS_CLAU_DOC, &tros, &llarg, &salt))
    {
        const VISTA_LINIA_DOC vista = VeuLiniaDoc(llarg, salt);
        if (vista == LINIA_DOC_FI) break;
        if (ComencaAmbClauDoc(tros, clau) && ++comptador == n)
        {
            std::string v = ValorLiniaDoc(tros);
            ConverteixDocDesDeTextFitxer(v.data());
            CopiaCadenaLimitada(valor, v.c_str(), mida);
            r = 0;
            break;
        }
        if (vista == LINIA_DOC_CLAU_FINAL) break;
    }
    fclose(f);
    return r;
}

namespace
{
int EscriuClauDocFitxer(const char *cami, const char *extensio, const char *clau, const char *valor, int n)
{
    std::string fitxer = std::string(cami) + (extensio ? extensio : "");
    // Read as bytes: a text stream would end at a Ctrl-Z, and what follows it must be kept.
    std::unique_ptr<FILE, int (*)(FILE *)> vell(ObreFitxer(fitxer.c_str(), "rb"), fclose);
    std::string cru;
    if (!vell || !LlegeixTotFlux(vell.get(), &cru)) return 1;
    vell.reset();
    LINIES_DOC nou;
    std::string linia;
    if (!LiniaClau(clau, valor, &linia) || !PosaLiniaClauDoc(PartLiniesDoc(cru), clau, linia, n, &nou))
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_clau_doc_s_s, clau, fitxer);
        return 1;
    }
    const std::string text = JuntaLiniesDoc(nou);
    // The replacement a process that dies leaves beside the file goes with the next use of it.
    AMBIT_TEMPORALS ambit;
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, fitxer.c_str(), "wt");
    if (!f) return 1;
    if (fwrite(text.data(), 1, text.size(), f) != text.size() || !ConfirmaSubstitucioFitxer(&s))
    {
        DescartaSubstitucioFitxer(&s);
        return 1;
    }
    return 0;
}
} // namespace

int EscriuClauDoc(const char *cami, const char *extensio, const char *clau, const char *valor, int n)
{
    // The whole file is held in memory: running short of it ends the call with message 264, and a
    // replacement begun is discarded with its record.
    try
    {
        return EscriuClauDocFitxer(cami, extensio, clau, valor, n);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 1;
    }
}

int PosaClauDocBinari(const char *cami, const char *clau, const char *valor, bool informa)
{
    std::string contingut;
    bool existeix = ComprovaAccesFitxer(cami, 0) == 0;
    if (existeix)
    {
        FILE *f = ObreFitxer(cami, "rb");
        if (!f)
        {
            if (informa) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
            return 0;
        }
        bool error = !LlegeixTotFlux(f, &contingut);
        fclose(f);
        if (error)
        {
            if (informa) MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            return 0;
        }
    }
    std::string linia = FormataText("%-*s: %s", 12, clau, valor ? valor : "");
    std::string nou;
    size_t llarg_clau = strlen(clau);
    size_t inici = std::string::npos;
    if (contingut.compare(0, llarg_clau, clau) == 0)
        inici = 0;
    else
    {
        size_t p = contingut.find(std::string("\n") + clau);
        if (p != std::string::npos) inici = p + 1;
    }
    if (contingut.empty())
        nou = linia;
    else if (inici != std::string::npos)
    {
        size_t fi = contingut.find_first_of("\r\n", inici);
        if (fi == std::string::npos) fi = contingut.size();
        nou = contingut.substr(0, inici) + linia + contingut.substr(fi);
    }
    else if (contingut.find_first_not_of("\r\n") == std::string::npos)
        nou = contingut + linia;
    else
    {
        size_t fi = contingut.find_last_not_of("\r\n");
        nou = contingut.substr(0, fi + 1) + "\r\n" + linia;
    }
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, cami, "wb");
    if (!f)
    {
        if (informa) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 0;
    }
    if (fwrite(nou.data(), 1, nou.size(), f) != nou.size() || !ConfirmaSubstitucioFitxer(&s))
    {
        DescartaSubstitucioFitxer(&s);
        if (informa) MostraErrorMissatge(msg_general::Error_escriptura_metadades);
        return 0;
    }
    return 1;
}

int PosaSistRefPerDefecteDoc(char *sistema, char *unitats, double min_x, double max_x, double min_y,
                             double max_y)
{
    if (FITXER_PARAMETRES)
    {
        LlegeixCadenaINI("Metrica", "RefSystem", "UTM-31N-ETRS89", sistema, 80, FITXER_PARAMETRES);
        LlegeixCadenaINI("Metrica", "RefUnits", "m", unitats, 66, FITXER_PARAMETRES);
    }
    else
    {
        CopiaCadenaLimitada(sistema, "UTM-31N-ETRS89", 80);
        CopiaCadenaLimitada(unitats, "m", 66);
    }
    auto dins = [](double v) { return v > -32000 && v < 32000; };
    if (strlen(sistema) >= 4 && KxComparaNomsWindows(std::string(sistema, 4).c_str(), "UTM-") == 0 &&
        strcmp(unitats, "m") == 0 && dins(min_x) && dins(max_x) && dins(min_y) && dins(max_y))
    {
        CopiaCadenaLimitada(sistema, "plane", 80);
        CopiaCadenaLimitada(unitats, "pixels", 66);
    }
    DonaIdGeodesOficial(sistema, 80, nullptr, 0);
    return 0;
}

int PosaSistRefPerDefecteDocVector(DOC_VECTOR *d)
{
    return PosaSistRefPerDefecteDoc(d->ref_system, d->ref_units, d->min_X, d->max_X, d->min_Y, d->max_Y);
}

int PosaSistRefPerDefecteDocRaster(DOC_RASTER *d)
{
    return PosaSistRefPerDefecteDoc(d->ref_system, d->ref_units, d->min_X, d->max_X, d->min_Y, d->max_Y);
}

DOC_RASTER *DocRasterDesDeDocVector(const DOC_VECTOR *v, double costat, const char *tipus)
{
    DOC_RASTER *r = static_cast<DOC_RASTER *>(calloc(1, sizeof(DOC_RASTER)));
    if (!r)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    CopiaCadenaLimitada(r->file_title, v->file_title, sizeof r->file_title);
    CopiaCadenaLimitada(r->data_type, tipus ? tipus : (v->id_type_code == 2 ? "long-RLE" : "real-RLE"),
                        sizeof r->data_type);
    r->file_type = 1;
    r->min_X = v->min_X, r->max_X = v->max_X, r->min_Y = v->min_Y, r->max_Y = v->max_Y;
    r->cell_X = r->cell_Y = costat;
    if (AjustaAmbitAMalla(&r->min_X, &r->max_X, &r->min_Y, &r->max_Y, costat, costat, &r->columns, &r->rows,
                          AJUST_MALLA_CAP_FORA) != 0)
    {
        ErrorIntern(__LINE__, MODUL);
        AlliberaDocRaster(r);
        return nullptr;
    }
    if (strcmp(r->data_type, "auto") != 0)
    {
        if (AssignaTipusDadesDocRaster(r) != 0)
        {
            MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
            AlliberaDocRaster(r);
            return nullptr;
        }
        int64_t bytes = 0;
        if (r->type_code == 0)
            bytes = (static_cast<int64_t>(r->columns) + 7) / 8;
        else if (r->type_code > 0)
            bytes = static_cast<int64_t>(r->value_bytes) * r->columns;
        if (bytes > INT32_MAX)
        {
            ErrorIntern(__LINE__, MODUL);
            AlliberaDocRaster(r);
            return nullptr;
        }
        r->row_bytes = static_cast<int32_t>(bytes);
    }
    CopiaCadenaLimitada(r->ref_system, v->ref_system, sizeof r->ref_system);
    CopiaCadenaLimitada(r->ref_units, v->ref_units, sizeof r->ref_units);
    r->unit_dist = v->unit_dist;
    CopiaCadenaLimitada(r->posn_error, v->posn_error, sizeof r->posn_error);
    char resolucio[64];
    FormataDoubleXifresSignificatives(resolucio, 15, costat);
    TreuZerosFinalsNombre(resolucio);
    CopiaCadenaLimitada(r->resolution, resolucio, sizeof r->resolution);
    CopiaCadenaLimitada(r->value_units, "unknown", sizeof r->value_units);
    CopiaCadenaLimitada(r->value_error, "unknown", sizeof r->value_error);
    CopiaCadenaLimitada(r->flag_value, "none", sizeof r->flag_value);
    return AmbComentari(r, v->comment, AlliberaDocRaster);
}

DOC_VECTOR *DocVectorDesDeDocRaster(const DOC_RASTER *r)
{
    DOC_VECTOR *v = static_cast<DOC_VECTOR *>(calloc(1, sizeof(DOC_VECTOR)));
    if (!v)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    CopiaCadenaLimitada(v->file_title, r->file_title, sizeof v->file_title);
    bool real = r->type_code == 4 || r->type_code == -4;
    CopiaCadenaLimitada(v->id_type, real ? "real" : "integer", sizeof v->id_type);
    v->id_type_code = real ? 4 : 2;
    v->file_type = 2;
    CopiaCadenaLimitada(v->object_type, "line", sizeof v->object_type);
    CopiaCadenaLimitada(v->ref_system, r->ref_system, sizeof v->ref_system);
    CopiaCadenaLimitada(v->ref_units, r->ref_units, sizeof v->ref_units);
    v->unit_dist = r->unit_dist;
    v->min_X = r->min_X, v->max_X = r->max_X, v->min_Y = r->min_Y, v->max_Y = r->max_Y;
    CopiaCadenaLimitada(v->posn_error, r->posn_error, sizeof v->posn_error);
    CopiaCadenaLimitada(v->resolution, r->resolution, sizeof v->resolution);
    CopiaCadenaLimitada(v->tolerance, "0.0", sizeof v->tolerance);
    return AmbComentari(v, r->comment, AlliberaDocVector);
}

int MateixaGeometriaDocRaster(const DOC_RASTER *a, const DOC_RASTER *b, bool compara_celles)
{
    auto igual = [](double x, double y)
    { return std::fabs(x - y) <= std::fmax(std::fabs(x), std::fabs(y)) * 1.1920929e-07 * 25; };
    if (a->columns != b->columns || a->rows != b->rows) return 0;
    if (!igual(a->min_X, b->min_X) || !igual(a->min_Y, b->min_Y) || !igual(a->max_X, b->max_X) ||
        !igual(a->max_Y, b->max_Y))
        return 0;
    if (!KxIgualsSenseCas1252(a->ref_system, b->ref_system) ||
        !KxIgualsSenseCas1252(a->ref_units, b->ref_units))
        return 0;
    if (a->unit_dist != b->unit_dist) return 0;
    if (compara_celles && (!CostatsCellaSemblants(a->cell_X, b->cell_X, a->ref_units) ||
                           !CostatsCellaSemblants(a->cell_Y, b->cell_Y, a->ref_units)))
        return 0;
    return 1;
}

int AmpladaValorsDocRaster(const DOC_RASTER *d, double minim, double maxim, int decimals)
{
    if (EsNoValorDoc(minim)) minim = d->min_value;
    if (EsNoValorDoc(maxim)) maxim = d->max_value;
    double f = 10;
    if (d->flag_defined) f = strtod(d->flag_value, nullptr);
    double termes[4] = {LogAbs(minim) + (minim < 0 ? 1 : 0), LogAbs(maxim),
                        d->legend_cats != 0 ? std::log10(static_cast<double>(d->legend_cats) - 1) : 0,
                        (d->flag_defined && d->legend_cats != 0 ? LogAbs(f) : 0) + (f < 0 ? 1 : 0)};
    double m = termes[0];
    for (int i = 1; i < 4; i++)
        m = MaximDouble(m, termes[i]);
    double amplada = std::fmin(20.0, m + 1 + (decimals != 0 ? decimals + 1 : 0));
    return std::isfinite(amplada) ? static_cast<int>(amplada) : 0;
}

int PosaValorSenseDadaDocRaster(DOC_RASTER *d, double valor)
{
    if (d->type_code == 4 || d->type_code == -4)
        FormataDouble9Xifres(d->flag_value, valor);
    else
    {
        double t = std::trunc(valor);
        if (!(t >= INT32_MIN && t <= INT32_MAX)) t = t > 0 ? INT32_MAX : INT32_MIN;
        snprintf(d->flag_value, sizeof d->flag_value, "%d", static_cast<int32_t>(t));
    }
    d->flag_defined = 1;
    return 0;
}

char *AfegeixToleranciesComentariDoc(char *comentari, float precisio, float weed, float arc_snap,
                                     float undershoot, float node_snap, float dangle)
{
    const uint16_t etiquetes[] = {msg_general::Precisio,
                                  msg_general::Tolerancia_weed,
                                  msg_general::Tolerancia_node_snap,
                                  msg_general::Tolerancia_arc_snap,
                                  msg_general::Tolerancia_undershoot,
                                  msg_general::Longitud_dangle};
    std::string text[6];
    size_t amplada = 0;
    for (int i = 0; i < 6; i++)
    {
        text[i] = DonaTextMissatge(etiquetes[i]);
        amplada = std::max(amplada, text[i].size());
    }
    std::string inici = DonaTextMissatge(msg_general::El_programa_ha_usat);
    auto linia = [&](const std::string &primer, const std::string &etiqueta, float valor)
    {
        return AlineaDreta(primer, inici.size()) + " " + AlineaDreta(etiqueta, amplada) +
               FormataText(": %f", static_cast<double>(valor));
    };
    comentari = AfegeixLiniaComentariDoc(comentari, linia(inici, text[0], precisio).c_str());
    const struct
    {
        int etiqueta;
        float valor;
    } altres[] = {{1, weed}, {3, arc_snap}, {4, undershoot}, {2, node_snap}, {5, dangle}};
    for (const auto &a : altres)
        if (comentari && a.valor != 0)
            comentari = AfegeixLiniaComentariDoc(comentari, linia("", text[a.etiqueta], a.valor).c_str());
    return comentari;
}
