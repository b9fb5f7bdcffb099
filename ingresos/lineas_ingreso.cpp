#include "ingresos/lineas_ingreso.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "frame/escapar_texto.h"

namespace ingresos {

namespace {

constexpr std::size_t kLargoMaximoColumna = 64;

// Whole numbers in the order first met, each once.
class TListaUnica {
  public:
    void agregar(int valor) {
        if (vistos_.insert(valor).second) {
            valores_.push_back(valor);
        }
    }
    const std::vector<int>& valores() const { return valores_; }

  private:
    std::vector<int> valores_;
    std::unordered_set<int> vistos_;
};

// Opens `q` between the two log lines every statement of the load carries.
void abrirConRegistro(TVelQuery& q, TRegistro& registro, const std::string& antes,
                      const std::string& despues) {
    registro.escribirLog(antes);
    q.SetActive(true);
    registro.escribirLog(despues);
}

void armarSentenciaPickeos(TVelQuery& q, const TPagina& pagina, int estado) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT pi.articulo,pi.categoria");
    q.SQL.Add(", a.codArtCliA, a.nombreA");
    q.SQL.Add("FROM ZQM00003 pi, BELKO061 a");
    q.SQL.Add("WHERE pi.articulo = a.codigo");
    q.SQL.Add("AND pi.codigo = " + std::to_string(pagina.codigo));
    q.SQL.Add("AND pi.estado = " + std::to_string(estado));
    if (!pagina.cargarPacking()) {
        q.SQL.Add("AND pi.caja = " + q.StrQuoted(pagina.caja, true, true));
    }
    const std::string columna = columnaOrden(pagina.orderBy);
    if (!columna.empty()) {
        q.SQL.Add("ORDER BY " + columna);
        if (pagina.orderByDescendiente) {
            q.SQL.Add("desc");
        }
        // Rows of one article tie on its columns; the first one's category counts, so ties go
        // in the order the lines were received, the same on every engine and every run.
        if (columna != "pi.orden") {
            q.SQL.Add(", pi.orden");
        }
    }
}

// Category code to name.
std::unordered_map<int, std::string> leerNombresCategorias(TVelQuery& q,
                                                           const std::vector<int>& categorias) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT codigo,nombre FROM ZQM00016");
    q.SQL.Add("WHERE codigo in (" + unirConComas(categorias) + ")");
    q.SetActive(true);
    std::unordered_map<int, std::string> nombres;
    for (; !q.Eof(); q.Next()) {
        nombres.emplace(q.FieldByName("codigo").AsInteger(), q.FieldByName("nombre").AsString());
    }
    return nombres;
}

// Article to its total over every box of the document in state `estado`.
std::unordered_map<int, double> leerTotales(TVelQuery& q, TRegistro& registro, int codigo,
                                            int estado, const std::vector<int>& articulos) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT articulo, SUM(cantidad) as total FROM ZQM00003");
    q.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    q.SQL.Add("AND estado = " + std::to_string(estado));
    q.SQL.Add("AND articulo in (" + unirConComas(articulos) + ")");
    q.SQL.Add("group by articulo");
    abrirConRegistro(q, registro, "Ejecutando query para obtener totales...",
                     "Query ejecutada correctamente.");
    std::unordered_map<int, double> totales;
    for (; !q.Eof(); q.Next()) {
        totales.emplace(q.FieldByName("articulo").AsInteger(), q.FieldByName("total").AsFloat());
    }
    return totales;
}

struct TEntradaPacking {
    double cantidad = 0;
    int prioridad = 0;
};

// The packing list as read: one article entry per row in the order returned
// (an article with two priorities is there twice), and each article's
// entries, of which the first one counts.
struct TPacking {
    std::vector<int> articulos;
    std::unordered_map<int, std::vector<TEntradaPacking>> entradas;

    const TEntradaPacking* primera(int articulo) const {
        const auto it = entradas.find(articulo);
        return it == entradas.end() ? nullptr : &it->second.front();
    }
};

// The packing list of document `codigo`; only the rows of `articulos` when
// the list is given (packing loading off).
TPacking leerPacking(TVelQuery& q, TRegistro& registro, int codigo,
                     const std::vector<int>* articulos) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT prioridad,articulo,SUM(cantidad) as cantidad");
    q.SQL.Add("FROM ZQM00004");
    q.SQL.Add("WHERE codigo = " + std::to_string(codigo));
    if (articulos != nullptr) {
        q.SQL.Add("AND articulo IN (" + unirConComas(*articulos) + ")");
    }
    q.SQL.Add("group by articulo,prioridad");
    // An article's first entry counts: its lowest priority on every engine (PostgreSQL hands
    // out hashed groups in no order).
    q.SQL.Add("order by articulo,prioridad");
    abrirConRegistro(q, registro, "Ejecutando query para obtener packing...",
                     "Query ejecutada correctamente.");
    TPacking packing;
    for (; !q.Eof(); q.Next()) {
        const int articulo = q.FieldByName("articulo").AsInteger();
        packing.articulos.push_back(articulo);
        packing.entradas[articulo].push_back(
            {q.FieldByName("cantidad").AsFloat(), q.FieldByName("prioridad").AsInteger()});
    }
    return packing;
}

// The item of article `articulo`; a new one takes the client's article code
// and the name from the current row of `q`. `nuevo` tells whether it is new.
TPickeo& itemDeLaFila(TPickeos& pickeos, const TVelQuery& q, int articulo, bool& nuevo) {
    nuevo = pickeos.get_articulo(articulo) == nullptr;
    TPickeo& item = pickeos.add_articulo(articulo);
    if (nuevo) {
        item.articuloCodArtCliA = q.FieldByName("codArtCliA").AsString();
        item.articuloNombre = q.FieldByName("nombreA").AsString();
    }
    return item;
}

// The expected quantity of the article's first packing entry, taken only
// while the item has none.
void tomarPacking(TPickeo& item, const TEntradaPacking* entrada) {
    if (item.packing == 0 && entrada != nullptr) {
        item.packing = entrada->cantidad;
    }
}

// The packing articles left once one entry per pick row has been taken out
// (the first ones, in the order read); `quitar` counts the pick rows of each
// article.
std::vector<int> packingSinRecibir(const TPacking& packing, std::unordered_map<int, int> quitar) {
    std::vector<int> restantes;
    for (int articulo : packing.articulos) {
        auto it = quitar.find(articulo);
        if (it != quitar.end() && it->second > 0) {
            --it->second;
        } else {
            restantes.push_back(articulo);
        }
    }
    return restantes;
}

// Appends the expected articles that have no item yet, ordered by the
// client's article code and name.
void agregarSinRecibir(TVelQuery& q, const TPacking& packing, const std::vector<int>& articulos,
                       TPickeos& pickeos) {
    nuevaSentencia(q);
    q.SQL.Add("SELECT codigo,codArtCliA, nombreA");
    q.SQL.Add("FROM BELKO061");
    q.SQL.Add("WHERE codigo in (" + unirConComas(articulos) + ")");
    q.SQL.Add("order by codArtCliA, nombreA");
    q.SetActive(true);
    for (; !q.Eof(); q.Next()) {
        const int articulo = q.FieldByName("codigo").AsInteger();
        bool nuevo = false;
        tomarPacking(itemDeLaFila(pickeos, q, articulo, nuevo), packing.primera(articulo));
    }
}

}  // namespace

std::string columnaOrden(std::string_view orderBy) {
    if (orderBy == "orden") {
        return "pi.orden";
    }
    if (esIdentificador(orderBy, kLargoMaximoColumna)) {
        return "a." + std::string(orderBy);
    }
    return "";
}

int cargarPickeos(TPagina& pagina, int estado, TPickeos& pickeos) {
    TRegistro& registro = pagina.registro;
    TVelQuery& q = *pagina.cons1;
    armarSentenciaPickeos(q, pagina, estado);
    abrirConRegistro(q, registro, "Ejecutando query para obtener piqueos...",
                     "Query ejecutada correctamente");

    int filas = 0;
    int ultimoArticulo = 0;
    TListaUnica articulos;
    TListaUnica categorias;
    for (; !q.Eof(); q.Next()) {
        ++filas;
        ultimoArticulo = q.FieldByName("articulo").AsInteger();
        articulos.agregar(ultimoArticulo);
        categorias.agregar(q.FieldByName("categoria").AsInteger());
    }

    std::unordered_map<int, std::string> nombresCategorias;
    std::unordered_map<int, double> totales;
    TPacking packing;
    if (filas > 0) {
        TVelQuery& q2 = *pagina.cons2;
        nombresCategorias = leerNombresCategorias(q2, categorias.valores());
        totales = leerTotales(q2, registro, pagina.codigo, estado, articulos.valores());
        packing = leerPacking(q2, registro, pagina.codigo,
                              pagina.cargarPacking() ? nullptr : &articulos.valores());
    }

    q.SetActive(false);
    abrirConRegistro(q, registro,
                     "Ejecutando query nuevamente para obtener piqueos. Cargando " +
                         std::to_string(filas) + " piqueos a la lista...",
                     "Query ejecutada correctamente.");
    std::unordered_map<int, int> filasPorArticulo;
    for (; !q.Eof(); q.Next()) {
        const int articulo = q.FieldByName("articulo").AsInteger();
        bool nuevo = false;
        TPickeo& item = itemDeLaFila(pickeos, q, articulo, nuevo);
        if (nuevo) {
            // The category of the article's first row.
            const auto nombre = nombresCategorias.find(q.FieldByName("categoria").AsInteger());
            if (nombre != nombresCategorias.end()) {
                item.articuloCategoria = nombre->second;
            }
        }
        const auto total = totales.find(articulo);
        item.cantidadTotal = total == totales.end() ? 0.0 : total->second;
        const TEntradaPacking* entrada = packing.primera(articulo);
        tomarPacking(item, entrada);
        item.packingPrioridad = entrada == nullptr ? 0 : entrada->prioridad;
        ++filasPorArticulo[articulo];
    }

    if (pagina.cargarPacking()) {
        const std::vector<int> sinRecibir = packingSinRecibir(packing, filasPorArticulo);
        if (!sinRecibir.empty()) {
            agregarSinRecibir(q, packing, sinRecibir, pickeos);
        }
    }
    return ultimoArticulo;
}

void pickeoAJson(TLineas& lineas, const TPickeo& pickeo, bool primero, int codigo,
                 const std::string& caja) {
    // A double quote in the name would end the device page's string: it becomes an apostrophe.
    std::string nombre = pickeo.articuloNombre;
    std::replace(nombre.begin(), nombre.end(), '"', '\'');
    const auto texto = [](const std::string& valor) {
        return "\"" + textoJson(escaparTexto(valor)) + "\"";
    };
    lineas.push_back(primero ? "{" : ",{");
    lineas.push_back("\"codigo\": " + std::to_string(codigo));
    lineas.push_back(",\"caja\": \"" + textoJson(caja) + "\"");
    lineas.push_back(",\"articulo_codigo\": " + std::to_string(pickeo.articulo));
    lineas.push_back(",\"articulo_codigoCli\": " + texto(pickeo.articuloCodArtCliA));
    lineas.push_back(",\"articulo_nombre\":    " +
                     texto(pickeo.articuloCodArtCliA + " - " + nombre));
    lineas.push_back(",\"articulo_categoria\": " + texto(pickeo.articuloCategoria));
    lineas.push_back(",\"packing\": " + formatoFijo(pickeo.packing, 2));
    lineas.push_back(",\"total\": " + formatoFijo(pickeo.cantidadTotal, 2));
    lineas.push_back(",\"prioridad\": " + std::to_string(pickeo.packingPrioridad));
    lineas.push_back("}");
}

}  // namespace ingresos
