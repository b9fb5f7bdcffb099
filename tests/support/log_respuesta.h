#pragma once

#include <string>
#include <vector>

// Reading the "log" member of an answer, and the log file, in tests.

// The messages of the "log" member, in order, without their time stamps;
// empty when the answer has no such member.
std::vector<std::string> mensajesLog(const std::string& cuerpo);

// The answer up to the "log" member (the whole answer when it has none), so
// the rest can be compared byte for byte.
std::string antesDelLog(const std::string& cuerpo);

// `texto` (an answer, headers included) with the time stamps of its "log" member's messages
// made "--:--:--:--", the only part of an answer that changes with the time of the request.
std::string horasDelLogEnBlanco(const std::string& texto);

// The log of an action that loaded site.cfg and connected both databases
// through data source `alias`: the configuration line, the action's start
// lines `inicio`, the connection step, then the action's lines `resto`.
std::vector<std::string> logEsperado(const std::vector<std::string>& inicio,
                                     const std::string& alias,
                                     const std::vector<std::string>& resto);

// The messages of a log file's content (lines "hh:mm:ss:zz - message", each ended by CR LF),
// without their time stamps; a line of another form is kept whole after "(sin hora) ", so that
// it fails a comparison.
std::vector<std::string> mensajesDelArchivoLog(const std::string& contenido);
