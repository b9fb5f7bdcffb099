#!/usr/bin/python3
"""Compares the answers the integration tests received with the programs run as CGI processes
and as FastCGI responders (tests/integration/programa_fixture.h, pedirPrograma): the same tests
must have sent the same number of requests and received the same bytes for each.

Usage: comparar_respuestas.py CGI_FOLDER FASTCGI_FOLDER
Each folder holds <suite>.<test>/<n>, one file per answer. The entries of an "articulos" array
may come in another order (the database's). Exits 1 listing the first differing
answers (at most 10, with the first lines that differ), 0 when every answer is the same."""

import difflib
import pathlib
import sys

MAXIMO_LISTADAS = 10


def respuestas(carpeta):
    """The answer files under carpeta, by path relative to it."""
    raiz = pathlib.Path(carpeta)
    if not raiz.is_dir():
        return {}
    return {str(a.relative_to(raiz)): a for a in raiz.rglob("*") if a.is_file()}


def articulos_ordenados(texto):
    """The answer with the entries of each "articulos" array sorted: the actions list them in
    the order the database returns them (no ORDER BY), which PostgreSQL may change from one
    statement to the next as its statistics change."""
    lineas = texto.split(b"\r\n")
    salida = []
    i = 0
    while i < len(lineas):
        salida.append(lineas[i])
        if not lineas[i].endswith(b'"articulos": ['):
            i += 1
            continue
        entradas = []
        i += 1
        while i < len(lineas) and lineas[i] != b"]":
            linea = lineas[i].removeprefix(b",")
            if linea.startswith(b"{") or not entradas:
                entradas.append([linea])
            else:
                entradas[-1].append(linea)
            i += 1
        salida.extend(linea for entrada in sorted(entradas) for linea in entrada)
    return b"\r\n".join(salida)


def diferencia(a, b):
    """The first lines that differ between two answers, as a unified diff."""
    lineas_a = a.read_bytes().decode("cp1252", "replace").splitlines()
    lineas_b = b.read_bytes().decode("cp1252", "replace").splitlines()
    diff = list(difflib.unified_diff(lineas_a, lineas_b, "cgi", "fastcgi", n=1, lineterm=""))
    return "\n".join("    " + linea for linea in diff[:16])


def main():
    cgi, fastcgi = respuestas(sys.argv[1]), respuestas(sys.argv[2])
    if not cgi:
        print(f"no answers in {sys.argv[1]}: the CGI run wrote none")
        return 1
    fallas = []
    otro_orden = []
    for nombre in sorted(set(cgi) | set(fastcgi), key=lambda n: (str(pathlib.Path(n).parent),
                                                              int(pathlib.Path(n).name))):
        if nombre not in fastcgi:
            fallas.append(f"{nombre}: only in the CGI run")
        elif nombre not in cgi:
            fallas.append(f"{nombre}: only in the FastCGI run")
        elif cgi[nombre].read_bytes() != fastcgi[nombre].read_bytes():
            if articulos_ordenados(cgi[nombre].read_bytes()) == articulos_ordenados(
                    fastcgi[nombre].read_bytes()):
                otro_orden.append(nombre)
            else:
                fallas.append(f"{nombre}: differs\n{diferencia(cgi[nombre], fastcgi[nombre])}")
    print(f"answers compared: {len(cgi)} of the CGI run, {len(fastcgi)} of the FastCGI run")
    if otro_orden:
        print(f"{len(otro_orden)} answers list the same articles in another order, as the "
              f"database returned them: {', '.join(otro_orden[:5])}")
    if fallas:
        print(f"{len(fallas)} answers differ between the modes; the first:")
        for falla in fallas[:MAXIMO_LISTADAS]:
            print("  " + falla)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
