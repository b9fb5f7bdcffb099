/*
 * Counts served requests in memory-mapped files shared by the processes of a program, and turns
 * the files of a folder into one Prometheus text. On the way in, the layout mark picks the file,
 * which is mapped or created, and a request's action, status and code become a 64-bit key whose
 * slot holds a duration histogram. On the way out, each usable file is mapped in turn, its keys
 * are taken apart again, and the sums are gathered by label before being written. No lock is
 * taken: writers and readers meet only through atomic operations on the 64-bit words, so a file
 * must appear complete and a claimed key must never change.
 */
#include "frame/metricas.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>

#include "base/formato_numeros.h"
#include "base/texto.h"
#include "frame/objetos_ws.h"

namespace {

namespace fs = std::filesystem;

// The file's layout. Every count is a 64-bit word changed by atomic additions only; a new file
// is all zeros but its header, which is written before the file takes its name.
constexpr char kMarca[8] = {'D', 'E', 'P', 'M', 'E', 'T', 'R', '\0'};
// Goes into both the header and the file name, so raising it makes programs start new files; files
// with another version are refused by abrir and drop out of the text.
constexpr std::uint32_t kVersionFormato = 1;
// Includes the terminating zero, so a stored name holds at most 47 bytes.
constexpr std::size_t kLargoNombre = 48;
// An action whose index is 32 or more is still counted, but under the same label as a request
// without an action.
constexpr std::size_t kMaxAcciones = 32;
// Label sets (action, status, code) one file holds; a program meets a few dozen.
constexpr std::size_t kRanuras = 128;
// Upper bounds in seconds of the histograms' buckets; one more bucket, +Inf, follows.
constexpr std::array<double, 13> kLimites = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                             0.25,  0.5,    1,     2.5,  5,     10};
constexpr std::size_t kCubetas = kLimites.size() + 1;

// Shared by the request durations and the lock waits. There is no field for the number of
// observations: it is the sum of the buckets, so the two cannot disagree.
struct THistogramaArchivo {
    std::uint64_t cubetas[kCubetas];  // each bucket's own count (not cumulative)
    std::uint64_t microsegundos;      // sum of the observations
};

struct TRanuraArchivo {
    std::uint64_t clave;  // 0 while free; see claveDe
    THistogramaArchivo duracion;
};

// This is the file byte for byte, so changing a field, its order or one of the constants that size
// an array changes the format and calls for a new kVersionFormato. The size check in abrir catches
// only changes that alter the total, now 18136 bytes.
struct TArchivoMetricas {
    char marca[8];
    std::uint32_t version;
    std::uint32_t tamanio;
    char programa[kLargoNombre];
    std::uint32_t cantidadAcciones;
    std::uint32_t relleno;
    char acciones[kMaxAcciones][kLargoNombre];
    std::uint64_t reconexiones;
    std::uint64_t bloqueosFallidos;
    std::uint64_t sinLugar;
    THistogramaArchivo esperaBloqueo;
    TRanuraArchivo ranuras[kRanuras];
};

static_assert(std::is_trivially_copyable_v<TArchivoMetricas>);
// std::atomic_ref needs aligned words. The fields before this one take 72 bytes and the action
// names 32 * 48 = 1536, which puts it at 1608, a multiple of 8.
static_assert(offsetof(TArchivoMetricas, reconexiones) % alignof(std::uint64_t) == 0);
// An atomic that fell back on a lock would keep that lock in one process's own memory, where the
// other processes mapping the file could not see it.
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);

// A label set as one word, never 0: the action's index plus one, the status and the code.
std::uint64_t claveDe(int accion, int estado, int codigo) {
    // Bit 63 is set in every key, which keeps even an all-zero label set apart from a free slot.
    // Action 2 with status 200 and code 0 gives 0x80000300C8000000: 3 from bit 40, 200 (0xC8) from
    // bit 24 and 0 in the low 24 bits. The masks stop an oversized value from spilling into its
    // neighbour.
    return (std::uint64_t{1} << 63) | ((static_cast<std::uint64_t>(accion + 1) & 0xFFFF) << 40) |
           ((static_cast<std::uint64_t>(estado) & 0xFFFF) << 24) |
           (static_cast<std::uint64_t>(codigo) & 0xFFFFFF);
}

// Undoes the plus one of claveDe, so a key made for action -1 gives -1 again.
int accionDe(std::uint64_t clave) {
    return static_cast<int>((clave >> 40) & 0xFFFF) - 1;
}
int estadoDe(std::uint64_t clave) {
    return static_cast<int>((clave >> 24) & 0xFFFF);
}
int codigoDe(std::uint64_t clave) {
    return static_cast<int>(clave & 0xFFFFFF);
}

// Relaxed order is enough because each count stands alone and no other data is published through
// it. Adding zero is skipped, which spares a write to memory that other processes share.
void sumar(std::uint64_t& cuenta, std::uint64_t valor) {
    if (valor != 0) {
        std::atomic_ref<std::uint64_t>(cuenta).fetch_add(valor, std::memory_order_relaxed);
    }
}

std::uint64_t leer(std::uint64_t& cuenta) {
    return std::atomic_ref<std::uint64_t>(cuenta).load(std::memory_order_relaxed);
}

// lower_bound finds the first limit not below the value, so a value equal to a limit belongs to
// that limit's bucket, as the "le" label requires. 0.003 s lands in bucket 2 (up to 0.005) and
// adds 3000 microseconds; 12 s is past the last limit and lands in bucket 13, +Inf. A negative
// time counts in the first bucket and adds nothing to the sum.
void observar(THistogramaArchivo& h, double segundos) {
    const auto limite = std::lower_bound(kLimites.begin(), kLimites.end(), segundos);
    sumar(h.cubetas[limite - kLimites.begin()], 1);
    sumar(h.microsegundos, static_cast<std::uint64_t>(std::llround(std::max(segundos, 0.0) * 1e6)));
}

// The slot of `clave`: the one that holds it, or a free one claimed for it; null when every slot
// holds another. A slot, once claimed, keeps its key for the life of the file.
TRanuraArchivo* ranuraDe(TArchivoMetricas& archivo, std::uint64_t clave) {
    // The multiplication spreads similar keys, and the shift by 57 leaves the top 7 bits, 0 to
    // 127, which is exactly the range of kRanuras. With more slots the shift would have to shrink
    // too, or searches would start only in the first 128.
    std::size_t i = static_cast<std::size_t>((clave * 0x9E3779B97F4A7C15ULL) >> 57) % kRanuras;
    // Linear probing: from the starting slot onwards, wrapping at the end, each slot is tried
    // once. Since slots are never freed, a key cannot lie beyond a free slot on its path, so the
    // first free one proves the key is not in the file yet.
    for (std::size_t n = 0; n < kRanuras; ++n, i = (i + 1) % kRanuras) {
        std::atomic_ref<std::uint64_t> suya(archivo.ranuras[i].clave);
        std::uint64_t actual = suya.load(std::memory_order_acquire);
        // Two processes may try to claim the same slot. The loser's exchange loads the winner's
        // key into `actual`, so the comparison below still finds the slot when both wanted the
        // same key. The strong form matters: a spurious failure would leave `actual` at 0, pass
        // over a free slot and could give one key two slots.
        if (actual == 0 && suya.compare_exchange_strong(actual, clave, std::memory_order_acq_rel)) {
            return &archivo.ranuras[i];
        }
        if (actual == clave) {
            return &archivo.ranuras[i];
        }
    }
    return nullptr;
}

// The mark of a program's layout: FNV-1a of the format's version and the action names.
std::string marcaDeDisposicion(const std::string& programa,
                               const std::vector<std::string>& acciones) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto agregar = [&h](std::string_view texto) {
        for (const unsigned char c : texto) {
            h = (h ^ c) * 0x100000001b3ULL;
        }
        // Closes each text with a byte that UTF-8 never contains, so that the lists "ab", "c" and
        // "a", "bc" do not hash alike.
        h = (h ^ 0xFF) * 0x100000001b3ULL;
    };
    agregar(std::to_string(kVersionFormato));
    agregar(programa);
    for (const auto& accion : acciones) {
        agregar(accion);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string marca;
    // Writes the upper 32 bits, highest first: shifts 60, 56 and so on down to 32 give 8
    // hexadecimal digits.
    for (int corrimiento = 60; corrimiento >= 32; corrimiento -= 4) {
        marca += kHex[(h >> corrimiento) & 0xF];
    }
    return marca;
}

// Writes no terminator, so `destino` must be all zeros beforehand, as it is in a record fresh from
// crearArchivo. A longer name is cut at 47 bytes.
void copiarNombre(char (&destino)[kLargoNombre], std::string_view nombre) {
    const std::size_t largo = std::min(nombre.size(), kLargoNombre - 1);
    std::memcpy(destino, nombre.data(), largo);
}

// The bounded length keeps the read inside the field even when a file's name has no terminating
// zero.
std::string nombreDe(const char (&origen)[kLargoNombre]) {
    return {origen, strnlen(origen, kLargoNombre)};
}

// A counts file mapped shared, read and written; unmapped and closed with the object.
class TMapeo {
  public:
    TMapeo() = default;
    ~TMapeo() { cerrar(); }
    TMapeo(const TMapeo&) = delete;
    TMapeo& operator=(const TMapeo&) = delete;

    // Maps the file `ruta` (in place of what was mapped) when it is a counts file of this
    // format; false otherwise, with errno ENOENT when it does not exist.
    bool abrir(const fs::path& ruta) {
        cerrar();
        // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_CLOEXEC keeps the
        // descriptor out of programs this process may execute. A descriptor opened here stays in
        // FFd even when a later check fails; cerrar releases it.
        FFd = ::open(ruta.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        struct stat datos {};
        if (FFd < 0 || ::fstat(FFd, &datos) != 0 || !S_ISREG(datos.st_mode) ||
            static_cast<std::size_t>(datos.st_size) != sizeof(TArchivoMetricas)) {
            return false;
        }
        // The exact size was checked first because touching a mapped page that lies beyond the end
        // of its file raises SIGBUS. MAP_SHARED makes additions visible to the other processes and
        // leaves them in the file when this one ends.
        void* memoria = ::mmap(nullptr, sizeof(TArchivoMetricas), PROT_READ | PROT_WRITE,
                               MAP_SHARED | MAP_POPULATE, FFd, 0);
        if (memoria == MAP_FAILED) {
            return false;
        }
        FArchivo = static_cast<TArchivoMetricas*>(memoria);
        FDispositivo = datos.st_dev;
        FNodo = datos.st_ino;
        // The limit on cantidadAcciones is what lets textoMetricas index the action names by
        // comparing with that field alone. When the header does not match, the mapping stays in
        // place until the next cerrar, so callers must go by the returned value and not by
        // abierto.
        return std::memcmp(FArchivo->marca, kMarca, sizeof kMarca) == 0 &&
               FArchivo->version == kVersionFormato &&
               FArchivo->tamanio == sizeof(TArchivoMetricas) &&
               FArchivo->cantidadAcciones <= kMaxAcciones;
    }

    TArchivoMetricas& archivo() { return *FArchivo; }
    bool abierto() const { return FArchivo != nullptr; }
    // Whether `ruta` still names the mapped file (it was not removed or replaced).
    bool sigueEn(const fs::path& ruta) const {
        // Device and inode identify the file reliably here: while it is mapped its inode cannot be
        // given to another file, even after its name is removed.
        struct stat datos {};
        return FArchivo != nullptr && ::stat(ruta.c_str(), &datos) == 0 &&
               datos.st_dev == FDispositivo && datos.st_ino == FNodo;
    }

  private:
    // Runs both from the destructor and at the start of each abrir; resetting the members makes a
    // second call do nothing.
    void cerrar() noexcept {
        if (FArchivo != nullptr) {
            ::munmap(FArchivo, sizeof(TArchivoMetricas));
            FArchivo = nullptr;
        }
        if (FFd >= 0) {
            ::close(FFd);
            FFd = -1;
        }
    }

    int FFd = -1;
    TArchivoMetricas* FArchivo = nullptr;
    dev_t FDispositivo = 0;
    ino_t FNodo = 0;
};

// Writes a new counts file of `programa` and gives it the name `ruta`, unless another process
// gave that name to its own first. The file gets its name whole, header written.
void crearArchivo(const fs::path& ruta, const std::string& programa,
                  const std::vector<std::string>& acciones) {
    // The parentheses value-initialize the record, so every count, key and unused name byte starts
    // at zero.
    auto nuevo = std::make_unique<TArchivoMetricas>();
    std::memcpy(nuevo->marca, kMarca, sizeof kMarca);
    nuevo->version = kVersionFormato;
    nuevo->tamanio = sizeof(TArchivoMetricas);
    copiarNombre(nuevo->programa, programa);
    nuevo->cantidadAcciones = static_cast<std::uint32_t>(std::min(acciones.size(), kMaxAcciones));
    for (std::size_t i = 0; i < nuevo->cantidadAcciones; ++i) {
        copiarNombre(nuevo->acciones[i], acciones[i]);
    }
    // The temporary file sits in the same folder because a hard link cannot cross file systems.
    // Its leading dot keeps it from matching the "metricas-" prefix textoMetricas looks for, so a
    // half-written file is not read.
    std::string temporal = (ruta.parent_path() / ".metricas-XXXXXX").string();
    const int fd = ::mkstemp(temporal.data());
    if (fd < 0) {
        return;
    }
    const char* datos = reinterpret_cast<const char*>(nuevo.get());
    std::size_t escritos = 0;
    while (escritos < sizeof(TArchivoMetricas)) {
        const ssize_t n = ::write(fd, datos + escritos, sizeof(TArchivoMetricas) - escritos);
        if (n <= 0) {
            break;
        }
        escritos += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file written only in part never receives the final name. link is used rather than rename,
    // which would replace a file another process had just named and lose its counts. Removing the
    // temporary name afterwards leaves the linked file intact.
    if (escritos == sizeof(TArchivoMetricas)) {
        // link fails with EEXIST when another process named its file first: that one is used.
        [[maybe_unused]] const int enlazado = ::link(temporal.c_str(), ruta.c_str());
    }
    ::unlink(temporal.c_str());
}

struct THistogramaSuma {
    std::array<std::uint64_t, kCubetas> cubetas{};
    std::uint64_t microsegundos = 0;

    // The words are read one by one while other processes may be adding, so the buckets and the
    // sum can differ by an observation in progress.
    void agregar(THistogramaArchivo& h) {
        for (std::size_t i = 0; i < kCubetas; ++i) {
            cubetas[i] += leer(h.cubetas[i]);
        }
        microsegundos += leer(h.microsegundos);
    }
};

struct TProgramaSuma {
    std::uint64_t reconexiones = 0;
    std::uint64_t bloqueosFallidos = 0;
    std::uint64_t sinLugar = 0;
    THistogramaSuma esperaBloqueo;
};

std::string etiqueta(std::string_view nombre, std::string_view valor) {
    return std::string(nombre) + "=\"" + std::string(valor) + "\"";
}

void escribirEncabezado(std::string& salida, const char* nombre, const char* tipo,
                        const char* ayuda) {
    salida += std::string("# HELP ") + nombre + " " + ayuda + "\n";
    salida += std::string("# TYPE ") + nombre + " " + tipo + "\n";
}

// Stored buckets are separate, while the text format wants running totals: 2, 1, 0 is written as
// 2, 3, 3. The last total, on the +Inf line, is also written as _count, so both always match. The
// sum goes from microseconds back to seconds, 3000 becoming 0.003.
void escribirHistograma(std::string& salida, const char* nombre, const std::string& etiquetas,
                        const THistogramaSuma& h) {
    std::uint64_t acumulado = 0;
    for (std::size_t i = 0; i < kCubetas; ++i) {
        acumulado += h.cubetas[i];
        const std::string le = i < kLimites.size() ? formatoExacto(kLimites[i]) : "+Inf";
        salida += std::string(nombre) + "_bucket{" + etiquetas + "," + etiqueta("le", le) + "} " +
                  std::to_string(acumulado) + "\n";
    }
    salida += std::string(nombre) + "_sum{" + etiquetas + "} " +
              formatoExacto(static_cast<double>(h.microsegundos) / 1e6) + "\n";
    salida += std::string(nombre) + "_count{" + etiquetas + "} " + std::to_string(acumulado) + "\n";
}

}  // namespace

// The mapping kept between calls. An empty `ruta` means that there is none to reuse.
struct TCuentasGuardadas::TMapeada {
    fs::path ruta;
    TMapeo mapeo;
};

TCuentasGuardadas::TCuentasGuardadas() : FMapeada(std::make_unique<TMapeada>()) {}

// Defined here, where TMapeada is complete, because destroying the unique_ptr needs the full type.
TCuentasGuardadas::~TCuentasGuardadas() = default;

void TCuentasGuardadas::contar(const fs::path& carpeta, const std::string& programa,
                               const std::vector<std::string>& acciones,
                               const TPeticionServida& peticion,
                               const TMedidasPeticion& medidas) noexcept {
    if (carpeta.empty()) {
        return;
    }
    try {
        // The mark in the name gives each action list its own file, so an index stored in a slot
        // keeps meaning the same action after the list changes.
        const fs::path ruta = carpeta / ("metricas-" + programa + "-" +
                                         marcaDeDisposicion(programa, acciones) + ".bin");
        TMapeo& mapeo = FMapeada->mapeo;
        // Checked on every call, so a file that was deleted or replaced is noticed and counting
        // moves to the one now bearing the name, rather than continuing in a file nobody can find.
        if (FMapeada->ruta != ruta || !mapeo.sigueEn(ruta)) {
            // Cleared before opening, so after a failure the next call tries again instead of
            // adding to a mapping abrir refused. The path is set only once abrir has succeeded.
            FMapeada->ruta.clear();
            if (!mapeo.abrir(ruta)) {
                if (errno != ENOENT) {
                    return;
                }
                crearArchivo(ruta, programa, acciones);
                // Opening by name again gives the same outcome whether this process or another one
                // created the file.
                if (!mapeo.abrir(ruta)) {
                    return;
                }
            }
            FMapeada->ruta = ruta;
        }
        TArchivoMetricas& archivo = mapeo.archivo();
        const int accion =
            peticion.accion >= 0 && static_cast<std::size_t>(peticion.accion) < kMaxAcciones
                ? peticion.accion
                : -1;
        if (TRanuraArchivo* ranura =
                ranuraDe(archivo, claveDe(accion, peticion.estado, peticion.codigo))) {
            observar(ranura->duracion, peticion.segundos);
        } else {
            // Only the request's own count and duration are lost when the slots run out; the
            // reconnections, failed locks and waits below have fixed places and are still added.
            sumar(archivo.sinLugar, 1);
        }
        // Negative values are raised to 0 first, since -1 converted to unsigned would add
        // 18446744073709551615.
        sumar(archivo.reconexiones, static_cast<std::uint64_t>(std::max(medidas.reconexiones, 0)));
        sumar(archivo.bloqueosFallidos,
              static_cast<std::uint64_t>(std::max(medidas.bloqueosFallidos, 0)));
        for (const double espera : medidas.esperasBloqueo) {
            observar(archivo.esperaBloqueo, espera);
        }
    } catch (...) {
        // Counting never fails the request.
    }
}

void contarPeticion(const fs::path& carpeta, const std::string& programa,
                    const std::vector<std::string>& acciones, const TPeticionServida& peticion,
                    const TMedidasPeticion& medidas) noexcept {
    // Creating the temporary object allocates memory and may throw before contar's own handler is
    // reached; in a noexcept function that would end the process. The file is mapped and released
    // again within this one call.
    try {
        TCuentasGuardadas().contar(carpeta, programa, acciones, peticion, medidas);
    } catch (...) {
        // Counting never fails the request.
    }
}

std::string textoMetricas(const fs::path& carpeta) {
    using TClavePeticion = std::tuple<std::string, std::string, int, int>;
    // Ordered maps keep the lines of a label set together and in a stable order, and merge the
    // files that one program leaves under different marks.
    std::map<TClavePeticion, std::uint64_t> peticiones;
    std::map<std::pair<std::string, std::string>, THistogramaSuma> duraciones;
    std::map<std::string, TProgramaSuma> programas;
    std::error_code ec;
    // With `ec`, a folder that cannot be opened gives an empty range instead of throwing, and the
    // answer then has only its headings.
    for (const auto& entrada : fs::directory_iterator(carpeta, ec)) {
        const std::string nombre = entrada.path().filename().string();
        if (!nombre.starts_with("metricas-") || !nombre.ends_with(".bin")) {
            continue;
        }
        TMapeo mapeo;
        if (!mapeo.abrir(entrada.path())) {
            continue;
        }
        TArchivoMetricas& archivo = mapeo.archivo();
        const std::string programa = nombreDe(archivo.programa);
        // The entry is created even when all counts are zero, so each program with a readable file
        // appears in the per-program series.
        TProgramaSuma& suma = programas[programa];
        suma.reconexiones += leer(archivo.reconexiones);
        suma.bloqueosFallidos += leer(archivo.bloqueosFallidos);
        suma.sinLugar += leer(archivo.sinLugar);
        suma.esperaBloqueo.agregar(archivo.esperaBloqueo);
        for (TRanuraArchivo& ranura : archivo.ranuras) {
            const std::uint64_t clave =
                std::atomic_ref<std::uint64_t>(ranura.clave).load(std::memory_order_acquire);
            if (clave == 0) {
                continue;
            }
            const int indice = accionDe(clave);
            const std::string accion =
                indice >= 0 && static_cast<std::uint32_t>(indice) < archivo.cantidadAcciones
                    ? nombreDe(archivo.acciones[indice])
                    : "ninguna";
            // A single copy of the slot feeds both the request total and the histogram. Reading
            // the shared words twice could let the two disagree within the same answer.
            THistogramaSuma duracion;
            duracion.agregar(ranura.duracion);
            std::uint64_t cuenta = 0;
            for (const std::uint64_t c : duracion.cubetas) {
                cuenta += c;
            }
            peticiones[{programa, accion, estadoDe(clave), codigoDe(clave)}] += cuenta;
            // Status and code are left out of this key, so the durations of all outcomes of an
            // action add up in one histogram.
            THistogramaSuma& total = duraciones[{programa, accion}];
            for (std::size_t i = 0; i < kCubetas; ++i) {
                total.cubetas[i] += duracion.cubetas[i];
            }
            total.microsegundos += duracion.microsegundos;
        }
    }

    std::string salida;
    escribirEncabezado(salida, "deposito_peticiones_total", "counter",
                       "Requests answered, by program, action, HTTP status and error code.");
    for (const auto& [clave, cuenta] : peticiones) {
        const auto& [programa, accion, estado, codigo] = clave;
        salida += "deposito_peticiones_total{" + etiqueta("programa", programa) + "," +
                  etiqueta("accion", accion) + "," + etiqueta("estado", std::to_string(estado)) +
                  "," + etiqueta("codigo", std::to_string(codigo)) + "} " + std::to_string(cuenta) +
                  "\n";
    }
    escribirEncabezado(salida, "deposito_peticion_segundos", "histogram",
                       "Time from a request's arrival to its answer written, by program and "
                       "action.");
    for (const auto& [clave, histograma] : duraciones) {
        escribirHistograma(
            salida, "deposito_peticion_segundos",
            etiqueta("programa", clave.first) + "," + etiqueta("accion", clave.second), histograma);
    }
    escribirEncabezado(salida, "deposito_reconexiones_total", "counter",
                       "Database connections opened anew because a kept one no longer answered.");
    for (const auto& [programa, suma] : programas) {
        salida += "deposito_reconexiones_total{" + etiqueta("programa", programa) + "} " +
                  std::to_string(suma.reconexiones) + "\n";
    }
    escribirEncabezado(salida, "deposito_espera_bloqueo_segundos", "histogram",
                       "Time a save or an undo waited for its document's lock.");
    for (const auto& [programa, suma] : programas) {
        escribirHistograma(salida, "deposito_espera_bloqueo_segundos",
                           etiqueta("programa", programa), suma.esperaBloqueo);
    }
    escribirEncabezado(salida, "deposito_bloqueos_fallidos_total", "counter",
                       "Saves and undos that did not get their document's lock in time or could "
                       "not begin.");
    for (const auto& [programa, suma] : programas) {
        salida += "deposito_bloqueos_fallidos_total{" + etiqueta("programa", programa) + "} " +
                  std::to_string(suma.bloqueosFallidos) + "\n";
    }
    escribirEncabezado(salida, "deposito_peticiones_sin_lugar_total", "counter",
                       "Requests left out of the counts above: their file had no room for "
                       "another label set.");
    for (const auto& [programa, suma] : programas) {
        salida += "deposito_peticiones_sin_lugar_total{" + etiqueta("programa", programa) + "} " +
                  std::to_string(suma.sinLugar) + "\n";
    }
    return salida;
}

void atenderMetricas(TPagina& pagina, const std::string& direccion, TWebResponse& response) {
    std::string permitidas = pagina.ajusteDelSitio("METRICASDESDE");
    // A missing or blank setting does not open the metrics to everyone: it limits them to the
    // local machine.
    if (recortar(permitidas).empty()) {
        permitidas = "127.0.0.1,::1";
    }
    const auto lista = trozosRecortados(permitidas, ",");
    // Addresses are compared as text, so another spelling of the same address does not match. "*"
    // admits any caller, even one whose address is unknown; otherwise an empty address matches
    // nothing.
    const bool permitida = std::any_of(lista.begin(), lista.end(), [&](std::string_view d) {
        return d == "*" || (!direccion.empty() && d == direccion);
    });
    if (!permitida) {
        response.status = 403;
        response.contentType = "text/plain";
        response.content = "Las metricas no se sirven a " + direccion + "\n";
        return;
    }
    // The version names the Prometheus text format, which is what the # HELP and # TYPE lines
    // follow.
    response.contentType = "text/plain; version=0.0.4";
    response.content = textoMetricas(pagina.dirTemp());
}
