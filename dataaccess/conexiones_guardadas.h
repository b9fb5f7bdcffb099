#pragma once

// The database connections a persistent process keeps between requests, so that a request does
// not pay for opening them. The serving loop owns them; each request borrows the ones it needs
// through its page context and gives them back when it ends.

#include <memory>
#include <vector>

#include "dataaccess/DBobj.h"

// How a kept connection is lent.
enum class TPrestamo {
    // Checked first (DBConn::Responde: one round trip on a database server); one that no
    // longer answers is not lent.
    Comprobado,
    // Lent as it is, at no cost: a session the server ended shows at the first statement,
    // which fails (esConexionCaida), and the borrower then opens another.
    SinComprobar,
};

class TConexionesGuardadas {
  public:
    TConexionesGuardadas() = default;
    TConexionesGuardadas(const TConexionesGuardadas&) = delete;
    TConexionesGuardadas& operator=(const TConexionesGuardadas&) = delete;

    // Lends a kept connection opened with the same `parametros`; null when there is none.
    // `modo` Comprobado lends only one that still answers (DBConn::Responde): one that no
    // longer does is closed and dropped, and null is returned.
    std::unique_ptr<DBConn> prestar(const TDBParameters& parametros,
                                    TPrestamo modo = TPrestamo::Comprobado);

    // Takes back a connection a request opened or borrowed with `parametros`. It is kept when it
    // is open, no transaction of the request is left open on it and none of its statements
    // found the session gone (DBConn::Ocioso); otherwise it is closed. A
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
