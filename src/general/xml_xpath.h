// The selection language of the XML layer's callers, translated into XPath 1.0 for libxml2.
// Callers write names as the documents write them and rely on them matching literally, with no
// namespace declared for the query: "dc:title" selects the elements written dc:title, a name
// without prefix the elements written without one (also those of a default namespace), and an
// attribute step "@xlink:href" the attribute written so. A number alone in brackets counts from
// 0 ("Rule[0]" is the first Rule). Everything else is XPath 1.0 as written.
#pragma once

#include <string>

// Translates a UTF-8 selection; false when it is not a well-formed expression.
bool TradueixXPathXML(const char *selecio, std::string &xpath);
