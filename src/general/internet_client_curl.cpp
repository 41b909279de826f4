// libcurl, loaded when the first transfer starts instead of at the program's start: it brings its
// TLS, Kerberos, LDAP and SSH libraries with it, which most commands never use.
#include "general/deferred_library.h"
#include "general/internet_client_intern.h"

namespace
{
// Looks up the libcurl functions the client uses and keeps their addresses in one table.
// CarregaCurl hands g_biblioteca to the deferred loader, which gets ResolCurl as its lookup step,
// and Curl gives out the table that step fills. The table has static storage and starts zeroed, so
// CarregaCurl must have returned true before a pointer in it is called.
kxinet::FUNCIONS_CURL g_curl;

bool ResolCurl(HMODULE m)
{
    kxinet::FUNCIONS_CURL &t = g_curl;
    // The chain stops at the first name that is not found, so a false result can leave the table
    // partly filled.
    return ResolFuncioDiferida(m, "curl_global_init", t.global_init) &&
           ResolFuncioDiferida(m, "curl_easy_init", t.easy_init) &&
           ResolFuncioDiferida(m, "curl_easy_setopt", t.easy_setopt) &&
           ResolFuncioDiferida(m, "curl_easy_perform", t.easy_perform) &&
           ResolFuncioDiferida(m, "curl_easy_getinfo", t.easy_getinfo) &&
           ResolFuncioDiferida(m, "curl_easy_cleanup", t.easy_cleanup) &&
           ResolFuncioDiferida(m, "curl_multi_init", t.multi_init) &&
           ResolFuncioDiferida(m, "curl_multi_add_handle", t.multi_add_handle) &&
           ResolFuncioDiferida(m, "curl_multi_remove_handle", t.multi_remove_handle) &&
           ResolFuncioDiferida(m, "curl_multi_perform", t.multi_perform) &&
           ResolFuncioDiferida(m, "curl_multi_info_read", t.multi_info_read) &&
           ResolFuncioDiferida(m, "curl_multi_poll", t.multi_poll) &&
           ResolFuncioDiferida(m, "curl_multi_cleanup", t.multi_cleanup) &&
           ResolFuncioDiferida(m, "curl_slist_append", t.slist_append) &&
           ResolFuncioDiferida(m, "curl_slist_free_all", t.slist_free_all) &&
           ResolFuncioDiferida(m, "curl_getdate", t.getdate);
}

BIBLIOTECA_DIFERIDA g_biblioteca{"libcurl.so.4", ResolCurl};
} // namespace

namespace kxinet
{
bool CarregaCurl()
{
    return CarregaBibliotecaDiferida(&g_biblioteca);
}

const FUNCIONS_CURL &Curl()
{
    return g_curl;
}
} // namespace kxinet

// g_curl is not cleared here, so entries resolved earlier stay in it until ResolCurl runs again.
void KxFixaBibliotecaCurlInternet(const char *nom)
{
    ReiniciaBibliotecaDiferida(&g_biblioteca, nom);
}
