// Servers of the tests on 127.0.0.1, started by the test and stopped with it: an HTTP server
// (Python's http.server with a small handler, TLS when given a certificate) and an FTP server
// (pyftpdlib), and the internet layer set up to reach them.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kxsuport
{
namespace fs = std::filesystem;

// Arguments: the root folder, the log file[, certificate, key]. Routes: /files/NAME[?lm=EPOCH]
// serves a file of the root folder (Last-Modified when asked); /status/CODE[?reason=TEXT];
// /big/N[?nolength=1] N bytes of the pattern i % 251; /slow/MS waits before answering;
// /stall/MS sends the headers and half the body, then waits; /broken sends half the body it
// announced and closes the connection; /echo answers the request as JSON; /stats gives the most
// /slow waits that overlapped; /redirect?to=PATH. Every request is appended to the log file as
// one JSON line. With a certificate and its key it speaks TLS.
extern const char *const kServidorHttp;

// Argument: the root folder. One user "kx" with password "secret-pw" whose home is the root
// folder; its folder "readonly" refuses uploads.
extern const char *const kServidorFtp;

// A Python server of the test, stopped by its process id when the object goes.
class ServidorLocal
{
  public:
    ~ServidorLocal() { Atura(); }

    // Starts `script` (written to `fitxer`) with the arguments; false when it gives no port.
    bool Inicia(const fs::path &fitxer, const char *script, const std::vector<std::string> &arguments);
    void Atura();

    int Port() const { return port_; }
    // The HTTP address of a path of the server ("/files/a.txt").
    std::string Url(const std::string &cami) const;

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// The internet layer as the tests of the local servers need it: no proxy taken from the
// environment, the machine online, and the layer's own state put back.
void PreparaInternetLocal();
// Puts the internet layer's state back after such a test.
void ReiniciaInternetLocal();
} // namespace kxsuport
