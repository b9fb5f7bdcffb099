// `deposito`: the operators' command of a site. It works through the site.cfg beside it (or the
// one --config names) and the ODBC data source DBALIASDEPOSITO names, as the programs do.
// Exit status: 0 done, 1 refused or a violation found, 2 a wrong command line.

#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/formato_numeros.h"
#include "dataaccess/db_error.h"
#include "deposito/comandos.h"
#include "deposito/sitio.h"

namespace {

// Printed as it stands, so its line breaks and alignment reach the terminal. The orders listed
// here are the ones correr branches on and the statuses the ones main returns, so a change there
// needs one here.
constexpr const char* kAyudaGeneral = R"(Uso: deposito [--config ARCHIVO] ORDEN [argumentos]

La orden de los operadores de un sitio. Trabaja con el site.cfg que está junto a ella (o el
que nombra --config) y con la base de datos del depósito que nombra (DBALIASDEPOSITO), por las
mismas fuentes de datos ODBC que los programas reservas e ingresos.

Órdenes:
  instalar                       crea las tablas del módulo o las pone al día
  dispositivo alta NOMBRE        registra un equipo
  dispositivo baja NOMBRE        da de baja un equipo y sus asignaciones
  dispositivo lista [NOMBRE]     los equipos, o las asignaciones de uno
  asignar DOCUMENTO DISPOSITIVO --tipo reserva|salida|ingreso
                                 asigna un documento a un equipo
  desasignar DOCUMENTO DISPOSITIVO --tipo reserva|salida|ingreso
                                 quita esa asignación
  verificar                      revisa los datos del módulo; no cambia nada
  diario [filtros]               las grabaciones y borrados de los equipos
  diario --purgar                borra las claves y filas del diario vencidas
  respaldo DESTINO               copia coherente de una base SQLite

Opciones:
  --config ARCHIVO   el site.cfg a usar (si no, el que está junto a deposito)
  -h, --help         esta ayuda; "deposito ORDEN --help" la de cada orden

Salida: 0 hecho; 1 rechazado, o verificar halló violaciones; 2 uso incorrecto.
)";

// The help of each order, keyed by the word main looks up. desasignar has no entry of its own:
// main turns it into asignar first. A new order needs an entry here, or its --help ends as an
// unknown order with status 2.
const std::map<std::string, std::string>& ayudas() {
    // Built on the first call. Later calls return the same map, which lets main compare an
    // iterator from one call with end() from another.
    static const std::map<std::string, std::string> textos = {
        {"instalar", R"(Uso: deposito [--config ARCHIVO] instalar [--hasta VERSION]

Crea las tablas propias del módulo (ZQM*, ZQMBLOQUEOS) en la base de datos del depósito, que
ya tiene las tablas del sistema anfitrión (BELKO061, BELKO063A, BELKO064A, BELKO075, BELKO085,
PXD00004), o pone al día una instalación anterior. La versión del esquema queda anotada en la
tabla ZQMESQUEMA, un paso por fila; cada paso corre una sola vez. En SQLite y PostgreSQL cada
paso corre en una transacción: si falla no queda nada de él. En MariaDB no: MariaDB confirma
cada CREATE por sí solo; un paso cortado se corre de nuevo entero la vez siguiente y se
completa. Correrla otra vez sobre una base al día no cambia nada.

Rechaza (salida 1), sin cambiar nada, una base a la que le faltan tablas del sistema
anfitrión, o cuya versión es más nueva que la de esta orden.

  --hasta VERSION   se detiene en esa versión (para subir paso a paso)
)"},
        {"dispositivo", R"(Uso: deposito [--config ARCHIVO] dispositivo alta NOMBRE
     deposito [--config ARCHIVO] dispositivo baja NOMBRE
     deposito [--config ARCHIVO] dispositivo lista [NOMBRE]

Los equipos registrados (tabla ZQM00001). NOMBRE es el texto que el equipo guarda en su cookie
"dispositivo" al registrarse en la página registro.html; un equipo que no está registrado
recibe el error 401 "Registre el equipo nuevamente".

  alta NOMBRE    registra el equipo con el código siguiente al mayor; rechaza un nombre ya
                 registrado
  baja NOMBRE    lo quita, con sus asignaciones (ZQM00009); sus pickeos y operaciones quedan
  lista          los equipos: código, nombre y cuántos documentos tiene asignados de cada tipo
  lista NOMBRE   los documentos asignados a ese equipo

Un nombre que no está registrado es un error (salida 1) que lo dice.
)"},
        {"asignar", R"(Uso: deposito [--config ARCHIVO] asignar DOCUMENTO DISPOSITIVO --tipo TIPO
     deposito [--config ARCHIVO] desasignar DOCUMENTO DISPOSITIVO --tipo TIPO

Asigna a un equipo (o le quita) un documento para que lo vea en su lista (tabla ZQM00009).
DOCUMENTO es el código del documento; DISPOSITIVO, el nombre del equipo. TIPO es:
  reserva   una reserva (BELKO085 con tipo 1), para pickear en reservas
  salida    un documento de salida (BELKO085 con tipo 0), para las salidas de reservas
  ingreso   un documento de ingreso (BELKO063A), para recibir en ingresos

Un equipo que no está registrado, un documento que no existe o que es de otro tipo, asignar lo
ya asignado y desasignar lo que no lo está son errores (salida 1) que lo dicen. Asignar un
documento que los equipos no listan (confirmado, ya desglosado u oculto por su estado) lo asigna
igual y avisa.
)"},
        {"verificar", R"(Uso: deposito [--config ARCHIVO] verificar

Revisa los datos del módulo contra sus invariantes y muestra cada violación con las filas que
la forman; no cambia nada (lee en una transacción de solo lectura donde el motor la tiene).
Sale con 1 si halló alguna violación, 0 si no. Revisa:
)"},
        {"diario",
         R"(Uso: deposito [--config ARCHIVO] diario [--dispositivo NOMBRE] [--documento CODIGO]
         [--articulo ARTICULO] [--desde MOMENTO] [--hasta MOMENTO] [--limite N]
     deposito [--config ARCHIVO] diario --purgar

Muestra el diario de grabaciones y borrados (tabla ZQM00051): una fila por cada pedido de
grabar o borrar de reservas e ingresos, la más antigua primero, en columnas:
  fecha        hora local del pedido (aaaa-mm-dd hh:mm:ss.mmm)
  dispositivo  el nombre del equipo
  accion       programa/acción
  error        el código de error de la respuesta (0, hecho)
  ms           los milisegundos que tardó
  clave        su Idempotency-Key (- sin ella)
  repetida     1 si fue respondido con la respuesta guardada de esa clave, sin hacer nada
  campos       los campos recibidos (nombre=valor&...)

Filtros (se combinan):
  --dispositivo NOMBRE   las de ese equipo
  --documento CODIGO     las del documento de ese código (el campo codigo)
  --articulo ARTICULO    las de ese artículo: su código (campo articuloCodigo) o su código de
                         barras (campo articulo)
  --desde MOMENTO        desde ese momento, inclusive
  --hasta MOMENTO        hasta ese momento, todo él inclusive ("2027-01-03" es el día entero,
                         "2027-01-03 10:00" ese minuto entero)
  --limite N             muestra las N más recientes de las que pasan (100 si no se da) y
                         avisa cuando hay más
MOMENTO es la hora local como la escribe el diario, cortada tras el día, la hora, el minuto o
el segundo: "2027-01-03", "2027-01-03 10", "2027-01-03 10:00", "2027-01-03 10:00:30".

--purgar borra lo vencido, como los programas lo hacen de vez en cuando: las claves (ZQM00050)
de más de DIASCLAVES días (7 si site.cfg no lo da) y las filas del diario de más de DIASDIARIO
días (90 si no), por tandas de 1000 filas, y dice cuántas borró de cada tabla. No toca nada
más. Conviene correrla una vez por día (un temporizador de systemd o una línea de cron).
)"},
        {"respaldo", R"(Uso: deposito [--config ARCHIVO] respaldo DESTINO

Con una base SQLite: escribe en el archivo DESTINO (que no debe existir) una copia coherente de
la base del depósito, también mientras los programas la usan (VACUUM INTO: lee en una sola
transacción, y la copia no necesita sus archivos -wal ni -shm). Para restaurar: detenga los
programas, reemplace el archivo de la base por la copia (y borre sus -wal y -shm), vuelva a
arrancarlos y corra deposito verificar.

Con PostgreSQL o MariaDB no copia nada: dice qué herramienta usar (pg_dump, mariadb-dump).
)"},
    };
    return textos;
}

// The command line split into parts but not yet judged: leerLinea fills it without knowing which
// order will run, and correr decides which options and how many arguments that order takes.
struct TLinea {
    std::optional<std::string> config;
    bool ayuda = false;
    // Values stay as text because their meaning depends on the order: --hasta is a version number
    // for instalar and a moment for diario. Keys keep their dashes, and a repeated option keeps
    // its last value.
    std::map<std::string, std::string> opciones;  // --tipo, --hasta, the filters of diario
    bool purgar = false;
    // The order itself is at 0, then what it works on. Options may stand anywhere, so "--tipo
    // reserva asignar 15 PDA1" and "asignar 15 PDA1 --tipo reserva" both give asignar, 15, PDA1.
    std::vector<std::string> argumentos;
};

// Walks the words once, from 1 because argv[0] is the program. An unknown option or a missing
// value throws TUsoIncorrecto even when --help is also there. Words with a single dash, other than
// -h, count as arguments.
TLinea leerLinea(int argc, char** argv) {
    TLinea linea;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            linea.ayuda = true;
        } else if (arg == "--purgar") {
            linea.purgar = true;
        } else if (arg == "--config" || arg == "--tipo" || arg == "--hasta" ||
                   arg == "--dispositivo" || arg == "--documento" || arg == "--articulo" ||
                   arg == "--desde" || arg == "--limite") {
            // The next word is taken as the value whatever it looks like: "--tipo --help" sets
            // --tipo to "--help" and asks for no help. Only the end of the line counts as a
            // missing value.
            if (i + 1 >= argc) {
                throw TUsoIncorrecto(arg + " necesita un valor");
            }
            if (arg == "--config") {
                linea.config = argv[++i];
            } else {
                linea.opciones[arg] = argv[++i];
            }
        } else if (arg.starts_with("--")) {
            // "--tipo=reserva" ends here too, since the names above are compared whole.
            throw TUsoIncorrecto("opción desconocida: " + arg);
        } else {
            linea.argumentos.push_back(arg);
        }
    }
    return linea;
}

// Counts what follows the order, so "dispositivo lista PDA1" has 2. argumentos must not be empty,
// or the unsigned subtraction would wrap round; main makes sure of that before it calls correr.
void exigirArgumentos(const TLinea& linea, size_t minimo, size_t maximo) {
    const size_t n = linea.argumentos.size() - 1;
    if (n < minimo || n > maximo) {
        throw TUsoIncorrecto("número de argumentos equivocado para " + linea.argumentos[0]);
    }
}

// Picks the branch by the first word and returns the exit status. Each branch checks the command
// line before it calls sitio(), so a misuse throws TUsoIncorrecto without reading site.cfg or
// connecting. Keep that order in a new branch.
int correr(const TLinea& linea) {
    const std::string& orden = linea.argumentos[0];
    // sinOpcionesSalvo looks only at opciones, so it can't catch this flag.
    if (linea.purgar && orden != "diario") {
        throw TUsoIncorrecto("--purgar no es una opción de " + orden);
    }
    // Building a TSitio loads the configuration and opens the connection, so this is a lambda that
    // a branch calls once its checks are done. The connection lasts as long as the returned
    // pointer.
    const auto sitio = [&linea]() {
        return std::make_unique<TSitio>(linea.config ? std::filesystem::path(*linea.config)
                                                     : cfgJuntoAlPrograma());
    };
    // Refuses an option the order doesn't take, so that --limite with instalar stops the run
    // instead of being ignored. An empty list refuses everything in opciones; --config isn't kept
    // there and goes with any order.
    const auto sinOpcionesSalvo = [&linea](std::initializer_list<const char*> validas) {
        for (const auto& [nombre, valor] : linea.opciones) {
            bool vale = false;
            for (const char* v : validas) {
                vale = vale || nombre == v;
            }
            if (!vale) {
                throw TUsoIncorrecto(nombre + " no es una opción de " + linea.argumentos[0]);
            }
        }
    };
    if (orden == "instalar") {
        exigirArgumentos(linea, 0, 0);
        sinOpcionesSalvo({"--hasta"});
        // 0 tells instalar to go on without a limit, which is why a version given by the user must
        // be at least 1.
        int hasta = 0;
        if (linea.opciones.contains("--hasta")) {
            const auto valor = leerEntero(linea.opciones.at("--hasta"));
            if (!valor || *valor < 1 || *valor > 999) {
                throw TUsoIncorrecto("--hasta necesita un número de versión");
            }
            hasta = static_cast<int>(*valor);
        }
        // The temporary TSitio lives to the end of this statement, so the connection stays open
        // for the whole of instalar.
        instalar(*sitio(), hasta);
        return 0;
    }
    if (orden == "dispositivo") {
        sinOpcionesSalvo({});
        // Needed before argumentos[1] is read; the exact count depends on the action and is
        // checked below.
        if (linea.argumentos.size() < 2) {
            throw TUsoIncorrecto("dispositivo necesita alta, baja o lista");
        }
        const std::string& que = linea.argumentos[1];
        if (que == "alta" || que == "baja") {
            exigirArgumentos(linea, 2, 2);
            auto s = sitio();
            que == "alta" ? altaDispositivo(*s, linea.argumentos[2])
                          : bajaDispositivo(*s, linea.argumentos[2]);
            return 0;
        }
        if (que == "lista") {
            // 1 is lista alone, 2 is lista with a name. Without a name an empty string is passed
            // on.
            exigirArgumentos(linea, 1, 2);
            auto s = sitio();
            listarDispositivos(*s, linea.argumentos.size() > 2 ? linea.argumentos[2] : "");
            return 0;
        }
        throw TUsoIncorrecto("dispositivo necesita alta, baja o lista, no " + que);
    }
    if (orden == "asignar" || orden == "desasignar") {
        exigirArgumentos(linea, 2, 2);
        sinOpcionesSalvo({"--tipo"});
        // Without this test, at() below would throw std::out_of_range and main would end with
        // status 1 instead of 2.
        if (!linea.opciones.contains("--tipo")) {
            throw TUsoIncorrecto(orden + " necesita --tipo reserva|salida|ingreso");
        }
        const std::optional<TTipoAsignacion> tipo = tipoAsignacion(linea.opciones.at("--tipo"));
        if (!tipo) {
            throw TUsoIncorrecto("--tipo es reserva, salida o ingreso, no " +
                                 linea.opciones.at("--tipo"));
        }
        const std::optional<long long> documento = leerEntero(linea.argumentos[1]);
        // 2147483647 is the largest 32-bit int, so the cast below keeps the value; 2147483648 is
        // refused here.
        if (!documento || *documento <= 0 || *documento > 2147483647) {
            throw TUsoIncorrecto("DOCUMENTO es el código del documento, un número: " +
                                 linea.argumentos[1]);
        }
        auto s = sitio();
        asignar(*s, orden == "asignar", static_cast<int>(*documento), linea.argumentos[2], *tipo);
        return 0;
    }
    if (orden == "verificar") {
        exigirArgumentos(linea, 0, 0);
        sinOpcionesSalvo({});
        auto s = sitio();
        return verificar(*s) ? 0 : 1;
    }
    if (orden == "diario") {
        exigirArgumentos(linea, 0, 0);
        // Purging takes no filters: "diario --purgar --desde 2027-01-03" is a misuse, so nobody is
        // left believing that only those rows will go.
        if (linea.purgar) {
            sinOpcionesSalvo({});
            auto s = sitio();
            purgarDiario(*s);
            return 0;
        }
        sinOpcionesSalvo(
            {"--dispositivo", "--documento", "--articulo", "--desde", "--hasta", "--limite"});
        // A filter not given and one given as an empty string both come out empty, and the checks
        // below skip empty ones.
        const auto opcion = [&linea](const char* nombre) {
            const auto it = linea.opciones.find(nombre);
            return it == linea.opciones.end() ? std::string() : it->second;
        };
        // limite keeps the value TFiltroDiario gives it unless --limite sets it below. The
        // designators have to follow the order in which the struct declares its fields.
        TFiltroDiario filtro{.dispositivo = opcion("--dispositivo"),
                             .documento = opcion("--documento"),
                             .articulo = opcion("--articulo"),
                             .desde = opcion("--desde"),
                             .hasta = opcion("--hasta")};
        if (!filtro.documento.empty() && !leerEntero(filtro.documento)) {
            throw TUsoIncorrecto("--documento es el código del documento, un número: " +
                                 filtro.documento);
        }
        // Only the form is checked here; the filter already holds the text as typed.
        for (const char* nombre : {"--desde", "--hasta"}) {
            const std::string valor = opcion(nombre);
            if (!valor.empty() && !esFechaDiario(valor)) {
                throw TUsoIncorrecto(std::string(nombre) +
                                     " es un momento como \"2027-01-03 10:00\", no " + valor);
            }
        }
        if (const std::string limite = opcion("--limite"); !limite.empty()) {
            const auto valor = leerEntero(limite);
            if (!valor || *valor < 1 || *valor > 1000000) {
                throw TUsoIncorrecto("--limite es un número de filas de 1 a 1000000: " + limite);
            }
            filtro.limite = static_cast<int>(*valor);
        }
        auto s = sitio();
        leerDiario(*s, filtro);
        return 0;
    }
    if (orden == "respaldo") {
        exigirArgumentos(linea, 1, 1);
        sinOpcionesSalvo({});
        auto s = sitio();
        respaldo(*s, linea.argumentos[1]);
        return 0;
    }
    throw TUsoIncorrecto("orden desconocida: " + orden);
}

}  // namespace

// Reads the line, answers help or runs the order, and turns exceptions into exit statuses. Help
// comes before correr, so it needs neither a site.cfg nor a database, and the arguments after the
// order aren't checked: "dispositivo x y z --help" prints the help of dispositivo.
int main(int argc, char** argv) {
    try {
        const TLinea linea = leerLinea(argc, argv);
        // From here on argumentos[0] exists, as correr and exigirArgumentos need. Plain "deposito"
        // is a misuse (standard error, 2); "deposito --help" is a request fulfilled (standard
        // output, 0).
        if (linea.argumentos.empty()) {
            (linea.ayuda ? std::cout : std::cerr) << kAyudaGeneral;
            return linea.ayuda ? 0 : 2;
        }
        if (linea.ayuda) {
            std::string orden = linea.argumentos[0];
            if (orden == "desasignar") {
                orden = "asignar";
            }
            const auto it = ayudas().find(orden);
            if (it == ayudas().end()) {
                std::cerr << "deposito: orden desconocida: " << orden << "\n" << kAyudaGeneral;
                return 2;
            }
            std::cout << it->second;
            // The stored text of verificar ends with "Revisa:", and the list that completes it
            // comes from this call.
            if (orden == "verificar") {
                std::cout << descripcionVerificaciones();
            }
            return 0;
        }
        return correr(linea);
    } catch (const TUsoIncorrecto& e) {
        // Handlers are tried from the top, so the one for std::exception has to stay last or it
        // would take the exceptions derived from it, and a misuse could lose its own status.
        std::cerr << "deposito: " << e.what() << "\n(deposito --help dice cómo se usa)\n";
        return 2;
    } catch (const TRechazo& e) {
        std::cerr << "deposito: " << e.what() << "\n";
        return 1;
    } catch (const DBError& e) {
        std::cerr << "deposito: error de la base de datos (SQLSTATE " << e.sqlState()
                  << "): " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "deposito: " << e.what() << "\n";
        return 1;
    }
}
