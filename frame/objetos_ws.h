#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dataaccess/DBobj.h"
#include "dataaccess/VelQuery.h"
#include "dataaccess/conexiones_guardadas.h"
#include "frame/configuracion_sitio.h"
#include "frame/formatos.h"
#include "frame/metricas.h"
#include "frame/registro.h"
#include "frame/web_request.h"
#include "frame/zq_errores.h"
#include "frame/zq_peticiones.h"

// Where inicializar reads the request fields from.
constexpr int kCamposQuery = 1;
constexpr int kCamposCuerpo = 2;

// The page context: everything one request owns. It is created before any
// action runs and dropped when the request ends, so nothing outlives the
// request: the site settings, the request fields, the device cookie, the
// current error, the request log and the database connections.
class TPagina {
  public:
    // Sets the number formats, starts an empty log and loads "site.cfg" from
    // `directorio` (a folder ending in "/"). A file that cannot be read is
    // logged, reported on standard error (the web server's error log) with its
    // path and the reason, and leaves error 405 in errorActual; every key then
    // reads as absent.
    // `guardadas`, when given, are the connections the process keeps between requests: the
    // connection step borrows from them as `prestamo` says and the page gives them back when
    // it goes.
    explicit TPagina(std::string directorio, TConexionesGuardadas* guardadas = nullptr,
                     TPrestamo prestamo = TPrestamo::Comprobado);
    ~TPagina();

    TPagina(const TPagina&) = delete;
    TPagina& operator=(const TPagina&) = delete;

    // Reads every request field into the typed fields below (method 1: query
    // string, 2: form body, other: none) and, when `conectar` is true, opens
    // the database connections.
    void inicializar(const TWebRequest& request, int method, bool conectarBases);

    // Whether the warehouse connection is open; never throws.
    bool isConnected() const;
    // Whether the configuration connection is open; never throws.
    bool isConnectedConfig() const;
    // Whether a statement of this request found a connection's session gone while nothing
    // that may store something had been sent on either connection (DBConn::CaidaSinEscribir,
    // DBConn::PuedeHaberEscrito): the request can be served again from the start on new
    // connections and store exactly what it would have. Never throws.
    bool caidaSinEscribir() const;

    // Site settings, read on every call.
    std::string dbAlias() const;        // DBALIASDEPOSITO, as written
    std::string accesoADatos() const;   // DBACCESOADATOS, trimmed
    std::string dbAliasConfig() const;  // DBALIAS, as written
    std::string dirWs() const;          // DIRWS with a final backslash
    bool cargarPacking() const;         // CARGARPACKING starts with S or s
    // The setting `clave` as written; "" when site.cfg has no line with it.
    std::string ajusteDelSitio(std::string_view clave) const { return valorCfg(clave); }
    // DIRTEMP, trimmed: the folder of log.txt and the diagnostic copies. When absent or empty,
    // the programs' own private folder under the system's temporary one
    // (carpetaTemporalPrivada, base/archivo.h); empty when that folder is not safe to use.
    // Read once, when the page is made.
    const std::filesystem::path& dirTemp() const { return FDirTemp; }
    // Writes the diagnostic copy `nombre` in dirTemp (guardarArchivo, frame/registro.h).
    // Throws std::runtime_error, naming the file or folder and what is missing, when it cannot.
    void guardarCopia(const std::string& nombre, std::string_view contenido) const;
    // ESPERABLOQUEO: the seconds a save waits for another device's save or undo on the same
    // document before it gives up (whole number from 1 to 600); 10 when absent or not such a
    // number. On SQLite the data source's busy timeout (Timeout) governs instead.
    int esperaBloqueo() const;
    // ESPERACONEXION: the seconds opening each database connection may take (whole number from
    // 1 to 600); 10 when absent or not such a number.
    int esperaConexion() const;
    // ESPERASENTENCIA: the seconds one statement may run (whole number from 1 to 3600); 30 when
    // absent or not such a number. A statement past it fails like any failed statement. On
    // SQLite neither timeout applies (see TDBParameters).
    int esperaSentencia() const;
    // DIASCLAVES: the days an answer recorded under an Idempotency-Key is kept, so that the
    // device may send the request again (whole number from 1 to 3650); 7 when absent or not
    // such a number.
    int diasClaves() const;
    // DIASDIARIO: the days a journal row of a save or removal is kept (whole number from 1 to
    // 3650); 90 when absent or not such a number.
    int diasDiario() const;

    // Cookies, trimmed.
    std::string dispositivo() const;  // "dispositivo": the registered device name
    std::string connStr() const;      // "ConnStr"

    const std::string& directorioPrograma() const { return FDirectorio; }

    // The request's state shared by the action and the operations it calls.
    errores errorActual;
    TRegistro registro;
    TFormatos formatos;
    // What a save or removal records about itself (frame/zq_peticiones.h).
    TEscritura escritura;
    // Work left for once the answer is out (atenderPeticion, frame/web_module.h): the journal row
    // of a save or removal not kept. Empty when there is none.
    std::function<void()> trasResponder;
    // What the request's work adds to the program's counts (frame/metricas.h).
    TMedidasPeticion medidas;

    // The warehouse and configuration connections and their statement objects,
    // made by the connection step; absent until then and when a connection
    // failed. The statements are declared after the connections, so they go
    // first when the request ends.
    std::unique_ptr<DBConn> conexionDeposito;
    std::unique_ptr<DBConn> conexionConfig;
    std::unique_ptr<TVelQuery> cons1;
    std::unique_ptr<TVelQuery> cons2;
    std::unique_ptr<TVelQuery> consConfig;

    // Request fields.
    int codigo = 0;
    int orden = 0;
    int clienteCodigo = 0;
    std::string clienteNombre;
    double cantidad = 0;
    double unidades = 0;
    std::string ubicacion;
    std::string password;
    std::string caja;
    int articuloCodigo = 0;
    std::string articuloBarcode;
    std::string articuloNombre;
    std::string articuloCategoria;
    bool daniada = false;
    std::string ubicacionDesde;
    std::string ubicacionHasta;
    std::string descripcion;
    int tipoOperacion = 0;
    bool refrescar = false;
    bool etqImpCli = false;
    bool etqImpArtCodCli = false;
    bool etqImpArtNom = false;
    bool etqImpArtPre = false;
    bool etqImpImportador = false;
    std::string impresora;
    std::string dispositivoAResgistrar;
    bool orderByDescendiente = false;
    std::string orderBy;
    std::string searchBy;
    bool ubicacionUsar = false;
    std::string articulos;
    std::string ver_todos;
    bool listar = false;

  private:
    std::string leerTexto(std::string_view nombre) const;
    int leerEntero(std::string_view nombre) const;
    double leerReal(std::string_view nombre) const;
    bool leerSiNo(std::string_view nombre) const;
    bool leerUno(std::string_view nombre) const;
    std::string leerCookie(std::string_view nombre) const;
    std::string valorCfg(std::string_view clave) const;
    // The whole number of seconds of setting `clave` when it is from 1 to `maximo`; else
    // `porDefecto`.
    int segundosCfg(std::string_view clave, int porDefecto, int maximo) const;

    // Opens the warehouse database (cons1, cons2) and the configuration
    // database (consConfig) named in site.cfg, logging each step. A failed
    // connection is only logged; an alias that does not make a connection
    // name (letters, digits, underscores) throws std::invalid_argument. When
    // site.cfg could not be read, std::runtime_error says which file and why.
    void abrirConexiones();
    // A connection to `parametros.Alias`: a kept one of the process (lent as FPrestamo
    // says), or else a new one named by the alias followed by a random number from 0 to 1999. The
    // log reads the same either way.
    std::unique_ptr<DBConn> conectar(const TDBParameters& parametros);
    // Gives the connections back to the process's kept ones, if any.
    void devolverConexiones() noexcept;

    std::string FDirectorio;
    TConexionesGuardadas* FGuardadas = nullptr;
    TPrestamo FPrestamo = TPrestamo::Comprobado;
    TDBParameters FParametrosDeposito;
    TDBParameters FParametrosConfig;
    const TWebRequest* FRequest = nullptr;
    int FMethod = 0;
    TConfiguracionSitio FCfg;
    bool FCfgCargada = false;
    std::filesystem::path FDirTemp;
    // Why there is no dirTemp; "" when there is one.
    std::string FProblemaDirTemp;
};
