#!/usr/bin/python3
"""Writes the demo's samples for the try-out page (db/demo/muestras-demo.json): for each device,
the documents it lists, each with a few of its articles and their barcodes, so that a person
trying the page can tap one instead of looking it up in the database.

Usage: db/demo/muestras-demo.py DEMO_SQLITE_DB [output-file]
       (a database loaded by scripts/load-demo-sqlite.sh; default output beside this script)
"""

import json
import os
import sqlite3
import sys

ARTICULOS_POR_DOCUMENTO = 5

# The documents a device lists, by program: assigned to it (ZQM00009), not confirmed, and not
# hidden by a header state of -1 to -3.
DOCUMENTOS = {
    "reservas": """
        SELECT d.codigo, d.refcli, c.nombre FROM ZQM00009 a
        JOIN BELKO085 d ON d.codigo = a.codigo JOIN PXD00004 c ON c.cod = d.cliente
        LEFT JOIN ZQM00005 e ON e.codigo = d.codigo
        WHERE a.dispositivo = ? AND a.tipo_operativa = 2 AND d.tipo = 1 AND d.confirmada = 0
          AND COALESCE(e.estado, 0) NOT IN (-1, -2, -3)
        ORDER BY d.codigo""",
    "salidas": """
        SELECT d.codigo, d.refcli, c.nombre FROM ZQM00009 a
        JOIN BELKO085 d ON d.codigo = a.codigo JOIN PXD00004 c ON c.cod = d.cliente
        LEFT JOIN ZQM00010 e ON e.codigo = d.codigo
        WHERE a.dispositivo = ? AND a.tipo_operativa = 3 AND d.tipo = 0 AND d.confirmada = 0
          AND COALESCE(e.estado, 0) NOT IN (-1, -2, -3)
        ORDER BY d.codigo""",
    "ingresos": """
        SELECT d.codigo, d.documento, d.cliente FROM ZQM00009 a
        JOIN BELKO063A d ON d.codigo = a.codigo
        WHERE a.dispositivo = ? AND a.tipo_operativa = 1
          AND NOT EXISTS (SELECT 1 FROM BELKO064A l WHERE l.desglose = d.codigo)
        ORDER BY d.codigo""",
}
ARTICULOS = {
    "reservas": """
        SELECT DISTINCT ar.codigo, ar.nombrea, ar.barcode FROM BELKO075 lr
        JOIN BELKO064A ld ON ld.desglose = lr.desglose AND ld.orden = lr.orden
        JOIN BELKO061 ar ON ar.codigo = ld.articulo
        WHERE lr.id_salida = ? AND lr.salida = 0 ORDER BY ar.codigo""",
    "salidas": """
        SELECT DISTINCT ar.codigo, ar.nombrea, ar.barcode FROM BELKO075 lr
        JOIN BELKO064A ld ON ld.desglose = lr.desglose AND ld.orden = lr.orden
        JOIN BELKO061 ar ON ar.codigo = ld.articulo
        WHERE lr.salida = ? ORDER BY ar.codigo""",
    "ingresos": """
        SELECT DISTINCT ar.codigo, ar.nombrea, ar.barcode FROM ZQM00004 p
        JOIN BELKO061 ar ON ar.codigo = p.articulo
        WHERE p.codigo = ? ORDER BY ar.codigo""",
}


def muestras(base):
    conexion = sqlite3.connect(base)
    try:
        dispositivos = []
        for numero, nombre in conexion.execute("SELECT codigo, nombre FROM ZQM00001 ORDER BY codigo"):
            documentos = []
            for tipo, sql in DOCUMENTOS.items():
                for codigo, documento, cliente in conexion.execute(sql, (numero,)).fetchall():
                    articulos = conexion.execute(ARTICULOS[tipo], (codigo,)).fetchall()
                    documentos.append({
                        "tipo": tipo, "codigo": codigo, "documento": documento, "cliente": cliente,
                        "articulos": [{"codigo": a, "nombre": n, "barcode": b}
                                      for a, n, b in articulos[:ARTICULOS_POR_DOCUMENTO]],
                    })
            dispositivos.append({"nombre": nombre, "documentos": documentos})
        return {"dispositivos": dispositivos}
    finally:
        conexion.close()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    salida = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "muestras-demo.json")
    texto = json.dumps(muestras(sys.argv[1]), ensure_ascii=False, indent=1) + "\n"
    with open(salida, "w", encoding="utf-8") as archivo:
        archivo.write(texto)


if __name__ == "__main__":
    main()
