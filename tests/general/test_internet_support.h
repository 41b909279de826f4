// Common ground of the internet tests: the local HTTP and FTP servers of helpers/local_servers.h,
// the real general message tables in English, the box recorder, and the internet layer put back
// to its initial state.
#pragma once

#include "general_ui_fixture.h"

#include "helpers/local_servers.h"

#include "general/internet.h"
#include "general/internet_transfer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxinet
{
namespace fs = std::filesystem;

using kxsuport::kServidorFtp;
using kxsuport::kServidorHttp;
using kxsuport::ServidorLocal;

class InternetTest : public kxui::GeneralUiTest
{
  protected:
    ServidorLocal http;
    fs::path arrel_http, registre_http;

    void SetUp() override
    {
        kxui::GeneralUiTest::SetUp();
        kxsuport::PreparaInternetLocal();
        arrel_http = dir / "www";
        registre_http = dir / "peticions.log";
        fs::create_directories(arrel_http);
    }

    void TearDown() override
    {
        http.Atura();
        kxsuport::ReiniciaInternetLocal();
        kxui::GeneralUiTest::TearDown();
    }

    void IniciaHttp()
    {
        ASSERT_TRUE(http.Inicia(dir / "servidor_http.py", kServidorHttp, {arrel_http, registre_http}));
    }

    std::string Url(const std::string &cami) const { return http.Url(cami); }

    // The requests the HTTP server received, one JSON text each.
    std::vector<std::string> Peticions() const
    {
        std::vector<std::string> r;
        std::ifstream in(registre_http);
        for (std::string l; std::getline(in, l);)
            r.push_back(l);
        return r;
    }

    // The pattern of /big/N.
    static std::string Patro(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>(i % 251);
        return s;
    }
};
} // namespace kxinet
