// Calls to the two programs as a scanner's page makes them: fields in
// Windows-1252, the device in the "dispositivo" cookie, the answer read as
// Windows-1252 text and, when it is one, as a JSON document.

import { codificarFormulario, decodificarCp1252 } from "./cp1252.js";

// Where each action reads its fields: the query string or the posted body.
const POR_QUERY = new Set([
  "reservas/reservaCargoDocumentos",
  "reservas/salidasCargoDocumentos",
  "reservas/getCantidadDeArticulosEnCaja",
  "ingresos/cargoDocumentos",
  "ingresos/getCantidadDeArticulosEnCaja",
  "ingresos/getCantidadDePickeosDeDispositivo",
]);

// One answer: what was asked, the HTTP status, the text and the document.
// `documento` is null when the text is not JSON (the failure page, or a
// server that is not ours); `falla` says why when nothing came back.
export class Respuesta {
  constructor(pedido, status, texto, documento, falla) {
    this.pedido = pedido;
    this.status = status;
    this.texto = texto;
    this.documento = documento;
    this.falla = falla;
  }

  // The error members every JSON answer carries; code 0 means no error.
  get error() {
    const d = this.documento;
    if (!d) {
      return null;
    }
    return {
      codigo: Number(d.codigo),
      detalle: d.detalle,
      detener: d.detener,
      redireccionar: d.redireccionar,
    };
  }

  get correcta() {
    return this.status === 200 && this.error !== null && this.error.codigo === 0;
  }
}

// Numbers keep the text the program wrote ("48.00" stays "48.00"), so the
// page shows them exactly as the answer words them.
function leerJson(texto) {
  try {
    const valor = JSON.parse(texto, (_clave, v, contexto) =>
      typeof v === "number" ? (contexto?.source ?? String(v)) : v);
    return valor !== null && typeof valor === "object" ? valor : null;
  } catch {
    return null;
  }
}

// Runs `accion` of `programa` ("reservas" or "ingresos") with `campos`.
// Never throws: a failed exchange is an answer with status 0.
export async function llamar(programa, accion, campos = {}) {
  const ruta = `${programa}/${accion}`;
  const formulario = codificarFormulario(campos);
  const porQuery = POR_QUERY.has(ruta);
  const url = "/" + ruta + (porQuery && formulario ? "?" + formulario : "");
  const opciones = porQuery
    ? { method: "GET", credentials: "same-origin", cache: "no-store" }
    : {
        method: "POST",
        credentials: "same-origin",
        cache: "no-store",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: formulario,
      };
  const pedido = { metodo: opciones.method, url, cuerpo: porQuery ? "" : formulario };
  let r;
  try {
    r = await fetch(url, opciones);
  } catch (e) {
    return new Respuesta(pedido, 0, "", null, String(e));
  }
  const texto = decodificarCp1252(await r.arrayBuffer());
  return new Respuesta(pedido, r.status, texto, leerJson(texto), null);
}

// The device cookie. Names go into the cookie as typed, so only characters
// a cookie can carry are accepted.
export function dispositivoActual() {
  for (const par of document.cookie.split(";")) {
    const [nombre, ...resto] = par.trim().split("=");
    if (nombre === "dispositivo") {
      return resto.join("=");
    }
  }
  return "";
}

export function nombreDispositivoValido(nombre) {
  return /^[\x21-\x7e]+$/.test(nombre) && !/[;,"\\]/.test(nombre);
}

export function elegirDispositivo(nombre) {
  document.cookie = `dispositivo=${nombre}; path=/; SameSite=Strict; max-age=31536000`;
}
