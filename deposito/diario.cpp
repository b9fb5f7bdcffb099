/*
 * Reads and prunes the journal of saves in ZQM00051, and prunes the keys in ZQM00050. Reading
 * works in two stages: SQL narrows by device and time and sorts newest first, then each row's
 * `campos` text is taken apart here to test the document and the article. Reading stops at the
 * first match beyond the limit, and the rows kept are turned round for printing. Pruning counts
 * the expired rows, lets borrarVencidos delete a batch, and counts again until nothing is left or
 * a round gains nothing.
 */
#include <algorithm>
#include <chrono>
#include <iostream>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "deposito/comandos.h"
#include "frame/zq_peticiones.h"

namespace {

// Rows each DELETE of the purge removes at most from each table, so that no statement holds
// the programs' writes back for long.
constexpr int kLotePurga = 1000;

// Whether `campos` has field `nombre` with value `valor`, or with a whole number equal to
// `numero` when there is one.
bool tieneCampo(std::string_view campos, std::string_view nombre, const std::string& valor,
                std::optional<long long> numero) {
    // Takes one "name=value" pair off the front per pass: of "a=1&codigo=7" the first pass reads
    // "a=1" and leaves "codigo=7". The last pair has no "&" after it, so `campos` becomes empty
    // and the loop ends.
    while (!campos.empty()) {
        const std::size_t fin = campos.find('&');
        const std::string_view par = campos.substr(0, fin);
        campos = fin == std::string_view::npos ? std::string_view() : campos.substr(fin + 1);
        const std::size_t igual = par.find('=');
        // Name and value are decoded only after the cut at "&" and "=", so an encoded "&" or "="
        // inside a value cannot split it.
        if (igual == std::string_view::npos || decodificarRuta(par.substr(0, igual)) != nombre) {
            continue;
        }
        const std::string texto = decodificarRuta(par.substr(igual + 1));
        // The test of `numero` itself matters: without it a filter that is no number would equal
        // any value that is no number, both being nullopt.
        if (texto == valor || (numero && leerEntero(texto) == numero)) {
            return true;
        }
    }
    // A name may occur more than once; a pair whose value differs does not end the search, so one
    // matching pair is enough.
    return false;
}

int64_t contarVencidas(TSitio& sitio, const char* tabla, std::int64_t limite) {
    const auto filas = sitio.filas({std::string("SELECT COUNT(*) FROM ") + tabla,
                                    "WHERE momento < " + std::to_string(limite)});
    return filas.empty() ? 0 : leerEntero(filas.front().front()).value_or(0);
}

}  // namespace

// Checks shape alone, against kForma: a digit wherever it has "0", the same character elsewhere.
// Length 20 is refused because it would end at the "." before the milliseconds.
bool esFechaDiario(std::string_view texto) {
    static constexpr std::string_view kForma = "0000-00-00 00:00:00.000";
    if (texto.size() < 10 || texto.size() > kForma.size()) {
        return false;
    }
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const bool esCifra = texto[i] >= '0' && texto[i] <= '9';
        if (kForma[i] == '0' ? !esCifra : texto[i] != kForma[i]) {
            return false;
        }
    }
    // A moment cut inside a field ("2027-01-03 1") names no day, minute or second.
    return texto.size() == 10 || texto.size() == 13 || texto.size() == 16 || texto.size() == 19 ||
           texto.size() >= 21;
}

void leerDiario(TSitio& sitio, const TFiltroDiario& filtro) {
    // "WHERE 1 = 1" lets each filter below be added as an "AND ..." line, whichever of them are
    // present.
    std::vector<std::string> sql = {
        "SELECT fecha, dispositivo, programa, accion, codigo, milisegundos, clave, repetida,",
        "campos FROM ZQM00051 WHERE 1 = 1"};
    if (!filtro.dispositivo.empty()) {
        sql.push_back("AND dispositivo = " + sitio.texto(filtro.dispositivo));
    }
    if (!filtro.desde.empty()) {
        sql.push_back("AND fecha >= " + sitio.texto(filtro.desde));
    }
    // A plain "<=" would lose the rows inside the moment: "2027-01-03 10:00:00.000" sorts after
    // "2027-01-03", but it matches LIKE '2027-01-03%'.
    if (!filtro.hasta.empty()) {
        // The whole of the moment --hasta names: its day, minute or second.
        sql.push_back("AND (fecha < " + sitio.texto(filtro.hasta) + " OR fecha LIKE " +
                      sitio.texto(filtro.hasta + "%") + ")");
    }
    sql.push_back("ORDER BY momento DESC, id DESC");
    const std::optional<long long> documento =
        filtro.documento.empty() ? std::nullopt : leerEntero(filtro.documento);
    const std::optional<long long> articulo =
        filtro.articulo.empty() ? std::nullopt : leerEntero(filtro.articulo);

    // Newest first, until one more than the limit matched: the document and article are read
    // from the fields as received, which no index covers.
    std::unique_ptr<TVelQuery> q = sitio.sentencia();
    for (const std::string& linea : sql) {
        q->SQL.Add(linea);
    }
    q->SetActive(true);
    std::vector<std::vector<std::string>> filas;
    bool hayMas = false;
    while (!q->Eof()) {
        const std::string campos = q->FieldByName("campos").AsString();
        // An article matches by its code, as text or as a number, or by its barcode, as text
        // alone: nullopt turns the numeric comparison off, so leading zeros count there.
        const bool vale = (filtro.documento.empty() ||
                           tieneCampo(campos, "codigo", filtro.documento, documento)) &&
                          (filtro.articulo.empty() ||
                           tieneCampo(campos, "articuloCodigo", filtro.articulo, articulo) ||
                           tieneCampo(campos, "articulo", filtro.articulo, std::nullopt));
        if (vale) {
            // Tested before the row is added: with a limit of 100, the 101st match only sets
            // `hayMas` and is not kept.
            if (filas.size() == static_cast<std::size_t>(filtro.limite)) {
                hayMas = true;
                break;
            }
            const TCampo& clave = q->FieldByName("clave");
            filas.push_back(
                {q->FieldByName("fecha").AsString(), q->FieldByName("dispositivo").AsString(),
                 q->FieldByName("programa").AsString() + "/" + q->FieldByName("accion").AsString(),
                 std::to_string(q->FieldByName("codigo").AsInteger()),
                 std::to_string(q->FieldByName("milisegundos").AsLargeInt()),
                 clave.IsNull() ? "-" : clave.AsString(),
                 q->FieldByName("repetida").AsInteger() != 0 ? "1" : "0", campos});
        }
        q->Next();
    }
    q->Close();
    std::reverse(filas.begin(), filas.end());
    imprimirTabla({"fecha", "dispositivo", "accion", "error", "ms", "clave", "repetida", "campos"},
                  filas, 0);
    std::cout << filas.size() << (filas.size() == 1 ? " fila" : " filas") << " del diario";
    if (hayMas) {
        std::cout << ", las " << filas.size()
                  << " más recientes: hay más (--limite, --desde o --hasta las muestran)";
    }
    std::cout << ".\n";
}

void purgarDiario(TSitio& sitio) {
    const int diasClaves = sitio.diasClaves();
    const int diasDiario = sitio.diasDiario();
    // One moment serves the whole run, so the counts before and after each batch are taken against
    // the same limits and can be compared.
    const std::int64_t ahora = milisegundosEpoca(std::chrono::system_clock::now());
    const std::int64_t limiteClaves = momentoVencido(ahora, diasClaves);
    const std::int64_t limiteDiario = momentoVencido(ahora, diasDiario);
    const std::int64_t clavesAntes = contarVencidas(sitio, "ZQM00050", limiteClaves);
    const std::int64_t diarioAntes = contarVencidas(sitio, "ZQM00051", limiteDiario);
    std::int64_t claves = clavesAntes;
    std::int64_t diario = diarioAntes;
    std::unique_ptr<TVelQuery> q = sitio.sentencia();
    // One batch of each table per round, each its own statement; a round that removes nothing
    // ends it (the programs remove old rows too).
    while (claves > 0 || diario > 0) {
        borrarVencidos(*q, sitio.motor(), diasClaves, diasDiario, kLotePurga, ahora);
        const std::int64_t clavesAhora = contarVencidas(sitio, "ZQM00050", limiteClaves);
        const std::int64_t diarioAhora = contarVencidas(sitio, "ZQM00051", limiteDiario);
        // Progress in either table is enough to go on. With 2500 expired keys and full batches of
        // 1000, the counts go 1500, 500, 0.
        const bool avanzo = clavesAhora < claves || diarioAhora < diario;
        claves = clavesAhora;
        diario = diarioAhora;
        if (!avanzo) {
            break;
        }
    }
    // The totals are the first count less the last, so rows that the programs removed during the
    // run are included.
    std::cout << "Borradas " << clavesAntes - claves << " claves de más de " << diasClaves
              << " días (ZQM00050, DIASCLAVES) y " << diarioAntes - diario
              << " filas del diario de más de " << diasDiario << " días (ZQM00051, DIASDIARIO).\n";
}
