/*
 * Finds the records whose field matches a value, and can also give the place of each occurrence.
 * The value is first adapted to the field's type, which decides one of four ways to compare; then
 * the whole column is loaded, the table is released, and each row is tested in memory. Matches
 * gather in RESULTAT_CERCA and are copied at the end to malloc arrays that pass to the caller. The
 * positions list has the layout that the replacement code reads: fixed-size entries with the
 * record, the offsets and an end mark.
 */
#include "dbf/dbf_search.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_open.h"
#include "general/arrays.h"
#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Stands for a record whose text is not a number, so that a blank field does not match a search
// for 0.
const double SENSE_VALOR = 2.9e+301;

// Dates, blank logical values and texts that fill the field use the exact text comparison; numbers
// compare by value, flexible logical searches by synonyms, and texts shorter than the field as
// substrings.
enum TIPUS_CERCA
{
    CERCA_EXACTA_TEXT,
    CERCA_EXACTA_NUMERO,
    CERCA_SINONIMS,
    CERCA_SUBCADENA
};

// Both lists grow together: entry k of `posicions` starts at k * U32_PER_POSICIO_CERCA_DBF and
// belongs to `registres[k]`.
struct RESULTAT_CERCA
{
    std::vector<uint32_t> registres;
    std::vector<uint32_t> posicions;
    bool amb_posicions;

    void Afegeix(uint32_t registre, const std::vector<uint32_t> &entrada)
    {
        registres.push_back(registre);
        if (!amb_posicions) return;
        size_t inici = posicions.size();
        // Room for a full entry is added and filled with zeros, so what a short entry does not use
        // reads as 0. The entry given must not be longer than that stride.
        posicions.resize(inici + U32_PER_POSICIO_CERCA_DBF, 0);
        std::copy(entrada.begin(), entrada.end(), posicions.begin() + static_cast<std::ptrdiff_t>(inici));
    }
};

// The letters that a logical value stands for in a synonym search.
std::string LletresSinonimes(char primera)
{
    // A search for 'Y' gives "tsy", so it also finds records with T or S. Any other letter stands
    // for itself, and a null character counts as a blank.
    char c = MajusculaANSI(primera);
    if (c == 'T' || c == 'S' || c == 'Y') return "tsy";
    if (c == 'F' || c == 'N') return "fn";
    return std::string(1, MinusculaANSI(primera ? primera : ' '));
}
} // namespace

// Returns 0 when the text is found, in the manner of strcmp, so callers compare the result with 0.
int NoConteSubcadena(const char *text, const char *valor)
{
    return strstr(text, valor) ? 0 : 1;
}

// Lowers a copy of the record's text; the searched value must already be in lower case, or its
// capitals will not match.
int NoConteSubcadenaMinuscules(const char *text, const char *valor)
{
    std::string minuscules = text;
    PosaMinusculesANSI(minuscules.data());
    return strstr(minuscules.c_str(), valor) ? 0 : 1;
}

namespace
{
// Occurrences left to right, not overlapping; an entry holds 255 at most.
void AfegeixPosicionsSubcadena(const std::string &text, const std::string &cercat, const char *valor,
                               std::vector<uint32_t> *entrada)
{
    size_t p = 0;
    uint32_t comptades = 0;
    // The search goes on after the end of each occurrence: "aa" in "aaaa" is found at 0 and 2, not
    // at 1. The searched text must not be empty, or the position would not advance.
    while ((p = text.find(cercat, p)) != std::string::npos)
    {
        if (comptades == MAX_POSICIONS_CERCA_DBF) break;
        entrada->push_back(static_cast<uint32_t>(p));
        comptades++;
        p += cercat.size();
    }
    entrada->push_back(FI_POSICIONS_CERCA_DBF);
    // After the end mark goes the length of the record's text without its trailing blanks: 3 for
    // "abc  ".
    size_t llarg = strlen(valor);
    while (llarg > 0 && valor[llarg - 1] == ' ')
        llarg--;
    entrada->push_back(static_cast<uint32_t>(llarg));
}

// Hands the found records (and their positions) to the caller in arrays of its own.
uint32_t LliuraResultatCerca(const RESULTAT_CERCA &r, uint32_t *n, uint32_t **registres, uint32_t **posicions)
{
    // The arrays come from malloc, so the caller releases them with free. The outputs are set once
    // both allocations have succeeded, so the caller does not get one list without the other.
    uint32_t *llista = static_cast<uint32_t *>(malloc(r.registres.size() * sizeof(uint32_t)));
    uint32_t *llista_pos = nullptr;
    if (llista && r.amb_posicions)
        llista_pos = static_cast<uint32_t *>(malloc(r.posicions.size() * sizeof(uint32_t)));
    if (!llista || (r.amb_posicions && !llista_pos))
    {
        free(llista);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    memcpy(llista, r.registres.data(), r.registres.size() * sizeof(uint32_t));
    if (llista_pos) memcpy(llista_pos, r.posicions.data(), r.posicions.size() * sizeof(uint32_t));
    *registres = llista;
    if (llista_pos) *posicions = llista_pos;
    *n = static_cast<uint32_t>(r.registres.size());
    return 1;
}
} // namespace

uint32_t CercaRegistresValorCampDBF(const char *taula, uint32_t camp, const char *valor, uint32_t *n,
                                    uint32_t **registres, uint32_t **posicions, uint8_t amb_posicions,
                                    uint8_t numeros_com_text, uint8_t flexible, uint8_t comprova,
                                    uint8_t reservat)
{
    (void)reservat;
    if (n) *n = 0;
    // The output pointers must arrive null: an array already there would be lost when its pointer
    // was overwritten.
    if (!n || !registres || *registres || (posicions && *posicions) || !taula || !valor)
    {
        MostraErrorMissatge(msg_general::Punter_invalid);
        return 0;
    }
    // With nowhere to put the positions, they are not collected.
    if (!posicions) amb_posicions = 0;
    BASE_DADES_XP *bd = ObreDBFAmbREL(taula);
    if (!bd) return 0;

    // The field index is always checked: an index past the descriptors is never followed.
    if (camp >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_indicat_erroni);
        AlliberaBDXP(bd);
        return 0;
    }
    const CAMP_BD_XP *c = &bd->Camp[camp];
    const char tipus = c->TipusCamp;
    // The bytes the records hold of the field: its width, or none for a field that a damaged
    // header places past the record, whatever width it declares.
    const uint32_t w = DonaAmpladaValorCarregatDBF(bd, camp);
    // With this check an empty table is an error; without it the search ends further down as a
    // success with no records.
    if (comprova)
    {
        if (bd->nregistres == 0)
        {
            MostraErrorMissatge(msg_general::No_hi_ha_registres_cercar);
            AlliberaBDXP(bd);
            return 0;
        }
        if (tipus != 'C' && tipus != 'D' && tipus != 'L' && tipus != 'N')
        {
            MostraErrorMissatge(msg_general::Tipus_camp_no_suportat, tipus);
            AlliberaBDXP(bd);
            return 0;
        }
    }

    // The value, prepared for the field's type. The work buffer has room for a date's readable
    // form and for what the formatter needs.
    std::vector<char> v(static_cast<size_t>(w) + 16, '\0');
    std::vector<char> missatge(MIDA_MISSATGE_VALOR_CAMP, '\0');
    // A value longer than the field is cut to its width, and what follows works on the cut text.
    CopiaCadenaLimitada(v.data(), valor, static_cast<size_t>(w) + 1);
    TIPUS_CERCA cerca = CERCA_EXACTA_TEXT;
    double numero = 0;
    if (tipus == 'D')
    {
        // An empty value becomes blanks over the whole width, which finds the records that have no
        // date.
        if (!*v.data())
            memset(v.data(), ' ', w);
        else
        {
            // The value is turned into the readable form of a date before the formatter checks it
            // and leaves it in the field's form.
            FormataDataDBF_a_Normal(v.data());
            if (!FormataValorPerCamp(v.data(), c, missatge.data(), FORMATA_VALOR_RETALLA, 1))
            {
                if (missatge[0]) MostraError(missatge.data());
                AlliberaBDXP(bd);
                return 0;
            }
        }
        // Turning this off keeps the comparison loop from lowering the case of the records' texts,
        // which has no use for dates.
        flexible = 0;
    }
    else if (tipus == 'L')
    {
        if (!*v.data())
        {
            strcpy(v.data(), " ");
            flexible = 0;
        }
        else if (flexible && !FormataValorPerCamp(v.data(), c, missatge.data(), FORMATA_VALOR_RETALLA, 1))
        {
            MostraError(missatge.data());
            AlliberaBDXP(bd);
            return 0;
        }
        if (flexible) cerca = CERCA_SINONIMS;
    }
    else if (tipus == 'N' && !numeros_com_text)
    {
        if (!*v.data()) memset(v.data(), ' ', w);
        // A blank has no numeric value to compare with, so it is refused with the advice to search
        // numbers as text.
        if (EsCadenaEnBlanc(v.data()))
        {
            MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Caracters_invalids_camp_N).c_str(),
                              DonaTextMissatge(msg_general::Usa_opcio_numeros_com_caracters).c_str());
            AlliberaBDXP(bd);
            return 0;
        }
        if (!FormataValorPerCamp(v.data(), c, missatge.data(), FORMATA_VALOR_RETALLA, 1) ||
            sscanf(v.data(), "%lf", &numero) != 1)
        {
            if (missatge[0])
                MostraError(missatge.data());
            else
                MostraErrorMissatge(msg_general::Caracters_invalids_camp_N);
            AlliberaBDXP(bd);
            return 0;
        }
        // Comparing by value makes a search for 5 find "5.00" as well as "5".
        cerca = CERCA_EXACTA_NUMERO;
        flexible = 0;
    }
    else
    {
        if (!*v.data())
            memset(v.data(), ' ', w);
        else if (flexible)
            PosaMinusculesANSI(v.data());
        // In a field of width 10, "abc" is looked for anywhere in the text, while ten characters
        // must match the whole value. An empty value was filled to the width, so it finds blank
        // fields.
        if (strlen(v.data()) < w) cerca = CERCA_SUBCADENA;
    }
    const std::string cercat = v.data();

    // No record holds a value of a field that lies past the record: nothing to find.
    if (bd->nregistres == 0 || w == 0)
    {
        AlliberaBDXP(bd);
        return 1;
    }
    // An estimate of the memory for the column: each record takes its text, two bytes and one
    // 32-bit number. With a width of 94 that is 100 bytes, so 42,949,673 records are the first
    // count to be refused.
    if (static_cast<uint64_t>(bd->nregistres) * (w + 2ull + sizeof(uint32_t)) > 0xFFFFFFFFull)
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::No_mem).c_str(),
                          DonaTextMissatge(msg_general::Recomanat_versio_64_bits).c_str());
        AlliberaBDXP(bd);
        return 0;
    }

    // Every record's value, terminated, 'C' texts in the program's character set.
    char **valors = nullptr;
    uint32_t mida_fila = 0;
    if (!CarregaCampsDBFAMemoria(bd, 1, &camp, &valors, CARREGA_DBF_TERMINA_VALORS, &mida_fila))
    {
        AlliberaBDXP(bd);
        return 0;
    }
    // The count is copied because the table is released before the loop; from there on `bd` and
    // the field pointer `c` must not be used.
    const uint32_t n_registres = bd->nregistres;
    const uint32_t w_fila = w;
    AlliberaBDXP(bd);

    RESULTAT_CERCA r;
    r.amb_posicions = amb_posicions == 1;
    std::vector<uint32_t> entrada;
    const std::string sinonims = cerca == CERCA_SINONIMS ? LletresSinonimes(cercat[0]) : "";
    std::string text;
    for (uint32_t i = 0; i < n_registres; i++)
    {
        // Takes the full width by count, trailing blanks included, so the exact comparison sees
        // the blanks of the field.
        text.assign(valors[i], w_fila);
        if (flexible) PosaMinusculesANSI(text.data());
        bool trobat = false;
        entrada.assign({i});
        switch (cerca)
        {
        case CERCA_EXACTA_NUMERO:
        {
            double x;
            if (sscanf(text.c_str(), "%lf", &x) != 1) x = SENSE_VALOR;
            trobat = x == numero;
            break;
        }
        case CERCA_SINONIMS:
            // The list of synonyms is in lower case, so the record's letter is lowered before it
            // is looked up.
            trobat = sinonims.find(MinusculaANSI(text[0])) != std::string::npos;
            break;
        case CERCA_EXACTA_TEXT:
            // Compares as many bytes as the searched value has, which is the whole field when the
            // value fills it.
            trobat = text.size() >= cercat.size() && memcmp(text.data(), cercat.data(), cercat.size()) == 0;
            break;
        case CERCA_SUBCADENA:
            trobat = (flexible ? NoConteSubcadenaMinuscules(valors[i], cercat.c_str())
                               : NoConteSubcadena(valors[i], cercat.c_str())) == 0;
            // Offsets are taken in `text`, already lowered in a flexible search like the searched
            // value, while the length is measured on the loaded value.
            if (trobat && r.amb_posicions) AfegeixPosicionsSubcadena(text, cercat, valors[i], &entrada);
            break;
        }
        if (!trobat) continue;
        if (cerca != CERCA_SUBCADENA)
        {
            // A match of the whole value is recorded as one occurrence at offset 0, so these
            // entries can be read like those of substrings.
            entrada.push_back(0);
            entrada.push_back(FI_POSICIONS_CERCA_DBF);
        }
        r.Afegeix(i, entrada);
    }
    AlliberaMatriu2D(valors);

    // Finding nothing is a success: the count stays 0 and the output pointers stay null.
    if (r.registres.empty()) return 1;
    return LliuraResultatCerca(r, n, registres, posicions);
}
