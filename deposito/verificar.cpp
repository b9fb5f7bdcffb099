/*
 * Checks the module's data in the warehouse database against a fixed list of rules, each written
 * as a query that returns the rows breaking it. The command first refuses a database whose module
 * schema is absent or older than the one it knows, then opens a read-only transaction and runs the
 * queries in list order on the site's connection. It prints one outcome per rule, with the
 * offending rows under a broken one, and answers whether everything held. The help text is built
 * from the same list, so a new entry shows up in both.
 */
#include <chrono>
#include <iostream>
#include <string_view>

#include "dataaccess/odbc.h"
#include "deposito/comandos.h"
#include "frame/zq_peticiones.h"

namespace {

// One invariant of the module's data: a query that answers the rows that break it.
struct TVerificacion {
    const char* clave;   // printed with the outcome, for scripts and tests
    const char* nombre;  // what holds when there is no violation
    // The lines of one SELECT, and no rows means the rule holds. In a UNION ALL the result takes
    // its column names from the first branch, which is why aliases such as tabla, numero or veces
    // stand there and the later branches go without; those names become the headings of the
    // printed table.
    std::vector<std::string> sql;
};

// Quantities have two decimals at most: a difference below 0.005 is rounding.
const std::vector<TVerificacion>& verificaciones() {
    // Built on the first call, in the order the outcomes are printed. Rows with null quantities
    // belong to filas_solo_clave, so the sums filter them out and one defect is not reported again
    // there. Picks are compared with the packing per estado: with a packing of 10, 6 in estado 3
    // and 6 in estado 4 pass, while 10.01 in one of them is a violation, as is an article with no
    // packing at all. Stock movements count as cantidad times tipo: a picking movement of 4 with
    // tipo -1 gives movido 4, which has to match a pickeado of 4.
    static const std::vector<TVerificacion> lista = {
        {"filas_solo_clave",
         "no hay filas que solo tienen su clave (reservada y nunca completada)",
         {"SELECT 'ZQM00006' AS tabla, codigo, orden AS numero FROM ZQM00006",
          "WHERE estado IS NULL OR articulo IS NULL OR cantidad IS NULL OR dispositivo IS NULL",
          "UNION ALL", "SELECT 'ZQM00003', codigo, orden FROM ZQM00003",
          "WHERE estado IS NULL OR articulo IS NULL OR cantidad IS NULL OR dispositivo IS NULL",
          "UNION ALL", "SELECT 'ZQM00011', codigo, orden FROM ZQM00011",
          "WHERE estado IS NULL OR articulo IS NULL OR cantidad IS NULL OR dispositivo IS NULL",
          "UNION ALL", "SELECT 'ZQM00014', codigo, 0 FROM ZQM00014",
          "WHERE tipo IS NULL OR articulo IS NULL OR cantidad IS NULL OR ubicacion IS NULL",
          "UNION ALL", "SELECT 'ZQM00040', codigo, orden FROM ZQM00040",
          "WHERE operacion IS NULL"}},
        {"orden_repetido",
         "cada pickeo o línea recibida tiene un orden propio en su documento",
         {"SELECT 'ZQM00006' AS tabla, codigo, orden, COUNT(*) AS veces FROM ZQM00006",
          "GROUP BY codigo, orden HAVING COUNT(*) > 1", "UNION ALL",
          "SELECT 'ZQM00003', codigo, orden, COUNT(*) FROM ZQM00003",
          "GROUP BY codigo, orden HAVING COUNT(*) > 1", "UNION ALL",
          "SELECT 'ZQM00011', codigo, orden, COUNT(*) FROM ZQM00011",
          "GROUP BY codigo, orden HAVING COUNT(*) > 1"}},
        {"operacion_repetida",
         "cada operación de dispositivo tiene un número propio (ZQM00040)",
         {"SELECT codigo, tipo, estado, dispositivo, orden, COUNT(*) AS veces FROM ZQM00040",
          "GROUP BY codigo, tipo, estado, dispositivo, orden HAVING COUNT(*) > 1"}},
        {"pickeado_mayor_que_packing",
         "lo pickeado de cada artículo de una reserva no pasa de su packing",
         {"SELECT codigo, estado, articulo, pickeado, packing FROM (",
          "  SELECT p.codigo, p.estado, p.articulo, SUM(p.cantidad) AS pickeado,",
          "    (SELECT SUM(lr.cantidad) FROM BELKO075 lr, BELKO064A ld",
          "     WHERE lr.id_salida = p.codigo AND lr.salida = 0 AND lr.desglose = ld.desglose",
          "       AND lr.orden = ld.orden AND ld.articulo = p.articulo) AS packing",
          "  FROM ZQM00006 p WHERE p.articulo IS NOT NULL AND p.cantidad IS NOT NULL",
          "  GROUP BY p.codigo, p.estado, p.articulo", ") l",
          "WHERE packing IS NULL OR pickeado > packing + 0.005",
          "ORDER BY codigo, estado, articulo"}},
        {"ubicacion_bajo_cero",
         "ninguna ubicación tiene stock bajo cero (ZQM00014)",
         {"SELECT articulo, ubicacion, SUM(cantidad * tipo) AS saldo FROM ZQM00014",
          "WHERE tipo IS NOT NULL AND cantidad IS NOT NULL", "GROUP BY articulo, ubicacion",
          "HAVING SUM(cantidad * tipo) < -0.005", "ORDER BY articulo, ubicacion"}},
        {"pickeo_sin_movimiento",
         "lo pickeado en estado 3 de cada artículo y ubicación de una reserva es lo que sus "
         "movimientos de stock sacaron de ella",
         {"SELECT codigo, articulo, ubicacion, SUM(pickeado) AS pickeado, SUM(movido) AS movido",
          "FROM (",
          "  SELECT codigo, articulo, ubicacion, cantidad AS pickeado, 0 AS movido FROM ZQM00006",
          "  WHERE estado = 3 AND articulo IS NOT NULL AND cantidad IS NOT NULL", "  UNION ALL",
          "  SELECT codigo_oper, articulo, ubicacion, 0, -(cantidad * tipo) FROM ZQM00014",
          "  WHERE tipo_oper = 2 AND tipo IS NOT NULL AND cantidad IS NOT NULL", ") u",
          "GROUP BY codigo, articulo, ubicacion",
          "HAVING SUM(pickeado) - SUM(movido) > 0.005 OR SUM(movido) - SUM(pickeado) > 0.005",
          "ORDER BY codigo, articulo, ubicacion"}},
        {"pickeo_sin_operacion",
         "los pickeos y líneas de cada documento, estado y dispositivo tienen su operación de "
         "dispositivo (ZQM00040)",
         {"SELECT 'ZQM00006' AS tabla, p.codigo, p.estado, p.dispositivo, COUNT(*) AS filas",
          "FROM ZQM00006 p WHERE p.estado IS NOT NULL AND p.dispositivo IS NOT NULL",
          "AND NOT EXISTS (SELECT 1 FROM ZQM00040 o WHERE o.codigo = p.codigo AND o.tipo = 2",
          "  AND o.estado = p.estado AND o.dispositivo = p.dispositivo)",
          "GROUP BY p.codigo, p.estado, p.dispositivo", "UNION ALL",
          "SELECT 'ZQM00003', p.codigo, p.estado, p.dispositivo, COUNT(*)",
          "FROM ZQM00003 p WHERE p.estado IS NOT NULL AND p.dispositivo IS NOT NULL",
          "AND NOT EXISTS (SELECT 1 FROM ZQM00040 o WHERE o.codigo = p.codigo AND o.tipo = 1",
          "  AND o.estado = p.estado AND o.dispositivo = p.dispositivo)",
          "GROUP BY p.codigo, p.estado, p.dispositivo", "UNION ALL",
          "SELECT 'ZQM00011', p.codigo, p.estado, p.dispositivo, COUNT(*)",
          "FROM ZQM00011 p WHERE p.estado IS NOT NULL AND p.dispositivo IS NOT NULL",
          "AND NOT EXISTS (SELECT 1 FROM ZQM00040 o WHERE o.codigo = p.codigo AND o.tipo = 3",
          "  AND o.estado = p.estado AND o.dispositivo = p.dispositivo)",
          "GROUP BY p.codigo, p.estado, p.dispositivo"}},
        {"estado_desconocido",
         "los cabezales y los pickeos están en estados conocidos (cabezales de reservas y "
         "salidas -3 a 4, de ingresos -3 a 5; pickeos y líneas 3 o 4)",
         {"SELECT 'ZQM00005' AS tabla, codigo, 0 AS orden, estado FROM ZQM00005",
          "WHERE estado IS NULL OR estado < -3 OR estado > 4", "UNION ALL",
          "SELECT 'ZQM00010', codigo, 0, estado FROM ZQM00010",
          "WHERE estado IS NULL OR estado < -3 OR estado > 4", "UNION ALL",
          "SELECT 'ZQM00002', codigo, 0, estado FROM ZQM00002",
          "WHERE estado IS NULL OR estado < -3 OR estado > 5", "UNION ALL",
          "SELECT 'ZQM00006', codigo, orden, estado FROM ZQM00006",
          "WHERE estado IS NOT NULL AND estado NOT IN (3, 4)", "UNION ALL",
          "SELECT 'ZQM00003', codigo, orden, estado FROM ZQM00003",
          "WHERE estado IS NOT NULL AND estado NOT IN (3, 4)", "UNION ALL",
          "SELECT 'ZQM00011', codigo, orden, estado FROM ZQM00011",
          "WHERE estado IS NOT NULL AND estado NOT IN (3, 4)"}},
        {"asignacion_invalida",
         "cada asignación es de un dispositivo registrado y de un tipo conocido (1 a 3)",
         {"SELECT a.codigo, a.dispositivo, a.tipo_operativa FROM ZQM00009 a",
          "WHERE a.tipo_operativa NOT IN (1, 2, 3)",
          "OR NOT EXISTS (SELECT 1 FROM ZQM00001 d WHERE d.codigo = a.dispositivo)",
          "ORDER BY a.codigo, a.dispositivo"}},
        {"diario_repetida_sin_clave",
         "cada fila del diario marcada repetida tiene su clave, y repetida es 0 o 1 (ZQM00051)",
         {"SELECT id, fecha, dispositivo, programa, accion, repetida FROM ZQM00051",
          "WHERE repetida NOT IN (0, 1) OR (repetida = 1 AND clave IS NULL)", "ORDER BY id"}},
        {"diario_tiempo_negativo",
         "ninguna fila del diario tardó menos de 0 milisegundos (ZQM00051)",
         {"SELECT id, fecha, dispositivo, programa, accion, milisegundos FROM ZQM00051",
          "WHERE milisegundos < 0", "ORDER BY id"}},
        // A kept save with a key writes its key row and its journal row in one unit, with the
        // same moment; journal rows older than DIASDIARIO may be gone (an hour of margin for a
        // removal running meanwhile).
        {"clave_sin_diario",
         "cada clave guardada (ZQM00050) de los últimos DIASDIARIO días tiene su fila del diario "
         "sin error, no repetida, del mismo dispositivo, clave, acción y momento",
         {"SELECT c.dispositivo, c.clave, c.programa, c.accion, c.momento FROM ZQM00050 c",
          "WHERE c.momento >= {LIMITE_DIARIO}",
          "AND NOT EXISTS (SELECT 1 FROM ZQM00051 d WHERE d.dispositivo = c.dispositivo",
          "  AND d.clave = c.clave AND d.momento = c.momento AND d.programa = c.programa",
          "  AND d.accion = c.accion AND d.repetida = 0 AND d.codigo = 0)",
          "ORDER BY c.momento, c.dispositivo, c.clave"}},
    };
    // The list lives until the process ends, so references into it stay valid. A query that
    // depends on how long the journal is kept writes the marker {LIMITE_DIARIO} where the number
    // goes, and verificar fills it in on a copy.
    return lista;
}

// A transaction that only reads, so that every check sees the same moment of the database and
// none can write: SQLite a deferred BEGIN (its snapshot is taken at the first read, and
// writers go on in WAL mode); PostgreSQL REPEATABLE READ, READ ONLY; MariaDB START
// TRANSACTION READ ONLY WITH CONSISTENT SNAPSHOT. Rolled back by the destructor.
class TSoloLectura {
  public:
    // Takes the underlying ODBC connection from the DBConn. The transaction belongs to that
    // connection, so the checks are covered by it as long as their queries run there too.
    explicit TSoloLectura(DBConn& conexion) : FConexion(conexion.conexion(conexion.tipo)) {
        FMotor = FConexion->motor();
        switch (FMotor) {
            case TMotorSql::SQLite:
                // SQLite gets its transaction as plain SQL, without touching the auto-commit
                // setting, and so the destructor ends it with a ROLLBACK statement instead of
                // deshacer.
                orden("BEGIN");
                break;
            case TMotorSql::PostgreSQL:
                // Auto-commit goes off first because SET TRANSACTION acts on the current
                // transaction alone: sent as a statement of its own it would have no effect on the
                // checks. It must also come before the first query, as PostgreSQL refuses to
                // change the isolation level after one.
                FConexion->autoConfirmar(false);
                orden("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
                break;
            case TMotorSql::MySQL:
                FConexion->autoConfirmar(false);
                // WITH CONSISTENT SNAPSHOT fixes the view of the data at this statement; a plain
                // START TRANSACTION would fix it at the first read. It covers tables of engines
                // that keep row versions, such as InnoDB.
                orden("START TRANSACTION READ ONLY, WITH CONSISTENT SNAPSHOT");
                break;
            default:
                // For another engine no transaction is opened, so the checks there do not share
                // one moment of the database, and the destructor has nothing to undo.
                break;
        }
    }
    // Runs on both returns of verificar and when an exception leaves it. Errors stop here because
    // an exception leaving a destructor would end the program.
    ~TSoloLectura() {
        try {
            if (FMotor == TMotorSql::SQLite) {
                orden("ROLLBACK");
            } else if (FMotor != TMotorSql::Otro) {
                // The rollback has to come before auto-commit is turned back on: under ODBC,
                // switching from manual to automatic commit commits the transaction that is open.
                FConexion->deshacer();
                FConexion->autoConfirmar(true);
            }
        } catch (const std::exception&) {
            // The process ends right after: the server drops the transaction with the session.
        }
    }
    TSoloLectura(const TSoloLectura&) = delete;
    TSoloLectura& operator=(const TSoloLectura&) = delete;

  private:
    // Runs one control statement on its own statement object, which is gone before the next one
    // starts.
    void orden(const std::string& texto) {
        TOdbcSentencia sentencia(FConexion);
        sentencia.ejecutar(texto);
    }
    // Shared ownership keeps the connection alive until the destructor has ended the transaction.
    std::shared_ptr<TOdbcConexion> FConexion;
    // Stays Otro until the constructor asks the connection; the destructor chooses from it how to
    // close what was opened.
    TMotorSql FMotor = TMotorSql::Otro;
};

// Stands in a check's SQL for the moment before which journal rows may have been removed.
constexpr std::string_view kMarcaLimiteDiario = "{LIMITE_DIARIO}";
// An hour: a removal running meanwhile took its moment later than this check.
constexpr std::int64_t kMargenDiario = std::int64_t{60} * 60 * 1000;

// A violation's rows shown at most; the count says how many more.
constexpr size_t kFilasMostradas = 50;

}  // namespace

// One indented line per check, "  clave: nombre", read from the list alone, so it works without a
// site or a connection.
std::string descripcionVerificaciones() {
    std::string texto;
    for (const TVerificacion& v : verificaciones()) {
        texto += "  " + std::string(v.clave) + ": " + v.nombre + "\n";
    }
    return texto;
}

// Answers true when all the checks ran and none returned rows. The two refusals are thrown before
// anything is printed or the transaction opened; a check that fails later is reported and the rest
// go on.
bool verificar(TSitio& sitio) {
    const int version = versionDelModulo(sitio);
    if (version == 0) {
        throw TRechazo("La base de datos de " + sitio.fuente() +
                       " no tiene las tablas del módulo: corra deposito instalar.");
    }
    // The checks read the tables of every step this command knows.
    if (version < versionDelComando(sitio)) {
        throw TRechazo("La base de datos de " + sitio.fuente() + " está en la versión " +
                       std::to_string(version) +
                       " del esquema del módulo y este deposito "
                       "revisa la " +
                       std::to_string(versionDelComando(sitio)) +
                       ": corra deposito instalar antes.");
    }
    std::cout << "Verificando los datos del módulo en " << sitio.fuente() << " ("
              << sitio.carpetaMotor()
              << "): ok, la regla se cumple; VIOLACION, no se cumple, con las filas que la "
                 "rompen.\n";
    int violaciones = 0;
    // The limit is in milliseconds since the epoch, like the momento columns it is compared with.
    // Adding the margin of 3,600,000 moves it one hour later, so keys from the oldest hour of the
    // period are not checked: their journal rows may be removed between this reading of the clock
    // and the snapshot.
    const std::string limiteDiario = std::to_string(
        momentoVencido(milisegundosEpoca(std::chrono::system_clock::now()), sitio.diasDiario()) +
        kMargenDiario);
    // Has to stay in scope for the whole loop: its destructor ends the transaction, and later
    // checks would then see newer data than the earlier ones.
    TSoloLectura lectura(sitio.conexion());
    for (const TVerificacion& v : verificaciones()) {
        std::vector<std::string> columnas;
        std::vector<std::vector<std::string>> filas;
        // A copy, since the list is shared and constant and the marker is replaced in place. The
        // first marker of a line is the one replaced, so a query must not put two on the same
        // line.
        std::vector<std::string> sql = v.sql;
        for (std::string& linea : sql) {
            const std::size_t marca = linea.find(kMarcaLimiteDiario);
            if (marca != std::string::npos) {
                linea.replace(marca, kMarcaLimiteDiario.size(), limiteDiario);
            }
        }
        try {
            filas = sitio.filas(sql, &columnas);
        } catch (const DBError& e) {
            // A query that could not run counts like a broken rule, so the result cannot be true
            // while some rule went unexamined. The label NO REVISADO tells the two cases apart.
            ++violaciones;
            std::cout << "  NO REVISADO " << v.clave << ": " << e.what() << "\n";
            continue;
        }
        if (filas.empty()) {
            std::cout << "  ok          " << v.clave << ": " << v.nombre << "\n";
            continue;
        }
        ++violaciones;
        std::cout << "  VIOLACION   " << v.clave << " (" << filas.size()
                  << (filas.size() == 1 ? " fila" : " filas") << "): " << v.nombre << "\n";
        // All the rows were loaded, so the count above is complete even though the table is cut:
        // with 120 rows the heading says 120, 50 are printed and a last line accounts for the
        // other 70.
        imprimirTabla(columnas, filas, 6, kFilasMostradas);
    }
    if (violaciones == 0) {
        std::cout << "Sin violaciones (" << verificaciones().size() << " revisiones).\n";
        return true;
    }
    std::cout << violaciones << " de " << verificaciones().size()
              << " revisiones con violaciones.\n";
    return false;
}
