#pragma once

// The shape of a statement: its text with the literal values taken out, so that statements that
// differ only in their values share one prepared plan on PostgreSQL (TFormasSesion).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TFormaSql {
    // The text with $1, $2, ... where its literals were, everything else as it was.
    std::string forma;
    // The literals taken out, as written ("5", "12.50", "'PDA1'"), in order.
    std::vector<std::string> valores;
    // The type each literal has in PostgreSQL's reading: "int4" or "int8" for an integer that
    // fits, "numeric" for any other number, "unknown" for a quoted string, whose type comes from
    // where it stands, as a string literal's does.
    std::vector<std::string> tipos;
};

// The shape of `sql`, or nullopt when it has none this reading can be sure of: not one
// SELECT, INSERT, UPDATE, DELETE or WITH statement, or anything in it this reading does not
// take apart the way the server does (a comment, a semicolon, a dollar sign or a question
// mark outside a string, a string with a backslash or with a prefix such as E'...', a number
// run into a word, a quoted name or string left open). A literal stays in the shape where a
// parameter would not mean the same: in an ORDER BY or GROUP BY list (a number there is a
// column's position). Never throws.
std::optional<TFormaSql> formaSql(std::string_view sql);

// The shapes one PostgreSQL session has prepared, and the text each statement sends. A shape
// seen a second time is prepared under a name of its own ("PREPARE name (types) AS shape") and
// from then on runs as "EXECUTE name(values)": the server parses and plans it once instead of at
// every statement. After kUsosPorPlan runs a shape is prepared again: the server keeps a
// prepared statement's plan until the statistics of its tables change, and a plan made while a
// table was small would go on reading the whole table as it grows.
//
// Nothing is prepared inside a transaction: psqlODBC takes a failed statement back by going back
// to a savepoint of its own, and one that failed on a handle of its own (a refused PREPARE) may
// take back statements of the unit that had run. A shape due while a transaction is open is
// prepared when it has ended (prepararPendientes); until then it runs as before.
class TFormasSesion {
  public:
    // Sends the orders (PREPARE, DEALLOCATE) a shape needs, in order, and answers whether the
    // server took every one.
    using TOrdenes = std::function<bool(const std::vector<std::string>&)>;

    static constexpr int kUsosPorPlan = 100;
    static constexpr std::size_t kMaximoFormas = 256;

    // The text to send for `sql`. Outside a transaction (`enTransaccion` false) first sends
    // through `ordenar` what its shape needs; inside one, leaves that for prepararPendientes.
    // `sql` itself for a statement without a shape, one seen once, one not prepared yet, one
    // whose orders the server refused (from then on in this session), and when the session knows
    // kMaximoFormas shapes already (the shapes seen only once then make room).
    std::string texto(const std::string& sql, const TOrdenes& ordenar, bool enTransaccion);
    // Sends the orders of the shapes that came due inside a transaction. REQUIRES: no
    // transaction open.
    void prepararPendientes(const TOrdenes& ordenar);
    // Forgets every shape: a new session, or one whose prepared statements are gone.
    void olvidar();
    // How many shapes are prepared now.
    std::size_t preparadas() const;

  private:
    enum class TEstado { Vista, Preparada, Rechazada };
    struct TForma {
        TEstado estado = TEstado::Vista;
        std::string nombre;
        int usos = 0;                      // runs since it was prepared
        std::vector<std::string> ordenes;  // due, waiting for the transaction's end
    };
    // The orders that prepare `forma` (of the statement's shape `actual`), now or again.
    std::vector<std::string> ordenesDe(TForma& forma, const TFormaSql& actual);
    // Sends `ordenes` for `forma` and notes the server's answer.
    static void enviar(TForma& forma, const std::vector<std::string>& ordenes,
                       const TOrdenes& ordenar);

    std::unordered_map<std::string, TForma> FFormas;  // by shape and types
    std::vector<std::string> FPendientes;             // keys of the shapes with orders due
    int FNombres = 0;
};
