#pragma once

// Reading the XML answers of the remote data service (pugixml underneath). Elements are looked
// up among the children of a given element, first by their exact name and then without regard
// to case or to a namespace prefix, so that answers written by other toolkits are read alike.

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "dataaccess/db_error.h"

// An answer that is not well-formed XML (an empty answer included). It is a DBError, SQLSTATE
// 08S01, so that callers' traps for database failures catch it too. Its message never quotes the
// answer, which may echo the request and its password.
class XmlError : public DBError {
  public:
    explicit XmlError(const std::string& message) : DBError(message, "08S01", 0) {}
};

// How the bytes of an answer are read.
enum class TCodificacionXml {
    Marcada,      // a byte-order mark (or UTF-16/32 without one) tells
    Utf8,         // declared UTF-8
    Latin1,       // declared ISO-8859-1
    Windows1252,  // no declaration, none of its encoding, or another one: the ANSI code page
};

// The encoding of answer `texto`: a byte-order mark, else the declaration's encoding when it is
// UTF-8 or ISO-8859-1, else Windows-1252 (the service's ANSI code page).
TCodificacionXml codificacionXml(std::string_view texto);

// Parses `texto` into `documento`, read as codificacionXml says. Throws XmlError when the text
// is not a well-formed document or has no root element.
void cargarXml(pugi::xml_document& documento, const std::string& texto);

// The child element of `padre` named `nombre`: the first child of exactly that name; when there
// is none, the last child whose name, without its namespace prefix (the part up to a colon),
// equals `nombre` without regard to case. A null node when nothing matches. With `exacto` false
// the first pass is skipped.
pugi::xml_node elementoXml(pugi::xml_node padre, std::string_view nombre, bool exacto = true);

// The text of element `nombre` of `padre` (elementoXml): its content when it holds only text
// (character data, CDATA), else "", trimmed of blanks and control characters. "" when missing.
std::string textoXml(pugi::xml_node padre, std::string_view nombre);
// The same text of `elemento` itself; "" for a null node.
std::string textoDeElemento(pugi::xml_node elemento);

// That text, less its line breaks, as a decimal integer: 0 when the element is missing or its
// text empty; nullopt when the text is not a whole number.
std::optional<long long> enteroXml(pugi::xml_node padre, std::string_view nombre);

// The same for a decimal number with "." as decimal separator.
std::optional<double> decimalXml(pugi::xml_node padre, std::string_view nombre);

// The text of the child of `padre` of exactly the name `nombre` (no other case, no prefix), cut
// to its first 10 characters, as a date written year, month, day ("20201225"):
// characters 1-4, 5-6 and 7-8. The day number of that date (dia_numero.h), without time of day;
// 0 (30 December 1899) when the text does not make a valid date, is empty or the element is
// missing.
double fechaXml(pugi::xml_node padre, std::string_view nombre);
