// The line syntax shared by the old documentation files of raster and vector layers: key lines
// ("file title  : value": the key padded to 12 characters, a colon, one blank, the value) in a
// fixed order, then free comment lines; the key matcher and the value reader with their messages
// and the table of predefined limits; reading one word or number; the comment lines with the
// trace line that each writer adds. Files are read and written as text (CR LF on disk).
#pragma once

#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define AMPLADA_CLAU_DOC 12
// "comment     : ", what begins every comment line.
extern const char PREFIX_COMENTARI_DOC[];

// Results of CercaClauDoc.
#define CLAU_DOC_TROBADA 0
#define CLAU_DOC_SENSE_MEMORIA 1
#define CLAU_DOC_FINAL_FITXER 2
#define CLAU_DOC_ALTRA_CLAU 3
#define CLAU_DOC_SENSE_BLANC 4

// Report modes of CercaClauDoc: none, all, all but the missing blank.
#define INFORMA_CLAU_DOC_CAP 0
#define INFORMA_CLAU_DOC_TOT 1
#define INFORMA_CLAU_DOC_TOT_MENYS_BLANC 2

// The documentation file being read, named in the messages of the matcher; empty between reads.
void FixaFitxerDocLlegint(const char *fitxer);
const char *DonaFitxerDocLlegint();

// Finds the next key line: line ends before it are skipped, the key must match from the line's
// first character (case matters), anything up to the colon is skipped and one blank must follow
// it (consumed). 0 found, 1 out of memory, 2 end of file, 3 another key stands there, 4 no blank
// after the colon (the character is put back). Messages 406, 574, 407 as the mode asks.
int CercaClauDoc(FILE *f, const char *clau, int mode_informa);

// The key, then the rest of its line (at most 511 characters) without its line end and trailing
// blanks, into the buffer. 0 read; 1 when the key is not found or the value does not fit
// (message 405 with the table of limits).
int LlegeixValorClauDoc(char *valor, size_t mida, FILE *f, const char *clau, int mode_informa);

// The table of predefined limits appended to messages 405 and 406.
std::string DonaTaulaLimitsDoc();

// One word after white space (line ends included), at most mida - 1 characters; false at the end
// of the file or for a longer word (the word is then consumed).
bool LlegeixParaulaDoc(FILE *f, char *paraula, size_t mida);
// A word that is wholly a number; false otherwise.
bool LlegeixEnterDoc(FILE *f, int64_t *valor);
bool LlegeixRealDoc(FILE *f, double *valor);

// The rest of the current line without its line end; false at the end of the file before any
// character. At most `maxim` characters are kept; *llarga tells whether the line held more (the
// rest of the line is consumed).
bool LlegeixRestaLiniaDoc(FILE *f, std::string *linia, size_t maxim, bool *llarga);

// The comment: the rest of the file in pieces of at most 253 characters; pieces of fewer than 14
// characters (line feed included) are dropped, the others kept and ended by a line feed; converted
// from the text files' character set. A new heap text (empty when nothing is left), null when
// memory runs out.
char *LlegeixComentariDoc(FILE *f);

// Text conversions between the program's character set and that of text files, in place.
char *ConverteixDocATextFitxer(char *text);
char *ConverteixDocDesDeTextFitxer(char *text);
std::string DonaTextPerFitxerDoc(const char *text);

// Appends one comment line "comment     : " plus the text (cut to 251 characters and "..." when
// longer than 255), after a line feed when the comment does not end with one. The comment may be
// null; a null text changes nothing. The new comment, or null when memory runs out (the old
// comment is then freed).
char *AfegeixLiniaComentariDoc(char *comentari, const char *text);

// Adds the trace of the running program (the command with date and time, then the program's
// file name) unless this run already added one and the comment holds it. 0, or 1 when memory
// runs out.
int AfegeixTracaProgramaDoc(char **comentari);
// The two lines of that trace appended whatever the comment holds (0, 1 out of memory: the
// comment is then null), and whether they are the comment's last two lines.
int AfegeixLiniesTracaDoc(char **comentari);
bool AcabaAmbTracaDoc(const char *comentari);

// The comment as it ends a documentation file: a line feed, then the comment converted and ended
// by a line feed (only the line feed when there is none).
std::string TextComentariPerFitxerDoc(const char *comentari);
// Writes the key lines, then the comment after the trace of this program has been added to it,
// as the file `fitxer`, which keeps its previous content until the new one is complete. 0
// written; 3 the file cannot be created; 4 a write failed (message 40 in both).
int EscriuTextDoc(const char *fitxer, const std::string &claus, char **comentari);

// The extent and value checks of the readers: a non-value is within 25 x DBL_EPSILON x
// max(|v|, 2.9e+301) of 2.9e+301 or of -2.9e+301, or infinite or not a number.
bool EsNoValorDoc(double v);

// The key "unit dist." and its number, above 0, into *unit_dist; false after the reader's
// message (`camp` names the key in the message of a value that is no number).
template <class LECTURA> bool LlegeixUnitDistDoc(LECTURA &l, const char *camp, float *unit_dist)
{
    double dist;
    if (CercaClauDoc(l.f, "unit dist.", INFORMA_CLAU_DOC_TOT) != 0) return false;
    if (!LlegeixRealDoc(l.f, &dist))
    {
        l.Missatge(msg_general::No_puc_llegir_camp_s, camp);
        return false;
    }
    *unit_dist = static_cast<float>(dist);
    if (!(*unit_dist > 0))
    {
        l.Missatge(msg_general::Unit_dist_negativa_o_zero);
        return false;
    }
    return true;
}

// ---- What the raster and vector records (DOC_RASTER, DOC_VECTOR) hold alike: a title of 255
// bytes, an owned comment, and a list of their own that `allibera_llista` releases.

template <class DOC> void AlliberaComentariDoc(DOC *doc)
{
    free(doc->comment);
    doc->comment = nullptr;
}

template <class DOC> void AlliberaDoc(DOC *doc, void (*allibera_llista)(DOC *))
{
    if (!doc) return;
    allibera_llista(doc);
    AlliberaComentariDoc(doc);
    free(doc);
}

// A copy of the record that owns nothing yet (comment and list to be copied by the caller); null
// after message 264.
template <class DOC> DOC *CopiaPlanaDoc(const DOC *doc)
{
    DOC *d = static_cast<DOC *>(malloc(sizeof(DOC)));
    if (!d)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    *d = *doc;
    d->comment = nullptr;
    return d;
}

// Ends such a copy: with `bo` the comment is copied too; the copy, or null after message 264
// (the copy released).
template <class DOC> DOC *AcabaCopiaDoc(DOC *d, const DOC *doc, bool bo, void (*allibera)(DOC *))
{
    if (bo && doc->comment) bo = (d->comment = strdup(doc->comment)) != nullptr;
    if (!bo)
    {
        MostraSenseMemoria();
        allibera(d);
        return nullptr;
    }
    return d;
}

// The title, cut to 251 characters and "..." when it is 255 or longer.
template <class DOC> void PosaTitolDoc(DOC *doc, const char *text)
{
    if (!text) text = "";
    if (strlen(text) >= 255)
        snprintf(doc->file_title, sizeof doc->file_title, "%.251s...", text);
    else
        CopiaCadenaLimitada(doc->file_title, text, sizeof doc->file_title);
}

// A comment line added (AfegeixLiniaComentariDoc); 0, or 1 after message 264.
template <class DOC> int AfegeixComentariDoc(DOC *doc, const char *text)
{
    doc->comment = AfegeixLiniaComentariDoc(doc->comment, text);
    if (doc->comment || !text) return 0;
    MostraSenseMemoria();
    return 1;
}

// Forgets the file being read and the trace of this run (tests).
void ReiniciaFitxersDoc();
