#pragma once

// What every subcommand of `deposito` works with: the site's settings (site.cfg) and the
// warehouse database they name (DBALIASDEPOSITO), opened the way the programs open it.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "dataaccess/motor_sql.h"
#include "frame/configuracion_sitio.h"

// A refusal or a violation the command reports to the operator and ends with exit status 1;
// the message says what is wrong and, where it can, what to do.
class TRechazo : public std::runtime_error {
  public:
    explicit TRechazo(const std::string& mensaje) : std::runtime_error(mensaje) {}
};

// A wrong command line: exit status 2.
class TUsoIncorrecto : public std::runtime_error {
  public:
    explicit TUsoIncorrecto(const std::string& mensaje) : std::runtime_error(mensaje) {}
};

class TSitio {
  public:
    // Loads `cfg` and connects to its warehouse database. Throws TRechazo when the file cannot
    // be read, names no data source, or the database cannot be opened (with the driver's
    // reason).
    explicit TSitio(const std::filesystem::path& cfg);
    TSitio(const TSitio&) = delete;
    TSitio& operator=(const TSitio&) = delete;

    DBConn& conexion() { return FConexion; }
    TMotorSql motor() const { return FConexion.motor(); }
    // The folder name of the engine's files under db/: "sqlite", "postgresql", "mariadb".
    std::string carpetaMotor() const;
    // The data source the settings name.
    const std::string& fuente() const { return FFuente; }
    // Seconds a write waits for the programs' locks (ESPERABLOQUEO, as the programs read it).
    int esperaBloqueo() const { return FEsperaBloqueo; }
    // The days keys and journal rows are kept (DIASCLAVES, DIASDIARIO, as the programs read
    // them).
    int diasClaves() const;
    int diasDiario() const;

    // A new statement object on the warehouse database.
    std::unique_ptr<TVelQuery> sentencia();
    // Runs `lineas` as one statement that returns no rows.
    void ejecutar(const std::vector<std::string>& lineas);
    // The rows of the query `lineas`, each as the text of its columns (a null one reads
    // "NULL"); `columnas`, when given, gets the result's column names.
    std::vector<std::vector<std::string>> filas(const std::vector<std::string>& lineas,
                                                std::vector<std::string>* columnas = nullptr);
    // Whether `tabla` can be read (SELECT of no rows succeeds). Never throws for a missing
    // table; outside a transaction only (a failed statement ends one on PostgreSQL).
    bool hayTabla(const std::string& tabla);
    // A text value as an SQL literal of the engine (StrQuoted).
    std::string texto(const std::string& valor);

  private:
    TConfiguracionSitio FCfg;
    DBConn FConexion;
    std::string FFuente;
    int FEsperaBloqueo = 10;
    std::unique_ptr<TVelQuery> FConsulta;
};

// Prints `columnas` and then `filas` (at most `maximo`, and a line saying how many more) on
// standard output as aligned columns, each line indented by `sangria` blanks.
void imprimirTabla(const std::vector<std::string>& columnas,
                   const std::vector<std::vector<std::string>>& filas, int sangria,
                   size_t maximo = static_cast<size_t>(-1));

// The site.cfg beside the running program.
std::filesystem::path cfgJuntoAlPrograma();
