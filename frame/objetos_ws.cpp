/*
 * Holds what one request needs while it is served: the site settings, the request's fields in
 * typed members, and two database connections with their statement objects. Construction loads the
 * settings and settles the temporary folder, inicializar then copies the fields and may open the
 * connections, and destruction hands those back to the process's store if there is one. Settings
 * are read through valorCfg and fields through leerTexto, both giving empty text for what is
 * absent. The page keeps only a pointer to the request, so the request must outlive every later
 * cookie read.
 */
#include "frame/objetos_ws.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <stdexcept>

#include "base/archivo.h"
#include "base/formato_numeros.h"
#include "base/texto.h"
#include "dataaccess/escritura_sqlite.h"

// The order matters: DIRTEMP comes from the settings, and the log needs that folder before its
// first line is written, so the outcome of the load is logged only after setCarpeta.
TPagina::TPagina(std::string directorio, TConexionesGuardadas* guardadas, TPrestamo prestamo)
    : FDirectorio(std::move(directorio)), FGuardadas(guardadas), FPrestamo(prestamo) {
    formatos = setearFormatos();
    FCfgCargada = FCfg.cargar(FDirectorio + "site.cfg");
    FDirTemp = recortar(valorCfg("DIRTEMP"));
    if (FDirTemp.empty()) {
        FDirTemp = carpetaTemporalPrivada(FProblemaDirTemp);
    }
    registro.setCarpeta(FDirTemp);
    if (FCfgCargada) {
        registro.escribirLog("ARCHIVO DE CONFIGURACION CARGADO CORRECTO");
    } else {
        registro.escribirLog("NO SE PUDO CARGAR EL ARCHIVO DE CONFIGURACION");
        // The reason reaches the error log once, with the failure page of the action that
        // needed the settings (abrirConexiones).
        errorActual = armarError(405, TTipoOperacion::Ninguna);
    }
    // Only the fallback to the private folder can fill this text; with DIRTEMP set in the settings
    // it stays empty and nothing is printed.
    if (!FProblemaDirTemp.empty()) {
        std::cerr << FProblemaDirTemp << std::endl;
    }
}

void TPagina::guardarCopia(const std::string& nombre, std::string_view contenido) const {
    if (FDirTemp.empty()) {
        throw std::runtime_error("No se pudo escribir " + nombre + ": " + FProblemaDirTemp);
    }
    guardarArchivo(FDirTemp / nombre, contenido);
}

TPagina::~TPagina() {
    devolverConexiones();
}

// Runs from the destructor and is noexcept, so an exception leaving it would end the process.
// Without a store it returns early, and the connections close with the page's own members.
void TPagina::devolverConexiones() noexcept {
    // The statement objects go first: a connection goes back with none open on it.
    cons1.reset();
    cons2.reset();
    consConfig.reset();
    if (FGuardadas == nullptr) {
        return;
    }
    try {
        // Each connection travels with the parameters abrirConexiones stored for it, the same
        // values conectar gave to prestar. The pointers are null here when the connection step
        // never ran.
        FGuardadas->devolver(std::move(conexionDeposito), FParametrosDeposito);
        FGuardadas->devolver(std::move(conexionConfig), FParametrosConfig);
    } catch (...) {
        // Not kept: the next request opens its own.
    }
}

void TPagina::inicializar(const TWebRequest& request, int method, bool conectarBases) {
    // These two members must be set before the reads below, because leerTexto takes the source of
    // every field from them.
    FRequest = &request;
    FMethod = method;
    codigo = leerEntero("codigo");
    orden = leerEntero("orden");
    tipoOperacion = leerEntero("tipo_operacion");
    clienteCodigo = leerEntero("cliente");
    clienteNombre = leerTexto("clienteNombre");
    cantidad = leerReal("cantidad");
    unidades = leerReal("unidades");
    // The three location fields are put in capitals here, so the actions compare one spelling
    // whatever case the device sent.
    ubicacion = mayusculas(leerTexto("ubicacion"));
    password = leerTexto("password");
    caja = leerTexto("caja");
    articuloCodigo = leerEntero("articuloCodigo");
    // Field and member names differ in places: "articulo" fills articuloBarcode, while the
    // separate field "articulos" fills articulos.
    articuloBarcode = leerTexto("articulo");
    articuloNombre = leerTexto("articuloNombre");
    articuloCategoria = leerTexto("categoria");
    daniada = leerUno("daniada");
    ubicacionDesde = mayusculas(leerTexto("ubicacionDesde"));
    ubicacionHasta = mayusculas(leerTexto("ubicacionHasta"));
    descripcion = leerTexto("descripcion");
    // Any number but zero counts here, unlike the fields read with leerUno: a 2 sets refrescar but
    // would leave daniada false.
    refrescar = leerEntero("refrescar") != 0;
    dispositivoAResgistrar = leerTexto("dispositivo");
    etqImpCli = leerSiNo("veoCli");
    etqImpArtCodCli = leerSiNo("veoCod");
    etqImpArtNom = leerSiNo("veoNom");
    etqImpArtPre = leerSiNo("veoPre");
    etqImpImportador = leerSiNo("veoImp");
    impresora = leerTexto("impresora");
    orderByDescendiente = leerUno("orderByDesc");
    orderBy = leerTexto("orderBy");
    searchBy = leerTexto("searchBy");
    ubicacionUsar = leerSiNo("ubicacionUsar");
    listar = leerSiNo("listar");
    articulos = leerTexto("articulos");
    ver_todos = leerTexto("todos");
    if (conectarBases) {
        abrirConexiones();
    }
}

void TPagina::abrirConexiones() {
    registro.escribirLog("CARGO PARAMETROS DE CONEXION");
    if (!FCfgCargada) {
        // Without settings there is no data source to name.
        throw std::runtime_error(FCfg.problema());
    }
    // One set of parameters serves both connections and only the alias changes between them, so
    // they share credentials, access type and time limits.
    TDBParameters parametros;
    // Credentials come from the site settings; without them the data
    // source's own apply.
    parametros.Username = valorCfg("DBUSUARIO");
    parametros.Password = valorCfg("DBPASSWORD");
    parametros.Tipo = BDFireDac;
    parametros.UniDirectional = false;
    parametros.EsperaConexion = esperaConexion();
    parametros.EsperaSentencia = esperaSentencia();
    // The comparison is exact after trimming: "ado" in small letters keeps BDFireDac.
    if (accesoADatos() == "ADO") {
        registro.escribirLog("ACCESO A DATOS ADO");
        parametros.Tipo = BDAdo;
    }

    parametros.Alias = dbAlias();
    FParametrosDeposito = parametros;
    conexionDeposito = conectar(parametros);
    // A failed warehouse connection leaves cons1 and cons2 null and does not stop the
    // configuration one from being tried, so users of the statements must check isConnected first.
    if (conexionDeposito->IsConnected()) {
        cons1 = std::make_unique<TVelQuery>(*conexionDeposito, true);
        cons2 = std::make_unique<TVelQuery>(*conexionDeposito, true);
        registro.escribirLog("CREO VELQUERY");
    }

    parametros.Alias = dbAliasConfig();
    FParametrosConfig = parametros;
    conexionConfig = conectar(parametros);
    if (conexionConfig->IsConnected()) {
        consConfig = std::make_unique<TVelQuery>(*conexionConfig, true);
        registro.escribirLog("CREO VELQUERY");
    }
}

std::unique_ptr<DBConn> TPagina::conectar(const TDBParameters& parametros) {
    registro.escribirLog("CONECTANDO CON ALIAS " + parametros.Alias);
    if (FGuardadas != nullptr) {
        // The store's count of discarded connections is taken before borrowing and compared after
        // a loan that gave nothing. Going from 3 to 4 adds one reconnection; staying at 3 means
        // there was simply none to lend, which adds nothing.
        const std::size_t descartadas = FGuardadas->descartadas();
        if (auto guardada = FGuardadas->prestar(parametros, FPrestamo)) {
            registro.escribirLog("CONECTADO");
            guardada->ComenzarTramo();
            return guardada;
        }
        // The kept one no longer answered: the one opened below replaces it.
        medidas.reconexiones += FGuardadas->descartadas() != descartadas ? 1 : 0;
    }
    auto conexion = std::make_unique<DBConn>();
    // A name of its own for each connection of each process.
    std::mt19937 generador(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
    // Both bounds are included, so alias "BASE" may give "BASE0" up to "BASE1999". The seed mixes
    // the clock with the process number so that processes starting together draw different
    // sequences.
    std::uniform_int_distribution<int> numero(0, 1999);
    conexion->Connect(parametros, parametros.Alias + std::to_string(numero(generador)));
    if (conexion->IsConnected()) {
        // A write problem is only reported: the connection is still handed over, since reading
        // works.
        registro.escribirLog("CONECTADO");
        // A database that reads but cannot be written fails every save: say what is missing.
        if (const std::string problema = problemaDeEscrituraSqlite(*conexion); !problema.empty()) {
            registro.escribirLog(problema);
            std::cerr << problema << std::endl;
        }
        conexion->ComenzarTramo();
        return conexion;
    }
    registro.escribirLog("NO CONECTADO");
    // The driver's reason goes to the web server's error log, not to the answer.
    std::cerr << "No se pudo conectar con " << parametros.Alias << ": " << conexion->ultimoError()
              << std::endl;
    // Returns the unopened object rather than null, which lets abrirConexiones ask IsConnected
    // without a null check.
    return conexion;
}

bool TPagina::isConnected() const {
    try {
        return conexionDeposito != nullptr && conexionDeposito->IsConnected();
    } catch (...) {
        return false;
    }
}

// A possible write on either connection decides at once: if the warehouse session dropped but the
// configuration connection may have stored something, the answer is false, since serving the
// request again could store it twice. With no connections it is also false.
bool TPagina::caidaSinEscribir() const {
    bool cayo = false;
    for (const DBConn* conexion : {conexionDeposito.get(), conexionConfig.get()}) {
        if (conexion == nullptr) {
            continue;
        }
        if (conexion->PuedeHaberEscrito()) {
            return false;
        }
        cayo = cayo || conexion->CaidaSinEscribir();
    }
    return cayo;
}

bool TPagina::isConnectedConfig() const {
    try {
        // A failure while asking counts as not connected.
        return conexionConfig != nullptr && conexionConfig->IsConnected();
    } catch (...) {
        return false;
    }
}
std::string TPagina::valorCfg(std::string_view clave) const {
    // An absent key and a key with an empty value look the same to every caller.
    return FCfg.valor(clave).value_or("");
}

std::string TPagina::dbAlias() const {
    return valorCfg("DBALIASDEPOSITO");
}

std::string TPagina::accesoADatos() const {
    return std::string(recortar(valorCfg("DBACCESOADATOS")));
}

std::string TPagina::dbAliasConfig() const {
    return valorCfg("DBALIAS");
}

std::string TPagina::dirWs() const {
    std::string valor = valorCfg("DIRWS");
    // An absent or empty setting therefore gives a lone backslash, not empty text.
    if (valor.empty() || valor.back() != '\\') {
        valor += '\\';
    }
    return valor;
}

bool TPagina::cargarPacking() const {
    const std::string valor = valorCfg("CARGARPACKING");
    return !valor.empty() && (valor[0] == 'S' || valor[0] == 's');
}

int TPagina::segundosCfg(std::string_view clave, int porDefecto, int maximo) const {
    // The number reader of the text, not the member that reads a request field.
    const std::optional<long long> segundos = ::leerEntero(recortar(valorCfg(clave)));
    // A value out of range is replaced by the default, not moved to the nearest limit: with 10 and
    // 600, both "0" and "601" give 10, while "600" is kept. The range is checked before the cast,
    // so narrowing to int cannot lose digits.
    return segundos && *segundos >= 1 && *segundos <= maximo ? static_cast<int>(*segundos)
                                                             : porDefecto;
}

int TPagina::esperaBloqueo() const {
    return segundosCfg("ESPERABLOQUEO", 10, 600);
}

int TPagina::esperaConexion() const {
    return segundosCfg("ESPERACONEXION", 10, 600);
}

int TPagina::esperaSentencia() const {
    return segundosCfg("ESPERASENTENCIA", 30, 3600);
}

int TPagina::diasClaves() const {
    return diasClavesDe(valorCfg("DIASCLAVES"));
}

int TPagina::diasDiario() const {
    return diasDiarioDe(valorCfg("DIASDIARIO"));
}

std::string TPagina::dispositivo() const {
    return leerCookie("dispositivo");
}

std::string TPagina::connStr() const {
    return leerCookie("ConnStr");
}

// All the typed field readers end here. Before inicializar, or with a method other than the two
// known ones, every field reads as empty rather than failing.
std::string TPagina::leerTexto(std::string_view nombre) const {
    if (FRequest == nullptr) {
        return {};
    }
    switch (FMethod) {
        case kCamposQuery:
            return std::string(recortar(FRequest->queryFields().valor(nombre)));
        case kCamposCuerpo:
            return std::string(recortar(FRequest->contentFields().valor(nombre)));
        default:
            return {};
    }
}

int TPagina::leerEntero(std::string_view nombre) const {
    return leerEnteroTexto(leerTexto(nombre));
}

double TPagina::leerReal(std::string_view nombre) const {
    return leerRealTexto(leerTexto(nombre));
}

bool TPagina::leerSiNo(std::string_view nombre) const {
    const std::string valor = leerTexto(nombre);
    // Only the first letter counts, so "S", "si" and "Si" are all yes; empty text is no.
    return !valor.empty() && (valor[0] == 'S' || valor[0] == 's');
}

bool TPagina::leerUno(std::string_view nombre) const {
    return leerEntero(nombre) == 1;
}

// Does not look at FMethod, so cookies are available even when the request's fields are not read.
std::string TPagina::leerCookie(std::string_view nombre) const {
    if (FRequest == nullptr) {
        return {};
    }
    return std::string(recortar(FRequest->cookieFields().valor(nombre)));
}
