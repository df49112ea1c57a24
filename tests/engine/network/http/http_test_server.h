#pragma once
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/platform/temp_folder.h"

extern char** environ;

// A Python HTTP server on 127.0.0.1 with a system-chosen port, started for
// one test and stopped (by its process id) at the end; it also stops by
// itself when the test process is gone. With a certificate and key it
// serves https instead.
namespace kxtest {

class HttpTestServer {
public:
    explicit HttpTestServer(const std::string& certificate = {}, const std::string& key = {})
    {
        const std::string script = mFolder.path() + "/server.py";
        std::ofstream(script) << kScript;
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::string python = "python3";
        const char* argv[] = {python.c_str(), "-u", script.c_str(), certificate.c_str(), key.c_str(), nullptr};
        if (posix_spawnp(&mPid, "python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        // The first line is the port.
        std::string line;
        char c;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(pipeFds[0]);
        mPort = std::atoi(line.c_str());
    }
    ~HttpTestServer()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            int status = 0;
            ::waitpid(mPid, &status, 0);
        }
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool running() const { return mPid > 0 && mPort > 0; }
    std::string base(const char* scheme = "http") const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(mPort);
    }
    const std::string& folder() const { return mFolder.path(); }

private:
    static constexpr const char* kScript = R"PY(
import http.server, os, socketserver, ssl, sys, threading, time

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def reply(self, status, body, headers=(), length=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        if not length:
            self.close_connection = True
    def route(self, body):
        p = self.path
        if p == "/plain":
            self.reply(200, b"hello")
        elif p == "/nolength":
            self.reply(200, b"streamed", length=False)
        elif p == "/nocontent":
            self.send_response(204)
            self.end_headers()
        elif p == "/redirect":
            self.reply(302, b"", [("Location", "http://127.0.0.1:1/elsewhere")])
        elif p == "/big":
            self.reply(200, b"x" * (16 * 1024 * 1024 + 1))
        elif p == "/cap":
            self.reply(200, b"y" * (16 * 1024 * 1024))
        elif p == "/slow":
            time.sleep(1.5)
            self.reply(200, b"late")
        elif p == "/echo":
            lines = [self.command]
            for name in ("User-Agent", "X-One", "X-Two", "Content-Type"):
                lines.append("%s=%s" % (name, self.headers.get(name)))
            lines.append("body=%s" % body.decode("latin-1"))
            self.reply(200, "\n".join(lines).encode("latin-1"))
        else:
            self.reply(404, b"none")
    def do_GET(self):
        self.route(b"")
    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        self.route(self.rfile.read(n))

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 2 and sys.argv[1]:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
# Stops by itself when the test process is gone, and after five minutes.
def watch(parent=os.getppid(), started=time.time()):
    while os.getppid() == parent and time.time() - started < 300:
        time.sleep(0.2)
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

    TempFolder mFolder;
    pid_t mPid = -1;
    int mPort = 0;
};

} // namespace kxtest
