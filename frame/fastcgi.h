#pragma once

// The persistent mode of a program: started by a FastCGI-capable web server, it serves one
// request after another in the same process instead of one request per process.

#include <functional>
#include <istream>
#include <ostream>

#include "frame/web_request.h"

// Serves one request: its CGI variables, the stream of its body and the stream its CGI answer
// (headers and body) goes to.
using TAtenderPeticion =
    std::function<void(const TEntornoCgi& entorno, std::istream& cuerpo, std::ostream& respuesta)>;

// Whether the process was started as a FastCGI responder: its standard input is the listening
// socket the web server opened for it.
bool esRespondedorFastCgi();

// Accepts requests on the standard input's socket, one at a time, and hands each to `atender`
// with the variables the web server sent for that request; the process's own environment is
// left as the web server set it at start. While a request is served, std::cerr writes to its
// FastCGI error stream (the web server's error log), not to the process's standard error. Returns
// when the web server closes the socket or SIGTERM/SIGINT/SIGHUP arrives between requests (0), or
// when the socket cannot be served (1).
// `trasTerminar`, when given, runs after each request is finished (its answer sent and its
// error stream closed), before the next one is accepted.
int servirFastCgi(const TAtenderPeticion& atender, const std::function<void()>& trasTerminar = {});
