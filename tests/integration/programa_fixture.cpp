// The fixture shared by the programs' integration tests.

#include "programa_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <utility>

namespace fs = std::filesystem;

namespace filas_comunes {

// Table, column list and row are pasted in as given, so quoting is left to `valores`, which turns
// texts into SQL literals. The closing ";\n" lets callers join several results with + into one
// script for `sql`.
std::string insertar(const std::string& tabla, const std::string& columnas,
                     const std::string& fila) {
    return "INSERT INTO " + tabla + " (" + columnas + ") VALUES (" + fila + ");\n";
}

std::string cliente(int codigo, const std::string& nombre) {
    return insertar("PXD00004", "cod,nombre", valores(codigo, nombre));
}

std::string dispositivo(int codigo, const std::string& nombre) {
    return insertar("ZQM00001", "codigo,nombre", valores(codigo, nombre));
}

// The order of the arguments to `valores` must follow the column list. The client is stored by its
// name, not its code, and the default name is that of the row SetUp adds.
std::string articulo(int codigo, const std::string& codCli, const std::string& nombre,
                     const std::string& barcode, const std::string& cliente) {
    return insertar("BELKO061", "codigo,codartclia,nombrea,barcode,cliente",
                    valores(codigo, codCli, nombre, barcode, cliente));
}

std::string asignar(int documento, int dispositivo, int tipoOperativa) {
    return insertar("ZQM00009", "codigo,dispositivo,tipo_operativa",
                    valores(documento, dispositivo, tipoOperativa));
}

// IF NOT EXISTS lets one script hold this text for several clients: the first makes the table, the
// later ones only add their row.
std::string limitesCliente(const std::string& cliente, TLimites limites) {
    return "CREATE TABLE IF NOT EXISTS ZQM00041 (cliente varchar(200), cantidading integer, "
           "cantidadres integer, cantidadsal integer);\n" +
           insertar("ZQM00041", "cliente,cantidading,cantidadres,cantidadsal",
                    valores(cliente, limites.ingresos, limites.reservas, limites.salidas));
}

}  // namespace filas_comunes

// Only keeps the names. The database and the program copy wait for SetUp, where the virtual
// `filasDePrueba` reaches the derived class; called from here it would run the base version.
ProgramaTest::ProgramaTest(std::string programa, std::string dispositivo)
    : nombrePrograma_(std::move(programa)), dispositivo_(std::move(dispositivo)) {}

void ProgramaTest::SetUp() {
    // When the test is skipped here, `base_` and `programa_` stay null, so a derived SetUp must
    // check IsSkipped() before it calls `sql` or `siteCfg`.
    SALTAR_SIN_SERVIDOR(GetParam());
    base_ = std::make_unique<TBaseDemo>(GetParam());
    // The shared client and device go first, so that the rows of `filasDePrueba` can refer to
    // them.
    sql(filas_comunes::cliente(9, "Cliente Prueba") + filas_comunes::dispositivo(9, "PDA9") +
        filasDePrueba());
    programa_ = std::make_unique<TCarpetaPrograma>(nombrePrograma_);
    // create_directory makes a single level, so the program's folder must exist by now. `siteCfg`
    // comes last because it reads both `base_` and `programa_`.
    fs::create_directory(dirTemp());
    siteCfg();
}

// The program copy goes before the database it uses, the reverse of SetUp. Resetting a null
// pointer does nothing, so a skipped test can pass through here too.
void ProgramaTest::TearDown() {
    programa_.reset();
    base_.reset();
}

// `alias` changes DBALIASDEPOSITO alone; DBALIAS stays on the test's database. `extra` is appended
// as it comes, so each of its lines needs its own "\r\n".
void ProgramaTest::siteCfg(const std::string& extra, const std::string& alias) {
    const std::string deposito = alias.empty() ? base_->dsn() : alias;
    programa_->escribirSiteCfg("DBALIASDEPOSITO=" + deposito + "\r\nDBALIAS=" + base_->dsn() +
                               "\r\nDIRTEMP=" + dirTemp().string() + "\r\n" + extra);
}

TRespuestaCgi ProgramaTest::pedir(const std::string& ruta, const std::string& cuerpo,
                                  const std::optional<std::string>& dispositivo,
                                  const std::string& query) {
    // The method is left at its default, POST. value_or replaces only nullopt: an empty device
    // stays empty and `variablesDePeticion` then adds no cookie for it.
    return pedirPrograma(*programa_,
                         {.ruta = ruta,
                          .cuerpo = cuerpo,
                          .query = query,
                          .dispositivo = dispositivo.value_or(dispositivo_)},
                         entornoOdbc_, modo_);
}

// Chooses the environment as `pedirPrograma` does, so that a test using the responder directly
// does not cause it to be replaced between requests.
TRespondedorFastCgi& ProgramaTest::respondedor() {
    return programa_->respondedor(entornoOdbc_.empty() ? TBaseDemo::entornoOdbc() : entornoOdbc_);
}

TRespuestaCgi ProgramaTest::consultar(const std::string& ruta, const std::string& query,
                                      const std::optional<std::string>& dispositivo) {
    return pedirPrograma(*programa_,
                         {.metodo = "GET",
                          .ruta = ruta,
                          .query = query,
                          .dispositivo = dispositivo.value_or(dispositivo_)},
                         entornoOdbc_, modo_);
}

std::map<std::string, std::string> variablesDePeticion(const TCarpetaPrograma& programa,
                                                       const TPeticion& peticion) {
    std::map<std::string, std::string> variables = {
        {"GATEWAY_INTERFACE", "CGI/1.1"},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"SERVER_SOFTWARE", "pruebas"},
        {"SERVER_NAME", "127.0.0.1"},
        {"SERVER_PORT", "80"},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"SCRIPT_NAME", "/" + programa.programa().filename().string()},
        {"REQUEST_METHOD", peticion.metodo},
        {"PATH_INFO", peticion.ruta},
        {"QUERY_STRING", peticion.query},
    };
    if (peticion.metodo == "POST") {
        variables["CONTENT_TYPE"] = peticion.tipoContenido.empty()
                                        ? "application/x-www-form-urlencoded"
                                        : peticion.tipoContenido;
    }
    // insert keeps the names already present, so `otras` can add HTTP_ORIGIN but cannot change
    // REQUEST_METHOD. The length and cookie below are assigned instead, and win over the same
    // names in `otras`.
    variables.insert(peticion.otras.begin(), peticion.otras.end());
    // Tests whether a length was given, not its value: a declared 0 is sent as "0".
    if (peticion.largoDeclarado) {
        variables["CONTENT_LENGTH"] = std::to_string(*peticion.largoDeclarado);
    }
    if (!peticion.cookies.empty()) {
        variables["HTTP_COOKIE"] = peticion.cookies;
    } else if (!peticion.dispositivo.empty()) {
        variables["HTTP_COOKIE"] = "dispositivo=" + peticion.dispositivo;
    }
    return variables;
}

namespace {

// An empty `buscado` must return early, since find would match it at every position and the loop
// would not end.
void reemplazarTodo(std::string& texto, const std::string& buscado, const std::string& nuevo) {
    if (buscado.empty()) {
        return;
    }
    // The search resumes after the inserted text, so a `nuevo` that contains `buscado` is not
    // replaced again: "a" by "aa" turns "aba" into "aabaa".
    for (std::size_t pos = texto.find(buscado); pos != std::string::npos;
         pos = texto.find(buscado, pos + nuevo.size())) {
        texto.replace(pos, buscado.size(), nuevo);
    }
}

// Writes the answer for the comparison of the two modes (see pedirPrograma).
void guardarRespuesta(TModoPrograma modo, const TCarpetaPrograma& programa,
                      const TRespuestaCgi& respuesta) {
    const char* carpeta = std::getenv("DEPOSITO_RESPUESTAS");
    const ::testing::TestInfo* prueba = ::testing::UnitTest::GetInstance()->current_test_info();
    if (carpeta == nullptr || *carpeta == '\0' || prueba == nullptr) {
        return;
    }
    // Names of parameterized tests contain "/", so this can span several folder levels, which is
    // why create_directories is used below.
    const std::string nombre = std::string(prueba->test_suite_name()) + "." + prueba->name();
    const fs::path destino =
        fs::path(carpeta) / (modo == TModoPrograma::FastCgi ? "fastcgi" : "cgi") / nombre;
    // Requests counted per test, so that a process running several tests numbers each apart.
    static std::map<std::string, int> enviadas;
    // A new entry starts at 0, so the first request is number 1. Only that one clears what an
    // earlier run left; clearing later would delete this test's own answers.
    const int numero = ++enviadas[nombre];
    if (numero == 1) {
        fs::remove_all(destino);
        fs::create_directories(destino);
    }
    // Works on a copy, so the test still sees the real answer. The closing "_" of the process id
    // pattern keeps id 43 from matching inside "demo_4321_".
    std::string texto = horasDelLogEnBlanco(respuesta.crudo);
    reemplazarTodo(texto, programa.carpeta().string(), "<carpeta>");
    reemplazarTodo(texto, entornoOdbcPrueba().carpeta.string(), "<odbc>");
    reemplazarTodo(texto, "demo_" + std::to_string(::getpid()) + "_", "demo_<pid>_");
    // The connection layer names each connection after its alias and a random number, which the
    // status-500 page of a name it refuses shows.
    static const std::regex kNombreConexion("(invalid connection name &quot;[^&]*?)[0-9]+&quot;");
    // The lazy `*?` leaves all the final digits to [0-9]+: a name ending in "abc123" becomes
    // "abc<n>", where a greedy match would leave "abc12<n>".
    texto = std::regex_replace(texto, kNombreConexion, "$1<n>&quot;");
    // The health check answers the time it took.
    static const std::regex kDemora("\"milisegundos\": [0-9.]+");
    texto = std::regex_replace(texto, kDemora, "\"milisegundos\": <n>");
    std::ofstream(destino / std::to_string(numero), std::ios::binary) << texto;
}

}  // namespace

// The comparison is exact: "FastCGI" or an unset variable gives Cgi. The null test must come
// first, as a std::string cannot be built from a null pointer.
TModoPrograma modoDeLaCorrida() {
    const char* modo = std::getenv("DEPOSITO_MODO_PROGRAMAS");
    return modo != nullptr && std::string(modo) == "fastcgi" ? TModoPrograma::FastCgi
                                                             : TModoPrograma::Cgi;
}

TRespuestaCgi pedirPrograma(TCarpetaPrograma& programa, const TPeticion& peticion,
                            const std::map<std::string, std::string>& entornoOdbc,
                            TModoPrograma modo) {
    const auto proceso = entornoOdbc.empty() ? TBaseDemo::entornoOdbc() : entornoOdbc;
    const auto variables = variablesDePeticion(programa, peticion);
    TRespuestaCgi respuesta;
    if (modo == TModoPrograma::FastCgi) {
        respuesta = programa.respondedor(proceso).pedir(variables, peticion.cuerpo);
    } else {
        auto entorno = proceso;
        // A CGI process gets everything in one environment. insert does not overwrite, so a name
        // set in the ODBC environment wins over the request's.
        entorno.insert(variables.begin(), variables.end());
        respuesta = ejecutarCgi(programa.programa(), entorno, peticion.cuerpo);
    }
    guardarRespuesta(modo, programa, respuesta);
    return respuesta;
}

// Returns members without braces, to be placed inside an object. The texts are not escaped here,
// so callers pass them as they appear in the JSON. For example, code 4 with detail "x" starts
// `,"codigo": 4` and has "detener" true; code 0 gives false.
std::string erroresJson(int codigo, const std::string& detalle, const std::string& redireccionar,
                        bool conComa) {
    const bool detener = codigo != 0;
    return std::string(conComa ? "," : "") + "\"codigo\": " + std::to_string(codigo) +
           "\r\n,\"detalle\": \"" + detalle +
           "\"\r\n,\"detener\": " + (detener ? "true" : "false") + "\r\n,\"redireccionar\": \"" +
           redireccionar + "\"\r\n";
}

std::string sinError(bool conComa) {
    return erroresJson(0, "", "", conComa);
}

// Month and day are padded with zeros, so 5 March 2024 gives "20240305"; the buffer has room for
// the eight digits and the final null.
std::string hoy() {
    const std::time_t ahora = std::time(nullptr);
    std::tm t{};
    localtime_r(&ahora, &t);
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y%m%d", &t);
    return texto;
}
