#include "frame/web_module.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>

#include "base/texto.h"
#include "dataaccess/conexiones_guardadas.h"
#include "frame/fastcgi.h"
#include "frame/metricas.h"

extern char** environ;

const TAccionItem* elegirAccion(const std::vector<TAccionItem>& acciones,
                                const std::string& pathInfo) {
    const std::string ruta = pathInfo == "/" ? std::string() : pathInfo;
    if (!ruta.empty()) {
        for (const auto& accion : acciones) {
            if (accion.manejador && igualesSinCaso(accion.pathInfo, ruta)) {
                return &accion;
            }
        }
    }
    for (const auto& accion : acciones) {
        if (accion.porDefecto) {
            return &accion;
        }
    }
    return nullptr;
}

void TWebModule::WebModuleBeforeDispatch(const TWebRequest&, TWebResponse&) {
    pagina = std::make_unique<TPagina>(FDirectorio, conexionesGuardadas, prestamo);
}

namespace {

// The answer to a request from a page of another site, or to another host: no action runs on
// it, so it changes nothing.
void respuestaRechazada(TWebResponse& response, const std::string& motivo) {
    std::cerr << motivo << std::endl;
    response.status = 403;
    response.contentType = "text/html";
    response.content =
        "<html><body><h1>Solicitud rechazada</h1><p>" + escaparHtml(motivo) + "</p></body></html>";
}

}  // namespace

void TWebModule::despachar(const TWebRequest& request, TWebResponse& response) {
    try {
        WebModuleBeforeDispatch(request, response);
        const std::string motivo =
            pagina ? rechazoDeProcedencia(
                         procedencia,
                         permisosDeProcedencia(pagina->ajusteDelSitio("ORIGENESPERMITIDOS"),
                                               pagina->ajusteDelSitio("HOSTSPERMITIDOS")))
                   : std::string();
        const TAccionItem* accion = elegirAccion(FAcciones, request.pathInfo());
        if (accion != nullptr) {
            FAccionElegida = static_cast<int>(accion - FAcciones.data());
        }
        if (!motivo.empty()) {
            respuestaRechazada(response, motivo);
        } else if (accion != nullptr && accion->manejador) {
            accion->manejador(request, response);
        }
    } catch (const std::exception& e) {
        respuestaDeFalla(response, e.what());
    } catch (...) {
        respuestaDeFalla(response, "Error desconocido");
    }
    // The request ends here, answered or failed: its log is written once, before the answer
    // goes out.
    if (pagina) {
        pagina->registro.guardar();
    }
}

void respuestaDeFalla(TWebResponse& response, const std::string& mensaje) {
    // The web server's error log keeps what the page says.
    std::cerr << mensaje << std::endl;
    response.status = 500;
    response.contentType = "text/html";
    response.content =
        "<html><head><title>Error interno del servidor</title></head><body>"
        "<h1>Error interno del servidor</h1><p>" +
        escaparHtml(mensaje) + "</p></body></html>";
}

namespace {

// The body length CONTENT_LENGTH declares; an absent or malformed value counts as 0, one past
// what the type holds as its largest value.
unsigned long long largoDeclarado(const TEntornoCgi& entorno) {
    const auto it = entorno.find("CONTENT_LENGTH");
    if (it == entorno.end()) {
        return 0;
    }
    unsigned long long largo = 0;
    const auto& texto = it->second;
    auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), largo);
    if (ec == std::errc::result_out_of_range) {
        return std::numeric_limits<unsigned long long>::max();
    }
    if (ec != std::errc() || fin != texto.data() + texto.size()) {
        return 0;
    }
    return largo;
}

// Reads and throws away a refused body, up to its declared length and at most
// kDescarteMaximo bytes. A web server that writes the whole body into the program before it
// reads the answer (Apache's mod_cgid, fcgiwrap) fails on a pipe closed early and answers its
// own error, or none, instead of the program's.
void descartarCuerpo(std::istream& entrada, unsigned long long declarado) {
    const auto largo = std::min<unsigned long long>(declarado, kDescarteMaximo);
    entrada.ignore(static_cast<std::streamsize>(largo));
}

void respuestaDemasiadoGrande(TWebResponse& response) {
    response.status = 413;
    response.content =
        "<html><body><h1>Solicitud demasiado grande</h1><p>El cuerpo de la solicitud supera " +
        std::to_string(kCuerpoMaximo) + " bytes.</p></body></html>";
}

// The answer to a body that ended before its declared length: what arrived may read as other
// fields ("cantidad=12" cut to "cantidad=1"), so no action runs on it.
void respuestaIncompleta(TWebResponse& response, std::size_t llegados, std::size_t declarados) {
    response.status = 400;
    response.content = "<html><body><h1>Solicitud incompleta</h1><p>Llegaron " +
                       std::to_string(llegados) + " de los " + std::to_string(declarados) +
                       " bytes que declara el cuerpo de la solicitud.</p></body></html>";
}

// The answer to a body that stopped arriving (its stream went bad): the web server passed it on
// as the client sent it, and the client did not send it within the responder's bound.
void respuestaVencida(TWebResponse& response, std::size_t declarados) {
    response.status = 408;
    response.content = "<html><body><h1>Solicitud demorada</h1><p>Los " +
                       std::to_string(declarados) +
                       " bytes que declara el cuerpo de la solicitud no llegaron en el tiempo "
                       "que se los espera.</p></body></html>";
}

// Dispatches `request` on a fresh module. With kept connections, lent unchecked: a kept
// session the server ended (a restart, a dropped session) fails the request's first statement,
// which then stored nothing, and the request is served again on connections checked or opened
// anew, once. A healthy connection costs no round trip for the check.
// Returns the module whose answer `response` holds.
std::shared_ptr<TWebModule> despacharConReintento(const TWebRequest& request,
                                                  const TProcedencia& procedencia,
                                                  TWebResponse& response,
                                                  const TCrearModulo& crearModulo,
                                                  TConexionesGuardadas* guardadas) {
    for (int intento = 1;; ++intento) {
        std::shared_ptr<TWebModule> modulo = crearModulo();
        modulo->conexionesGuardadas = guardadas;
        modulo->prestamo = intento == 1 ? TPrestamo::SinComprobar : TPrestamo::Comprobado;
        modulo->procedencia = procedencia;
        response = TWebResponse();
        modulo->despachar(request, response);
        if (guardadas == nullptr || intento > 1 || !modulo->pagina ||
            !modulo->pagina->caidaSinEscribir()) {
            if (intento > 1 && modulo->pagina) {
                // Served again on connections opened anew: a reconnection for the counts.
                modulo->pagina->medidas.reconexiones += 1;
            }
            return modulo;
        }
        std::cerr << "La conexión con la base de datos se había cerrado; la solicitud se atiende "
                     "de nuevo con conexiones nuevas"
                  << std::endl;
    }
}

// Counts the request `modulo` served. A request refused before a module was made (a body too
// large, cut short or too slow) has no page and so no DIRTEMP to count it in: the web server's
// access log has it.
void contarServida(const TWebModule* modulo, TCuentasGuardadas* cuentas, int estado,
                   std::chrono::steady_clock::time_point inicio) noexcept {
    if (modulo == nullptr || modulo->pagina == nullptr) {
        return;
    }
    try {
        const TPagina& pagina = *modulo->pagina;
        std::vector<std::string> nombres;
        for (const auto& accion : modulo->acciones()) {
            nombres.push_back(accion.nombre);
        }
        const std::chrono::duration<double> segundos = std::chrono::steady_clock::now() - inicio;
        const TPeticionServida servida{
            .accion = modulo->accionElegida(),
            .estado = estado,
            .codigo = modulo->accionElegida() >= 0 ? pagina.errorActual.codigo : 0,
            .segundos = segundos.count()};
        if (cuentas != nullptr) {
            cuentas->contar(pagina.dirTemp(), modulo->programa(), nombres, servida, pagina.medidas);
        } else {
            contarPeticion(pagina.dirTemp(), modulo->programa(), nombres, servida, pagina.medidas);
        }
    } catch (...) {
        // Counting never fails the request.
    }
}

}  // namespace

int atenderPeticion(const TEntornoCgi& entorno, std::istream& entrada, std::ostream& salida,
                    const TCrearModulo& crearModulo, TConexionesGuardadas* guardadas,
                    TCuentasGuardadas* cuentas, std::function<void()>* despues) {
    const auto inicio = std::chrono::steady_clock::now();
    TWebResponse response;
    // Kept until the request is counted, after its answer, and past it when the request leaves
    // work for after it.
    std::shared_ptr<TWebModule> modulo;
    const unsigned long long declarado = largoDeclarado(entorno);
    if (declarado > kCuerpoMaximo) {
        descartarCuerpo(entrada, declarado);
        respuestaDemasiadoGrande(response);
    } else {
        const auto largo = static_cast<std::size_t>(declarado);
        std::string cuerpo(largo, '\0');
        entrada.read(cuerpo.data(), static_cast<std::streamsize>(largo));
        const auto llegados = static_cast<std::size_t>(entrada.gcount());
        if (llegados < largo && entrada.bad()) {
            respuestaVencida(response, largo);
        } else if (llegados < largo) {
            respuestaIncompleta(response, llegados, largo);
        } else {
            try {
                const TWebRequest request(entorno, cuerpo);
                modulo = despacharConReintento(request, procedenciaDe(entorno), response,
                                               crearModulo, guardadas);
            } catch (const std::exception& e) {
                respuestaDeFalla(response, e.what());
            } catch (...) {
                respuestaDeFalla(response, "Error desconocido");
            }
        }
    }
    salida << respuestaCgi(response);
    salida.flush();
    const bool escrita = static_cast<bool>(salida);
    contarServida(modulo.get(), cuentas, response.status, inicio);
    if (modulo && modulo->pagina && modulo->pagina->trasResponder) {
        std::function<void()> tarea = [modulo] {
            try {
                modulo->pagina->trasResponder();
            } catch (...) {
                // Work after the answer never changes it.
            }
        };
        if (despues != nullptr) {
            *despues = std::move(tarea);
        } else {
            tarea();
        }
    }
    return escrita ? 0 : 1;
}

int servirPrograma(const TCrearModulo& crearModulo) {
    if (!esRespondedorFastCgi()) {
        std::function<void()> despues;
        const int estado = atenderPeticion(entornoDelProceso(), std::cin, std::cout, crearModulo,
                                           nullptr, nullptr, &despues);
        if (despues) {
            // The web server ends the answer when the program's standard output closes. One that
            // then ends the program (Apache's mod_cgi sends SIGTERM, and SIGKILL 3 s later) leaves
            // it the few milliseconds of what remains.
            std::cout.flush();
            std::fflush(stdout);
            ::close(STDOUT_FILENO);
            std::signal(SIGTERM, SIG_IGN);
            despues();
        }
        return estado;
    }
    // Declared before the loop's requests, so the connections outlive every request.
    TConexionesGuardadas guardadas;
    TCuentasGuardadas cuentas;
    std::function<void()> pendiente;
    return servirFastCgi(
        [&](const TEntornoCgi& entorno, std::istream& cuerpo, std::ostream& respuesta) {
            atenderPeticion(entorno, cuerpo, respuesta, crearModulo, &guardadas, &cuentas,
                            &pendiente);
        },
        [&] {
            if (pendiente) {
                const std::function<void()> tarea = std::move(pendiente);
                pendiente = nullptr;
                tarea();
            }
        });
}

TEntornoCgi entornoDelProceso() {
    return entornoDeVariables(environ);
}
