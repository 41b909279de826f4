/*
 * Turns a reference system into label and value rows for a list dialog, or into a plain text, and
 * classifies systems by their identifier alone. FilesDescripcioSistRef makes the rows,
 * OmpleDescripcioSistRef puts them in the list view, and the dialog procedure calls it while
 * handling WM_INITDIALOG. The clipboard copy reads the cells back from the list, not from the
 * system. Column widths and the window rectangle are process-wide variables, written by one dialog
 * and read by the next. DescripcioTextSistRef works apart from the rows and builds its text
 * straight from the system.
 */
#include "refsys/refsys_description.h"

#include "general/dialog_helpers.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "general/units.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>

namespace
{
typedef std::vector<std::pair<std::string, std::string>> FILES;

// 180/pi. Angular projection parameters are held in radians and multiplied by this just before
// they are shown.
const double GRAUS_PER_RADIANT = 57.29577951308232;
// The degree sign as a single code page 1252 byte, not as UTF-8.
const char *const SIGNE_GRAU = "\xB0";
// Room for the text of one copied cell, terminator apart.
const size_t MIDA_CELLA_COPIA = 512;
// The projection's EscriuParametresProjeccio gets this buffer without its size, so whatever it
// writes must fit here.
const size_t MIDA_PARAMETRES_PROJECCIO = 4096;

// Widths of the two columns and the dialog's rectangle, kept for the next opening.
int g_amplades[2] = {220, 260};
// Screen coordinates, meaningful only while g_rectangle_desat is true.
RECT g_rectangle;
bool g_rectangle_desat = false;

std::string Text(uint16_t numero)
{
    return DonaTextMissatge(numero);
}

// Null counts as an empty text. The cast to unsigned char keeps accented letters, which are above
// 0x7F, from reaching the conversion as negative numbers.
std::string Majuscules(const char *text)
{
    std::string s(text ? text : "");
    for (char &c : s)
        c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
    return s;
}

// The test for an empty text comes first because s[0] is then no letter to convert.
std::string AmbMajusculaInicial(std::string s)
{
    if (!s.empty()) s[0] = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(s[0])));
    return s;
}

std::string SenseDosPunts(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), ':'), s.end());
    return s;
}

// Unlike SenseDosPunts, takes off one colon at the very end and leaves inner ones.
std::string SenseDosPuntsFinals(std::string s)
{
    if (!s.empty() && s.back() == ':') s.pop_back();
    return s;
}

std::string Si(bool si)
{
    return AmbMajusculaInicial(Text(si ? msg_general::T_si : msg_general::T_no));
}

// 15 significant digits, trailing zeros removed.
std::string Nombre15(double v)
{
    char buffer[64];
    FormataDoubleXifresSignificatives(buffer, 15, v);
    TreuZerosFinalsNombre(buffer);
    return buffer;
}

// Six decimals before trimming, so 0.9996 is printed as 0.999600 and then loses its zeros. The
// buffer is large because %f writes a huge double in full, with up to 309 digits before the point.
std::string NombreF(double v)
{
    char buffer[512];
    snprintf(buffer, sizeof buffer, "%f", v);
    TreuZerosFinalsNombre(buffer);
    return buffer;
}

// The format must consume exactly one double; a result over 63 characters is cut.
std::string Format(const char *format, double v)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

bool TeText(const char *text)
{
    return text && !EsCadenaEnBlanc(text);
}

bool EsGraus(const char *unitats)
{
    return unitats && SonUnitatsEquivalents(unitats, "deg");
}

// Both bits: yes; only the second: `segon`; only the first: `primer`; none: no.
std::string Propietat(uint32_t propietats, uint32_t bit1, uint32_t bit2, uint16_t primer, uint16_t segon)
{
    // With EQUIVALENT bits, for example, both set gives "yes", the second alone "partially", the
    // first alone "approximately", and none "no".
    bool u = (propietats & bit1) != 0, dos = (propietats & bit2) != 0;
    if (u && dos) return Si(true);
    if (dos) return Text(segon);
    if (u) return Text(primer);
    return Si(false);
}

// The hemisphere is stored as a number, 0 for north and anything else for south. Angles go from
// radians to degrees and carry no unit: 0.0523598776 is shown as 3. Other values get their unit
// appended when they have one.
std::string ValorParametre(const PARAMETRE_PROJECCIO &p)
{
    if (strcmp(p.ID_PARPRJ, "hemisphere") == 0) return p.valor == 0.0 ? "N" : "S";
    if (EsGraus(p.UNITATS)) return NombreF(p.valor * GRAUS_PER_RADIANT);
    std::string s = NombreF(p.valor);
    if (TeText(p.UNITATS)) s += std::string(" ") + p.UNITATS;
    return s;
}

// An unknown precision may be an infinity or the PRECISIO_DATUM_ABSENT mark that the table reader
// puts in; both leave the cell empty.
bool EsPrecisioAbsent(double v)
{
    return std::isinf(v) || v == PRECISIO_DATUM_ABSENT;
}

void FilesEllipsoide(FILES &f, const ELLIPSOIDE_SR &el, const std::string &descripcio)
{
    f.emplace_back(Text(msg_general::T_Identificador_ellipsoide), el.ID_ELLIP);
    f.emplace_back(descripcio, el.DESC_ELLIP ? el.DESC_ELLIP : "");
}

// One line "label value\n" of the text.
void AfegeixLinia(std::string &s, uint16_t numero, const char *valor)
{
    s += FormataText("%s %s\n", Text(numero), valor ? valor : "");
}

// Passes a std::string for %s, which FormataText takes; snprintf in its place would need c_str().
void AfegeixCapcalera(std::string &s, uint16_t numero)
{
    s += FormataText("\n * %s:\n", AmbMajusculaInicial(Text(numero)));
}

// The first argument must already be in capitals, since just the second is converted here.
bool Conte(const std::string &majuscules, const char *part)
{
    return majuscules.find(Majuscules(part)) != std::string::npos;
}

// Compares whole identifiers ignoring case; a mere prefix does not match.
bool EsUnDe(const char *id, std::initializer_list<const char *> ids)
{
    for (const char *candidat : ids)
        if (KxIgualsSenseCas1252(id, candidat)) return true;
    return false;
}

// State of one open dialog, allocated in WM_INITDIALOG, kept in DWLP_USER and freed in WM_DESTROY.
struct ESTAT_DLG_DESCRIPCIO
{
    // Borrowed from the caller of the dialog; freeing the state leaves it alone.
    const SISTEMA_REFERENCIA *sr;
    // This and the control rectangles below are measured at the template's size, and every later
    // layout is computed from them.
    RECT client;
    RECT llista, copia, d_acord;
    int amplada_inicial, alcada_inicial;
    // Stays false until all the measures are taken; the size messages are ignored before that.
    bool iniciat;
};

// Writes one line per row, with a tab between the cells and CR LF at the end, so that a
// spreadsheet splits it into two columns.
void CopiaFiles(HWND dialeg)
{
    HWND llista = GetDlgItem(dialeg, ID_LLISTA_DESCRIPCIO_SR);
    int n = static_cast<int>(SendMessage(llista, LVM_GETITEMCOUNT, 0, 0));
    std::string text;
    try
    {
        for (int i = 0; i < n; i++)
        {
            // Emptied for each row, so a cell that could not be read does not repeat the previous
            // one.
            char etiqueta[MIDA_CELLA_COPIA + 1] = "", valor[MIDA_CELLA_COPIA + 1] = "";
            LlegeixTextItemLlista(llista, i, 0, etiqueta, sizeof etiqueta);
            LlegeixTextItemLlista(llista, i, 1, valor, sizeof valor);
            text += etiqueta;
            text += '\t';
            text += valor;
            text += "\r\n";
        }
    }
    catch (const std::bad_alloc &)
    {
        // Leaves before the clipboard is touched, so its former content stays.
        MostraSenseMemoria();
        return;
    }
    // The length counts the terminating null.
    CopiaTextAPortaretalls(text.c_str(), text.size() + 1);
}

// The offsets apply to the initial rectangle r, not to the control's present place, so repeated
// resizing does not add up errors.
void MouControl(HWND dialeg, int id, const RECT &r, int dx, int dy, int dw, int dh)
{
    MoveWindow(GetDlgItem(dialeg, id), r.left + dx, r.top + dy, r.right - r.left + dw, r.bottom - r.top + dh,
               TRUE);
}

const DWORD BOTO = WS_VISIBLE | WS_TABSTOP;
// The button texts are empty because WM_INITDIALOG sets them from the message table. The 8 by 8
// corner control ends at 314, 236, exactly the size given in the template.
const KX_CONTROL_DIALEG CONTROLS_DESCRIPCIO[] = {
    {ID_LLISTA_DESCRIPCIO_SR, WC_LISTVIEW, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT, 7, 7, 300,
     200},
    {ID_COPIA_DESCRIPCIO_SR, "BUTTON", "", BOTO | BS_PUSHBUTTON, 257, 214, 50, 14},
    {IDOK, "BUTTON", "", BOTO | BS_DEFPUSHBUTTON, 132, 214, 50, 14},
    {ID_CANTO_DESCRIPCIO_SR, "STATIC", "", WS_VISIBLE, 306, 228, 8, 8},
};
// WS_THICKFRAME makes the window resizable, which WM_SIZE and WM_GETMINMAXINFO rely on. The
// control count follows the array by itself.
const KX_PLANTILLA_DIALEG PLANTILLA_DESCRIPCIO = {NOM_DLG_DESCRIPCIO_SR,
                                                  0,
                                                  "",
                                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                                  0,
                                                  0,
                                                  314,
                                                  236,
                                                  CONTROLS_DESCRIPCIO,
                                                  sizeof CONTROLS_DESCRIPCIO / sizeof CONTROLS_DESCRIPCIO[0]};
} // namespace

// A null system gives no rows. Rows with both texts empty separate the sections: system,
// projection, parameter values, datum and ellipsoid.
FILES FilesDescripcioSistRef(const SISTEMA_REFERENCIA *sr)
{
    FILES f;
    if (!sr) return f;
    // The message carries a colon for use in running text; as a table label it goes without.
    const std::string descripcio = SenseDosPunts(Text(msg_general::T_Descripcio_dos_punts));
    const PROJECCIO_SR &prj = sr->projeccio;
    f.emplace_back(Text(msg_general::T_Sistema_referencia), sr->ID_GEODES);
    f.emplace_back(descripcio, sr->DESCGEODES ? sr->DESCGEODES : "");
    f.emplace_back(Text(msg_general::T_Unitats),
                   EsGraus(prj.UnitatsSistema) ? SIGNE_GRAU : prj.UnitatsSistema);
    f.emplace_back("", "");

    f.emplace_back(Text(msg_general::T_Identificador_projeccio), prj.ID_PRJ);
    f.emplace_back(descripcio, prj.DESC_PRJ ? prj.DESC_PRJ : "");
    f.emplace_back(Text(msg_general::T_Equivalent),
                   Propietat(prj.propietats, PROP_PRJ_EQUIVALENT_1, PROP_PRJ_EQUIVALENT_2,
                             msg_general::T_aproximadament, msg_general::T_parcialment));
    f.emplace_back(Text(msg_general::T_Equidistant),
                   Propietat(prj.propietats, PROP_PRJ_EQUIDISTANT_1, PROP_PRJ_EQUIDISTANT_2,
                             msg_general::T_en_algunes_linies, msg_general::T_parcialment));
    // Does not go through Propietat because the second bit alone already means "yes" here; the
    // first alone means "approximately".
    f.emplace_back(Text(msg_general::T_Conforme), (prj.propietats & PROP_PRJ_CONFORME_2) ? Si(true)
                                                  : (prj.propietats & PROP_PRJ_CONFORME_1)
                                                      ? Text(msg_general::T_aproximadament)
                                                      : Si(false));
    f.emplace_back(Text(msg_general::T_Formules_esferiques), Si(prj.propietats & PROP_PRJ_ESFERICA));
    f.emplace_back(Text(msg_general::T_Formules_ellipsoidals), Si(prj.propietats & PROP_PRJ_ELLIPSOIDAL));
    f.emplace_back("", "");

    f.emplace_back(Text(msg_general::T_Identificador_valors_projeccio), prj.ID_VALPRJ);
    f.emplace_back(descripcio, prj.descriptor ? prj.descriptor : "");
    // A parameter with a description is labelled "description (identifier)", one without by its
    // identifier alone.
    for (uint32_t i = 0; prj.PARAMETRES && i < prj.N_PARAMETRES; i++)
    {
        const PARAMETRE_PROJECCIO &p = prj.PARAMETRES[i];
        std::string etiqueta = TeText(p.DESCPARPRJ) ? FormataText("%s (%s)", p.DESCPARPRJ, p.ID_PARPRJ)
                                                    : std::string(p.ID_PARPRJ);
        f.emplace_back(etiqueta, ValorParametre(p));
    }
    if (TeText(prj.SRC)) f.emplace_back(Text(msg_general::T_Font), prj.SRC);
    f.emplace_back("", "");

    const DATUM_SR &d = sr->datum;
    // The table shows the shift towards the hub; the separate set for the way back, DesDelHub, is
    // not listed.
    const PARAMETRES_DATUM &h = d.AlHub;
    f.emplace_back(Text(msg_general::T_Identificador_datum), d.ID_DATUM);
    f.emplace_back(Text(msg_general::T_Grup_datum), d.ID_GRUP);
    f.emplace_back(descripcio, d.DESC_DATUM ? d.DESC_DATUM : "");
    f.emplace_back(Text(msg_general::T_Llocs), d.LLOCS ? d.LLOCS : "");
    f.emplace_back(Text(msg_general::T_Translacio_X), Nombre15(h.DELTA_X));
    f.emplace_back(Text(msg_general::T_Translacio_Y), Nombre15(h.DELTA_Y));
    f.emplace_back(Text(msg_general::T_Translacio_Z), Nombre15(h.DELTA_Z));
    // When all four are zero the labels stay and their cells are empty. One value other than zero
    // is enough to print the four. After TriaPasCanviDatum has chosen a Helmert step, the
    // rotations shown are radians and the scale is a factor close to 1, hence its 15 decimals.
    const bool sense_rotacio = h.OMEGA == 0.0 && h.FI == 0.0 && h.KAPPA == 0.0 && h.ESCALAT == 0.0;
    f.emplace_back(Text(msg_general::T_Rotacio_X), sense_rotacio ? "" : Format("%.8E", h.OMEGA));
    f.emplace_back(Text(msg_general::T_Rotacio_Y), sense_rotacio ? "" : Format("%.8E", h.FI));
    f.emplace_back(Text(msg_general::T_Rotacio_Z), sense_rotacio ? "" : Format("%.8E", h.KAPPA));
    f.emplace_back(Text(msg_general::T_Factor_escala), sense_rotacio ? "" : Format("%.15E", h.ESCALAT));
    f.emplace_back(Text(msg_general::T_Precisio_translacio_X),
                   EsPrecisioAbsent(h.S_DELTA_X) ? "" : Nombre15(h.S_DELTA_X));
    f.emplace_back(Text(msg_general::T_Precisio_translacio_Y),
                   EsPrecisioAbsent(h.S_DELTA_Y) ? "" : Nombre15(h.S_DELTA_Y));
    f.emplace_back(Text(msg_general::T_Precisio_translacio_Z),
                   EsPrecisioAbsent(h.S_DELTA_Z) ? "" : Nombre15(h.S_DELTA_Z));
    // Zero also stands for a count that the table lacks, so the row is left out.
    if (d.N_SAT != 0)
        f.emplace_back(Text(msg_general::T_Nombre_satellits),
                       FormataText("%lu", static_cast<unsigned long>(d.N_SAT)));
    if (TeText(d.SRC)) f.emplace_back(Text(msg_general::T_Font), d.SRC);
    f.emplace_back("", "");

    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    FilesEllipsoide(f, el, descripcio);
    // Compares addresses, not contents: a datum without an ellipsoid of its own points at the
    // system's. The rows that follow describe the system's ellipsoid in either case.
    if (d.ellipsoide && d.ellipsoide != &sr->ellipsoide)
        f.emplace_back(Text(msg_general::T_Ellipsoide_propi_datum), Si(true));
    const std::string tipus = SenseDosPuntsFinals(Text(msg_general::T_Tipus_dos_punts));
    // An inverse flattening of zero marks a sphere, which needs no more than its radius.
    if (el.InvF != 0.0)
    {
        f.emplace_back(tipus, Text(msg_general::T_ellipsoide_tipus));
        f.emplace_back(Text(msg_general::T_Semieix_major), Nombre15(el.a));
        f.emplace_back("1/f", Nombre15(el.InvF));
        f.emplace_back(Text(msg_general::T_Semieix_menor), Nombre15(el.b));
        f.emplace_back(Text(msg_general::T_Aplanament), Nombre15(el.f));
        f.emplace_back(Text(msg_general::T_Excentricitat), Nombre15(el.e));
    }
    else
    {
        f.emplace_back(tipus, Text(msg_general::T_esfera_tipus));
        f.emplace_back(Text(msg_general::T_Radi), Nombre15(el.a));
    }
    if (TeText(el.SRC)) f.emplace_back(Text(msg_general::T_Font), el.SRC);
    return f;
}

// The first column belongs to the item itself, so the row has to be inserted before the second
// cell can be written. The caller's LVITEM is reused, and each field needed is set again here.
void AfegeixFilaDescripcioSistRef(HWND llista, LVITEM *item, int fila, const char *etiqueta,
                                  const char *valor)
{
    // A local copy, because pszText takes a writable pointer; it has to live until SendMessage
    // returns.
    std::string text(etiqueta ? etiqueta : "");
    item->mask = LVIF_TEXT;
    item->iItem = fila;
    item->iSubItem = 0;
    item->pszText = text.data();
    SendMessage(llista, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item));
    EscriuTextItemLlista(llista, fila, 1, valor ? valor : "");
}

// Expects a list view without columns or rows, since it adds and does not clear. If a column fails
// it returns before any row is inserted.
int OmpleDescripcioSistRef(HWND llista, const SISTEMA_REFERENCIA *sr)
{
    SendMessage(llista, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    const uint16_t titols[2] = {msg_general::T_Propietat, msg_general::T_Valor};
    for (int i = 0; i < 2; i++)
    {
        std::string titol = Text(titols[i]);
        LVCOLUMN col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        // The default width, or the one the user left at the last closing.
        col.cx = g_amplades[i];
        col.pszText = titol.data();
        col.iSubItem = i;
        if (SendMessage(llista, LVM_INSERTCOLUMN, i, reinterpret_cast<LPARAM>(&col)) == -1) return 1;
    }
    FILES files = FilesDescripcioSistRef(sr);
    LVITEM item{};
    for (size_t i = 0; i < files.size(); i++)
        AfegeixFilaDescripcioSistRef(llista, &item, static_cast<int>(i), files[i].first.c_str(),
                                     files[i].second.c_str());
    return 0;
}

// The message gives 0 on failure, and also for a column dragged shut; the former width is then
// kept, so the column does not reopen invisible.
void DesaAmpladesColumnesDescripcio(HWND llista)
{
    for (int i = 0; i < 2; i++)
    {
        LRESULT w = SendMessage(llista, LVM_GETCOLUMNWIDTH, i, 0);
        if (w > 0) g_amplades[i] = static_cast<int>(w);
    }
}

// The state is null until WM_INITDIALOG stores it and again after WM_DESTROY, so each case that
// uses it tests it first.
INT_PTR CALLBACK DlgDescripcioSistRef(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    auto *estat = reinterpret_cast<ESTAT_DLG_DESCRIPCIO *>(GetWindowLongPtr(dialeg, DWLP_USER));
    switch (missatge)
    {
    case WM_INITDIALOG:
    {
        // Zeroed memory leaves iniciat false, which keeps the size messages out until the measures
        // are complete.
        estat = static_cast<ESTAT_DLG_DESCRIPCIO *>(calloc(1, sizeof(ESTAT_DLG_DESCRIPCIO)));
        if (!estat)
        {
            MostraSenseMemoria();
            // Ends with 0, while OK and Cancel end with 1. DWLP_USER is still null, and WM_DESTROY
            // copes with that.
            EndDialog(dialeg, 0);
            return TRUE;
        }
        estat->sr = reinterpret_cast<const SISTEMA_REFERENCIA *>(lparam);
        SetWindowLongPtr(dialeg, DWLP_USER, reinterpret_cast<LONG_PTR>(estat));
        OmpleDescripcioSistRef(GetDlgItem(dialeg, ID_LLISTA_DESCRIPCIO_SR), estat->sr);
        SetWindowText(dialeg, Text(msg_general::T_Descripcio_sistema_referencia).c_str());
        SetDlgItemText(dialeg, IDOK, Text(msg_general::T_Acceptar).c_str());
        SetDlgItemText(dialeg, ID_COPIA_DESCRIPCIO_SR, Text(msg_general::T_Copiar).c_str());
        // All measures must precede the move to the kept rectangle: taken later, they would make
        // the last size both the minimum size and the base of the layout.
        GetClientRect(dialeg, &estat->client);
        DonaRectangleControl(dialeg, ID_LLISTA_DESCRIPCIO_SR, &estat->llista, 0);
        DonaRectangleControl(dialeg, ID_COPIA_DESCRIPCIO_SR, &estat->copia, 0);
        DonaRectangleControl(dialeg, IDOK, &estat->d_acord, 0);
        RECT r;
        GetWindowRect(dialeg, &r);
        estat->amplada_inicial = r.right - r.left;
        estat->alcada_inicial = r.bottom - r.top;
        // Set before MoveWindow, because the WM_SIZE that it sends has to rearrange the controls.
        estat->iniciat = true;
        if (g_rectangle_desat)
            MoveWindow(dialeg, g_rectangle.left, g_rectangle.top, g_rectangle.right - g_rectangle.left,
                       g_rectangle.bottom - g_rectangle.top, TRUE);
        return TRUE;
    }
    case WM_GETMINMAXINFO:
        // Windows sends this message before WM_INITDIALOG, when there is no state yet.
        if (!estat || !estat->iniciat) return FALSE;
        reinterpret_cast<MINMAXINFO *>(lparam)->ptMinTrackSize.x = estat->amplada_inicial;
        reinterpret_cast<MINMAXINFO *>(lparam)->ptMinTrackSize.y = estat->alcada_inicial;
        return TRUE;
    case WM_SIZE:
    {
        if (!estat || !estat->iniciat) return FALSE;
        RECT client;
        GetClientRect(dialeg, &client);
        // Growth of the client area since the start. If it is 60 wider, the list gains 60, the
        // copy button moves 60 to the right and the OK button 30, which keeps it centred.
        const int dw = (client.right - client.left) - (estat->client.right - estat->client.left);
        const int dh = (client.bottom - client.top) - (estat->client.bottom - estat->client.top);
        MouControlCantoInferiorDret(dialeg, ID_CANTO_DESCRIPCIO_SR);
        MouControl(dialeg, ID_LLISTA_DESCRIPCIO_SR, estat->llista, 0, 0, dw, dh);
        MouControl(dialeg, ID_COPIA_DESCRIPCIO_SR, estat->copia, dw, dh, 0, 0);
        MouControl(dialeg, IDOK, estat->d_acord, dw / 2, dh, 0, 0);
        // Covers resizing; a window that was just moved is caught in WM_DESTROY.
        GetWindowRect(dialeg, &g_rectangle);
        g_rectangle_desat = true;
        InvalidateRect(dialeg, nullptr, TRUE);
        return TRUE;
    }
    case WM_DESTROY:
        if (estat && estat->iniciat)
        {
            GetWindowRect(dialeg, &g_rectangle);
            g_rectangle_desat = true;
        }
        // free accepts the null of a failed start. Clearing DWLP_USER keeps later messages from
        // reaching the freed state.
        free(estat);
        SetWindowLongPtr(dialeg, DWLP_USER, 0);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam))
        {
        case IDOK:
        case IDCANCEL:
            // Read while the list view still exists, before the dialog is ended.
            DesaAmpladesColumnesDescripcio(GetDlgItem(dialeg, ID_LLISTA_DESCRIPCIO_SR));
            EndDialog(dialeg, 1);
            return TRUE;
        case ID_COPIA_DESCRIPCIO_SR:
            CopiaFiles(dialeg);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// The template must be registered under its name before DialogBoxParam asks for it. The system is
// passed as the creation parameter and is not copied.
INT_PTR MostraDescripcioSistRef(HWND pare, const SISTEMA_REFERENCIA *sr)
{
    KxRegistraPlantillaDialeg(&PLANTILLA_DESCRIPCIO);
    return DialogBoxParam(nullptr, NOM_DLG_DESCRIPCIO_SR, pare, DlgDescripcioSistRef,
                          reinterpret_cast<LPARAM>(sr));
}

// A null system gives an empty text, not a null result; null means that memory ran out, which has
// already been reported.
char *DescripcioTextSistRef(const SISTEMA_REFERENCIA *sr, uint32_t flags)
{
    std::string s;
    try
    {
        if (sr)
        {
            const bool ids = flags & DESCRIPCIO_SR_IDENTIFICADORS,
                       descripcions = flags & DESCRIPCIO_SR_DESCRIPCIONS;
            // Section headings need identifiers or descriptions, so DESCRIPCIO_SR_PARAMETRES alone
            // yields an empty text.
            const bool seccions = ids || descripcions;
            if (ids) AfegeixLinia(s, msg_general::T_Identificador_dos_punts, sr->ID_GEODES);
            if (descripcions && TeText(sr->DESCGEODES))
                AfegeixLinia(s, msg_general::T_Descripcio_sist_ref, sr->DESCGEODES);
            const PROJECCIO_SR &prj = sr->projeccio;
            if (seccions)
            {
                AfegeixCapcalera(s, msg_general::T_projeccio);
                if (ids) AfegeixLinia(s, msg_general::T_Identificador_dos_punts, prj.ID_PRJ);
                if (descripcions && TeText(prj.DESC_PRJ))
                    AfegeixLinia(s, msg_general::T_Descripcio_sist_ref, prj.DESC_PRJ);
                if ((flags & DESCRIPCIO_SR_PARAMETRES) && prj.EscriuParametresProjeccio)
                {
                    // Starts empty, so a projection that writes nothing adds nothing.
                    char parametres[MIDA_PARAMETRES_PROJECCIO] = "";
                    prj.EscriuParametresProjeccio(sr, parametres);
                    s += parametres;
                }
            }
            const ELLIPSOIDE_SR &el = sr->ellipsoide;
            if (seccions)
            {
                AfegeixCapcalera(s, msg_general::T_ellipsoide);
                if (ids) AfegeixLinia(s, msg_general::T_Identificador_dos_punts, el.ID_ELLIP);
                if (descripcions && TeText(el.DESC_ELLIP))
                    AfegeixLinia(s, msg_general::T_Descripcio_sist_ref, el.DESC_ELLIP);
                if (flags & DESCRIPCIO_SR_PARAMETRES)
                {
                    if (el.InvF != 0.0)
                        s += FormataText("%s (a: %f, 1/f: %f)\n", Text(msg_general::T_Ellipsoide), el.a,
                                         el.InvF);
                    else
                        s += FormataText("%s (a: %f)\n", Text(msg_general::T_Esfera), el.a);
                }
            }
            const DATUM_SR &d = sr->datum;
            if (seccions)
            {
                AfegeixCapcalera(s, msg_general::T_datum);
                if (ids) AfegeixLinia(s, msg_general::T_Identificador_dos_punts, d.ID_DATUM);
                if (descripcions && TeText(d.DESC_DATUM))
                {
                    s += FormataText("%s %s", Text(msg_general::T_Descripcio_sist_ref), d.DESC_DATUM);
                    if (TeText(d.LLOCS)) s += FormataText(" (%s)", d.LLOCS);
                    s += "\n";
                }
            }
        }
        // Cuts at a byte count, possibly in the middle of a line.
        if (s.size() > MIDA_MAX_DESCRIPCIO_TEXT_SR) s.resize(MIDA_MAX_DESCRIPCIO_TEXT_SR);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    // Allocated by the C library, so the caller must release it with free, not delete.
    char *text = strdup(s.c_str());
    if (!text) MostraSenseMemoria();
    return text;
}

// Looks the identifier up among fixed names and does not parse the zone number: "UTM-31N-"
// followed by an unlisted datum gives -1.
int DonaFusUTMSistRef(const char *id)
{
    if (!id) return -1;
    if (EsUnDe(id, {"UTM-28N-PicoDeLasNieves", "UTM-28N-WGS84", "UTM-28N-ETRS89"})) return 28;
    if (EsUnDe(id, {"UTM-29N-S/IGN", "UTM-29N-ED50-PS", "UTM-29N-WGS84", "UTM-29N-ETRS89"})) return 29;
    if (EsUnDe(id, {"UTM-30N-S/IGN", "UTM-30N-PS", "UTM-30N-WGS84", "UTM-30N-ETRS89"})) return 30;
    if (EsUnDe(id, {"UTM-31N-UB/ICC", "UTM-31N-WGS84", "UTM-31N-ETRS89"})) return 31;
    return -1;
}

bool EsSistRefDeLlistaFixa(const char *id)
{
    if (!id) return false;
    if (EsUnDe(id, {"lat/long-WGS84", "Lambert_Conformal_Conic-AND01"})) return true;
    // UTM-28N-PicoDeLasNieves has a zone but is deliberately kept off the list, so a new name in
    // DonaFusUTMSistRef enters this list too unless it is excluded likewise.
    if (DonaFusUTMSistRef(id) != -1 && !KxIgualsSenseCas1252(id, "UTM-28N-PicoDeLasNieves")) return true;
    const std::string m = Majuscules(id);
    return Conte(m, "Lambert_Azimuthal_Eq") || Conte(m, "Mercator");
}

// The tests run in order, so a Mercator name holding both ED50 and WGS84 counts as ED50. Names
// outside these patterns give -1, "lat/long-WGS84" and "UTM-28N-PicoDeLasNieves" among them.
int DonaFamiliaDatumSistRef(const char *id)
{
    if (!id) return -1;
    const std::string m = Majuscules(id);
    if (EsUnDe(id, {"UTM-29N-S/IGN", "UTM-29N-ED50-PS", "UTM-30N-S/IGN", "UTM-30N-PS", "UTM-31N-UB/ICC"}) ||
        (Conte(m, "Mercator") && Conte(m, "ED50")))
        return FAMILIA_DATUM_ED50;
    if (EsUnDe(id, {"UTM-28N-WGS84", "UTM-29N-WGS84", "UTM-30N-WGS84", "UTM-31N-WGS84"}) ||
        (Conte(m, "Mercator") && Conte(m, "WGS84")))
        return FAMILIA_DATUM_WGS84;
    if (EsUnDe(id, {"UTM-28N-ETRS89", "UTM-29N-ETRS89", "UTM-30N-ETRS89", "UTM-31N-ETRS89"}) ||
        ((Conte(m, "Mercator") || Conte(m, "Lambert_Azimuthal_Eq")) && Conte(m, "ETRS89")))
        return FAMILIA_DATUM_ETRS89;
    if (KxIgualsSenseCas1252(id, "Lambert_Conformal_Conic-AND01")) return FAMILIA_DATUM_AND01;
    return -1;
}

// Must repeat the initial values of the variables at the top; change both together.
void ReiniciaDescripcioSistRef()
{
    g_amplades[0] = 220;
    g_amplades[1] = 260;
    g_rectangle = RECT{};
    g_rectangle_desat = false;
}
