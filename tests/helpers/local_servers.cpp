/*
 * Runs small Python servers as child processes, so that transfers can be tested on the local
 * machine alone. Inicia writes a script to disk, starts it and waits for the "PORT n" line it
 * prints once its socket is bound; Url then builds addresses from that port, and Atura ends the
 * child. Both scripts bind port 0, which lets the system choose a free port, so servers can run
 * side by side. The HTTP script writes each request to its log before answering, so a test that
 * has its answer can already read the entry. The last two functions prepare and reset the
 * library's own transfer state.
 */
#include "helpers/local_servers.h"

#include "general/internet.h"
#include "general/internet_transfer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxsuport
{
// The HTTP server: its routes are described in the header.
const char *const kServidorHttp = R"PY(
import sys, os, time, json, threading, email.utils
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
from urllib.parse import urlparse, parse_qs

root, log = sys.argv[1], sys.argv[2]
lock = threading.Lock()
state = {"active": 0, "max": 0}

class H(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a):
        pass
    def send(self, code, body=b"", headers=(), reason=None, length=True):
        self.send_response(code, reason)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if body:
            self.wfile.write(body)
    def do_GET(self):
        self.serve(b"")
    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        self.serve(self.rfile.read(n) if n else b"")
    def serve(self, body):
        with lock:
            with open(log, "a") as f:
                f.write(json.dumps({"method": self.command, "path": self.path, "version": self.request_version,
                                    "headers": dict(self.headers.items()), "body": body.decode("latin-1")}) + "\n")
        self.route(body)
    def route(self, body):
        u = urlparse(self.path)
        q = parse_qs(u.query)
        parts = u.path.strip("/").split("/")
        head = parts[0]
        if head == "files":
            p = os.path.join(root, *parts[1:])
            if not os.path.isfile(p):
                return self.send(404, b"missing")
            hdrs = []
            if "lm" in q:
                hdrs.append(("Last-Modified", email.utils.formatdate(int(q["lm"][0]), usegmt=True)))
            return self.send(200, open(p, "rb").read(), hdrs)
        if head == "status":
            return self.send(int(parts[1]), b"status page", reason=q.get("reason", [None])[0])
        if head == "big":
            n = int(parts[1])
            data = bytes(i % 251 for i in range(n))
            return self.send(200, data, length="nolength" not in q)
        if head == "slow":
            # Only the waits are counted: a client may start its next request before this
            # thread has finished with the last one, but never before the answer was sent.
            with lock:
                state["active"] += 1
                state["max"] = max(state["max"], state["active"])
            try:
                time.sleep(int(parts[1]) / 1000.0)
            finally:
                with lock:
                    state["active"] -= 1
            return self.send(200, b"late answer")
        if head == "stall":
            data = b"x" * 1000
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:500])
            self.wfile.flush()
            time.sleep(int(parts[1]) / 1000.0)
            self.wfile.write(data[500:])
            return
        if head == "broken":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"y" * 500)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if head == "echo":
            ans = {"method": self.command, "path": self.path, "version": self.request_version,
                   "headers": dict(self.headers.items()), "body": body.decode("latin-1")}
            return self.send(200, json.dumps(ans).encode("latin-1"), [("Content-Type", "application/json")])
        if head == "stats":
            with lock:
                return self.send(200, str(state["max"]).encode())
        if head == "redirect":
            return self.send(302, b"", [("Location", q["to"][0])])
        return self.send(404, b"no route")

class Servidor(ThreadingHTTPServer):
    daemon_threads = True
    def handle_error(self, request, client_address):
        pass  # clients that give up early are part of the tests

s = Servidor(("127.0.0.1", 0), H)
if len(sys.argv) > 4:
    import ssl
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[3], sys.argv[4])
    s.socket = ctx.wrap_socket(s.socket, server_side=True)
print("PORT", s.server_address[1], flush=True)
s.serve_forever()
)PY";

// The FTP server: its user is described in the header.
const char *const kServidorFtp = R"PY(
import sys, os, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.CRITICAL)
root = sys.argv[1]
ro = os.path.join(root, "readonly")
os.makedirs(ro, exist_ok=True)
a = DummyAuthorizer()
a.add_user("kx", "secret-pw", root, perm="elradfmwMT")
a.override_perm("kx", ro, perm="elr", recursive=True)
FTPHandler.authorizer = a
# A refused login is answered at once, not after the server's usual pause.
FTPHandler.auth_failed_timeout = 0
s = FTPServer(("127.0.0.1", 0), FTPHandler)
print("PORT", s.address[1], flush=True)
s.serve_forever()
)PY";

// The items of `arguments` reach the script as sys.argv[1] onwards. The HTTP script takes its root
// folder and log file, and serves over TLS when a certificate and a key follow; the FTP script
// takes only its root. True means that a port was read, so the server is already listening. When
// false comes after a successful fork, `pid_` still names the child, and Atura is what ends and
// collects it.
bool ServidorLocal::Inicia(const fs::path &fitxer, const char *script,
                           const std::vector<std::string> &arguments)
{
    // The stream is a temporary destroyed at the end of this statement, so the script is flushed
    // and closed before Python opens it.
    std::ofstream(fitxer) << script;
    int tub[2];
    if (pipe(tub) != 0) return false;
    pid_ = fork();
    if (pid_ == 0)
    {
        // The child's standard output becomes the write end of the pipe. Both original descriptors
        // can then be closed, since the duplicate stays open across execv.
        dup2(tub[1], 1);
        close(tub[0]);
        close(tub[1]);
        std::vector<std::string> args = {"/usr/bin/python3", fitxer.string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // The pointers lead into the strings of `args`, which must not change or go away before
        // execv. The list has to end with a null pointer.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the forked copy without running the test
        // program's exit handlers or flushing its stdio buffers a second time.
        _exit(127);
    }
    // The parent must give up its write end: otherwise a child that dies early would never show as
    // end of file, and the loop below would run to its full 20 seconds.
    close(tub[1]);
    if (pid_ < 0)
    {
        close(tub[0]);
        return false;
    }
    std::string linia;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (linia.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit)
    {
        // The wait is cut into slices of 200 ms so that the time limit is checked even while the
        // child stays silent.
        pollfd p = {tub[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char c[64];
        ssize_t n = read(tub[0], c, sizeof c);
        if (n <= 0) break;
        // A read may bring only part of the line, so the pieces are gathered until a line break
        // arrives.
        linia.append(c, static_cast<size_t>(n));
    }
    // Neither script prints to standard output after its port line, so the pipe is no longer
    // needed. A script that printed more would be writing to a closed pipe.
    close(tub[0]);
    if (linia.compare(0, 5, "PORT ") != 0) return false;
    // The digits start after the five characters of "PORT ": "PORT 40123" gives 40123. Text that
    // is not a number gives 0, which counts as failure.
    port_ = atoi(linia.c_str() + 5);
    return port_ > 0;
}

void ServidorLocal::Atura()
{
    // The test matters beyond a server that never started: kill with -1 would signal every process
    // the user may signal, and with 0 the whole process group.
    if (pid_ > 0)
    {
        kill(pid_, SIGTERM);
        int estat;
        // Collects the child so that it does not stay as a zombie, and returns only when it has
        // ended, by which time its port is no longer being served.
        waitpid(pid_, &estat, 0);
    }
    // Makes a second call do nothing, and keeps a process number the system may reuse from being
    // signalled.
    pid_ = -1;
}

std::string ServidorLocal::Url(const std::string &cami) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + cami;
}

void PreparaInternetLocal()
{
    // A proxy taken from the environment could divert requests meant for 127.0.0.1. Both spellings
    // are removed because programs differ in which they read. They stay unset for the rest of the
    // process.
    for (const char *v : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                          "FTP_PROXY", "ALL_PROXY"})
        unsetenv(v);
    unsetenv("KX_INTERNET_OFFLINE");
    ReiniciaTransferenciaURL();
    ReiniciaInternet();
}

// The same two resets as in PreparaInternetLocal, without touching the environment.
void ReiniciaInternetLocal()
{
    ReiniciaTransferenciaURL();
    ReiniciaInternet();
}
} // namespace kxsuport
