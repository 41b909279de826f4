/*
 * Binds libxml2 and libxslt at run time: each library has a table of pointers, a resolver that
 * fills it from the exports of a loaded module, and a descriptor that joins the resolver to a file
 * name. The load functions pass the descriptors to the deferred loader and report success as a
 * bool. LibXML and LibXSLT merely return the tables, so a successful load has to come before any
 * call through them. The tables and descriptors are shared by the whole process.
 */
#include "general/xml_library.h"

#include "general/deferred_library.h"

namespace
{
// Static storage starts zeroed, so a call through a table that has not been filled goes to a null
// pointer.
FUNCIONS_LIBXML g_libxml;
FUNCIONS_LIBXSLT g_libxslt;

// The allocator is a variable of the library, not a function.
template <class F> bool ResolVariable(HMODULE m, const char *nom, F &valor)
{
    // For an exported variable GetProcAddress gives the address of the variable, so one more read
    // is needed to reach the function it points to. Treating the address itself as the function
    // would jump into data.
    FARPROC adreca = GetProcAddress(m, nom);
    if (!adreca) return false;
    // The value is copied once. If the library's allocator were replaced later, the table would
    // still hold the former one.
    valor = *reinterpret_cast<F *>(reinterpret_cast<void *>(adreca));
    return valor != nullptr;
}

// The chain stops at the first export that is missing and returns false, leaving the fields before
// it filled and the rest as they were. A false result thus means that the table must not be used,
// even though parts of it look valid. A function added to the table needs its line here too, or
// its pointer stays unset while loading still succeeds.
bool ResolLibXML(HMODULE m)
{
    FUNCIONS_LIBXML &t = g_libxml;
    // Memory has to be released by the allocator that gave it, and the library may have a C
    // runtime of its own, so both pointers are taken from the same module.
    return ResolVariable(m, "xmlMalloc", t.Malloc) && ResolVariable(m, "xmlFree", t.Free) &&
           ResolFuncioDiferida(m, "xmlBufferCat", t.BufferCat) &&
           ResolFuncioDiferida(m, "xmlBufferContent", t.BufferContent) &&
           ResolFuncioDiferida(m, "xmlBufferCreate", t.BufferCreate) &&
           ResolFuncioDiferida(m, "xmlBufferFree", t.BufferFree) &&
           ResolFuncioDiferida(m, "xmlCopyDoc", t.CopyDoc) &&
           ResolFuncioDiferida(m, "xmlCtxtReadMemory", t.CtxtReadMemory) &&
           ResolFuncioDiferida(m, "xmlDocCopyNode", t.DocCopyNode) &&
           ResolFuncioDiferida(m, "xmlEncodeSpecialChars", t.EncodeSpecialChars) &&
           ResolFuncioDiferida(m, "xmlFreeDoc", t.FreeDoc) &&
           ResolFuncioDiferida(m, "xmlFreeNode", t.FreeNode) &&
           ResolFuncioDiferida(m, "xmlFreeParserCtxt", t.FreeParserCtxt) &&
           ResolFuncioDiferida(m, "xmlFreeProp", t.FreeProp) &&
           ResolFuncioDiferida(m, "xmlGetNsProp", t.GetNsProp) &&
           ResolFuncioDiferida(m, "xmlGetProp", t.GetProp) &&
           ResolFuncioDiferida(m, "xmlInitParser", t.InitParser) &&
           ResolFuncioDiferida(m, "xmlNewDocNode", t.NewDocNode) &&
           ResolFuncioDiferida(m, "xmlNewDocPI", t.NewDocPI) &&
           ResolFuncioDiferida(m, "xmlNewDocProp", t.NewDocProp) &&
           ResolFuncioDiferida(m, "xmlNewDocText", t.NewDocText) &&
           ResolFuncioDiferida(m, "xmlNewParserCtxt", t.NewParserCtxt) &&
           ResolFuncioDiferida(m, "xmlNewText", t.NewText) &&
           ResolFuncioDiferida(m, "xmlNoNetExternalEntityLoader", t.NoNetExternalEntityLoader) &&
           ResolFuncioDiferida(m, "xmlNodeDump", t.NodeDump) &&
           ResolFuncioDiferida(m, "xmlNodeGetContent", t.NodeGetContent) &&
           ResolFuncioDiferida(m, "xmlNodeSetContent", t.NodeSetContent) &&
           ResolFuncioDiferida(m, "xmlReconciliateNs", t.ReconciliateNs) &&
           ResolFuncioDiferida(m, "xmlSaveClose", t.SaveClose) &&
           ResolFuncioDiferida(m, "xmlSaveDoc", t.SaveDoc) &&
           ResolFuncioDiferida(m, "xmlSaveToIO", t.SaveToIO) &&
           ResolFuncioDiferida(m, "xmlSetExternalEntityLoader", t.SetExternalEntityLoader) &&
           ResolFuncioDiferida(m, "xmlSetGenericErrorFunc", t.SetGenericErrorFunc) &&
           ResolFuncioDiferida(m, "xmlSetStructuredErrorFunc", t.SetStructuredErrorFunc) &&
           ResolFuncioDiferida(m, "xmlSetTreeDoc", t.SetTreeDoc) &&
           ResolFuncioDiferida(m, "xmlStrEqual", t.StrEqual) &&
           ResolFuncioDiferida(m, "xmlStrcasecmp", t.Strcasecmp) &&
           ResolFuncioDiferida(m, "xmlStrcat", t.Strcat) && ResolFuncioDiferida(m, "xmlStrchr", t.Strchr) &&
           ResolFuncioDiferida(m, "xmlStrdup", t.Strdup) && ResolFuncioDiferida(m, "xmlStrndup", t.Strndup) &&
           ResolFuncioDiferida(m, "xmlUnlinkNode", t.UnlinkNode) &&
           ResolFuncioDiferida(m, "xmlValidateQName", t.ValidateQName) &&
           ResolFuncioDiferida(m, "xmlXPathEvalExpression", t.XPathEvalExpression) &&
           ResolFuncioDiferida(m, "xmlXPathFreeContext", t.XPathFreeContext) &&
           ResolFuncioDiferida(m, "xmlXPathFreeNodeSet", t.XPathFreeNodeSet) &&
           ResolFuncioDiferida(m, "xmlXPathFreeObject", t.XPathFreeObject) &&
           ResolFuncioDiferida(m, "xmlXPathNewContext", t.XPathNewContext) &&
           ResolFuncioDiferida(m, "xmlXPathNodeSetFreeNs", t.XPathNodeSetFreeNs) &&
           ResolFuncioDiferida(m, "xmlXPathNodeSetSort", t.XPathNodeSetSort);
}

// Works like ResolLibXML, with every name required. No allocator is bound here: the text from
// xsltSaveResultToString comes from libxml2's allocator and is released through the Free of the
// other table.
bool ResolLibXSLT(HMODULE m)
{
    FUNCIONS_LIBXSLT &t = g_libxslt;
    return ResolFuncioDiferida(m, "xsltApplyStylesheetUser", t.ApplyStylesheetUser) &&
           ResolFuncioDiferida(m, "xsltFreeSecurityPrefs", t.FreeSecurityPrefs) &&
           ResolFuncioDiferida(m, "xsltFreeStylesheet", t.FreeStylesheet) &&
           ResolFuncioDiferida(m, "xsltFreeTransformContext", t.FreeTransformContext) &&
           ResolFuncioDiferida(m, "xsltNewSecurityPrefs", t.NewSecurityPrefs) &&
           ResolFuncioDiferida(m, "xsltNewTransformContext", t.NewTransformContext) &&
           ResolFuncioDiferida(m, "xsltParseStylesheetDoc", t.ParseStylesheetDoc) &&
           ResolFuncioDiferida(m, "xsltSaveResultToString", t.SaveResultToString) &&
           ResolFuncioDiferida(m, "xsltSecurityForbid", t.SecurityForbid) &&
           ResolFuncioDiferida(m, "xsltSetCtxtSecurityPrefs", t.SetCtxtSecurityPrefs) &&
           ResolFuncioDiferida(m, "xsltSetGenericErrorFunc", t.SetGenericErrorFunc) &&
           ResolFuncioDiferida(m, "xsltSetSecurityPrefs", t.SetSecurityPrefs);
}

// The number at the end of each name is the binary interface version of the library, which the
// signatures in the tables have to match.
BIBLIOTECA_DIFERIDA g_biblioteca_xml{"libxml2.so.2", ResolLibXML};
BIBLIOTECA_DIFERIDA g_biblioteca_xslt{"libxslt.so.1", ResolLibXSLT};
} // namespace

bool CarregaLibXML()
{
    return CarregaBibliotecaDiferida(&g_biblioteca_xml);
}

// libxslt stands on libxml2, which its own loading brings: the layer's libxml2 must be the same.
bool CarregaLibXSLT()
{
    // The order matters: when libxml2 cannot be loaded, libxslt is not tried and the result is
    // false.
    return CarregaLibXML() && CarregaBibliotecaDiferida(&g_biblioteca_xslt);
}

// Returns the table itself, not a copy, and does not load anything. A reference taken before
// CarregaLibXML shows the pointers once they are resolved.
const FUNCIONS_LIBXML &LibXML()
{
    return g_libxml;
}

// The same for libxslt, whose table is filled separately: success of CarregaLibXML alone says
// nothing about these pointers.
const FUNCIONS_LIBXSLT &LibXSLT()
{
    return g_libxslt;
}

// Only the descriptor is passed on. The table is not cleared here, so pointers resolved earlier
// remain in it until the resolver runs again.
void FixaBibliotecaLibXML(const char *nom)
{
    ReiniciaBibliotecaDiferida(&g_biblioteca_xml, nom);
}

// Leaves the libxml2 descriptor alone. When both names are changed, the two libraries must still
// share one libxml2, since trees built by one are read and freed by the other.
void FixaBibliotecaLibXSLT(const char *nom)
{
    ReiniciaBibliotecaDiferida(&g_biblioteca_xslt, nom);
}
