#!/usr/bin/python3
"""Draws the try-out page's icons (web/iconos/icono-192.png, icono-512.png): a barcode on a
white label over the page's blue, the label well inside the middle so that a phone's round or
squircle mask (a "maskable" icon) never cuts it. Pure Python (zlib), no imaging library.

Usage: scripts/pagina-iconos.py   (writes both files; the output is the same on every run)
"""

import os
import struct
import zlib

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AZUL = (0x1F, 0x5F, 0xA8)
BLANCO = (0xFF, 0xFF, 0xFF)
TINTA = (0x1C, 0x23, 0x30)
# Bar widths of the drawn barcode, in units, alternating bar and gap.
BARRAS = [2, 1, 1, 1, 3, 1, 1, 2, 2, 1, 1, 1, 3, 2, 1, 1, 2, 1, 1, 1, 3, 1, 2]


def pixel(x, y, lado):
    u = x / lado
    v = y / lado
    if not (0.22 <= u < 0.78 and 0.3 <= v < 0.7):
        return AZUL
    if not (0.27 <= u < 0.73 and 0.36 <= v < 0.64):
        return BLANCO
    posicion = (u - 0.27) / 0.46 * sum(BARRAS)
    for i, ancho in enumerate(BARRAS):
        if posicion < ancho:
            return TINTA if i % 2 == 0 else BLANCO
        posicion -= ancho
    return BLANCO


def png(lado):
    filas = b"".join(b"\x00" + bytes(c for x in range(lado) for c in pixel(x, y, lado))
                     for y in range(lado))

    def trozo(tipo, datos):
        return (struct.pack(">I", len(datos)) + tipo + datos
                + struct.pack(">I", zlib.crc32(tipo + datos) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + trozo(b"IHDR", struct.pack(">IIBBBBB", lado, lado, 8, 2, 0, 0, 0))
            + trozo(b"IDAT", zlib.compress(filas, 9)) + trozo(b"IEND", b""))


for lado in (192, 512):
    with open(os.path.join(RAIZ, "web", "iconos", f"icono-{lado}.png"), "wb") as archivo:
        archivo.write(png(lado))
