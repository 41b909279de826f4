/*
 * Writes the description of a table into its ".rel" and converts symbolisation keys between field
 * numbers and names. In the REL 1 layout the file is made anew as text: the sections to keep are
 * taken from a temporary copy of the old file, the new description goes before them and the result
 * replaces the file. The other layout is left to the section writer. The file is reached both
 * through the INI cache and as plain text, so pending keys are written out and the cached model is
 * forgotten before passing from the first to the second.
 */
#include "rel/table_rel1.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "general/byte_moves.h"
#include "general/charsets.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"
#include "rel/rel_creation_parameters.h"
#include "relformat/table_rel_keys.h"
#include "rel/table_rel_write.h"
#include "win32/codepages.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "e_rel_kx";
// Compared exactly, case included, in RestaFitxerAntic. A section not named here is dropped when
// an old file is rewritten in REL 1.
const char *const SECCIONS_CONSERVADES[] = {"SERIES_CARTO", "COLOR_TEXT", "VISU_LLEGENDA"};

// The four keys that index a symbolisation property by a field, and what each leaves behind
// when the property becomes constant: keys written with a value, then keys deleted.
struct CLAU_SIMBOLITZACIO
{
    const char *clau;
    const char *posa_clau;
    const char *posa_valor;
    const char *esborra[3];
};
// In the first row, when the field cannot be found, TextPunt=0 is written, the three listed keys
// are deleted and the indexing key itself goes last. Null entries stand for nothing to write or
// delete.
const CLAU_SIMBOLITZACIO CLAUS_SIMBOLITZACIO[] = {
    {"CampTextOQueIndexaColor", "TextPunt", "0", {"ColorConstant_L", "ColorConstant_P", "N_ClassesLleg"}},
    {"CampQueIndexaGruix", nullptr, nullptr, {"GruixConstant_L", nullptr, nullptr}},
    {"CampQueIndexaRadi", nullptr, nullptr, {"RadiConstant", nullptr, nullptr}},
    {"CampQueIndexaNomSimbol", nullptr, nullptr, {nullptr, nullptr, nullptr}},
};

bool EsBlanc(const char *s)
{
    for (; *s; s++)
        if (*s != ' ' && *s != '\t') return false;
    return true;
}

// The lines of a table's fields: a separator line before each field that has one (unless the
// field is a link of this layout and `separa_links` is false), ';' before a hidden field.
void AfegeixLiniesCamps(std::string &out, const CAMP_BD_XP *camps, uint32_t n, bool separa_links)
{
    for (uint32_t i = 0; i < n; i++)
    {
        const CAMP_BD_XP &c = camps[i];
        if ((separa_links || c.visible != CAMP_DBF_LINK_REL1) && c.separador.text[0] && *c.separador.text[0])
        {
            // A separator for which no encoded text comes back is left out, and the line of the
            // field is still written.
            char *codificat = CodificaSeparadorREL(c.separador.text[0]);
            if (codificat)
            {
                out += "-SEPARA-=";
                out += codificat;
                out += "\r\n";
                free(codificat);
            }
        }
        std::string descripcio = c.descripcio[0];
        // The conversion works in place on null-terminated text, so it is given a copy and the
        // descriptor keeps its own description.
        std::vector<char> buf(descripcio.begin(), descripcio.end());
        buf.push_back('\0');
        auto conversio = TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text;
        if (conversio) conversio(buf.data());
        if (c.visible == CAMP_DBF_OCULT) out += ';';
        out += c.NomCamp;
        out += '=';
        out += buf.data();
        out += "\r\n";
    }
}

// Gives cami relative to the folder of the ".rel". The folder keeps its final separator, of
// whichever kind comes last: for maps/roads.rel it is maps/. With a ".rel" named without a folder,
// cami is not made relative.
std::string CamiRelatiuA(const char *rel, const char *cami)
{
    char carpeta[MIDA_CAMI];
    CopiaCadenaLimitada(carpeta, rel, sizeof carpeta);
    char *barra = strrchr(carpeta, '/');
    char *barra2 = strrchr(carpeta, '\\');
    if (barra2 > barra) barra = barra2;
    if (barra)
        barra[1] = '\0';
    else
        carpeta[0] = '\0';
    char relatiu[MIDA_CAMI];
    CopiaCadenaLimitada(relatiu, cami, sizeof relatiu);
    if (*carpeta) FesCamiRelatiu(carpeta, relatiu);
    return relatiu;
}

// [PRINCIPAL] and the [ASSOCIAT] sections of a DBF table.
std::string TextDescripcioREL1(const char *rel, const BASE_DADES_XP *bd)
{
    std::string out = "[PRINCIPAL]\r\nIdGrafic=";
    if (bd->IdGrafic < bd->ncamps) out += bd->Camp[bd->IdGrafic].NomCamp;
    out += "\r\n";
    AfegeixLiniesCamps(out, bd->Camp, bd->ncamps, false);
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        const char *fitxer = nullptr;
        const char *associat = "";
        const CAMP_BD_XP *camps = nullptr;
        uint32_t n = 0;
        // A REL 1 link carries the fields of its associated table itself, while a REL 4 link
        // points to table handles. Both are reduced to a file name, a key field and a list of
        // fields. Only the first table of a REL 4 link is considered, and only if it is a DBF; a
        // field that yields no file name gets no section.
        if (c.visible == CAMP_DBF_LINK_REL1)
        {
            const TAULA_ASSOCIADA_REL1 &t = c.TaulaAssociadaREL1;
            fitxer = t.NomFitxer;
            if (t.Camp && t.CampClau < t.ncamps) associat = t.Camp[t.CampClau].NomCamp;
            camps = t.Camp;
            n = t.Camp ? t.ncamps : 0;
        }
        else if (c.visible == CAMP_DBF_LINK_REL4 && c.NTaulesAssociades > 0 && c.TaulaAssociada &&
                 c.TaulaAssociada[0].tipus == TAULA_BD_DBF && c.TaulaAssociada[0].taula)
        {
            const BASE_DADES_XP *a = static_cast<const BASE_DADES_XP *>(c.TaulaAssociada[0].taula);
            fitxer = a->NomFitxer;
            if (a->CampRelacional < a->ncamps) associat = a->Camp[a->CampRelacional].NomCamp;
            camps = a->Camp;
            n = a->ncamps;
        }
        if (!fitxer) continue;
        out += "\r\n[ASSOCIAT]\r\nNomFitxer=";
        out += CamiRelatiuA(rel, fitxer);
        out += "\r\nAssociatRel=";
        out += associat;
        out += "\r\nPrincipalRel=";
        out += c.NomCamp;
        out += "\r\n";
        if (camps) AfegeixLiniesCamps(out, camps, n, true);
    }
    return out;
}

bool CopiaContingut(const char *origen, const char *desti)
{
    FILE *f = ObreFitxer(origen, "rb");
    if (!f) return false;
    FILE *g = ObreFitxer(desti, "wb");
    if (!g)
    {
        fclose(f);
        return false;
    }
    char buf[8192];
    size_t n;
    bool ok = true;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        if (fwrite(buf, 1, n, g) != n) ok = false;
    if (ferror(f)) ok = false;
    fclose(f);
    // Buffered bytes may reach the disk only at the close, so a full disk can show itself here and
    // not in fwrite.
    if (fclose(g) != 0) ok = false;
    return ok;
}

// Appends to out without emptying it, so callers pass an empty string. After a read error out may
// hold part of the file.
bool LlegeixFitxerSencer(const char *nom, std::string &out)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) return false;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

std::string CamiDBFDeREL(const char *rel)
{
    std::string s = rel;
    size_t punt = s.find_last_of('.');
    size_t barra = s.find_last_of("/\\");
    // A dot starts the extension only if it comes after the last separator: maps.v2/roads gives
    // maps.v2/roads.dbf, not maps.dbf.
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.resize(punt);
    return s + ".dbf";
}

// What remains of an old file once its description is gone: a copy of it in which only the
// sections kept by the REL 1 layout survive. "" when nothing remains to keep.
bool RestaFitxerAntic(const char *rel, std::string &resta)
{
    // The work is done on a sibling copy, so that a failure here leaves the sections of the real
    // file as they were.
    std::string copia = CreaFitxerTemporalGerma(rel);
    if (copia.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, rel);
        return false;
    }
    if (!CopiaContingut(rel, copia.c_str()))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, copia.c_str());
        DescartaFitxerTemporal(copia.c_str());
        return false;
    }
    bool ok = true;
    // EsborraSeccionsREL1 needs the table's field names to tell its lines from the rest, so the
    // table is opened for it. If it cannot be opened, this step is passed over and the filter by
    // section name below still runs.
    if (!EsREL4(rel))
    {
        BASE_DADES_XP *antiga = ObreDBFAmbREL(CamiDBFDeREL(rel).c_str());
        if (antiga)
        {
            if (EsborraSeccionsREL1(antiga, copia.c_str()) != 0) ok = false;
            AlliberaBDXPAmbAssociades(antiga);
        }
    }
    size_t n = 0;
    char **seccions = ok ? DonaSeccionsINI(copia.c_str(), &n) : nullptr;
    if (ok && !seccions) ok = false;
    for (size_t i = 0; ok && i < n; i++)
    {
        bool conserva = false;
        for (const char *s : SECCIONS_CONSERVADES)
            if (strcmp(seccions[i], s) == 0) conserva = true;
        if (!conserva && !EscriuCadenaINI(seccions[i], nullptr, nullptr, copia.c_str())) ok = false;
    }
    if (seccions) AlliberaSeccionsINI(seccions);
    // What remains is read back from the copy's file; a copy not written back is given up.
    if (DesaEscripturesIOblidaFitxerINI(copia.c_str()) != 0)
    {
        OblidaFitxerINI(copia.c_str());
        ok = false;
    }
    if (ok) ok = LlegeixFitxerSencer(copia.c_str(), resta);
    DescartaFitxerTemporal(copia.c_str());
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
    return ok;
}
} // namespace

// Writes the description in the layout that the flags or the creation version choose. md serves
// only the REL 4 way; REL 1 takes its text from the DBF descriptors and refuses other kinds of
// table. Returns 0 when done and -1 otherwise.
int EscriuTaulaAlREL(const char *rel, TAULA_BD *taula, uint32_t flags, METADADES_CAPA *md)
{
    if (!rel || !taula) return -1;
    // The copy and the replacement a process that dies leaves beside the file go with the next
    // use of it.
    AMBIT_TEMPORALS ambit;
    // With the flag, the caller vouches for having made this test. It is taken off below and set
    // again for EscriuSeccioTaulaREL, since by then the test has been made one way or the other.
    if (!(flags & REL_TAULA_ESCRIVIBLE_COMPROVAT))
    {
        if (ComprovaFitxerEscrivible(rel, false) != 0)
        {
            MostraErrorFormat("%s. %s", FormataMissatge(msg_general::No_puc_escriure_a_s, rel).c_str(),
                              DonaTextMissatge(msg_general::Protegit_escriptura).c_str());
            return -1;
        }
    }
    else
        flags &= ~static_cast<uint32_t>(REL_TAULA_ESCRIVIBLE_COMPROVAT);

    // REL_TAULA_SEMPRE_REL1 wins, even with REL_TAULA_MAI_REL1 set as well. Without it, REL 1
    // needs creation version 1 and no REL_TAULA_MAI_REL1.
    const bool rel1 =
        (flags & REL_TAULA_SEMPRE_REL1) || (DonaVersioEnCrearREL() == 1 && !(flags & REL_TAULA_MAI_REL1));
    if (!rel1)
        return EscriuSeccioTaulaREL("TAULA_PRINCIPAL", taula, rel, md, flags | REL_TAULA_ESCRIVIBLE_COMPROVAT)
                   ? 0
                   : -1;

    const BASE_DADES_XP *bd =
        taula->tipus == TAULA_BD_DBF ? static_cast<const BASE_DADES_XP *>(taula->taula) : nullptr;
    if (!bd)
    {
        MostraErrorFormat("%s\n%s: %s (REL 1)\n",
                          DonaTextMissatge(msg_general::Programa_no_admet_tipus_camp).c_str(),
                          DonaTextMissatge(msg_general::No_possible_construir_REL).c_str(), rel);
        return -1;
    }

    // The file is rewritten as text: the keys callers left in the cache go into it first.
    if (DesaEscripturesIOblidaFitxerINI(rel) != 0) return -1;
    std::string resta;
    // What has to survive is gathered before the new file is begun, and a failure here stops the
    // write. With no ".rel" yet, resta stays empty and only the description is written.
    if (ComprovaAccesFitxer(rel, 0) == 0 && !RestaFitxerAntic(rel, resta)) return -1;

    std::string text = TextDescripcioREL1(rel, bd);
    // The kept sections follow after an empty line, as every section of the file.
    while (resta.size() >= 2 && resta.compare(0, 2, "\r\n") == 0)
        resta.erase(0, 2);
    // The empty lines at the head of resta have just been removed, so this is the only one;
    // otherwise each rewrite could add another.
    if (!resta.empty()) text += "\r\n";
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, rel, "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
        return -1;
    }
    // The substitute is confirmed only after both parts have been written in full; any failure
    // discards it.
    if (fwrite(text.data(), 1, text.size(), f) != text.size() ||
        (!resta.empty() && fwrite(resta.data(), 1, resta.size(), f) != resta.size()) ||
        !ConfirmaSubstitucioFitxer(&s))
    {
        DescartaSubstitucioFitxer(&s);
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return -1;
    }
    // A model read while the text was made is of the file the text replaced: it only has to go,
    // written back it would land on the new file.
    OblidaFitxerINI(rel);
    // Without the keys of its geometry's fields the description would lie: the write fails.
    if (EscriuGeometriaTopologiaREL(bd, TAULA_BD_DBF, rel) != 0)
    {
        OblidaFitxerINI(rel);
        return -1;
    }
    return DesaEscripturesIOblidaFitxerINI(rel) == 0 ? 0 : -1;
}

int CreaRELDeTaula(const char *rel, TAULA_BD *taula, uint32_t flags)
{
    // The record lends the caller's table: it is handed back, and the record freed, on every way
    // out, memory running out in the writing included.
    struct REGISTRE
    {
        METADADES_CAPA *md;
        ~REGISTRE()
        {
            if (!md) return;
            memset(&md->TaulaBD, 0, sizeof md->TaulaBD);
            AlliberaMetaDades(md);
        }
    } r{CreaMetaDades()};
    // Without memory for the record the description is still written, only with no metadata.
    if (!r.md) return EscriuTaulaAlREL(rel, taula, flags, nullptr);
    r.md->TaulaBD = *taula;
    return EscriuTaulaAlREL(rel, taula, flags, r.md);
}

// Takes out of a REL 1 file what describes the table: first the live sections, through the INI
// cache, then, on the plain text, commented-out [ASSOCIAT] blocks and lines that look like hidden
// fields or consist of a field name. bd must be the table that the file describes, as its fields
// decide how many sections go and which names match.
int EsborraSeccionsREL1(const BASE_DADES_XP *bd, const char *rel)
{
    if (!bd || !rel) return 1;
    if (!EscriuCadenaINI("PRINCIPAL", nullptr, nullptr, rel))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    // One call per link field, because the layout has one [ASSOCIAT] section for each link and
    // they all share that name.
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (bd->Camp[i].visible == CAMP_DBF_LINK_REL1 && !EscriuCadenaINI("ASSOCIAT", nullptr, nullptr, rel))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            return 1;
        }
    // The rest of the work is on the file's text.
    if (DesaEscripturesIOblidaFitxerINI(rel) != 0) return 1;

    std::string text;
    if (!LlegeixFitxerSencer(rel, text))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, rel);
        return 0;
    }
    // Byte ranges to cut, in file order.
    std::vector<std::pair<size_t, size_t>> talls;
    // Start of the commented-out [ASSOCIAT] block being crossed, npos outside one. The block takes
    // in the following lines while they begin with ';'. The first other line closes it and is then
    // examined in its own right.
    size_t inici_bloc = std::string::npos;
    for (size_t p = 0; p < text.size();)
    {
        size_t fi = text.find('\n', p);
        fi = fi == std::string::npos ? text.size() : fi + 1;
        std::string linia = text.substr(p, fi - p);
        while (!linia.empty() && (linia.back() == '\n' || linia.back() == '\r'))
            linia.pop_back();
        if (inici_bloc != std::string::npos)
        {
            if (!linia.empty() && linia[0] == ';')
            {
                p = fi;
                continue;
            }
            talls.emplace_back(inici_bloc, p);
            inici_bloc = std::string::npos;
        }
        bool treu = false;
        // Eleven is the ';' plus the ten characters of [ASSOCIAT]; whatever follows them on the
        // line is ignored.
        if (linia.size() >= 11 && linia[0] == ';' && linia.compare(1, 10, "[ASSOCIAT]") == 0)
        {
            inici_bloc = p;
            p = fi;
            continue;
        }
        if (!linia.empty() && linia[0] == ';')
        {
            size_t igual = linia.find('=');
            // The key between ';' and '=' must have 1 to 128 characters, all of them capitals,
            // digits or '_'. So ;AREA_1=Area is cut, while ;Area=Area does not pass this test
            // because of its small letters.
            if (igual != std::string::npos && igual < 130 && igual > 1)
            {
                treu = true;
                for (size_t k = 1; k < igual; k++)
                {
                    char c = linia[k];
                    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) treu = false;
                }
            }
        }
        if (!treu)
        {
            // Other lines go only if the whole line, less a leading ';', is a field name in any
            // case. With a field AREA, the line ;Area is cut and Area=x is kept.
            std::string nom = !linia.empty() && linia[0] == ';' ? linia.substr(1) : linia;
            for (uint32_t i = 0; i < bd->ncamps && !treu; i++)
                if (KxIgualsSenseCas1252(nom, bd->Camp[i].NomCamp)) treu = true;
        }
        if (treu) talls.emplace_back(p, fi);
        p = fi;
    }
    // A block that reaches the end of the file has no later line to close it.
    if (inici_bloc != std::string::npos) talls.emplace_back(inici_bloc, text.size());
    if (talls.empty()) return 0;

    FILE *f = ObreFitxer(rel, "r+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, rel);
        return 0;
    }
    // From the end, so that the offsets of the earlier cuts still hold.
    for (size_t k = talls.size(); k-- > 0;)
        if (MouCuaFitxer(f, static_cast<int32_t>(talls[k].first), static_cast<int32_t>(talls[k].second),
                         rel) != 0)
        {
            fclose(f);
            return 1;
        }
    fclose(f);
    return 0;
}

// Turns field numbers into names in the symbolisation keys of seccio. The fields of bd must still
// be in the order that the numbers refer to. Values that are blank, not plain numbers or out of
// range stay as they are.
int ConverteixIndexsSimbolitzacioANoms(const BASE_DADES_XP *bd, const char *rel, const char *seccio)
{
    if (!bd || !rel || !seccio) return 1;
    for (const auto &k : CLAUS_SIMBOLITZACIO)
    {
        char valor[MIDA_NOM_CAMP_DBF + 2] = "";
        LlegeixCadenaINI(seccio, k.clau, "", valor, sizeof valor, rel);
        if (EsBlanc(valor)) continue;
        uint32_t n;
        char resta;
        // The extra %c catches anything after the number: 3 gives one conversion and passes, 3a
        // gives two and AREA none, so both are left alone.
        if (sscanf(valor, "%" SCNu32 "%c", &n, &resta) != 1 || n >= bd->ncamps) continue;
        if (!EscriuCadenaINI(seccio, k.clau, bd->Camp[n].NomCamp, rel))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            return 1;
        }
    }
    return 0;
}

// The way back: names become the numbers that the fields have in taula now. Returns 0 when the
// keys that are not blank have become numbers, 1 when some property had to become constant and 2
// on failure.
int ConverteixNomsSimbolitzacioAIndexs(const TAULA_BD *taula, const char *rel, const char *seccio)
{
    if (!taula || !rel || !seccio) return 2;
    if (taula->tipus != TAULA_BD_DBF)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 2;
    }
    const BASE_DADES_XP *bd = static_cast<const BASE_DADES_XP *>(taula->taula);
    if (!bd)
    {
        ErrorIntern(__LINE__, MODUL);
        return 2;
    }
    bool constant = false;
    for (const auto &k : CLAUS_SIMBOLITZACIO)
    {
        char valor[MIDA_CAMI] = "";
        LlegeixCadenaINI(seccio, k.clau, "", valor, sizeof valor, rel);
        if (EsBlanc(valor)) continue;
        // A value with a grave accent is not looked up and counts as not found.
        uint32_t i = strchr(valor, '`') ? MAX_TIPUS_NUMERADOR_CAMP_DBF
                                        : DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, valor);
        bool ok;
        if (i < bd->ncamps)
        {
            char numero[16];
            snprintf(numero, sizeof numero, "%" PRIu32, i);
            ok = EscriuCadenaINI(seccio, k.clau, numero, rel) != 0;
        }
        else
        {
            // No field answers to the value, so the property can no longer be indexed by one. The
            // indexing key is deleted last, so a failure in the steps before leaves it in place.
            constant = true;
            ok = true;
            if (k.posa_clau) ok = EscriuCadenaINI(seccio, k.posa_clau, k.posa_valor, rel) != 0;
            for (const char *e : k.esborra)
                if (ok && e) ok = EscriuCadenaINI(seccio, e, nullptr, rel) != 0;
            if (ok) ok = EscriuCadenaINI(seccio, k.clau, nullptr, rel) != 0;
        }
        if (!ok)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            return 2;
        }
    }
    if (!constant) return 0;
    // Said once, after the loop, however many properties have become constant.
    MostraErrorMissatge(msg_general::Propietats_visualitzacio_constants_REL1_s, rel);
    return 1;
}
