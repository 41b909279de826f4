// Expression fields of a table description: character fields whose values are expressions
// xpath("url","xpath") that name an XML document and a query on it. Such a field is turned into a
// joined table of two fields (the expression, hidden, and each text that its query returns) so
// that the results read as ordinary joined attributes.
//
// Documents come from the table's data, so they are read with care: through the XML layer, which
// loads no entity, document type or network resource by itself; a local document only when it
// lies inside the folder of the table's data source; a document on a web server only over http or
// https, only when fetching is allowed (it is not at start), and within size and time limits.
// While fetching is not allowed a field that names such a document is left as it is, as when the
// description is read without evaluating expressions.
#pragma once

#include <cstdint>

struct TAULA_BD;

// Splits in place the text that follows "xpath(": the URL between the first pair of double
// quotes, then ',' and the XPath between double quotes, then ')'; a doubled double quote inside
// either stands for one. Blanks may stand around ',' and before ')'. 0 parsed (both outs point
// into `text`), 1 bad syntax.
int AnalitzaExpressioXPath(char *text, char **url, char **xpath);

// Turns field `camp` of `taula` into a joined table: a new two-field DBF table (the expression
// and each result), in the temporary folder with `temporal` (marked temporary, so that the
// description written again leaves it out) or else beside the table's data source (and the field
// stops being an expression field). `principal` is the main handle of the layer, whose table
// count names the new table's aliases; null or empty: `taula`. 0 done (also when the field is
// left as it is because fetching is not allowed), 1 failure (reported; the field stays an
// expression field without a new join table).
int ConverteixCampExpressioATaula(TAULA_BD *principal, TAULA_BD *taula, uint32_t camp, uint8_t temporal);

// Fetching expression documents from http and https servers: not allowed at start.
void PermetDescarreguesCampsExpressio(bool permet);
bool DescarreguesCampsExpressioPermeses();
// Largest body (bytes) and longest time (milliseconds) of one fetch.
void FixaLimitsDescarregaCampsExpressio(uint32_t mida_maxima, uint32_t temps_maxim_ms);
// Puts the fetching settings back as at start (tests).
void ReiniciaCampsExpressio();
