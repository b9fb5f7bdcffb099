/*
 * Lists the open documents assigned to the requesting device as a JSON array, once for
 * reservations (tipo 1) and once for outgoing documents (tipo 0). For each action, atenderAccion
 * gets a TAccion with its controls and a body that opens the array, runs the listing if
 * errorActual is still 0, and closes the array. Reservations come from one statement that carries
 * all their fields; outgoing documents need further lookups per row on the second query object.
 * Both fill a TDocumento and pass it to escribirDocumento, so the two lists share one shape.
 */
#include <string>

#include "base/texto.h"
#include "frame/accion.h"
#include "records/zq_cabezal.h"
#include "reservas/lineas_reserva.h"
#include "reservas/pickeos.h"
#include "reservas/zq_wsReservas.h"

namespace reservas {

namespace {

// One document of a list.
struct TDocumento {
    int codigo = 0;
    int clienteCodigo = 0;
    std::string cliente;
    std::string documento;
    std::string destinatario;
    std::string observacion;
    int estado = 0;
};

// The flag primero leaves out the separating comma, so the caller must clear it after the first
// write. The client category is not looked up for either list and goes out as false.
void escribirDocumento(TLineas& lineas, bool primero, const TDocumento& d) {
    lineas.emplace_back(primero ? "{" : ",{");
    lineas.push_back("\"codigo\": " + std::to_string(d.codigo));
    lineas.push_back(",\"clienteCodigo\": " + std::to_string(d.clienteCodigo));
    lineas.push_back(",\"cliente\": " + valorTexto(d.cliente));
    lineas.emplace_back(",\"clienteCategoria\": false");
    lineas.push_back(",\"documento\": " + valorTexto(d.documento));
    lineas.push_back(",\"destinatario\": " + valorTexto(d.destinatario));
    lineas.push_back(",\"observacion\": " + valorTexto(d.observacion));
    lineas.push_back(",\"estado\": " + std::to_string(d.estado));
    lineas.emplace_back("}");
}

// The two address lines of a label joined by a blank, trimmed.
std::string direccion(const std::string& linea1, const std::string& linea2) {
    // The trim removes the blank left by a missing line: "Calle 1" with "" gives "Calle 1", and
    // two empty lines give an empty text.
    return std::string(recortar(linea1 + " " + linea2));
}

// The open reservations assigned to the device; a failure sets error 400 and
// keeps the documents written so far.
void listarReservas(TPagina& p, TLineas& lineas) {
    TVelQuery& q = *p.cons1;
    try {
        nuevaSentencia(q);
        q.SQL.Add("SELECT r.codigo, r.refcli, r.cliente");
        // Scalar subqueries keep a reservation whose client, state or label row is missing; the
        // column is then NULL, where an inner join would drop the whole reservation.
        q.SQL.Add(",(SELECT nombre FROM PXD00004 WHERE COD = r.cliente) as clienteNombre");
        q.SQL.Add(",(SELECT estado FROM ZQM00005 WHERE codigo = r.codigo) as estado");
        q.SQL.Add(
            ",(SELECT destinatario FROM ZQM00007 WHERE codigo = r.codigo) as EtqDestinatario");
        q.SQL.Add(",(SELECT dir_entrega1 FROM ZQM00007 WHERE codigo = r.codigo) as EtqDirEntrega1");
        q.SQL.Add(",(SELECT dir_entrega2 FROM ZQM00007 WHERE codigo = r.codigo) as EtqDirEntrega2");
        q.SQL.Add("FROM BELKO085 r");
        q.SQL.Add("WHERE r.tipo = 1");
        q.SQL.Add("AND r.confirmada = 0");
        // A code above 0 narrows the list to that document; otherwise the remaining conditions
        // alone decide.
        if (p.codigo > 0) {
            q.SQL.Add("AND r.codigo = " + std::to_string(p.codigo));
        }
        // At least one line with salida 0 and positive movimiento and ano is required, so a
        // reservation without such a line is not listed.
        q.SQL.Add(
            "AND r.codigo IN (SELECT DISTINCT id_salida FROM BELKO075 WHERE id_salida = r.codigo "
            "AND salida = 0 AND movimiento > 0 AND ano > 0)");
        // A reservation with no row in ZQM00005 yields an empty subquery, for which NOT IN is
        // true, so it stays in the list.
        q.SQL.Add(
            "AND r.codigo NOT IN (SELECT codigo FROM ZQM00005 WHERE codigo = r.codigo AND estado "
            "IN (" +
            listaEstadosOcultos() + "))");
        q.SQL.Add("AND r.codigo IN (");
        q.SQL.Add("SELECT da.codigo FROM ZQM00009 da,ZQM00001 d");
        q.SQL.Add("WHERE d.codigo = da.dispositivo");
        q.SQL.Add("AND d.nombre = " + q.StrQuoted(p.dispositivo(), true, true));
        q.SQL.Add("AND da.tipo_operativa = " + std::to_string(numeroDe(TTipoOperacion::Reserva)));
        q.SQL.Add(")");
        // Reservations without an addressee first, as SQLite orders NULL, on every engine.
        q.SQL.Add("ORDER BY (SELECT COUNT(*) FROM ZQM00007 WHERE codigo = r.codigo");
        // The count is 0 when there is no label or its addressee is NULL, which sorts ahead of 1;
        // the addressee and then refcli order the rest.
        q.SQL.Add("AND destinatario IS NOT NULL), EtqDestinatario, r.refcli");
        q.SetActive(true);
        bool primero = true;
        while (!q.Eof()) {
            TDocumento d;
            d.codigo = q.FieldByName("codigo").AsInteger();
            d.clienteCodigo = q.FieldByName("cliente").AsInteger();
            d.cliente = q.FieldByName("clienteNombre").AsString();
            d.documento = q.FieldByName("refcli").AsString();
            d.destinatario = q.FieldByName("EtqDestinatario").AsString();
            if (recortar(d.destinatario).empty()) {
                d.destinatario = "NO INGRESADO";
            }
            d.observacion = direccion(q.FieldByName("EtqDirEntrega1").AsString(),
                                      q.FieldByName("EtqDirEntrega2").AsString());
            d.estado = q.FieldByName("estado").AsInteger();
            escribirDocumento(lineas, primero, d);
            primero = false;
            q.Next();
        }
    } catch (const std::exception&) {
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
}

// The open outgoing documents assigned to the device, without the hidden
// ones; a failure sets error 400 and keeps the documents written so far.
void listarSalidas(TPagina& p, TLineas& lineas) {
    // The first query stays open on the document list while q2 runs the lookups of each row;
    // running them on q would replace the list being read.
    TVelQuery& q = *p.cons1;
    TVelQuery& q2 = *p.cons2;
    try {
        nuevaSentencia(q);
        q.SQL.Add("SELECT r.codigo, r.refcli, r.cliente, c.nombre, r.fecha");
        q.SQL.Add("FROM BELKO085 r,PXD00004 c");
        q.SQL.Add("WHERE r.cliente = c.cod");
        q.SQL.Add("AND r.tipo = 0");
        q.SQL.Add("AND r.confirmada = 0");
        if (p.codigo > 0) {
            q.SQL.Add("AND r.codigo = " + std::to_string(p.codigo));
        }
        q.SQL.Add("AND r.codigo IN (");
        q.SQL.Add("SELECT da.codigo FROM ZQM00009 da,ZQM00001 d");
        q.SQL.Add("WHERE d.codigo = da.dispositivo");
        q.SQL.Add("AND d.nombre = " + q.StrQuoted(p.dispositivo(), true, true));
        q.SQL.Add("AND da.tipo_operativa = " + std::to_string(numeroDe(TTipoOperacion::Salida)));
        q.SQL.Add(")");
        q.SQL.Add("ORDER BY r.refcli");
        q.SetActive(true);
        bool primero = true;
        while (!q.Eof()) {
            TDocumento d;
            d.codigo = q.FieldByName("codigo").AsInteger();
            d.estado = leerEstadoCabezal(q2, d.codigo, TTipoOperacion::Salida);
            // Hidden states are dropped here, row by row, and not in the statement as in
            // listarReservas. Next has to run before continue, or the loop would stay on the same
            // row forever.
            if (estadoOculto(d.estado)) {
                q.Next();
                continue;
            }
            d.destinatario = "NO INGRESADO";
            nuevaSentencia(q2);
            q2.SQL.Add("SELECT reserva FROM ZQM00010");
            q2.SQL.Add("WHERE codigo = " + std::to_string(d.codigo));
            q2.SetActive(true);
            // No row in ZQM00010 gives 0, and the label lookup is skipped. "NO INGRESADO" then
            // remains, as it does when the reservation has no label row.
            const int reserva = q2.Eof() ? 0 : q2.FieldByName("reserva").AsInteger();
            if (reserva > 0) {
                nuevaSentencia(q2);
                q2.SQL.Add("SELECT destinatario,dir_entrega1,dir_entrega2 FROM ZQM00007");
                q2.SQL.Add("WHERE codigo = " + std::to_string(reserva));
                q2.SetActive(true);
                if (!q2.Eof()) {
                    d.destinatario = q2.FieldByName("destinatario").AsString();
                    d.observacion = direccion(q2.FieldByName("dir_entrega1").AsString(),
                                              q2.FieldByName("dir_entrega2").AsString());
                }
            }
            d.clienteCodigo = q.FieldByName("cliente").AsInteger();
            d.cliente = q.FieldByName("nombre").AsString();
            d.documento = q.FieldByName("refcli").AsString();
            // The document is written after its lookups are done, so a failure in one of them does
            // not leave a half-written object in the array.
            escribirDocumento(lineas, primero, d);
            // Cleared after a write and not per row: if the first row is hidden, the second still
            // opens with "{" and no comma.
            primero = false;
            q.Next();
        }
    } catch (const std::exception&) {
        p.errorActual = armarError(400, TTipoOperacion::Reserva);
    }
}

const TAccion kReservaCargoDocumentos{
    .logInicial = {"Procedimiento: CARGO DOCUMENTOS.", "INICIALIZANDO LA PAGINA"},
    .campos = kCamposQuery,
    .controles = controlesDeLista(TTipoOperacion::Reserva),
    .logSinConexion = "NO SE PUDO CONECTAR A LA BASE DE DATOS",
    .apertura = "{ ",
};

// The device cookie is checked as an outgoing documents' operation.
const TAccion kSalidasCargoDocumentos{
    .campos = kCamposQuery,
    .controles = {{TControl::Dispositivo, TTipoOperacion::Salida},
                  {TControl::Conexion, TTipoOperacion::Reserva}},
    .apertura = "{ ",
};

// The array is opened and closed outside the error test, so an earlier error still gives an empty
// "documentos" and a failed listing a closed one.
void cargarReservas(TPagina& p, TRespuesta& respuesta) {
    TLineas& lineas = respuesta.antesDelError;
    lineas.emplace_back("\"documentos\": [");
    if (p.errorActual.codigo == 0) {
        p.registro.escribirLog("CARGANDO DOCUMENTOS");
        listarReservas(p, lineas);
    }
    lineas.emplace_back("]");
}

void cargarSalidas(TPagina& p, TRespuesta& respuesta) {
    TLineas& lineas = respuesta.antesDelError;
    lineas.emplace_back("\"documentos\": [");
    if (p.errorActual.codigo == 0) {
        listarSalidas(p, lineas);
    }
    lineas.emplace_back("]");
}

}  // namespace

// Lists the reservations assigned to the device.
void TWebModule1::WebModule1reservaCargoDocumentosAction(const TWebRequest& request,
                                                         TWebResponse& response) {
    atenderAccion(*pagina, request, response, kReservaCargoDocumentos, cargarReservas);
}

// Lists the outgoing documents assigned to the device.
void TWebModule1::WebModule1salidasCargoDocumentosAction(const TWebRequest& request,
                                                         TWebResponse& response) {
    atenderAccion(*pagina, request, response, kSalidasCargoDocumentos, cargarSalidas);
}

}  // namespace reservas
