/*
 * Converts dates between the eight-character stored form, such as 20240315, and the readable form
 * 15-03-2024. Typed text goes through NormalitzaTextData, which trims a copy, lets ExpandeixData
 * pad short forms to ten characters and hands the result to ValidaData, which checks it and writes
 * the stored form over the caller's text. FormataDataDBF_a_Normal goes the other way, also in
 * place. The remaining functions compose a stored date from numbers or split one into a
 * SYSTEMTIME.
 */
#include "dbf/dbf_dates.h"

#include "dbf/dbf_fields.h"
#include "general/dates.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdio>
#include <cstring>

namespace
{
bool EsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EsSeparadorData(char c)
{
    return c == '-' || c == '/' || c == '.' || c == ' ' || c == ':';
}

// True when the text matches the pattern exactly: 'd' a digit, 'p' a separator.
bool CoincideixPatro(const char *text, const char *patro)
{
    if (strlen(text) != strlen(patro)) return false;
    for (size_t i = 0; patro[i]; i++)
        if (patro[i] == 'd' ? !EsDigit(text[i]) : !EsSeparadorData(text[i])) return false;
    return true;
}

// The readable form of a text shorter than 10 characters, or false when no pattern fits.
bool ExpandeixData(const char *t, char *expansio, size_t mida)
{
    static const struct
    {
        const char *patro;
        const char *format;
    } simples[] = {{"dddd", "  -  -%s"}, {"pdddd", "  -  %s"}, {"dpdddd", "  -0%s"},
                   {"ddpdddd", "  -%s"}, {"pddpdddd", "  %s"}, {"dpddpdddd", "0%s"}};
    // Each format supplies just the missing left part: 3-2024 fits "dpdddd" and becomes "
    // -03-2024", a date with a blank day.
    for (const auto &p : simples)
        if (CoincideixPatro(t, p.patro))
        {
            snprintf(expansio, mida, p.format, t);
            return true;
        }
    if (CoincideixPatro(t, "dpdpdddd"))
    {
        // 1/2/2024 becomes 01-02/2024; the mixed separators do not matter, because ValidaData
        // accepts either and drops both.
        snprintf(expansio, mida, "0%c-0%s", t[0], t + 2);
        return true;
    }
    if (CoincideixPatro(t, "ddpdpdddd"))
    {
        snprintf(expansio, mida, "%c%c-0%s", t[0], t[1], t + 3);
        return true;
    }
    return false;
}

bool DuesXifres(const char *p, int *valor)
{
    if (!EsDigit(p[0]) || !EsDigit(p[1])) return false;
    *valor = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

bool DosBlancs(const char *p)
{
    return p[0] == ' ' && p[1] == ' ';
}

// Steps 3 to 5 on the readable form held in `d` (10 characters, zero-padded). `text` gets the
// corrections of step 3 and, when valid, the stored form.
bool ValidaData(char *text, char *d, size_t longitud)
{
    // A text of five characters or fewer stops here, since its zero padding is not a separator.
    if (!EsSeparadorData(d[2]) || !EsSeparadorData(d[5])) return false;
    if (d[0] == ' ' && EsDigit(d[1]))
    {
        d[0] = '0';
        if (longitud > 0) text[0] = '0';
    }
    if (d[3] == ' ' && EsDigit(d[4]))
    {
        d[3] = '0';
        if (longitud > 3) text[3] = '0';
    }
    int any = 0;
    bool any_blanc = d[6] == ' ' && d[7] == ' ' && d[8] == ' ' && d[9] == ' ';
    if (!any_blanc)
    {
        for (int i = 6; i < 10; i++)
            if (!EsDigit(d[i])) return false;
        any = (d[6] - '0') * 1000 + (d[7] - '0') * 100 + (d[8] - '0') * 10 + (d[9] - '0');
    }
    int mes = 0, dia = 0;
    // Without a month the day is dropped too: "15-  -2024" is stored as 2024 followed by four
    // blanks.
    if (DosBlancs(d + 3))
        d[0] = d[1] = ' ';
    else
    {
        if (!DuesXifres(d + 3, &mes) || mes < 1 || mes > 12) return false;
        // A blank day is accepted beside a month, but a written one must exist in it, so
        // 31-04-2024 is refused.
        if (!DosBlancs(d) && (!DuesXifres(d, &dia) || dia < 1 || dia > DiesMes(mes, any))) return false;
    }
    char resultat[9] = {d[6], d[7], d[8], d[9], d[3], d[4], d[0], d[1], '\0'};
    memcpy(text, resultat, sizeof resultat);
    return true;
}
} // namespace

char *FormataDataDBF_a_Normal(char *text)
{
    if (!text || !*text) return text;
    size_t l = strnlen(text, 8);
    bool blanc = true;
    for (size_t i = 0; i < l; i++)
        if (text[i] != ' ') blanc = false;
    if (blanc)
    {
        *text = '\0';
        return text;
    }
    // Characters past the terminator count as blanks.
    char d[8];
    for (size_t i = 0; i < 8; i++)
        d[i] = i < l ? text[i] : ' ';
    // The result overwrites the text it is taken from, hence the copy in d. A short 202403 gives "
    // -03-2024".
    char resultat[11] = {d[6], d[7], '-', d[4], d[5], '-', d[0], d[1], d[2], d[3], '\0'};
    memcpy(text, resultat, sizeof resultat);
    return text;
}

char *FormataDataDBFSiCal(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, char *text)
{
    if (DonaTipusCampBDXP(bd, link, camp) == 'D') FormataDataDBF_a_Normal(text);
    return text;
}

int NormalitzaTextData(char *text, uint8_t informa)
{
    if (!text) return 0;
    if (!*text)
    {
        strcpy(text, "        ");
        return 1;
    }
    char t[11] = {};
    strncpy(t, text, 10);
    TreuBlancsEsquerra(t);
    if (strlen(t) < 10)
    {
        char expansio[32];
        if (ExpandeixData(t, expansio, sizeof expansio))
        {
            memcpy(text, expansio, 10);
            text[10] = '\0';
        }
    }
    // A text that fitted no short pattern keeps its leading blanks, so "  -  -2024" is still read
    // by position, as a year alone.
    size_t longitud = strnlen(text, 10);
    char d[11] = {};
    memcpy(d, text, longitud);
    if (ValidaData(text, d, longitud)) return 1;
    if (informa)
    {
        char copia[11] = {};
        strncpy(copia, text, 10);
        MostraErrorMissatge(msg_general::Format_data_incorrecte_s, copia);
    }
    return 0;
}

int CompostaDataDBF(char *desti, uint16_t dia, uint16_t mes, uint16_t any)
{
    if (!desti) return 0;
    *desti = '\0';
    // Years above 32767 turn negative and are refused like those above 9999, which keeps the
    // output to eight characters. Day and month may be 0 and are then written as 00.
    int16_t any_signat = static_cast<int16_t>(any);
    if (any_signat < 0 || any_signat > 9999 || dia >= 32 || mes >= 13) return 0;
    snprintf(desti, 9, "%04hu%02hu%02hu", any, mes, dia);
    return 1;
}

// `temps` is cleared even when null is returned for a blank date. Missing parts become 0: "202403
// " gives year 2024, month 3 and day 0. The day is read from position 6 to the end of its digits,
// so the text must stop after the eighth character.
SYSTEMTIME *DonaSystemTimeDeDataDBF(SYSTEMTIME *temps, const char *text)
{
    if (!temps) return nullptr;
    memset(temps, 0, sizeof *temps);
    if (!text || !*text || strncmp(text, "        ", 8) == 0) return nullptr;
    char any[5] = {}, mes[3] = {};
    strncpy(any, text, 4);
    if (strlen(text) > 4) strncpy(mes, text + 4, 2);
    temps->wYear = static_cast<WORD>(atoi(any));
    temps->wMonth = static_cast<WORD>(atoi(mes));
    temps->wDay = strlen(text) > 6 ? static_cast<WORD>(atoi(text + 6)) : 0;
    return temps;
}
