#pragma once

// The database connections a persistent process keeps between requests, so that a request does
// not pay for opening them. The serving loop owns them; each request borrows the ones it needs
// through its page context and gives them back when it ends.

#include <memory>
#include <vector>

#include "dataaccess/DBobj.h"

class TConexionesGuardadas {
  public:
    TConexionesGuardadas() = default;
    TConexionesGuardadas(const TConexionesGuardadas&) = delete;
    TConexionesGuardadas& operator=(const TConexionesGuardadas&) = delete;

    // Lends a kept connection opened with the same `parametros` that still answers
    // (DBConn::Responde); null when there is none. A kept connection that no longer answers is
    // closed and dropped.
    std::unique_ptr<DBConn> prestar(const TDBParameters& parametros);

    // Takes back a connection a request opened or borrowed with `parametros`. It is kept when it
    // is open and no transaction of the request is left open on it; otherwise it is closed. A
    // kept connection opened with other settings (the site's settings changed) is closed, so
    // the process keeps at most one connection per setting in use, and at most four in all.
    void devolver(std::unique_ptr<DBConn> conexion, const TDBParameters& parametros);

    std::size_t cantidad() const { return FGuardadas.size(); }
    // How many kept connections prestar found no longer answering and dropped, so far.
    std::size_t descartadas() const { return FDescartadas; }

  private:
    struct TGuardada {
        TDBParameters parametros;
        std::unique_ptr<DBConn> conexion;
    };
    std::vector<TGuardada> FGuardadas;
    std::size_t FDescartadas = 0;
};
