#include <string>
#include <string_view>
#include <vector>

#include "base/codificacion.h"
#include "base/formato_numeros.h"
#include "base/texto.h"
#include "frame/accion.h"
#include "records/zq_cabezal.h"
#include "records/zq_contadores.h"
#include "records/zq_dispositivos.h"
#include "records/zq_ubicaciones.h"
#include "reservas/lineas_reserva.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

namespace {

// The longest column name an `orderBy` may give.
constexpr std::size_t kLargoMaximoColumna = 64;

// The articles of the reservation with their packing (statement 1), ordered
// by a column of the article table when `orderBy` names one.
void abrirArticulos(TVelQuery& q, int codigo, const std::string& orderBy, bool descendiente) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT ld.articulo,a.codartcliA, a.NombreA, SUM(lr.cantidad) as packing");
    q.SQL.Add("FROM BELKO085 r,BELKO075 lr,BELKO064A ld,BELKO061 a");
    q.SQL.Add("WHERE r.codigo = lr.id_salida");
    q.SQL.Add("AND r.codigo = " + std::to_string(codigo));
    q.SQL.Add("AND lr.salida = 0");
    q.SQL.Add("AND lr.desglose = ld.desglose");
    q.SQL.Add("AND lr.orden = ld.orden");
    q.SQL.Add("AND ld.articulo = a.codigo");
    q.SQL.Add("GROUP BY ld.articulo, a.codartcliA, a.NombreA");
    // Only a plain identifier reaches the statement; anything else is ignored.
    if (!orderBy.empty() && orderBy != "orden" && orderBy != "ubicacion" &&
        esIdentificador(orderBy, kLargoMaximoColumna)) {
        // Within a group the article's columns hold one value; ordering by their MIN is what
        // every engine accepts beside GROUP BY. Ties go by article code.
        q.SQL.Add("ORDER BY MIN(a." + orderBy + ")");
        if (descendiente) {
            q.SQL.Add("desc");
        }
        q.SQL.Add(", ld.articulo");
    }
    q.SetActive(true);
}

// What the load answers besides the entries.
struct TResultadoCarga {
    int estado = 0;
    int ultimaOperacion = 0;
    double totalEnCaja = 0;
};

// Reads the reservation (header state, articles and packing, picks,
// categories, locations) and appends its entries, ordered and limited as the
// request asks; also reads the device's last operation. Failures of the
// header read and of the article, pick and location statements are let
// through; the categories are optional.
TResultadoCarga cargarLineas(TPagina& p, TLineas& lineas) {
    TResultadoCarga r;
    TVelQuery& q1 = *p.cons1;
    TVelQuery& q2 = *p.cons2;
    const int codigo = p.codigo;

    r.estado = getCabezalEstado(p, codigo, TTipoOperacion::Reserva, true);
    p.registro.escribirLog("CARGO ESTADO DEL CABEZAL " + std::to_string(r.estado));
    const bool pickeo = r.estado == kEstadoPickeo;
    TCargaLineasReserva carga;

    abrirArticulos(q1, codigo, p.orderBy, p.orderByDescendiente);
    p.registro.escribirLog("QUERY EJECUTADA 1. CARGO LOS ARTICULOS...");
    std::vector<int> articulos;
    while (!q1.Eof()) {
        articulos.push_back(q1.Fields(0).AsInteger());
        q1.Next();
    }
    carga.reservar(articulos.size());
    // An empty IN list is refused by most engines: without articles the
    // statements that take the list are skipped.
    const bool hayArticulos = !articulos.empty();
    const std::string lista = unirConComas(articulos);
    int ultimoArticulo = 0;  // the article code read last by statements 2, 3 and 5

    if (hayArticulos) {
        nuevaSentencia(q2);
        q2.SQL.Add("SELECT articulo,sum(cantidad) as cantidad");
        q2.SQL.Add("FROM ZQM00006");
        q2.SQL.Add("WHERE codigo = " + std::to_string(codigo));
        q2.SQL.Add("AND estado = " + std::to_string(r.estado));
        q2.SQL.Add("AND articulo in (" + lista + ")");
        q2.SQL.Add("group by articulo");
        q2.SetActive(true);
        p.registro.escribirLog("QUERY EJECUTADA 2. CARGO LAS CANTIDADES PIQUEADAS...");
        while (!q2.Eof()) {
            ultimoArticulo = q2.Fields(0).AsInteger();
            carga.agregarPickeado(ultimoArticulo, q2.Fields(1).AsFloat());
            q2.Next();
        }
    }

    if (pickeo && hayArticulos) {
        try {
            nuevaSentencia(q2);
            q2.SQL.Add("SELECT ac.codigo,c.nombre");
            q2.SQL.Add("FROM ZQM00016 c,ZQM00012 ac");
            q2.SQL.Add("WHERE c.codigo = ac.categoria");
            q2.SQL.Add("AND ac.codigo in (" + lista + ")");
            q2.SetActive(true);
            p.registro.escribirLog("QUERY EJECUTADA 3. CARGO CATEGORIAS DE LOS ARTICULOS...");
            while (!q2.Eof()) {
                ultimoArticulo = q2.Fields(0).AsInteger();
                carga.agregarCategoria(ultimoArticulo, q2.Fields(1).AsString());
                q2.Next();
            }
        } catch (const std::exception&) {
            // Categories are optional: those read so far stay.
        }
    }

    abrirArticulos(q1, codigo, p.orderBy, p.orderByDescendiente);
    p.registro.escribirLog("QUERY EJECUTADA 4. CARGO LAS LINEAS DE LA RESERVA...");
    r.totalEnCaja = 0;
    bool primeraFila = true;
    bool primeraEntrada = true;
    while (!q1.Eof()) {
        const int articulo = q1.Fields(0).AsInteger();
        std::string codCli = q1.Fields(1).AsString();
        std::string descripcion = q1.Fields(2).AsString();
        const double packing = q1.Fields(3).AsFloat();
        if (primeraFila) {
            p.registro.escribirLog("CARGO TOTAL DE PIQUEOS DEL ARTICULO");
            primeraFila = false;
        }
        if (pickeo) {
            carga.agregarLinea(articulo, std::move(codCli), std::move(descripcion), packing);
        } else {
            linea_reserva linea;
            linea.articulo = articulo;
            linea.art_codCli = std::move(codCli);
            linea.art_descripcion = std::move(descripcion);
            linea.packing = packing;
            linea.total_pickeado = carga.pickeado(articulo);
            escribirEntrada(lineas, primeraEntrada, codigo, linea, false);
            primeraEntrada = false;
        }
        q1.Next();
    }

    if (r.estado == kEstadoEmpaque) {
        r.totalEnCaja = getTotalPickeado(q2, codigo, r.estado, 0, p.caja);
        p.registro.escribirLog("CARGO TOTAL DE PIQUEOS DEL ARTICULO EN LA CAJA");
    } else {
        p.registro.escribirLog("Cargo ubicaciones disponibles de cada articulo...");
        if (hayArticulos) {
            sentenciaSaldosUbicacion(
                q2,
                {.articulos = lista, .varios = true, .sinUbicacionVacia = true, .ordenados = true});
            q2.SetActive(true);
            while (!q2.Eof()) {
                ultimoArticulo = q2.Fields(0).AsInteger();
                carga.agregarUbicacion(ultimoArticulo, q2.Fields(1).AsString(),
                                       q2.Fields(2).AsFloat());
                q2.Next();
            }
        }
        if (p.orderBy == "ubicacion") {
            p.registro.escribirLog("ORDENO ARTICULOS POR UBICACION DISPONIBLE");
            carga.ordenarPorUbicacion();
        }
        p.registro.escribirLog("ARMANDO Json...");
        const int limite = getCantidadCliente(p, ultimoArticulo, TContadorCliente::Reservas);
        const bool todos = p.ver_todos == "S";
        carga.escribir(lineas, codigo, carga.cantidadAEscribir(limite, todos), todos,
                       primeraEntrada);
    }

    p.registro.escribirLog("CARGO ULTIMA OPERACION DEL DISPOSITIVO");
    r.ultimaOperacion = getDispositivoUltimaOperacion(p, {.documento = codigo,
                                                          .tipo = TTipoOperacion::Reserva,
                                                          .estado = r.estado,
                                                          .dispositivo = p.dispositivo()});
    return r;
}

const TAccion kCargo{
    .logInicial = {"Procedimiento: CARGO.", "Verifico datos."},
    .campos = kCamposCuerpo,
    .controles = controlesDeDocumento(TTipoOperacion::Reserva),
    .apertura = "{ ",
    .logFinal = "Fin procedimiento: CARGO.",
    .conLog = true,
    .copiaJson = true,
};

void cargar(TPagina& p, TRespuesta& respuesta) {
    TLineas& lineas = respuesta.antesDelError;
    lineas.emplace_back("\"articulos\": [");
    TResultadoCarga resultado;
    if (p.errorActual.codigo == 0) {
        resultado = cargarLineas(p, lineas);
    }
    lineas.emplace_back("]");
    lineas.push_back(",\"dispositivoEstado\": " + std::to_string(resultado.ultimaOperacion));
    lineas.push_back(",\"cabezalEstado\": " + std::to_string(resultado.estado));
    lineas.push_back(",\"totalEnCaja\": " + formatoGeneral(resultado.totalEnCaja));
}

}  // namespace

// Loads the lines of a reservation for picking.
void TWebModule1::WebModule1cargoAction(const TWebRequest& request, TWebResponse& response) {
    atenderAccion(*pagina, request, response, kCargo, cargar);
}

}  // namespace reservas
