// libxml2 and libxslt, loaded at their first use instead of at the program's start (libxml2
// brings ICU, whose data alone is some thirty megabytes). The layer's types stay libxml2's own
// (its headers); its functions are called through the tables below. A document or node exists
// only once libxml2 is loaded, so the functions that receive one call the table directly; the
// operations that start from a name or a text load it first and fail as when the parser cannot
// be started when it cannot be loaded.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

// libxml2's functions (its names without "xml"), and its allocator.
struct FUNCIONS_LIBXML
{
    xmlMallocFunc Malloc;
    xmlFreeFunc Free;
    decltype(::xmlBufferCat) *BufferCat;
    decltype(::xmlBufferContent) *BufferContent;
    decltype(::xmlBufferCreate) *BufferCreate;
    decltype(::xmlBufferFree) *BufferFree;
    decltype(::xmlCopyDoc) *CopyDoc;
    decltype(::xmlCtxtReadMemory) *CtxtReadMemory;
    decltype(::xmlDocCopyNode) *DocCopyNode;
    decltype(::xmlEncodeSpecialChars) *EncodeSpecialChars;
    decltype(::xmlFreeDoc) *FreeDoc;
    decltype(::xmlFreeNode) *FreeNode;
    decltype(::xmlFreeParserCtxt) *FreeParserCtxt;
    decltype(::xmlFreeProp) *FreeProp;
    decltype(::xmlGetNsProp) *GetNsProp;
    decltype(::xmlGetProp) *GetProp;
    decltype(::xmlInitParser) *InitParser;
    decltype(::xmlNewDocNode) *NewDocNode;
    decltype(::xmlNewDocPI) *NewDocPI;
    decltype(::xmlNewDocProp) *NewDocProp;
    decltype(::xmlNewDocText) *NewDocText;
    decltype(::xmlNewParserCtxt) *NewParserCtxt;
    decltype(::xmlNewText) *NewText;
    decltype(::xmlNoNetExternalEntityLoader) *NoNetExternalEntityLoader;
    decltype(::xmlNodeDump) *NodeDump;
    decltype(::xmlNodeGetContent) *NodeGetContent;
    decltype(::xmlNodeSetContent) *NodeSetContent;
    decltype(::xmlReconciliateNs) *ReconciliateNs;
    decltype(::xmlSaveClose) *SaveClose;
    decltype(::xmlSaveDoc) *SaveDoc;
    decltype(::xmlSaveToIO) *SaveToIO;
    decltype(::xmlSetExternalEntityLoader) *SetExternalEntityLoader;
    decltype(::xmlSetGenericErrorFunc) *SetGenericErrorFunc;
    decltype(::xmlSetStructuredErrorFunc) *SetStructuredErrorFunc;
    decltype(::xmlSetTreeDoc) *SetTreeDoc;
    decltype(::xmlStrEqual) *StrEqual;
    decltype(::xmlStrcasecmp) *Strcasecmp;
    decltype(::xmlStrcat) *Strcat;
    decltype(::xmlStrchr) *Strchr;
    decltype(::xmlStrdup) *Strdup;
    decltype(::xmlStrndup) *Strndup;
    decltype(::xmlUnlinkNode) *UnlinkNode;
    decltype(::xmlValidateQName) *ValidateQName;
    decltype(::xmlXPathEvalExpression) *XPathEvalExpression;
    decltype(::xmlXPathFreeContext) *XPathFreeContext;
    decltype(::xmlXPathFreeNodeSet) *XPathFreeNodeSet;
    decltype(::xmlXPathFreeObject) *XPathFreeObject;
    decltype(::xmlXPathNewContext) *XPathNewContext;
    decltype(::xmlXPathNodeSetFreeNs) *XPathNodeSetFreeNs;
    decltype(::xmlXPathNodeSetSort) *XPathNodeSetSort;
};

// libxslt's functions (its names without "xslt").
struct FUNCIONS_LIBXSLT
{
    decltype(::xsltApplyStylesheetUser) *ApplyStylesheetUser;
    decltype(::xsltFreeSecurityPrefs) *FreeSecurityPrefs;
    decltype(::xsltFreeStylesheet) *FreeStylesheet;
    decltype(::xsltFreeTransformContext) *FreeTransformContext;
    decltype(::xsltNewSecurityPrefs) *NewSecurityPrefs;
    decltype(::xsltNewTransformContext) *NewTransformContext;
    decltype(::xsltParseStylesheetDoc) *ParseStylesheetDoc;
    decltype(::xsltSaveResultToString) *SaveResultToString;
    decltype(::xsltSecurityForbid) *SecurityForbid;
    decltype(::xsltSetCtxtSecurityPrefs) *SetCtxtSecurityPrefs;
    decltype(::xsltSetGenericErrorFunc) *SetGenericErrorFunc;
    decltype(::xsltSetSecurityPrefs) *SetSecurityPrefs;
};

// True once the library is loaded (loads it at the first call).
bool CarregaLibXML();
bool CarregaLibXSLT();
// The tables; only after the loading function said true.
const FUNCIONS_LIBXML &LibXML();
const FUNCIONS_LIBXSLT &LibXSLT();

// From now on the library is loaded from the shared object `nom`, or with null from its own name
// again; a name that cannot be loaded stands for a machine without it (tests).
void FixaBibliotecaLibXML(const char *nom);
void FixaBibliotecaLibXSLT(const char *nom);
