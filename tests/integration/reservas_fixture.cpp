// The fixture shared by the picking program's integration tests.

#include "reservas_fixture.h"

#include <ctime>

#include "base/formato_numeros.h"

namespace fs = std::filesystem;

namespace {

std::string q(const std::string& texto) {
    return literalSql(texto);
}

std::string n(double valor) {
    return formatoGeneral(valor);
}

std::string e(int valor) {
    return std::to_string(valor);
}

}  // namespace

namespace datos {

std::string cliente(int codigo, const std::string& nombre) {
    return "INSERT INTO PXD00004 (cod,nombre) VALUES (" + e(codigo) + "," + q(nombre) + ");\n";
}

std::string dispositivo(int codigo, const std::string& nombre) {
    return "INSERT INTO ZQM00001 (codigo,nombre) VALUES (" + e(codigo) + "," + q(nombre) + ");\n";
}

std::string articulo(int codigo, const std::string& codCli, const std::string& nombre,
                     const std::string& barcode, const std::string& cliente) {
    return "INSERT INTO BELKO061 (codigo,codartclia,nombrea,barcode,cliente) VALUES (" + e(codigo) +
           "," + q(codCli) + "," + q(nombre) + "," + q(barcode) + "," + q(cliente) + ");\n";
}

std::string documento(int codigo, const std::string& refcli, int cliente, int tipo,
                      int confirmada) {
    return "INSERT INTO BELKO085 (codigo,refcli,cliente,tipo,confirmada,fecha) VALUES (" +
           e(codigo) + "," + q(refcli) + "," + e(cliente) + "," + e(tipo) + "," + e(confirmada) +
           ",20240601);\n";
}

std::string linea(int reserva, int orden, int articulo, double cantidad, int salida, int movimiento,
                  int ano) {
    return "INSERT INTO BELKO064A (desglose,orden,articulo,cantidad) VALUES (" + e(reserva) + "," +
           e(orden) + "," + e(articulo) + "," + n(cantidad) + ");\n" +
           "INSERT INTO BELKO075 (id_salida,salida,desglose,orden,cantidad,movimiento,ano) VALUES "
           "(" +
           e(reserva) + "," + e(salida) + "," + e(reserva) + "," + e(orden) + "," + n(cantidad) +
           "," + e(movimiento) + "," + e(ano) + ");\n";
}

std::string asignar(int documento, int dispositivo, int tipoOperativa) {
    return "INSERT INTO ZQM00009 (codigo,dispositivo,tipo_operativa) VALUES (" + e(documento) +
           "," + e(dispositivo) + "," + e(tipoOperativa) + ");\n";
}

std::string estado(int reserva, int estado) {
    return "INSERT INTO ZQM00005 (codigo,fecha,estado) VALUES (" + e(reserva) + ",20240601," +
           e(estado) + ");\n";
}

std::string etiqueta(int reserva, const std::string& destinatario, const std::string& dir1,
                     const std::string& dir2) {
    return "INSERT INTO ZQM00007 (codigo,destinatario,dir_entrega1,dir_entrega2) VALUES (" +
           e(reserva) + "," + q(destinatario) + "," + q(dir1) + "," + q(dir2) + ");\n";
}

std::string stock(int codigo, int articulo, const std::string& ubicacion, double cantidad,
                  int tipo) {
    return "INSERT INTO ZQM00014 "
           "(codigo,tipo,articulo,descripcion,cantidad,ubicacion,fecha,tipo_oper,codigo_oper,"
           "dispositivo) VALUES (" +
           e(codigo) + "," + e(tipo) + "," + e(articulo) + ",'prueba'," + n(cantidad) + "," +
           q(ubicacion) + ",20240601,1,0,'PDA1');\n";
}

std::string pickeo(int reserva, int orden, int estado, int articulo, const std::string& caja,
                   double cantidad, const std::string& dispositivo, const std::string& ubicacion) {
    return "INSERT INTO ZQM00006 "
           "(codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicacion) VALUES (" +
           e(reserva) + "," + e(orden) + "," + e(estado) + "," + e(articulo) + "," + q(caja) + "," +
           n(cantidad) + ",1," + q(dispositivo) + "," + q(ubicacion) + ");\n";
}

std::string categoria(int articulo, int categoria) {
    return "INSERT INTO ZQM00012 (codigo,categoria) VALUES (" + e(articulo) + "," + e(categoria) +
           ");\n";
}

std::string limiteCliente(const std::string& cliente, int limite) {
    return "CREATE TABLE ZQM00041 (cliente varchar(200), cantidading integer, cantidadres "
           "integer, cantidadsal integer);\n"
           "INSERT INTO ZQM00041 (cliente,cantidading,cantidadres,cantidadsal) VALUES (" +
           q(cliente) + ",0," + e(limite) + ",0);\n";
}

}  // namespace datos

void ReservasTest::SetUp() {
    SALTAR_SIN_SERVIDOR(GetParam());
    base_ = std::make_unique<TBaseDemo>(GetParam());
    sql(datos::cliente(9, "Cliente Prueba") + datos::dispositivo(9, "PDA9"));
    programa_ = std::make_unique<TCarpetaPrograma>("reservas");
    fs::create_directory(dirTemp());
    programa_->escribirSiteCfg("DBALIASDEPOSITO=" + base_->dsn() + "\r\nDBALIAS=" + base_->dsn() +
                               "\r\nDIRTEMP=" + dirTemp().string() + "\r\n");
}

void ReservasTest::TearDown() {
    programa_.reset();
    base_.reset();
}

TRespuestaCgi ReservasTest::pedir(const std::string& ruta, const std::string& cuerpo,
                                  const std::string& dispositivo, const std::string& query) {
    auto entorno = TBaseDemo::entornoOdbc();
    entorno["PATH_INFO"] = ruta;
    entorno["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
    entorno["REQUEST_METHOD"] = "POST";
    entorno["QUERY_STRING"] = query;
    if (!dispositivo.empty()) {
        entorno["HTTP_COOKIE"] = "dispositivo=" + dispositivo;
    }
    return ejecutarCgi(programa_->programa(), entorno, cuerpo);
}

std::vector<std::string> ReservasTest::filas(const std::string& consulta) {
    return base_->filas(consulta);
}

std::string ReservasTest::valor(const std::string& consulta) {
    return base_->valor(consulta);
}

void ReservasTest::hacerFallar(const std::string& tabla, const std::string& evento,
                               const std::string& condicion) {
    base_->hacerFallar(tabla, evento, condicion);
}

std::string erroresJson(int codigo, const std::string& detalle, bool detener,
                        const std::string& redireccionar) {
    return ",\"codigo\": " + std::to_string(codigo) + "\r\n,\"detalle\": \"" + detalle +
           "\"\r\n,\"detener\": " + (detener ? "true" : "false") + "\r\n,\"redireccionar\": \"" +
           redireccionar + "\"\r\n";
}

std::string sinError() {
    return erroresJson(0, "", false, "");
}

std::string hoy() {
    const std::time_t ahora = std::time(nullptr);
    std::tm t{};
    localtime_r(&ahora, &t);
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y%m%d", &t);
    return texto;
}
