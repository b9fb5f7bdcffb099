#include "base/formato_numeros.h"
#include "frame/accion.h"
#include "frame/escapar_texto.h"
#include "ingresos/salvo_linea_pasos.h"
#include "ingresos/zq_wsIngresos.h"
#include "records/zq_bloqueo.h"
#include "records/zq_cabezal.h"
#include "records/zq_dispositivos.h"

namespace ingresos {

namespace {

const TAccion kSalvoLinea{
    .logInicial = {"Procedimiento: SALVO.", "Verifico datos."},
    .campos = kCamposCuerpo,
    .controles = controlesDeDocumento(TTipoOperacion::Ingreso),
    .programa = "ingresos",
    .nombre = "salvoLinea",
};

// What the save leaves for its answer.
struct TLineaSalvada {
    articulo art;
    int estado = 0;
    TTotalesLinea totales;
};

// The article and totals are answered only when the line was saved. The checks
// and the writes are one unit holding the document's lock; an error answer
// leaves nothing of the line stored.
void salvarLinea(TPagina& p, TLineaSalvada& salvada) {
    articulo& art = salvada.art;
    int& estado = salvada.estado;
    TTotalesLinea& totales = salvada.totales;
    ejecutarUnidadDocumento(p, TTipoOperacion::Ingreso, p.codigo, [&](const TTransaccion&) {
        if (p.cantidad < 1) {
            p.errorActual = armarError(7, TTipoOperacion::Ingreso);
        }
        if (p.errorActual.codigo == 0 && !p.ubicacion.empty() &&
            !existeUbicacion(*p.cons2, p.ubicacion)) {
            p.errorActual = armarError(11, TTipoOperacion::Ingreso);
        }
        if (p.errorActual.codigo == 0) {
            art = identificarArticulo(p);
        }
        const int estadoCabezal = getCabezalEstado(p, p.codigo, TTipoOperacion::Ingreso, false);
        estado = estadoDeTrabajo(estadoCabezal);
        int categoria = 0;
        if (p.errorActual.codigo == 0) {
            categoria = controlarCategoria(p, estado, art.codigo);
        }
        if (p.errorActual.codigo == 0) {
            totales =
                grabarLinea(p, estadoCabezal,
                            {.estado = estado, .articulo = art.codigo, .categoria = categoria});
        }
    });
}

void responderLinea(const TPagina& p, const TLineaSalvada& salvada, TRespuesta& respuesta) {
    const articulo& art = salvada.art;
    const TTotalesLinea& totales = salvada.totales;
    if (p.errorActual.codigo == 0) {
        TLineas& lineas = respuesta.antesDelError;
        lineas.push_back("\"articulo\": {");
        lineas.push_back("\"articulo_codigo\": " + std::to_string(art.codigo));
        lineas.push_back(",\"articulo_nombre\": \"" +
                         textoJson(escaparTexto(art.codArtCliA + " - " + art.descripcion)) + "\"");
        lineas.push_back(",\"articulo_categoria\": \"" +
                         textoJson(escaparTexto(art.categoria_nombre)) + "\"");
        lineas.push_back(",\"packing\":" + formatoFijo(totales.packing, 2));
        lineas.push_back(",\"total\":  " + formatoFijo(totales.total, 2));
        lineas.push_back(",\"totalEnCaja\":  " + formatoFijo(totales.totalEnCaja, 2));
        lineas.push_back(",\"prioridad\": " + std::to_string(totales.prioridad));
        lineas.push_back("}");
        lineas.push_back(",\"dispositivoEstado\": " + std::to_string(kOperacionLineaGrabada));
        lineas.push_back(",\"documentoEstado\": " + std::to_string(salvada.estado));
    }
}

}  // namespace

// Records one scan of a receiving device: a quantity of one article in a box,
// optionally at a location, with a category and a damaged mark. Every
// accepted scan adds a row; the first one under a header below the picking
// state moves the header to it.
void TWebModule1::WebModule1salvoLineaAction(const TWebRequest& request, TWebResponse& response) {
    TLineaSalvada salvada;
    atenderEscritura(
        *pagina, request, response, kSalvoLinea, [&](TPagina& p) { salvarLinea(p, salvada); },
        [&](TPagina& p, TRespuesta& respuesta) { responderLinea(p, salvada, respuesta); });
}

}  // namespace ingresos
