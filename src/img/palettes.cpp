/*
 * Loads, saves, checks and releases colour palettes kept as parallel arrays with one slot per
 * entry. The file extension picks the path: DBF tables go through LlegeixPaletaDBF and
 * EscriuPaletaDBF, the three text formats through LlegeixPaletaText and EscriuPaletaText. Both
 * readers set n_colors and then have AssignaPaleta create the arrays the flags ask for, so the
 * same flags must go with a palette until AlliberaPaleta. A read that fails after that step leaves
 * its arrays in the record for the caller to release. Both writers build a substitute file first
 * and put it in place of the target at the end. The lookups at the end work on a loaded palette
 * and don't change it.
 */
#include "img/palettes.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "general/arrays.h"
#include "general/charsets.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "vector/plane_geometry.h"
#include "win32/codepages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Key text that marks a NODATA entry when the key field is of type C. The writer puts it in and
// the reader compares it exactly, case included.
const char TEXT_NODATA_PALETA[] = "%NODATA%";
const size_t MIDA_LINIA_PALETA_TEXT = 80;
const size_t MIDA_MISSATGE_PALETA = 512;

enum class FORMAT_PALETA
{
    DBF,
    P25,
    PAL,
    P65,
    CAP
};

// The extension alone decides, in any letter case; the content is not looked at. CAP means that no
// reader or writer exists for the name, and the public functions refuse it.
FORMAT_PALETA DonaFormatPaleta(const char *nom)
{
    char extensio[7];
    if (!DonaExtensio(extensio, sizeof extensio, nom)) return FORMAT_PALETA::CAP;
    if (KxIgualsSenseCas1252(extensio, "dbf")) return FORMAT_PALETA::DBF;
    if (KxIgualsSenseCas1252(extensio, "p25")) return FORMAT_PALETA::P25;
    if (KxIgualsSenseCas1252(extensio, "pal")) return FORMAT_PALETA::PAL;
    if (KxIgualsSenseCas1252(extensio, "p65")) return FORMAT_PALETA::P65;
    return FORMAT_PALETA::CAP;
}

// A file value into a component: multiplied by `multiplica`, divided by `divideix`, truncated.
struct FACTOR_PALETA
{
    uint32_t multiplica;
    uint32_t divideix;
};

// From file values to components of the palette's width.
FACTOR_PALETA FactorLectura(FORMAT_PALETA format, bool setze_bits)
{
    // Examples: a PAL 63 becomes 63 x 4 = 252 in 8 bits or 63 x 1040 = 65520 in 16; a P65 65535
    // becomes 65535 / 257 = 255 in 8 bits; a P25 255 becomes 255 x 257 = 65535 in 16.
    // EscriuPaletaText applies the same pair inverted, so a change here alters both directions.
    switch (format)
    {
    case FORMAT_PALETA::PAL:
        return setze_bits ? FACTOR_PALETA{1040, 1} : FACTOR_PALETA{4, 1};
    case FORMAT_PALETA::P65:
        return setze_bits ? FACTOR_PALETA{1, 1} : FACTOR_PALETA{1, 257};
    default:
        return setze_bits ? FACTOR_PALETA{257, 1} : FACTOR_PALETA{1, 1};
    }
}

bool Setze(uint32_t flags)
{
    return (flags & PALETA_16_BITS) != 0;
}

void PosaComponents(PALETA_COLORS *p, uint32_t i, uint32_t flags, uint32_t r, uint32_t g, uint32_t b)
{
    // Stored in the component width without range checks, as the files have always been read.
    if (Setze(flags))
    {
        p->vermell16[i] = static_cast<uint16_t>(r);
        p->verd16[i] = static_cast<uint16_t>(g);
        p->blau16[i] = static_cast<uint16_t>(b);
    }
    else
    {
        p->vermell[i] = static_cast<uint8_t>(r);
        p->verd[i] = static_cast<uint8_t>(g);
        p->blau[i] = static_cast<uint8_t>(b);
    }
}

// The three components of entry i in 8 bits (16-bit ones divided by 257).
void DonaComponents8(const PALETA_COLORS *p, uint32_t i, uint32_t c[3])
{
    // The width comes from the arrays that exist, not from flags, so callers that get no flags,
    // such as DonaClauColorMesProper, can use it.
    if (p->vermell && p->verd && p->blau)
    {
        c[0] = p->vermell[i];
        c[1] = p->verd[i];
        c[2] = p->blau[i];
    }
    else if (p->vermell16 && p->verd16 && p->blau16)
    {
        // 257 is 65535 / 255, so an 8-bit value widened on reading comes back unchanged: 200 x 257
        // = 51400, and 51400 / 257 = 200.
        c[0] = p->vermell16[i] / 257u;
        c[1] = p->verd16[i] / 257u;
        c[2] = p->blau16[i] / 257u;
    }
    else
        c[0] = c[1] = c[2] = 0;
}

// The components of entry i as they stand in the palette.
void DonaComponents(const PALETA_COLORS *p, uint32_t i, uint32_t flags, uint32_t c[3])
{
    // Relies on the flags matching the arrays and tests no pointer; EscriuPaleta checks the red
    // array before the text writer gets here.
    if (Setze(flags))
    {
        c[0] = p->vermell16[i];
        c[1] = p->verd16[i];
        c[2] = p->blau16[i];
    }
    else
    {
        c[0] = p->vermell[i];
        c[1] = p->verd[i];
        c[2] = p->blau[i];
    }
}

// The text of a missing-field message of a DBF palette: 128 with the name, the separator, 470
// with the field list of 1072, and 471.
std::string TextCampsPaletaAbsents(const char *nom, const char *separador)
{
    return FormataMissatge(msg_general::FormatIncorrecte_s, nom) + separador +
           FormataMissatge(msg_general::Falta_camp_obligatori_s,
                           DonaTextMissatge(msg_general::Camps_paleta_DBF)) +
           DonaTextMissatge(msg_general::Revisa_taula_paleta);
}

// Gives the first field that matches, or UINT32_MAX when there is none, because 0 is a valid field
// index.
uint32_t CercaCampSenseCas(const BASE_DADES_XP *bd, const char *nom)
{
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (KxIgualsSenseCas1252(bd->Camp[i].NomCamp, nom)) return i;
    return UINT32_MAX;
}

uint32_t CercaCampExacte(const BASE_DADES_XP *bd, const char *nom)
{
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (strcmp(bd->Camp[i].NomCamp, nom) == 0) return i;
    return UINT32_MAX;
}

// A null text becomes an empty string, so a null result can only mean lack of memory. The copy
// belongs to the palette and AlliberaPaleta frees it.
char *CopiaText(const char *text)
{
    char *c = strdup(text ? text : "");
    if (!c) MostraErrorMissatge(msg_general::No_mem);
    return c;
}

int LlegeixPaletaDBF(const char *nom, PALETA_COLORS *paleta, uint32_t flags, uint8_t mostra)
{
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
    if (!bd)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 1;
    }
    if (bd->nregistres == 0)
    {
        if (mostra) MostraErrorMissatge(msg_general::Taula_sense_registres);
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 1;
    }
    // The count has to be set before AssignaPaleta, which takes the array sizes from it.
    paleta->n_colors = bd->nregistres;
    if (AssignaPaleta(paleta, flags))
    {
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 1;
    }
    const bool amb_descripcio = (flags & PALETA_DESCRIPCIONS) != 0;
    // The order here is the column order of the loaded rows: key, red, green, blue, description.
    // Without descriptions the fifth slot holds a filler 0 that is not used, since n_camps is then
    // 4.
    uint32_t camps[5] = {CercaCampExacte(bd, "CLAUSIMBOL"), CercaCampSenseCas(bd, "R_COLOR"),
                         CercaCampSenseCas(bd, "G_COLOR"), CercaCampSenseCas(bd, "B_COLOR"),
                         amb_descripcio ? CercaCampSenseCas(bd, "DESCRIPCIO") : 0};
    const uint32_t n_camps = amb_descripcio ? 5 : 4;
    for (uint32_t j = 0; j < n_camps; j++)
        if (camps[j] == UINT32_MAX)
        {
            if (mostra) MostraErrorFormat("%s", TextCampsPaletaAbsents(nom, " ").c_str());
            TancaIAlliberaBDXP(bd, nullptr, 0);
            return 1;
        }
    // The field type decides how NODATA looks further down: a blank value in a numeric field, the
    // mark in a text field.
    const bool clau_numerica = bd->Camp[camps[0]].TipusCamp != 'C';
    uint32_t amplada[5], inici[5];
    uint32_t posicio = 0;
    // Offsets of the values within a loaded row, each with one extra byte for its terminator.
    // Widths 4, 3, 3, 3 give offsets 0, 5, 9 and 13.
    for (uint32_t j = 0; j < n_camps; j++)
    {
        amplada[j] = DonaAmpladaValorCarregatDBF(bd, camps[j]);
        inici[j] = posicio;
        posicio += amplada[j] + 1;
    }
    char **files = nullptr;
    uint32_t mida_fila = 0;
    // Blanks are trimmed on both sides because EscriuPaletaDBF aligns keys to the right; without
    // that, a padded NODATA mark would fail the exact comparison below.
    if (!CarregaCampsDBFAMemoria(bd, static_cast<int32_t>(n_camps), camps, &files,
                                 CARREGA_DBF_TREU_BLANCS_ESQUERRA | CARREGA_DBF_TREU_BLANCS_DRETA |
                                     CARREGA_DBF_TERMINA_VALORS,
                                 &mida_fila) ||
        !files)
    {
        TancaIAlliberaBDXP(bd, nullptr, 0);
        return 1;
    }
    // Colours in the table are on the 0 to 255 scale whatever the palette's width, so a 16-bit
    // palette widens them: 255 x 257 = 65535.
    const uint32_t factor = Setze(flags) ? 257u : 1u;
    int resultat = 0;
    for (uint32_t i = 0; i < paleta->n_colors && resultat == 0; i++)
    {
        const char *fila = files[i];
        const char *clau = fila + inici[0];
        if (clau_numerica ? EsCadenaEnBlanc(clau) : strcmp(clau, TEXT_NODATA_PALETA) == 0)
            paleta->estat[i] = ESTAT_PALETA_NODATA;
        if (flags & PALETA_CLAUS_NUMERIQUES) paleta->clau[i] = atof(clau);
        if (flags & PALETA_CLAUS_TEXT)
        {
            paleta->clau_text[i] = CopiaText(clau);
            if (!paleta->clau_text[i]) resultat = 1;
        }
        int32_t color[3];
        for (int k = 0; k < 3; k++)
        {
            color[k] = atoi(fila + inici[1 + k]);
            // A single -1 is enough to mark the whole entry as without colour. That component is
            // stored as 0 and the others keep their values.
            if (color[k] == -1)
            {
                paleta->estat[i] = ESTAT_PALETA_SENSE_COLOR;
                color[k] = 0;
            }
        }
        PosaComponents(paleta, i, flags, static_cast<uint32_t>(color[0]) * factor,
                       static_cast<uint32_t>(color[1]) * factor, static_cast<uint32_t>(color[2]) * factor);
        if (amb_descripcio && resultat == 0)
        {
            paleta->descripcio[i] = CopiaText(fila + inici[4]);
            if (!paleta->descripcio[i]) resultat = 1;
        }
    }
    // Failures inside the loop only set resultat, so the rows and the table are released here on
    // every outcome of the loop.
    AlliberaMatriu2D(files);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return resultat;
}

int LlegeixPaletaText(const char *nom, FORMAT_PALETA format, PALETA_COLORS *paleta, uint32_t flags,
                      uint8_t mostra)
{
    // Text mode: CR LF line ends come in as '\n', so the line-length rule counts without the CR.
    FILE *f = ObreFitxer(nom, "r");
    if (!f)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 1;
    }
    // The number of entries is unknown until the file has been read, so the arrays are made for
    // the maximum and the count is lowered at the end.
    paleta->n_colors = MAX_ENTRADES_PALETA_TEXT;
    if (AssignaPaleta(paleta, flags))
    {
        fclose(f);
        return 1;
    }
    const FACTOR_PALETA factor = FactorLectura(format, Setze(flags));
    char linia[MIDA_LINIA_PALETA_TEXT];
    uint32_t n = 0;
    int resultat = 0;
    while (n < MAX_ENTRADES_PALETA_TEXT && fgets(linia, sizeof linia, f))
    {
        // The length includes the line end. The shortest possible entry, "0 0 0 0", already has 7
        // characters, so only lines that cannot hold four numbers are stopped here. Such a line
        // ends the palette; nothing after it is read.
        if (strlen(linia) <= 6) break;
        unsigned r, g, b;
        // The first number must be there but is discarded and not counted by sscanf, hence 3 and
        // not 4. Entries are numbered by their position in the file.
        if (sscanf(linia, "%*u %u %u %u", &r, &g, &b) != 3) break;
        // Multiplying before dividing matters when the file is wider than the palette: 1 / 257
        // worked out first would be 0 and turn every colour black.
        PosaComponents(paleta, n, flags, r * factor.multiplica / factor.divideix,
                       g * factor.multiplica / factor.divideix, b * factor.multiplica / factor.divideix);
        if (flags & PALETA_CLAUS_NUMERIQUES) paleta->clau[n] = n;
        if (flags & PALETA_CLAUS_TEXT)
        {
            char text[16];
            snprintf(text, sizeof text, "%u", n);
            paleta->clau_text[n] = CopiaText(text);
            if (!paleta->clau_text[n])
            {
                // Leaves before n is raised, so the entry without text is not counted.
                resultat = 1;
                break;
            }
        }
        n++;
    }
    fclose(f);
    // The arrays keep their 256 slots; the texts past the count were never made.
    paleta->n_colors = n;
    // A file whose first line is not an entry gives 0 colours and still counts as loaded.
    return resultat;
}

// Decimals that print every key exactly (at most 15).
uint8_t DecimalsClaus(const PALETA_COLORS *p)
{
    // Tries 0, 1, 2... decimals until every key, printed and read back, is the same double. Keys
    // 1, 2.5 and 0.25 give 2; a key such as 1/3 passes at no step and ends at 15.
    for (uint8_t d = 0; d < 15; d++)
    {
        bool exactes = true;
        for (uint32_t i = 0; i < p->n_colors && exactes; i++)
        {
            // The key of a NODATA entry is written blank, so it must not widen the field.
            if (p->estat[i] == ESTAT_PALETA_NODATA) continue;
            // The largest double has 309 digits before the point; with sign, point and decimals it
            // still fits in 400.
            char text[400];
            snprintf(text, sizeof text, "%.*f", d, p->clau[i]);
            exactes = strtod(text, nullptr) == p->clau[i];
        }
        if (exactes) return d;
    }
    return 15;
}

// The conversion works in place, so it is given a copy with its own terminator and the palette's
// text stays as it is.
std::string TextPerDBF(const char *text)
{
    const std::string s(text ? text : "");
    std::vector<char> t(s.begin(), s.end());
    t.push_back('\0');
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF].text(t.data());
    return t.data();
}

void PosaValorDreta(std::string *registre, const std::string &valor, uint32_t amplada)
{
    // Cutting first keeps the padding count below from going under zero and the record at its
    // fixed length. With width 3, "7" becomes two blanks and the 7, while "12345" becomes "123".
    std::string v = valor.substr(0, amplada);
    registre->append(amplada - v.size(), ' ');
    registre->append(v);
}

// Works in two passes over the entries: the first finds the width of each field, which a DBF fixes
// before any record, and the second writes the records.
int EscriuPaletaDBF(const char *nom, const PALETA_COLORS *paleta, uint32_t flags)
{
    const bool amb_descripcio = (flags & PALETA_DESCRIPCIONS) != 0;
    const uint32_t n = paleta->n_colors;
    BASE_DADES_XP *bd = CreaBDXP(amb_descripcio ? 5 : 4);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    bool hi_ha_nodata = false, hi_ha_sense_color = false;
    for (uint32_t i = 0; i < n; i++)
    {
        if (paleta->estat[i] == ESTAT_PALETA_NODATA) hi_ha_nodata = true;
        if (paleta->estat[i] == ESTAT_PALETA_SENSE_COLOR) hi_ha_sense_color = true;
    }

    // The key field.
    char tipus_clau = 'N';
    uint32_t amplada_clau;
    uint8_t decimals_clau = 0;
    // Text keys win when both kinds are asked for and present. With neither, the entry's index is
    // written as the key.
    const bool claus_text = (flags & PALETA_CLAUS_TEXT) && paleta->clau_text;
    const bool claus_numeriques = (flags & PALETA_CLAUS_NUMERIQUES) && paleta->clau;
    if (claus_text)
    {
        tipus_clau = 'C';
        size_t mes_llarga = 0;
        for (uint32_t i = 0; i < n; i++)
            if (paleta->clau_text[i]) mes_llarga = std::max(mes_llarga, strlen(paleta->clau_text[i]));
        // Room for the NODATA mark, which would otherwise be cut and lose its meaning.
        if (hi_ha_nodata) mes_llarga = std::max(mes_llarga, strlen(TEXT_NODATA_PALETA));
        // At least 1, so that a palette whose keys are all empty still gets a real field.
        amplada_clau = static_cast<uint32_t>(std::max<size_t>(mes_llarga, 1));
    }
    else if (claus_numeriques)
    {
        // Both limits start at 0, so the width has to serve 0 as well as the keys.
        double minim = 0, maxim = 0;
        for (uint32_t i = 0; i < n; i++)
        {
            if (paleta->estat[i] == ESTAT_PALETA_NODATA) continue;
            minim = std::min(minim, paleta->clau[i]);
            maxim = std::max(maxim, paleta->clau[i]);
        }
        // The decimals go to the width calculation by address, and the records are later printed
        // with the value it leaves, so field and text agree.
        decimals_clau = DecimalsClaus(paleta);
        amplada_clau = CalculaAmpladaCampNumeric(minim, maxim, &decimals_clau);
    }
    else
        amplada_clau = DonaNXifres(n);
    AssignaCampBDXP(&bd->Camp[0], "CLAUSIMBOL", nullptr, tipus_clau, amplada_clau, decimals_clau,
                    CAMP_DBF_VISIBLE);

    // The colour fields: as wide as the largest component, and room for -1 when it is used.
    const char *noms_color[3] = {"R_COLOR", "G_COLOR", "B_COLOR"};
    uint32_t amplada_color[3];
    for (int k = 0; k < 3; k++)
    {
        uint32_t maxim = 0;
        for (uint32_t i = 0; i < n; i++)
        {
            uint32_t c[3];
            DonaComponents8(paleta, i, c);
            maxim = std::max(maxim, c[k]);
        }
        // Components are measured in 8 bits, as they are written: a maximum of 255 gives 3 digits.
        // A maximum of 7 gives 1, raised to 2 below if some entry needs "-1".
        amplada_color[k] = std::min<uint32_t>(DonaNXifres(maxim), 254);
        if (hi_ha_sense_color) amplada_color[k] = std::max<uint32_t>(amplada_color[k], 2);
        AssignaCampBDXP(&bd->Camp[1 + k], noms_color[k], nullptr, 'N', amplada_color[k], 0, CAMP_DBF_VISIBLE);
    }
    uint32_t amplada_descripcio = 0;
    if (amb_descripcio)
    {
        size_t mes_llarga = 1;
        for (uint32_t i = 0; paleta->descripcio && i < n; i++)
            if (paleta->descripcio[i]) mes_llarga = std::max(mes_llarga, strlen(paleta->descripcio[i]));
        amplada_descripcio = static_cast<uint32_t>(mes_llarga);
        AssignaCampBDXP(&bd->Camp[4], "DESCRIPCIO", nullptr, 'C', amplada_descripcio, 0, CAMP_DBF_VISIBLE);
    }

    // The table is written beside the target and takes its place only when complete.
    const std::string temporal = CreaFitxerTemporalGerma(nom);
    // The table is created with no records; the real count is set only after all of them have been
    // written.
    bd->nregistres = 0;
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (temporal.empty() || CreaNouFitxerDBF(bd, temporal.c_str(), g_ModeInteraccio == 1 ? 1 : 0) != 1)
    {
        AlliberaBDXP(bd);
        if (!temporal.empty()) DescartaFitxerTemporal(temporal.c_str());
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    // The table was created with "wb"; reopening it in that mode would empty it, while "r+b" keeps
    // the header just written and allows adding records.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    bd->ModeAcces = 0;
    // Success is 0 here but 1 in EscriuRegistreDBF and EscriuCapcaleraDBF, and 0 means failure
    // when closing.
    bool ok = ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0;
    std::string registre;
    for (uint32_t i = 0; ok && i < n; i++)
    {
        const bool nodata = paleta->estat[i] == ESTAT_PALETA_NODATA;
        // The first byte of a DBF record is its deletion mark; a blank means the record is in use.
        registre.assign(1, ' ');
        if (tipus_clau == 'C')
            PosaValorDreta(&registre,
                           nodata ? std::string(TEXT_NODATA_PALETA)
                                  : TextPerDBF(paleta->clau_text[i] ? paleta->clau_text[i] : ""),
                           amplada_clau);
        else
        {
            // For NODATA the text stays empty and is padded to a blank field, which is what
            // LlegeixPaletaDBF recognises in a numeric key.
            char text[400] = "";
            if (!nodata)
            {
                if (claus_numeriques)
                    snprintf(text, sizeof text, "%.*f", decimals_clau, paleta->clau[i]);
                else
                    snprintf(text, sizeof text, "%u", i);
            }
            PosaValorDreta(&registre, text, amplada_clau);
        }
        // A 16-bit palette is reduced to 8 bits in the table. A component of 1000 is written as 3
        // and would be read back as 3 x 257 = 771.
        uint32_t c[3];
        DonaComponents8(paleta, i, c);
        for (int k = 0; k < 3; k++)
        {
            char text[16];
            // All three components are written as -1, even if only one of them was -1 when the
            // palette was read.
            if (paleta->estat[i] == ESTAT_PALETA_SENSE_COLOR)
                snprintf(text, sizeof text, "-1");
            else
                snprintf(text, sizeof text, "%u", c[k]);
            PosaValorDreta(&registre, text, amplada_color[k]);
        }
        if (amb_descripcio)
        {
            std::string d =
                TextPerDBF(paleta->descripcio && paleta->descripcio[i] ? paleta->descripcio[i] : "");
            // Descriptions are aligned to the left, unlike keys and colours, and brought to the
            // exact field width so that the record length holds.
            d.resize(amplada_descripcio, ' ');
            registre.append(d);
        }
        ok = EscriuRegistreDBF(bd, i, registre.data()) == 1;
    }
    if (ok) bd->nregistres = n;
    // The records just written may be lost with a close that fails.
    if (EsFitxerBDXPObert(bd) && TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0) ok = false;
    // The header gets the final record count last, once the records are written and the close has
    // succeeded.
    if (ok) ok = EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0) == 1;
    AlliberaBDXP(bd);
    if (ok)
        ok = SubstitueixFitxerPerTemporal(temporal.c_str(), nom);
    else
        DescartaFitxerTemporal(temporal.c_str());
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return 1;
    }
    return 0;
}

int EscriuPaletaText(const char *nom, FORMAT_PALETA format, const PALETA_COLORS *paleta, uint32_t flags)
{
    // The inverse of the reading factor.
    const FACTOR_PALETA lectura = FactorLectura(format, Setze(flags));
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom, "wt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    for (uint32_t i = 0; i < paleta->n_colors; i++)
    {
        uint32_t c[3];
        DonaComponents(paleta, i, flags, c);
        unsigned long v[3];
        for (int k = 0; k < 3; k++)
            v[k] = static_cast<unsigned long>(c[k]) * lectura.divideix / lectura.multiplica;
        fprintf(f, "%3u %5lu %5lu %5lu\n", i, v[0], v[1], v[2]);
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return 1;
    }
    return 0;
}
} // namespace

// Overwrites the pointers without freeing them, so a palette that is already loaded must go
// through AlliberaPaleta first.
int AssignaPaleta(PALETA_COLORS *paleta, uint32_t flags)
{
    if (!paleta) return 1;
    // calloc of 0 elements may return null, which would be taken for lack of memory; an empty
    // palette therefore gets one slot.
    const size_t n = paleta->n_colors ? paleta->n_colors : 1;
    // All pointers are cleared before the first allocation, so after a failure halfway
    // AlliberaPaleta meets only real arrays or nulls.
    paleta->clau = nullptr;
    paleta->clau_text = nullptr;
    paleta->descripcio = nullptr;
    paleta->vermell = paleta->verd = paleta->blau = nullptr;
    paleta->vermell16 = paleta->verd16 = paleta->blau16 = nullptr;
    paleta->estat = nullptr;
    bool ok = true;
    if (Setze(flags))
    {
        ok = (paleta->vermell16 = static_cast<uint16_t *>(calloc(n, sizeof(uint16_t)))) &&
             (paleta->verd16 = static_cast<uint16_t *>(calloc(n, sizeof(uint16_t)))) &&
             (paleta->blau16 = static_cast<uint16_t *>(calloc(n, sizeof(uint16_t))));
    }
    else
    {
        ok = (paleta->vermell = static_cast<uint8_t *>(calloc(n, 1))) &&
             (paleta->verd = static_cast<uint8_t *>(calloc(n, 1))) &&
             (paleta->blau = static_cast<uint8_t *>(calloc(n, 1)));
    }
    // The zeros from calloc are ESTAT_PALETA_NORMAL, so readers only have to mark the exceptions.
    ok = ok && (paleta->estat = static_cast<uint8_t *>(calloc(n, 1)));
    if (ok && (flags & PALETA_CLAUS_NUMERIQUES))
        ok = (paleta->clau = static_cast<double *>(calloc(n, sizeof(double)))) != nullptr;
    if (ok && (flags & PALETA_CLAUS_TEXT))
        ok = (paleta->clau_text = static_cast<char **>(calloc(n, sizeof(char *)))) != nullptr;
    if (ok && (flags & PALETA_DESCRIPCIONS))
        ok = (paleta->descripcio = static_cast<char **>(calloc(n, sizeof(char *)))) != nullptr;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return 0;
}

// A failure before AssignaPaleta, such as a file that can't be opened, leaves the record as it
// came. A caller that releases after any failure must therefore pass in a zeroed record.
int LlegeixPaleta(const char *nom, PALETA_COLORS *paleta, uint32_t flags, uint8_t mostra)
{
    if (!paleta) return 1;
    if (!nom || ComprovaFitxerLlegible(nom, true) != 0) return 1;
    const FORMAT_PALETA format = DonaFormatPaleta(nom);
    if (format == FORMAT_PALETA::CAP)
    {
        if (mostra) MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    if (format == FORMAT_PALETA::DBF) return LlegeixPaletaDBF(nom, paleta, flags, mostra);
    return LlegeixPaletaText(nom, format, paleta, flags, mostra);
}

int EscriuPaleta(const char *nom, const PALETA_COLORS *paleta, uint32_t flags)
{
    if (!nom || !paleta || ComprovaFitxerEscrivible(nom, true) != 0) return 1;
    const FORMAT_PALETA format = DonaFormatPaleta(nom);
    if (format == FORMAT_PALETA::CAP)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    // An empty palette may come without arrays. Otherwise the states and the red array of the
    // width in the flags are required; red stands for all three components.
    if (paleta->n_colors && (!paleta->estat || (Setze(flags) ? !paleta->vermell16 : !paleta->vermell)))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 1;
    }
    if (format == FORMAT_PALETA::DBF) return EscriuPaletaDBF(nom, paleta, flags);
    return EscriuPaletaText(nom, format, paleta, flags);
}

// Answers 1 for yes, the reverse of the 0 for success used by reading and writing. It looks at the
// extension, the record count and the names of the four required fields, not at the values.
int EsPaletaDBFValida(const char *nom, uint8_t mostra)
{
    if (!nom || EsCadenaEnBlanc(nom))
    {
        if (mostra) MostraErrorMissatge(msg_general::Nom_de_fitxer_buit);
        return 0;
    }
    if (ComprovaFitxerLlegible(nom, mostra != 0) != 0) return 0;
    if (DonaFormatPaleta(nom) != FORMAT_PALETA::DBF)
    {
        if (mostra) MostraErrorMissatge(msg_general::Extensio_incorrecta_no_obrir);
        return 0;
    }
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
    if (!bd)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 0;
    }
    int valida = 1;
    if (bd->nregistres == 0)
    {
        if (mostra) MostraErrorMissatge(msg_general::Taula_sense_registres);
        valida = 0;
    }
    else if (CercaCampSenseCas(bd, "CLAUSIMBOL") == UINT32_MAX ||
             CercaCampSenseCas(bd, "R_COLOR") == UINT32_MAX ||
             CercaCampSenseCas(bd, "G_COLOR") == UINT32_MAX || CercaCampSenseCas(bd, "B_COLOR") == UINT32_MAX)
    {
        if (mostra)
        {
            std::string text = TextCampsPaletaAbsents(nom, "\n");
            if (text.size() > MIDA_MISSATGE_PALETA - 1) text.resize(MIDA_MISSATGE_PALETA - 1);
            MostraErrorFormat("%s", text.c_str());
        }
        valida = 0;
    }
    TancaIAlliberaBDXP(bd, nullptr, 0);
    return valida;
}

void AlliberaPaleta(PALETA_COLORS *paleta, uint32_t flags)
{
    if (!paleta) return;
    if (Setze(flags))
    {
        free(paleta->vermell16);
        free(paleta->verd16);
        free(paleta->blau16);
        paleta->vermell16 = paleta->verd16 = paleta->blau16 = nullptr;
    }
    else
    {
        free(paleta->vermell);
        free(paleta->verd);
        free(paleta->blau);
        paleta->vermell = paleta->verd = paleta->blau = nullptr;
    }
    free(paleta->estat);
    paleta->estat = nullptr;
    // The texts have to go before the arrays that point to them and while n_colors still holds the
    // count. Slots never filled are null, which free ignores.
    if ((flags & PALETA_CLAUS_TEXT) && paleta->clau_text)
        for (uint32_t i = 0; i < paleta->n_colors; i++)
            free(paleta->clau_text[i]);
    if ((flags & PALETA_DESCRIPCIONS) && paleta->descripcio)
        for (uint32_t i = 0; i < paleta->n_colors; i++)
            free(paleta->descripcio[i]);
    if (flags & PALETA_CLAUS_NUMERIQUES)
    {
        free(paleta->clau);
        paleta->clau = nullptr;
    }
    if (flags & PALETA_CLAUS_TEXT)
    {
        free(paleta->clau_text);
        paleta->clau_text = nullptr;
    }
    if (flags & PALETA_DESCRIPCIONS)
    {
        free(paleta->descripcio);
        paleta->descripcio = nullptr;
    }
    // Freed pointers are nulled and the count cleared, so a second call with the same flags finds
    // nothing to free.
    paleta->n_colors = 0;
}

uint32_t DonaIndexNODATAPaleta(const PALETA_COLORS *paleta)
{
    // A result equal to n_colors means none and is not a valid index, so callers must compare
    // before using it. A null palette gives 0.
    if (!paleta || !paleta->estat) return paleta ? paleta->n_colors : 0;
    for (uint32_t i = 0; i < paleta->n_colors; i++)
        if (paleta->estat[i] == ESTAT_PALETA_NODATA) return i;
    return paleta->n_colors;
}

uint32_t ComptaEntradesPaletaText(FILE *f)
{
    if (!f) return 0;
    uint32_t n = 0;
    unsigned short r, g, b;
    // fscanf passes over line ends, so this counts groups of four items from the current position,
    // and the first item may be any word. The file is left after the last item read; rewind it
    // before reading entries.
    while (n < MAX_ENTRADES_COMPTADES_PALETA_TEXT && fscanf(f, "%*s %hu %hu %hu", &r, &g, &b) == 3)
        n++;
    return n;
}

int CreaIndexPaletaPerClau(const PALETA_COLORS *paleta, int32_t **taula, uint32_t *mida)
{
    // The outputs are cleared before the checks, so every failure leaves a null table and size 0.
    if (taula) *taula = nullptr;
    if (mida) *mida = 0;
    if (!paleta || paleta->n_colors == 0 || !paleta->clau || !paleta->estat || !taula || !mida) return 1;
    // The table has a slot for every key from 0 to the greatest; keys that cannot have a slot
    // are left out and said.
    int64_t maxim = -1;
    // Remembers the keys refused in this pass, so that the second one doesn't use them as slots.
    std::vector<bool> fora(paleta->n_colors, false);
    for (uint32_t i = 0; i < paleta->n_colors; i++)
    {
        if (paleta->estat[i] == ESTAT_PALETA_NODATA) continue;
        const double k = paleta->clau[i];
        // Written as negated comparisons so that NaN, which fails both, is refused too. A key of
        // -0.5 is also refused, although truncation would give slot 0.
        if (!(k >= 0.0) || !(k < static_cast<double>(INT32_MAX)))
        {
            fora[i] = true;
            char text[64];
            snprintf(text, sizeof text, "%.17g", k);
            MostraErrorMissatge(msg_general::Clau_paleta_fora_taula_s, text);
            continue;
        }
        maxim = std::max<int64_t>(maxim, static_cast<int64_t>(k));
    }
    // Keys 2, 5 and 9 give 10 slots; four entries with keys 0 to 2 give 4. If no key was usable,
    // maxim is still -1 and the entry count sets the size.
    const uint64_t n = std::max<uint64_t>(static_cast<uint64_t>(maxim + 1), paleta->n_colors);
    int32_t *t = static_cast<int32_t *>(malloc(n * sizeof(int32_t)));
    if (!t)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint64_t j = 0; j < n; j++)
        t[j] = -1;
    // Keys are truncated, so 3.2 and 3.7 share slot 3; the entry that comes later in the palette
    // keeps it.
    for (uint32_t i = 0; i < paleta->n_colors; i++)
        if (paleta->estat[i] != ESTAT_PALETA_NODATA && !fora[i])
            t[static_cast<int64_t>(paleta->clau[i])] = static_cast<int32_t>(i);
    *taula = t;
    *mida = static_cast<uint32_t>(n);
    return 0;
}

// Without entries, keys or states there is nothing to compare, and the given key comes back
// unchanged.
double DonaClauColorMesProper(const PALETA_COLORS *paleta, double clau)
{
    if (!paleta || paleta->n_colors == 0 || !paleta->clau || !paleta->estat) return clau;
    size_t p = CercaPosicioOrdenada(&clau, paleta->clau, paleta->n_colors, sizeof(double), ComparaDoubles);
    if (p == KX_INDEX_NO_TROBAT) p = 0;
    uint32_t c[3];
    DonaComponents8(paleta, static_cast<uint32_t>(p), c);
    // Starts far above the greatest possible distance, 3 x 255 x 255 = 195075, so the first
    // candidate is always taken.
    double millor_distancia = 2.9e+301;
    // With no candidate, as in a palette of one entry, the key of the first entry is returned.
    uint32_t millor = 0;
    for (uint32_t i = 0; i < paleta->n_colors; i++)
    {
        // The key's own entry is skipped because its distance of 0 would always win.
        if (i == p || paleta->estat[i] == ESTAT_PALETA_SENSE_COLOR || paleta->estat[i] == ESTAT_PALETA_NODATA)
            continue;
        uint32_t d[3];
        DonaComponents8(paleta, i, d);
        double distancia = 0;
        for (int k = 0; k < 3; k++)
        {
            // Converted before subtracting, since the components are unsigned and 10 - 20 would
            // wrap to a huge number.
            const double dif = static_cast<double>(d[k]) - static_cast<double>(c[k]);
            distancia += dif * dif;
        }
        // Strictly less, so among equally near colours the one with the lowest index stays.
        if (distancia < millor_distancia)
        {
            millor_distancia = distancia;
            millor = i;
        }
    }
    return paleta->clau[millor];
}
