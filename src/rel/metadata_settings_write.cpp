// Writing the general keys of [METADADES]: documents, languages, date stamp, character set and
// the organisations responsible for the metadata.
#include "rel/metadata_settings.h"

#include "docrel/responsible_parties_rel.h"
#include "general/file_dates.h"
#include "general/file_operations.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/rel_creation_parameters.h"
#include "win32/files.h"
#include "win32/time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Turns the metadata-about-metadata block of a layer record into INI keys of one ".rel", driven by
// EscriuMetaMetaDadesREL. Its writes go through Escriu, where a null value stands for removing the
// key, so that rewriting an older file leaves no outdated entries. Numbered keys and sections
// count from 1. The date and organisation steps also change the record in memory, unless
// ESCRIU_METAMETADADES_SENSE_DATA is set. A refused key is noted and the work goes on, but a
// failure in the date step ends it. The replaceable clock g_rellotge is state shared by all
// writes.
const char *const MODUL = "metadata_settings_write";
const char *const SECCIO = "METADADES";
const char *const SUFIXOS[] = {"", "_cat", "_spa", "_eng", "_alt"};
const uint32_t MAX_IDIOMES_LLISTA = 128;

// Null means the system's own date and time; FixaRellotgeDataMetaDades sets it and DataAra reads
// it.
time_t (*g_rellotge)() = nullptr;

// Clau("FitxerHTM", 2, "_cat") gives "FitxerHTM2_cat"; without a suffix the key ends in the
// number.
std::string Clau(const char *base, int k, const char *sufix = "")
{
    return base + std::to_string(k) + sufix;
}

bool Escriu(const char *rel, const std::string &clau, const char *valor)
{
    return EscriuCadenaINI(SECCIO, clau.c_str(), valor, rel) != 0;
}

// The ".rel" value of a template: the marker of a standard template, else its path relative
// to the ".rel".
std::string ValorPlantilla(const char *rel, const std::string &plantilles, const char *plantilla)
{
    // Each standard file name is resolved against the templates folder before comparing. Only an
    // answer of 1 is a match; otherwise the template is written as a path.
    for (const PLANTILLA_ESTANDARD_MD &p : PLANTILLES_ESTANDARD_MD)
    {
        char estandard[MIDA_CAMI];
        CopiaCadenaLimitada(estandard, p.fitxer, sizeof estandard);
        const char *cami = ResolCamiRelatiu(plantilles.c_str(), estandard, true);
        if (cami && EsMateixFitxer(plantilla, cami, false, nullptr) == 1) return p.marca;
    }
    return DonaCamiRelatiuMD(rel, plantilla);
}

// The document keys of entry k of one kind; false when a key was refused.
bool EscriuDocument(const char *rel, const METADADES_CAPA *md, uint32_t flags, const std::string &plantilles,
                    int k, bool xml, const char *plantilla, const CADENA_MULTIIDIOMA &fitxers,
                    uint8_t mostrar_buides, int32_t actualitzar)
{
    const char *nom_plantilla = xml ? "PlantillaXML" : "PlantillaHTM";
    const char *nom_fitxer = xml ? "FitxerXML" : "FitxerHTM";
    const char *nom_actualitzar = xml ? "ActualitzarFitxerXML" : "ActualitzarFitxerHTM";
    // Every key this entry may have had is removed first, since a template, a language or its
    // suffix may be gone from the record. Using &= instead of && keeps trying the remaining keys
    // after one is refused.
    bool correcte = Escriu(rel, Clau(nom_plantilla, k), nullptr);
    for (const char *sufix : SUFIXOS)
        correcte &= Escriu(rel, Clau(nom_fitxer, k, sufix), nullptr);
    if (!xml) correcte &= Escriu(rel, Clau("MostrarBuidesHTM", k), nullptr);
    correcte &= Escriu(rel, Clau(nom_actualitzar, k), nullptr);

    if (plantilla)
        correcte &= Escriu(rel, Clau(nom_plantilla, k), ValorPlantilla(rel, plantilles, plantilla).c_str());
    const IDIOMES_MD &idiomes = md->MetaMetaDades.MDIdiom;
    for (int s = 0; s < N_SLOTS_IDIOMA_MD; s++)
    {
        // A file name is written only for a slot that has both a language code and a name, whether
        // or not there is a template.
        if (EsCadenaEnBlanc(idiomes.idioma[s].codi) || !fitxers.text[s]) continue;
        correcte &= Escriu(rel, Clau(nom_fitxer, k, DonaSufixIdiomaMD(md, s, flags)),
                           DonaCamiRelatiuMD(rel, fitxers.text[s]).c_str());
    }
    // Only values other than the defaults are written, and only beside a template: 0 here and 1
    // for the update key below. An update value of 0 for the first HTM entry thus gives
    // "ActualitzarFitxerHTM1" = "0", while 1 leaves no key.
    if (plantilla && !xml && mostrar_buides != 0)
        correcte &= Escriu(rel, Clau("MostrarBuidesHTM", k), std::to_string(mostrar_buides).c_str());
    if (plantilla && actualitzar != 1)
        correcte &= Escriu(rel, Clau(nom_actualitzar, k), std::to_string(actualitzar).c_str());
    return correcte;
}

// The current date and time as a date of local time.
void DataAra(DATA_HORA *data)
{
    InicialitzaData(data);
    if (!g_rellotge)
    {
        DonaDataHoraActualSenseZona(data);
        return;
    }
    const time_t ara = g_rellotge();
    struct tm tm;
    // When the conversion fails, the date stays as InicialitzaData left it.
    if (!KxDataLocal(ara, &tm)) return;
    // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    data->any = static_cast<int16_t>(tm.tm_year + 1900);
    data->mes = static_cast<uint8_t>(tm.tm_mon + 1);
    data->dia = static_cast<uint8_t>(tm.tm_mday);
    data->tipus = TIPUS_DH_LOCAL;
    data->hora = static_cast<uint8_t>(tm.tm_hour);
    data->minut = static_cast<uint8_t>(tm.tm_min);
    data->segon = static_cast<uint8_t>(tm.tm_sec);
    data->centesimes = 0;
}

// 0 done, 1 failure (already shown).
int EscriuDataMetaDades(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    // A reference, so the date computed below also replaces the one in the caller's record.
    INTERVAL_DATES &data = md->MetaMetaDades.dateStamp;
    if (!(flags & ESCRIU_METAMETADADES_SENSE_DATA))
    {
        // An existing ".rel" gives its own file dates; the current time serves only when there is
        // no file yet. With the flag set, the record's date is written as it stands.
        if (GetFileAttributes(rel) != INVALID_FILE_ATTRIBUTES)
        {
            char noms[1][MAX_PATH];
            CopiaCadenaLimitada(noms[0], rel, MAX_PATH);
            CalculaIntervalDatesFitxers(&data, 1, noms, true);
        }
        else
        {
            InicialitzaIntervalDates(&data);
            DataAra(&data.inici);
        }
    }
    // A zero year at both ends means there is no date, and the key is removed.
    if (data.inici.any == 0 && data.fi.any == 0) return Escriu(rel, "dateStamp", nullptr) ? 0 : 1;
    char *text = nullptr;
    if (EscriuLlistaIntervalsDates(&text, 1, &data, false) != 0 || !text)
    {
        free(text);
        MostraSenseMemoria();
        return 1;
    }
    const bool blanc = EsCadenaEnBlanc(text);
    // The result is kept so that the text, which this function owns, is freed on both outcomes.
    const bool escrit = Escriu(rel, "dateStamp", blanc ? nullptr : text);
    free(text);
    if (!escrit)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    return 0;
}

std::string SeccioOrganisme(uint32_t k)
{
    return std::string(SECCIO) + ":ORGANISME_" + std::to_string(k);
}

// 0 done, 1 when an organisation could not be written (shown by its writer).
int EscriuOrganismes(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    METAMETADADES_MD &mm = md->MetaMetaDades;
    if (!(flags & ESCRIU_METAMETADADES_SENSE_DATA))
    {
        const RESPONSABLE *defecte = DonaOrganismePerDefecte(nullptr, ROL_RESPONSABLE_PROCESSADOR);
        // Only an organisation the suite's settings name: an empty one would say nothing.
        bool hi_es = false;
        // Checked before adding, so that saving the same record again does not append the default
        // organisation twice.
        for (uint32_t i = 0; i < mm.nOrganismes; i++)
            if (ComparaResponsables(&mm.Organismes[i], defecte, 0) == 0) hi_es = true;
        // The role is cleared in this copy only for the content test, because a role alone must
        // not count as content. The organisation appended is the default itself, role included.
        RESPONSABLE sense_rol = *defecte;
        sense_rol.rol = ROL_RESPONSABLE_DESCONEGUT;
        if (!hi_es && ResponsableTeContingut(&sense_rol))
            AfegeixResponsable(&mm.Organismes, &mm.nOrganismes, defecte);
    }
    // Inherited organisations are neither counted nor written. With heretat 0, 1, 0 the count is
    // 2, and the third organisation becomes ORGANISME_2, so the numbers have no gaps.
    uint32_t escrits = 0;
    for (uint32_t i = 0; i < mm.nOrganismes; i++)
        if (mm.Organismes[i].heretat == 0) escrits++;
    int resultat = 0;
    if (!Escriu(rel, "nOrganismes", escrits ? std::to_string(escrits).c_str() : nullptr)) resultat = 1;
    const uint32_t flags_responsable = (flags & SUFIX_IDIOMA_MD_PRIMER) ? RESPONSABLE_REL_SUFIX_PRIMER : 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < mm.nOrganismes; i++)
    {
        if (mm.Organismes[i].heretat != 0) continue;
        k++;
        if (EscriuResponsableREL(&mm.Organismes[i], SeccioOrganisme(k).c_str(), rel,
                                 ROL_RESPONSABLE_DESCONEGUT, mm.MDIdiom.idioma, flags_responsable) != 0)
            resultat = 1;
    }
    // The sections of a longer list written before.
    for (uint32_t j = escrits + 1; ExisteixSeccioINI(SeccioOrganisme(j).c_str(), rel); j++)
    {
        // With three sections on disk and one organisation now, sections 2 and 3 are deleted; the
        // search stops at the first missing number.
        const std::string seccio = SeccioOrganisme(j);
        EscriuCadenaINI(seccio.c_str(), nullptr, nullptr, rel);
        // The online resources of an organisation are sections of their own, numbered from 1, so
        // deleting the parent section does not remove them.
        for (uint32_t r = 1;; r++)
        {
            const std::string recurs = seccio + ":" PREFIX_RECURS_EN_LINIA + std::to_string(r);
            if (!ExisteixSeccioINI(recurs.c_str(), rel)) break;
            EscriuCadenaINI(recurs.c_str(), nullptr, nullptr, rel);
        }
    }
    return resultat;
}
} // namespace

std::string DonaCamiRelatiuMD(const char *rel, const char *cami)
{
    char carpeta[MIDA_CAMI], relatiu[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    CopiaCadenaLimitada(relatiu, cami, sizeof relatiu);
    const char *r = FesCamiRelatiu(carpeta, relatiu);
    // Without a relative form the path is returned as given. Returning a std::string copies the
    // text before the local buffers disappear.
    return r ? r : cami;
}

const char *DonaLlistaIdiomesMD(uint32_t n, const IDIOMA_MD *llista)
{
    // One buffer serves all calls: the result holds until the next call and must not be freed.
    static char text[512];
    if (n == 0 || !llista) return nullptr;
    // At most 127 entries are accepted. With three-letter codes that makes 381 letters and 126
    // commas, 507 characters, which fit in the buffer.
    if (n >= MAX_IDIOMES_LLISTA)
    {
        ErrorIntern(__LINE__, MODUL);
        return nullptr;
    }
    std::string llista_text;
    for (uint32_t i = 0; i < n; i++)
    {
        // Entries with a nonzero origen are left out; if nothing remains, the null result makes
        // the caller remove the key.
        if (llista[i].origen != 0 || EsCadenaEnBlanc(llista[i].codi)) continue;
        if (!llista_text.empty()) llista_text += ",";
        llista_text += llista[i].codi;
    }
    if (llista_text.empty()) return nullptr;
    CopiaCadenaLimitada(text, llista_text.c_str(), sizeof text);
    return text;
}

// Lists the codes of the filled slots in slot order, separated by commas; with none filled, the
// key is removed.
int EscriuMDIdiom(const char *rel, const METADADES_CAPA *md)
{
    if (!rel || !md) return 1;
    std::string codis;
    for (const SLOT_IDIOMA_MD &s : md->MetaMetaDades.MDIdiom.idioma)
    {
        if (EsCadenaEnBlanc(s.codi)) continue;
        if (!codis.empty()) codis += ",";
        codis += s.codi;
    }
    return Escriu(rel, "MDIdiom", codis.empty() ? nullptr : codis.c_str()) ? 0 : 1;
}

int EscriuMetaMetaDadesREL(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    if (!rel || !md) return 1;
    const METAMETADADES_MD &mm = md->MetaMetaDades;
    const std::string plantilles = DonaDirectoriPlantillesMD();
    int resultat = 0;
    for (int k = 1; k <= N_EXPORTACIONS_MD; k++)
    {
        // Key numbers start at 1 and the arrays at 0: entry 1 is ExportacioHTM[0].
        const EXPORTACIO_HTM_MD &h = mm.ExportacioHTM[k - 1];
        if (!EscriuDocument(rel, md, flags, plantilles, k, false, h.PlantillaHTM, h.FitxerHTM,
                            h.MostrarBuidesHTM, h.ActualitzarFitxerHTM))
            resultat = 1;
        const EXPORTACIO_XML_MD &x = mm.ExportacioXML[k - 1];
        if (!EscriuDocument(rel, md, flags, plantilles, k, true, x.PlantillaXML, x.FitxerXML, 0,
                            x.ActualitzarFitxerXML))
            resultat = 1;
    }
    Escriu(rel, "language", DonaLlistaIdiomesMD(mm.nLanguage, mm.language));
    if (EscriuMDIdiom(rel, md) != 0) resultat = 1;
    // The only step whose failure returns at once, leaving the character set and the organisations
    // unwritten.
    if (EscriuDataMetaDades(rel, md, flags) != 0) return 1;
    if (!Escriu(rel, "characterSet", JOC_CARAC_INTERN_OEM ? "850" : "006")) resultat = 1;
    if (EscriuOrganismes(rel, md, flags) != 0) resultat = 1;
    return resultat;
}

// Affects later writes, and only where the date is taken from the clock. The function must stay
// callable until it is replaced; null restores the system time.
void FixaRellotgeDataMetaDades(time_t (*rellotge)())
{
    g_rellotge = rellotge;
}
