/*
 * Splits a SQL text into a shape with numbered parameters and the literals taken out, and
 * remembers for a session which shapes its server has prepared. TLector walks the text once, token
 * by token, and gives up at the first thing it cannot be sure of. TFormasSesion::texto looks the
 * shape up by its text and parameter types: the first sight only records it, the second makes it
 * due, and once prepared it runs as an EXECUTE with the literals of the moment. Orders that come
 * due inside a transaction wait until prepararPendientes sends them.
 */
#include "dataaccess/forma_sql.h"

#include <algorithm>
#include <array>

#include "base/texto.h"

namespace {

bool esDigito(char c) {
    return c >= '0' && c <= '9';
}

// A letter of a name as PostgreSQL reads one: ASCII letters, '_' and any byte of a multibyte
// UTF-8 character.
bool empiezaNombre(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool sigueNombre(char c) {
    return empiezaNombre(c) || esDigito(c) || c == '$';
}

// Whether `palabra` is one of `palabras`.
template <std::size_t N>
bool unaDe(const std::string& palabra, const std::array<std::string_view, N>& palabras) {
    return std::find(palabras.begin(), palabras.end(), palabra) != palabras.end();
}

// The statements whose literals are values.
constexpr std::array<std::string_view, 5> kSentenciasDeDatos{"SELECT", "INSERT", "UPDATE", "DELETE",
                                                             "WITH"};
// The words that end an ORDER BY or GROUP BY list.
constexpr std::array<std::string_view, 10> kFinesDeLista{"LIMIT", "OFFSET",    "HAVING", "FOR",
                                                         "UNION", "INTERSECT", "EXCEPT", "WINDOW",
                                                         "FETCH", "RETURNING"};

// PostgreSQL's type of the integer literal `digitos`.
std::string tipoEntero(std::string_view digitos) {
    const auto primero = digitos.find_first_not_of('0');
    const std::string_view valor =
        primero == std::string_view::npos ? std::string_view("0") : digitos.substr(primero);
    // With leading zeros gone, a shorter number is smaller and two of equal length compare as
    // text, so no conversion can overflow. 2147483648 has as many digits as the int4 maximum but
    // sorts after it, and becomes int8.
    auto cabe = [&valor](std::string_view maximo) {
        return valor.size() < maximo.size() || (valor.size() == maximo.size() && valor <= maximo);
    };
    if (cabe("2147483647")) {
        return "int4";
    }
    if (cabe("9223372036854775807")) {
        return "int8";
    }
    return "numeric";
}

// Reads the statement once, front to back.
class TLector {
  public:
    // Only a view is kept: the text must outlive the reader.
    explicit TLector(std::string_view sql) : FSql(sql) {}

    std::optional<TFormaSql> leer() {
        while (FPos < FSql.size()) {
            if (!paso()) {
                return std::nullopt;
            }
        }
        // The first word decides this, so an empty text or one without a word has no shape either.
        if (!FEsDeDatos) {
            return std::nullopt;
        }
        return std::move(FForma);
    }

  private:
    // Reads the next token into the shape; false when the statement has no sure shape.
    bool paso() {
        const char c = FSql[FPos];
        if (c == '\'') {
            return cadena();
        }
        if (c == '"') {
            return nombreEntreComillas();
        }
        if (empiezaNombre(c)) {
            return palabra();
        }
        // A point starts a number only before a digit: ".5" is a literal, while the point of
        // "t.id" is copied as it is.
        if (esDigito(c) || (c == '.' && FPos + 1 < FSql.size() && esDigito(FSql[FPos + 1]))) {
            return numero();
        }
        // A dollar sign would mix with the shape's own $1, $2, and a question mark is ODBC's
        // parameter marker. Even a closing semicolon leaves the statement without a shape.
        if (c == '$' || c == '?' || c == ';' || c == '\\') {
            return false;
        }
        if ((c == '-' || c == '/') && FPos + 1 < FSql.size() &&
            FSql[FPos + 1] == (c == '-' ? '-' : '*')) {
            return false;  // a comment
        }
        if (c == '(') {
            ++FProfundidad;
        } else if (c == ')') {
            --FProfundidad;
            // A list ends with the parenthesis that encloses it, not with one opened inside it. In
            // "ORDER BY f(a), 2" the depth only returns to where the list began, so 2 stays; after
            // "OVER (ORDER BY a)" it falls below, and later literals become parameters.
            if (FEnLista && FProfundidad < FProfundidadLista) {
                FEnLista = false;
            }
        }
        // Blanks are copied too and leave FTrasLimite set, so LIMIT still reaches its number
        // across the space. Texts that differ only in spacing are different shapes.
        FForma.forma += c;
        ++FPos;
        return true;
    }

    bool palabra() {
        const size_t inicio = FPos;
        while (FPos < FSql.size() && sigueNombre(FSql[FPos])) {
            ++FPos;
        }
        const std::string_view texto = FSql.substr(inicio, FPos - inicio);
        if (FPos < FSql.size() && FSql[FPos] == '\'') {
            return false;  // a string with a prefix (E'...', B'...', U&'...')
        }
        const std::string mayus = mayusculas(texto);
        if (!FVioPalabra) {
            FVioPalabra = true;
            FEsDeDatos = unaDe(mayus, kSentenciasDeDatos);
        }
        // The word before BY is not looked at, so the literals of a PARTITION BY stay in the shape
        // as well.
        if (mayus == "BY") {
            FEnLista = true;
            FProfundidadLista = FProfundidad;
        } else if (FEnLista && unaDe(mayus, kFinesDeLista)) {
            FEnLista = false;
        }
        FTrasLimite = mayus == "LIMIT" || mayus == "OFFSET";
        FForma.forma += texto;
        return true;
    }

    bool nombreEntreComillas() {
        const size_t fin = FSql.find('"', FPos + 1);
        if (fin == std::string_view::npos) {
            return false;
        }
        // A doubled quote inside a name ends one piece and begins the next; both are copied, so
        // the name comes out unchanged.
        FForma.forma += FSql.substr(FPos, fin + 1 - FPos);
        FPos = fin + 1;
        FTrasLimite = false;
        return true;
    }

    bool cadena() {
        size_t fin = FPos + 1;
        for (;;) {
            fin = FSql.find('\'', fin);
            if (fin == std::string_view::npos) {
                return false;
            }
            // In 'O''Brien' the search stops after the O, finds the second quote, jumps past both
            // and ends at the last one. The literal keeps its doubled quotes because EXECUTE sends
            // it as SQL text again.
            if (fin + 1 < FSql.size() && FSql[fin + 1] == '\'') {
                fin += 2;  // a doubled quote inside the string
                continue;
            }
            break;
        }
        const std::string_view literal = FSql.substr(FPos, fin + 1 - FPos);
        if (literal.find('\\') != std::string_view::npos) {
            return false;  // read differently with standard_conforming_strings off
        }
        FPos = fin + 1;
        return valor(literal, "unknown");
    }

    bool numero() {
        const size_t inicio = FPos;
        bool entero = true;
        while (FPos < FSql.size() && esDigito(FSql[FPos])) {
            ++FPos;
        }
        if (FPos < FSql.size() && FSql[FPos] == '.') {
            entero = false;
            ++FPos;
            while (FPos < FSql.size() && esDigito(FSql[FPos])) {
                ++FPos;
            }
        }
        if (FPos < FSql.size() && (FSql[FPos] == 'e' || FSql[FPos] == 'E')) {
            size_t exponente = FPos + 1;
            if (exponente < FSql.size() && (FSql[exponente] == '+' || FSql[exponente] == '-')) {
                ++exponente;
            }
            // The letter counts as an exponent only with a digit behind it: "1.5e-3" is read whole
            // as numeric. In "5em" the position stays on the "e", and the test below refuses the
            // text.
            if (exponente < FSql.size() && esDigito(FSql[exponente])) {
                entero = false;
                FPos = exponente;
                while (FPos < FSql.size() && esDigito(FSql[FPos])) {
                    ++FPos;
                }
            }
        }
        if (FPos < FSql.size() && (sigueNombre(FSql[FPos]) || FSql[FPos] == '.')) {
            return false;  // a number run into a word, or a second point
        }
        const std::string_view literal = FSql.substr(inicio, FPos - inicio);
        return valor(literal, entero ? tipoEntero(literal) : "numeric");
    }

    // Puts the literal `literal` of type `tipo` into the shape: as a parameter, or as it is
    // where a parameter would not mean the same.
    bool valor(std::string_view literal, std::string tipo) {
        // FTrasLimite covers a single literal, so it is cleared here. Statements with LIMIT 10 and
        // LIMIT 20 therefore have different shapes.
        const bool enSuLugar = FEnLista || FTrasLimite;
        FTrasLimite = false;
        if (enSuLugar) {
            FForma.forma += literal;
            return true;
        }
        // A literal run into a word on either side ("a.5", "'x'b"): a parameter there would
        // join the word.
        if ((!FForma.forma.empty() && sigueNombre(FForma.forma.back())) ||
            (FPos < FSql.size() && (sigueNombre(FSql[FPos]) || FSql[FPos] == '\''))) {
            return false;
        }
        // The value goes in first, so the new size is the parameter's number. "a = 5 AND b = 'x'"
        // becomes "a = $1 AND b = $2", with types int4 and unknown; a repeated literal gets a
        // parameter of its own.
        FForma.valores.emplace_back(literal);
        FForma.tipos.push_back(std::move(tipo));
        FForma.forma += '$';
        FForma.forma += std::to_string(FForma.valores.size());
        return true;
    }

    std::string_view FSql;
    size_t FPos = 0;
    TFormaSql FForma;
    bool FVioPalabra = false;
    bool FEsDeDatos = false;
    int FProfundidad = 0;
    bool FEnLista = false;  // inside an ORDER BY or GROUP BY list
    int FProfundidadLista = 0;
    bool FTrasLimite = false;  // the token after LIMIT or OFFSET
};

}  // namespace

std::optional<TFormaSql> formaSql(std::string_view sql) {
    return TLector(sql).leer();
}

// ---------------------------------------------------------------------------------------------

namespace {

// "name (type, ...)" or "name(value, ...)": a name and a list, none when the list is empty.
std::string conLista(const std::string& nombre, const std::vector<std::string>& lista,
                     const char* separador) {
    std::string texto = nombre;
    // The separator brings the opening parenthesis, so a statement without parameters gets no
    // parentheses at all: PostgreSQL's grammar takes no empty list here.
    if (lista.empty()) {
        return texto;
    }
    texto += separador;
    for (size_t i = 0; i < lista.size(); ++i) {
        if (i > 0) {
            texto += ", ";
        }
        texto += lista[i];
    }
    return texto + ")";
}

}  // namespace

std::string TFormasSesion::texto(const std::string& sql, const TOrdenes& ordenar,
                                 bool enTransaccion) {
    const std::optional<TFormaSql> forma = formaSql(sql);
    if (!forma) {
        return sql;
    }
    std::string clave = forma->forma;
    // The types are part of the key because a prepared statement fixes them: "id = 5" and "id =
    // 3000000000" share a text but need int4 and int8.
    for (const std::string& tipo : forma->tipos) {
        clave += '\x1f';
        clave += tipo;
    }
    auto hallada = FFormas.find(clave);
    if (hallada == FFormas.end()) {
        if (FFormas.size() >= kMaximoFormas) {
            // Shapes with waiting orders stay, as FPendientes holds their keys, and so do refused
            // ones, or the refusal would be forgotten.
            std::erase_if(FFormas, [](const auto& f) {
                return f.second.estado == TEstado::Vista && f.second.ordenes.empty();
            });
            if (FFormas.size() >= kMaximoFormas) {
                return sql;
            }
        }
        FFormas.emplace(std::move(clave), TForma{});
        return sql;
    }
    TForma& conocida = hallada->second;
    // The run that prepares a shape counts as its first, so a plan serves 100 runs and the 101st
    // finds usos at 100 and renews it.
    const bool debida = conocida.estado == TEstado::Vista ||
                        (conocida.estado == TEstado::Preparada && conocida.usos >= kUsosPorPlan);
    // Orders already waiting are not queued again when the same shape returns within the
    // transaction.
    if (debida && conocida.ordenes.empty()) {
        std::vector<std::string> ordenes = ordenesDe(conocida, *forma);
        if (enTransaccion) {
            conocida.ordenes = std::move(ordenes);
            FPendientes.push_back(hallada->first);
        } else {
            enviar(conocida, ordenes, ordenar);
        }
    }
    // A prepared shape whose renewal is waiting passes this test and goes on running with its old
    // plan.
    if (conocida.estado != TEstado::Preparada) {
        return sql;
    }
    ++conocida.usos;
    return "EXECUTE " + conLista(conocida.nombre, forma->valores, "(");
}

std::vector<std::string> TFormasSesion::ordenesDe(TForma& forma, const TFormaSql& actual) {
    std::vector<std::string> ordenes;
    if (forma.estado == TEstado::Preparada) {
        // A renewal keeps the name, which PostgreSQL would refuse to prepare again while it is in
        // use.
        ordenes.push_back("DEALLOCATE " + forma.nombre);
    } else {
        forma.nombre = "zq_forma_" + std::to_string(++FNombres);
    }
    ordenes.push_back("PREPARE " + conLista(forma.nombre, actual.tipos, " (") + " AS " +
                      actual.forma);
    return ordenes;
}

void TFormasSesion::enviar(TForma& forma, const std::vector<std::string>& ordenes,
                           const TOrdenes& ordenar) {
    forma.ordenes.clear();
    if (!ordenar(ordenes)) {
        // What the server holds under the name is not known now: it is not used again.
        forma.estado = TEstado::Rechazada;
        return;
    }
    forma.estado = TEstado::Preparada;
    forma.usos = 0;
}

void TFormasSesion::prepararPendientes(const TOrdenes& ordenar) {
    std::vector<std::string> claves;
    claves.swap(FPendientes);
    for (const std::string& clave : claves) {
        // Keys wait in the list rather than iterators, which an insertion into the map can
        // invalidate.
        const auto hallada = FFormas.find(clave);
        if (hallada != FFormas.end() && !hallada->second.ordenes.empty()) {
            // Moved out first because enviar clears the shape's own list before it reads the
            // orders it was given.
            const std::vector<std::string> ordenes = std::move(hallada->second.ordenes);
            enviar(hallada->second, ordenes, ordenar);
        }
    }
}

void TFormasSesion::olvidar() {
    // FNombres keeps counting, so later shapes do not take a name already given out.
    FFormas.clear();
    FPendientes.clear();
}

std::size_t TFormasSesion::preparadas() const {
    return static_cast<std::size_t>(
        std::count_if(FFormas.begin(), FFormas.end(),
                      [](const auto& f) { return f.second.estado == TEstado::Preparada; }));
}
