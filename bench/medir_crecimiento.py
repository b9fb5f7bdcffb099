#!/usr/bin/python3
"""How the loads grow with the size of a document, and the peak memory.

Runs, as CGI processes like bench/medir_acciones.py, both lines loads on the
documents of 100, 1,000 and 10,000 articles and the three document lists of
devices with 10, 100 and 1,000 documents of each kind, on a demo folder whose
database also holds the rows of bench/generar_crecimiento.py. Prints one
Markdown table row per load and size: the median time, the time of the size
before and the ratio between them (for the largest size of a lines load, the
target: at most 12 times the one before), then the peak resident size of the
largest lines load of each program (target: under 64 MiB).

    bench/medir_crecimiento.py --demo DIR --motor NAME [--corridas N]
                               [--articulos 100,1000,10000] [--documentos 10,100,1000]
"""

import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generar_crecimiento import (ARTICULOS, DOCUMENTOS, dispositivo_de,  # noqa: E402
                                 ingreso_de, reserva_de)
from medir_acciones import Corredor, Pedido  # noqa: E402

OBJETIVO_CRECIMIENTO = 12
OBJETIVO_MEMORIA_MIB = 64


def cargas(demo, articulos, documentos):
    """(load name, unit, [(size, request)]) of each load measured."""
    return [
        ("reservas /cargo", "articles",
         [(n, Pedido(demo, "reservas", "cargo", "POST",
                     {"codigo": reserva_de(n), "orderBy": "ubicacion", "todos": "S"}))
          for n in articulos]),
        ("ingresos /cargo", "articles",
         [(n, Pedido(demo, "ingresos", "cargo", "POST",
                     {"codigo": ingreso_de(n), "orderBy": "orden", "todos": "S"}))
          for n in articulos]),
        ("reservas /reservaCargoDocumentos", "documents",
         [(n, Pedido(demo, "reservas", "reservaCargoDocumentos", "GET", {},
                     dispositivo_de(n)[1])) for n in documentos]),
        ("reservas /salidasCargoDocumentos", "documents",
         [(n, Pedido(demo, "reservas", "salidasCargoDocumentos", "GET", {},
                     dispositivo_de(n)[1])) for n in documentos]),
        ("ingresos /cargoDocumentos", "documents",
         [(n, Pedido(demo, "ingresos", "cargoDocumentos", "GET", {}, dispositivo_de(n)[1]))
          for n in documentos]),
    ]


def main():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--demo", required=True, help="the demo folder")
    argumentos.add_argument("--motor", required=True, help="the database's name in the table")
    argumentos.add_argument("--corridas", type=int, default=5, help="timed runs of each (5)")
    argumentos.add_argument("--articulos", default=",".join(map(str, ARTICULOS)))
    argumentos.add_argument("--documentos", default=",".join(map(str, DOCUMENTOS)))
    opciones = argumentos.parse_args()
    demo = os.path.abspath(opciones.demo)
    articulos = [int(x) for x in opciones.articulos.split(",")]
    documentos = [int(x) for x in opciones.documentos.split(",")]

    filas = []
    with tempfile.TemporaryDirectory(prefix="medir-crecimiento.") as carpeta:
        corredor = Corredor(carpeta)
        try:
            for nombre, unidad, tamanos in cargas(demo, articulos, documentos):
                anterior = None
                for n, pedido in tamanos:
                    corredor.correr(pedido)  # untimed: checks the answer, reads the pages
                    corridas = [corredor.correr(pedido) for _ in range(opciones.corridas)]
                    mediana = statistics.median(c[0] for c in corridas)
                    pico_kib = max(c[1] for c in corridas)
                    que = f"{nombre}, {n:,} {unidad if n != 1 else unidad[:-1]}"
                    if anterior is None:
                        filas.append(f"| growth | {opciones.motor} | {que} | "
                                     f"{mediana * 1000:.1f} ms | - | - | - | - |")
                    else:
                        n0, m0 = anterior
                        razon = mediana / m0
                        final = unidad == "articles" and n == articulos[-1]
                        objetivo = f"<= {OBJETIVO_CRECIMIENTO}" if final else "-"
                        cumple = ("yes" if razon <= OBJETIVO_CRECIMIENTO else "no") if final \
                            else "-"
                        filas.append(f"| growth | {opciones.motor} | {que} | "
                                     f"{mediana * 1000:.1f} ms | {n0:,}: {m0 * 1000:.1f} ms | "
                                     f"{razon:.2f} | {objetivo} | {cumple} |")
                    anterior = (n, mediana)
                    if unidad == "articles" and n == articulos[-1]:
                        mib = pico_kib / 1024
                        cumple = "yes" if mib < OBJETIVO_MEMORIA_MIB else "no"
                        filas.append(f"| memory | {opciones.motor} | {que}, peak resident | "
                                     f"{mib:.1f} MiB | - | - | < {OBJETIVO_MEMORIA_MIB} MiB | "
                                     f"{cumple} |")
        except RuntimeError as e:
            print(f"medir_crecimiento: {e}", file=sys.stderr)
            return 1
    print("\n".join(filas))
    return 0


if __name__ == "__main__":
    sys.exit(main())
