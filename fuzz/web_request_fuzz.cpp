// Feeds one CGI request to the request parsing (query string, form body, cookies, code pages)
// and to the page context's field readings over it.
//
// Input: the CGI variables REQUEST_METHOD, CONTENT_TYPE, QUERY_STRING and HTTP_COOKIE, one a
// line, then the body (the rest, line feeds included). A variable the input does not reach is
// left out of the environment.

#include <array>
#include <cmath>
#include <string>

#include "frame/objetos_ws.h"
#include "frame/web_request.h"
#include "fuzz/apoyo.h"

namespace {

struct TPedido {
    TEntornoCgi entorno;
    std::string_view cuerpo;
};

TPedido partir(std::string_view entrada) {
    static constexpr std::array<const char*, 4> kVariables = {"REQUEST_METHOD", "CONTENT_TYPE",
                                                              "QUERY_STRING", "HTTP_COOKIE"};
    TPedido pedido;
    for (const char* variable : kVariables) {
        if (entrada.empty()) {
            break;
        }
        const std::size_t fin = entrada.find('\n');
        pedido.entorno[variable] = std::string(entrada.substr(0, fin));
        entrada.remove_prefix(fin == std::string_view::npos ? entrada.size() : fin + 1);
    }
    pedido.cuerpo = entrada;
    return pedido;
}

// Every field arrives decoded to UTF-8, whatever the bytes and the code page.
void comprobarCampos(const TCamposWeb& campos) {
    for (const auto& [nombre, valor] : campos.pares()) {
        exigir(utf8Valido(nombre) && utf8Valido(valor), "request fields are UTF-8");
    }
}

void comprobarTexto(const std::string& texto) {
    exigir(utf8Valido(texto), "page text fields are UTF-8");
    exigir(sinBordes(texto), "page text fields are trimmed");
}

bool sinMinusculas(const std::string& texto) {
    return texto.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

void comprobarPagina(const TPagina& p) {
    for (const std::string* texto :
         {&p.clienteNombre, &p.ubicacion, &p.password, &p.caja, &p.articuloBarcode,
          &p.articuloNombre, &p.articuloCategoria, &p.ubicacionDesde, &p.ubicacionHasta,
          &p.descripcion, &p.dispositivoAResgistrar, &p.impresora, &p.orderBy, &p.searchBy,
          &p.articulos, &p.ver_todos}) {
        comprobarTexto(*texto);
    }
    exigir(sinMinusculas(p.ubicacion) && sinMinusculas(p.ubicacionDesde) &&
               sinMinusculas(p.ubicacionHasta),
           "locations are read in upper case");
    exigir(std::isfinite(p.cantidad) && std::isfinite(p.unidades), "quantities are finite");
    comprobarTexto(p.dispositivo());
    comprobarTexto(p.connStr());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static TSitioFuzz sitio;
    const TPedido pedido = partir(textoDe(datos, largo));
    const TWebRequest request(pedido.entorno, pedido.cuerpo);
    comprobarCampos(request.queryFields());
    comprobarCampos(request.contentFields());
    comprobarCampos(request.cookieFields());

    TPagina& pagina = sitio.pagina();
    for (const int campos : {kCamposQuery, kCamposCuerpo}) {
        pagina.inicializar(request, campos, false);
        comprobarPagina(pagina);
    }
    return 0;
}
