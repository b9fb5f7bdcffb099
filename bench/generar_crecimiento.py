#!/usr/bin/python3
"""SQL that adds, to a database holding the demo warehouse, the documents of
the growth benchmarks: for each size of 100, 1,000 and 10,000 articles a
reservation and a receiving document, and for each size of 10, 100 and 1,000
documents a device with that many reservations, outgoing documents and
receiving documents assigned. The same statements load into SQLite and
PostgreSQL; the data are the same on every run.

    bench/generar_crecimiento.py [--articulos 100,1000,10000]
                                 [--documentos 10,100,1000] > crecimiento.sql

The codes follow from the sizes (reserva_de, ingreso_de, dispositivo_de;
bench/medir_crecimiento.py takes them from here). Sizes are powers of ten.
"""

import argparse
import sys

ARTICULOS = [100, 1000, 10000]
DOCUMENTOS = [10, 100, 1000]
FILAS_POR_INSERT = 500
UBICACIONES = ["A", "B", "C", "D", "PISO"]


# Codes follow from the sizes, so that sizes of different powers of ten never share one.
def reserva_de(n):
    """The reservation of `n` articles."""
    return 91000000 + n


def ingreso_de(n):
    """The receiving document of `n` articles."""
    return 92000000 + n


def dispositivo_de(n):
    """(code, name) of the device with `n` documents of each kind."""
    return 93000 + n, f"LISTA{n}"


class Escritor:
    """Writes rows as multi-row INSERT statements."""

    def __init__(self, salida):
        self.salida = salida
        self.pendientes = {}

    def fila(self, tabla, columnas, valores):
        clave = (tabla, columnas)
        lista = self.pendientes.setdefault(clave, [])
        lista.append("(" + ",".join(literal(v) for v in valores) + ")")
        if len(lista) >= FILAS_POR_INSERT:
            self.vaciar(clave)

    def vaciar(self, clave):
        tabla, columnas = clave
        filas = self.pendientes.pop(clave, [])
        if filas:
            self.salida.write(f"INSERT INTO {tabla} ({columnas}) VALUES\n" + ",\n".join(filas) +
                              ";\n")

    def terminar(self):
        for clave in list(self.pendientes):
            self.vaciar(clave)


def literal(valor):
    if isinstance(valor, str):
        return "'" + valor.replace("'", "''") + "'"
    return str(valor)


def ubicacion(k):
    modulo = k // 5 % 48 + 1
    return f"{UBICACIONES[k % 5]}-{modulo:02d}"


def escribir_reserva(e, n, primer_articulo, primer_stock):
    """A reservation of `n` articles, each in two stock locations, half of them partly picked
    by PDA1."""
    reserva = reserva_de(n)
    e.fila("BELKO085", "codigo,refcli,cliente,tipo,confirmada,fecha",
           (reserva, f"CREC-{n}", 1, 1, 0, 20240601))
    for i in range(n):
        articulo = primer_articulo + i
        e.fila("BELKO061", "codigo,codartclia,nombrea,barcode,cliente",
               (articulo, f"CLI-{articulo * 7919 % 100000}", f"Articulo {articulo}",
                f"B{articulo}", "Distribuidora Norte S.A."))
        e.fila("BELKO064A", "desglose,orden,articulo,cantidad", (reserva, i + 1, articulo, 12))
        e.fila("BELKO075", "id_salida,salida,desglose,orden,cantidad,movimiento,ano",
               (reserva, 0, reserva, i + 1, 12, 1, 2024))
        e.fila("ZQM00012", "codigo,categoria", (articulo, i % 6 + 1))
        for k in range(2):
            e.fila("ZQM00014", "codigo,tipo,articulo,cantidad,ubicacion",
                   (primer_stock + 2 * i + k, 1, articulo, 10.5, ubicacion(articulo * 3 + k)))
        if i % 2 == 0:
            e.fila("ZQM00006",
                   "codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicacion",
                   (reserva, i // 2 + 1, 3, articulo, "0", 1.5, 1, "PDA1", "A-01"))


def escribir_ingreso(e, n, primer_articulo):
    """A receiving document of `n` articles, half of them partly received by PDA1."""
    documento = ingreso_de(n)
    e.fila("BELKO063A", "codigo,cliente,documento,fecha,observacion",
           (documento, "Distribuidora Norte S.A.", f"CREC-{n}", 20240601, ""))
    e.fila("ZQM00002", "codigo,estado", (documento, 3))
    for i in range(n):
        articulo = primer_articulo + i
        e.fila("BELKO061", "codigo,codartclia,nombrea,barcode,cliente",
               (articulo, f"C-{articulo * 7919 % 100000}", f"Articulo {articulo}",
                f"B{articulo}", "Distribuidora Norte S.A."))
        e.fila("ZQM00004", "codigo,articulo,prioridad,cantidad", (documento, articulo, 1, 12))
        if i % 2 == 0:
            e.fila("ZQM00003",
                   "codigo,orden,estado,articulo,caja,cantidad,unidades,dispositivo,ubicado,"
                   "ubicacion,categoria,daniada",
                   (documento, i // 2 + 1, 3, articulo, f"C{i % 7}", 1.5, 1, "PDA1", 0, "",
                    i % 6 + 1, 0))


def escribir_listas(e, n, primer_documento):
    """A device with `n` reservations, `n` outgoing documents and `n` receiving documents."""
    codigo, nombre = dispositivo_de(n)
    e.fila("ZQM00001", "codigo,nombre", (codigo, nombre))
    for i in range(n):
        reserva = primer_documento + i
        salida = primer_documento + n + i
        ingreso = primer_documento + 2 * n + i
        e.fila("BELKO085", "codigo,refcli,cliente,tipo,confirmada,fecha",
               (reserva, f"LR-{reserva}", 1 + i % 3, 1, 0, 20240601))
        e.fila("BELKO085", "codigo,refcli,cliente,tipo,confirmada,fecha",
               (salida, f"LS-{salida}", 1 + i % 3, 0, 0, 20240601))
        e.fila("BELKO063A", "codigo,cliente,documento,fecha,observacion",
               (ingreso, "Distribuidora Norte S.A.", f"LI-{ingreso}", 20240601, ""))
        for documento, tipo in ((reserva, 2), (salida, 3), (ingreso, 1)):
            e.fila("ZQM00009", "codigo,dispositivo,tipo_operativa", (documento, codigo, tipo))


def main():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--articulos", default=",".join(map(str, ARTICULOS)))
    argumentos.add_argument("--documentos", default=",".join(map(str, DOCUMENTOS)))
    opciones = argumentos.parse_args()
    articulos = [int(x) for x in opciones.articulos.split(",")]
    documentos = [int(x) for x in opciones.documentos.split(",")]
    e = Escritor(sys.stdout)
    sys.stdout.write("BEGIN;\n")
    for n in articulos:
        escribir_reserva(e, n, 3000000 + 10 * n, 30000000 + 100 * n)
        escribir_ingreso(e, n, 5000000 + 10 * n)
    for n in documentos:
        escribir_listas(e, n, 1000000 + 10 * n)
    e.terminar()
    sys.stdout.write("COMMIT;\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
