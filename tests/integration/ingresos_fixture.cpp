// The fixture shared by the receiving program's integration tests.

#include "ingresos_fixture.h"

#include "base/formato_numeros.h"

namespace fs = std::filesystem;

namespace {

std::string texto(const std::string& valor) {
    return literalSql(valor);
}

// The values of one row, joined by commas.
template <typename... T>
std::string valores(const T&... valor) {
    std::string salida;
    const auto agregar = [&](const auto& v) {
        if (!salida.empty()) {
            salida += ',';
        }
        if constexpr (std::is_convertible_v<decltype(v), std::string>) {
            salida += texto(v);
        } else if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>) {
            salida += formatoGeneral(v);
        } else {
            salida += std::to_string(v);
        }
    };
    (agregar(valor), ...);
    return salida;
}

std::string insertar(const std::string& tabla, const std::string& columnas,
                     const std::string& fila) {
    return "INSERT INTO " + tabla + " (" + columnas + ") VALUES (" + fila + ");\n";
}

}  // namespace

namespace filas_ingreso {

std::string cliente(int codigo, const std::string& nombre) {
    return insertar("PXD00004", "cod,nombre", valores(codigo, nombre));
}

std::string dispositivo(int codigo, const std::string& nombre) {
    return insertar("ZQM00001", "codigo,nombre", valores(codigo, nombre));
}

std::string articulo(int codigo, const std::string& codCli, const std::string& nombre,
                     const std::string& barcode, const std::string& cliente) {
    return insertar("BELKO061", "codigo,codartclia,nombrea,barcode,cliente",
                    valores(codigo, codCli, nombre, barcode, cliente));
}

std::string documento(int codigo, const std::string& cliente, const std::string& referencia) {
    return insertar("BELKO063A", "codigo,cliente,documento,fecha,observacion",
                    valores(codigo, cliente, referencia, 20240601, std::string("")));
}

std::string asignar(int documento, int dispositivo, int tipoOperativa) {
    return insertar("ZQM00009", "codigo,dispositivo,tipo_operativa",
                    valores(documento, dispositivo, tipoOperativa));
}

std::string cabezal(int documento, int estado) {
    return insertar("ZQM00002", "codigo,estado", valores(documento, estado));
}

std::string packing(int documento, int articulo, int prioridad, double cantidad) {
    return insertar("ZQM00004", "codigo,articulo,prioridad,cantidad",
                    valores(documento, articulo, prioridad, cantidad));
}

std::string linea(int documento, int orden, int estado, int articulo, const std::string& caja,
                  double cantidad, const std::string& dispositivo, int categoria) {
    return insertar("ZQM00003",
                    "codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicado,"
                    "ubicacion,categoria,daniada",
                    valores(documento, orden, estado, articulo, caja, cantidad, cantidad,
                            dispositivo, 0, std::string(""), categoria, 0));
}

std::string categoria(int codigo, const std::string& nombre, const std::string& barcode) {
    return insertar("ZQM00016", "codigo,nombre,barcode", valores(codigo, nombre, barcode));
}

std::string ubicacion(int codigo, const std::string& barcode) {
    return insertar("ZQM00015", "codigo,barcode,descripcion",
                    valores(codigo, barcode, std::string("prueba")));
}

std::string limite(const std::string& cliente, int cantidad) {
    return "CREATE TABLE IF NOT EXISTS ZQM00041 (cliente varchar(200), cantidading integer, "
           "cantidadres integer, cantidadsal integer);\n" +
           insertar("ZQM00041", "cliente,cantidading,cantidadres,cantidadsal",
                    valores(cliente, cantidad, 0, 0));
}

}  // namespace filas_ingreso

void IngresosTest::SetUp() {
    SALTAR_SIN_SERVIDOR(GetParam());
    base_ = std::make_unique<TBaseDemo>(GetParam());
    sql(filas_ingreso::cliente(9, "Cliente Prueba") + filas_ingreso::dispositivo(9, "PDA9") +
        filasDePrueba());
    programa_ = std::make_unique<TCarpetaPrograma>("ingresos");
    fs::create_directory(dirTemp());
    siteCfg();
}

void IngresosTest::TearDown() {
    programa_.reset();
    base_.reset();
}

void IngresosTest::siteCfg(const std::string& extra, const std::string& alias) {
    const std::string dsn = alias.empty() ? base_->dsn() : alias;
    programa_->escribirSiteCfg("DBALIASDEPOSITO=" + dsn + "\r\nDBALIAS=" + base_->dsn() +
                               "\r\nDIRTEMP=" + dirTemp().string() + "\r\n" + extra);
}

TRespuestaCgi IngresosTest::pedir(const std::string& ruta, const std::string& cuerpo,
                                  const std::string& dispositivo) {
    auto entorno = TBaseDemo::entornoOdbc();
    entorno["PATH_INFO"] = ruta;
    entorno["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
    entorno["REQUEST_METHOD"] = "POST";
    if (!dispositivo.empty()) {
        entorno["HTTP_COOKIE"] = "dispositivo=" + dispositivo;
    }
    return ejecutarCgi(programa_->programa(), entorno, cuerpo);
}

TRespuestaCgi IngresosTest::consultar(const std::string& ruta, const std::string& query,
                                      const std::string& dispositivo) {
    auto entorno = TBaseDemo::entornoOdbc();
    entorno["PATH_INFO"] = ruta;
    entorno["REQUEST_METHOD"] = "GET";
    entorno["QUERY_STRING"] = query;
    if (!dispositivo.empty()) {
        entorno["HTTP_COOKIE"] = "dispositivo=" + dispositivo;
    }
    return ejecutarCgi(programa_->programa(), entorno);
}

std::vector<std::string> IngresosTest::filas(const std::string& consulta) {
    return base_->filas(consulta);
}

std::string IngresosTest::valor(const std::string& consulta) {
    return base_->valor(consulta);
}

void IngresosTest::hacerFallar(const std::string& tabla, const std::string& evento,
                               const std::string& condicion) {
    base_->hacerFallar(tabla, evento, condicion);
}

std::string erroresIngreso(int codigo, const std::string& detalle, const std::string& redireccionar,
                           bool conComa) {
    const bool detener = codigo != 0;
    return std::string(conComa ? "," : "") + "\"codigo\": " + std::to_string(codigo) +
           "\r\n,\"detalle\": \"" + detalle +
           "\"\r\n,\"detener\": " + (detener ? "true" : "false") + "\r\n,\"redireccionar\": \"" +
           redireccionar + "\"\r\n";
}

std::string sinErrorIngreso(bool conComa) {
    return erroresIngreso(0, "", "", conComa);
}
