#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Runs the built CGI programs the way a web server does: a clean environment
// holding only the CGI variables given, the body on standard input, the
// answer read from standard output.

struct TRespuestaCgi {
    int status = 200;            // from the Status header; 200 when absent
    std::string contentType;     // the Content-Type header
    std::string cuerpo;          // the body, as sent (Windows-1252)
    std::string crudo;           // everything the program wrote
    std::string errores;         // what it wrote on standard error (the web server's error log)
    int codigoSalida = -1;       // the process's exit code; -1 when a signal ended it
    bool vencido = false;        // still running at the time limit, and killed
    std::size_t entregados = 0;  // bytes of the body written to the program's standard input
};

// A user to run a program as, instead of the test's own.
struct TUsuarioCgi {
    uid_t uid;
    gid_t gid;
};

// The unprivileged user nobody (and group nogroup), as a web server's user: the tests run as
// root, for whom no permission counts.
TUsuarioCgi usuarioSinPrivilegios();

// Runs `programa` with `entorno` as its whole environment and `cuerpo` on its
// standard input, as `usuario` when given. CONTENT_LENGTH is set from the body
// unless `entorno` has it. A program still running after 30 seconds is killed
// and marked `vencido`.
TRespuestaCgi ejecutarCgi(const std::filesystem::path& programa,
                          std::map<std::string, std::string> entorno,
                          const std::string& cuerpo = "",
                          std::optional<TUsuarioCgi> usuario = std::nullopt);

// An environment as execve takes it: "NAME=value" entries, then a null pointer.
class TEntornoExec {
  public:
    explicit TEntornoExec(const std::map<std::string, std::string>& entorno);
    char** datos() { return punteros_.data(); }

  private:
    std::vector<std::string> lineas_;
    std::vector<char*> punteros_;
};

// Splits what a program wrote as its CGI answer, `respuesta.crudo` (headers, a blank line, the
// body), into `respuesta`'s status, content type and body.
void leerRespuestaCgi(TRespuestaCgi& respuesta);

class TRespondedorFastCgi;

// A throwaway folder that holds a copy of a built program (so that the
// program finds the site.cfg of this folder), removed with the object; and, when asked, that
// copy running as a FastCGI responder, stopped with the object.
class TCarpetaPrograma {
  public:
    // Copies build/bin/<programa> into a new temporary folder.
    explicit TCarpetaPrograma(const std::string& programa);
    ~TCarpetaPrograma();

    TCarpetaPrograma(const TCarpetaPrograma&) = delete;
    TCarpetaPrograma& operator=(const TCarpetaPrograma&) = delete;

    const std::filesystem::path& carpeta() const { return carpeta_; }
    std::filesystem::path programa() const { return programa_; }

    // Writes site.cfg beside the program with `contenido`.
    void escribirSiteCfg(const std::string& contenido) const;

    // The copy running as a FastCGI responder with `entorno` as its process environment: the
    // one started before while it still runs and was started with the same environment;
    // otherwise the previous one is stopped and a new one started, listening on a socket in
    // this folder.
    TRespondedorFastCgi& respondedor(const std::map<std::string, std::string>& entorno);
    // The process id of the responder started last, while it runs; 0 otherwise.
    pid_t pidRespondedor() const;

  private:
    std::filesystem::path carpeta_;
    std::filesystem::path programa_;
    std::unique_ptr<TRespondedorFastCgi> respondedor_;
};

// The path of a built program: build/bin/<nombre>.
std::filesystem::path programaConstruido(const std::string& nombre);

// A new empty temporary folder (the caller removes it).
std::filesystem::path carpetaTemporalNueva(const std::string& prefijo);
