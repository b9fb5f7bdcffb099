#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "support/cgi.h"

// The web server's side of FastCGI for tests: requests sent as FastCGI records over a Unix
// socket, and a built program started as a FastCGI responder the way a web server starts one
// (the listening socket as its standard input).

// One connection to a FastCGI responder. Each request is request id 1 in the role of a
// responder: its parameters, an empty parameters record, its body as standard input and an
// empty standard input record.
class TConexionFastCgi {
  public:
    // Connects to the responder listening on the Unix socket `socket`. Throws
    // std::runtime_error when it cannot.
    explicit TConexionFastCgi(const std::filesystem::path& socket);
    ~TConexionFastCgi();

    TConexionFastCgi(const TConexionFastCgi&) = delete;
    TConexionFastCgi& operator=(const TConexionFastCgi&) = delete;

    // Sends one request with `variables` as its parameters and `cuerpo` as its standard input,
    // and reads its standard output until the responder ends the request; the answer is parsed
    // as a CGI answer, `codigoSalida` being the request's application status. With `mantener`
    // the responder is asked to keep the connection for another request; otherwise, or when
    // the responder closes it, the connection is closed after the answer. A connection closed
    // before the request ended gives `codigoSalida` -1; a request still unanswered after
    // `limite` is marked `vencido`, and the connection closed. What the responder writes to
    // its standard error goes to the answer's `errores` and to this process's standard error.
    // Without `cuerpoCompleto` the body is sent without its closing empty record, as from a
    // client that stops sending halfway: the request can only end by the responder's doing.
    TRespuestaCgi pedir(const std::map<std::string, std::string>& variables,
                        const std::string& cuerpo, bool mantener,
                        std::chrono::milliseconds limite = std::chrono::seconds(30),
                        bool cuerpoCompleto = true);

    // Whether another request can be sent.
    bool abierta() const { return fd_ >= 0; }

  private:
    void cerrar();

    int fd_ = -1;
};

// A built program running as a FastCGI responder: a new Unix socket listening at `socket`, the
// program started with that socket as its standard input and `entorno` as its whole
// environment (the process-level variables: ODBC settings, LANG and the like). The program is
// stopped (SIGTERM, SIGKILL when it has not ended within five seconds) and reaped with the
// object.
class TRespondedorFastCgi {
  public:
    // Throws std::runtime_error when the socket cannot be made or the program started.
    TRespondedorFastCgi(const std::filesystem::path& programa, std::filesystem::path socket,
                        std::map<std::string, std::string> entorno);
    ~TRespondedorFastCgi();

    TRespondedorFastCgi(const TRespondedorFastCgi&) = delete;
    TRespondedorFastCgi& operator=(const TRespondedorFastCgi&) = delete;

    pid_t pid() const { return pid_; }
    const std::filesystem::path& socket() const { return socket_; }
    const std::map<std::string, std::string>& entorno() const { return entorno_; }

    // Whether the program is still running (reaps it when it has ended).
    bool vivo();

    // Sends one request over a connection of its own, with CONTENT_LENGTH set from the body
    // unless `variables` has it. A request still unanswered after 30 seconds is marked
    // `vencido` and the program killed, as a web server does with a program that hangs; a
    // program that cannot be reached answers `codigoSalida` -1.
    TRespuestaCgi pedir(std::map<std::string, std::string> variables, const std::string& cuerpo);

  private:
    void detener();

    std::filesystem::path socket_;
    std::map<std::string, std::string> entorno_;
    pid_t pid_ = -1;
};

// The resident size of process `pid` in KiB (VmRSS of /proc/<pid>/status); -1 when unknown.
long residenteKiB(pid_t pid);
