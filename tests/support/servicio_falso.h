#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A fake remote data service for the tests: an HTTP or HTTPS server on 127.0.0.1 and a free port,
// run by a thread of the test process from the constructor to the destructor. It answers every
// request with what the test gives (canned XML), closes each connection after its answer, and
// records what it received.

struct TPeticionFalsa {
    std::string metodo;   // "POST"
    std::string destino;  // the request target: "/datos", or a whole address through a proxy
    std::vector<std::pair<std::string, std::string>> cabeceras;
    std::string cuerpo;
    // The value of the first header named `nombre` (any case); "" when there is none.
    std::string cabecera(const std::string& nombre) const;
};

struct TRespuestaFalsa {
    int estado = 200;
    std::string cuerpo;
    std::vector<std::string> cabeceras;  // extra lines, "Name: value"
};

enum class TModoServicio { Http, Https };

class TServicioFalso {
  public:
    // Starts the server. Https makes a throwaway self-signed certificate (key in memory only)
    // for `nombreCertificado`, an IP address or a DNS name. Throws std::runtime_error when it
    // cannot listen.
    explicit TServicioFalso(TModoServicio modo = TModoServicio::Http,
                            const std::string& nombreCertificado = "127.0.0.1");
    // Stops the server and waits for its thread.
    ~TServicioFalso();
    TServicioFalso(const TServicioFalso&) = delete;
    TServicioFalso& operator=(const TServicioFalso&) = delete;

    // "http://127.0.0.1:<port>" or "https://...", followed by `camino`.
    std::string url(const std::string& camino = "/datos") const;
    int puerto() const { return FPuerto; }
    // The certificate of an Https server as a PEM file, to trust it.
    const std::filesystem::path& certificado() const { return FCertificado; }

    // How to answer from now on; the default answers 200 with an empty body.
    void responder(std::function<TRespuestaFalsa(const TPeticionFalsa&)> respuesta);
    void responder(const std::string& cuerpo);

    // The requests received so far (a connection whose TLS handshake failed sent none).
    std::vector<TPeticionFalsa> peticiones() const;

  private:
    struct TTls;
    void atender();
    void atenderConexion(int fd);

    std::unique_ptr<TTls> FTls;
    std::filesystem::path FCarpeta;
    std::filesystem::path FCertificado;
    int FEscucha = -1;
    int FPuerto = 0;
    mutable std::mutex FMutex;
    std::function<TRespuestaFalsa(const TPeticionFalsa&)> FRespuesta;
    std::vector<TPeticionFalsa> FPeticiones;
    int FConexionActual = -1;
    bool FDetenido = false;
    std::thread FHilo;
};

// A port of 127.0.0.1 on which nothing listens (it was free a moment ago).
int puertoSinServicio();
